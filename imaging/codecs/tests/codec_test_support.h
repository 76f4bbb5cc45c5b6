#pragma once
// Helpers of the image codec tests: pattern images, pixel reads, encoding
// and decoding through memory streams and files, a reference PPM writer and
// the checks against ImageMagick, and the bounded mutation loop that every
// reader goes through.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "imaging/core/stream.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_codec.h"
#include "testing/test_support.h"

namespace codec_test {

using Bytes = std::vector<BYTE>;

// A memory image whose pixel (x, y) has blue x * 37 + y, green y * 53 + 7,
// red (x ^ y) * 29 and, at 32 bits, a fourth byte x + y * 3 + 100 (or 255
// with `opaque`): every pixel differs from its neighbours in every channel.
inline std::unique_ptr<CImageBuffer> MakePattern(int width, int height, int bits,
                                                 bool opaque = false) {
  auto image = std::make_unique<CImageBuffer>(width, height, bits);
  CImageLock lock(*image);
  const int bytes = bits / 8;
  for (int y = 0; y < height; ++y) {
    BYTE* p = lock.Bits() + static_cast<std::int64_t>(y) * image->GetPitch();
    std::fill(p, p + image->GetRowBytes(), BYTE{0xEE});  // pad bytes: not zero on purpose
    for (int x = 0; x < width; ++x, p += bytes) {
      p[0] = static_cast<BYTE>(x * 37 + y);
      if (bytes >= 3) {
        p[1] = static_cast<BYTE>(y * 53 + 7);
        p[2] = static_cast<BYTE>((x ^ y) * 29);
      }
      if (bytes == 4) p[3] = opaque ? 255 : static_cast<BYTE>(x + y * 3 + 100);
    }
  }
  return image;
}

// Pixel bytes of (x, y).
inline const BYTE* PixelAt(CImageBuffer& image, int x, int y) {
  return image.GetBits() + static_cast<std::int64_t>(y) * image.GetPitch() +
         static_cast<std::int64_t>(x) * image.GetBytesPerPixel();
}

// Blue, green, red and fourth byte of a pixel of a 24- or 32-bit image (255
// as the fourth at 24 bits).
inline std::array<int, 4> PixelBgra(CBaseImage& image, int x, int y) {
  CImageLock lock(image);
  const int bytes = image.GetBitsPerPixel() / 8;
  const BYTE* p = lock.Bits() + y * image.GetPitch() + x * bytes;
  return {p[0], p[1], p[2], bytes == 4 ? p[3] : 255};
}

// Pixel bytes of every row of a 24- or 32-bit image, packed.
inline Bytes PixelBytes(CBaseImage& image) {
  Bytes out;
  CImageLock lock(image);
  const int rowBytes = image.GetWidth() * image.GetBitsPerPixel() / 8;
  for (int y = 0; y < image.GetHeight(); ++y) {
    const BYTE* row = lock.Bits() + y * image.GetPitch();
    out.insert(out.end(), row, row + rowBytes);
  }
  return out;
}

// Compares the first `channels` bytes of every pixel, each through `mask`
// (0xF8: the top five bits); reports the first difference.
inline ::testing::AssertionResult SamePixels(CImageBuffer& expected, CImageBuffer& actual,
                                             int channels, BYTE mask = 0xFF) {
  if (expected.GetWidth() != actual.GetWidth() || expected.GetHeight() != actual.GetHeight()) {
    return ::testing::AssertionFailure() << "size " << actual.GetWidth() << "x" << actual.GetHeight()
                                         << ", expected " << expected.GetWidth() << "x"
                                         << expected.GetHeight();
  }
  for (int y = 0; y < expected.GetHeight(); ++y) {
    for (int x = 0; x < expected.GetWidth(); ++x) {
      const BYTE* e = PixelAt(expected, x, y);
      const BYTE* a = PixelAt(actual, x, y);
      for (int c = 0; c < channels; ++c) {
        if ((e[c] & mask) != (a[c] & mask)) {
          return ::testing::AssertionFailure()
                 << "pixel (" << x << ", " << y << ") byte " << c << ": " << int(a[c])
                 << ", expected " << int(e[c]);
        }
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// What the codec writes for `image`, and Encode's result.
inline Bytes EncodeToBytes(CImageCodec& codec, CBaseImage& image, std::int64_t* result = nullptr) {
  CMemoryStream stream(nullptr, 0);
  EXPECT_TRUE(codec.Open(nullptr, kCodecWrite, &stream));
  const std::int64_t r = codec.Encode(image, 0);
  if (result) *result = r;
  void* block = nullptr;
  const std::int64_t written = stream.GetBuffer(&block);
  const BYTE* p = static_cast<const BYTE*>(block);
  return Bytes(p, p + written);
}

// Writes `image` to the file at `path` through a new codec of the type,
// which closes the file when it goes: success when Open succeeded and Encode
// returned 1.
template <typename Codec>
::testing::AssertionResult EncodeToFile(CBaseImage& image, const std::filesystem::path& path) {
  Codec codec;
  if (!codec.Open(path.c_str(), kCodecWrite, nullptr)) {
    return ::testing::AssertionFailure() << "cannot open " << path << " for writing";
  }
  const std::int64_t result = codec.Encode(image, 0);
  if (result != 1) return ::testing::AssertionFailure() << "Encode returned " << result;
  return ::testing::AssertionSuccess();
}

// Encode's result when the stream takes only `room` bytes.
inline std::int64_t EncodeWithRoom(CImageCodec& codec, CBaseImage& image, std::int64_t room) {
  Bytes block(static_cast<std::size_t>(room) + 1);
  CMemoryStream stream(block.data(), room);
  EXPECT_TRUE(codec.Open(nullptr, kCodecWrite, &stream));
  return codec.Encode(image, 0);
}

// Opens `codec` on the bytes and decodes into a new image of `bits` bits
// (0: the codec's own depth). Null when Open, the allocation or Decode
// fails.
inline std::unique_ptr<CImageBuffer> DecodeBytes(CImageCodec& codec, const Bytes& bytes, int bits,
                                                 bool* opened = nullptr) {
  Bytes copy = bytes;  // the stream reads a caller block and may not pass its end
  CMemoryStream stream(copy.empty() ? nullptr : copy.data(), static_cast<std::int64_t>(copy.size()));
  const bool ok = codec.Open(nullptr, kCodecRead, &stream);
  if (opened) *opened = ok;
  if (!ok) return nullptr;
  const int depth = bits != 0 ? bits : codec.GetBitsPerPixel();
  auto image = std::make_unique<CImageBuffer>(codec.GetWidth(), codec.GetHeight(), depth);
  if (!image->GetBits() || !codec.Decode(*image)) return nullptr;
  return image;
}

inline void PutLe16(Bytes& out, unsigned v) {
  out.push_back(static_cast<BYTE>(v));
  out.push_back(static_cast<BYTE>(v >> 8));
}
inline void PutLe32(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(v >> (8 * i)));
}
inline void SetLe16(Bytes& out, std::size_t at, unsigned v) {
  out[at] = static_cast<BYTE>(v);
  out[at + 1] = static_cast<BYTE>(v >> 8);
}
inline void SetLe32(Bytes& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<BYTE>(v >> (8 * i));
}

// ---- ImageMagick --------------------------------------------------------------------

inline bool HaveImageMagick() {
  return corvala::testing::HaveTool("identify") && corvala::testing::HaveTool("compare") &&
         corvala::testing::HaveTool("convert");
}

inline std::string Quote(const std::filesystem::path& path) {
  std::string out = "'";
  for (char c : path.string()) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// Runs a shell command line; its exit status.
inline int Shell(const std::string& command) {
  return corvala::testing::RunProcess("/bin/sh", {"-c", command});
}

// The pixels of a 24- or 32-bit image as a binary PPM (red, green, blue).
inline std::filesystem::path WritePpm(CImageBuffer& image, const std::string& name) {
  std::string data = "P6\n" + std::to_string(image.GetWidth()) + " " +
                     std::to_string(image.GetHeight()) + "\n255\n";
  for (int y = 0; y < image.GetHeight(); ++y) {
    for (int x = 0; x < image.GetWidth(); ++x) {
      const BYTE* p = PixelAt(image, x, y);
      data.push_back(static_cast<char>(p[2]));
      data.push_back(static_cast<char>(p[1]));
      data.push_back(static_cast<char>(p[0]));
    }
  }
  return corvala::testing::WriteTempFile(name, data);
}

// Reads a binary PPM into a 24-bit image (null when it is not one).
inline std::unique_ptr<CImageBuffer> ReadPpm(const std::filesystem::path& path) {
  const Bytes bytes = corvala::testing::ReadFileBytes(path);
  int w = 0;
  int h = 0;
  int max = 0;
  int consumed = 0;
  const std::string head(bytes.begin(), bytes.begin() + std::min<std::size_t>(bytes.size(), 64));
  if (std::sscanf(head.c_str(), "P6 %d %d %d%n", &w, &h, &max, &consumed) != 3 || max != 255) {
    return nullptr;
  }
  const std::size_t start = static_cast<std::size_t>(consumed) + 1;
  if (bytes.size() < start + static_cast<std::size_t>(w) * h * 3) return nullptr;
  auto image = std::make_unique<CImageBuffer>(w, h, 24);
  const BYTE* s = bytes.data() + start;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x, s += 3) {
      BYTE* p = image->GetBits() + static_cast<std::int64_t>(y) * image->GetPitch() + x * 3;
      p[0] = s[2];
      p[1] = s[1];
      p[2] = s[0];
    }
  }
  return image;
}

// ImageMagick's own reading of `file` as a 24-bit image, converted through
// the PPM file `ppm` (rows in the file's stated order with `autoOrient`);
// null when convert fails or gives no PPM.
inline std::unique_ptr<CImageBuffer> ImageMagickPixels(const std::filesystem::path& file,
                                                       const std::filesystem::path& ppm,
                                                       bool autoOrient = false) {
  const std::string orient = autoOrient ? " -auto-orient " : " ";
  if (Shell("convert " + Quote(file) + orient + Quote(ppm)) != 0) return nullptr;
  return ReadPpm(ppm);
}

// Whether ImageMagick opens `file` (as a format whose name starts with
// `format`, e.g. "BMP" for BMP3) at the size of `expected` and finds its
// pixels equal to those of `expected` (first three bytes). The pixels are
// taken in the file's stated row order (-auto-orient).
inline ::testing::AssertionResult ImageMagickReadsAs(const std::filesystem::path& file,
                                                     const std::string& format,
                                                     CImageBuffer& expected) {
  const auto stem = corvala::testing::TestRoot() / ("im_" + file.filename().string());
  const auto info = stem.string() + ".txt";
  if (Shell("identify -format '%m %w %h' " + Quote(file) + " > " + Quote(info)) != 0) {
    return ::testing::AssertionFailure() << "identify cannot read " << file;
  }
  const Bytes text = corvala::testing::ReadFileBytes(info);
  const std::string said(text.begin(), text.end());
  const std::string size =
      " " + std::to_string(expected.GetWidth()) + " " + std::to_string(expected.GetHeight());
  if (said.rfind(format, 0) != 0 || said.size() < size.size() ||
      said.substr(said.size() - size.size()) != size) {
    return ::testing::AssertionFailure() << "identify says '" << said << "', expected '" << format
                                         << "..." << size << "'";
  }
  auto read = ImageMagickPixels(file, stem.string() + ".ppm", /*autoOrient=*/true);
  if (!read) return ::testing::AssertionFailure() << "convert gives no PPM from " << file;
  return SamePixels(expected, *read, 3);
}

// ---- Corrupt inputs -------------------------------------------------------------------

// A reader under test: opens and, when that succeeds, decodes the bytes
// (allocating the target only for pictures of sensible size). Must never
// crash or throw; returns whether the whole read succeeded.
using ReadBytesFn = std::function<bool(const Bytes&)>;

// Runs `read` over every truncation of `valid` and over `rounds` mutations
// made with a fixed seed: a few bytes overwritten, a byte range duplicated or
// cut, header fields set to extremes. The point is that nothing crashes or
// reads out of bounds (the sanitizer build checks the latter).
inline void RunMutationLoop(const Bytes& valid, const ReadBytesFn& read, int rounds,
                            std::uint32_t seed) {
  for (std::size_t n = 0; n < valid.size(); ++n) {
    read(Bytes(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(n)));
  }
  std::mt19937 random(seed);
  auto pick = [&](std::size_t limit) {
    return limit == 0 ? 0 : static_cast<std::size_t>(random() % limit);
  };
  static constexpr BYTE kExtremes[] = {0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF};
  for (int round = 0; round < rounds; ++round) {
    Bytes bytes = valid;
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits && !bytes.empty(); ++e) {
      switch (random() % 5) {
        case 0:  // a random byte anywhere
          bytes[pick(bytes.size())] = static_cast<BYTE>(random());
          break;
        case 1:  // an extreme value in the first 160 bytes (the headers)
          bytes[pick(std::min<std::size_t>(bytes.size(), 160))] = kExtremes[random() % 6];
          break;
        case 2: {  // cut the tail
          bytes.resize(pick(bytes.size()));
          break;
        }
        case 3: {  // cut a range out of the middle
          const std::size_t at = pick(bytes.size());
          const std::size_t count = std::min(bytes.size() - at, pick(64) + 1);
          bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                      bytes.begin() + static_cast<std::ptrdiff_t>(at + count));
          break;
        }
        default: {  // duplicate a range
          const std::size_t at = pick(bytes.size());
          const std::size_t count = std::min(bytes.size() - at, pick(64) + 1);
          Bytes copy(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                     bytes.begin() + static_cast<std::ptrdiff_t>(at + count));
          bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), copy.begin(), copy.end());
          break;
        }
      }
    }
    read(bytes);
  }
}

// The reader of RunMutationLoop for a CImageCodec: open, then decode into a
// target of `bits` bits when the picture has at most 1 << 20 pixels.
template <typename Codec>
ReadBytesFn CodecReader(int bits) {
  return [bits](const Bytes& bytes) {
    Codec codec;
    Bytes copy = bytes;
    CMemoryStream stream(copy.empty() ? nullptr : copy.data(), static_cast<std::int64_t>(copy.size()));
    if (!codec.Open(nullptr, kCodecRead, &stream)) return false;
    if (static_cast<std::int64_t>(codec.GetWidth()) * codec.GetHeight() > (1 << 20)) return false;
    CImageBuffer target(codec.GetWidth(), codec.GetHeight(), bits);
    return codec.Decode(target);
  };
}

}  // namespace codec_test
