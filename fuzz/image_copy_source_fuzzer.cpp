// The disc image engine's source: the first byte picks a single movie file
// or a ".lst" volume list, the rest is the list's bytes (each '@' stands for
// the scratch folder, which holds a.wmv and b.wmv, so that some volumes
// open). SetSource must succeed exactly when a volume opened; the volumes
// to write are open files in list order, at most the list's limit, from
// the first that opened; each goes to a path on the disc below its root.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/misc_fuzz_seeds.h"
#include "libs/copyengine/cd/image_copy_engine.h"
#include "libs/copyengine/cd/volume_list.h"
#include "platform/com/bstr.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void MakeSeeds(const std::function<void(const std::string&, const corvala::fuzz::SeedBytes&)>& add) {
  using corvala::fuzz::SeedFromText;
  add("list.lst", SeedFromText("\x01[VOL1]\r\nTotal=3\r\n001=@a.wmv\r\n002=@missing.wmv\r\n003=@b.wmv\r\n"));
  add("first_missing.lst", SeedFromText("\x01[VOL1]\nTotal=2\n001=@none.wmv\n002=@b.wmv\n"));
  add("single.wmv", SeedFromText("\x00@a.wmv"));
  add("none.lst", SeedFromText("\x01[VOL2]\nTotal=1\n001=@a.wmv\n"));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  corvala::fuzz::SeedEmptyCorpus(*argc, *argv, MakeSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 16384) return 0;
  static const std::string folder = [] {
    const std::string dir = corvala::fuzz::ScratchDir().string() + "/";
    const std::uint8_t movie[4096] = {1, 2, 3};
    corvala::fuzz::WriteFileBytes(dir + "a.wmv", movie, sizeof movie);
    corvala::fuzz::WriteFileBytes(dir + "b.wmv", movie, 100);
    return dir;
  }();
  std::string text;
  for (std::size_t i = 1; i < size; ++i) {
    if (data[i] == '@') {
      text += folder;
    } else {
      text += static_cast<char>(data[i]);
    }
  }
  const bool list = (data[0] & 1) != 0;
  std::string source;
  if (list) {
    source = folder + "volumes.lst";
    if (!corvala::fuzz::WriteFileBytes(source, reinterpret_cast<const std::uint8_t*>(text.data()), text.size())) {
      std::abort();
    }
  } else {
    source = text.find('\0') == std::string::npos ? text : std::string();
  }

  CImageCopyEngine engine;
  const HRESULT hr = engine.SetSource(CComBSTR(source.c_str()));
  const std::vector<const CImageCopyEngine::Volume*> volumes = engine.VolumesToWrite();
  Check(SUCCEEDED(hr) == !volumes.empty());
  Check(volumes.size() <= static_cast<std::size_t>(kMaxVolumes));
  if (list) {
    const VolumeList read = ReadVolumeList(source);
    Check(engine.FirstVolume() >= 0 && engine.FirstVolume() <= read.total);
    Check(SUCCEEDED(hr) == (engine.FirstVolume() != 0));
  } else {
    Check(volumes.size() <= 1);
  }
  for (const CImageCopyEngine::Volume* volume : volumes) {
    Check(volume->fd >= 0);
    const std::string onDisc = engine.DiscPathOf(*volume);
    Check(onDisc.size() > 1 && onDisc[0] == '\\');
  }
  // A second source replaces the first.
  Check(FAILED(engine.SetSource(CComBSTR((folder + "missing.lst").c_str()))));
  Check(engine.VolumesToWrite().empty());
  return 0;
}
