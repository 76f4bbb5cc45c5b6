// The storyboard's picture packages ("TransRes", "EffectRes"): the input is
// the package file, read by LoadClipPackagePicture slot by slot as the clip
// dialogs do (the package form of the thumbnail file: 2^10 four-byte
// offsets, no sizes, the picture record read from the file itself). A slot
// that gives a picture gives one of the record's limits; a damaged package
// or slot gives none, and nothing reads past the file.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "browser/dialogs/clips/clip_package.h"
#include "fuzz/misc_fuzz_seeds.h"
#include "imaging/model/base_image.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_record.h"

namespace {

namespace fs = std::filesystem;
using corvala::fuzz::ScratchDir;
using corvala::fuzz::SeedBytes;

void MakeSeeds(const std::function<void(const std::string&, const SeedBytes&)>& add) {
  const fs::path folder = ScratchDir() / "seeds";
  std::error_code ec;
  fs::create_directories(folder, ec);
  std::vector<std::unique_ptr<CImageBuffer>> images;
  for (const int bits : {24, 32, 16, 24}) {
    auto image = std::make_unique<CImageBuffer>(3 + bits / 8, 2, bits);
    for (std::int64_t i = 0; i < image->GetImageSize(); ++i) image->GetBits()[i] = static_cast<BYTE>(i * 31 + bits);
    images.push_back(std::move(image));
  }
  std::vector<const CBaseImage*> pictures;
  for (const auto& image : images) pictures.push_back(image.get());
  if (WriteClipPackage((folder / "four").string(), pictures)) {
    add("seed_four", corvala::fuzz::ReadFileBytes(folder / "four.tlb"));
  }
  if (WriteClipPackage((folder / "none").string(), {})) {
    add("seed_empty", corvala::fuzz::ReadFileBytes(folder / "none.tlb"));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  corvala::fuzz::SeedEmptyCorpus(*argc, *argv, MakeSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path folder = ScratchDir() / "AlbumRes";
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (!corvala::fuzz::WriteFileBytes(folder / "TransRes.tlb", data, size)) std::abort();
  SetClipPackageFolder(folder.string());
  for (const int slot : {0, 1, 2, 3, 4, 5, 6, 7, 58, 1023, 1024, -1}) {
    const std::unique_ptr<CBaseImage> picture = LoadClipPackagePicture("TransRes", slot);
    if (!picture) continue;
    if (slot < 0 || slot >= 1024) std::abort();
    if (picture->GetWidth() <= 0 || picture->GetWidth() >= kImageRecordMaxSide || picture->GetHeight() <= 0 ||
        picture->GetHeight() >= kImageRecordMaxSide) {
      std::abort();
    }
  }
  return 0;
}
