/*
 * Gives the guide database tests their input and lets them see what comes back. The two Make
 * functions fill a record the caller owns, whose address a test then passes to
 * CEPGDatabase::Process, while StationTime returns plain bytes. The window, callback and trace
 * observers append what they are told to vectors the test reads afterwards. ChainTitles looks at
 * the result from the other side, by walking a network's chain in the database itself.
 */
#pragma once
// Records and observers for the guide database tests: application and
// programme records made in place, a window that records its notices, the
// C callback's log, the guide's traces.

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "libs/teletext/guide/epg_database.h"
#include "libs/teletext/guide/epg_records.h"

namespace guide_test {

struct SNetworkSpec {
  WORD cni;
  std::string name;
  BYTE days = 7;
};

// An application information with its networks.
inline void MakeApplication(CAIRecord& record, const std::vector<SNetworkSpec>& networks,
                            const std::string& service = "Guide") {
  record.Clear();
  tAI& ai = record.Get();
  ai.version = 3;
  ai.version2 = 4;
  // The counters get 0x100 to 0x105, all different, so a value read from the wrong index shows.
  for (WORD i = 0; i < 6; ++i) ai.counters[i] = static_cast<WORD>(0x100 + i);
  ai.thisNetwork = 0;
  ai.serviceNameLength = static_cast<BYTE>(service.size());
  // Copies the characters without a terminator; the length travels in serviceNameLength, so the
  // name must fit both the array and a BYTE.
  std::memcpy(ai.serviceName, service.data(), service.size());
  for (const SNetworkSpec& spec : networks) {
    tAINetwork network{};
    network.cni = spec.cni;
    network.localTimeOffset = 2;
    network.days = spec.days;
    network.nameLength = static_cast<BYTE>(spec.name.size());
    network.alphabet = 1;
    network.firstBlock = 1;
    network.lastBlock = 99;
    network.secondLastBlock = 98;
    network.addInfo = 0;
    std::memcpy(network.name, spec.name.data(), spec.name.size());
    record.AppendNetwork(network);
  }
}

// A programme record with its texts.
struct SProgrammeSpec {
  BYTE network = 0;
  // The day number is in the high word and the hour, in Val2Digits form, in bits 8 to 15; stop has
  // its hour in the same place but carries no day.
  DWORD start = 0;
  WORD stop = 0;
  std::string title{};
  std::string shortInfo{};
  std::string longInfo{};
  WORD features = 0;
  BYTE rating = 0;
};

inline void MakeProgramme(CPIRecord& record, const SProgrammeSpec& spec, WORD blockNumber = 1) {
  // Clearing first lets a test refill one record for programme after programme.
  record.Clear();
  tPI& pi = record.Get();
  pi.blockNumber = blockNumber;
  pi.featureFlags = spec.features;
  pi.network = spec.network;
  pi.start = spec.start;
  pi.stop = spec.stop;
  pi.label = 0x12345;
  pi.parentalRating = spec.rating;
  pi.editorialRating = 2;
  pi.themeCount = 1;
  pi.themes[0] = 0x21;
  // The lengths are single bytes while SetText gets the whole text, so each text must stay within
  // 255 bytes for the two to agree.
  pi.titleLength = static_cast<BYTE>(spec.title.size());
  pi.shortInfoLength = static_cast<BYTE>(spec.shortInfo.size());
  pi.longInfoLength = static_cast<BYTE>(spec.longInfo.size());
  // An empty string becomes a null text with length 0, which is how a spec leaves a text out.
  auto text = [](const std::string& value) { return value.empty() ? nullptr : CopyGuideText(value.data(), value.size()); };
  record.SetText(CPIRecord::kTitle, text(spec.title));
  record.SetText(CPIRecord::kShortInfo, text(spec.shortInfo));
  record.SetText(CPIRecord::kLongInfo, text(spec.longInfo));
}

// A window that keeps its notices.
class CRecordingWindow : public IEPGNotifyTarget {
 public:
  struct SNotice {
    WORD networkCount;
    DWORD code;
    std::uintptr_t datum;
    bool flag;
  };
  HRESULT OnGuideNotify(WORD networkCount, DWORD code, std::uintptr_t datum, bool flag) override {
    // The mutex covers only this append. Codes and direct reads of notices take no lock, so read
    // them once the notifying threads are done.
    std::lock_guard<std::mutex> lock(m_mutex);
    notices.push_back({networkCount, code, datum, flag});
    return S_OK;
  }
  void RequestRepaint() override { ++repaints; }
  std::vector<DWORD> Codes() const {
    std::vector<DWORD> codes;
    for (const SNotice& notice : notices) codes.push_back(notice.code);
    return codes;
  }
  std::vector<SNotice> notices;
  int repaints = 0;

 private:
  std::mutex m_mutex;
};

// The C callback's calls.
struct SCallbackLog {
  // The callback has no context argument, so it finds its log through this static pointer. Keep
  // one log alive at a time: a second takes over the calls, and destroying either one stops the
  // recording.
  SCallbackLog() { s_active = this; }
  ~SCallbackLog() { s_active = nullptr; }
  static HRESULT Callback(DWORD code, DWORD zero1, DWORD zero2, std::uintptr_t record) {
    if (!s_active) return S_OK;
    const auto* pi = reinterpret_cast<const tPI*>(record);
    // Keeps the start by value, or 0 for a null record, so the log holds no pointer into the
    // record.
    s_active->calls.push_back({code, zero1, zero2, pi ? pi->start : 0});
    return S_OK;
  }
  struct SCall {
    DWORD code;
    DWORD zero1;
    DWORD zero2;
    DWORD start;
  };
  std::vector<SCall> calls;
  static inline SCallbackLog* s_active = nullptr;
};

// The guide's traces while it lives.
struct STraceLog {
  // The observer is given this object's address, so the log must stay where it was built until its
  // destructor clears the observer.
  STraceLog() { SetEpgTraceObserver(&Collect, this); }
  ~STraceLog() { SetEpgTraceObserver(nullptr, nullptr); }
  static void Collect(const char* text, void* self) { static_cast<STraceLog*>(self)->texts.push_back(text); }
  std::vector<std::string> Matching(const std::string& start) const {
    std::vector<std::string> found;
    for (const std::string& text : texts) {
      // rfind from position 0 can match only at the beginning, which makes this a prefix test.
      if (text.rfind(start, 0) == 0) found.push_back(text);
    }
    return found;
  }
  std::vector<std::string> texts;
};

// The titles of a network's chain, in order.
inline std::vector<std::string> ChainTitles(CEPGDatabase& database, DWORD network) {
  // The guard is held for the whole walk and the titles are copied out, so the result stays valid
  // after it is released.
  CEPGDatabase::ReadGuard guard(database);
  std::vector<std::string> titles;
  for (auto* node = reinterpret_cast<CEPGProgramming*>(database.Query(kGuideQueryChain, network)); node;
       node = node->GetNext()) {
    const tProgramming* data = node->GetData();
    // A node without data or title still adds an empty string, so the size of the result equals
    // the number of nodes.
    titles.push_back(data && data->title ? data->title : "");
  }
  return titles;
}

// A station time record (0x180): MJD, hour and minute as numbers.
inline std::vector<BYTE> StationTime(DWORD mjd, BYTE hour, BYTE minute) {
  // The day fills bytes 20 to 23, low byte first: 60000 (0xEA60) is stored as 60 EA 00 00. Bytes
  // not set here stay zero.
  std::vector<BYTE> record(64, 0);
  PutLE32(record.data() + 20, mjd);
  record[24] = hour;
  record[25] = minute;
  return record;
}

}  // namespace guide_test
