/*
 * Turns track numbers, sector counts and disc names into display text and path parts, and works
 * out the space and folder a rip needs. The functions share no state, and only the free-space
 * query reads the file system itself; the dated folder name relies on the caller's callback to
 * learn which names are taken.
 */
#include "capture/audiocd/audio_cd_names.h"

#include <sys/statvfs.h>

#include <cstdio>

std::string AudioCdTrackText(int track) {
  char text[32];
  std::snprintf(text, sizeof text, "[ %02d ]", track);
  return text;
}

// Reads back what AudioCdTrackText writes: in "[ 07 ]" indexes 2 and 3 hold '0' and '7', giving 7.
int AudioCdTrackNumber(const std::string& trackText) {
  if (trackText.size() < 4) return 0;
  int number = 0;
  bool digits = false;
  for (std::size_t i = 2; i < 4; ++i) {
    const char c = trackText[i];
    // Only a leading blank is skipped; one after a digit ends the number.
    if (c == ' ' && !digits) continue;
    if (c < '0' || c > '9') break;
    number = number * 10 + (c - '0');
    digits = true;
  }
  return number;
}

std::string AudioCdDurationText(std::int64_t sectors) {
  // 18825 sectors are 251 seconds, shown as "4:11"; a negative count shows as "0:00".
  const long length = static_cast<long>(sectors < 0 ? 0 : sectors / 75);
  char text[32];
  std::snprintf(text, sizeof text, "%01ld:%02ld", (length % 3600) / 60, length % 60);
  return text;
}

std::string AudioCdDefaultTitle(int track) {
  char text[32];
  std::snprintf(text, sizeof text, "Track%02d", track);
  return text;
}

std::string AudioCdDiscTitle(std::string title) {
  for (char& c : title) {
    if (c == '/' || c == ':') c = '-';
  }
  return title;
}

std::string AudioCdPathPart(const std::string& name, const std::string& fallback) {
  std::string part;
  part.reserve(name.size());
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    // Compared as unsigned, since UTF-8 bytes from 0x80 up could be negative as char and be
    // replaced as control characters.
    part += (c == '/' || byte < 0x20 || byte == 0x7F) ? '-' : c;
  }
  if (part.empty()) return fallback;
  if (part == "." || part == "..") return std::string(part.size(), '_');
  if (part.size() > 255) {
    // part[255] is the first byte dropped. If a three-byte character starts at 254, the cut moves
    // back to 254 and drops it whole.
    std::size_t cut = 255;
    // Back to the first byte of a character.
    while (cut > 0 && (static_cast<unsigned char>(part[cut]) & 0xC0) == 0x80) --cut;
    part.resize(cut);
  }
  return part;
}

std::int64_t EstimateAudioFileSizeKB(int format, std::int64_t seconds) {
  switch (format) {
    case 0:
    case 1:
      return seconds * 16;
    case 2:
      return seconds * 173;
    default:
      return 0;
  }
}

const char* AudioCdRipExtension(int format) {
  switch (format) {
    case 0:
      return ".mp3";
    case 1:
      return ".wma";
    case 2:
      return ".wav";
    default:
      return "";
  }
}

std::string AudioCdDatedFolder(const std::string& base, int year, int month, int day,
                               const std::function<bool(const std::string&)>& exists) {
  char date[32];
  std::snprintf(date, sizeof date, "%4d-%02d-%02d", year, month, day);
  std::string first = base;
  if (first.empty() || first.back() != '/') first += '/';
  first += date;
  std::string name = first;
  // The number is added to `first`, not to the last name tried, so suffixes don't pile up. Without
  // a callback the plain dated name is returned.
  for (int n = 2; exists && exists(name); ++n) name = first + std::to_string(n);
  return name;
}

std::int64_t AudioCdFreeKilobytes(const std::string& folder) {
  // A folder not made yet: the file system of its nearest existing parent.
  std::string at = folder.empty() ? std::string(".") : folder;
  struct statvfs info {};
  while (statvfs(at.c_str(), &info) != 0) {
    // The search starts before the last character to pass over a trailing slash: "/a/b/" becomes
    // "/a".
    const std::size_t slash = at.find_last_of('/', at.size() > 1 ? at.size() - 2 : 0);
    if (slash == std::string::npos || at == "/") return -1;
    at = slash == 0 ? std::string("/") : at.substr(0, slash);
  }
  // Widened before multiplying, so the byte count doesn't overflow a narrower type.
  return static_cast<std::int64_t>(info.f_bavail) * static_cast<std::int64_t>(info.f_frsize) / 1024;
}
