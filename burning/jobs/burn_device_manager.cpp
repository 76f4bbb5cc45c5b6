/*
 * Caches what the burning engine reports about recorders, discs and tracks in parallel arrays that
 * share one index. EnumRecorders fills them and RefreshDiscInfo rereads one recorder's disc; the
 * info getters and capability tests read only this cache, while the tray, erase and same-disc
 * calls go to the engine with the current recorder's key. The engine is created on first need and
 * kept until the destructor or a failed letter check. Index 0 is the image recorder, so the loops
 * that read discs start at 1.
 */
#include "burning/jobs/burn_device_manager.h"

#include <cstring>

#include "platform/com/activation.h"

namespace {

// A text field of a record, read within its bytes whether NUL-terminated or not.
template <std::size_t N>
std::string Field(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

bool ValidLetter(std::uint32_t key) {
  const char letter = TallyraLetter(key);
  return letter >= 'A' && letter <= 'Z';
}

}  // namespace

std::string RecorderListText(const RecorderRecord& record) {
  return std::string(1, TallyraLetter(record.key)) + ": " + Field(record.vendor) + " " + Field(record.product);
}

CBurnDeviceManager::CBurnDeviceManager() {
  m_factory = [](ITallyra** engine) {
    return CobindCoCreateInstance(CLSID_Tallyra, nullptr, 0x17, IID_OF<ITallyra>(), reinterpret_cast<void**>(engine));
  };
}

CBurnDeviceManager::~CBurnDeviceManager() {
  if (m_engine != nullptr) m_engine->Release();
}

// Does nothing when an engine exists. One whose Init failed is kept with m_engineInitialised
// false, and EnumRecorders tries Init again.
HRESULT CBurnDeviceManager::CreateEngine() {
  if (m_engine != nullptr) return S_OK;
  ITallyra* engine = nullptr;
  const HRESULT made = m_factory ? m_factory(&engine) : E_FAIL;
  if (FAILED(made) || engine == nullptr) return E_FAIL;
  m_engine = engine;
  // The program lists its own recorders; the image writer is the DVD output step's.
  m_engine->ShowImageWriter(0);
  const HRESULT initialised = m_engine->Init();
  if (SUCCEEDED(initialised)) m_engineInitialised = true;
  return initialised;
}

HRESULT CBurnDeviceManager::GetEngine(ITallyra** engine) {
  if (engine == nullptr) return E_POINTER;
  *engine = nullptr;
  const HRESULT made = CreateEngine();
  if (FAILED(made)) return made;
  // This reference belongs to the caller, who must release it; the manager keeps its own.
  m_engine->AddRef();
  *engine = m_engine;
  return S_OK;
}

// Rebuilds the tables from the engine, opening each drive to read its disc and tracks. A drive
// that cannot be opened or read stays in the list with disc state 255.
HRESULT CBurnDeviceManager::EnumRecorders(int requireLetters) {
  const HRESULT made = CreateEngine();
  if (FAILED(made)) return made;
  if (!m_engineInitialised) {
    const HRESULT initialised = m_engine->Init();
    if (FAILED(initialised)) return initialised;
    m_engineInitialised = true;
  }
  m_recorders = {};
  m_discs = {};
  m_tracks = {};
  int count = kMaxRecorders;
  const HRESULT listed = m_engine->EnumRecorders(&count, m_recorders.data());
  if (FAILED(listed)) return listed;
  // Set before the loop because IsWriter checks its index against m_count.
  m_count = std::min(count, kMaxRecorders);
  int firstWriter = -1;
  for (int index = 1; index < m_count; ++index) {
    RecorderRecord& recorder = m_recorders[index];
    // One drive without a letter fails the whole call when letters are required; dropping the
    // engine makes the next call create and initialise a new one.
    if (!ValidLetter(recorder.key) && requireLetters != 0) {
      m_engine->Release();
      m_engine = nullptr;
      m_engineInitialised = false;
      return E_FAIL;
    }
    m_discs[index].state = kNoDiscState;
    if (FAILED(m_engine->Open(recorder.key))) continue;
    recorder.ready = 1;
    if (FAILED(m_engine->DiscInfo(recorder.key, reinterpret_cast<std::int32_t*>(&m_discs[index])))) {
      // The failed call may have filled part of the record, so it is cleared again.
      m_discs[index] = DiscRecord{};
      m_discs[index].state = kNoDiscState;
      continue;
    }
    if (firstWriter < 0 && IsWriter(index)) firstWriter = index;
    if (m_discs[index].trackCount > 0) {
      // The table holds 99 tracks per recorder: a count of 120 asks for 99.
      int tracks = std::min(m_discs[index].trackCount, kMaxTracks);
      m_engine->GetTracks(recorder.key, &tracks, m_tracks[index].data());
    }
  }
  if (m_count <= 0) {
    m_current = 0;
  } else if (m_current < 0 || m_current >= m_count) {
    // A selection still in range is kept. With m_current 5, three recorders and the first writer
    // at 2, the choice becomes 2; with no writer found it becomes 0.
    m_current = firstWriter >= 0 ? firstWriter : 0;
  }
  return listed;
}

HRESULT CBurnDeviceManager::RefreshDiscInfo(int index) {
  if (m_count < 1) EnumRecorders(0);
  const HRESULT made = CreateEngine();
  if (FAILED(made)) return made;
  if (index < 0 || index >= kMaxRecorders) return E_INVALIDARG;
  // Taken before the list is replaced below, so the open and the disc read use the same key.
  const std::uint32_t key = m_recorders[index].key;
  m_engine->Open(key);
  // The list is read again; the ready flags of the other recorders are kept.
  std::array<RecorderRecord, kMaxRecorders> fresh{};
  int count = kMaxRecorders;
  const HRESULT listed = m_engine->EnumRecorders(&count, fresh.data());
  if (FAILED(listed)) return listed;
  for (int at = 0; at < std::min(count, kMaxRecorders); ++at) fresh[at].ready = m_recorders[at].ready;
  m_recorders = fresh;
  m_count = std::min(count, kMaxRecorders);
  // Cleared first, so a failed read leaves no tracks or figures of the previous disc.
  m_discs[index] = DiscRecord{};
  m_tracks[index] = {};
  const HRESULT read = m_engine->DiscInfo(key, reinterpret_cast<std::int32_t*>(&m_discs[index]));
  if (FAILED(read)) {
    m_discs[index].state = kNoDiscState;
    return read;
  }
  m_recorders[index].ready = 1;
  if (m_discs[index].trackCount > 0) {
    int tracks = std::min(m_discs[index].trackCount, kMaxTracks);
    m_engine->GetTracks(key, &tracks, m_tracks[index].data());
  }
  return S_OK;
}

int CBurnDeviceManager::RefreshAll() {
  if (!m_engineInitialised) return 0;
  if (FAILED(CreateEngine())) return 0;
  // Only the count is used; RefreshDiscInfo reads the list into the table itself.
  std::array<RecorderRecord, kMaxRecorders> scratch{};
  int count = kMaxRecorders;
  if (FAILED(m_engine->EnumRecorders(&count, scratch.data()))) count = 0;
  int ran = 0;
  for (int index = 1; index < std::min(count, kMaxRecorders); ++index) {
    RefreshDiscInfo(index);
    ran = 1;
  }
  if (m_current < 0 || m_current >= m_count || m_count < 1) m_current = 0;
  return ran;
}

// 1 means the selection changed; picking the current recorder again gives 0, like an index out of
// range.
int CBurnDeviceManager::SelectRecorder(int index) {
  if (index < 0 || index >= m_count || index == m_current) return 0;
  m_current = index;
  return 1;
}

int CBurnDeviceManager::GetRecorderInfo(int index, RecorderRecord* record) const {
  if (record == nullptr) return 0;
  if (index < 0 || index >= m_count) {
    *record = RecorderRecord{};
    return 0;
  }
  *record = m_recorders[index];
  return 1;
}

int CBurnDeviceManager::GetDiscInfo(int index, DiscRecord* record) const {
  if (record == nullptr) return 0;
  if (index < 1 || index >= m_count) {
    *record = DiscRecord{};
    return 0;
  }
  *record = m_discs[index];
  // The record is copied even when this returns 0 for a medium of 0.
  return record->medium != 0 ? 1 : 0;
}

int CBurnDeviceManager::GetTrackInfo(int index, int track, TrackRecord* record) const {
  if (record == nullptr) return 0;
  if (index < 1 || index >= m_count || track < 0 || track >= std::min(m_discs[index].trackCount, kMaxTracks)) {
    *record = TrackRecord{};
    return 0;
  }
  *record = m_tracks[index][track];
  return 1;
}

// The stored key, not a character; 0 for the image recorder or a selection out of range.
std::uint32_t CBurnDeviceManager::GetCurrentDriveLetter() const {
  if (m_current < 1 || m_current >= m_count) return 0;
  return m_recorders[m_current].key;
}

bool CBurnDeviceManager::IsWriter(int index) const {
  if (index == 0) return true;
  return index > 0 && index < m_count && (m_recorders[index].capabilities & 0x36FF6) != 0;
}

// This mask is the one in IsWriter without bits 0x6: capabilities of 0x2 alone make a writer but
// not a DVD writer.
bool CBurnDeviceManager::IsDvdWriter(int index) const {
  if (index == 0) return true;
  return index > 0 && index < m_count && (m_recorders[index].capabilities & 0x36FF0) != 0;
}

// Unlike in the two tests above, the image recorder does not pass.
bool CBurnDeviceManager::IsDoubleLayerWriter(int index) const {
  return index > 0 && index < m_count && (m_recorders[index].capabilities & 0xE00) != 0;
}

bool CBurnDeviceManager::IsBluRayDrive(int index) const {
  return index > 0 && index < m_count && (m_recorders[index].capabilities & 0x7000) != 0;
}

bool CBurnDeviceManager::HasDriveLetter(int index) const {
  return index >= 0 && index < kMaxRecorders && ValidLetter(m_recorders[index].key);
}

// Three media values pass whatever the recorder, and the image recorder takes any; otherwise the
// cached disc of the current recorder decides and the argument no longer counts.
int CBurnDeviceManager::CheckDvdMedia(std::uint32_t medium) const {
  if (medium == 0x8 || medium == 0x1000 || medium == 0x8000) return 1;
  if (m_current < 0 || m_current >= m_count) return 0;
  if (m_current == 0) return 1;
  return (static_cast<std::uint32_t>(m_discs[m_current].medium) & 0x361F0) != 0 ? 1 : 0;
}

void CBurnDeviceManager::Broadcast(std::uint32_t event) const {
  if (!m_broadcast) return;
  const char letter = TallyraLetter(m_recorders[m_current].key);
  // Drive D gives 1 << 3 = 8; a key without a letter gives an empty mask.
  const std::uint32_t mask = letter >= 'A' && letter <= 'Z' ? 1u << (letter - 'A') : 0u;
  m_broadcast(event, mask, kVolumeFlagMedia);
}

HRESULT CBurnDeviceManager::EjectDisc(int open) {
  if (m_current == 0) return 0;
  const HRESULT made = CreateEngine();
  if (FAILED(made)) return made;
  if (m_current < 0 || m_current >= m_count) return E_FAIL;
  const std::uint32_t key = m_recorders[m_current].key;
  if (open == 0) return m_engine->Tray(key, 2);
  // Announced before the tray moves, so listeners can let go of the volume; completion is sent
  // only after the engine reports success.
  Broadcast(kDeviceRemovePending);
  const HRESULT moved = m_engine->Tray(key, 1);
  if (SUCCEEDED(moved)) Broadcast(kDeviceRemoveComplete);
  return moved;
}

HRESULT CBurnDeviceManager::EraseDisc(int full) {
  if (m_current == 0) return 0;
  const HRESULT made = CreateEngine();
  if (FAILED(made)) return made;
  if (m_current < 0 || m_current >= m_count) return kEraseNotReady;
  const std::uint32_t key = m_recorders[m_current].key;
  if (FAILED(m_engine->Open(key))) return kEraseNotReady;
  return m_engine->Erase(key, full != 0 ? kTallyraFullErase : kTallyraQuickErase);
}

// Reads the disc anew and compares it byte for byte with the record from SetLastDiscInfo, so one
// changed field makes it another disc; failures give 0.
int CBurnDeviceManager::IsSameDisc() {
  if (m_current < 0 || m_current >= m_count) return 0;
  if (FAILED(CreateEngine())) return 0;
  DiscRecord now{};
  if (FAILED(m_engine->DiscInfo(m_recorders[m_current].key, reinterpret_cast<std::int32_t*>(&now)))) return 0;
  return std::memcmp(&now, &m_lastDisc, sizeof(now)) == 0 ? 1 : 0;
}

bool CBurnDeviceManager::GetRecorderInfo(int index, RecorderInfo* info) const {
  if (info == nullptr) return false;
  *info = RecorderInfo{};
  RecorderRecord record{};
  if (GetRecorderInfo(index, &record) == 0) return false;
  info->driveLetter = index == 0 ? 0 : TallyraLetter(record.key);
  info->writableMask = record.capabilities;
  info->discPresent = record.ready != 0;
  info->vendor = Field(record.vendor);
  info->model = Field(record.product);
  return true;
}

bool CBurnDeviceManager::GetDiscInfo(int index, DiscInfo* info) const {
  if (info == nullptr) return false;
  *info = DiscInfo{};
  DiscRecord record{};
  if (GetDiscInfo(index, &record) == 0) return false;
  info->mediaType = static_cast<std::uint32_t>(record.medium);
  // Clamped before the cast: -1 would otherwise turn into 4,294,967,295 sectors.
  info->usedSectors = static_cast<std::uint32_t>(std::max(0, record.usedSectors));
  info->capacitySectors = static_cast<std::uint32_t>(std::max(0, record.capacitySectors));
  info->layerCount = record.layers;
  info->state = record.state;
  return true;
}
