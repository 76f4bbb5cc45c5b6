// The side file tt.ifo of a folder of loose title-set files: the input is
// the file, beside a title set of one title; the VMG is synthesised. The
// title info is held only when the file has its identifier and the whole
// block, and the disc title's type and angles then come from it.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <strings.h>
#include <vector>

#include "dvdformat/ifo/title_set_folder.h"

namespace {

namespace fs = std::filesystem;

void Check(bool condition) {
  if (!condition) std::abort();
}

void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  b[at] = std::uint8_t(v >> 24), b[at + 1] = std::uint8_t(v >> 16), b[at + 2] = std::uint8_t(v >> 8), b[at + 3] = std::uint8_t(v);
}

// A title set IFO with one title of one chapter and nothing else.
std::vector<std::uint8_t> OneTitleSet() {
  std::vector<std::uint8_t> image(4096, 0);
  std::memcpy(image.data(), "DVDVIDEO-VTS", 12);
  Put32(image, 0x01C, 1);
  Put32(image, 0x0C8, 1);
  const std::uint8_t ptt[16] = {0, 1, 0, 0, 0, 0, 0, 15, 0, 0, 0, 12, 0, 1, 0, 1};
  std::memcpy(image.data() + 2048, ptt, sizeof ptt);
  return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* tmp = std::getenv("TMPDIR");
  const fs::path folder = fs::path(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") / ("tt_ifo_" + std::to_string(::getpid()));
  std::error_code ec;
  fs::create_directories(folder, ec);
  const std::vector<std::uint8_t> vts = OneTitleSet();
  std::ofstream(folder / "vts_01_0.ifo", std::ios::binary).write(reinterpret_cast<const char*>(vts.data()), static_cast<long>(vts.size()));
  std::ofstream(folder / "tt.ifo", std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), static_cast<long>(size));

  CTitleSetFolder sets;
  std::vector<std::uint8_t> out(CTitleSetFolder::kVmgBufferSize);
  const std::size_t n = sets.BuildVmg(folder.string(), out.data(), true);
  Check(n != 0);
  std::vector<std::uint8_t> info(CTitleSetFolder::kTitleInfoSize);
  const bool held = sets.GetTitleInfo(info.data());
  const bool whole = size >= 12 + CTitleSetFolder::kTitleInfoSize && strncasecmp(reinterpret_cast<const char*>(data), "TEMP_TT_INFO", 12) == 0;
  Check(held == whole);
  const std::uint8_t* entry = out.data() + 2048 + 8;
  if (held && info[0] != 0) {
    Check(entry[0] == info[1] && entry[1] == info[6]);
  } else {
    Check(entry[0] == 0x14 && entry[1] == 1);
  }
  fs::remove_all(folder, ec);
  return 0;
}
