#include "burning/project/file_status.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>

namespace {

void PutU64(std::uint8_t* p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint64_t GetU64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

bool QueryFileStatus(const std::string& path, FileStatus* status) {
  struct statx sx {};
  const unsigned mask = STATX_BASIC_STATS | STATX_BTIME;
  if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, mask, &sx) != 0) return false;
  if (S_ISLNK(sx.stx_mode)) {
    // A link stands for what it leads to, a file or a folder (the walk of
    // a folder refuses one that is already among its own parents). A
    // dangling link, or a loop of links, leads nowhere: it cannot be
    // reached, so it is never taken for a file the disc could hold.
    struct statx target {};
    if (statx(AT_FDCWD, path.c_str(), 0, mask, &target) != 0) return false;
    sx = target;
  }
  // Pipes, sockets and devices have no content a disc could hold.
  if (!S_ISREG(sx.stx_mode) && !S_ISDIR(sx.stx_mode)) return false;
  FileStatus s;
  s.written = sx.stx_mtime.tv_sec;
  s.accessed = sx.stx_atime.tv_sec;
  s.created = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : s.written;
  s.size = S_ISDIR(sx.stx_mode) ? 0 : sx.stx_size;
  s.attributes = S_ISDIR(sx.stx_mode) ? kFileAttrDirectory : kFileAttrArchive;
  if ((sx.stx_mode & 0222) == 0) s.attributes |= kFileAttrReadOnly;
  const auto slash = path.find_last_of('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (!base.empty() && base[0] == '.') s.attributes |= kFileAttrHidden;
  std::size_t n = path.size() < kFileStatusPathSize - 1 ? path.size() : kFileStatusPathSize - 1;
  // A longer path is cut before a whole character, never inside one.
  if (n < path.size())
    while (n > 0 && (static_cast<unsigned char>(path[n]) & 0xC0) == 0x80) --n;
  std::memcpy(s.path, path.data(), n);
  *status = s;
  return true;
}

void EncodeFileStatus(const FileStatus& s, std::uint8_t out[kFileStatusRecordSize]) {
  std::memset(out, 0, kFileStatusRecordSize);
  PutU64(out + 0, static_cast<std::uint64_t>(s.created));
  PutU64(out + 8, static_cast<std::uint64_t>(s.written));
  PutU64(out + 16, static_cast<std::uint64_t>(s.accessed));
  PutU64(out + 24, s.size);
  out[32] = s.attributes;
  std::memcpy(out + 34, s.path, kFileStatusPathSize);
  out[34 + kFileStatusPathSize - 1] = 0;
}

bool DecodeFileStatus(const std::uint8_t in[kFileStatusRecordSize], FileStatus* status) {
  if (std::memchr(in + 34, 0, kFileStatusPathSize) == nullptr) return false;
  FileStatus s;
  s.created = static_cast<std::int64_t>(GetU64(in + 0));
  s.written = static_cast<std::int64_t>(GetU64(in + 8));
  s.accessed = static_cast<std::int64_t>(GetU64(in + 16));
  s.size = GetU64(in + 24);
  s.attributes = in[32];
  std::memcpy(s.path, in + 34, kFileStatusPathSize);
  *status = s;
  return true;
}
