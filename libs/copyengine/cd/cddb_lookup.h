#pragma once
// The disc lookup of the audio CD engine: on its own thread it computes
// the disc ID, asks a CDDB server over HTTP/1.0 for matches, reads the
// first match's xmcd entry and calls the client back once with the disc
// record (or, when nothing is found, one filled from the disc itself).
//
// Every network wait is bounded: the name lookup and the connect together
// by 10 s, each receive by 2,000 ms, and the whole of one request and its
// answer by the server's deadline, however slowly the server sends;
// answers are capped at 1 MiB. The lookup owns its record until the next
// lookup or its end; Finish cancels every wait of the thread at once and
// joins it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "libs/copyengine/cd/cddb_record.h"
#include "platform/win/types.h"

// callback(0, record, value1, value2, value3, value4)
using DiscLookupCallback = void (*)(ULONG_PTR, ULONG_PTR, ULONG_PTR, ULONG_PTR, ULONG_PTR, ULONG_PTR);

// The longest the name lookup and connect may take.
inline constexpr int kCddbConnectLimitMs = 10000;
// The longest one request and its whole answer may take.
inline constexpr int kCddbExchangeDeadlineMs = 20000;

struct CddbServerAddress {
  std::string host;
  int port = 80;
  int deadlineMs = kCddbExchangeDeadlineMs;  // one exchange, connect included
};

// "host:port" of the CddbServer setting (HKCU\Software\Brannock\Tamsik),
// "gnudb.gnudb.org:80" without one.
CddbServerAddress CddbServerFromSettings();
// The hello part: "hello=user+host+Merrisk+4.0&proto=5" (letters and digits
// kept, other characters "_", "Unknown" for a name that cannot be read).
std::string CddbHelloPart();

struct CddbDiscFacts {
  bool haveToc = false;
  std::vector<CddbMsf> tracks;
  CddbMsf leadOut;
  std::string albumTitle, albumPerformer;  // CD-Text; empty without
  std::vector<std::string> trackTitles;     // the engine's records
  std::vector<std::uint64_t> durationsMs;
};

class CCddbLookup {
 public:
  CCddbLookup() = default;
  ~CCddbLookup() { Finish(); }
  CCddbLookup(const CCddbLookup&) = delete;
  CCddbLookup& operator=(const CCddbLookup&) = delete;

  // Ends a previous lookup (and frees its record), then starts this one.
  void Start(CddbDiscFacts disc, CddbServerAddress server, DiscLookupCallback callback, const ULONG_PTR values[4]);
  // Cancels the lookup's waits and joins it (a trace line when it takes
  // longer than 10 s: only the client's callback can hold it); frees the
  // record.
  void Finish();
  const CCddbDiscRecord* Record() const { return m_record.get(); }

 private:
  void Run(const CddbDiscFacts& disc, const CddbServerAddress& server, DiscLookupCallback callback,
           const ULONG_PTR values[4]);
  // Sends `request` on a new connection and reads the answer; false on a
  // connection failure, a time-out or an oversized answer.
  bool Exchange(const CddbServerAddress& server, const std::string& request, std::string* answer);

  std::thread m_thread;
  std::atomic<bool> m_stop{false};
  int m_cancel = -1;  // eventfd: readable once the lookup is to stop
  std::unique_ptr<CCddbDiscRecord> m_record;
};
