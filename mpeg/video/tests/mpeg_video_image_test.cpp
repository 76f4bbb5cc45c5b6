// The decoder's output into the program's images: every kind of image gets
// the bytes of the raw-target path, and images that do not fit are refused
// before anything is read or written (guard bytes around every target).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/my_error.h"
#include "imaging/model/display_surface.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/surface_image.h"
#include "imaging/model/yuv_image.h"
#include "mpeg/video/mpeg_video_decoder.h"
#include "mpeg/video/tests/mpeg_video_test_support.h"
#include "testing/test_support.h"

namespace {

// Not zero, so that black pixels written as 0 can be told from bytes that were never touched.
constexpr std::uint8_t kFill = 0xA5;
// Bytes on each side of the pixels; an overrun of up to this length still lands in owned memory
// and shows as a changed fill byte.
constexpr std::size_t kGuard = 64;

// A display surface over guarded memory: `bytes` of pixels with kGuard
// bytes of kFill on either side.
class CGuardedSurface : public IDisplaySurface {
 public:
  CGuardedSurface(int width, int height, std::int64_t pitch, int bits, DWORD fourCC, bool overlay,
                  std::size_t bytes)
      : memory(bytes + 2 * kGuard, kFill) {
    desc.width = width;
    desc.height = height;
    desc.pitch = pitch;
    desc.bitsPerPixel = bits;
    desc.fourCC = fourCC;
    desc.isOverlay = overlay;
  }
  SurfaceDescription Describe() const override { return desc; }
  // A failed lock returns before it counts or sets the out-parameters. A successful one hands out
  // the address just past the front guard, so the pixels start at index kGuard of memory.
  HRESULT Lock(BYTE** bits, std::int64_t* pitch) override {
    if (failLock) return E_FAIL;
    ++locks;
    *bits = memory.data() + kGuard;
    *pitch = desc.pitch;
    return S_OK;
  }
  HRESULT Unlock() override {
    ++unlocks;
    return S_OK;
  }
  bool IsLost() const override { return false; }
  HRESULT Restore() override { return S_OK; }
  // Blt and ColorFill fail, which leaves Lock as the only way to reach the pixels; the lock counts
  // therefore cover all access.
  HRESULT Blt(const RECT*, IDisplaySurface&, const RECT*) override { return E_FAIL; }
  HRESULT ColorFill(const RECT*, DWORD) override { return E_FAIL; }

  SurfaceDescription desc;
  std::vector<BYTE> memory;
  bool failLock = false;
  int locks = 0;
  int unlocks = 0;
};

enum class EKind { kRgb32, kRgb24, kRgb32Surface, kYuv420, kYuy2Overlay, kYuy2Plain, kYv12, kYv12Tight };

// An image and the guarded bytes behind it.
struct SImageTarget {
  // Being a unique_ptr, it makes the struct move-only. That matters for memory images, whose image
  // points into the vector below: a move keeps the vector's heap block, whereas a copy would leave
  // the image pointing at the old one.
  std::unique_ptr<CBaseImage> image;
  std::vector<std::uint8_t> memory;  // memory images over caller bytes
  // Borrowed: the image owns the surface, so this pointer is valid only as long as the image
  // lives. It is null for memory and planar images.
  CGuardedSurface* surface = nullptr;
  std::int64_t pitch = 0;

  // The guarded bytes (memory images and surfaces) or the plane block.
  std::vector<std::uint8_t> Bytes() const {
    // Returns a copy, so a result kept from before a call serves as a snapshot to compare with
    // afterwards. A surface is tried first, then caller memory; what remains must be a planar
    // image, and the unchecked cast below depends on that.
    if (surface != nullptr) return surface->memory;
    if (!memory.empty()) return memory;
    auto* planar = static_cast<CYuvImage*>(image.get());
    return std::vector<std::uint8_t>(planar->GetBlock(), planar->GetBlock() + planar->GetImageSize());
  }
  // Offset of the first pixel in Bytes().
  std::size_t Offset() const { return image->GetFormat() == kImageFormatYuvMemory ? 0 : kGuard; }
};

// The memory gets its final size before the image is given a pointer into it. Resizing the vector
// later would leave the image with a dangling pointer.
SImageTarget MemoryImage(int width, int height, int bits) {
  SImageTarget t;
  t.pitch = CImageBuffer::RowBytesFor(width, bits);
  t.memory.assign(static_cast<std::size_t>(t.pitch * height) + 2 * kGuard, kFill);
  t.image = CImageBufferOnBits(width, height, bits, t.memory.data() + kGuard);
  return t;
}

// The buffer is sized from the given pitch, even when that pitch is too short for the width. A
// writer that ignored the pitch would then run into the rear guard.
SImageTarget SurfaceImage(int width, int height, std::int64_t pitch, int bits, DWORD fourCC, bool overlay) {
  SImageTarget t;
  t.pitch = pitch;
  std::size_t bytes = static_cast<std::size_t>(pitch * height);
  // YV12 adds two chroma planes of half height at half the pitch. For 176 x 144 at pitch 208 that
  // is 29952 bytes of luma plus 2 * 72 * 104 = 14976 of chroma, 44928 in all.
  if (fourCC == kFourCCYv12) {
    bytes += static_cast<std::size_t>(2 * (height / 2) * (pitch / 2));
  }
  auto surface = std::make_unique<CGuardedSurface>(width, height, pitch, bits, fourCC, overlay, bytes);
  // Taken before the move below, after which the local pointer is empty and the image is the
  // owner.
  t.surface = surface.get();
  // A zero fourCC stands for an RGB surface here; every other value builds a YUV surface image.
  if (fourCC == 0) {
    t.image = std::make_unique<CRgbSurfaceImage>(std::move(surface));
  } else {
    t.image = std::make_unique<CYuvSurfaceImage>(std::move(surface));
  }
  return t;
}

SImageTarget PlanarImage(int width, int height, int subType) {
  SImageTarget t;
  auto image = std::make_unique<CYuvImage>(width, height, subType);
  // The whole block is filled, all planes included, so that a later comparison shows any byte
  // written.
  std::memset(image->GetBlock(), kFill, static_cast<std::size_t>(image->GetImageSize()));
  t.pitch = width;
  t.image = std::move(image);
  return t;
}

// Padded pitches leave unused bytes at the end of each row, which must keep their fill; tight ones
// leave none. For a width of 176 the RGB surface has 768 bytes per row, of which 704 are pixels,
// while the plain YUY2 surface has exactly 352.
SImageTarget MakeTarget(EKind kind, int width, int height) {
  switch (kind) {
    case EKind::kRgb32: return MemoryImage(width, height, 32);
    case EKind::kRgb24: return MemoryImage(width, height, 24);
    case EKind::kRgb32Surface: return SurfaceImage(width, height, 4 * width + 64, 32, 0, false);
    case EKind::kYuv420: return PlanarImage(width, height, kLayoutYuv420);
    case EKind::kYuy2Overlay: return SurfaceImage(width, height, 2 * width + 32, 16, kFourCCYuy2, true);
    case EKind::kYuy2Plain: return SurfaceImage(width, height, 2 * width, 16, kFourCCYuy2, false);
    case EKind::kYv12: return SurfaceImage(width, height, width + 32, 12, kFourCCYv12, true);
    case EKind::kYv12Tight: return SurfaceImage(width, height, width, 12, kFourCCYv12, true);
  }
  // Reached only for a value outside the enumeration; the result then has no image.
  return {};
}

// The output format and pitch that give the same bytes through the raw
// path; YV12 has no raw form and is built by YV12Layout.
struct SRawForm {
  int format;
  int pitch;  // SetOutputScale's pitch
};

// Both YV12 kinds use the planar format, and their expected bytes come from the raw decoder's
// planes instead of its target. The default case covers the two 32-bit kinds, in memory and on a
// surface.
SRawForm RawFormOf(EKind kind, int width) {
  switch (kind) {
    case EKind::kRgb24: return {kOutputRgb24, 3 * width};  // a pitch below 4 x width selects 24 bits
    case EKind::kYuv420:
    case EKind::kYv12:
    case EKind::kYv12Tight: return {kOutputPlanar, 0};
    case EKind::kYuy2Overlay:
    case EKind::kYuy2Plain: return {kOutputYuy2, 0};
    default: return {kOutputRgb32, 0};
  }
}

bool IsYv12(EKind kind) { return kind == EKind::kYv12 || kind == EKind::kYv12Tight; }

// A YV12 surface written by hand: Y rows at the pitch, then the Cr rows and
// then the Cb rows at half the pitch.
void YV12Layout(std::uint8_t* out, std::uint8_t* const planes[3], int width, int height, std::int64_t pitch) {
  for (int row = 0; row < height; ++row) {
    // Source rows are packed at the width and target rows stand at the pitch. Only width bytes are
    // copied, so the padding keeps its fill in the expected bytes, and a decoder that wrote into
    // the padding would fail the comparison.
    std::memcpy(out + row * pitch, planes[0] + row * width, static_cast<std::size_t>(width));
  }
  // Chroma starts after height full rows of the luma pitch, padding included: 144 * 208 = 29952
  // bytes in at pitch 208. Each chroma plane then takes 72 * 104 = 7488 bytes.
  std::uint8_t* chroma = out + height * pitch;
  for (int plane : {2, 1}) {
    for (int row = 0; row < height / 2; ++row) {
      std::memcpy(chroma + row * (pitch / 2), planes[plane] + row * (width / 2), static_cast<std::size_t>(width / 2));
    }
    chroma += (height / 2) * (pitch / 2);
  }
}

const char* KindName(EKind kind) {
  switch (kind) {
    case EKind::kRgb32: return "rgb32";
    case EKind::kRgb24: return "rgb24";
    case EKind::kRgb32Surface: return "rgb32 surface";
    case EKind::kYuv420: return "yuv420";
    case EKind::kYuy2Overlay: return "yuy2 overlay";
    case EKind::kYuy2Plain: return "yuy2 plain surface";
    case EKind::kYv12: return "yv12";
    case EKind::kYv12Tight: return "yv12 pitch = width";
  }
  return "?";
}

// Streams for these tests are encoded by ffmpeg. A skip in SetUp also keeps the test body from
// running, so Make can rely on both the tool and m_dir.
class MpegVideoImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!corvala::testing::HaveTool("ffmpeg")) {
      GTEST_SKIP() << "ffmpeg is not installed";
    }
    m_dir = corvala::testing::MakeTempDir("image");
  }

  // Encodes seven 176 x 144 pictures with the given output options and returns the stream's bytes.
  // The name keeps the files of several streams apart in the one directory. The checks are EXPECT
  // because a fatal ASSERT cannot be used in a function that returns a value.
  std::vector<std::uint8_t> Make(const std::string& name, std::vector<std::string> args) {
    const auto source = m_dir / (name + ".yuv");
    const auto stream = m_dir / (name + ".mpv");
    EXPECT_TRUE(mpegtest::MakeSource(source, 176, 144, 7));
    std::vector<std::string> encode = {"-f", "rawvideo", "-pix_fmt", "yuv420p", "-s", "176x144", "-i",
                                       source.string()};
    encode.insert(encode.end(), args.begin(), args.end());
    encode.push_back(stream.string());
    EXPECT_TRUE(mpegtest::RunFfmpeg(encode));
    return mpegtest::ReadBytes(stream);
  }

  std::filesystem::path m_dir;
};

// Runs two decoders in step over the same stream, one writing to raw memory and one to an image,
// and compares the complete buffers after every picture. It does so for both levels, for every
// kind of image, and in display and decode order.
TEST_F(MpegVideoImageTest, ImagesGetTheBytesOfTheRawPath) {
  struct SStream {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  const SStream streams[] = {
      {"progressive", Make("progressive", {"-c:v", "mpeg1video", "-q:v", "4", "-bf", "2", "-g", "6", "-f",
                                           "mpeg1video"})},
      // Interlaced: the display path blends the fields first.
      {"interlaced", Make("interlaced", {"-c:v", "mpeg2video", "-b:v", "800k", "-bf", "1", "-g", "6", "-flags",
                                         "+ilme+ildct", "-f", "mpeg2video"})},
  };
  const EKind kinds[] = {EKind::kRgb32,       EKind::kRgb24,      EKind::kRgb32Surface, EKind::kYuv420,
                         EKind::kYuy2Overlay, EKind::kYuy2Plain, EKind::kYv12,         EKind::kYv12Tight};
  for (const SStream& stream : streams) {
    for (const int level : {0, 1}) {
      for (const EKind kind : kinds) {
        for (const bool displayOrder : {true, false}) {
          if (!displayOrder && kind == EKind::kRgb24) {
            continue;  // refused (below)
          }
          SCOPED_TRACE(std::string(stream.name) + " level " + std::to_string(level) + " " + KindName(kind) +
                       (displayOrder ? " display order" : " decode order"));
          // Each decoder has a source of its own, since reading moves the source's position.
          CMemoryVideoSource rawSource(stream.bytes);
          CMemoryVideoSource imageSource(stream.bytes);
          CMpegVideoDecoder raw(rawSource, level);
          CMpegVideoDecoder decoder(imageSource, level);
          const SRawForm form = RawFormOf(kind, raw.outputWidth);
          raw.SetOutputScale(0, form.format, form.pitch);
          // The image decides what is written, not the format given here.
          decoder.SetOutputScale(0, kOutputRgb32, 0);
          // Read after SetOutputScale, and used for both the targets and the scratch planes.
          const int width = decoder.outputWidth;
          const int height = decoder.outputHeight;
          SImageTarget target = MakeTarget(kind, width, height);
          SImageTarget second = MakeTarget(kind, width, height);
          const std::vector<std::uint8_t> initial = target.Bytes();
          // Starts as a copy of the untouched target, so guards and row padding are part of every
          // comparison.
          std::vector<std::uint8_t> expected = initial;
          // Two bytes per pixel is more than 4:2:0 planes need: 50688 bytes against 38016 at 176 x
          // 144. Only the YV12 kinds write here.
          std::vector<std::uint8_t> scratch(static_cast<std::size_t>(width) * height * 2);
          // For the other kinds the raw decoder writes straight into the expected bytes, at the
          // same offset and pitch as the image's pixels, so no conversion in the test stands
          // between the two results.
          const SOutputTarget rawTarget =
              IsYv12(kind) ? SOutputTarget{scratch.data(), width}
                           : SOutputTarget{expected.data() + target.Offset(), target.pitch};
          int pictures = 0;
          try {
            // The raw decoder moves first and the image decoder must follow with a picture of its
            // own. The end of the stream may arrive as EMyFileEnd, which is caught below as a
            // normal end; an end that comes too early shows in the picture count.
            while (raw.NextPicture(0, false) == 1) {
              ASSERT_EQ(decoder.NextPicture(0, false), 1);
              if (displayOrder) {
                raw.DecodeForDisplay(rawTarget, true);
                ASSERT_EQ(decoder.DecodeForDisplay(*target.image, true), S_OK);
              } else {
                raw.DecodeToImage(rawTarget);
                ASSERT_EQ(decoder.DecodeToImage(*target.image), S_OK);
              }
              // Done after decoding, from the planes that belong to the chosen order:
              // displayPlanes for the display picture, writePlanes for the picture in decode
              // order.
              if (IsYv12(kind)) {
                YV12Layout(expected.data() + kGuard, displayOrder ? raw.displayPlanes : raw.writePlanes, width,
                           height, target.pitch);
              }
              ASSERT_EQ(target.Bytes(), expected) << "picture " << pictures;
              if (displayOrder) {
                // OutputPicture hands out the same display picture again.
                ASSERT_EQ(decoder.OutputPicture(*second.image), S_OK);
                ASSERT_EQ(second.Bytes(), expected) << "picture " << pictures;
              }
              ++pictures;
            }
          } catch (const EMyFileEnd&) {
          }
          // Make encodes seven pictures, and all must come out, including the last one in display
          // order.
          EXPECT_EQ(pictures, 7);
          // Two decoders that both wrote nothing would agree on every picture; this rules that
          // out.
          EXPECT_NE(target.Bytes(), initial);
          if (target.surface != nullptr) {
            // Exactly one lock and one unlock for each picture. The OutputPicture calls do not
            // count here because the second target has its own surface.
            EXPECT_EQ(target.surface->locks, pictures);
            EXPECT_EQ(target.surface->unlocks, pictures);
          }
        }
      }
    }
  }
}

// A stream with a sequence header but no coded picture. It is built in memory, so the tests that
// use it run without ffmpeg.
std::vector<std::uint8_t> HeaderOnly(int width, int height) {
  mpegtest::CBitWriter w;
  mpegtest::WriteSequenceHeader(w, width, height, false);
  w.StartCode(0x1B7);
  return w.Bytes();
}

// Refused images: the three operations answer E_FAIL, read no bits and write
// no byte (the guards and the pixels keep their fill).
TEST(MpegVideoImage, ImagesThatDoNotFitAreRefused) {
  const auto bytes = HeaderOnly(176, 144);
  struct SCase {
    const char* name;
    // A plain function pointer, which lambdas without captures convert to. Each target is built
    // only when its case runs, because SImageTarget cannot be copied out of a constant table.
    SImageTarget (*make)();
  };
  // Each entry departs from a 176 x 144 target in one respect, so a refusal points at one check.
  // The short rows miss by 16 bytes: 688 of 704 for RGB, 336 of 352 for YUY2 and 160 of 176 for
  // YV12. The last entry has a sufficient pitch and only its height is wrong.
  const SCase cases[] = {
      {"narrower", [] { return MemoryImage(160, 144, 32); }},
      {"wider", [] { return MemoryImage(192, 144, 32); }},
      {"shorter", [] { return MemoryImage(176, 128, 32); }},
      {"taller", [] { return MemoryImage(176, 160, 32); }},
      {"16 bits", [] { return MemoryImage(176, 144, 16); }},
      {"8 bits", [] { return MemoryImage(176, 144, 8); }},
      {"planar of another size", [] { return PlanarImage(160, 144, kLayoutYuv420); }},
      {"planar grey", [] { return PlanarImage(176, 144, kLayoutGrey420); }},
      {"planar 4:2:2", [] { return PlanarImage(176, 144, kLayoutYuv422); }},
      {"planar 4:4:4", [] { return PlanarImage(176, 144, kLayoutYuv444); }},
      {"rgb surface rows too short", [] { return SurfaceImage(176, 144, 4 * 176 - 16, 32, 0, false); }},
      {"yuy2 rows too short", [] { return SurfaceImage(176, 144, 2 * 176 - 16, 16, kFourCCYuy2, true); }},
      {"yv12 rows too short", [] { return SurfaceImage(176, 144, 176 - 16, 12, kFourCCYv12, true); }},
      {"yuy2 of another size", [] { return SurfaceImage(176, 160, 2 * 176, 16, kFourCCYuy2, true); }},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    CMemoryVideoSource source(bytes);
    CMpegVideoDecoder decoder(source);
    // Needed so that the refusal comes from the image: without an output scale even a fitting
    // image is refused, as the next test shows.
    decoder.SetOutputScale(0, kOutputRgb32, 0);
    SImageTarget target = c.make();
    const std::vector<std::uint8_t> before = target.Bytes();
    // The source position alone would not show every read, because the decoder holds bits it has
    // already fetched in bitWindow. Bits taken from there leave the position unchanged, so the
    // window and its count are compared as well.
    const std::size_t position = source.GetPosition();
    const std::uint64_t window = decoder.bitWindow.bits;
    const int windowBits = decoder.bitWindow.bitCount;
    EXPECT_EQ(decoder.OutputPicture(*target.image), E_FAIL);
    EXPECT_EQ(decoder.DecodeToImage(*target.image), E_FAIL);
    EXPECT_EQ(decoder.DecodeForDisplay(*target.image, true), E_FAIL);
    EXPECT_EQ(target.Bytes(), before);
    EXPECT_EQ(source.GetPosition(), position);
    EXPECT_EQ(decoder.bitWindow.bits, window);
    EXPECT_EQ(decoder.bitWindow.bitCount, windowBits);
    if (target.surface != nullptr) {
      // The refusal must come before the surface is locked, not after a lock that is then undone.
      EXPECT_EQ(target.surface->locks, 0);
    }
  }
}

// Images of the right size can still be refused: when no output scale is set, when decode order
// meets 24-bit pixels, or when the surface cannot be locked.
TEST(MpegVideoImage, RefusalsOfTheRightSize) {
  const auto bytes = HeaderOnly(176, 144);
  {
    // Before SetOutputScale there is no picture to write.
    CMemoryVideoSource source(bytes);
    CMpegVideoDecoder decoder(source);
    SImageTarget target = MemoryImage(176, 144, 32);
    const auto before = target.Bytes();
    EXPECT_EQ(decoder.OutputPicture(*target.image), E_FAIL);
    EXPECT_EQ(decoder.DecodeToImage(*target.image), E_FAIL);
    EXPECT_EQ(decoder.DecodeForDisplay(*target.image, false), E_FAIL);
    EXPECT_EQ(target.Bytes(), before);
  }
  {
    // The decode-order RGB output is 32-bit only; the display picture can
    // go into 24-bit images.
    CMemoryVideoSource source(bytes);
    CMpegVideoDecoder decoder(source);
    decoder.SetOutputScale(0, kOutputRgb32, 0);
    SImageTarget target = MemoryImage(176, 144, 24);
    const auto before = target.Bytes();
    EXPECT_EQ(decoder.DecodeToImage(*target.image), E_FAIL);
    EXPECT_EQ(target.Bytes(), before);
    // Succeeds although no picture has been decoded: it shows the initial content of the stores.
    // The same 24-bit image was refused just above, so the pixel depth limits the decode-order
    // path only.
    EXPECT_EQ(decoder.OutputPicture(*target.image), S_OK);
    const auto after = target.Bytes();
    EXPECT_NE(after, before);
    // The stores start black: Y 16, chroma 128, shown as 0.
    EXPECT_EQ(after[kGuard], 0);
    // The first and last 64 bytes are the guards, which the successful write must leave alone.
    EXPECT_TRUE(std::all_of(after.begin(), after.begin() + kGuard, [](std::uint8_t b) { return b == kFill; }));
    EXPECT_TRUE(std::all_of(after.end() - kGuard, after.end(), [](std::uint8_t b) { return b == kFill; }));
  }
  {
    // A lock that gives nothing.
    CMemoryVideoSource source(bytes);
    CMpegVideoDecoder decoder(source);
    decoder.SetOutputScale(0, kOutputRgb32, 0);
    SImageTarget target = SurfaceImage(176, 144, 2 * 176, 16, kFourCCYuy2, true);
    // Size, pitch and format all fit, so the failing lock is the only reason left for a refusal.
    target.surface->failLock = true;
    const auto before = target.Bytes();
    EXPECT_EQ(decoder.OutputPicture(*target.image), E_FAIL);
    EXPECT_EQ(decoder.DecodeForDisplay(*target.image, false), E_FAIL);
    EXPECT_EQ(target.Bytes(), before);
    // A lock that failed must not be paired with an unlock.
    EXPECT_EQ(target.surface->unlocks, 0);
  }
}

}  // namespace
