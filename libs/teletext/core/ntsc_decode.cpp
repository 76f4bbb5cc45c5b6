// The NTSC line-21 decoder: the layout of line-21 buffers, the line-21
// slicer, captions of data channels 1 and 2, XDS packets into the XDS
// block, and the watchdog that clears the programme part of the block when
// the content advisory stops.

#include "libs/teletext/core/ntsc_decode.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <new>

#include "libs/teletext/core/ttx_settings.h"
#include "platform/win/sync.h"

namespace {

// Line 21 is the twelfth line of a buffer that starts at line 10.
constexpr std::size_t kLine21Index = 11;
// The level is measured on 25 groups of 4 samples from sample 100; the
// run-in is searched in 120 windows of 4 samples from sample 0.
constexpr int kL21LevelFirst = 100;
constexpr int kL21LevelGroups = 25;
constexpr int kL21RunInWindows = 120;
constexpr int kL21WindowSamples = 4;
constexpr int kL21BitSamples = 23;  // samples averaged for one data bit
// The smallest buffer a field can be.
constexpr std::size_t kL21SmallestBuffer = 46;

// XDS: packets are cut at 250 bytes; 7 codes x 25 types of buffers (code
// 8 and above keep no packet).
constexpr std::size_t kXdsPacketMax = 250;
constexpr int kXdsCodes = 8;
constexpr int kXdsTypes = 25;
constexpr std::size_t kXdsPacketBytes = 256;

// Caption special characters (second byte 0x30-0x3F after 0x11 or 0x19)
// as the display's character set has them.
struct L21SSpecial {
  const char* bytes;
  std::size_t count;
};
constexpr L21SSpecial kL21SpecialCharacters[16] = {
    {"\x7C", 1},         {"\x7E", 1},         {"\x01\x38\x39", 3}, {"\x01\x39\x31", 3},
    {"(TM)", 4},         {"\x72", 1},         {"\x73", 1},         {"o/~ ", 4},
    {"\x94", 1},         {"\x20", 1},         {"\x9A", 1},         {"\x96", 1},
    {"\x9C", 1},         {"\x13\x38", 2},     {"\xA4", 1},         {"\xA9", 1},
};
// A special character is added only while the text is shorter than this.
constexpr std::size_t kL21SpecialRoom = 250;

struct L21SLayout {
  std::size_t size;
  WORD lines;
  float samplesPerBit;
};
constexpr L21SLayout kL21Layouts[] = {
    {17280, 12, 54.0f}, {17820, 12, 54.0f}, {17824, 16, 54.0f}, {23040, 16, 54.0f},
    {25600, 16, 54.0f}, {19200, 12, 58.0f}, {20400, 12, 58.0f}, {25920, 18, 54.0f},
};

void L21PutWord(BYTE* at, unsigned low, unsigned high) {
  at[0] = static_cast<BYTE>(low);
  at[1] = static_cast<BYTE>(high);
}

// A text field: the packet's bytes, cut to the field less its NUL.
void L21PutText(BYTE* field, std::size_t fieldBytes, const BYTE* packet, std::size_t length) {
  const std::size_t count = std::min(length, fieldBytes - 1);
  std::memset(field, 0, fieldBytes);
  std::memcpy(field, packet, count);
}

}  // namespace

// What the watchdog thread shares with its decoder. The thread keeps its
// own reference; the decoder is reached only through `owner`, which a stop
// that timed out clears.
struct CNTSCDecode::SWatchdog {
  CEvent event{false, false};  // auto-reset: a stop
  DWORD periodMs = kXdsWatchdogMs;
  std::mutex ownerMutex;
  CNTSCDecode* owner = nullptr;
  std::mutex endMutex;
  std::condition_variable endChanged;
  bool ended = false;
};

// The XDS packets: finished and being assembled, by code and type.
struct CNTSCDecode::SPacketBuffers {
  BYTE finished[kXdsCodes][kXdsTypes][kXdsPacketBytes];
  BYTE assembling[kXdsCodes][kXdsTypes][kXdsPacketBytes];
};

CNTSCDecode::CNTSCDecode(IStationPart& station, IClockPart& clock, IGuideSink& guide)
    : CVBIDecode(station, clock, guide), m_packets(new (std::nothrow) SPacketBuffers{}) {
  NTSC_ChannelChanged();
}

CNTSCDecode::~CNTSCDecode() {
  StopWatchdog(3000);
  std::lock_guard<std::mutex> lock(m_xdsMutex);
  m_xdsBlock.reset();
}

// ---- overrides ---------------------------------------------------------------------------------

HRESULT CNTSCDecode::Init(VBIDATA_EVENT_CALLBACK callback) {
  NTSC_Start(0);
  return CVBIDecode::Init(callback);
}

HRESULT CNTSCDecode::ChannelChanged(bool final) {
  NTSC_ChannelChanged();
  return CVBIDecode::ChannelChanged(final);
}

HRESULT CNTSCDecode::Decode_VBI(const BYTE* buffer, std::size_t size) {
  if (size < kL21SmallestBuffer) return S_OK;
  if (m_ntscMode.load()) return NTSC_Decode(buffer, size);
  return CVBIDecode::Decode_VBI(buffer, size);
}

// ---- mode, start, block ------------------------------------------------------------------------

HRESULT CNTSCDecode::NTSC_Start(int /*unused*/) {
  {
    std::lock_guard<std::mutex> lock(m_xdsMutex);
    if (!m_xdsBlock) m_xdsBlock.reset(new (std::nothrow) BYTE[kXdsBlockBytes]());
    if (!m_xdsEventCopy) m_xdsEventCopy.reset(new (std::nothrow) BYTE[kXdsBlockBytes]());
  }
  if (m_ntscMode.load()) StartWatchdog();
  return S_OK;
}

HRESULT CNTSCDecode::NTSC_SetMode(bool on) {
  m_ntscMode.store(on);
  if (on) {
    StartWatchdog();
  } else {
    StopWatchdog(1000);
  }
  return S_OK;
}

HRESULT CNTSCDecode::NTSC_GetMode(bool* on) {
  if (!on) return E_INVALIDARG;
  *on = m_ntscMode.load();
  return S_OK;
}

HRESULT CNTSCDecode::NTSC_GetProgramName(char* buffer, int length) {
  if (!m_ntscMode.load()) return E_INVALIDARG;
  if (!buffer || length < 8) return E_FAIL;
  std::lock_guard<std::mutex> lock(m_xdsMutex);
  if (!m_xdsBlock) return E_FAIL;
  const char* title = reinterpret_cast<const char*>(m_xdsBlock.get() + kXdsTitleAt);
  const std::size_t count = std::min(strnlen(title, kXdsTitleBytes), static_cast<std::size_t>(length) - 1);
  std::memcpy(buffer, title, count);
  buffer[count] = 0;
  return S_OK;
}

HRESULT CNTSCDecode::NTSC_GetXDSBlock(BYTE* buffer) {
  if (!buffer || !m_ntscMode.load()) return E_FAIL;
  std::lock_guard<std::mutex> lock(m_xdsMutex);
  if (!m_xdsBlock) return E_FAIL;
  std::memcpy(buffer, m_xdsBlock.get(), kXdsBlockBytes);
  return S_OK;
}

HRESULT CNTSCDecode::NTSC_ChannelChanged() {
  {
    std::lock_guard<std::mutex> lock(m_xdsMutex);
    if (m_xdsBlock) std::memset(m_xdsBlock.get(), 0, kXdsBlockBytes);
  }
  m_advisoryReceived.store(false);
  for (int channel = 0; channel < 3; ++channel) {
    m_captionText[channel][0] = 0;
    m_captionLength[channel] = 0;
  }
  return S_OK;
}

HRESULT CNTSCDecode::NTSC_StationInformationChanged() {
  {
    std::lock_guard<std::mutex> lock(m_xdsMutex);
    // Programme name, description, type and the words up to 509; the
    // network name and call letters stay.
    if (m_xdsBlock) std::memset(m_xdsBlock.get() + kXdsTitleAt, 0, 510 - kXdsTitleAt);
  }
  m_advisoryReceived.store(false);
  return S_OK;
}

// ---- watchdog ----------------------------------------------------------------------------------

bool CNTSCDecode::IsWatchdogRunning() const {
  std::lock_guard<std::mutex> lock(m_watchdogMutex);
  return m_watchdogThread.joinable();
}

void CNTSCDecode::StartWatchdog() {
  std::lock_guard<std::mutex> lock(m_watchdogMutex);
  if (m_watchdogThread.joinable()) return;
  auto shared = std::make_shared<SWatchdog>();
  shared->periodMs = m_watchdogPeriodMs.load();
  shared->owner = this;
  m_watchdog = shared;
  m_watchdogThread = std::thread([shared] { RunWatchdog(shared); });
}

void CNTSCDecode::RunWatchdog(const std::shared_ptr<SWatchdog>& shared) {
  for (;;) {
    // Signalled: a stop.
    if (shared->event.Wait(shared->periodMs) != WAIT_TIMEOUT) break;
    std::lock_guard<std::mutex> lock(shared->ownerMutex);
    CNTSCDecode* owner = shared->owner;
    if (!owner) break;
    // An advisory within the period keeps the programme for one more.
    if (!owner->m_advisoryReceived.exchange(false)) owner->NTSC_StationInformationChanged();
  }
  std::lock_guard<std::mutex> lock(shared->endMutex);
  shared->ended = true;
  shared->endChanged.notify_all();
}

HRESULT CNTSCDecode::StopWatchdog(DWORD boundMs) {
  std::lock_guard<std::mutex> lock(m_watchdogMutex);
  if (!m_watchdogThread.joinable()) return S_OK;
  const std::shared_ptr<SWatchdog> shared = std::move(m_watchdog);
  shared->event.Set();
  bool ended;
  {
    std::unique_lock<std::mutex> end(shared->endMutex);
    ended = shared->endChanged.wait_for(end, std::chrono::milliseconds(boundMs), [&] { return shared->ended; });
  }
  if (ended) {
    m_watchdogThread.join();
    return S_OK;
  }
  // Cut the thread off this object (after a clearing it may be running)
  // and let it end on its own.
  {
    std::lock_guard<std::mutex> owner(shared->ownerMutex);
    shared->owner = nullptr;
  }
  TtxTrace("CNTSCDecode: the XDS watchdog did not end within %u ms", static_cast<unsigned>(boundMs));
  m_watchdogThread.detach();
  return E_FAIL;
}

// ---- layout and slicing ------------------------------------------------------------------------

HRESULT CNTSCDecode::NTSC_SetBufferSize(std::size_t size) {
  if (size == m_lastSize && m_lastSize != 0) return S_OK;
  for (const L21SLayout& layout : kL21Layouts) {
    if (layout.size != size) continue;
    m_lastSize = size;
    m_lines = layout.lines;
    m_samplesPerLine = static_cast<WORD>(size / layout.lines);
    m_samplesPerBit = layout.samplesPerBit;
    return S_OK;
  }
  return S_FALSE;
}

bool CNTSCDecode::NTSC_IsLow(const BYTE* samples, int level) {
  int sum = 0;
  for (int i = 0; i < kL21BitSamples; ++i) sum += samples[i];
  return sum <= level * kL21BitSamples;
}

HRESULT CNTSCDecode::NTSC_SliceLine21(const BYTE* line, int /*unused*/, int samples, WORD* out) {
  if (!line || !out || samples < kL21RunInWindows * kL21WindowSamples) return E_FAIL;
  auto sum4 = [line](int at) { return line[at] + line[at + 1] + line[at + 2] + line[at + 3]; };

  // The slicing level from the run-in's highest and lowest group sums.
  int highest = 0;
  int lowest = INT_MAX;
  for (int g = 0; g < kL21LevelGroups; ++g) {
    const int sum = sum4(kL21LevelFirst + g * kL21WindowSamples);
    highest = std::max(highest, sum);
    lowest = std::min(lowest, sum);
  }
  const int level = highest / 2 + lowest / 2;

  // The run-in's peaks.
  int peaks = 0;
  int first = -1;
  int last = -1;
  bool rising = true;
  int peak = -1;
  int peakAt = 0;
  int trough = INT_MAX;
  for (int w = 0; w < kL21RunInWindows; ++w) {
    const int at = w * kL21WindowSamples;
    const int sum = sum4(at);
    if (rising) {
      if (peak < 0) {
        if (sum >= level) {
          peak = sum;
          peakAt = at;
        }
      } else if (sum > peak) {
        peak = sum;
        peakAt = at;
      } else {
        ++peaks;
        last = peakAt;
        if (first < 0) first = peakAt;
        peak = -1;
        trough = sum;
        rising = false;
        if (peaks == 7) break;
      }
    } else if (sum < trough) {
      trough = sum;
    } else if (trough < level && sum > trough) {
      rising = true;
    }
    if (peaks >= 5 && rising) {
      const int expected = static_cast<int>(((last - first) / peaks + last) * 1.2);
      if (at > expected) break;
    }
  }
  if (peaks < 6) return E_FAIL;

  // Past the start bits' low to the rise of the last start bit.
  const float bit = m_samplesPerBit;
  int position = last + static_cast<int>(bit / 2);
  const int sampleLevel = level / 4;
  while (position < samples && line[position] < sampleLevel) ++position;
  if (position >= samples) return E_FAIL;
  const float base = static_cast<float>(position) + bit;
  if (base + 16 * bit >= static_cast<float>(samples)) return E_FAIL;
  WORD bits = 0;
  for (int k = 0; k < 16; ++k) {
    const int start = static_cast<int>(base + static_cast<float>(k) * bit);
    if (!NTSC_IsLow(line + start, sampleLevel)) bits |= static_cast<WORD>(1u << k);
  }
  *out = bits;
  return S_OK;
}

HRESULT CNTSCDecode::NTSC_Decode(const BYTE* buffer, std::size_t size) {
  NTSC_SetBufferSize(size);
  HRESULT result = S_FALSE;
  const std::size_t samples = m_samplesPerLine;
  WORD bits = 0;
  if (buffer && m_lines > kLine21Index && samples != 0 && size / samples > kLine21Index &&
      NTSC_SliceLine21(buffer + kLine21Index * samples, 0, static_cast<int>(samples), &bits) == S_OK) {
    if (!m_xdsField) {
      result = NTSC_CaptionData(bits);
      if (result == S_FALSE) {
        // An XDS packet on what was taken for the caption field: this is
        // the second field.
        m_xdsField = true;
        result = NTSC_XDSData(bits);
      }
    } else {
      result = NTSC_XDSData(bits);
    }
    if (FAILED(result)) result = S_FALSE;
  }
  m_xdsField = !m_xdsField;
  return result;
}

// ---- captions ----------------------------------------------------------------------------------

void CNTSCDecode::AppendCaption(int channel, const char* bytes, std::size_t count) {
  std::size_t& length = m_captionLength[channel];
  const std::size_t taken = std::min(count, kCaptionLineMax - length);
  std::memcpy(m_captionText[channel] + length, bytes, taken);
  length += taken;
  m_captionText[channel][length] = 0;
}

void CNTSCDecode::AppendSpaces(int channel, std::size_t count) {
  static constexpr char kSpaces[] = "                                ";
  while (count > 0) {
    const std::size_t step = std::min(count, sizeof kSpaces - 1);
    AppendCaption(channel, kSpaces, step);
    count -= step;
  }
}

void CNTSCDecode::FlushCaption(int channel) {
  if (m_captionLength[channel] == 0) return;
  SendEvent(VBIDATA_EVENT_CAPTION, 0, reinterpret_cast<std::uintptr_t>(m_captionText[channel]),
            static_cast<LONG>(m_captionLength[channel]));
  m_captionLength[channel] = 0;
  m_captionText[channel][0] = 0;
}

HRESULT CNTSCDecode::NTSC_CaptionData(int pair) {
  const int c1 = pair & 0x7F;
  const int c2 = (pair >> 8) & 0x7F;
  const int stripped = c1 | (c2 << 8);
  if (c1 >= 0x01 && c1 <= 0x0F) return S_FALSE;
  const bool repeated = stripped == m_lastPair;
  m_lastPair = stripped;
  if (c1 >= 0x20 && !repeated) {
    if (m_captionChannel == 0) return E_FAIL;
    const char text[2] = {static_cast<char>(c1), static_cast<char>(c2)};
    AppendCaption(m_captionChannel, text, c2 >= 0x20 ? 2 : 1);
  } else if (c1 >= 0x10 && c1 <= 0x1F && c2 > 0x1F && !repeated) {
    const int channel = c1 <= 0x17 ? 1 : 2;
    m_captionChannel = channel;
    if (c2 >= 0x40) {
      // Preamble address code: a new row, indented.
      if (m_captionLength[channel] != 0) AppendCaption(channel, "\x0A", 1);
      if (c2 & 0x10) AppendSpaces(channel, 2 * static_cast<std::size_t>(c2 & 0x0F));
    } else {
      switch (c1 & 7) {
        case 1:
          if (c2 <= 0x2F) {
            AppendCaption(channel, (c2 & 1) ? "\x82" : "\x83", 1);
          } else if (m_captionLength[channel] < kL21SpecialRoom) {
            const L21SSpecial& special = kL21SpecialCharacters[c2 - 0x30];
            AppendCaption(channel, special.bytes, special.count);
          }
          break;
        case 4:
        case 5:
          switch (c2) {
            case 0x20:  // resume caption loading
            case 0x2F:  // end of caption
              FlushCaption(channel);
              break;
            case 0x21:  // backspace
              if (m_captionLength[channel] != 0) m_captionText[channel][--m_captionLength[channel]] = 0;
              break;
            case 0x2A:  // text restart
            case 0x2E:  // erase non-displayed memory
              m_captionLength[channel] = 0;
              m_captionText[channel][0] = 0;
              break;
            case 0x2D:  // carriage return
              if (channel == 1) FlushCaption(channel);
              break;
            default:
              break;
          }
          break;
        case 7:  // tab offsets
          AppendSpaces(channel, static_cast<std::size_t>(c2 & 3));
          break;
        default:
          break;
      }
    }
  }
  return S_OK;
}

// ---- XDS ---------------------------------------------------------------------------------------

void CNTSCDecode::SendXdsEvent(DWORD eventId) {
  SendEvent(eventId, 0, reinterpret_cast<std::uintptr_t>(m_xdsEventCopy.get()), static_cast<LONG>(kXdsBlockBytes));
}

DWORD CNTSCDecode::StoreXdsPacket(int code, int type, const BYTE* packet, std::size_t length) {
  std::lock_guard<std::mutex> lock(m_xdsMutex);
  if (!m_xdsBlock || !m_xdsEventCopy) return 0;
  const DWORD event = StoreXdsFields(code, type, packet, length);
  // The event's copy is taken with the store, so that it shows what this
  // packet brought even when the watchdog clears the block right after.
  if (event != 0) std::memcpy(m_xdsEventCopy.get(), m_xdsBlock.get(), kXdsBlockBytes);
  return event;
}

DWORD CNTSCDecode::StoreXdsFields(int code, int type, const BYTE* packet, std::size_t length) {
  BYTE* block = m_xdsBlock.get();
  // Bytes past the packet's end read as 0.
  BYTE b[6] = {};
  std::memcpy(b, packet, std::min(length, sizeof b));
  switch (code * 256 + type) {
    case 0x101:
      for (int i = 0; i < 4; ++i) block[kXdsProgramIdAt + static_cast<std::size_t>(i)] = b[i];
      return 0;
    case 0x102:
      // A length of more than 5 hours is not kept.
      if ((b[1] & 0x3F) <= 5) {
        L21PutWord(block + kXdsLengthAt, b[0], b[1]);
        L21PutWord(block + kXdsTimeInShowAt, b[2], b[3]);
        L21PutWord(block + kXdsLengthExtraAt, b[4], b[5]);
      }
      return 0;
    case 0x103:
      L21PutText(block + kXdsTitleAt, kXdsTitleBytes, packet, length);
      return VBIDATA_EVENT_XDS_TITLE;
    case 0x104:
      L21PutText(block + kXdsTypeAt, kXdsTypeBytes, packet, length);
      return 0;
    case 0x105:
      L21PutWord(block + kXdsAdvisoryAt, b[0], b[1]);
      m_advisoryReceived.store(true);
      return VBIDATA_EVENT_XDS_ADVISORY;
    case 0x106:
      L21PutWord(block + kXdsAudioAt, b[0], b[1]);
      return 0;
    case 0x107:
      L21PutWord(block + kXdsCaptionServicesAt, b[0], b[1]);
      return 0;
    case 0x108:
      L21PutWord(block + kXdsCgmsAt, b[0], b[1]);
      return 0;
    case 0x110:
    case 0x111:
    case 0x112:
    case 0x113:
    case 0x114:
    case 0x115:
    case 0x116:
    case 0x117: {
      char* description = reinterpret_cast<char*>(block + kXdsDescriptionAt);
      std::size_t used = type == 0x10 ? 0 : strnlen(description, kXdsDescriptionBytes);
      if (type == 0x10) std::memset(description, 0, kXdsDescriptionBytes);
      // The row as text (up to its first NUL) and a space, with room for
      // the NUL after them.
      const std::size_t row = strnlen(reinterpret_cast<const char*>(packet), length);
      if (used + row + 1 < kXdsDescriptionBytes) {
        std::memcpy(description + used, packet, row);
        used += row;
        description[used++] = ' ';
        description[used] = 0;
      }
      return VBIDATA_EVENT_XDS_DESCRIPTION;
    }
    case 0x501:
      L21PutText(block + kXdsNetworkAt, kXdsNetworkBytes, packet, length);
      return VBIDATA_EVENT_XDS_NETWORK;
    case 0x502:
      L21PutText(block + kXdsCallLettersAt, kXdsCallLettersBytes, packet, length);
      return VBIDATA_EVENT_XDS_CALLSIGN;
    default:
      // Transmission signal identifier, time of day, local time zone and
      // the rest are not kept.
      return 0;
  }
}

HRESULT CNTSCDecode::NTSC_XDSData(int pair) {
  if (pair == -1) return E_FAIL;
  const int c1 = pair & 0x7F;
  const int c2 = (pair >> 8) & 0x7F;
  if (c1 >= 0x01 && c1 <= 0x0E) {
    // Start or continue code: the packet (code, type) starts anew.
    m_xdsCode = c1;
    m_xdsType = c2;
    m_xdsChecksum = static_cast<BYTE>(c1 + c2 + 0x0F);
    if (c1 > 8 || c2 > 0x14) {
      m_xdsCode = m_xdsType = 0;
      m_xdsWrite = nullptr;
      return S_FALSE;
    }
    if (c1 == 8 || !m_packets) {
      m_xdsWrite = nullptr;
      m_xdsCode = m_xdsType = 0;
      return S_OK;
    }
    m_xdsWrite = m_packets->assembling[c1 - 1][c2];
    m_xdsLength = 0;
    return S_OK;
  }
  if (c1 == 0x0F) {
    if (m_xdsCode == 0) return E_FAIL;
    const int code = m_xdsCode;
    const int type = m_xdsType;
    const bool checksumOk = c2 == ((128 - (m_xdsChecksum & 0x7F)) & 0x7F);
    BYTE* packet = m_xdsWrite;
    const std::size_t length = m_xdsLength;
    if (!checksumOk || !packet || length > 255) {
      m_xdsCode = m_xdsType = 0;
      m_xdsWrite = nullptr;
      return E_FAIL;
    }
    BYTE* finished = m_packets->finished[code - 1][type];
    std::memcpy(finished, packet, length);
    std::memset(finished + length, 0, kXdsPacketBytes - length);
    m_xdsCode = m_xdsType = 0;
    m_xdsWrite = nullptr;
    const DWORD event = StoreXdsPacket(code, type, finished, length);
    if (event != 0) SendXdsEvent(event);
    return S_OK;
  }
  if (m_xdsWrite && m_xdsLength < kXdsPacketMax) {
    m_xdsWrite[m_xdsLength++] = static_cast<BYTE>(c1);
    m_xdsWrite[m_xdsLength++] = static_cast<BYTE>(c2);
    m_xdsChecksum = static_cast<BYTE>(m_xdsChecksum + c1 + c2);
  }
  return S_OK;
}
