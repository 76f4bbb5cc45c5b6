/*
 * Builds blocking calls with time-outs on non-blocking sockets. The calls try the operation and,
 * if it would block, go to WaitOnSocket, which polls the socket together with the thread's cancel
 * descriptor. System errors pass through SockErrorFromErrno into the calling thread's last error.
 * A lookup may run on a detached thread that signals through a pipe, so waiting for a name works
 * like waiting for a socket. The cancel descriptor belongs to each thread, while the replaceable
 * resolver is shared and guarded by a mutex.
 */
#include "platform/net/sock.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/win/last_error.h"

namespace {

// Being per thread, it cancels only its own thread's waits; a new resolver thread starts with -1.
// The descriptor is borrowed and is not closed here.
thread_local int t_cancelFd = -1;

std::mutex g_resolverMutex;
SockResolver g_resolver;

using Clock = std::chrono::steady_clock;

// Milliseconds left before the deadline (never below 0); -1 without one.
int MsLeft(bool limited, Clock::time_point deadline) {
  // poll takes -1 as a wait without limit.
  if (!limited) return -1;
  // Rounded up: a wait never ends before its deadline (a caller that paces
  // by the same clock then always sees its window over when the wait is).
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Waits until the socket has one of `events`, the time-out ran out or the
// thread was cancelled: 1 ready, -1 with the last error set.
int WaitOnSocket(SOCKET socket, short events, int timeoutMs) {
  const bool limited = timeoutMs >= 0;
  // Fixed once before the loop, so a poll restarted after a signal does not extend the time-out.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limited ? timeoutMs : 0);
  for (;;) {
    pollfd entries[2] = {{socket, events, 0}, {t_cancelFd, POLLIN, 0}};
    // Without a cancel descriptor the second entry is left out of the poll.
    const nfds_t count = t_cancelFd >= 0 ? 2 : 1;
    const int ready = ::poll(entries, count, MsLeft(limited, deadline));
    if (ready < 0) {
      if (errno == EINTR) continue;
      SockSetLastError(SockErrorFromErrno(errno));
      return -1;
    }
    // Tested before the socket, so a cancel wins when both are ready. Any event counts, including
    // a hang-up of the pipe's other end.
    if (count == 2 && entries[1].revents != 0) {
      SockSetLastError(kSockCancelled);
      return -1;
    }
    if (entries[0].revents & POLLNVAL) {
      SockSetLastError(kSockNotSocket);
      return -1;
    }
    // POLLERR and POLLHUP also count as ready; the caller's next call on the socket then finds out
    // what happened.
    if (entries[0].revents != 0) return 1;
    // Reached only after a poll, so a time-out of 0 still succeeds on a socket that is ready now.
    if (ready == 0 && limited && MsLeft(true, deadline) == 0) {
      SockSetLastError(kSockTimedOut);
      return -1;
    }
  }
}

std::uint32_t SystemLookup(const std::string& name) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // Naming one socket type keeps getaddrinfo from listing the same address once per type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* result = nullptr;
  const int status = ::getaddrinfo(name.c_str(), nullptr, &hints, &result);
  if (status != 0 || result == nullptr) {
    if (result) ::freeaddrinfo(result);
    // Every other failure, a temporary one included, is reported as an unknown host.
    SockSetLastError(status == EAI_NODATA ? kSockNoAddress : kSockUnknownHost);
    return kNoAddress;
  }
  std::uint32_t address = kNoAddress;
  for (addrinfo* entry = result; entry; entry = entry->ai_next) {
    if (entry->ai_family == AF_INET) {
      address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr.s_addr;
      break;
    }
  }
  ::freeaddrinfo(result);
  if (address == kNoAddress) SockSetLastError(kSockNoAddress);
  return address;
}

std::uint32_t Lookup(const std::string& name) {
  SockResolver resolver;
  {
    std::lock_guard<std::mutex> lock(g_resolverMutex);
    // The function is copied under the lock and called without it, so a slow lookup holds up
    // neither SockSetResolver nor other lookups.
    resolver = g_resolver;
  }
  return resolver ? resolver(name) : SystemLookup(name);
}

// What the resolver thread and its caller share; the thread holds its own
// reference, so a caller that gave up leaves it nothing dangling.
struct LookupState {
  std::mutex mutex;
  bool done = false;
  std::uint32_t address = kNoAddress;
  std::uint32_t error = 0;
  int wake[2] = {-1, -1};  // the thread writes a byte when done
  // Runs when the last of caller and thread lets go, so the thread never writes to a pipe end that
  // was already closed.
  ~LookupState() {
    if (wake[0] >= 0) ::close(wake[0]);
    if (wake[1] >= 0) ::close(wake[1]);
  }
};

std::uint32_t LookupOnThread(const std::string& name, int timeoutMs) {
  auto state = std::make_shared<LookupState>();
  // Without a pipe there is nothing to wait on, so the lookup runs directly on the calling thread.
  if (::pipe2(state->wake, O_CLOEXEC | O_NONBLOCK) != 0) return Lookup(name);
  try {
    // The name is copied because the caller may time out and return while the thread still needs
    // it.
    std::thread([state, copy = name] {
      const std::uint32_t address = Lookup(copy);
      // The last error belongs to the thread that set it, so it travels in the shared state and is
      // set again on the caller's side.
      const std::uint32_t error = address == kNoAddress ? SockLastError() : 0;
      std::lock_guard<std::mutex> lock(state->mutex);
      state->address = address;
      state->error = error;
      state->done = true;
      const char byte = 1;
      // Written after the result is stored; the caller wakes on this byte, then takes the mutex
      // before reading the fields.
      [[maybe_unused]] const ssize_t written = ::write(state->wake[1], &byte, 1);
    }).detach();
  } catch (const std::system_error&) {
    // std::thread throws this when no thread can be started; the lookup then runs here instead.
    return Lookup(name);
  }
  // The wait has already set the time-out or cancel code. The detached thread keeps the state
  // alive and its late answer goes unread.
  if (WaitOnSocket(state->wake[0], POLLIN, timeoutMs) < 0) return kNoAddress;
  std::lock_guard<std::mutex> lock(state->mutex);
  if (state->address == kNoAddress) SockSetLastError(state->error);
  return state->address;
}

}  // namespace

int SockStartup() { return 0; }

std::uint32_t SockLastError() { return GetLastError(); }

void SockSetLastError(std::uint32_t code) { SetLastError(code); }

// Values not listed become kSockInvalid. EINTR maps to kSockCancelled, but the wait, send and
// receive loops retry it and do not report it.
std::uint32_t SockErrorFromErrno(int err) {
  switch (err) {
    case ETIMEDOUT: return kSockTimedOut;
    case ECONNREFUSED: return kSockRefused;
    case ECONNRESET: return kSockReset;
    case EPIPE: return kSockShutDown;
    case ECONNABORTED: return kSockAborted;
    case ENETUNREACH: return kSockNetUnreachable;
    case EHOSTUNREACH: return kSockHostUnreachable;
    case EADDRINUSE: return kSockAddressInUse;
    case ENOTCONN: return kSockNotConnected;
    case ENOTSOCK: return kSockNotSocket;
    case EBADF: return kSockBadSocket;
    case EACCES: return kSockAccess;
    case EMFILE: case ENFILE: return kSockTooMany;
    case ENOBUFS: case ENOMEM: return kSockNoBuffers;
    case EAGAIN: return kSockWouldBlock;
    case EINTR: return kSockCancelled;
    default: return kSockInvalid;
  }
}

// Returning the old descriptor lets a caller put it back when its own scope ends.
int SockSetThreadCancel(int fd) {
  const int previous = t_cancelFd;
  t_cancelFd = fd;
  return previous;
}

int SockGetThreadCancel() { return t_cancelFd; }

bool SockThreadCancelled() {
  if (t_cancelFd < 0) return false;
  // A zero time-out makes this a look at the descriptor, not a wait; nothing is read, so the
  // signal stays set.
  pollfd entry{t_cancelFd, POLLIN, 0};
  return ::poll(&entry, 1, 0) > 0 && entry.revents != 0;
}

SOCKET SockCreate(int family, int type, int protocol) {
  // Setting both flags at creation leaves no moment in which another thread's exec could inherit
  // the socket. The time-outs depend on SOCK_NONBLOCK, since a blocking call would never reach the
  // poll.
  const SOCKET socket = ::socket(family, type | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol);
  if (socket < 0) {
    SockSetLastError(SockErrorFromErrno(errno));
    return kNoSocket;
  }
  if (SockSetReuseAddr(socket) != 0) {
    ::close(socket);
    return kNoSocket;
  }
  return socket;
}

int SockSetReuseAddr(SOCKET socket) {
  const int on = 1;
  if (::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) != 0) {
    SockSetLastError(SockErrorFromErrno(errno));
    return -1;
  }
  return 0;
}

void SockClose(SOCKET socket) {
  if (socket >= 0) ::close(socket);
}

std::uint32_t ResolveHost(std::string_view name, bool useThread, int timeoutMs) {
  const std::string text(name);
  in_addr dotted{};
  // A dotted address needs no lookup and is answered even when the thread is cancelled. The copy
  // in `text` supplies the terminator inet_pton needs.
  if (::inet_pton(AF_INET, text.c_str(), &dotted) == 1) return dotted.s_addr;
  if (text.empty()) {
    SockSetLastError(kSockUnknownHost);
    return kNoAddress;
  }
  // Checked up front because a lookup on the calling thread does not watch the cancel descriptor.
  if (SockThreadCancelled()) {
    SockSetLastError(kSockCancelled);
    return kNoAddress;
  }
  return useThread ? LookupOnThread(text, timeoutMs) : Lookup(text);
}

void SockSetResolver(SockResolver resolver) {
  std::lock_guard<std::mutex> lock(g_resolverMutex);
  g_resolver = std::move(resolver);
}

int SockConnect(SOCKET socket, const sockaddr* address, socklen_t length, int timeoutMs) {
  if (::connect(socket, address, length) == 0) return 0;
  // These two codes go on to the wait below; any other is a final failure.
  if (errno != EINPROGRESS && errno != EAGAIN) {
    SockSetLastError(SockErrorFromErrno(errno));
    return -1;
  }
  if (WaitOnSocket(socket, POLLOUT, timeoutMs) < 0) return -1;
  int error = 0;
  socklen_t size = sizeof(error);
  // Becoming writable only says that the attempt ended; SO_ERROR tells whether it succeeded.
  if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
  if (error != 0) {
    SockSetLastError(SockErrorFromErrno(error));
    return -1;
  }
  return 0;
}

int SockConnectHost(SOCKET socket, std::string_view host, std::uint16_t port, int timeoutMs, bool useResolverThread) {
  const Clock::time_point begin = Clock::now();
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = ResolveHost(host, useResolverThread, timeoutMs);
  if (address.sin_addr.s_addr == kNoAddress) return -1;
  int left = timeoutMs;
  if (timeoutMs >= 0) {
    // Connecting gets what the lookup left over: of 5000 ms with 1200 spent, 3800 remain. When
    // nothing remains, 0 is passed, since a negative value would mean no limit.
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin).count();
    left = spent >= timeoutMs ? 0 : timeoutMs - static_cast<int>(spent);
  }
  return SockConnect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address), left);
}

int SockSend(SOCKET socket, const void* data, std::size_t size, int timeoutMs) {
  for (;;) {
    // MSG_NOSIGNAL turns a write to a closed connection into EPIPE instead of a SIGPIPE, which
    // would end the process by default.
    const ssize_t sent = ::send(socket, data, size, MSG_NOSIGNAL);
    if (sent >= 0) return static_cast<int>(sent);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      SockSetLastError(SockErrorFromErrno(errno));
      return -1;
    }
    // After a successful wait the send is tried again; each wait gets the full timeoutMs.
    if (WaitOnSocket(socket, POLLOUT, timeoutMs) < 0) return -1;
  }
}

std::size_t SockSendAll(SOCKET socket, const void* data, std::size_t size, int timeoutMs) {
  const auto* bytes = static_cast<const char*>(data);
  std::size_t total = 0;
  while (total < size) {
    // The time-out applies to each send, not to the whole transfer.
    const int sent = SockSend(socket, bytes + total, size - total, timeoutMs);
    // A total below `size` is how the caller learns of the failure.
    if (sent <= 0) break;
    total += static_cast<std::size_t>(sent);
  }
  return total;
}

int SockRecv(SOCKET socket, void* buffer, std::size_t size, int timeoutMs) {
  // Bytes already there are taken without a wait (the usual case in a
  // transfer); the callers look at their stop between receives.
  bool wait = false;
  for (;;) {
    if (wait && WaitOnSocket(socket, POLLIN, timeoutMs) < 0) return -1;
    // From the second round on, every retry waits first, so an empty socket does not spin the
    // loop.
    wait = true;
    const ssize_t received = ::recv(socket, buffer, size, 0);
    if (received >= 0) return static_cast<int>(received);
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
    SockSetLastError(SockErrorFromErrno(errno));
    return -1;
  }
}

int SockWaitReadable(SOCKET socket, int timeoutMs) { return WaitOnSocket(socket, POLLIN, timeoutMs); }

std::uint32_t SockPeerAddress(SOCKET socket) {
  sockaddr_in address{};
  socklen_t length = sizeof(address);
  if (::getpeername(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0 || address.sin_family != AF_INET) {
    SockSetLastError(SockErrorFromErrno(errno));
    return kNoAddress;
  }
  return address.sin_addr.s_addr;
}
