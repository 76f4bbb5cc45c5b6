/*
 * Delivers a job's files into a folder. CopyToFolder turns the target into a native path, makes
 * the volume's folder below it, moves the tracks of each disc there one by one, then cleans up and
 * posts the outcome to the notify window. A move is a rename where possible, and a copy followed
 * by an unlink between file systems. A failed move is remembered but does not stop the remaining
 * ones.
 */
#include "libs/cdaudio/folder_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/win/drive_model.h"
#include "libs/cdaudio/cd_copy_job.h"

namespace {

bool CopyFile(const std::string& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) {
    ::close(in);
    return false;
  }
  std::vector<char> buffer(1 << 20);
  bool ok = true;
  for (;;) {
    const ssize_t got = ::read(in, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ok = false;
    if (got <= 0) break;
    for (ssize_t put = 0; put < got;) {
      const ssize_t done = ::write(out, buffer.data() + put, static_cast<std::size_t>(got - put));
      if (done < 0 && errno == EINTR) continue;
      if (done <= 0) {
        ok = false;
        break;
      }
      put += done;
    }
    if (!ok) break;
  }
  ::close(in);
  // close comes first in the expression so that it runs even after a failed write; its own result
  // counts because a write error may surface only there.
  ok = ::close(out) == 0 && ok;
  if (!ok) ::unlink(to.c_str());
  return ok;
}

// The folder a target names: a drive letter's mount point (the drive
// model) with the rest of the path below it, else the path itself; empty
// for a letter no drive has.
std::string NativeFolder(const std::string& target) {
  if (target.size() < 2 || target[1] != ':') return target;
  // Clearing bit 0x20 makes the letter upper case: 'd' (0x64) becomes 'D' (0x44).
  const char letter = static_cast<char>(target[0] & ~0x20);
  if (letter < 'A' || letter > 'Z') return target;
  const CDriveModel drives;
  const DriveInfo* drive = drives.FindDrive(letter);
  if (!drive) return {};
  std::string folder = drive->mountPoint;
  if (folder.empty() || folder.back() != '/') folder += '/';
  std::size_t rest = 2;
  while (rest < target.size() && (target[rest] == '/' || target[rest] == '\\')) ++rest;
  // With the drive mounted at /mnt/d, "d:/out/" becomes "/mnt/d/out/".
  return folder + target.substr(rest);
}

}  // namespace

bool CreateFolderPath(const std::string& path) {
  if (path.empty()) return false;
  std::size_t at = 0;
  while (at != std::string::npos) {
    // For "/a/b" the levels are "/a" and then the whole path, since find ends on npos. A level
    // that exists already is accepted; the stat below settles whether the last one is a folder.
    at = path.find('/', at + 1);
    const std::string level = path.substr(0, at);
    if (level.empty()) continue;
    if (::mkdir(level.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool MoveFileReplacing(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) == 0) return true;
  if (errno != EXDEV) return false;
  // The source is unlinked only after a complete copy, so a failed one leaves it in place.
  if (!CopyFile(from, to)) return false;
  ::unlink(from.c_str());
  return true;
}

HRESULT CCDCopyJob::CopyToFolder() {
  const std::string root = NativeFolder(m_targetPath.ToUtf8());
  // No folder for the target: every move fails below.
  const std::string folder = root.empty() ? std::string() : root + m_volumeName.ToUtf8() + "/";
  struct stat info {};
  if (!folder.empty() && ::stat(folder.c_str(), &info) != 0) CreateFolderPath(folder);
  if (m_plan.discs.empty()) {
    CleanUp();
    m_notifier.Post(m_notifyWindow, COPY_NOTIFY_WRITE_DONE);
    m_notifier.Post(m_notifyWindow, COPY_NOTIFY_SUCCEEDED);
    return S_OK;
  }
  bool failed = false;
  for (const AudioCDInfo& disc : m_plan.discs) {
    for (std::size_t i = disc.nFirstIndex; i <= disc.nLastIndex && i < m_plan.tracks.size(); ++i) {
      const std::string path = m_plan.tracks[i].szFileName;
      if (path.empty()) return E_FAIL;
      if (folder.empty() || !MoveFileReplacing(path, folder + NameOfPath(path))) failed = true;
    }
  }
  // With OPTION_CANRETRY a failed job skips the clean-up, so its files remain for another attempt.
  if (!failed || (m_options & OPTION_CANRETRY) == 0) CleanUp();
  m_notifier.Post(m_notifyWindow, COPY_NOTIFY_WRITE_DONE);
  m_notifier.Post(m_notifyWindow, failed ? COPY_NOTIFY_FAILED : COPY_NOTIFY_SUCCEEDED);
  return S_OK;
}
