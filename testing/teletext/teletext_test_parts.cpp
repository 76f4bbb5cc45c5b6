#include "testing/teletext/teletext_test_parts.h"

#include <cstdio>
#include <cstring>

// ---- CRecordingStation -------------------------------------------------------------------------

HRESULT CRecordingStation::LoadChannels(const char* folder, DWORD*, DWORD*, WORD*) {
  // A null folder is recorded as an empty string; the output parameters stay unwritten.
  loadFolders.emplace_back(folder ? folder : "");
  return E_FAIL;  // no channel table here
}

HRESULT CRecordingStation::CheckHeader(const BYTE* row) {
  headers.emplace_back(row, row + kTextpageColumns);
  return headerAnswer;
}

HRESULT CRecordingStation::AcceptCNI(int source, WORD value) {
  cnis.push_back({source, value});
  // A source outside 0-3 is still recorded above but not stored. The value is kept even when
  // acceptAnswer is a failure code.
  if (source >= 0 && source < 4) m_cni[source] = value;
  return acceptAnswer;
}

WORD CRecordingStation::GetStationName(char* buffer, int length) {
  if (length <= 0) return 0;
  std::memset(buffer, 0, static_cast<std::size_t>(length));
  if (name.empty()) return 0;
  // Copying at most length - 1 characters leaves the last zero from memset as terminator: with
  // length 5, "ABCDEFG" becomes "ABCD".
  std::strncpy(buffer, name.c_str(), static_cast<std::size_t>(length - 1));
  return channelId;
}

void CRecordingStation::ResetChannel(bool final) { resets.push_back(final); }

WORD CRecordingStation::GetCNI(int source) const { return source >= 0 && source < 4 ? m_cni[source] : 0; }

// ---- CFixedClock -------------------------------------------------------------------------------

HRESULT CFixedClock::SYNCH_UpdateFromVbi(DWORD size) {
  // A pending format is used up by one successful call, so the next call fails until another is
  // set.
  if (!m_vbiFormat || m_vbiFormat->startLine + m_vbiFormat->endLine == 0) return E_FAIL;
  const tVbiFormat format = *m_vbiFormat;
  // Without any line length the buffer counts as one line of 0 samples, whatever its size.
  if (format.strideInBytes == 0 && format.samplesPerLine == 0) {
    m_lines = 1;
    m_samples = 0;
    m_vbiFormat.reset();
    return S_OK;
  }
  DWORD length = 0;
  // The stride wins if it divides the size evenly. With stride 2048, samplesPerLine 1440 and size
  // 23040, the stride does not fit, so the result is 16 lines of 1440. If neither fits, the format
  // stays pending for a later call.
  if (format.strideInBytes != 0 && size % format.strideInBytes == 0) {
    length = format.strideInBytes;
  } else if (format.samplesPerLine != 0 && size % format.samplesPerLine == 0) {
    length = format.samplesPerLine;
  } else {
    return E_FAIL;
  }
  m_vbiFormat.reset();
  m_lines = static_cast<WORD>(size / length);
  m_samples = static_cast<WORD>(length);
  return S_OK;
}

HRESULT CFixedClock::SYNCH_SetFormat(WORD lines, WORD samplesPerLine, int clockClass) {
  formats.push_back({lines, samplesPerLine, clockClass});
  m_lines = lines;
  m_samples = samplesPerLine;
  return S_OK;
}

HRESULT CFixedClock::SYNCH_SliceTeletext(const BYTE*, BYTE*, std::size_t, DWORD) {
  ++slices;
  // S_FALSE passes SUCCEEDED(), so only a comparison with S_OK shows that nothing was sliced.
  return S_FALSE;
}

HRESULT CFixedClock::SYNCH_Start() {
  ++starts;
  return S_OK;
}

HRESULT CFixedClock::SYNCH_Stop() {
  ++stops;
  return S_OK;
}

HRESULT CFixedClock::SYNCH_AbortSearch() {
  ++aborts;
  return S_OK;
}

// ---- CRecordingGuideSink -----------------------------------------------------------------------

HRESULT CRecordingGuideSink::PutRow(const BYTE* data, int magazine, int page, int packet, int subcode) {
  rows.push_back({std::vector<BYTE>(data, data + kTextpageColumns), magazine, page, packet, subcode});
  return S_OK;
}

HRESULT CRecordingGuideSink::Notify(DWORD code, const void* record) {
  // Stays zeroed when the notice has no record; otherwise the record must be readable for the
  // whole block size.
  tPacket830Block block{};
  if (record) std::memcpy(&block, record, sizeof block);
  notices.emplace_back(code, block);
  return S_OK;
}

HRESULT CRecordingGuideSink::SetIdentifier(WORD channelId) {
  identifiers.push_back(channelId);
  return S_OK;
}

// ---- CEventLog ---------------------------------------------------------------------------------

namespace {
CEventLog* g_activeLog = nullptr;
std::mutex g_activeMutex;
}  // namespace

CEventLog::CEventLog() {
  std::lock_guard<std::mutex> lock(g_activeMutex);
  g_activeLog = this;
}

CEventLog::~CEventLog() {
  std::lock_guard<std::mutex> lock(g_activeMutex);
  // A newer log may have taken over and must stay active. An older log is not reinstated.
  if (g_activeLog == this) g_activeLog = nullptr;
}

HRESULT CEventLog::Callback(DWORD eventId, WORD channelId, std::uintptr_t first, std::uintptr_t second, LONG third) {
  SEvent event;
  event.id = eventId;
  event.channelId = channelId;
  event.count = third;
  const auto* page = reinterpret_cast<const tTextpage*>(first);
  const auto* bytes = reinterpret_cast<const BYTE*>(second);
  switch (eventId) {
    case VBIDATA_EVENT_PAGE_DONE:
    case VBIDATA_EVENT_HEADER:
    case VBIDATA_EVENT_PACKET27:
      if (page) {
        event.page = *page;
        // The struct copy is shallow, so these pointers are cleared to keep the stored event from
        // referring to the caller's memory.
        event.page.data = nullptr;
        event.page.cellLinks = nullptr;
      }
      if (bytes && third > 0) event.bytes.assign(bytes, bytes + third);
      break;
    case VBIDATA_EVENT_STATION:
    case VBIDATA_EVENT_CAPTION:
    case VBIDATA_EVENT_XDS_NETWORK:
    case VBIDATA_EVENT_XDS_CALLSIGN:
    case VBIDATA_EVENT_XDS_TITLE:
    case VBIDATA_EVENT_XDS_DESCRIPTION:
    case VBIDATA_EVENT_XDS_ADVISORY:
      if (bytes && third > 0) event.bytes.assign(bytes, bytes + third);
      break;
    default:
      break;
  }
  // Held until the event is appended, so the destructor cannot finish meanwhile. Take this lock
  // before m_mutex.
  std::lock_guard<std::mutex> active(g_activeMutex);
  if (!g_activeLog) return S_OK;
  std::lock_guard<std::mutex> lock(g_activeLog->m_mutex);
  g_activeLog->m_events.push_back(std::move(event));
  return S_OK;
}

std::vector<CEventLog::SEvent> CEventLog::Events() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Returns a copy made under the lock, which the caller can walk while new events arrive.
  return m_events;
}

std::vector<CEventLog::SEvent> CEventLog::Events(DWORD id) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<SEvent> selected;
  for (const SEvent& event : m_events) {
    if (event.id == id) selected.push_back(event);
  }
  return selected;
}

void CEventLog::Clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_events.clear();
}

// The channelId is left out, so events differing only in that give equal text. Bytes 0x02 and 0x15
// end the line as "0215".
std::string DescribeEvent(const CEventLog::SEvent& event) {
  char head[160];
  std::snprintf(head, sizeof head, "%08X mag %d page %02X sub %04X ctl %03X nat %d mask %07X n %d:", event.id,
                event.page.magazine, event.page.page & 0xFF, event.page.subcode, event.page.controlBits,
                event.page.nationalOption, event.page.rowMask, event.count);
  std::string text = head;
  for (BYTE byte : event.bytes) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X", byte);
    text += hex;
  }
  return text;
}
