// The input as the recorder's AVI file handed to the AVI finish. A refused
// file must be left byte for byte as it was; a finished one must be a RIFF
// "AVI " file whose sizes add up, with its movi list at 8192; no ".avi"
// file may be left behind either way.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "storyboard/render/avi_finish.h"

namespace {

std::string AviFuzzFolder() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}

bool WriteAviFuzzFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool ok = size == 0 || std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && ok;
}

std::vector<std::uint8_t> ReadAviFuzzFile(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return bytes;
  std::uint8_t buffer[65536];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
  std::fclose(file);
  return bytes;
}

std::uint32_t AviFuzzLe32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string folder = AviFuzzFolder();
  const std::string header = folder + "/avi_finish_header.bin";
  const std::string part = folder + "/avi_finish_part.mpg";
  static const bool headerWritten = [&] {
    const auto bytes = MakeAviHeaderTemplate();
    return WriteAviFuzzFile(header, bytes.data(), bytes.size());
  }();
  if (!headerWritten || !WriteAviFuzzFile(part, data, size)) return 0;
  const int result = FinishAviFile(part, header);
  const std::vector<std::uint8_t> after = ReadAviFuzzFile(part);
  if (std::filesystem::exists(part + ".avi")) std::abort();
  const bool unchanged = after.size() == size && (size == 0 || std::memcmp(after.data(), data, size) == 0);
  if (result == 0 && !unchanged) std::abort();
  if (result == 1 && !unchanged) {
    // The first chunk goes at 8204, over the template's last four bytes: a
    // file that keeps no chunk is its header and an empty index.
    if (after.size() < 8204 + 8) std::abort();
    if (std::memcmp(after.data(), "RIFF", 4) != 0 || std::memcmp(&after[8], "AVI ", 4) != 0) std::abort();
    if (AviFuzzLe32(after, 4) != after.size() - 8) std::abort();
    if (std::memcmp(&after[8192], "LIST", 4) != 0 || std::memcmp(&after[8200], "movi", 4) != 0) std::abort();
    const std::size_t idx = 8200 + AviFuzzLe32(after, 8196);
    if (idx + 8 > after.size() || std::memcmp(&after[idx], "idx1", 4) != 0) std::abort();
    if (idx + 8 + AviFuzzLe32(after, idx + 4) != after.size()) std::abort();
  }
  std::filesystem::remove(part);
  return 0;
}
