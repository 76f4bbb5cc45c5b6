#include "libs/copyengine/dvdvideo/vob_part_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "libs/copyengine/control/copy_helpers.h"

bool CVobPartWriter::Open(const std::string& baseFolder, int titleSetNumber, bool isMenu, Kind kind) {
  if (partNumber_ != 0) return false;
  folder_ = WithTrailingSeparator(baseFolder) + "VIDEO_TS/";
  if (!CreateDirectoryChain(folder_)) return false;
  char name[32];
  if (titleSetNumber != 0) {
    if (isMenu) {
      std::snprintf(name, sizeof name, "VTS_%02d_0.VOB", titleSetNumber);
    } else if (kind == kIfo) {
      std::snprintf(name, sizeof name, "VTS_%02d_0.IFO", titleSetNumber);
    } else if (kind == kBackup) {
      std::snprintf(name, sizeof name, "VTS_%02d_0.BUP", titleSetNumber);
    } else {
      std::snprintf(name, sizeof name, "VTS_%02d_1.VOB", titleSetNumber);
    }
  } else {
    std::snprintf(name, sizeof name, "%s", isMenu ? "VIDEO_TS.VOB" : kind == kIfo ? "VIDEO_TS.IFO" : "VIDEO_TS.BUP");
  }
  paths_[0] = folder_ + name;
  const int fd = ::open(paths_[0].c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  fds_[0] = fd;
  ends_.fill(0);
  partNumber_ = 1;
  titleSetNumber_ = titleSetNumber;
  isMenu_ = isMenu;
  kind_ = kind;
  return true;
}

bool CVobPartWriter::OpenPart(int part) {
  char name[32];
  std::snprintf(name, sizeof name, "VTS_%02d_%d.VOB", titleSetNumber_, part);
  const std::size_t index = static_cast<std::size_t>(part - 1);
  paths_[index] = folder_ + name;
  fds_[index] = ::open(paths_[index].c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  return fds_[index] >= 0;
}

std::uint32_t CVobPartWriter::Append(std::uint32_t bytes, const std::uint8_t* buffer) {
  std::uint32_t done = 0;
  while (done < bytes) {
    const std::size_t index = static_cast<std::size_t>(partNumber_ - 1);
    const std::uint64_t fill = ends_[index + 1] - ends_[index];
    const std::uint64_t room = partLimit_ > fill ? partLimit_ - fill : 0;
    if (room == 0) {
      // Only a title VOB has parts beyond the first, and only nine of them.
      if (titleSetNumber_ == 0 || isMenu_ || kind_ != kVob || partNumber_ == kMaxParts || !OpenPart(partNumber_ + 1)) break;
      ++partNumber_;
      ends_[index + 2] = ends_[index + 1];
      continue;
    }
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(bytes - done, room));
    const ssize_t wrote = ::pwrite(fds_[index], buffer + done, want, static_cast<off_t>(fill));
    if (wrote <= 0) break;
    done += static_cast<std::uint32_t>(wrote);
    ends_[index + 1] += static_cast<std::uint64_t>(wrote);
  }
  return done;
}

std::uint32_t CVobPartWriter::Write(std::uint64_t offset, std::uint32_t bytes, const std::uint8_t* buffer) {
  if (buffer == nullptr || partNumber_ == 0) return 0;
  if (offset == Size()) return Append(bytes, buffer);
  if (offset > Size()) return 0;  // a gap would leave unwritten bytes inside the file
  std::uint32_t done = 0;
  int part = 0;
  while (part < partNumber_ && ends_[static_cast<std::size_t>(part) + 1] <= offset) ++part;
  while (done < bytes && part < partNumber_) {
    const std::size_t index = static_cast<std::size_t>(part);
    const std::uint64_t at = offset + done;
    const std::uint64_t want = std::min<std::uint64_t>(bytes - done, ends_[index + 1] - at);
    const ssize_t wrote = ::pwrite(fds_[index], buffer + done, static_cast<std::size_t>(want),
                                   static_cast<off_t>(at - ends_[index]));
    if (wrote <= 0) return done;
    done += static_cast<std::uint32_t>(wrote);
    if (offset + done >= ends_[index + 1]) ++part;
  }
  // What runs past the last part's end is appended.
  if (done < bytes && offset + done == Size()) done += Append(bytes - done, buffer + done);
  return done;
}

std::uint32_t CVobPartWriter::ReadBack(std::uint64_t offset, std::uint32_t bytes, std::uint8_t* buffer) {
  if (buffer == nullptr || partNumber_ == 0) return 0;
  std::uint32_t done = 0;
  int part = 0;
  while (part < partNumber_ && ends_[static_cast<std::size_t>(part) + 1] <= offset) ++part;
  while (done < bytes && part < partNumber_) {
    const std::size_t index = static_cast<std::size_t>(part);
    const std::uint64_t at = offset + done;
    const std::uint64_t want = std::min<std::uint64_t>(bytes - done, ends_[index + 1] - at);
    const ssize_t got = ::pread(fds_[index], buffer + done, static_cast<std::size_t>(want),
                                static_cast<off_t>(at - ends_[index]));
    if (got <= 0) break;
    done += static_cast<std::uint32_t>(got);
    if (offset + done >= ends_[index + 1]) ++part;
  }
  return done;
}

bool CVobPartWriter::Close(bool keep) {
  bool ok = true;
  for (int part = 0; part < partNumber_; ++part) {
    const std::size_t index = static_cast<std::size_t>(part);
    if (fds_[index] >= 0 && ::close(fds_[index]) != 0) ok = false;
    fds_[index] = -1;
    if (!keep || ends_[index + 1] == ends_[index]) ::unlink(paths_[index].c_str());
  }
  partNumber_ = 0;
  ends_.fill(0);
  return ok;
}
