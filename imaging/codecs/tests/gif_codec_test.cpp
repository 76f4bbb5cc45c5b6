// GIF: the octree quantiser and weighted mapping, the LZW coder checked by
// an independent decoder written here, the codec's exact file layout, the
// giflib-based reader on files made with giflib's own writer, ImageMagick
// as an independent reader and writer, and damaged files.

#include <gtest/gtest.h>

#include <gif_lib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "imaging/codecs/gif_encoder.h"
#include "imaging/codecs/gif_reader.h"
#include "imaging/codecs/lzw_encoder.h"
#include "imaging/codecs/octree_quantizer.h"
#include "imaging/codecs/tests/codec_test_support.h"
#include "imaging/core/stream.h"
#include "imaging/model/image_buffer.h"
#include "testing/test_support.h"

namespace {

using codec_test::Bytes;
using codec_test::EncodeToBytes;
using codec_test::MakePattern;
using codec_test::PixelAt;
using codec_test::SamePixels;

// A 24- or 32-bit image with pixel (x, y) = colours[(x + y * width) % n].
std::unique_ptr<CImageBuffer> ImageOf(int width, int height, int bits,
                                      const std::vector<std::uint32_t>& colours) {
  // The bits argument has to be 24 or 32, and colours must not be empty, since its size is the
  // divisor below.
  auto image = std::make_unique<CImageBuffer>(width, height, bits);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Rows are stepped by the pitch, which may be larger than width * bits / 8.
      BYTE* p = image->GetBits() + y * image->GetPitch() + x * (bits / 8);
      const std::uint32_t c = colours[static_cast<std::size_t>(x + y * width) % colours.size()];
      // Channels are stored blue first, so 0x0A141E becomes the bytes 1E, 14, 0A.
      p[0] = static_cast<BYTE>(c);
      p[1] = static_cast<BYTE>(c >> 8);
      p[2] = static_cast<BYTE>(c >> 16);
      // 0x42 is neither 0 nor 255, so when the round trip test reads back a fourth byte of 255,
      // that value cannot have been carried over from the source.
      if (bits == 32) p[3] = 0x42;
    }
  }
  return image;
}

// ---- A GIF LZW decoder for the tests ---------------------------------------------------

struct LzwTrace {
  // Clear (256) and end (257) codes are recorded too, so tests can check where they fall.
  std::vector<int> codes;
  std::vector<int> widths;  // the width each code was read at
  Bytes pixels;
  // Stays false on each early return; the codes and pixels read up to that point are kept for the
  // test to look at.
  bool ok = false;
};

// Decodes the concatenated sub-block bytes of an image (minimum code size
// 8) the way GIF decoders do.
LzwTrace DecodeLzw(const Bytes& data) {
  LzwTrace trace;
  // Sized for 12-bit codes. Entries 256 and 257 stay empty because those codes are control codes
  // and are handled before any lookup.
  std::vector<Bytes> table(4096);
  for (int i = 0; i < 256; ++i) table[static_cast<std::size_t>(i)] = {static_cast<BYTE>(i)};
  int width = 9;
  int next = 258;
  // A negative value means no code has been read since the last clear, so there is no string to
  // extend yet.
  int previous = -1;
  std::size_t bit = 0;
  for (;;) {
    // A stream that runs out before the end code is a failure, not a quiet finish.
    if (bit + static_cast<std::size_t>(width) > data.size() * 8) return trace;
    int code = 0;
    // Codes are packed from the lowest bit up and may straddle bytes. A 9-bit 256 at the start is
    // the byte 0x00 followed by a 1 in the lowest bit of the next byte.
    for (int i = 0; i < width; ++i, ++bit) {
      if (data[bit / 8] & (1 << (bit % 8))) code |= 1 << i;
    }
    trace.codes.push_back(code);
    trace.widths.push_back(width);
    if (code == 256) {
      // Old strings stay in the table but cannot be reached: with next back at 258, any higher
      // code is refused until its entry has been written again.
      width = 9;
      next = 258;
      previous = -1;
      continue;
    }
    if (code == 257) break;
    Bytes entry;
    if (previous < 0) {
      // The first code after a clear must be a plain byte, as no strings exist yet.
      if (code > 255) return trace;
      entry = table[static_cast<std::size_t>(code)];
    } else {
      if (code < next) {
        entry = table[static_cast<std::size_t>(code)];
      } else if (code == next) {
        // The encoder may use a string right after making it, one step before the decoder has it.
        // Such a string is the previous one plus its own first byte: for pixels 0 0 0 the codes
        // are 0, 258, and 258 is read while next is still 258, giving {0, 0}.
        entry = table[static_cast<std::size_t>(previous)];
        entry.push_back(entry[0]);
      } else {
        return trace;
      }
      // Once 4096 entries exist nothing more is added and the width stays at 12 until a clear
      // arrives.
      if (next < 4096) {
        // The new string is the previous one plus the first byte of the current one, so entry must
        // be settled before this point.
        Bytes added = table[static_cast<std::size_t>(previous)];
        added.push_back(entry[0]);
        table[static_cast<std::size_t>(next++)] = added;
        // The width grows as soon as the next free code no longer fits: after entry 511 is stored,
        // next is 512 and the following code is read at 10 bits.
        if (next == (1 << width) && width < 12) ++width;
      }
    }
    trace.pixels.insert(trace.pixels.end(), entry.begin(), entry.end());
    previous = code;
  }
  // Reached only through the end code. Bits left over after it are ignored.
  trace.ok = true;
  return trace;
}

// Sub-blocks starting at `at`: their bytes joined, their lengths, and the
// position after the terminator.
struct SubBlocks {
  Bytes data;
  std::vector<int> lengths;
  // When terminated is false because a block was cut short, this is the position just after that
  // block's length byte.
  std::size_t end = 0;
  bool terminated = false;
};
// Stops at a zero length byte, at the end of the input, or at a block that claims more bytes than
// remain. Only the first of these sets terminated.
SubBlocks ReadSubBlocks(const Bytes& bytes, std::size_t at) {
  SubBlocks out;
  while (at < bytes.size()) {
    const int n = bytes[at++];
    if (n == 0) {
      out.terminated = true;
      break;
    }
    // Recorded before the bounds check, so a cut block shows up in lengths while its bytes are
    // left out of data.
    out.lengths.push_back(n);
    if (at + static_cast<std::size_t>(n) > bytes.size()) break;
    out.data.insert(out.data.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                    bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += static_cast<std::size_t>(n);
  }
  out.end = at;
  return out;
}

// Passes the width as the pitch as well, so pixels must be packed without padding. The result of
// Compress goes to ok, and whatever bytes were written are returned even when it is false.
Bytes CompressToBytes(CLzwEncoder& lzw, const Bytes& pixels, int width, int height, bool* ok) {
  CMemoryStream stream(nullptr, 0);
  *ok = lzw.Compress(stream, pixels.data(), width, height, width);
  void* block = nullptr;
  const std::int64_t n = stream.GetBuffer(&block);
  // Copied out here because the stream is local and ends with this function.
  return Bytes(static_cast<BYTE*>(block), static_cast<BYTE*>(block) + n);
}

// ---- Quantiser ---------------------------------------------------------------------------

TEST(OctreeQuantizer, OneColourGivesOneEntryAndBlackAfterIt) {
  auto image = ImageOf(4, 3, 24, {0x0A141E});
  CImageBuffer indices(4, 3, 8);
  COctreeQuantizer quantizer;
  ASSERT_TRUE(quantizer.Quantize(*image, indices));
  EXPECT_EQ(quantizer.GetLeafCount(), 1);
  const auto& palette = quantizer.GetPalette();
  // The quantiser's own palette is in red, green, blue order, three bytes an entry, unlike the
  // four-byte entries of the index image checked below.
  EXPECT_EQ(palette[0], 0x0A);
  EXPECT_EQ(palette[1], 0x14);
  EXPECT_EQ(palette[2], 0x1E);
  for (std::size_t i = 3; i < palette.size(); ++i) ASSERT_EQ(palette[i], 0) << i;
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) EXPECT_EQ(PixelAt(indices, x, y)[0], 0);
  }
  // The index image's palette holds the entries as blue, green, red, 0.
  EXPECT_EQ(indices.GetPalette()[0], 0x1E);
  EXPECT_EQ(indices.GetPalette()[2], 0x0A);
}

TEST(OctreeQuantizer, KeepsExactly256DistinctColours) {
  std::vector<std::uint32_t> colours;
  for (std::uint32_t i = 0; i < 256; ++i) {
    // Blue is 255 - i, which alone makes the 256 colours distinct. The 16 x 16 image then holds
    // each of them exactly once, so nothing may be merged.
    colours.push_back(((i * 97) & 0xFF) << 16 | ((i * 13 + 5) & 0xFF) << 8 | (255 - i));
  }
  auto image = ImageOf(16, 16, 32, colours);
  CImageBuffer indices(16, 16, 8);
  COctreeQuantizer quantizer;
  ASSERT_TRUE(quantizer.Quantize(*image, indices));
  EXPECT_EQ(quantizer.GetLeafCount(), 256);
  const auto& palette = quantizer.GetPalette();
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const BYTE* p = PixelAt(*image, x, y);
      // Each pixel's index is looked up in the palette and compared with the source; the crossed
      // subscripts turn red-first entries into blue-first pixels.
      const BYTE* e = &palette[static_cast<std::size_t>(PixelAt(indices, x, y)[0]) * 3];
      ASSERT_EQ(e[0], p[2]);
      ASSERT_EQ(e[1], p[1]);
      ASSERT_EQ(e[2], p[0]);
    }
  }
}

TEST(OctreeQuantizer, The257thColourFoldsTheNewestDeepestNode) {
  // Reds 0 to 255 make 256 leaves under 128 level-7 nodes; (0, 1, 0) joins
  // the node of reds 0 and 1. The newest level-7 node, that of reds 254 and
  // 255, folds into one leaf of their mean.
  COctreeQuantizer quantizer;
  for (int r = 0; r < 256; ++r) quantizer.AddColour(static_cast<BYTE>(r), 0, 0);
  EXPECT_EQ(quantizer.GetLeafCount(), 256);
  quantizer.AddColour(0, 1, 0);
  // The new colour would make 257 leaves; folding two leaves into one brings the count back to
  // 256.
  EXPECT_EQ(quantizer.GetLeafCount(), 256);
  EXPECT_EQ(quantizer.BuildPalette(), 256);
  const auto& p = quantizer.GetPalette();
  auto entry = [&](int i) { return std::vector<int>{p[i * 3], p[i * 3 + 1], p[i * 3 + 2]}; };
  // Entries follow the order of the tree, not the order of adding: (0, 1, 0) came last but sits at
  // 1. It moves the reds from 1 up by one place, so red 253 is found at 254.
  EXPECT_EQ(entry(0), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(entry(1), (std::vector<int>{0, 1, 0}));
  EXPECT_EQ(entry(2), (std::vector<int>{1, 0, 0}));
  EXPECT_EQ(entry(254), (std::vector<int>{253, 0, 0}));
  EXPECT_EQ(entry(255), (std::vector<int>{254, 0, 0}));  // (254 + 255) / 2
  // Red 255 has no entry of its own after the fold, so it maps to the merged leaf at 255.
  EXPECT_EQ(quantizer.MapColour(255, 0, 0), 255);
}

TEST(OctreeQuantizer, ManyColoursStayWithin256Leaves) {
  // The fixed seed makes the same colours on each run, so a failure can be repeated.
  std::mt19937 random(12345);
  COctreeQuantizer quantizer;
  for (int i = 0; i < 20000; ++i) {
    const std::uint32_t c = random();
    quantizer.AddColour(static_cast<BYTE>(c), static_cast<BYTE>(c >> 8), static_cast<BYTE>(c >> 16));
    // Checked after each colour, because the limit has to hold while colours are still being added
    // and not just once the palette is built.
    ASSERT_LE(quantizer.GetLeafCount(), 256);
  }
  EXPECT_GT(quantizer.BuildPalette(), 1);
}

TEST(OctreeQuantizer, NearestColourWeighsGreenThenRedThenBlue) {
  // (150, 150, 150) is 10 away from each entry in one channel: red costs
  // 3 x 100, green 4 x 100, blue 2 x 100.
  auto find = [](COctreeQuantizer& q, int r, int g, int b) {
    // Positions depend on the tree, so the expected entry is found by its colour instead of a
    // fixed index.
    for (int i = 0; i < 256; ++i) {
      const auto& p = q.GetPalette();
      if (p[i * 3] == r && p[i * 3 + 1] == g && p[i * 3 + 2] == b) return i;
    }
    return -1;
  };
  COctreeQuantizer all;
  all.AddColour(160, 150, 150);
  all.AddColour(150, 160, 150);
  all.AddColour(150, 150, 160);
  all.BuildPalette();
  EXPECT_EQ(all.MapColour(150, 150, 150), find(all, 150, 150, 160));

  // With the blue neighbour gone, red at 300 must win over green at 400.
  COctreeQuantizer redGreen;
  redGreen.AddColour(150, 160, 150);
  redGreen.AddColour(160, 150, 150);
  redGreen.BuildPalette();
  EXPECT_EQ(redGreen.MapColour(150, 150, 150), find(redGreen, 160, 150, 150));
  // A colour far from both still goes to its nearest entry, unused black
  // entries included.
  EXPECT_EQ(redGreen.MapColour(0, 0, 0), 2);
}

TEST(OctreeQuantizer, RefusesImagesThatDoNotFit) {
  COctreeQuantizer quantizer;
  CImageBuffer eight(2, 2, 8);
  CImageBuffer indices(2, 2, 8);
  // The sizes agree here, so the refusal comes from the source's 8-bit depth.
  EXPECT_FALSE(quantizer.Quantize(eight, indices));
  // This depth is accepted, but the source is 3 wide and the index image 2.
  CImageBuffer source(3, 2, 24);
  EXPECT_FALSE(quantizer.Quantize(source, indices));
}

// ---- LZW --------------------------------------------------------------------------------------

TEST(LzwEncoder, OneColourStreamStartsWithClearAndEndsWithEnd) {
  CLzwEncoder lzw;
  bool ok = false;
  const Bytes out = CompressToBytes(lzw, Bytes(100, 0), 10, 10, &ok);
  ASSERT_TRUE(ok);
  const SubBlocks blocks = ReadSubBlocks(out, 0);
  const LzwTrace trace = DecodeLzw(blocks.data);
  // Asserted before front() and back(), which need at least one code. A true ok means the end code
  // was read.
  ASSERT_TRUE(trace.ok);
  EXPECT_EQ(trace.codes.front(), 256);
  EXPECT_EQ(trace.codes.back(), 257);
  EXPECT_EQ(trace.pixels, Bytes(100, 0));
}

TEST(LzwEncoder, LongNoisyStreamsClearAndRestartAtNineBits) {
  std::mt19937 random(777);
  const int width = 300;
  const int height = 100;
  Bytes pixels(static_cast<std::size_t>(width) * height);
  // Noise seldom repeats, so a code covers few pixels and nearly each one adds a string. A table
  // has 4096 - 258 = 3838 free codes, so 30000 pixels fill it several times over.
  for (auto& p : pixels) p = static_cast<BYTE>(random());
  CLzwEncoder lzw;
  bool ok = false;
  const Bytes out = CompressToBytes(lzw, pixels, width, height, &ok);
  ASSERT_TRUE(ok);
  const SubBlocks blocks = ReadSubBlocks(out, 0);
  // The encoder keeps its blocks to 254 bytes although a length byte could say 255.
  for (int n : blocks.lengths) ASSERT_LE(n, 254);
  EXPECT_EQ(blocks.end, out.size());  // nothing after the last sub-block
  const LzwTrace trace = DecodeLzw(blocks.data);
  ASSERT_TRUE(trace.ok);
  EXPECT_EQ(trace.pixels, pixels);
  int clears = 0;
  int widest = 0;
  for (std::size_t i = 0; i < trace.codes.size(); ++i) {
    widest = std::max(widest, trace.widths[i]);
    if (trace.codes[i] == 256) {
      ++clears;
      // The opening clear is left out, as it is read at the starting width of 9.
      if (i > 0) {
        EXPECT_EQ(trace.widths[i], 12);  // sent at full width
      }
      if (i + 1 < trace.codes.size()) {
        // DecodeLzw goes back to 9 bits by itself after a clear; that the encoder does the same is
        // shown by the pixels matching above.
        EXPECT_EQ(trace.widths[i + 1], 9);
      }
    }
  }
  // The opening clear counts too, so this asks for at least two restarts within the stream.
  EXPECT_GE(clears, 3);
  EXPECT_EQ(widest, 12);
}

TEST(LzwEncoder, RoundTripsRunsAndPatternsWithPaddedRows) {
  // Rows are read by the pitch; the pad bytes never enter the stream.
  const int width = 37;
  const int height = 23;
  const int pitch = 40;
  // Each row ends in 40 - 37 = 3 pad bytes of 0xEE. Pixel values run from 0 to 6, so a pad byte
  // that got into the stream would be seen in the comparison.
  Bytes image(static_cast<std::size_t>(pitch) * height, 0xEE);
  Bytes expected;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Blocks five wide and three high give runs within a row as well as repeats between rows.
      const BYTE v = static_cast<BYTE>((x / 5 + y / 3) % 7);
      image[static_cast<std::size_t>(y * pitch + x)] = v;
      expected.push_back(v);
    }
  }
  CMemoryStream stream(nullptr, 0);
  CLzwEncoder lzw;
  ASSERT_TRUE(lzw.Compress(stream, image.data(), width, height, pitch));
  void* block = nullptr;
  const std::int64_t n = stream.GetBuffer(&block);
  const Bytes out(static_cast<BYTE*>(block), static_cast<BYTE*>(block) + n);
  const LzwTrace trace = DecodeLzw(ReadSubBlocks(out, 0).data);
  ASSERT_TRUE(trace.ok);
  EXPECT_EQ(trace.pixels, expected);
}

TEST(LzwEncoder, ReportsFailedWrites) {
  // Ten bytes hold at most eight 9-bit codes. As strings grow by one pixel at a time, those cover
  // at most 1 + 2 + ... + 8 = 36 of the 5000 pixels, so a write has to fail.
  Bytes room(10);
  CMemoryStream stream(room.data(), static_cast<std::int64_t>(room.size()));
  Bytes pixels(5000);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<BYTE>(i * 7);
  CLzwEncoder lzw;
  EXPECT_FALSE(lzw.Compress(stream, pixels.data(), 100, 50, 100));
}

// ---- GIF codec (writing) ----------------------------------------------------------------------

TEST(GifCodecWrite, FileLayoutOfAOneColourImage) {
  auto image = ImageOf(3, 2, 24, {0x102030});
  CGifCodec codec;
  std::int64_t result = 0;
  const Bytes file = EncodeToBytes(codec, *image, &result);
  EXPECT_EQ(result, 1);
  // 13 bytes of signature and screen descriptor, 256 x 3 bytes of colour table, then 11 bytes up
  // to the minimum code size. It is an assertion because the slices below would otherwise run past
  // the end.
  ASSERT_GT(file.size(), 13u + 768 + 11);
  // Width and height are stored low byte first. 0xE7 has its top bit set for a global colour
  // table, and its low three bits are 7, for 2^(7 + 1) = 256 entries.
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 13),
            (Bytes{'G', 'I', 'F', '8', '9', 'a', 3, 0, 2, 0, 0xE7, 0, 0}));
  EXPECT_EQ(file[13], 0x10);
  EXPECT_EQ(file[14], 0x20);
  EXPECT_EQ(file[15], 0x30);
  for (std::size_t i = 16; i < 13 + 768; ++i) ASSERT_EQ(file[i], 0) << i;
  const std::size_t at = 13 + 768;
  // The image descriptor: 0x2C, left and top 0, width 3, height 2, then flags of 0 for no local
  // table and no interlace. The final 8 is the minimum code size that starts the pixel data and
  // that DecodeLzw assumes.
  EXPECT_EQ(Bytes(file.begin() + at, file.begin() + at + 11),
            (Bytes{0x2C, 0, 0, 0, 0, 3, 0, 2, 0, 0, 8}));
  const SubBlocks blocks = ReadSubBlocks(file, at + 11);
  ASSERT_TRUE(blocks.terminated);
  // Exactly one byte, the trailer, follows the sub-block terminator.
  ASSERT_EQ(blocks.end + 1, file.size());
  EXPECT_EQ(file.back(), 0x3B);
  const LzwTrace trace = DecodeLzw(blocks.data);
  ASSERT_TRUE(trace.ok);
  EXPECT_EQ(trace.codes.front(), 256);
  EXPECT_EQ(trace.codes.back(), 257);
  EXPECT_EQ(trace.pixels, Bytes(6, 0));
}

TEST(GifCodecWrite, SubBlocksAreAtMost254Bytes) {
  std::mt19937 random(99);
  std::vector<std::uint32_t> colours;
  // At most 200 colours, so the palette has room for them all.
  for (int i = 0; i < 200; ++i) colours.push_back(random() & 0xFFFFFF);
  auto image = ImageOf(64, 64, 32, colours);
  CGifCodec codec;
  const Bytes file = EncodeToBytes(codec, *image);
  const SubBlocks blocks = ReadSubBlocks(file, 13 + 768 + 11);
  ASSERT_TRUE(blocks.terminated);
  // With three or more blocks, the check for full blocks below covers at least two.
  ASSERT_GT(blocks.lengths.size(), 2u);
  for (std::size_t i = 0; i < blocks.lengths.size(); ++i) {
    EXPECT_LE(blocks.lengths[i], 254);
    // Only the last block may be shorter; the ones before it must be filled to 254 bytes.
    if (i + 1 < blocks.lengths.size()) {
      EXPECT_EQ(blocks.lengths[i], 254);
    }
  }
}

TEST(GifCodecWrite, RefusesOtherDepthsAndReportsFailedWrites) {
  CGifCodec codec;
  CMemoryStream sink(nullptr, 0);
  ASSERT_TRUE(codec.Open(nullptr, kCodecWrite, &sink));
  for (int bits : {8, 16}) {
    CImageBuffer image(4, 4, bits);
    EXPECT_EQ(codec.Encode(image, 0), 0) << bits;
  }
  CImageBuffer target(4, 4, 32);
  EXPECT_TRUE(codec.Decode(target));  // decoding is the reader's job

  auto image = MakePattern(32, 32, 24);
  // Each size runs out in a different part: at once, within the signature, at the image
  // descriptor, at the pixel data, and 300 bytes into that data. Encode must return 0 for all of
  // them.
  for (std::int64_t room : {0, 5, 13 + 768, 13 + 768 + 11, 13 + 768 + 11 + 300}) {
    EXPECT_EQ(codec_test::EncodeWithRoom(codec, *image, room), 0) << room;
  }
}

TEST(GifCodecWrite, OpenKeepsThePathAndOwnsTheFile) {
  const auto path = corvala::testing::MakeTempDir("gifopen") / "out.gif";
  CGifCodec codec;
  // With no stream given, the codec opens the path itself, which is why it owns the stream
  // afterwards.
  ASSERT_TRUE(codec.Open(path.c_str(), kCodecWrite, nullptr));
  EXPECT_EQ(codec.GetPath(), path.string());
  EXPECT_TRUE(codec.OwnsStream());
  // The parent directory does not exist, so the file cannot be created and Open has to report it.
  EXPECT_FALSE(codec.Open((path.parent_path() / "missing" / "x.gif").c_str(), kCodecWrite, nullptr));
}

TEST(GifCodecWrite, RoundTripsThroughTheReaderAt24And32Bits) {
  std::vector<std::uint32_t> colours;
  // The multiplier is odd, so the products stay distinct modulo 2^24. These 250 colours fit the
  // palette and the round trip can be held to exact equality.
  for (std::uint32_t i = 0; i < 250; ++i) colours.push_back((i * 0x010305u * 7) & 0xFFFFFF);
  for (int bits : {24, 32}) {
    // None of these widths is a multiple of four, so mixing up width and pitch is likely to show.
    // At width 50 the 550 pixels use all 250 colours.
    for (int width : {1, 3, 50}) {
      SCOPED_TRACE(std::to_string(bits) + " bits, width " + std::to_string(width));
      auto image = ImageOf(width, 11, bits, colours);
      CGifCodec writer;
      const Bytes file = EncodeToBytes(writer, *image);
      CGifReader reader;
      auto back = codec_test::DecodeBytes(reader, file, bits);
      ASSERT_TRUE(back) << reader.GetError();
      EXPECT_TRUE(SamePixels(*image, *back, 3));
      if (bits == 32) {
        // The source held 0x42 here; GIF has no such channel, and the reader fills in 255 where
        // nothing is transparent.
        EXPECT_EQ(PixelAt(*back, 0, 0)[3], 255);
      }
    }
  }
}

// ---- GIF reader ---------------------------------------------------------------------------

// A GIF written with giflib's own encoder.
struct GiflibFrame {
  int screenWidth = 4;
  int screenHeight = 4;
  int left = 0;
  int top = 0;
  int width = 4;
  int height = 4;
  bool interlace = false;
  // The table goes with the frame in place of the screen, so the file then has no global table.
  bool localMap = false;
  // A negative index leaves out the graphics control extension altogether.
  int transparent = -1;
  int background = 0;
  Bytes pixels;  // width x height indices, row order
};

// The output callback for giflib. UserData is the Bytes pointer given to EGifOpen, and a return
// value other than length would count as a failed write.
int WriteToBytes(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

// Colour i of the tables: (i * 3, 255 - i, i * 11) as red, green, blue.
std::uint32_t MapColour(int i) {
  // Colour 4 is (12, 251, 44). Green alone differs for each index, so two indices never share a
  // colour and a wrong index cannot pass for the right one.
  return (static_cast<std::uint32_t>((i * 3) & 0xFF) << 16) | (static_cast<std::uint32_t>(255 - i) << 8) |
         static_cast<std::uint32_t>((i * 11) & 0xFF);
}

// Writes one frame in the order the format needs: version, screen, optional control extension,
// image descriptor, rows, trailer. The pixels must hold width x height indices. A giflib failure
// is recorded as a test failure, but the bytes are still returned.
Bytes MakeGiflibFile(const GiflibFrame& f) {
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, WriteToBytes, &error);
  EXPECT_NE(gif, nullptr);
  if (!gif) return out;
  GifColorType colours[256];
  for (int i = 0; i < 256; ++i) {
    const std::uint32_t c = MapColour(i);
    colours[i].Red = static_cast<GifByteType>(c >> 16);
    colours[i].Green = static_cast<GifByteType>(c >> 8);
    colours[i].Blue = static_cast<GifByteType>(c);
  }
  ColorMapObject* map = GifMakeMapObject(256, colours);
  // Asks for version 89a, which the control extension belongs to. It must come before the screen
  // descriptor, as that call writes the signature.
  EGifSetGifVersion(gif, true);
  EXPECT_EQ(EGifPutScreenDesc(gif, f.screenWidth, f.screenHeight, 8, f.background,
                              f.localMap ? nullptr : map),
            GIF_OK);
  // The extension applies to the image that follows it, so it has to be written before the image
  // descriptor.
  if (f.transparent >= 0) {
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSAL_UNSPECIFIED;
    control.TransparentColor = f.transparent;
    GifByteType extension[4];
    const std::size_t n = EGifGCBToExtension(&control, extension);
    EXPECT_EQ(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), extension), GIF_OK);
  }
  EXPECT_EQ(EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlace,
                             f.localMap ? map : nullptr),
            GIF_OK);
  // EGifPutLine takes a pointer to non-const data while f is const, so the rows are written from a
  // copy.
  Bytes rows = f.pixels;
  auto put = [&](int y) {
    EGifPutLine(gif, rows.data() + static_cast<std::size_t>(y) * f.width, f.width);
  };
  // giflib stores the rows in the order they are handed over; the interlace flag does not reorder
  // them, so the four passes are made here.
  if (f.interlace) {
    // For height 19 the passes send rows 0, 8, 16, then 4, 12, then 2, 6, 10, 14, 18, then the
    // nine odd rows: 3 + 2 + 5 + 9 = 19, each row once.
    const int start[4] = {0, 4, 2, 1};
    const int step[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
      for (int y = start[pass]; y < f.height; y += step[pass]) put(y);
    }
  } else {
    for (int y = 0; y < f.height; ++y) put(y);
  }
  // Closing writes the trailer, so out is complete only after this call.
  EGifCloseFile(gif, &error);
  // giflib keeps its own copies of the table, so this one is still ours to free.
  GifFreeMapObject(map);
  return out;
}

Bytes IndexPattern(int width, int height) {
  Bytes out;
  for (int y = 0; y < height; ++y) {
    // Steps of 7 along a row and 31 down a column make neighbours differ, so shifted pixels or
    // misplaced interlaced rows show up.
    for (int x = 0; x < width; ++x) out.push_back(static_cast<BYTE>((x * 7 + y * 31) & 0xFF));
  }
  return out;
}

TEST(GifReader, ReadsPlainAndInterlacedFramesWithEitherTable) {
  for (bool interlace : {false, true}) {
    for (bool localMap : {false, true}) {
      SCOPED_TRACE(std::string(interlace ? "interlaced" : "plain") + (localMap ? ", local table" : ""));
      GiflibFrame f;
      f.screenWidth = f.width = 13;
      f.screenHeight = f.height = 19;
      f.interlace = interlace;
      f.localMap = localMap;
      f.pixels = IndexPattern(13, 19);
      const Bytes file = MakeGiflibFile(f);
      CGifReader reader;
      auto image = codec_test::DecodeBytes(reader, file, 32);
      ASSERT_TRUE(image) << reader.GetError();
      EXPECT_EQ(reader.GetBitsPerPixel(), 8);
      for (int y = 0; y < 19; ++y) {
        for (int x = 0; x < 13; ++x) {
          const std::uint32_t c = MapColour(f.pixels[static_cast<std::size_t>(y * 13 + x)]);
          const BYTE* p = PixelAt(*image, x, y);
          ASSERT_EQ(p[0], static_cast<BYTE>(c)) << x << "," << y;
          ASSERT_EQ(p[1], static_cast<BYTE>(c >> 8));
          ASSERT_EQ(p[2], static_cast<BYTE>(c >> 16));
          ASSERT_EQ(p[3], 255);
        }
      }
    }
  }
}

TEST(GifReader, FrameInsideALargerScreenWithTransparency) {
  GiflibFrame f;
  f.screenWidth = 6;
  f.screenHeight = 5;
  f.left = 2;
  f.top = 1;
  f.width = 3;
  f.height = 2;
  f.transparent = 5;
  // Differs from the transparent index, so the checks can tell whether the area around the frame
  // is left transparent or painted with the background colour.
  f.background = 9;
  // Two rows of three. The transparent 5s land at (3, 1) and (4, 2) on the screen once the frame
  // offset of (2, 1) is added.
  f.pixels = {1, 5, 2, 3, 4, 5};
  const Bytes file = MakeGiflibFile(f);

  CGifReader reader;
  auto image = codec_test::DecodeBytes(reader, file, 32);
  ASSERT_TRUE(image) << reader.GetError();
  EXPECT_EQ(image->GetWidth(), 6);
  EXPECT_EQ(image->GetHeight(), 5);
  EXPECT_EQ(reader.GetFrameLeft(), 2);
  EXPECT_EQ(reader.GetFrameTop(), 1);
  EXPECT_EQ(reader.GetTransparentIndex(), 5);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 6; ++x) {
      const BYTE* p = PixelAt(*image, x, y);
      const bool inside = x >= 2 && x < 5 && y >= 1 && y < 3;
      const int index = inside ? f.pixels[static_cast<std::size_t>((y - 1) * 3 + (x - 2))] : -1;
      if (!inside || index == 5) {
        // The bitwise or is 0 only when all four bytes are 0, so transparent pixels must have
        // their colour cleared as well as their alpha.
        EXPECT_EQ(p[0] | p[1] | p[2] | p[3], 0) << x << "," << y;
      } else {
        const std::uint32_t c = MapColour(index);
        EXPECT_EQ(p[2], static_cast<BYTE>(c >> 16)) << x << "," << y;
        EXPECT_EQ(p[3], 255);
      }
    }
  }

  // An 8-bit target gets the indices, the transparent index around the
  // frame, and the table in its palette.
  CGifReader reader8;
  auto indices = codec_test::DecodeBytes(reader8, file, 8);
  ASSERT_TRUE(indices);
  EXPECT_EQ(PixelAt(*indices, 0, 0)[0], 5);
  EXPECT_EQ(PixelAt(*indices, 2, 1)[0], 1);
  EXPECT_EQ(PixelAt(*indices, 4, 2)[0], 5);
  // Palette entries take four bytes, blue first. Entry 4 starts at 16, with red 12 at offset 2 and
  // blue 44 at offset 0.
  EXPECT_EQ(indices->GetPalette()[4 * 4 + 2], static_cast<BYTE>(MapColour(4) >> 16));
  EXPECT_EQ(indices->GetPalette()[4 * 4 + 0], static_cast<BYTE>(MapColour(4)));
}

TEST(GifReader, DecodeCanRepeatAndLoadHelperWorks) {
  GiflibFrame f;
  f.pixels = IndexPattern(4, 4);
  const Bytes file = MakeGiflibFile(f);
  Bytes copy = file;
  CMemoryStream stream(copy.data(), static_cast<std::int64_t>(copy.size()));
  CGifReader reader;
  ASSERT_TRUE(reader.Open(nullptr, kCodecRead, &stream));
  CImageBuffer a(4, 4, 24);
  CImageBuffer b(4, 4, 32);
  // Two decodes from one Open, at different depths, must agree; the second may not depend on where
  // the first left the stream.
  ASSERT_TRUE(reader.Decode(a));
  ASSERT_TRUE(reader.Decode(b));
  EXPECT_TRUE(SamePixels(a, b, 3));
  // One column too wide. The reader refuses a target of another size and gives a reason.
  CImageBuffer wrong(5, 4, 32);
  EXPECT_FALSE(reader.Decode(wrong));
  EXPECT_FALSE(reader.GetError().empty());
  CImageBuffer sixteen(4, 4, 16);
  EXPECT_FALSE(reader.Decode(sixteen));
  // The reader only reads: encoding returns 0 and opening for writing fails.
  EXPECT_EQ(reader.Encode(a, 0), 0);
  EXPECT_FALSE(reader.Open(nullptr, kCodecWrite, &stream));

  const auto path = corvala::testing::WriteTempFile("helper.gif", file);
  std::string error;
  auto loaded = LoadGifFirstFrame(path.c_str(), 24, &error);
  ASSERT_TRUE(loaded) << error;
  // The helper has to give the same pixels as the decode from memory above.
  EXPECT_TRUE(SamePixels(a, *loaded, 3));
  EXPECT_FALSE(LoadGifFirstFrame((path.string() + ".missing").c_str(), 24, &error));
  EXPECT_FALSE(error.empty());
}

TEST(GifReader, DamagedFilesFailWithAReason) {
  GiflibFrame f;
  f.pixels = IndexPattern(4, 4);
  const Bytes valid = MakeGiflibFile(f);
  struct Case {
    const char* name;
    Bytes file;
    // Whether Open is expected to succeed. If so, the damage must be reported by Decode instead.
    bool opens;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}, false});
  cases.push_back({"not a GIF", Bytes{'G', 'I', 'F', '9', '9', 'a', 1, 0, 1, 0, 0, 0, 0}, false});
  // The screen descriptor promises a table of 256 colours, but the file ends before it.
  cases.push_back({"screen only", Bytes(valid.begin(), valid.begin() + 13), false});
  {
    Bytes noFrame(valid.begin(), valid.begin() + 13 + 768);
    noFrame.push_back(0x3B);
    cases.push_back({"no frame", noFrame, false});
    // The flag bytes of both the screen and the image are 0, so the pixels have neither a global
    // nor a local table to refer to.
    Bytes noTable = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 2, 0, 0x00, 0, 0,
                     0x2C, 0, 0, 0, 0, 2, 0, 2, 0, 0x00, 2, 2, 0x4C, 0x01, 0, 0x3B};
    cases.push_back({"no colour table", noTable, false});
    Bytes badRecord = noFrame;
    // Replaces the trailer with a byte that starts no known GIF record.
    badRecord.back() = 0x99;
    cases.push_back({"unknown record", badRecord, false});
  }
  // The last six bytes hold the trailer, the sub-block terminator and the end of the pixel data.
  // The headers are intact, so the file still opens.
  cases.push_back({"pixel data cut", Bytes(valid.begin(), valid.end() - 6), true});
  {
    Bytes zero = valid;
    // The frame's width (descriptor at 13 + 768, width at +5).
    zero[13 + 768 + 5] = 0;
    zero[13 + 768 + 6] = 0;
    cases.push_back({"frame of width 0", zero, false});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes copy = c.file;
    CMemoryStream stream(copy.empty() ? nullptr : copy.data(), static_cast<std::int64_t>(copy.size()));
    CGifReader reader;
    const bool opened = reader.Open(nullptr, kCodecRead, &stream);
    EXPECT_EQ(opened, c.opens);
    if (!opened) {
      EXPECT_FALSE(reader.GetError().empty());
      continue;
    }
    // Sized from the reader itself, so a failing Decode cannot be put down to a target that does
    // not fit.
    CImageBuffer target(reader.GetWidth(), reader.GetHeight(), 32);
    EXPECT_FALSE(reader.Decode(target));
    EXPECT_FALSE(reader.GetError().empty());
  }
}

TEST(GifReader, MutatedFilesNeverCrash) {
  std::vector<Bytes> seeds;
  GiflibFrame f;
  f.pixels = IndexPattern(4, 4);
  seeds.push_back(MakeGiflibFile(f));
  // Reuses f, so the second seed adds interlacing, a local table and a control extension to what
  // gets mutated. The third seed comes from our own writer.
  f.screenWidth = f.width = 9;
  f.screenHeight = f.height = 10;
  f.interlace = true;
  f.localMap = true;
  f.transparent = 3;
  f.pixels = IndexPattern(9, 10);
  seeds.push_back(MakeGiflibFile(f));
  CGifCodec writer;
  seeds.push_back(EncodeToBytes(writer, *MakePattern(12, 7, 24)));
  std::uint32_t seed = 0x61F0001;
  for (const Bytes& valid : seeds) {
    for (int bits : {8, 32}) {
      // Three files at two depths make six runs, each with its own seed. The starting seed is
      // fixed, so a failing run can be repeated.
      codec_test::RunMutationLoop(valid, codec_test::CodecReader<CGifReader>(bits), 150, seed++);
    }
  }
}

// ---- ImageMagick --------------------------------------------------------------------------------

TEST(GifImageMagick, OpensEveryFileWeWrite) {
  if (!codec_test::HaveImageMagick()) GTEST_SKIP() << "ImageMagick is not installed";
  const auto dir = corvala::testing::MakeTempDir("gifim");
  std::vector<std::uint32_t> colours;
  // An odd multiplier keeps the 200 colours distinct. They fit the palette, so ImageMagick has to
  // read back exactly the source pixels.
  for (std::uint32_t i = 0; i < 200; ++i) colours.push_back((i * 0x050301u * 3) & 0xFFFFFF);
  for (int bits : {24, 32}) {
    SCOPED_TRACE(bits);
    auto image = ImageOf(23, 17, bits, colours);
    // The expected pixels are always 24-bit, since the fourth byte of a 32-bit source is not kept
    // in the file.
    auto image24 = ImageOf(23, 17, 24, colours);
    const auto path = dir / ("ours" + std::to_string(bits) + ".gif");
    ASSERT_TRUE(codec_test::EncodeToFile<CGifCodec>(*image, path));
    EXPECT_TRUE(codec_test::ImageMagickReadsAs(path, "GIF", *image24));
  }
  // More than 256 colours: ImageMagick reads the file; every pixel is near
  // its source.
  auto many = MakePattern(40, 30, 24);
  const auto path = dir / "many.gif";
  ASSERT_TRUE(codec_test::EncodeToFile<CGifCodec>(*many, path));
  auto read = codec_test::ImageMagickPixels(path, dir / "many.ppm");
  ASSERT_TRUE(read);
  ASSERT_EQ(read->GetWidth(), 40);
  int worst = 0;
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 40; ++x) {
      for (int c = 0; c < 3; ++c) {
        // Tracks the largest difference in any single channel, so one badly mapped pixel is enough
        // to fail where an average would hide it.
        worst = std::max(worst, std::abs(PixelAt(*read, x, y)[c] - PixelAt(*many, x, y)[c]));
      }
    }
  }
  EXPECT_LE(worst, 64);
}

TEST(GifImageMagick, ReadsFilesImageMagickWrites) {
  if (!codec_test::HaveImageMagick()) GTEST_SKIP() << "ImageMagick is not installed";
  const auto dir = corvala::testing::MakeTempDir("gifimread");
  std::vector<std::uint32_t> colours;
  // Forty colours fit a GIF table with room to spare, so the conversion need not lose any and the
  // comparison below can be exact.
  for (std::uint32_t i = 0; i < 40; ++i) colours.push_back((i * 0x061503u) & 0xFFFFFF);
  auto image = ImageOf(21, 14, 24, colours);
  const auto source = codec_test::WritePpm(*image, "gif_source.ppm");
  for (const char* options : {"", "-interlace GIF"}) {
    SCOPED_TRACE(options);
    const auto out = dir / "im.gif";
    // The options are left unquoted so that the shell splits them into separate words, while the
    // paths are quoted. Each round overwrites the same output file.
    ASSERT_EQ(codec_test::Shell("convert " + codec_test::Quote(source) + " " + options + " " +
                                codec_test::Quote(out)),
              0);
    CGifReader reader;
    auto back = codec_test::DecodeBytes(reader, corvala::testing::ReadFileBytes(out), 24);
    ASSERT_TRUE(back) << reader.GetError();
    EXPECT_TRUE(SamePixels(*image, *back, 3));
  }
}

}  // namespace
