// The cover picture of a music file on the input as a file:
// ReadAttachedPicture (the demuxer finds the attached picture, the project
// decodes it to 24-bit rows). A picture that reads has sides within the
// limit and exactly its rows of pixels; a failure leaves the picture as it
// was.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "components/media/attached_picture.h"
#include "fuzz/misc_fuzz_seeds.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = (corvala::fuzz::ScratchDir() / "song.mp3").string();
  if (!corvala::fuzz::WriteFileBytes(path, data, size)) std::abort();
  CAttachedPicture picture;
  picture.width = -1;
  if (ReadAttachedPicture(path, &picture)) {
    if (picture.width <= 0 || picture.height <= 0 || picture.width > kAttachedPictureMaxSide ||
        picture.height > kAttachedPictureMaxSide) {
      std::abort();
    }
    if (picture.pixels.size() != static_cast<std::size_t>(picture.width) * picture.height * 3) std::abort();
  } else if (picture.width != -1 || !picture.pixels.empty()) {
    std::abort();
  }
  if (ReadAttachedPicture(path, nullptr)) std::abort();
  return 0;
}
