#pragma once
// What the image codec fuzz targets share: the size bound of the pictures
// they decode, a memory stream over a private copy of the input, the
// Open-then-Decode round of the simple codecs, and a per-process file for
// the readers that take only paths.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/stream.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_codec.h"

namespace image_fuzz {

using Bytes = std::vector<BYTE>;

// Pictures of more pixels than 4096 x 4096 are not decoded: a few bytes
// may announce a huge picture, and the fuzzer is after faults, not
// allocation sizes. Any side the formats allow is taken (a 65535 x 1 picture
// is decoded).
constexpr std::int64_t kMaxPixels = std::int64_t{4096} * 4096;

inline bool TooLarge(std::int64_t width, std::int64_t height) {
  return width > kMaxPixels || height > kMaxPixels || width * height > kMaxPixels;
}

inline bool SizeFits(std::int64_t width, std::int64_t height) {
  return width >= 1 && height >= 1 && !TooLarge(width, height);
}

// A heap copy of exactly the input's bytes: the stream reads a caller block,
// and the sanitizer sees any read past its end.
inline Bytes CopyOf(const std::uint8_t* data, std::size_t size) { return Bytes(data, data + size); }

// A memory stream over `bytes` (which outlives it).
inline std::unique_ptr<CMemoryStream> StreamOver(Bytes& bytes) {
  return std::make_unique<CMemoryStream>(bytes.empty() ? nullptr : bytes.data(),
                                         static_cast<std::int64_t>(bytes.size()));
}

// A fresh codec opened on the bytes and decoded into an image of the
// reported size at each depth (depths below 16 only for files of 8 bits or
// less, as the codecs take them).
template <typename Codec>
void DecodeAtDepths(const std::uint8_t* data, std::size_t size, std::initializer_list<int> depths) {
  Bytes bytes = CopyOf(data, size);
  for (int depth : depths) {
    auto stream = StreamOver(bytes);
    Codec codec;
    if (!codec.Open(nullptr, kCodecRead, stream.get())) return;
    if (!SizeFits(codec.GetWidth(), codec.GetHeight())) return;
    if (depth < 16 && codec.GetBitsPerPixel() > 8) continue;
    CImageBuffer target(codec.GetWidth(), codec.GetHeight(), depth);
    if (!target.GetBits()) continue;
    codec.Decode(target);
  }
}

// A file of this process in $TMPDIR (or /tmp) that each input is written
// to, for the readers that open files by path; removed when the process
// ends normally.
class CFuzzFile {
 public:
  explicit CFuzzFile(const char* name) {
    const char* dir = std::getenv("TMPDIR");
    m_path = std::string(dir && *dir ? dir : "/tmp") + "/corvala_fuzz_" + name + "_" +
             std::to_string(static_cast<long>(getpid()));
  }
  ~CFuzzFile() { std::remove(m_path.c_str()); }
  CFuzzFile(const CFuzzFile&) = delete;
  CFuzzFile& operator=(const CFuzzFile&) = delete;

  // Replaces the file's contents; false when it cannot be written.
  bool Write(const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(m_path.c_str(), "wb");
    if (!file) return false;
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
  }
  const char* Path() const { return m_path.c_str(); }

 private:
  std::string m_path;
};

}  // namespace image_fuzz
