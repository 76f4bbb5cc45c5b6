/*
 * Keeps the program to one instance per user with an flock on a lock file, and lets a later start
 * pass a request to the lock's holder over a local socket. The holder calls Listen and answers
 * from OnConnection; a start that was refused the lock connects first and then sends, since
 * SendRequest needs the socket the connect leaves behind. Both paths are fixed at construction and
 * stay empty without a runtime folder: TakeInstanceLock then still succeeds, and Listen returns
 * false.
 */
#include "app/frame/local_instance_channel.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <cerrno>
#include <cstdlib>
#include <optional>

#include "app/runtime_folder.h"

namespace {

constexpr int kAnswerWaitMs = 10000;
constexpr int kConnectWaitMs = 2000;
constexpr const char* kRequest = "second-instance\n";
constexpr const char* kAnswer = "done\n";

// Letters and digits stay; everything else becomes '_'.
std::string FileNameOf(const char* name) {
  std::string out;
  for (const char* c = name; *c != '\0'; ++c) {
    // The backslash and the space in kInstanceName both become '_', so the stem holds no separator
    // that could lead out of the folder.
    const bool plain = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9');
    out.push_back(plain ? *c : '_');
  }
  return out;
}

// The lock and the socket lie in the user's own runtime folder, which no
// other user can reach; empty when the user has none.
std::string InstanceFolderAndStem() {
  const std::optional<std::string> folder = GetUserRuntimeFolder();
  if (!folder) return {};
  return *folder + "/" + FileNameOf(CLocalInstanceChannel::kInstanceName);
}

}  // namespace

CLocalInstanceChannel::CLocalInstanceChannel() {
  const std::string base = InstanceFolderAndStem();
  if (base.empty()) return;
  m_lockPath = base + ".lock";
  m_socketPath = base + ".socket";
}

CLocalInstanceChannel::~CLocalInstanceChannel() {
  m_socket.reset();
  if (m_server) {
    m_server->close();
    m_server.reset();
  }
  // Closing the descriptor releases the flock. It comes last, so that no new instance gets the
  // lock while this one still owns the socket.
  if (m_lockFd >= 0) ::close(m_lockFd);
}

bool CLocalInstanceChannel::TakeInstanceLock() {
  if (m_lockFd >= 0) return true;
  // O_CLOEXEC keeps programs started from here from inheriting the descriptor, which would hold
  // the lock after this process has ended.
  const int fd = ::open(m_lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  // Without a lock file nothing tells instances apart: run on our own.
  if (fd < 0) return true;
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    // errno is read before close() can overwrite it. Only EWOULDBLOCK means another holder; after
    // any other failure the program runs unlocked.
    const bool held = errno == EWOULDBLOCK;
    ::close(fd);
    return !held;
  }
  m_lockFd = fd;
  return true;
}

bool CLocalInstanceChannel::ConnectToRunningInstance() {
  m_socket = std::make_unique<QLocalSocket>();
  m_socket->connectToServer(QString::fromStdString(m_socketPath));
  if (m_socket->waitForConnected(kConnectWaitMs)) return true;
  m_socket.reset();
  return false;
}

bool CLocalInstanceChannel::SendRequest() {
  if (!m_socket) return false;
  m_socket->write(kRequest);
  if (!m_socket->waitForBytesWritten(kAnswerWaitMs)) return false;
  while (!m_socket->canReadLine()) {
    // The limit applies to each wait, not to the whole answer.
    if (!m_socket->waitForReadyRead(kAnswerWaitMs)) return false;
  }
  const bool answered = m_socket->readLine().startsWith("done");
  m_socket->disconnectFromServer();
  return answered;
}

bool CLocalInstanceChannel::Listen(std::function<void()> onRequest) {
  m_onRequest = std::move(onRequest);
  if (m_server) return true;
  if (m_socketPath.empty()) return false;
  // We hold the lock: a socket file left by a crashed instance is stale.
  QLocalServer::removeServer(QString::fromStdString(m_socketPath));
  auto server = std::make_unique<QLocalServer>();
  server->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server->listen(QString::fromStdString(m_socketPath))) return false;
  QObject::connect(server.get(), &QLocalServer::newConnection, [this] { OnConnection(); });
  m_server = std::move(server);
  return true;
}

void CLocalInstanceChannel::OnConnection() {
  while (QLocalSocket* socket = m_server->nextPendingConnection()) {
    QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
      // One readyRead can bring part of a line or several lines; a partial one stays buffered
      // until its end arrives.
      while (socket->canReadLine()) {
        if (!socket->readLine().startsWith("second-instance")) continue;
        // The handler runs before the answer is written, because the sender takes "done" to mean
        // handled.
        if (m_onRequest) m_onRequest();
        socket->write(kAnswer);
        socket->flush();
      }
    });
  }
}
