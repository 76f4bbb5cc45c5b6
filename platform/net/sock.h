#pragma once
// Blocking socket calls with time-outs over POSIX non-blocking IPv4 stream
// sockets. Every call answers -1 on failure and leaves a Winsock-style code
// in the calling thread's last error (platform/win/last_error.h):
// kSockTimedOut, kSockRefused, kSockReset, kSockUnknownHost, kSockCancelled
// and the others below.
//
// Each wait (connect, send, receive, a lookup on the resolver thread) also
// watches the calling thread's cancel descriptor (SockSetThreadCancel): once
// that becomes readable every wait of the thread ends at once with
// kSockCancelled, so a stopped download never waits out a time-out.

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

using SOCKET = int;
inline constexpr SOCKET kNoSocket = -1;

// Winsock numbers of the errors this layer reports.
inline constexpr std::uint32_t kSockCancelled = 10004;     // the wait was cancelled
inline constexpr std::uint32_t kSockBadSocket = 10009;
inline constexpr std::uint32_t kSockAccess = 10013;
inline constexpr std::uint32_t kSockInvalid = 10022;
inline constexpr std::uint32_t kSockTooMany = 10024;
inline constexpr std::uint32_t kSockWouldBlock = 10035;
inline constexpr std::uint32_t kSockNotSocket = 10038;
inline constexpr std::uint32_t kSockMessageSize = 10040;   // a field too long for its message
inline constexpr std::uint32_t kSockAddressInUse = 10048;
inline constexpr std::uint32_t kSockNetUnreachable = 10051;
inline constexpr std::uint32_t kSockAborted = 10053;
inline constexpr std::uint32_t kSockReset = 10054;
inline constexpr std::uint32_t kSockNoBuffers = 10055;
inline constexpr std::uint32_t kSockNotConnected = 10057;
inline constexpr std::uint32_t kSockShutDown = 10058;
inline constexpr std::uint32_t kSockTimedOut = 10060;
inline constexpr std::uint32_t kSockRefused = 10061;
inline constexpr std::uint32_t kSockHostUnreachable = 10065;
inline constexpr std::uint32_t kSockUnknownHost = 11001;
inline constexpr std::uint32_t kSockNoAddress = 11004;    // the name has no IPv4 address

// The answer of ResolveHost when the name cannot be resolved.
inline constexpr std::uint32_t kNoAddress = 0xFFFFFFFFu;
// A lookup without a time limit (a stop still ends it).
inline constexpr int kNoTimeLimit = -1;

// Nothing to start on POSIX: 0.
int SockStartup();
std::uint32_t SockLastError();
void SockSetLastError(std::uint32_t code);
// The Winsock number for an errno value.
std::uint32_t SockErrorFromErrno(int err);

// The cancel descriptor of the calling thread (an eventfd or pipe end that
// becomes readable to cancel; -1 for none). Returns the previous one.
int SockSetThreadCancel(int fd);
int SockGetThreadCancel();
// Whether the calling thread's cancel descriptor is signalled.
bool SockThreadCancelled();

// A non-blocking, close-on-exec socket with SO_REUSEADDR, or -1.
SOCKET SockCreate(int family = AF_INET, int type = SOCK_STREAM, int protocol = 0);
int SockSetReuseAddr(SOCKET socket);
void SockClose(SOCKET socket);

// The IPv4 address of a name (network byte order), or kNoAddress. A dotted
// address is returned as it is ("255.255.255.255" cannot be told from a
// failure). With useThread the lookup runs on a resolver thread of its own
// and the caller waits up to timeoutMs (kNoTimeLimit: no limit) or until its
// cancel descriptor fires; a late answer is dropped.
std::uint32_t ResolveHost(std::string_view name, bool useThread, int timeoutMs = kNoTimeLimit);
// The lookup ResolveHost runs; tests replace it (an empty function restores
// getaddrinfo). The function must be safe to call from any thread.
using SockResolver = std::function<std::uint32_t(const std::string& name)>;
void SockSetResolver(SockResolver resolver);

int SockConnect(SOCKET socket, const sockaddr* address, socklen_t length, int timeoutMs);
// Resolves the host (its lookup bounded by the same time-out) and connects.
int SockConnectHost(SOCKET socket, std::string_view host, std::uint16_t port, int timeoutMs, bool useResolverThread);

// One send (MSG_NOSIGNAL) once the socket can take bytes: the bytes sent, or -1.
int SockSend(SOCKET socket, const void* data, std::size_t size, int timeoutMs);
// Sends until everything went out or a send failed: the total sent.
std::size_t SockSendAll(SOCKET socket, const void* data, std::size_t size, int timeoutMs);
// One receive once bytes are there: their number (0 when the peer closed), or -1.
int SockRecv(SOCKET socket, void* buffer, std::size_t size, int timeoutMs);
// Waits until the socket has bytes to read or was closed: 1, or -1 (time-out,
// cancel, failure) with the last error set.
int SockWaitReadable(SOCKET socket, int timeoutMs);

// The address (network byte order) of the socket's peer, or kNoAddress.
std::uint32_t SockPeerAddress(SOCKET socket);
