// The DVD player's first look at a disc folder: the first two input bytes
// give the length of VIDEO_TS.IFO, which follows; the rest is VTS_01_0.IFO.
// Both are written into a VIDEO_TS folder and the folder is classified the
// way the player does before it opens the navigation (the headers checked,
// then the video manager read by the DVD reader). The parent folder, the
// VIDEO_TS folder itself and a folder of another name holding the files
// must be accepted alike, each with the navigation path of its kind.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "components/dvd/dvd_source_kind.h"

namespace {

namespace dvdfs = std::filesystem;

dvdfs::path DvdNavigationFuzzRoot() {
  const char* tmp = std::getenv("TMPDIR");
  return dvdfs::path(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") / ("dvd_navigation_" + std::to_string(::getpid()));
}

void WriteDvdNavigationFile(const dvdfs::path& path, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (size > 0) out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::size_t managerSize = (std::size_t{data[0]} << 8) | data[1];
  data += 2;
  size -= 2;
  if (managerSize > size) managerSize = size;

  const dvdfs::path root = DvdNavigationFuzzRoot();
  const dvdfs::path disc = root / "disc";
  const dvdfs::path videoTs = disc / "VIDEO_TS";
  const dvdfs::path other = root / "other";
  const dvdfs::path work = root / "work";
  std::error_code ec;
  dvdfs::remove_all(root, ec);
  dvdfs::create_directories(videoTs, ec);
  dvdfs::create_directories(other, ec);
  dvdfs::create_directories(work, ec);
  WriteDvdNavigationFile(videoTs / "VIDEO_TS.IFO", data, managerSize);
  WriteDvdNavigationFile(videoTs / "VTS_01_0.IFO", data + managerSize, size - managerSize);
  WriteDvdNavigationFile(other / "VIDEO_TS.IFO", data, managerSize);
  WriteDvdNavigationFile(other / "VTS_01_0.IFO", data + managerSize, size - managerSize);

  std::string nav;
  const int parentKind = ClassifyDvdPath(disc.string(), work.string(), &nav);
  if (parentKind != kDvdSourceNone && (parentKind != kDvdSourceParentFolder || nav != disc.string())) std::abort();
  const bool accepted = parentKind != kDvdSourceNone;

  nav.clear();
  const int folderKind = ClassifyDvdPath(videoTs.string(), work.string(), &nav);
  if (folderKind != (accepted ? kDvdSourceVideoTsFolder : kDvdSourceNone)) std::abort();
  if (accepted && nav != videoTs.string()) std::abort();

  nav.clear();
  const int otherKind = ClassifyDvdPath(other.string(), work.string(), &nav);
  if (otherKind != (accepted ? kDvdSourceOtherFolder : kDvdSourceNone)) std::abort();
  if (accepted && !dvdfs::is_directory(dvdfs::path(nav) / "VIDEO_TS", ec)) std::abort();

  dvdfs::remove_all(root, ec);
  return 0;
}
