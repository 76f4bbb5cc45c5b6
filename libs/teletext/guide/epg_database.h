#pragma once
// The teletext programme guide database: the application information with
// its table of networks, one programme chain per network, the current
// broadcast time, and the block file that carries them across sessions
// ("db/EPGData.dat"). It takes every record of the guide block decoder
// (through the process-wide database's decoder callback) and the records a
// host injects, and tells the guide window and an optional C callback what
// changed.
//
// Threads: the decoder's thread writes (OnRecord, Process), the window's
// thread reads (Query and the chains it hands out). One reader-writer lock
// guards the database: every operation that changes it holds it
// exclusively; readers of the chains and records it hands out hold a
// `ReadGuard` while they use them. A waiting writer goes before new
// readers, so a window that reads often cannot hold the decoder off. Guards
// nest on one thread (a window notified during a change may query), but a
// change must not start under a thread's own `ReadGuard` (it is refused
// with E_FAIL).

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "idl/teletext.h"
#include "libs/teletext/guide/epg_block_file.h"
#include "libs/teletext/guide/epg_programming.h"
#include "libs/teletext/guide/epg_records.h"
#include "platform/win/types.h"

// Block ids of the guide file.
constexpr DWORD kEpgBlockGeneral = 0x32030122;    // counter, time, zeros (24 bytes)
constexpr DWORD kEpgBlockReserved = 0x32030123;   // 8 zero bytes
constexpr DWORD kEpgBlockAIGroup = 0x32030124;
constexpr DWORD kEpgBlockAI = 0x32030125;         // the 100-byte tAI
constexpr DWORD kEpgBlockServiceName = 0x32030126;
constexpr DWORD kEpgBlockNetworkTable = 0x32030127;  // count x 84 bytes
constexpr DWORD kEpgBlockNameGroup = 0x32030128;
constexpr DWORD kEpgBlockNetworkName = 0x32030129;
constexpr DWORD kEpgBlockProgramme = 0x32030130;
constexpr DWORD kEpgBlockPI = 0x32030131;         // the 88-byte tPI
constexpr DWORD kEpgBlockTitle = 0x32030132;
constexpr DWORD kEpgBlockShortInfo = 0x32030133;
constexpr DWORD kEpgBlockLongInfo = 0x32030134;

// Window notices and query kinds.
constexpr DWORD kGuideNoticeAI = 0x101;         // datum: the tAI, flag 1
constexpr DWORD kGuideNoticeProgramme = 0x102;  // datum: the tPI, flag 0
constexpr DWORD kGuideNoticeChains = 0x122;     // datum: the chain array, flag 1
constexpr DWORD kGuideNoticeTime = 0x182;       // datum: a packed time, flag 0
constexpr DWORD kGuideQueryAI = 0x101;
constexpr DWORD kGuideQueryFirstPI = 0x102;
constexpr DWORD kGuideQueryNextPI = 0x112;
constexpr DWORD kGuideQueryChain = 0x122;
constexpr DWORD kGuideQueryTime = 0x182;

constexpr std::size_t kEpgMaxNetworks = 255;  // a byte in tAI and in the file

// What the guide window offers the database.
class IEPGNotifyTarget {
 public:
  // A change: the last AI's network count, the notice code, its datum and
  // flag. Called on the thread that changed the database, under its lock:
  // the window posts to its own thread and returns.
  virtual HRESULT OnGuideNotify(WORD networkCount, DWORD code, std::uintptr_t datum, bool flag) = 0;
  // The guide was reloaded from its file.
  virtual void RequestRepaint() = 0;

 protected:
  ~IEPGNotifyTarget() = default;
};

// The host's C callback: (0x102, 0, 0, the last tPI added).
using EPGDBCallback = HRESULT (*)(DWORD code, DWORD zero1, DWORD zero2, std::uintptr_t record);

class CEPGDatabase : public CEPGBlockFile {
 public:
  // Holds the database for reading: the chains and records it hands out
  // stay as they are while a guard lives.
  class ReadGuard {
   public:
    explicit ReadGuard(const CEPGDatabase& database);
    ~ReadGuard();
    ReadGuard(const ReadGuard&) = delete;
    ReadGuard& operator=(const ReadGuard&) = delete;

   private:
    const CEPGDatabase& m_database;
    bool m_locked;
  };

  // Clears everything, enables, and becomes the process-wide database.
  CEPGDatabase();
  // Done (false).
  ~CEPGDatabase() override;

  // Loads the file again and asks the window to repaint.
  virtual HRESULT Reload();
  // Stores the window (null: none) and sends it the AI, the chains and
  // the earliest start. 0.
  virtual HRESULT SetWindow(IEPGNotifyTarget* target);
  // The first network index below the last AI's count whose chain head
  // carries `cni`; else -1, traced and written to "EPG_Chan.log" in the
  // teletext data folder.
  virtual int FindNetworkByCNI(WORD cni);
  // Calls the C callback with the last programme once one was added. 0.
  virtual HRESULT FireCallback();
  virtual void Enable(bool enabled);
  // Ends the database once: saves when it was initialised or `save` is
  // asked, then releases the chains, the AI and the path. 0.
  virtual HRESULT Done(bool save);
  // Stores owner and callback, sets the path and loads the file (a
  // missing or damaged file leaves what could be read). 0.
  virtual HRESULT Init(std::uintptr_t owner, const char* path, EPGDBCallback callback, DWORD unused);
  // The entry of the decoder's records: E_FAIL when disabled; serialised
  // records are ignored (0); everything else goes to Process.
  virtual HRESULT OnRecord(DWORD code, DWORD identifier, DWORD unused, std::uintptr_t record, DWORD size);
  // The earliest programme start seen: 0 when there is one, else E_FAIL.
  virtual HRESULT GetEarliestStart(DWORD* start);
  // 0x101 the tAI; 0x102 the first programme's tPI of network `index`
  // (and the cursor set to it); 0x112 the tPI after the cursor (moved);
  // 0x122 the first programme node of network `index`; 0x182 the current
  // broadcast time. 0 for an index past the chains, an empty chain or an
  // unknown kind. Hold a ReadGuard while using what it gives.
  virtual std::uintptr_t Query(DWORD kind, DWORD index);
  virtual HRESULT GetFirstProgramme(DWORD index, CEPGProgramming** first);
  virtual HRESULT GetAI(const tAI** ai);
  // A short time record (0x183) as a station time record.
  virtual HRESULT SetTimeShort(const BYTE* record);
  // The network of a record that names it by CNI: E_FAIL when unknown.
  virtual HRESULT NetworkFromCNI(tPI& pi);
  virtual HRESULT Hook();
  virtual HRESULT CopyAI(CAIRecord& destination, const tAI& ai);
  virtual HRESULT MergeAI(DWORD identifier, const tAI& ai);
  virtual HRESULT DeserialisePI(std::uintptr_t record, DWORD size);
  virtual HRESULT DeserialiseAI(std::uintptr_t record, DWORD size);
  virtual HRESULT AddPendingPI();
  virtual HRESULT ApplyRecord(DWORD id, DWORD length, const BYTE* data);
  virtual HRESULT LoadAI(DWORD id, DWORD length, const BYTE* data);
  virtual HRESULT LoadPI(DWORD id, DWORD length, const BYTE* data);
  // Reads the file: records are applied from the start when `key` is 0,
  // else from the general block whose counter equals `key`; nothing with
  // `checkOnly`. E_FAIL when the file cannot be opened.
  virtual HRESULT Load(DWORD key, bool checkOnly);
  virtual HRESULT Save();
  // An empty path is the program's folder + "db/EPGData.dat"; the folders
  // of the path are made.
  virtual HRESULT SetPath(const char* path);
  // A station time record (0x180: byte 0 zero, MJD in bytes 20-23, hour
  // and minute in bytes 24 and 25 as numbers): the current time.
  virtual HRESULT SetTimeFromStation(const BYTE* record);
  virtual HRESULT Process(DWORD identifier, DWORD code, std::uintptr_t record);
  virtual HRESULT AddPI(DWORD identifier, const tPI* pi, BYTE loaded, bool translate);
  virtual HRESULT FreeAI();
  virtual HRESULT MergeAIEntry(DWORD identifier, const tAI* ai);

  // For hosts and tests (under a ReadGuard for the pointers).
  const std::string& Path() const { return m_path; }
  std::size_t ChainCount() const { return m_chains.size(); }
  CEPGProgramming* const* Chains() const { return m_chains.data(); }
  DWORD CurrentTime() const { return m_currentTime; }
  bool Initialised() const { return m_initialised; }

  // The database the decoder callback reaches (the most recently
  // constructed one still open), or null.
  static CEPGDatabase* ProcessDatabase();

 private:
  class WriteGuard;
  enum class ELockMode { kNone, kRead, kWrite };
  ELockMode HeldMode() const;

  void Notify(DWORD code, std::uintptr_t datum, bool flag);
  // Merges an AI into the table; `map` receives its networks' indexes.
  HRESULT MergeInto(const tAI& ai, std::vector<DWORD>& map);
  // Adds a programme, its network number translated through `map` (none:
  // taken as it is).
  HRESULT AddProgramme(const tPI& pi, BYTE loaded, const std::vector<DWORD>* map);
  CEPGProgramming* EnsureChain(std::size_t index, bool& created);
  void ReleaseAll();
  HRESULT SaveLocked();
  HRESULT LoadLocked(DWORD key, bool checkOnly);
  void WriteNetworkLog(const char* text);

  // A reader-writer lock that lets a waiting writer go first.
  class CLock {
   public:
    CLock();
    ~CLock();
    CLock(const CLock&) = delete;
    CLock& operator=(const CLock&) = delete;
    void LockShared() { pthread_rwlock_rdlock(&m_lock); }
    void UnlockShared() { pthread_rwlock_unlock(&m_lock); }
    void Lock() { pthread_rwlock_wrlock(&m_lock); }
    void Unlock() { pthread_rwlock_unlock(&m_lock); }

   private:
    pthread_rwlock_t m_lock;
  };
  mutable CLock m_lock;

  DWORD m_currentTime = 0;
  DWORD m_earliestStart = 0;
  EPGDBCallback m_callback = nullptr;
  IEPGNotifyTarget* m_window = nullptr;
  std::vector<std::unique_ptr<CEPGProgramming>> m_chainOwners;
  std::vector<CEPGProgramming*> m_chains;  // the array handed to the window
  std::vector<CEPGProgramming*> m_chainLast;  // per chain: the node filled last (kept while the chain lives)
  std::unique_ptr<CAIRecord> m_ai;
  CPIRecord m_lastPI;
  bool m_piChanged = false;
  BYTE m_loaded = 0;
  std::vector<DWORD> m_indexMap;  // the decoder's AI positions to table indexes
  std::vector<DWORD> m_loadMap;   // the file's AI positions to table indexes
  DWORD m_counter = 0;
  std::uintptr_t m_owner = 0;
  WORD m_lastAINetworkCount = 0;
  std::atomic<bool> m_enabled{true};
  bool m_initialised = false;
  bool m_open = true;
  std::string m_path;
  std::atomic<CEPGProgramming*> m_cursor{nullptr};

  // Loading: the AI and the programme being put together.
  std::unique_ptr<CAIRecord> m_pendingAI;
  std::size_t m_pendingNames = 0;
  CPIRecord m_pendingPI;
  bool m_hasPendingPI = false;
  bool m_announced[3] = {};
  bool m_arrived[3] = {};
};

// The decoder's callback (EPGDecoderCallback): the record to OnRecord of
// the process-wide database; 0 when there is none.
HRESULT EPGDatabaseDecoderCallback(DWORD code, DWORD identifier, DWORD zero, std::uintptr_t record, DWORD value);
