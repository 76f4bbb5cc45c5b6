/*
 * Joins the program's arguments into one quoted line, picks a DVD switch, a project path or media
 * paths out of such a line, and passes a line between processes through a small file. The quotes
 * JoinCommandLine adds are what keep paths with blanks whole in the later searches. Writing
 * encodes and reading decodes the same byte layout, so the two codec functions must change
 * together. No function keeps state between calls.
 */
#include "app/command_line.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "app/runtime_folder.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kProjectExtension = ".mws";
// In a joined line the first argument starts at 1, after its quote, and a second one at 4 at the
// earliest ("" "-DVD"), so only the first argument can hold the switch.
constexpr std::size_t kDvdSwitchLastPosition = 3;
constexpr std::size_t kShortestUnquotedEntry = 4;
// The length field is 16 bits; it counts the text and its NUL.
constexpr std::size_t kLongestHandOverText = 0xFFFF - 1;
// A file larger than any valid one is not read whole.
constexpr std::size_t kLargestHandOverFile = 2 + 0xFFFF;

}  // namespace

std::string JoinCommandLine(const std::vector<std::string>& arguments) {
  std::string line;
  for (const std::string& argument : arguments) {
    // Even an empty argument leaves two quotes in the line, so an empty line really means that
    // this is the first argument.
    if (!line.empty()) line.push_back(' ');
    line.push_back('"');
    line += argument;
    line.push_back('"');
  }
  return line;
}

bool HasDvdSwitch(const std::string& line) {
  const std::size_t position = line.find("-DVD");
  return position != std::string::npos && position <= kDvdSwitchLastPosition;
}

std::optional<std::string> FindProjectFilePath(const std::string& line) {
  std::string lower = line;
  // Lower-casing byte by byte keeps the length, so a position found in the copy is valid in the
  // original line. The unsigned char matters: tolower is undefined for negative values.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const std::size_t extension = lower.find(kProjectExtension);
  if (extension == std::string::npos) return std::nullopt;
  std::size_t start = 0;
  bool driveSeen = false;
  // In x C:\My Files\a.mws the blank inside the folder name is passed because no colon was seen
  // yet; the blank before C: then stops the walk and start becomes 2.
  for (std::size_t i = extension; i > 0; --i) {
    const char c = line[i - 1];
    if (c == ':') driveSeen = true;
    if (c == '"' || (driveSeen && c == ' ')) {
      start = i;
      break;
    }
  }
  // Whatever follows the extension is cut off: a.mws.bak gives a.mws.
  const std::size_t end = extension + std::char_traits<char>::length(kProjectExtension);
  return line.substr(start, end - start);
}

std::string MakeAbsolutePath(const std::string& path) {
  if (path.empty()) return path;
  std::error_code error;
  const fs::path absolute = fs::absolute(path, error);
  // The normalising folds "." and ".." by text alone and does not follow symbolic links. If the
  // path cannot be made absolute, it is returned as given.
  return error ? path : absolute.lexically_normal().string();
}

std::vector<std::string> SplitCommandLineFiles(const std::string& line) {
  std::vector<std::string> entries;
  if (line.find('"') != std::string::npos) {
    std::size_t open = line.find('"');
    // The search resumes after each closing quote, so the blanks between entries are never taken
    // for an entry. A last quote without a partner ends the loop and its text is dropped.
    while (open != std::string::npos) {
      const std::size_t close = line.find('"', open + 1);
      if (close == std::string::npos) break;
      if (close > open + 1) entries.push_back(line.substr(open + 1, close - open - 1));
      open = line.find('"', close + 1);
    }
    return entries;
  }
  std::size_t position = 0;
  // For the last piece the blank is set to the line's size, so position moves one past it and the
  // loop ends. The line a.b x.jpg gives only x.jpg.
  while (position <= line.size()) {
    std::size_t blank = line.find(' ', position);
    if (blank == std::string::npos) blank = line.size();
    if (blank - position >= kShortestUnquotedEntry) entries.push_back(line.substr(position, blank - position));
    position = blank + 1;
  }
  return entries;
}

std::string GetHandOverFilePath() {
  const std::optional<std::string> folder = GetUserRuntimeFolder();
  return folder ? *folder + "/" + kHandOverFileName : std::string();
}

std::string EncodeHandOver(const std::optional<std::string>& line) {
  std::string bytes;
  // A null line and an empty one stay distinct: null is the bytes 00 00, an empty text is 01 00
  // 00.
  if (!line) return std::string(2, '\0');
  if (line->size() > kLongestHandOverText) return {};
  // The size check above keeps this sum within 16 bits. A text of 300 characters gives 301, stored
  // as 2D 01.
  const auto length = static_cast<std::uint16_t>(line->size() + 1);
  bytes.push_back(static_cast<char>(length & 0xFF));
  bytes.push_back(static_cast<char>(length >> 8));
  bytes += *line;
  bytes.push_back('\0');
  return bytes;
}

HandOverRead DecodeHandOver(const std::string& bytes) {
  HandOverRead read;
  if (bytes.size() < 2) return read;
  // Without the unsigned casts a byte of 0x80 or more could be sign-extended and spoil the length.
  const std::size_t length =
      static_cast<unsigned char>(bytes[0]) | (static_cast<std::size_t>(static_cast<unsigned char>(bytes[1])) << 8);
  if (length == 0) {
    read.valid = true;
    return read;
  }
  // The size is tested first, so the index of the closing NUL is in range. Bytes after that NUL
  // are ignored.
  if (bytes.size() < 2 + length || bytes[2 + length - 1] != '\0') return read;
  read.valid = true;
  // The text ends at its first NUL.
  read.line = std::string(bytes.c_str() + 2);
  return read;
}

bool WriteHandOverFile(const std::string& path, const std::optional<std::string>& line) {
  if (path.empty()) return false;
  const std::string bytes = EncodeHandOver(line);
  std::string temporary = path + ".XXXXXX";
  // No bytes means the line was too long: no temporary file is made, and only the removal at the
  // end runs.
  const int fd = bytes.empty() ? -1 : ::mkstemp(temporary.data());
  bool written = fd >= 0;
  if (written) {
    ::fchmod(fd, S_IRUSR | S_IWUSR);
    std::size_t done = 0;
    // write may take only part of the bytes or be interrupted by a signal, so it is repeated from
    // where it stopped.
    while (done < bytes.size()) {
      const ssize_t count = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0) break;
      done += static_cast<std::size_t>(count);
    }
    written = done == bytes.size();
    // close can report a late write error, so it is checked before the rename makes the file
    // visible to a reader.
    if (::close(fd) != 0) written = false;
    if (written && ::rename(temporary.c_str(), path.c_str()) != 0) written = false;
    if (!written) ::unlink(temporary.c_str());
  }
  if (!written) ::unlink(path.c_str());
  return written;
}

HandOverRead ReadHandOverFile(const std::string& path) {
  if (path.empty()) return {};
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string bytes(kLargestHandOverFile + 1, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A file shorter than the buffer leaves the stream in a failed state, but gcount still tells how
  // many bytes arrived.
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return DecodeHandOver(bytes);
}
