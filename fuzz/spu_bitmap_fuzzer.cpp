// Bitmaps into subpicture units: the input as a .bmp file, and its first
// 16 bytes as an in-memory header (width, height, planes, bit count) over
// the rest as pixels. Every unit stays within the 53,220 bytes, is even,
// points its control sequence inside itself, and its packs hand out the
// unit whole.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "dvdformat/streams/subpicture_builder.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

std::string FilePath() {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/spu_bitmap." + std::to_string(getpid()) +
         ".bmp";
}

void CheckUnit(CSubpictureBuilder& builder, int packs) {
  const int size = builder.UnitSize();
  const std::uint8_t* u = builder.Unit();
  Check(size > 0 && size <= CSubpictureBuilder::kMaxUnitSize && size % 2 == 0);
  Check(((u[0] << 8) | u[1]) == size);
  const int control = (u[2] << 8) | u[3];
  Check(control >= 4 && control + 22 < size);
  Check(packs == CSubpictureBuilder::PackCount(size));
  std::vector<std::uint8_t> pack(2048, 0);
  int made = 0;
  while (builder.NextPack(pack.data(), 12345678)) ++made;
  Check(made == packs);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = FilePath();
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  CSubpictureBuilder builder;
  builder.tvSystem = size % 2 == 0 ? 0 : 1;
  CheckUnit(builder, builder.BuildUnit(path.c_str(), nullptr, nullptr, 0x22220F00, 0, 0, true, 0));
  if (size >= 16) {
    BITMAPINFOHEADER header;
    header.biSize = 40;
    std::int16_t width = 0, height = 0;
    std::memcpy(&width, data, 2);
    std::memcpy(&height, data + 2, 2);
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = data[4];
    header.biBitCount = data[5];
    // The pixels the header asks for must be there: in-memory bitmaps come
    // from the caller with their size known.
    const long w = width < 0 ? -width : width;
    const long h = height < 0 ? -height : height;
    const std::size_t need = static_cast<std::size_t>(w * h) * (data[5] / 8u);
    if (need <= size - 16) {
      CheckUnit(builder, builder.BuildUnit(nullptr, &header, data + 16, 0x22220F00, 3, 5, data[6] & 1, 0));
    }
  }
  std::remove(path.c_str());
  return 0;
}
