// The teletext programme guide database.

#include "libs/teletext/guide/epg_database.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <shared_mutex>
#include <system_error>

#include "libs/teletext/core/ttx_settings.h"
#include "libs/teletext/guide/epg_mjd.h"
#include "platform/win/module_path.h"

namespace {

// Marks a received network that found no place in the stored AI. MergeInto fills its map with it
// first, and AddProgramme refuses programmes whose network maps to it.
constexpr DWORD kNoNetwork = 0xFFFFFFFFu;
constexpr std::size_t kGeneralBytes = 24;
constexpr std::size_t kReservedBytes = 8;

// The process-wide database and the lock that keeps it alive while the
// decoder's callback uses it.
std::shared_mutex g_processLock;
CEPGDatabase* g_processDatabase = nullptr;

// The locks this thread holds, so that guards nest.
struct SHeldLock {
  // One entry stands for one database this thread has locked. `mode` stays that of the outermost
  // guard, and `depth` counts the guards on top of each other, so the entry goes when the
  // outermost one ends.
  const CEPGDatabase* database;
  int mode;  // 1 read, 2 write
  int depth;
};
thread_local std::vector<SHeldLock> t_held;

SHeldLock* FindHeld(const CEPGDatabase* database) {
  for (SHeldLock& held : t_held) {
    if (held.database == database) return &held;
  }
  return nullptr;
}

// Guards are scoped objects, so the one that took the real lock ends last. The entry is erased at
// depth 0, just before that guard unlocks.
void ReleaseHeld(const CEPGDatabase* database) {
  for (auto it = t_held.begin(); it != t_held.end(); ++it) {
    if (it->database == database) {
      if (--it->depth == 0) t_held.erase(it);
      return;
    }
  }
}

// Groups hold further blocks instead of data. LoadLocked does not read them whole but lets its
// next header peek step inside.
bool IsGroup(DWORD id) {
  return id == kEpgBlockRoot || id == kEpgBlockAIGroup || id == kEpgBlockNameGroup || id == kEpgBlockProgramme;
}

// The end of a programme: its start date with its stop time, the next day
// when the stop lies before the start.
DWORD ProgrammeEnd(DWORD start, WORD stop) {
  // The high 16 bits are the day and the low 16 the time. Start 0xE5A02330 with stop 0x0015 first
  // gives 0xE5A00015; as 0x0015 is below 0x2330, one day is added: 0xE5A10015. A stop equal to the
  // start stays on the same day.
  DWORD end = (start & 0xFFFF0000u) | stop;
  if (stop < static_cast<WORD>(start)) end += 0x10000u;
  return end;
}

}  // namespace

// ---- locks ---------------------------------------------------------------------------------------

CEPGDatabase::CLock::CLock() {
  pthread_rwlockattr_t attributes;
  pthread_rwlockattr_init(&attributes);
  // Waiting writers go before new readers, so steady reading cannot keep the decoder's records
  // out. The price is that a thread taking the read lock twice can block itself when a writer
  // waits in between; the guards avoid this by counting nested use in t_held.
  pthread_rwlockattr_setkind_np(&attributes, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
  pthread_rwlock_init(&m_lock, &attributes);
  pthread_rwlockattr_destroy(&attributes);
}

CEPGDatabase::CLock::~CLock() { pthread_rwlock_destroy(&m_lock); }

// A guard of either mode already held by this thread is enough for reading, so the nested guard
// just raises the depth and leaves m_locked false.
CEPGDatabase::ReadGuard::ReadGuard(const CEPGDatabase& database) : m_database(database), m_locked(false) {
  if (SHeldLock* held = FindHeld(&database)) {
    ++held->depth;
    return;
  }
  database.m_lock.LockShared();
  m_locked = true;
  t_held.push_back({&database, 1, 1});
}

CEPGDatabase::ReadGuard::~ReadGuard() {
  ReleaseHeld(&m_database);
  if (m_locked) m_database.m_lock.UnlockShared();
}

// Exclusive access for one scope. The constructor can be refused, so each user must ask Granted()
// before touching the database.
class CEPGDatabase::WriteGuard {
 public:
  explicit WriteGuard(const CEPGDatabase& database) : m_database(database) {
    if (SHeldLock* held = FindHeld(&database)) {
      // A read lock cannot be turned into a write lock: waiting for the readers to leave would
      // mean waiting for this thread itself. The request is refused at once, and the destructor
      // then has nothing to release.
      m_granted = held->mode == 2;  // not under the thread's own read
      if (m_granted) ++held->depth;
      return;
    }
    database.m_lock.Lock();
    m_locked = true;
    m_granted = true;
    t_held.push_back({&database, 2, 1});
  }
  ~WriteGuard() {
    if (!m_granted) return;
    ReleaseHeld(&m_database);
    if (m_locked) m_database.m_lock.Unlock();
  }
  WriteGuard(const WriteGuard&) = delete;
  WriteGuard& operator=(const WriteGuard&) = delete;
  bool Granted() const { return m_granted; }

 private:
  const CEPGDatabase& m_database;
  bool m_locked = false;
  bool m_granted = false;
};

CEPGDatabase::ELockMode CEPGDatabase::HeldMode() const {
  const SHeldLock* held = FindHeld(this);
  if (!held) return ELockMode::kNone;
  return held->mode == 2 ? ELockMode::kWrite : ELockMode::kRead;
}

// ---- life ----------------------------------------------------------------------------------------

CEPGDatabase::CEPGDatabase() {
  // The array handed to the window never moves.
  m_chains.reserve(kEpgMaxNetworks);
  // Reserved like m_chains, since the two vectors are resized together and share the network
  // index. The owners keep the head nodes alive; m_chains holds the plain pointers that the window
  // gets.
  m_chainOwners.reserve(kEpgMaxNetworks);
  std::unique_lock<std::shared_mutex> process(g_processLock);
  // The database constructed last is the one that receives the decoder's records.
  g_processDatabase = this;
}

CEPGDatabase::~CEPGDatabase() {
  Done(false);
  std::unique_lock<std::shared_mutex> process(g_processLock);
  // Done has normally cleared the pointer already. It is tested again because Done returns early
  // when this thread holds a read guard, and a newer database's registration must stay.
  if (g_processDatabase == this) g_processDatabase = nullptr;
}

CEPGDatabase* CEPGDatabase::ProcessDatabase() {
  std::shared_lock<std::shared_mutex> process(g_processLock);
  return g_processDatabase;
}

HRESULT EPGDatabaseDecoderCallback(DWORD code, DWORD identifier, DWORD zero, std::uintptr_t record, DWORD value) {
  // Held while the record is handled, so that Done waits for it.
  std::shared_lock<std::shared_mutex> process(g_processLock);
  if (!g_processDatabase) return S_OK;
  return g_processDatabase->OnRecord(code, identifier, zero, record, value);
}

// Drops the guide's content and what a load left half done. The cursor and the plain chain
// pointers refer to nodes owned by m_chainOwners, so this needs the write lock, which Done holds.
void CEPGDatabase::ReleaseAll() {
  m_cursor.store(nullptr);
  m_chains.clear();
  m_chainOwners.clear();
  m_chainLast.clear();
  m_ai.reset();
  m_indexMap.clear();
  m_loadMap.clear();
  m_pendingAI.reset();
  m_pendingPI.Clear();
  m_hasPendingPI = false;
  m_lastAINetworkCount = 0;
}

HRESULT CEPGDatabase::Done(bool save) {
  if (HeldMode() == ELockMode::kRead) return E_FAIL;  // not under the thread's own read guard
  {
    // No record of the decoder is on its way once the pointer is gone.
    std::unique_lock<std::shared_mutex> process(g_processLock);
    // This scope ends before the database lock is requested. The decoder's callback takes the
    // process lock first and the database lock second, so holding the process lock while waiting
    // for the other is avoided here.
    if (g_processDatabase == this) g_processDatabase = nullptr;
  }
  WriteGuard guard(*this);
  if (!guard.Granted()) return E_FAIL;
  // A second call finds the database closed and succeeds without saving again.
  if (!m_open) return S_OK;
  m_open = false;
  m_callback = nullptr;
  // After Init the guide is saved whatever `save` says. Saving must come before ReleaseAll and
  // before the path is cleared, because SaveLocked writes from m_ai and the chains to m_path.
  if (m_initialised || save) SaveLocked();
  ReleaseAll();
  m_path.clear();
  return S_OK;
}

HRESULT CEPGDatabase::Init(std::uintptr_t owner, const char* path, EPGDBCallback callback, DWORD) {
  WriteGuard guard(*this);
  if (!guard.Granted()) return E_FAIL;
  m_owner = owner;
  // Set before the load, so the callback is also called for programmes that come from the file.
  m_callback = callback;
  m_open = true;
  SetPath(path);
  // The result is not passed on: without a readable file the guide starts empty and Init still
  // succeeds.
  LoadLocked(0, false);
  m_initialised = true;
  return S_OK;
}

HRESULT CEPGDatabase::SetPath(const char* path) {
  // Nests when called from Init, which already holds the write lock.
  WriteGuard guard(*this);
  if (!guard.Granted()) return E_FAIL;
  if (!path || !*path) {
    m_path = PathJoin(GetProgramFolder(), "db/EPGData.dat");
  } else {
    m_path = path;
  }
  if (MakeDirectoryPath(m_path.c_str()) != S_OK) {
    // A path the helper does not take (relative, or longer than it
    // handles): its folder is made all the same.
    std::error_code error;
    // The error code form does not throw on a folder that cannot be made. The path is kept and
    // S_OK returned; the failure then shows when the file is written.
    std::filesystem::create_directories(std::filesystem::path(m_path).parent_path(), error);
  }
  return S_OK;
}

void CEPGDatabase::Enable(bool enabled) { m_enabled.store(enabled); }

// Attaches the window, or detaches it when `target` is null. A new window is sent the present AI,
// the chain array and the earliest start at once, so it need not wait for the next record. An AI
// datum of 0 means there is none yet.
HRESULT CEPGDatabase::SetWindow(IEPGNotifyTarget* target) {
  WriteGuard guard(*this);
  if (!guard.Granted()) return E_FAIL;
  m_window = target;
  if (target) {
    Notify(kGuideNoticeAI, m_ai ? reinterpret_cast<std::uintptr_t>(&m_ai->Get()) : 0, true);
    Notify(kGuideNoticeChains, reinterpret_cast<std::uintptr_t>(m_chains.data()), true);
    Notify(kGuideNoticeTime, m_earliestStart, false);
  }
  return S_OK;
}

void CEPGDatabase::Notify(DWORD code, std::uintptr_t datum, bool flag) {
  if (m_window) m_window->OnGuideNotify(m_lastAINetworkCount, code, datum, flag);
}

HRESULT CEPGDatabase::Reload() {
  HRESULT result;
  {
    // The inner scope releases the lock before the repaint is requested, unless the caller holds
    // an outer guard. LoadLocked merges into the chains that are there; it does not empty them
    // first.
    WriteGuard guard(*this);
    if (!guard.Granted()) return E_FAIL;
    result = LoadLocked(0, false);
  }
  if (m_window) m_window->RequestRepaint();
  return result;
}

// ---- queries -------------------------------------------------------------------------------------

int CEPGDatabase::FindNetworkByCNI(WORD cni) {
  {
    ReadGuard guard(*this);
    // Bounded by both counts, so that the index stays inside m_chains. A slot can be null until
    // EnsureChain fills it, hence the test in the loop.
    const std::size_t count = std::min<std::size_t>(m_lastAINetworkCount, m_chains.size());
    for (std::size_t i = 0; i < count; ++i) {
      if (m_chains[i] && m_chains[i]->GetCNI() == cni) return static_cast<int>(i);
    }
  }
  // The guard has ended here, so the trace and the log file do not hold up writers.
  char text[kTraceChars + 1];
  FormatTrace(text, "*** EPG Index: Unable to find a station with CNI %04x.", cni);
  EpgTrace("%s", text);
  WriteNetworkLog(text);
  return -1;
}

void CEPGDatabase::WriteNetworkLog(const char* text) {
  std::string folder;
  GetTeletextFolder(folder);
  const std::string path = PathJoin(folder, "EPG_Chan.log");
  // Opened for appending and closed for each message. When the file cannot be opened, the message
  // is dropped without an error.
  if (std::FILE* file = std::fopen(path.c_str(), "a")) {
    std::fputs(text, file);
    std::fclose(file);
  }
}

HRESULT CEPGDatabase::FireCallback() {
  // The callback gets the address of m_lastPI, which the next programme overwrites. A receiver
  // that needs the record later must copy it.
  if (m_callback && m_piChanged) m_callback(kGuideProgrammeInfo, 0, 0, reinterpret_cast<std::uintptr_t>(&m_lastPI.Get()));
  return S_OK;
}

HRESULT CEPGDatabase::GetEarliestStart(DWORD* start) {
  ReadGuard guard(*this);
  if (start) *start = m_earliestStart;
  // 0 stands for no programme yet. `start` is written in that case too, with 0.
  return m_earliestStart ? S_OK : E_FAIL;
}

// Answers with a number or an address, and 0 when there is nothing. The addresses lead into the
// database, so a caller that uses them after the call needs its own ReadGuard around both the
// query and the use.
std::uintptr_t CEPGDatabase::Query(DWORD kind, DWORD index) {
  ReadGuard guard(*this);
  switch (kind) {
    case kGuideQueryAI:
      return m_ai ? reinterpret_cast<std::uintptr_t>(&m_ai->Get()) : 0;
    case kGuideQueryTime:
      return m_currentTime;
    case kGuideQueryFirstPI:
    case kGuideQueryChain: {
      if (index >= m_chains.size() || !m_chains[index]) return 0;
      // The head is an empty node that starts the chain; the first programme is the one behind it.
      CEPGProgramming* first = m_chains[index]->GetNext();
      if (!first) return 0;
      if (kind == kGuideQueryChain) return reinterpret_cast<std::uintptr_t>(first);
      // kGuideQueryFirstPI starts a walk that kGuideQueryNextPI continues. One cursor serves the
      // whole database, so starting another walk moves the first one too. The store happens under
      // a shared lock, where other readers may reach it at the same time.
      m_cursor.store(first);
      const tProgramming* data = first->GetData();
      return data ? reinterpret_cast<std::uintptr_t>(data->pi) : 0;
    }
    case kGuideQueryNextPI: {
      if (index >= m_chains.size() || !m_chains[index]) return 0;
      CEPGProgramming* cursor = m_cursor.load();
      // `index` is only checked here; the cursor decides which chain is followed. At the chain's
      // end the cursor becomes null, and further calls return 0 until a new kGuideQueryFirstPI.
      CEPGProgramming* next = cursor ? cursor->GetNext() : nullptr;
      m_cursor.store(next);
      if (!next) return 0;
      const tProgramming* data = next->GetData();
      return data ? reinterpret_cast<std::uintptr_t>(data->pi) : 0;
    }
    default:
      return 0;
  }
}

HRESULT CEPGDatabase::GetFirstProgramme(DWORD index, CEPGProgramming** first) {
  const std::uintptr_t node = Query(kGuideQueryChain, index);
  if (first) *first = reinterpret_cast<CEPGProgramming*>(node);
  return node ? S_OK : E_FAIL;
}

HRESULT CEPGDatabase::GetAI(const tAI** ai) {
  ReadGuard guard(*this);
  if (ai) *ai = m_ai ? &m_ai->Get() : nullptr;
  return m_ai ? S_OK : E_FAIL;
}

// Sets pi.network to the index in the stored AI of the first network with the same low 16 bits of
// the CNI. It takes no guard itself; AddProgramme calls it under the write lock.
HRESULT CEPGDatabase::NetworkFromCNI(tPI& pi) {
  if (!m_ai) return E_FAIL;
  for (std::size_t i = 0; i < m_ai->NetworkCount(); ++i) {
    if ((m_ai->Network(i).cni & 0xFFFF) == (pi.cni & 0xFFFF)) {
      pi.network = static_cast<BYTE>(i);
      return S_OK;
    }
  }
  return E_FAIL;
}

HRESULT CEPGDatabase::Hook() { return S_OK; }

// ---- records -------------------------------------------------------------------------------------

HRESULT CEPGDatabase::OnRecord(DWORD code, DWORD identifier, DWORD, std::uintptr_t record, DWORD size) {
  if (!m_enabled.load()) return E_FAIL;
  if (code == kGuideSerialisedAI || code == kGuideSerialisedPI) {
    const HRESULT read = code == kGuideSerialisedAI ? DeserialiseAI(record, size) : DeserialisePI(record, size);
    if (read != S_OK) return S_OK;  // this database takes no serialised records
    code = code == kGuideSerialisedAI ? kGuideApplicationInfo : kGuideProgrammeInfo;
  }
  return Process(identifier, code, record);
}

HRESULT CEPGDatabase::DeserialisePI(std::uintptr_t, DWORD) { return E_FAIL; }
HRESULT CEPGDatabase::DeserialiseAI(std::uintptr_t, DWORD) { return E_FAIL; }

// Sends a record to its handler by `code`. The handlers take their own write guards, which nest in
// this one, so that they can also be called directly.
HRESULT CEPGDatabase::Process(DWORD identifier, DWORD code, std::uintptr_t record) {
  if (!code || !record) return E_FAIL;
  WriteGuard guard(*this);
  if (!guard.Granted()) return E_FAIL;
  switch (code) {
    case kGuideApplicationInfo:
      return MergeAIEntry(identifier, reinterpret_cast<const tAI*>(record));
    case kGuideProgrammeInfo:
      // A broadcast programme counts its network by the AI last received, so it is translated
      // through m_indexMap.
      return AddPI(identifier, reinterpret_cast<const tPI*>(record), 0, true);
    case kGuideStationTime:
      return SetTimeFromStation(reinterpret_cast<const BYTE*>(record));
    case kGuideShortTime:
      return SetTimeShort(reinterpret_cast<const BYTE*>(record));
    default:
      return E_FAIL;
  }
}

HRESULT CEPGDatabase::SetTimeFromStation(const BYTE* record) {
  if (!record || record[0] != 0) return E_FAIL;
  WriteGuard guard(*this);
  if (!guard.Granted()) return E_FAIL;
  // Hour and minute come as numbers; packed times hold them as BCD.
  const DWORD mjd = GetLE32(record + 20) & 0xFFFF;
  // The ranges are checked before packing, so a damaged record leaves the current time as it was.
  // 23 and 45 are packed as the digits 0x23 and 0x45, which lets packed times be compared as plain
  // numbers.
  const int hour = record[24];
  const int minute = record[25];
  if (hour > 23 || minute > 59) return E_FAIL;
  m_currentTime = PackGuideTime(mjd, CEPGMJD::Val2Digits(hour), CEPGMJD::Val2Digits(minute));
  Notify(kGuideNoticeTime, m_currentTime, false);
  return S_OK;
}

HRESULT CEPGDatabase::SetTimeShort(const BYTE* record) {
  if (!record) return E_FAIL;
  // Rebuilds the short record in the station layout: date at 20, hour at 24, minute at 25. The
  // zeroed first byte is what SetTimeFromStation demands.
  BYTE station[64] = {};
  PutLE32(station + 20, GetLE16(record));
  station[24] = record[6];
  station[25] = record[5];
  return SetTimeFromStation(station);
}

HRESULT CEPGDatabase::CopyAI(CAIRecord& destination, const tAI& ai) {
  destination.CopyFrom(ai);
  return S_OK;
}

HRESULT CEPGDatabase::FreeAI() {
  WriteGuard guard(*this);
  if (!guard.Granted()) return E_FAIL;
  // The map's values are indices into m_ai, so the two go together. Until another AI is merged,
  // AddProgramme refuses programmes.
  m_indexMap.clear();
  m_ai.reset();
  return S_OK;
}

HRESULT CEPGDatabase::MergeAIEntry(DWORD identifier, const tAI* ai) {
  if (!ai) return S_FALSE;
  return MergeAI(identifier, *ai);
}

HRESULT CEPGDatabase::MergeAI(DWORD, const tAI& ai) {
  WriteGuard guard(*this);
  if (!guard.Granted()) return E_FAIL;
  return MergeInto(ai, m_indexMap);
}

// Returns the head of a network's chain and makes it on first use; `created` tells the caller to
// announce it to the window. The three chain vectors must have the same size, as only m_chains is
// checked.
CEPGProgramming* CEPGDatabase::EnsureChain(std::size_t index, bool& created) {
  created = false;
  if (index >= m_chains.size()) return nullptr;
  if (!m_chains[index]) {
    m_chainOwners[index] = std::make_unique<CEPGProgramming>();
    m_chainLast[index] = nullptr;
    if (m_ai && index < m_ai->NetworkCount()) m_chainOwners[index]->SetCNI(static_cast<WORD>(m_ai->Network(index).cni));
    m_chains[index] = m_chainOwners[index].get();
    created = true;
  }
  return m_chains[index];
}

// Merges a received AI into the stored one and fills `map` with the stored index for each received
// index. Stored networks keep their places, because a network's index is also its chain's index.
// Broadcast AIs use m_indexMap and the file's use m_loadMap, so that neither disturbs the other's
// numbering.
HRESULT CEPGDatabase::MergeInto(const tAI& received, std::vector<DWORD>& map) {
  const std::size_t count = received.networks ? received.networkCount : 0;
  // The first AI is taken over whole, so received and stored indices are equal. The chains start
  // as null and are made when their first programme comes.
  if (!m_ai) {
    m_ai = std::make_unique<CAIRecord>();
    CopyAI(*m_ai, received);
    map.clear();
    for (std::size_t i = 0; i < m_ai->NetworkCount(); ++i) {
      const tAINetwork& network = m_ai->Network(i);
      EpgTrace("Added network %i (%04x): [%s]", static_cast<int>(i + 1), static_cast<unsigned>(network.cni & 0xFFFF),
               network.name);
      map.push_back(static_cast<DWORD>(i));
    }
    m_chains.assign(m_ai->NetworkCount(), nullptr);
    m_chainOwners.clear();
    m_chainOwners.resize(m_ai->NetworkCount());
    m_chainLast.assign(m_ai->NetworkCount(), nullptr);
    m_lastAINetworkCount = static_cast<WORD>(count);
    // A guide window opened before the first AI shows its networks now
    // rather than placeholder rows until it is opened again.
    if (m_ai->NetworkCount() > 0) Notify(kGuideNoticeAI, reinterpret_cast<std::uintptr_t>(&m_ai->Get()), true);
    return S_OK;
  }
  bool namesChanged = false;

  // With CNIs 1001 and 1002 stored, a received list of 1002 and 1003 gives the map {1, 2}: 1002 is
  // found at index 1, and 1003 is appended at index 2.
  map.assign(count, kNoNetwork);
  for (std::size_t i = 0; i < count; ++i) {
    const tAINetwork& network = received.networks[i];
    std::size_t found = m_ai->NetworkCount();
    for (std::size_t j = 0; j < m_ai->NetworkCount(); ++j) {
      if ((m_ai->Network(j).cni & 0xFFFF) == (network.cni & 0xFFFF)) {
        found = j;
        break;
      }
    }
    if (found < m_ai->NetworkCount()) {
      tAINetwork& stored = m_ai->Network(found);
      // An empty name in the new AI does not wipe a known one. The comparison must come before the
      // overwrite, or a renamed network would not be noticed.
      if (network.name[0]) {
        namesChanged = namesChanged || std::strncmp(stored.name, network.name, sizeof stored.name) != 0;
        std::memset(stored.name, 0, sizeof stored.name);
        // Stops one character short of the field, so the zero fill before it leaves a terminator.
        for (std::size_t c = 0; c + 1 < kGuideTextChars && network.name[c]; ++c) stored.name[c] = network.name[c];
        stored.nameLength = network.nameLength;
      }
      stored.days = std::max(stored.days, network.days);
      map[i] = static_cast<DWORD>(found);
      continue;
    }
    if (m_ai->NetworkCount() >= kEpgMaxNetworks) {
      EpgTrace("Dropped network (%04x): [%s], the guide holds %i networks", static_cast<unsigned>(network.cni & 0xFFFF),
               network.name, static_cast<int>(kEpgMaxNetworks));
      // The map entry stays kNoNetwork, so this network's programmes are refused later instead of
      // landing in another chain. The limit also keeps m_chains within the capacity reserved by
      // the constructor.
      continue;
    }
    m_ai->AppendNetwork(network);
    const std::size_t index = m_ai->NetworkCount() - 1;
    map[i] = static_cast<DWORD>(index);
    EpgTrace("Added network %i (%04x): [%s]", static_cast<int>(index + 1), static_cast<unsigned>(network.cni & 0xFFFF),
             m_ai->Network(index).name);
  }
  const std::size_t before = m_chains.size();
  // New or renamed networks: the window's rows are made again.
  if (m_ai->NetworkCount() > before || namesChanged) {
    Notify(kGuideNoticeAI, reinterpret_cast<std::uintptr_t>(&m_ai->Get()), true);
  }
  if (m_ai->NetworkCount() > before) {
    // The three vectors grow together, one entry for each network. The address in the notice below
    // depends on the reserved capacity, since a reallocation would move the array the window
    // holds.
    m_chains.resize(m_ai->NetworkCount(), nullptr);
    m_chainOwners.resize(m_ai->NetworkCount());
    m_chainLast.resize(m_ai->NetworkCount(), nullptr);
    for (std::size_t i = before; i < m_chains.size(); ++i) {
      bool created = false;
      EnsureChain(i, created);
    }
    Notify(kGuideNoticeChains, reinterpret_cast<std::uintptr_t>(m_chains.data()), true);
  }
  m_lastAINetworkCount = static_cast<WORD>(count);
  return S_OK;
}

HRESULT CEPGDatabase::AddPI(DWORD, const tPI* pi, BYTE loaded, bool translate) {
  if (!pi) return E_FAIL;
  WriteGuard guard(*this);
  if (!guard.Granted()) return E_FAIL;
  return AddProgramme(*pi, loaded, translate ? &m_indexMap : nullptr);
}

// Puts one programme into its network's chain, for broadcast records and for the file alike. `map`
// translates the record's network number; null means that it is already an index into the stored
// AI.
HRESULT CEPGDatabase::AddProgramme(const tPI& pi, BYTE loaded, const std::vector<DWORD>* map) {
  if (!m_ai || m_ai->NetworkCount() == 0) return E_FAIL;
  // A programme without a start would sit in front of its chain as an
  // empty node, which the next programme fills whatever its start: the
  // chain would no longer be sorted. It is dropped.
  if (pi.start == 0) return E_FAIL;
  if (m_earliestStart == 0 || pi.start < m_earliestStart) m_earliestStart = pi.start;
  m_piChanged = true;
  m_lastPI.CopyFrom(pi);
  m_loaded = loaded;

  tPI record = pi;  // its texts stay the caller's for this call
  if (record.flags & kPINetworkByCni) {
    if (NetworkFromCNI(record) != S_OK) return E_FAIL;
    // The lookup by CNI has just given an index into the stored AI. Translating it again would put
    // the programme into a wrong chain.
    map = nullptr;
  }
  if (m_chains.empty() || record.network >= m_chains.size()) return E_FAIL;
  if (map) {
    // A map that is still empty refuses everything: after a load, broadcast programmes wait for
    // the first broadcast AI, as the load fills m_loadMap and not m_indexMap. With the map {1, 2},
    // network 0 becomes 1.
    if (record.network >= map->size() || (*map)[record.network] == kNoNetwork) return E_FAIL;
    record.network = static_cast<BYTE>((*map)[record.network]);
  }
  record.flags &= ~kPINetworkByCni;
  // The callback and the window receive m_lastPI, so it must carry the translated network as well.
  m_lastPI.Get().network = record.network;
  m_lastPI.Get().flags = record.flags;

  bool created = false;
  CEPGProgramming* head = EnsureChain(record.network, created);
  if (!head) return E_FAIL;
  // Programmes mostly come in order of start: a later start than the node
  // filled last walks on from that node instead of from the head (every
  // node before it starts no later, so the walk would pass them all).
  CEPGProgramming* last = m_chainLast[record.network];
  // The comparison is strict: other nodes with the same start may lie before `last`, so an equal
  // start is searched from the head.
  const bool fromLast = last && record.start > last->GetData()->start;
  CEPGProgramming* node = fromLast ? last->Add(&record, nullptr, nullptr, false) : head->Add(&record, false);
  // Moves forward or stays at the same start. A programme that arrives late and sorts earlier
  // leaves the shortcut where it is.
  if (node && (!last || node->GetData()->start >= last->GetData()->start)) m_chainLast[record.network] = node;
  FireCallback();
  if (created) Notify(kGuideNoticeChains, reinterpret_cast<std::uintptr_t>(m_chains.data()), true);
  if (node) Notify(kGuideNoticeProgramme, reinterpret_cast<std::uintptr_t>(&m_lastPI.Get()), false);
  return S_OK;
}

// ---- the file ------------------------------------------------------------------------------------

HRESULT CEPGDatabase::Save() {
  WriteGuard guard(*this);
  if (!guard.Granted()) return E_FAIL;
  return SaveLocked();
}

// Writes the guide as nested blocks; the caller holds the write lock. The order matters to
// LoadLocked, which applies blocks as they come: the saved time first, as programmes are judged by
// it, then the AI, which gives the network map, and then the programmes.
HRESULT CEPGDatabase::SaveLocked() {
  if (!m_ai || m_path.empty()) return E_FAIL;
  if (EPG_FileWrite(m_path.c_str(), 0) != S_OK) return E_FAIL;
  bool good = true;
  // A failure is noted and writing goes on, so that opens and closes stay paired and
  // EPG_FileWriteClose is still reached.
  auto check = [&good](HRESULT result) {
    if (FAILED(result)) good = false;
  };
  auto leaf = [&](DWORD id, const void* data, std::size_t length) {
    check(EPG_FileBlockLeaf(id, data, static_cast<DWORD>(length)));
  };

  check(EPG_FileBlockOpen(kEpgBlockRoot));
  // The saved time: the broadcast time, else the clock's (both UTC), so
  // that a later load drops what had ended.
  const DWORD time = m_currentTime ? m_currentTime : CEPGMJD().Now(true, true);
  BYTE general[kGeneralBytes] = {};
  // The counter lies at offset 0, where LoadLocked compares it with its key, and the time at
  // offset 4, where ApplyRecord reads it. The other bytes stay zero.
  PutLE32(general, m_counter);
  PutLE32(general + 4, time);
  leaf(kEpgBlockGeneral, general, sizeof general);
  const BYTE reserved[kReservedBytes] = {};
  leaf(kEpgBlockReserved, reserved, sizeof reserved);

  const tAI& ai = m_ai->Get();
  check(EPG_FileBlockOpen(kEpgBlockAIGroup));
  BYTE aiBytes[kAIFileBytes];
  WriteAIFileForm(ai, aiBytes);
  leaf(kEpgBlockAI, aiBytes, sizeof aiBytes);
  leaf(kEpgBlockServiceName, ai.serviceName, std::min<std::size_t>(ai.serviceNameLength, kGuideTextChars));
  // The networks lie in one block, one record of fixed size after another, so the loader finds
  // number i at i * kAINetworkFileBytes.
  std::vector<BYTE> table(m_ai->NetworkCount() * kAINetworkFileBytes);
  for (std::size_t i = 0; i < m_ai->NetworkCount(); ++i) {
    WriteAINetworkFileForm(m_ai->Network(i), table.data() + i * kAINetworkFileBytes);
  }
  leaf(kEpgBlockNetworkTable, table.data(), table.size());
  check(EPG_FileBlockOpen(kEpgBlockNameGroup));
  // One name block for each network, even for an empty name, because the loader counts these
  // blocks to know when the AI is complete.
  for (std::size_t i = 0; i < m_ai->NetworkCount(); ++i) {
    const tAINetwork& network = m_ai->Network(i);
    leaf(kEpgBlockNetworkName, network.name, std::min<std::size_t>(network.nameLength, kGuideTextChars));
  }
  check(EPG_FileBlockClose(kEpgBlockNameGroup, false));
  check(EPG_FileBlockClose(kEpgBlockAIGroup, false));

  for (std::size_t index = 0; index < m_chains.size(); ++index) {
    if (!m_chains[index]) continue;
    for (CEPGProgramming* node = m_chains[index]->GetNext(); node; node = node->GetNext()) {
      tProgramming* data = node->GetData();
      if (!data || !data->pi) continue;
      // The chain's index is the network's index in the AI written above, so a load can map it
      // through that AI.
      data->networkIndex = static_cast<DWORD>(index);
      check(EPG_FileBlockOpen(kEpgBlockProgramme));
      BYTE piBytes[kPIFileBytes];
      WritePIFileForm(*data->pi, piBytes);
      leaf(kEpgBlockPI, piBytes, sizeof piBytes);
      // A text that is not there gets no block. A title of 30 bytes makes a block of 58, its
      // 28-byte header included.
      if (data->title) leaf(kEpgBlockTitle, data->title, data->titleLength);
      if (data->shortInfo) leaf(kEpgBlockShortInfo, data->shortInfo, data->shortInfoLength);
      if (data->longInfo) leaf(kEpgBlockLongInfo, data->longInfo, data->longInfoLength);
      check(EPG_FileBlockClose(kEpgBlockProgramme, false));
    }
  }
  check(EPG_FileBlockClose(kEpgBlockRoot, false));
  const HRESULT closed = EPG_FileWriteClose();
  return good && closed == S_OK ? S_OK : E_FAIL;
}

HRESULT CEPGDatabase::Load(DWORD key, bool checkOnly) {
  WriteGuard guard(*this);
  if (!guard.Granted()) return E_FAIL;
  return LoadLocked(key, checkOnly);
}

// Reads the file and merges its content into the guide; the caller holds the write lock. S_OK
// means that the file could be opened and read, not that it held anything usable.
HRESULT CEPGDatabase::LoadLocked(DWORD key, bool checkOnly) {
  if (m_path.empty() || EPG_FileRead(m_path.c_str()) != S_OK) return E_FAIL;
  m_currentTime = 0;
  m_earliestStart = 0;
  m_pendingAI.reset();
  m_pendingNames = 0;
  m_pendingPI.Clear();
  m_hasPendingPI = false;
  m_loadMap.clear();

  DWORD id = kEpgBlockFileHeader;
  const BYTE* data = nullptr;  // in the file as it was read
  DWORD length = 0;
  if (EPG_FileBlockView(id, data, length) == S_OK && length >= kEpgFileHeaderBytes) {
    TakeHeaderImage(data);
    const DWORD rootCount = RootCount();
    DWORD roots = 0;
    // Key 0 applies the whole file. Another key applies nothing until a general block starts with
    // that value; the blocks after it are then applied.
    bool apply = key == 0;
    for (;;) {
      DWORD peeked = 0;
      DWORD peekedLength = 0;
      if (EPG_FileBlockReadHeader(peeked, peekedLength) != S_OK) break;
      // Stops at the first root beyond the count in the file header: with a count of 1, the second
      // root ends the loop.
      if (peeked == kEpgBlockRoot && ++roots > rootCount) break;
      if (IsGroup(peeked)) continue;  // the next peek steps inside
      DWORD blockId = 0;
      if (EPG_FileBlockView(blockId, data, length) != S_OK) break;
      if (blockId == kEpgBlockGeneral && key != 0 && length >= 4 && GetLE32(data) == key) apply = true;
      // `data` points into the read window and is valid until the next read, so the handlers must
      // copy what they keep.
      if (apply && !checkOnly) ApplyRecord(blockId, length, data);
    }
  }
  // The last programme may still be waiting for a text that did not come. It is added with the
  // texts it has.
  if (m_hasPendingPI) AddPendingPI();
  m_pendingAI.reset();
  EPG_FileReadClose();
  return S_OK;
}

HRESULT CEPGDatabase::ApplyRecord(DWORD id, DWORD length, const BYTE* data) {
  if (!data) return E_FAIL;
  if (id == kEpgBlockGeneral) {
    // The time occupies bytes 4 to 7, so a shorter block is refused before it is read.
    if (length < 8) return E_FAIL;
    m_currentTime = GetLE32(data + 4);
    return S_OK;
  }
  if (id >= kEpgBlockAI && id <= kEpgBlockNetworkName) return LoadAI(id, length, data);
  if (id >= kEpgBlockPI && id <= kEpgBlockLongInfo) return LoadPI(id, length, data);
  return E_FAIL;
}

HRESULT CEPGDatabase::LoadAI(DWORD id, DWORD length, const BYTE* data) {
  switch (id) {
    case kEpgBlockAI: {
      if (length < kAIFileBytes) return E_FAIL;
      tAI ai;
      ReadAIFileForm(data, ai);
      // A new AI block replaces an unfinished one, and the count of names starts again.
      m_pendingAI = std::make_unique<CAIRecord>();
      m_pendingAI->Get() = ai;
      m_pendingNames = 0;
      return S_OK;
    }
    case kEpgBlockServiceName: {
      if (!m_pendingAI) return E_FAIL;
      tAI& ai = m_pendingAI->Get();
      std::memset(ai.serviceName, 0, sizeof ai.serviceName);
      // The smallest of the block's size, the declared length and the field less one. The last
      // limit keeps a terminating zero from the fill above.
      const std::size_t bytes = std::min<std::size_t>({length, ai.serviceNameLength, kGuideTextChars - 1});
      std::memcpy(ai.serviceName, data, bytes);
      return S_OK;
    }
    case kEpgBlockNetworkTable: {
      if (!m_pendingAI) return E_FAIL;
      // The count from the AI block decides, not the table's size. With a count of 3 and data for
      // two networks, the third is read from zeros; surplus data is cut off.
      const std::size_t count = m_pendingAI->Get().networkCount;
      m_pendingAI->ResizeNetworks(count);
      std::vector<BYTE> table(count * kAINetworkFileBytes, 0);
      if (!table.empty()) std::memcpy(table.data(), data, std::min<std::size_t>(length, table.size()));
      for (std::size_t i = 0; i < count; ++i) {
        ReadAINetworkFileForm(table.data() + i * kAINetworkFileBytes, m_pendingAI->Network(i));
      }
      m_pendingAI->Get().networkCount = static_cast<BYTE>(count);
      return S_OK;
    }
    case kEpgBlockNetworkName: {
      if (!m_pendingAI) return E_FAIL;
      ++m_pendingNames;
      const tAI& ai = m_pendingAI->Get();
      // The merge waits until as many name blocks have come as the AI has networks, and needs the
      // table to have arrived. It fills m_loadMap, which the programmes after it depend on.
      if (m_pendingNames == ai.networkCount && m_pendingAI->NetworkCount() == ai.networkCount) {
        MergeInto(ai, m_loadMap);
        m_pendingAI.reset();
      }
      return S_OK;
    }
    default:
      return E_FAIL;
  }
}

// Collects a programme from its PI block and the text blocks behind it in m_pendingPI, and adds it
// when the last announced text is there.
HRESULT CEPGDatabase::LoadPI(DWORD id, DWORD length, const BYTE* data) {
  if (id == kEpgBlockPI) {
    // The previous programme is still waiting for a text; it is added as it is before its place is
    // taken.
    if (m_hasPendingPI) AddPendingPI();
    BYTE bytes[kPIFileBytes] = {};
    std::memcpy(bytes, data, std::min<std::size_t>(length, kPIFileBytes));
    tPI pi;
    ReadPIFileForm(bytes, pi);
    // With a saved time of 0xE5A12000, a programme from 0xE5A11900 to 0x1945 ended at 0xE5A11945
    // and is dropped, while one that stops at 0x2000 is kept. Nothing is pending after this
    // return, so the dropped programme's text blocks are refused below.
    if (m_currentTime && ProgrammeEnd(pi.start, pi.stop) < m_currentTime) return S_OK;  // ended before the save
    m_pendingPI.Clear();
    m_pendingPI.Get() = pi;
    // A nonzero word in the file form announces that a text block follows. These flags tell which
    // blocks to wait for.
    m_announced[0] = GetLE32(bytes + kPITitleAt) != 0;
    m_announced[1] = GetLE32(bytes + kPIShortInfoAt) != 0;
    m_announced[2] = GetLE32(bytes + kPILongInfoAt) != 0;
    std::fill(std::begin(m_arrived), std::end(m_arrived), false);
    m_hasPendingPI = true;
    if (!m_announced[0] && !m_announced[1] && !m_announced[2]) AddPendingPI();
    return S_OK;
  }
  if (!m_hasPendingPI) return E_FAIL;
  // Relies on the ids of title, short and long information following each other, giving 0, 1 and
  // 2.
  const int which = static_cast<int>(id - kEpgBlockTitle);
  if (which < 0 || which > 2) return E_FAIL;
  const tPI& pi = m_pendingPI.Get();
  const std::size_t declared = which == 0 ? pi.titleLength : which == 1 ? pi.shortInfoLength : pi.longInfoLength;
  // The declared length sizes the buffer, whatever the block holds. With 30 declared and 20 in the
  // block, 20 characters are followed by 11 zeros; a longer block is cut at 30, and the last zero
  // remains.
  auto text = std::make_unique<char[]>(declared + 1);  // zero-filled
  std::memcpy(text.get(), data, std::min<std::size_t>(length, declared));
  static constexpr CPIRecord::EText kTexts[] = {CPIRecord::kTitle, CPIRecord::kShortInfo, CPIRecord::kLongInfo};
  m_pendingPI.SetText(kTexts[which], std::move(text));
  m_arrived[which] = true;
  bool complete = true;
  // A text counts as missing only when it was announced. With title and long information
  // announced, the title alone does not complete the programme; the long information does.
  for (int i = 0; i < 3; ++i) complete = complete && (!m_announced[i] || m_arrived[i]);
  if (complete) AddPendingPI();
  return S_OK;
}

HRESULT CEPGDatabase::AddPendingPI() {
  if (!m_hasPendingPI) return S_FALSE;
  // Cleared first, so the programme is added once, even when adding fails. The record itself is
  // cleared after AddProgramme, which uses its texts during the call.
  m_hasPendingPI = false;
  const HRESULT added = AddProgramme(m_pendingPI.Get(), 1, &m_loadMap);
  m_pendingPI.Clear();
  return added;
}
