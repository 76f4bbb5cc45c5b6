/*
 * Carries each navigation call to a child process over a socket pair and turns the answer into
 * return values. Open starts the child on first use; after that every operation goes through Call,
 * which sends one request and receives one answer under a single deadline. An operation the reader
 * refuses merely gives false or a fallback and leaves the child running. A broken exchange goes to
 * Fail, which keeps the reason and ends the child, and from then on Call refuses at once. Only the
 * path of the reader program is shared between objects, under its own mutex.
 */
#include "components/dvd/dvd_navigation.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <mutex>

#include "platform/win/module_path.h"

extern char** environ;

namespace {

using namespace dvd_nav_protocol;

constexpr const char* kDvdReaderName = "corvala-dvd-reader";

std::mutex g_readerProgramMutex;
std::string g_readerProgram;

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative timeout as "wait for ever". Fractions are cut off,
// so with 0.9 ms left the result is 0 and the deadline counts as reached.
int RemainingMs(Clock::time_point end) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(left);
}

// Sends all of `size` bytes before `end`; false on a closed socket or the deadline.
bool SendWhole(int fd, const void* data, std::size_t size, Clock::time_point end) {
  const auto* at = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    pollfd p{fd, POLLOUT, 0};
    // The time left is worked out anew on each pass, so a peer that takes a few bytes at a time
    // cannot stretch the deadline.
    const int ready = ::poll(&p, 1, RemainingMs(end));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    // MSG_NOSIGNAL turns a write to a dead reader into an error instead of a SIGPIPE, which by
    // default would end the player. MSG_DONTWAIT keeps send from blocking past the deadline when
    // the socket has room for only part of the data.
    const ssize_t n = ::send(fd, at, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    at += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Fills the whole buffer before `end` or returns false. A dead reader also wakes poll; recv then
// gives 0 or an error, so a crash is noticed at once rather than at the deadline.
bool ReceiveWhole(int fd, void* data, std::size_t size, Clock::time_point end) {
  auto* at = static_cast<std::uint8_t*>(data);
  while (size > 0) {
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, RemainingMs(end));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    const ssize_t n = ::recv(fd, at, size, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    at += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

// Start asks for the path each time, so a change reaches only readers started afterwards.
void SetDvdReaderProgram(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_readerProgramMutex);
  g_readerProgram = path;
}

std::string DvdReaderProgram() {
  {
    std::lock_guard<std::mutex> lock(g_readerProgramMutex);
    // A path that was set is returned without checking that it exists; a wrong one shows up when
    // Start fails. The copy is made under the lock, and the search below runs without it.
    if (!g_readerProgram.empty()) return g_readerProgram;
  }
  namespace fs = std::filesystem;
  const fs::path folder = GetProgramFolder();
  // With an error code, a folder that cannot be examined counts as "not there" instead of
  // throwing.
  std::error_code ec;
  if (fs::is_regular_file(folder / kDvdReaderName, ec)) return (folder / kDvdReaderName).string();
  // A test program of the build tree: the program folder is "bin" beside
  // one of the folders above it.
  fs::path up = folder;
  // Goes up at most three levels and stops at the root, which is its own parent. From
  // /b/tests/unit/x it tries /b/tests/unit/bin, /b/tests/bin and /b/bin.
  for (int i = 0; i < 3 && up.has_parent_path() && up != up.parent_path(); ++i) {
    up = up.parent_path();
    const fs::path candidate = up / "bin" / kDvdReaderName;
    if (fs::is_regular_file(candidate, ec)) return candidate.string();
  }
  // Nothing was found: the expected place is returned all the same, so that the message in Start
  // can name it.
  return (folder / kDvdReaderName).string();
}

CDvdNavigation::CDvdNavigation(int deadlineMs) : m_deadlineMs(deadlineMs) {}

CDvdNavigation::~CDvdNavigation() { EndReader(); }

// May run any number of times: -1 and 0 mark a socket and a process that are already gone. Both
// Fail and the destructor come through here.
void CDvdNavigation::EndReader() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  // The test matters beyond tidiness: kill with process id 0 would signal the player's own process
  // group.
  if (m_pid > 0) {
    // The reader holds nothing of the user's: it is ended at once rather
    // than waited for, as a read from a drive may not return.
    ::kill(m_pid, SIGKILL);
    int status = 0;
    // Reaping removes the zombie, and until then the system does not give the id to another
    // process. A signal may interrupt the wait, so it is repeated.
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  m_pid = 0;
}

// The first reason is kept, as later ones would only be consequences. Nothing resets m_failed, so
// trying again takes a new object.
void CDvdNavigation::Fail(const std::string& why) {
  if (!m_failed) m_failure = why;
  m_failed = true;
  EndReader();
}

bool CDvdNavigation::Start() {
  int fds[2];
  // Close-on-exec keeps both descriptors out of programs the player starts; a stray copy would
  // hold the connection open after its owner had gone. The duplicates made below do not inherit
  // the flag and stay open in the reader.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    Fail("The DVD reader could not be started.");
    return false;
  }
  const std::string program = DvdReaderProgram();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // One socket end serves as both standard input and standard output of the reader, since a socket
  // pair carries data both ways.
  posix_spawn_file_actions_adddup2(&actions, fds[1], 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  pid_t pid = 0;
  // posix_spawn returns the error number itself and does not report through errno.
  const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  // The parent's copy of the reader's end is closed by now. Were it kept, the death of the reader
  // would not end the stream, and a receive would wait out its whole deadline.
  if (spawned != 0) {
    ::close(fds[0]);
    Fail("The DVD reader (" + program + ") could not be started.");
    return false;
  }
  // The members are set only after a successful spawn. On the failure path above EndReader still
  // sees m_fd as -1, which is why fds[0] is closed there by hand.
  m_fd = fds[0];
  m_pid = pid;
  return true;
}

// True means the exchange was completed, not that the operation worked; callers check the status
// as well. All steps share one deadline: with 5000 ms allowed and 200 ms spent sending, 4800 ms
// remain for the answer and its payload.
bool CDvdNavigation::Call(const Request& request, Answer* answer) {
  if (m_failed || m_fd < 0) return false;
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(m_deadlineMs);
  std::uint8_t head[kRequestBytes];
  EncodeRequest(request, head);
  std::uint8_t reply[kAnswerBytes];
  std::uint32_t payloadBytes = 0;
  // The order of these conditions is the order on the wire: head, path bytes, answer. The first
  // that fails skips the rest, and an answer that cannot be decoded counts as a failed exchange
  // too.
  if (!SendWhole(m_fd, head, sizeof head, end) ||
      (!request.path.empty() && !SendWhole(m_fd, request.path.data(), request.path.size(), end)) ||
      !ReceiveWhole(m_fd, reply, sizeof reply, end) || !DecodeAnswer(reply, answer, &payloadBytes)) {
    // The time left tells the cases apart: none means the deadline passed, some means the reader
    // closed the socket or sent something invalid.
    Fail(RemainingMs(end) == 0 ? "The disc did not answer in time: it may be damaged or the drive may not respond."
                               : "The disc could not be read: it may be damaged.");
    return false;
  }
  // The payload is taken whatever the status says, or its bytes would be read as the next answer.
  answer->payload.resize(payloadBytes);
  if (payloadBytes > 0 && !ReceiveWhole(m_fd, answer->payload.data(), payloadBytes, end)) {
    Fail("The disc could not be read: it may be damaged.");
    return false;
  }
  return true;
}

// For operations that give back nothing but success. False covers both a refusal and a dead
// reader; Failed tells which.
bool CDvdNavigation::Simple(std::int32_t op, std::int64_t a, std::int64_t b) {
  Request request;
  request.op = op;
  request.a = a;
  request.b = b;
  Answer answer;
  return Call(request, &answer) && answer.status == 1;
}

// For queries with a single number. The fallback stands for a refusal and a failed exchange alike,
// so each caller picks one its own users read as "unknown".
std::int64_t CDvdNavigation::Value(std::int32_t op, std::int64_t a, std::int64_t fallback) {
  Request request;
  request.op = op;
  request.a = a;
  Answer answer;
  if (!Call(request, &answer) || answer.status != 1) return fallback;
  return answer.values[0];
}

bool CDvdNavigation::Open(const std::string& path, int* titles) {
  // Refused before a reader is started and without marking the object as failed, so a shorter path
  // can still be opened.
  if (path.size() > kMaxPathBytes) return false;
  // A running reader is reused: it closes its earlier disc when the new open request arrives.
  // After a failure no second reader is started, and Call below returns false.
  if (m_fd < 0 && !m_failed && !Start()) return false;
  Request request;
  request.op = kOpen;
  request.path = path;
  Answer answer;
  if (!Call(request, &answer) || answer.status != 1) return false;
  if (titles != nullptr) *titles = static_cast<int>(answer.values[0]);
  return true;
}

bool CDvdNavigation::NextBlock(Block* block) {
  Request request;
  request.op = kNextBlock;
  Answer answer;
  if (!Call(request, &answer) || answer.status != 1) return false;
  // The length comes from another process and the player uses it as the bound for parsing, so
  // anything outside 0 to kBlockBytes ends the reader. The payload size must match exactly because
  // the copy below takes a full block.
  if (answer.payload.size() != kBlockBytes || answer.values[1] < 0 ||
      answer.values[1] > static_cast<std::int64_t>(kBlockBytes)) {
    Fail("The disc could not be read: it may be damaged.");
    return false;
  }
  block->event = static_cast<int>(answer.values[0]);
  block->length = static_cast<int>(answer.values[1]);
  // The whole buffer is copied, not just `length` bytes, since events such as stills and cell
  // changes are read from it as structures.
  std::memcpy(block->bytes, answer.payload.data(), kBlockBytes);
  return true;
}

bool CDvdNavigation::StillSkip() { return Simple(kStillSkip); }
bool CDvdNavigation::WaitSkip() { return Simple(kWaitSkip); }
bool CDvdNavigation::Stop() { return Simple(kStop); }
bool CDvdNavigation::Reset() { return Simple(kReset); }
bool CDvdNavigation::TitlePlay(int title) { return Simple(kTitlePlay, title); }
bool CDvdNavigation::PartPlay(int title, int part) { return Simple(kPartPlay, title, part); }
bool CDvdNavigation::TimeSearch(std::uint64_t ticks) {
  // A larger value would turn negative in the signed request field. The player counts 90000 ticks
  // a second, so 10 seconds arrive here as 900000.
  return ticks <= static_cast<std::uint64_t>(INT64_MAX) && Simple(kTimeSearch, static_cast<std::int64_t>(ticks));
}
bool CDvdNavigation::NextProgram() { return Simple(kNextProgram); }
bool CDvdNavigation::PreviousProgram() { return Simple(kPreviousProgram); }
bool CDvdNavigation::MenuCall(int menu) { return Simple(kMenuCall, menu); }
bool CDvdNavigation::AngleChange(int angle) { return Simple(kAngleChange, angle); }
bool CDvdNavigation::SectorSearch(std::int64_t sector) { return Simple(kSectorSearch, sector); }

// As in the other methods with output pointers, the targets are written only on success, so
// callers set their own defaults first.
bool CDvdNavigation::TitleInfo(int* title, int* part) {
  Request request;
  request.op = kTitleInfo;
  Answer answer;
  if (!Call(request, &answer) || answer.status != 1) return false;
  *title = static_cast<int>(answer.values[0]);
  *part = static_cast<int>(answer.values[1]);
  return true;
}

// A failed call gives false as well, which the player takes for being in a menu.
bool CDvdNavigation::IsDomainVts() { return Value(kIsDomainVts, 0, 0) != 0; }

bool CDvdNavigation::TitleCount(int* titles) {
  Request request;
  request.op = kTitleCount;
  Answer answer;
  if (!Call(request, &answer) || answer.status != 1) return false;
  *titles = static_cast<int>(answer.values[0]);
  return true;
}

bool CDvdNavigation::PartCount(int title, int* parts) {
  Request request;
  request.op = kPartCount;
  request.a = title;
  Answer answer;
  if (!Call(request, &answer) || answer.status != 1) return false;
  *parts = static_cast<int>(answer.values[0]);
  return true;
}

// -1 is also what the library gives for a missing stream, so a dead reader ends the player's
// stream lists in the same way.
int CDvdNavigation::AudioLogicalStream(int stream) { return static_cast<int>(Value(kAudioLogical, stream, -1)); }
std::uint16_t CDvdNavigation::AudioLanguage(int stream) {
  // 0xFFFF serves as the "not known" value here and for the format and channels below; the player
  // names such a language "Unknown".
  return static_cast<std::uint16_t>(Value(kAudioLanguage, stream, 0xFFFF));
}
std::uint16_t CDvdNavigation::AudioFormat(int stream) {
  return static_cast<std::uint16_t>(Value(kAudioFormat, stream, 0xFFFF));
}
std::uint16_t CDvdNavigation::AudioChannels(int stream) {
  return static_cast<std::uint16_t>(Value(kAudioChannels, stream, 0xFFFF));
}
int CDvdNavigation::SpuLogicalStream(int stream) { return static_cast<int>(Value(kSpuLogical, stream, -1)); }
std::uint16_t CDvdNavigation::SpuLanguage(int stream) {
  return static_cast<std::uint16_t>(Value(kSpuLanguage, stream, 0xFFFF));
}

bool CDvdNavigation::AngleInfo(int* current, int* count) {
  Request request;
  request.op = kAngleInfo;
  Answer answer;
  if (!Call(request, &answer) || answer.status != 1) return false;
  *current = static_cast<int>(answer.values[0]);
  *count = static_cast<int>(answer.values[1]);
  return true;
}

std::uint32_t CDvdNavigation::Restrictions() {
  // Unknown: every operation prohibited.
  return static_cast<std::uint32_t>(Value(kRestrictions, 0, 0xFFFFFFFF));
}

// In 90 kHz ticks: 450000 is 5 seconds. A failed call gives 0, the same as the very start.
std::int64_t CDvdNavigation::CurrentTime() { return Value(kCurrentTime, 0, 0); }

bool CDvdNavigation::Position(std::uint32_t* position, std::uint32_t* length) {
  Request request;
  request.op = kPosition;
  Answer answer;
  if (!Call(request, &answer) || answer.status != 1) return false;
  *position = static_cast<std::uint32_t>(answer.values[0]);
  *length = static_cast<std::uint32_t>(answer.values[1]);
  return true;
}

// The value still holds its flag bits: the player takes 0x3FFFFFFF as "no previous one" and
// otherwise keeps the low 30 bits.
bool CDvdNavigation::PreviousVobu(std::uint32_t* field) {
  Request request;
  request.op = kPreviousVobu;
  Answer answer;
  if (!Call(request, &answer) || answer.status != 1) return false;
  *field = static_cast<std::uint32_t>(answer.values[0]);
  return true;
}

// True with a count of 0 is possible, so success alone does not mean there is a button to press.
bool CDvdNavigation::ButtonCount(int* count) {
  Request request;
  request.op = kButtonCount;
  Answer answer;
  if (!Call(request, &answer) || answer.status != 1) return false;
  *count = static_cast<int>(answer.values[0]);
  return true;
}

bool CDvdNavigation::ButtonMove(int direction) { return Simple(kButtonMove, direction); }
bool CDvdNavigation::ButtonActivate() { return Simple(kButtonActivate); }
bool CDvdNavigation::MouseSelect(int x, int y) { return Simple(kMouseSelect, x, y); }
bool CDvdNavigation::MouseActivate(int x, int y) { return Simple(kMouseActivate, x, y); }

bool CDvdNavigation::CurrentHighlight(int* button) {
  Request request;
  request.op = kCurrentHighlight;
  Answer answer;
  if (!Call(request, &answer) || answer.status != 1) return false;
  *button = static_cast<int>(answer.values[0]);
  return true;
}

// The reader looks the button up in the navigation pack current at that moment, so the number
// should come from a CurrentHighlight call made just before, with no block read in between.
bool CDvdNavigation::GetHighlightArea(int button, HighlightArea* area) {
  Request request;
  request.op = kHighlightArea;
  request.a = button;
  Answer answer;
  if (!Call(request, &answer) || answer.status != 1) return false;
  area->sx = static_cast<int>(answer.values[0]);
  area->sy = static_cast<int>(answer.values[1]);
  area->ex = static_cast<int>(answer.values[2]);
  area->ey = static_cast<int>(answer.values[3]);
  area->palette = static_cast<std::uint32_t>(answer.values[4]);
  return true;
}
