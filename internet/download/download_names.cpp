/*
 * Turns remote names and URL paths into local file names and reserves such names in a folder.
 * UrlFileName isolates the last path segment, decodes it and passes it through SafeDownloadName,
 * which also serves names from elsewhere. ClaimDownloadTarget creates the file under the given
 * name or a numbered variant, and recognises an earlier copy by the origin attribute that
 * SetDownloadOrigin writes. No state is kept in memory: the file system alone settles which names
 * are taken.
 */
#include "internet/download/download_names.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>

#include "platform/win/text.h"

namespace {

// Linux takes file names up to 255 bytes.
constexpr std::size_t kMaxNameBytes = 255;
constexpr int kMaxClaimTries = 10000;
constexpr char kOriginAttribute[] = "user.xdg.origin.url";

// The length of the well-formed UTF-8 sequence at `at`, or 0.
std::size_t Utf8Length(std::string_view text, std::size_t at) {
  std::size_t next = at;
  bool valid = false;
  DecodeUtf8(text, next, &valid);
  return valid ? next - at : 0;
}

// Cuts `name` to `limit` bytes between characters, keeping a short
// extension.
std::string CutName(const std::string& name, std::size_t limit) {
  if (name.size() <= limit) return name;
  std::string extension;
  const std::size_t dot = name.rfind('.');
  // A leading dot opens no extension, and a tail of more than 16 bytes, dot included, counts as
  // plain name. With a limit of 255, a 300-byte name ending in ".jpg" leaves 251 bytes for the
  // stem.
  if (dot != std::string::npos && dot > 0 && name.size() - dot <= 16) extension = name.substr(dot);
  const std::size_t room = limit - extension.size();
  std::size_t end = 0;
  for (std::size_t at = 0; at < name.size();) {
    const std::size_t length = Utf8Length(name, at);
    if (at + length > room) break;
    at += length;
    end = at;
  }
  return name.substr(0, end) + extension;
}

}  // namespace

std::string SafeDownloadName(std::string_view remoteName) {
  std::string name;
  name.reserve(remoteName.size());
  for (std::size_t at = 0; at < remoteName.size();) {
    const unsigned char c = static_cast<unsigned char>(remoteName[at]);
    const std::size_t length = Utf8Length(remoteName, at);
    if (length == 0 || c < 0x20 || c == 0x7F || c == '\\') {
      name.push_back('_');
      ++at;
      continue;
    }
    name.append(remoteName.substr(at, length));
    at += length;
  }
  // The loop lets '/' through, so it is caught here and costs the whole name.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return "download";
  return CutName(name, kMaxNameBytes);
}

std::string DecodePercent(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = HexDigitValue(text[i + 1]);
      const int low = HexDigitValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high << 4 | low));
        // Together with the loop's own step this passes the three characters, so decoded output is
        // not decoded again: "%2541" gives "%41".
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::string UrlFileName(std::string_view urlPath) {
  // The query goes before the slash search, or "/a.zip?u=/b" would give "b". Decoding comes last,
  // so an encoded "%2F" does not split the path; SafeDownloadName then sees the '/' and answers
  // "download".
  const std::size_t end = urlPath.find_first_of("?#");
  if (end != std::string_view::npos) urlPath = urlPath.substr(0, end);
  const std::size_t slash = urlPath.rfind('/');
  if (slash != std::string_view::npos) urlPath = urlPath.substr(slash + 1);
  return SafeDownloadName(DecodePercent(urlPath));
}

std::string TrimSpace(std::string_view text) {
  const char* blanks = " \t\r\n\f\v";
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(blanks);
  return std::string(text.substr(first, last - first + 1));
}

void SetDownloadOrigin(const std::string& path, const std::string& origin) {
  // A file system without user attributes keeps none: the next download of
  // the address then takes a new name, which loses nothing.
  ::setxattr(path.c_str(), kOriginAttribute, origin.data(), origin.size(), 0);
}

std::string GetDownloadOrigin(const std::string& path) {
  char value[4096];
  // Reads the attribute of a link itself, not of its target. A value over 4096 bytes fails the
  // call and so counts as no origin.
  const ssize_t size = ::lgetxattr(path.c_str(), kOriginAttribute, value, sizeof value);
  return size > 0 ? std::string(value, static_cast<std::size_t>(size)) : std::string();
}

std::string ClaimDownloadTarget(const std::string& folder, const std::string& name, const std::string& origin,
                                bool* reused) {
  if (reused) *reused = false;
  std::string stem = name;
  std::string extension;
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) {
    stem = name.substr(0, dot);
    extension = name.substr(dot);
  }
  for (int n = 0; n < kMaxClaimTries; ++n) {
    std::string candidate = name;
    if (n > 0) {
      const std::string suffix = "_" + std::to_string(n);
      candidate = CutName(stem, kMaxNameBytes - suffix.size() - extension.size()) + suffix + extension;
    }
    const std::string path = folder + candidate;
    // O_EXCL makes the test for the name and its creation one step, so two downloads cannot both
    // get it.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    if (errno != EEXIST) return {};
    if (!origin.empty() && GetDownloadOrigin(path) == origin) {
      if (reused) *reused = true;
      return path;
    }
  }
  // Set again because reading the attribute may have changed errno.
  errno = EEXIST;
  return {};
}
