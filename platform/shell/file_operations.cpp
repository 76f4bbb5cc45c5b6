/*
 * Hands file actions to the desktop and describes an item in text when the desktop can't. Trashing
 * runs one gio process per path, while the properties window is a single blocking D-Bus call for
 * all paths. The description needs neither: it is built from the path string, stat and the MIME
 * database.
 */
#include "platform/shell/file_operations.h"

#include <sys/stat.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QMimeDatabase>
#include <QStringList>
#include <QUrl>
#include <cstdio>
#include <ctime>

#include "platform/shell/shell_launcher.h"

namespace {

constexpr int kFileManagerTimeoutMs = 5000;

}  // namespace

bool MoveToTrash(const std::vector<std::string>& paths, std::string* failed) {
  // Cleared first, so an empty *failed goes with success, including that of an empty list.
  if (failed) failed->clear();
  for (const std::string& path : paths) {
    // One run per path tells which one failed; paths before it stay in the trash. "--" keeps a
    // name starting with "-" from being read as an option.
    if (RunProgram("gio", {"trash", "--", path}, std::string()) != 0) {
      if (failed) *failed = path;
      return false;
    }
  }
  return true;
}

bool ShowItemPropertiesInFileManager(const std::vector<std::string>& paths) {
  if (paths.empty()) return false;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  QStringList uris;
  for (const std::string& path : paths) uris << QUrl::fromLocalFile(QString::fromStdString(path)).toString();
  // A plain method call: no introspection round trip first, and a bound on
  // the wait for a file manager that does not answer.
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItemProperties"));
  // The method takes the URIs and a startup id, which is left empty.
  call << uris << QString();
  const QDBusMessage reply = bus.call(call, QDBus::Block, kFileManagerTimeoutMs);
  // A timeout or a missing service comes back as an error message, so only a true reply counts.
  return reply.type() == QDBusMessage::ReplyMessage;
}

std::string DescribeItemProperties(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // "/home/b.txt" gives "/home", "/etc" gives "/", and a bare "b.txt" gives no folder.
  const std::string folder = slash == std::string::npos ? std::string() : (slash == 0 ? "/" : path.substr(0, slash));
  struct stat info {};
  // stat follows links, so a link shows its target's data. On failure the type stays "Unknown" and
  // size and time are left out.
  const bool known = ::stat(path.c_str(), &info) == 0;
  std::string type = "Unknown";
  if (known && S_ISDIR(info.st_mode)) {
    type = "Folder";
  } else if (known) {
    type = QMimeDatabase().mimeTypeForFile(QString::fromStdString(path)).comment().toStdString();
  }
  // A path ending in "/" has no last part, so the whole path serves as its name.
  std::string text = "Name: " + (name.empty() ? path : name) + "\nType: " + type + "\nLocation: " + folder;
  if (known && !S_ISDIR(info.st_mode)) text += "\nSize: " + std::to_string(static_cast<long long>(info.st_size)) + " bytes";
  if (known) {
    char when[64] = {};
    std::tm local{};
    localtime_r(&info.st_mtime, &local);
    std::strftime(when, sizeof(when), "%Y-%m-%d %H:%M", &local);
    text += std::string("\nModified: ") + when;
  }
  return text;
}
