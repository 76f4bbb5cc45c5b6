#include "platform/shell/shell_launcher.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <thread>

extern char** environ;

namespace {

IShellLauncher* g_launcher = nullptr;

// How long a started program is waited for; one that runs longer (a
// launcher that stays with the program it started) counts as started.
constexpr auto kProgramWait = std::chrono::seconds(5);

bool PathExists(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

bool IsShellAddress(const std::string& text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos || colon < 2) return false;
  for (std::size_t i = 0; i < colon; ++i) {
    const char c = text[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))) return false;
  }
  return true;
}

int RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& folder) {
  std::vector<std::string> storage;
  storage.push_back(program);
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : storage) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = 0;
  const int started = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return -1;
  const auto until = std::chrono::steady_clock::now() + kProgramWait;
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (done < 0) return -1;
    if (std::chrono::steady_clock::now() >= until) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

int CDesktopShellLauncher::Open(const std::string& path, const std::string& folder) {
  if (!IsShellAddress(path) && !PathExists(path)) return kShellFileNotFound;
  // xdg-open: 0 done, 2 file not found, 3 no tool, 4 the action failed.
  const int status = RunProgram("xdg-open", {path}, PathExists(folder) ? folder : std::string());
  if (status == 0) return kShellOpenOk;
  return status == 2 ? kShellFileNotFound : kShellNoAssociation;
}

bool CDesktopShellLauncher::ShowInFolder(const std::string& path) {
  if (!PathExists(path)) return false;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (bus.isConnected()) {
    QDBusInterface manager(QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
                           QStringLiteral("org.freedesktop.FileManager1"), bus);
    if (manager.isValid()) {
      const QStringList uris{QUrl::fromLocalFile(QString::fromStdString(path)).toString()};
      const QDBusMessage reply = manager.call(QStringLiteral("ShowItems"), uris, QString());
      if (reply.type() != QDBusMessage::ErrorMessage) return true;
    }
  }
  return Open(FolderOf(path), std::string()) > 32;
}

IShellLauncher& GetShellLauncher() {
  static CDesktopShellLauncher desktop;
  return g_launcher != nullptr ? *g_launcher : desktop;
}

IShellLauncher* SetShellLauncher(IShellLauncher* launcher) {
  IShellLauncher* previous = g_launcher;
  g_launcher = launcher;
  return previous;
}
