#include "internet/download/download_names.h"

std::string SafeDownloadName(std::string_view remoteName) {
  std::string name(remoteName);
  for (char& c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
  }
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return "download";
  return name;
}

std::string TrimSpace(std::string_view text) {
  const char* blanks = " \t\r\n\f\v";
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(blanks);
  return std::string(text.substr(first, last - first + 1));
}
