/*
 * Runs one disc lookup at a time on a worker thread and hands the result to a callback. Start ends
 * an earlier lookup, then gives the thread its own copies of the disc facts, the server and the
 * four client values. On that thread Run makes up to two requests, a query and then a read of a
 * match, both through Exchange, which opens a connection for each. The parsers of cddb_record turn
 * the answers into a record; failing that, Run fills one from the match or the disc. Finish joins
 * the thread before it releases the eventfd and the record they share.
 */
#include "libs/copyengine/cd/cddb_lookup.h"

#include <pwd.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>

#include "platform/net/sock.h"
#include "platform/registry/registry.h"

namespace {

constexpr int kReceiveWaitMs = 2000;
constexpr std::size_t kRequestLimit = 4000;

std::string Sanitised(const char* name) {
  // A null or empty name becomes "Unknown", so the hello part has a non-empty user and host.
  if (name == nullptr || *name == 0) return "Unknown";
  std::string out = name;
  for (char& c : out) {
    // The cast keeps bytes above 127 from reaching isalnum as negative values, which it does not
    // accept. In the C locale each byte of a multi-byte UTF-8 character becomes an underscore of
    // its own.
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return out;
}

using Clock = std::chrono::steady_clock;

// The milliseconds left before `deadline`, at most `cap`; 0 once it passed.
int MsLeft(Clock::time_point deadline, int cap) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, cap));
}

}  // namespace

CddbServerAddress CddbServerFromSettings() {
  std::string text = "gnudb.gnudb.org:80";
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Brannock\\Tamsik", 0, KEY_READ, &key) == ERROR_SUCCESS) {
    // The size passed is one less than the zeroed buffer, so a value stored without its terminator
    // still ends in a zero.
    char value[512] = {};
    DWORD type = 0, size = sizeof value - 1;
    if (RegQueryValueEx(key, "CddbServer", nullptr, &type, reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS &&
        type == REG_SZ && value[0] != 0) {
      text = value;
    }
    RegCloseKey(key);
  }
  CddbServerAddress address;
  // The last colon splits host and port; without one the whole text is the host. A port that is no
  // number or lies outside 1 to 65535 leaves the default, so "host:70000" gives port 80.
  const std::size_t colon = text.rfind(':');
  address.host = text.substr(0, colon);
  if (colon != std::string::npos) {
    const int port = std::atoi(text.c_str() + colon + 1);
    if (port > 0 && port < 65536) address.port = port;
  }
  return address;
}

std::string CddbHelloPart() {
  const passwd* user = ::getpwuid(::getuid());
  char host[256] = {};
  const bool haveHost = ::gethostname(host, sizeof host - 1) == 0;
  return "hello=" + Sanitised(user != nullptr ? user->pw_name : nullptr) + "+" + Sanitised(haveHost ? host : nullptr) +
         "+Merrisk+4.0&proto=5";
}

void CCddbLookup::Start(CddbDiscFacts disc, CddbServerAddress server, DiscLookupCallback callback,
                        const ULONG_PTR values[4]) {
  // The old thread must have ended before m_stop is cleared, or it could miss its stop request.
  // The callback must not call Start or Finish itself: the join would wait for the very thread
  // that runs the callback.
  Finish();
  m_stop = false;
  m_cancel = ::eventfd(0, EFD_CLOEXEC);  // without one the waits still end by their bounds
  ULONG_PTR copy[4] = {values[0], values[1], values[2], values[3]};
  m_thread = std::thread([this, disc = std::move(disc), server = std::move(server), callback, copy] {
    SockSetThreadCancel(m_cancel);
    Run(disc, server, callback, copy);
    SockSetThreadCancel(-1);
  });
}

void CCddbLookup::Finish() {
  if (m_thread.joinable()) {
    // Set before the eventfd is written, so a wait woken by the write already finds m_stop true at
    // its next test.
    m_stop = true;
    if (m_cancel >= 0) {
      const std::uint64_t one = 1;
      [[maybe_unused]] const ssize_t written = ::write(m_cancel, &one, sizeof one);
    }
    // The cancel ends every network wait at once; only the client's
    // callback can keep the thread, and it is named then.
    auto ended = std::async(std::launch::async, [this] { m_thread.join(); });
    if (ended.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      std::fprintf(stderr, "disc lookup: still running after 10 s, waiting for it\n");
    }
    ended.wait();
  }
  // The thread uses both the descriptor and the record, so they are released only after the join.
  if (m_cancel >= 0) ::close(m_cancel);
  m_cancel = -1;
  m_record.reset();
}

bool CCddbLookup::Exchange(const CddbServerAddress& server, const std::string& request, std::string* answer) {
  answer->clear();
  if (m_stop || server.port <= 0 || server.port > 65535) return false;
  // The deadline is fixed once, and MsLeft cuts later waits to what remains of it: with 20,000 ms
  // allowed and 19,000 used, the next receive waits 1,000 ms instead of 2,000.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(server.deadlineMs, 0));
  const SOCKET socket = SockCreate();
  if (socket == kNoSocket) return false;
  bool ok = SockConnectHost(socket, server.host, static_cast<std::uint16_t>(server.port),
                            MsLeft(deadline, kCddbConnectLimitMs), true) == 0 &&
            SockSendAll(socket, request.data(), request.size(), MsLeft(deadline, kReceiveWaitMs)) == request.size();
  std::vector<char> buffer(4096);
  while (ok && !m_stop) {
    const int wait = MsLeft(deadline, kReceiveWaitMs);
    const int got = wait > 0 ? SockRecv(socket, buffer.data(), buffer.size(), wait) : -1;
    if (got <= 0) {
      ok = false;  // timed out, past the deadline, cancelled, or closed before the answer ended
      break;
    }
    answer->append(buffer.data(), static_cast<std::size_t>(got));
    if (answer->size() > kCddbMaxAnswerBytes) {
      ok = false;
      break;
    }
    // Until the blank line after the HTTP header arrives, CddbStatus sees the header's own text
    // and gives -1, so both end tests also need headerDone. Codes 210 to 219 announce a list
    // closed by a lone dot; an answer with another code is complete at its first line feed.
    const int status = CddbStatus(*answer);
    const bool headerDone = answer->find("\r\n\r\n") != std::string::npos;
    if (headerDone && status >= 0 && (status < 210 || status > 219)) {
      if (CddbBody(*answer).find('\n') != std::string_view::npos) break;  // a one-line answer
      continue;
    }
    const std::size_t end = answer->find("\r\n.\r\n");
    if (headerDone && end != std::string::npos) {
      // Keeps the line break of the last data line and drops the dot line.
      answer->resize(end + 2);
      break;
    }
  }
  SockClose(socket);
  return ok && !m_stop;
}

void CCddbLookup::Run(const CddbDiscFacts& disc, const CddbServerAddress& server, DiscLookupCallback callback,
                      const ULONG_PTR values[4]) {
  // Without a usable table of contents there is nothing to ask for, and the callback gets a null
  // record.
  if (!disc.haveToc || disc.tracks.empty() || disc.tracks.size() > kCddbMaxTracks) {
    callback(0, 0, values[0], values[1], values[2], values[3]);
    return;
  }
  const std::string hello = CddbHelloPart();
  const std::uint32_t discId = CddbDiscId(disc.tracks, disc.leadOut);
  std::string request = "GET /~cddb/cddb.cgi?cmd=" + CddbQueryCommand(disc.tracks, disc.leadOut) + "&" + hello +
                        " HTTP/1.0\r\n\r\n";
  std::vector<CCddbMatch> matches;
  std::string answer;
  if (request.size() <= kRequestLimit && Exchange(server, request, &answer)) matches = ParseCddbQuery(answer);

  auto record = std::make_unique<CCddbDiscRecord>();
  bool found = false;
  if (!matches.empty() && !m_stop) {
    std::uint32_t readId = 0;
    for (const CCddbMatch& m : matches) {
      if (m.discId != 0) {
        readId = m.discId;
        break;
      }
    }
    char idText[16];
    std::snprintf(idText, sizeof idText, "%08x", readId);
    request = "GET /~cddb/cddb.cgi?cmd=cddb+read+" + matches[0].category + "+" + idText + "&" + hello +
              " HTTP/1.0\r\n\r\n";
    if (Exchange(server, request, &answer)) {
      const int status = CddbStatus(answer);
      if (status < 210 || status > 219) {
        found = true;  // an empty record
      } else {
        // The body's first line is the status line; the entry starts after it.
        const std::string_view body = CddbBody(answer);
        const std::size_t firstLine = body.find('\n');
        found = firstLine != std::string_view::npos && ParseXmcdEntry(body.substr(firstLine + 1), record.get());
      }
    }
  }
  if (!found) {
    // Nothing read: the record from the disc itself.
    record->year = 0;
    // A match without a readable entry still supplies ID, title and artist, ahead of the disc's
    // CD-Text.
    if (!matches.empty()) {
      record->discId = matches[0].discId;
      record->title = matches[0].title;
      record->artist = matches[0].artist;
    } else {
      record->discId = discId;
      const bool cdText = !disc.albumTitle.empty() || !disc.albumPerformer.empty();
      record->title = cdText ? disc.albumTitle : "Unknown";
      record->artist = cdText ? disc.albumPerformer : "Unknown";
    }
    std::uint32_t seconds = 0;
    // Tracks are cut to whole seconds before they are summed: two of 1,999 ms give 2, not 3.
    for (std::uint64_t ms : disc.durationsMs) seconds += static_cast<std::uint32_t>(ms / 1000);
    record->discLength = seconds;
    for (const std::string& title : disc.trackTitles) record->trackTitles.push_back(title);
  }
  // The record moves into the member first, so the pointer passed on stays valid after Run
  // returns, until Finish frees it. A stopped lookup comes through here as well, so it calls back
  // too.
  m_record = std::move(record);
  callback(0, reinterpret_cast<ULONG_PTR>(m_record.get()), values[0], values[1], values[2], values[3]);
}
