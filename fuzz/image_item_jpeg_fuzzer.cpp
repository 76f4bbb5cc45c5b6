// A JPEG of any bytes as the media library reads it: the input as a .jpg
// file through CImageItem: the thumbnail with its extra information (the
// Exif block, the orientation, the IPTC record), the Exif tags as text, the
// orientation asked again, and a display picture. Damaged files must fail
// cleanly: no crash, no read past the data; the orientation is 1-8 and the
// same as the picture loaders read, a thumbnail made is a picture.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "fuzz/image_fuzz_seeds.h"
#include "fuzz/misc_fuzz_seeds.h"
#include "imaging/codecs/picture_orientation.h"
#include "imaging/core/stream.h"
#include "imaging/model/base_image.h"
#include "library/items/image_item.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  image_fuzz::SeedEmptyCorpus(*argc, *argv, "exif");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = (corvala::fuzz::ScratchDir() / "photo.jpg").string();
  if (!corvala::fuzz::WriteFileBytes(path, data, size)) std::abort();

  CImageItem item(path);
  const int made = item.MakeThumbnail(160, 120, 1, 0, 0, 0);
  Check(made == 0 || made == 1);
  const int orientation = item.GetOrientation();
  Check(orientation >= 1 && orientation <= 8);
  Check(orientation == ReadPictureOrientation(path));
  if (made == 1) {
    const CBaseImage* thumbnail = item.GetThumbnail();
    Check(thumbnail != nullptr);
    Check(thumbnail->GetWidth() > 0 && thumbnail->GetHeight() > 0);
  }
  {
    CWin32FileStream stream(path, 0);
    std::string text;
    if (item.GetExifText(stream, &text)) Check(item.GetExif() != nullptr);
    item.LoadIptc(stream);
  }
  if (size < 64 * 1024) {
    std::unique_ptr<CBaseImage> shown = item.GetImage(64, 48, 32, nullptr);
    if (shown) Check(shown->GetWidth() > 0 && shown->GetHeight() > 0);
  }
  return 0;
}
