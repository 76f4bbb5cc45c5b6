// Image files by extension: type codes, routing of loads and saves to the
// codecs and the system picture reader, round trips of every writable
// format, ImageMagick reading what we write, and damaged files.

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "imaging/codecs/image_files.h"
#include "imaging/codecs/png_codec.h"
#include "imaging/codecs/tests/codec_test_support.h"
#include "imaging/codecs/tests/external_tools.h"
#include "imaging/codecs/tests/png_test_files.h"
#include "imaging/core/stream.h"
#include "imaging/model/image_buffer.h"
#include "testing/scoped_env.h"
#include "testing/test_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using codec_test::PixelBgra;
using corvala::testing::MakeTempDir;
using corvala::testing::ReadFileBytes;
using corvala::testing::WriteTempFile;
namespace fs = std::filesystem;

// The codec tests' pattern (blue x * 37 + y, green y * 53 + 7, red
// (x ^ y) * 29), fourth byte 255.
std::unique_ptr<CImageBuffer> Pattern(int width, int height, int bits) {
  return codec_test::MakePattern(width, height, bits, /*opaque=*/true);
}

// Smooth ramps, which JPEG keeps close.
std::unique_ptr<CImageBuffer> Smooth(int width, int height, int bits) {
  // The bytes hold without wrapping while x stays below 72 and y below 49, since 40 + 71 * 3 is
  // 253 and 60 + 48 * 4 is 252. A larger picture would get hard edges, which JPEG keeps badly and
  // the mean difference limit may not allow.
  auto image = std::make_unique<CImageBuffer>(width, height, bits);
  CImageLock lock(*image);
  const int bytes = bits / 8;
  for (int y = 0; y < height; ++y) {
    // Rows are reached through the pitch, not width times bytes, so any padding at the end of a
    // row is stepped over.
    BYTE* p = lock.Bits() + y * image->GetPitch();
    for (int x = 0; x < width; ++x, p += bytes) {
      p[0] = static_cast<BYTE>(40 + x * 3);
      p[1] = static_cast<BYTE>(60 + y * 4);
      p[2] = static_cast<BYTE>(200 - x - y);
      if (bytes == 4) p[3] = 255;
    }
  }
  // The pointer is moved out before the lock's destructor runs, so the image still exists when it
  // is unlocked.
  return image;
}

// Sixteen flat colours in 4 x 4 blocks: a picture GIF holds exactly.
std::unique_ptr<CImageBuffer> FewColours(int width, int height, int bits) {
  auto image = std::make_unique<CImageBuffer>(width, height, bits);
  CImageLock lock(*image);
  const int bytes = bits / 8;
  for (int y = 0; y < height; ++y) {
    BYTE* p = lock.Bits() + y * image->GetPitch();
    for (int x = 0; x < width; ++x, p += bytes) {
      // The block number picks one of sixteen colours, moving on by 1 per block to the right and
      // by 3 per block down. At (9, 5) it is 2 + 1 * 3 = 5, which gives blue 80, green 175 and red
      // 144.
      const int c = (x / 4 + y / 4 * 3) % 16;
      p[0] = static_cast<BYTE>(c * 16);
      p[1] = static_cast<BYTE>(255 - c * 16);
      // 5 and 16 share no factor, so the sixteen values of c give sixteen different reds, in
      // another order than the blues.
      p[2] = static_cast<BYTE>((c * 5 % 16) * 16);
      if (bytes == 4) p[3] = 255;
    }
  }
  return image;
}

// The test picture of a format: flat colours for GIF, ramps for JPEG, the
// pattern for the lossless ones.
std::unique_ptr<CImageBuffer> PictureFor(const std::string& extension, int width, int height,
                                         int bits) {
  // The comparison is exact: the extension must be lower case and include the dot, and any other
  // text falls through to the pattern.
  if (extension == ".gif") return FewColours(width, height, bits);
  if (extension == ".jpg") return Smooth(width, height, bits);
  return Pattern(width, height, bits);
}

// The largest difference of the first three bytes of any pixel.
int MaxColourDifference(CBaseImage& a, CBaseImage& b) {
  int worst = 0;
  // The loops run over the size of a, so b must be at least as large; callers check or fix the
  // sizes first. The fourth byte is left out, which lets a 24-bit image be compared with a 32-bit
  // one.
  for (int y = 0; y < a.GetHeight(); ++y) {
    for (int x = 0; x < a.GetWidth(); ++x) {
      const auto pa = PixelBgra(a, x, y), pb = PixelBgra(b, x, y);
      for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(pa[k] - pb[k]));
    }
  }
  return worst;
}

// The mean absolute difference of the first three bytes.
double MeanColourDifference(CBaseImage& a, CBaseImage& b) {
  double sum = 0;
  for (int y = 0; y < a.GetHeight(); ++y) {
    for (int x = 0; x < a.GetWidth(); ++x) {
      const auto pa = PixelBgra(a, x, y), pb = PixelBgra(b, x, y);
      for (int k = 0; k < 3; ++k) sum += std::abs(pa[k] - pb[k]);
    }
  }
  // Divides by the number of colour bytes compared, three per pixel, so the image must not be
  // empty. For 37 x 21 that is 2331 bytes, and a limit of 3.0 allows a summed difference just
  // under 6993.
  return sum / (3.0 * a.GetWidth() * a.GetHeight());
}

// A binary PPM of the image's colours, the reference for ImageMagick.
void WritePpm(CBaseImage& image, const fs::path& path) {
  // Binary mode matters where text mode would rewrite a colour byte of 10 as a line end. The
  // stream closes on return, so the file is complete when another program opens it.
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << image.GetWidth() << " " << image.GetHeight() << "\n255\n";
  for (int y = 0; y < image.GetHeight(); ++y) {
    for (int x = 0; x < image.GetWidth(); ++x) {
      const auto p = PixelBgra(image, x, y);
      // PPM stores red, green, blue, while PixelBgra gives blue first, so the bytes are written in
      // reverse and the fourth is dropped.
      const char rgb[3] = {static_cast<char>(p[2]), static_cast<char>(p[1]), static_cast<char>(p[0])};
      out.write(rgb, 3);
    }
  }
}

// Single quotes make the shell take the path as one word, spaces included.
std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// ---- type codes ---------------------------------------------------------------------

TEST(ImageFiles, TypeCodesByExtension) {
  struct Case {
    const char* name;
    int type;
  };
  // The table pins the rules: case does not matter, only the text after the last dot counts, and a
  // dot in a directory name does not, with either kind of slash. Thus "a.b.png" is 17 while
  // "dir.png/file" is -1, the answer for no known type. A name that is nothing but an extension,
  // such as ".png", still counts.
  const Case cases[] = {
      {"photo.jpg", 1},     {"photo.JP", 1},         {"photo.Jpeg", 1},     {"anim.gif", 16},
      {"skin.Png", 17},     {"scan.tif", 18},        {"scan.TIFF", 18},     {"clip.wmf", 32},
      {"grey.pgm", 2},      {"pic.bmp", 0},          {"skin.UI", 0},        {"pic.tga", 4},
      {"pic.PCX", 5},       {"noextension", -1},     {"", -1},              {"trail.", -1},
      {"a.b.png", 17},      {"photo.jpgx", -1},      {"archive.tar.gz", -1}, {"dir.png/file", -1},
      {"C:\\dir.jpg\\file", -1}, {"C:\\Pictures\\skin.ui", 0}, {"/home/u/.png", 17},
      {"pic.pn", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetImageTypeFromName(c.name), c.type) << c.name;
  }
}

// ---- round trips ------------------------------------------------------------------

struct WritableFormat {
  // Lower case with the dot, because PictureFor compares it exactly and the tests append it to
  // file names.
  const char* extension;
  // True when the format must give back any picture exactly. GIF is false, yet its sixteen-colour
  // test picture must still survive unchanged, so the tests treat it apart from JPEG.
  bool lossless;
};
// Shared by the round trip, full disk and ImageMagick tests; a format added here is run through
// all three, and needs a picture from PictureFor that suits it.
const WritableFormat kWritable[] = {{".bmp", true}, {".jpg", false}, {".tga", true}, {".pcx", true},
                                    {".gif", false}, {".png", true}, {".tif", true}};

// Each format is saved from a 24-bit and a 32-bit source, and each file is loaded at both depths,
// so the conversions between depths are covered as well as the codecs.
TEST(ImageFiles, RoundTripsOfEveryWritableFormat) {
  const auto dir = MakeTempDir("roundtrip");
  for (const WritableFormat& f : kWritable) {
    for (int depth : {24, 32}) {
      SCOPED_TRACE(std::string(f.extension) + " " + std::to_string(depth));
      const bool gif = std::string(f.extension) == ".gif";
      // The odd width makes 24-bit rows 111 bytes long, not a multiple of 4, so a codec that
      // mishandles row padding, as BMP needs, shows up as skewed colours.
      auto source = PictureFor(f.extension, 37, 21, depth);
      const fs::path path = dir / (std::string("rt") + std::to_string(depth) + f.extension);
      ASSERT_TRUE(SaveImageFile(path.c_str(), *source, 90));
      for (int loadDepth : {32, 24}) {
        // A width and height of -1 ask for the file's own size, so any difference found below
        // comes from the codec and not from scaling.
        auto back = LoadImageFile(path.c_str(), -1, -1, 0, loadDepth, true);
        ASSERT_TRUE(back) << "load at " << loadDepth;
        ASSERT_EQ(back->GetWidth(), 37);
        ASSERT_EQ(back->GetHeight(), 21);
        ASSERT_EQ(back->GetBitsPerPixel(), loadDepth);
        // GIF can be held to an exact match because FewColours uses sixteen colours, well within a
        // palette of 256.
        if (f.lossless || gif) {
          EXPECT_EQ(MaxColourDifference(*back, *source), 0);
        } else {
          // The mean is tested, not the maximum, because JPEG may move single pixels further than
          // the picture as a whole.
          EXPECT_LT(MeanColourDifference(*back, *source), 3.0);
        }
      }
    }
  }
}

// A small picture fits in the file buffer, so a full disk shows only when
// the file is closed: the save must still report it.
TEST(ImageFiles, SavesReportWritesThatFailWhenTheFileIsClosed) {
  // On Linux this device takes an open but fails writes with "no space left", which stands in for
  // a full disk.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const auto dir = MakeTempDir("fulldisk");
  for (const WritableFormat& f : kWritable) {
    SCOPED_TRACE(f.extension);
    auto source = PictureFor(f.extension, 4, 3, 24);
    const fs::path path = dir / (std::string("full") + f.extension);
    // The link gives the device a name with the right extension, so the save picks its codec as
    // usual while the bytes go to the device.
    fs::create_symlink("/dev/full", path);
    EXPECT_FALSE(SaveImageFile(path.c_str(), *source, 90));
  }
}

TEST(ImageFiles, ImageMagickReadsWhatWeWrite) {
  // The test needs all three programs, so one missing tool skips it as a whole.
  for (const char* tool : {"identify", "convert", "compare"}) {
    if (image_tools::FindTool(tool).empty()) GTEST_SKIP() << "ImageMagick " << tool << " not installed";
  }
  const auto dir = MakeTempDir("magick");
  for (const WritableFormat& f : kWritable) {
    for (int depth : {24, 32}) {
      SCOPED_TRACE(std::string(f.extension) + " " + std::to_string(depth));
      auto source = PictureFor(f.extension, 45, 31, depth);
      // The stem depends on the depth only, so the reference and converted files are overwritten
      // by each format in turn. Both are written anew before compare reads them.
      const std::string stem = std::string("im") + std::to_string(depth);
      const fs::path path = dir / (stem + f.extension);
      const fs::path reference = dir / (stem + "-ref.ppm");
      const fs::path converted = dir / (stem + "-im.ppm");
      const fs::path size = dir / "size.txt";
      ASSERT_TRUE(SaveImageFile(path.c_str(), *source, 95));
      WritePpm(*source, reference);
      // A shell is needed for the redirection into the size file, which is then read back as text.
      ASSERT_EQ(image_tools::RunTool("sh", {"-c", "identify -format '%w %h' " + Quoted(path) + " > " +
                                                    Quoted(size)}),
                0);
      // The format string has no line end, so the text must match "45 31" to the last byte.
      const Bytes text = ReadFileBytes(size);
      EXPECT_EQ(std::string(text.begin(), text.end()), "45 31");
      // ImageMagick keeps a bottom-up file's row order as an orientation
      // tag, so the picture is put upright before comparing.
      ASSERT_EQ(image_tools::RunTool("convert", {path.string(), "-auto-orient", "-alpha", "off",
                                                 "-depth", "8", converted.string()}),
                0);
      // compare exits 0 when no pixel differs (beyond the fuzz for JPEG).
      std::vector<std::string> args = {"-metric", "AE"};
      // Only JPEG gets a tolerance: pixels within 5 percent then count as equal. GIF is not
      // lossless in the table but must match exactly here too.
      if (!f.lossless && std::string(f.extension) == ".jpg") {
        args.insert(args.end(), {"-fuzz", "5%"});
      }
      // The "null:" output throws the difference picture away; only the exit status is used.
      args.insert(args.end(), {converted.string(), reference.string(), "null:"});
      EXPECT_EQ(image_tools::RunTool("compare", args), 0);
    }
  }
}

// ---- routing ----------------------------------------------------------------------

TEST(ImageFiles, LoadSizesFollowTheBox) {
  const auto dir = MakeTempDir("sizes");
  auto big = Pattern(640, 480, 24);
  auto small = Pattern(100, 100, 24);
  for (const char* ext : {".bmp", ".png", ".tif", ".jpg"}) {
    SCOPED_TRACE(ext);
    const fs::path bigPath = dir / (std::string("big") + ext);
    const fs::path smallPath = dir / (std::string("small") + ext);
    ASSERT_TRUE(SaveImageFile(bigPath.c_str(), *big, 90));
    ASSERT_TRUE(SaveImageFile(smallPath.c_str(), *small, 90));

    auto natural = LoadImageFile(bigPath.c_str(), -1, -1, 0, 32, true);
    ASSERT_TRUE(natural);
    EXPECT_EQ(natural->GetWidth(), 640);
    EXPECT_EQ(natural->GetHeight(), 480);
    EXPECT_EQ(natural->GetBitsPerPixel(), 32);

    // The box has the picture's own 4:3 shape, so both sides are reached exactly, at half size.
    auto boxed = LoadImageFile(bigPath.c_str(), 320, 240, 0, 32, true);
    ASSERT_TRUE(boxed);
    EXPECT_EQ(boxed->GetWidth(), 320);
    EXPECT_EQ(boxed->GetHeight(), 240);

    // The box is an upper limit: a picture smaller than it keeps its size.
    auto notEnlarged = LoadImageFile(smallPath.c_str(), 320, 240, 0, 32, true);
    ASSERT_TRUE(notEnlarged);
    EXPECT_EQ(notEnlarged->GetWidth(), 100);
    EXPECT_EQ(notEnlarged->GetHeight(), 100);

    // With the last argument false the box is filled whatever the shape. Keeping 4:3 would have
    // allowed only about 37 lines at a width of 50.
    auto stretched = LoadImageFile(bigPath.c_str(), 50, 70, 0, 32, false);
    ASSERT_TRUE(stretched);
    EXPECT_EQ(stretched->GetWidth(), 50);
    EXPECT_EQ(stretched->GetHeight(), 70);
  }
}

TEST(ImageFiles, ColourJpegAsksForYuvWithFormat) {
  const auto dir = MakeTempDir("yuv");
  const fs::path path = dir / "colour.jpg";
  ASSERT_TRUE(SaveImageFile(path.c_str(), *Pattern(64, 48, 24), 90));
  // The 1 after the two sizes is the request for YUV; the other loads pass 0 there.
  auto yuv = LoadImageFile(path.c_str(), -1, -1, 1, 32, true);
  ASSERT_TRUE(yuv);
  EXPECT_TRUE(yuv->IsYuvFormat());
  // Other types ignore the format.
  const fs::path png = dir / "colour.png";
  ASSERT_TRUE(SaveImageFile(png.c_str(), *Pattern(64, 48, 24), 0));
  auto rgb = LoadImageFile(png.c_str(), -1, -1, 1, 32, true);
  ASSERT_TRUE(rgb);
  EXPECT_FALSE(rgb->IsYuvFormat());
}

// A 1-bit grey PNG: the system picture reader takes it, the own codec does
// not, which tells which path a load went through.
fs::path OneBitPng(const fs::path& dir) {
  png_test::PngSpec spec;
  spec.width = 8;
  spec.height = 2;
  spec.colorType = PNG_COLOR_TYPE_GRAY;
  spec.bitDepth = 1;
  // One byte holds a row of eight pixels, the highest bit leftmost. 0xF0 makes the top row four
  // white pixels and then four black ones, and 0x0F makes the bottom row the reverse.
  spec.rows = {0xF0, 0x0F};
  const fs::path path = dir / "onebit.png";
  // The unnamed stream is destroyed at the end of this statement, so the file is closed before the
  // path is returned. EncodePng runs twice, once for the data and once for the length, which
  // relies on it giving the same bytes for the same spec.
  std::ofstream(path, std::ios::binary).write(
      reinterpret_cast<const char*>(png_test::EncodePng(spec).data()),
      static_cast<std::streamsize>(png_test::EncodePng(spec).size()));
  return path;
}

TEST(ImageFiles, PngLoadsGoThroughTheSystemReaderAndScaledLoadsThroughTheCodec) {
  const fs::path path = OneBitPng(MakeTempDir("onebit"));
  auto loaded = LoadImageFile(path.c_str(), -1, -1, 0, 32, true);
  ASSERT_TRUE(loaded);
  // Pixels 0 and 7 of the top row come from the first and last bits of 0xF0, hence white and
  // black, both with a full fourth byte.
  EXPECT_EQ(PixelBgra(*loaded, 0, 0), (std::array<int, 4>{255, 255, 255, 255}));
  EXPECT_EQ(PixelBgra(*loaded, 7, 0), (std::array<int, 4>{0, 0, 0, 255}));

  // The target has the picture's own size, so the refusal cannot come from scaling.
  CImageBuffer target(8, 2, 32);
  EXPECT_FALSE(LoadImageFileScaled(path.c_str(), target, 0, 0, -1, false));
  EXPECT_FALSE(LoadPngAlphaImage(path.c_str()));
}

// A PNG shows the same pixels loaded plainly (the system picture reader) or
// scaled (the PNG codec), whatever its gamma chunks say and whatever the
// screen gamma: at the file's size, and fitted into a smaller box.
TEST(ImageFiles, PngPixelsAreTheSameLoadedPlainlyOrScaled) {
  struct SCase {
    const char* screen;  // SCREEN_GAMMA, null: unset
    bool srgb;
    double gama;  // 0: no gAMA chunk
  } cases[] = {
      {nullptr, false, 1.0}, {nullptr, false, 0.3}, {nullptr, false, 0.0},
      {nullptr, true, 0.0},  {"1.8", false, 0.45455}, {"1.0", false, 0.0},
  };
  const fs::path dir = MakeTempDir("pnggamma");
  const int width = 48, height = 32;
  for (const SCase& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.screen ? c.screen : "(unset)") << " sRGB " << c.srgb << " gAMA " << c.gama);
    // Set inside the loop and kept until the end of the pass, so the plain and the scaled loads of
    // one case see the same screen gamma.
    corvala::testing::CScopedEnv env("SCREEN_GAMMA", c.screen);
    png_test::PngSpec spec;
    spec.width = width;
    spec.height = height;
    spec.colorType = PNG_COLOR_TYPE_RGB;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        // Red and green reach 208 and 216 at most and form smooth ramps. Blue wraps at 256, for
        // example 47 * 7 = 329 becomes 73 at the top right, which adds sharp edges for the scaling
        // to disagree on.
        spec.rows.push_back(static_cast<std::uint8_t>(20 + x * 4));
        spec.rows.push_back(static_cast<std::uint8_t>(30 + y * 6));
        spec.rows.push_back(static_cast<std::uint8_t>((x * 7 + y * 5) % 256));
      }
    }
    spec.srgb = c.srgb;
    spec.gama = c.gama;
    const Bytes file = png_test::EncodePng(spec);
    ASSERT_FALSE(file.empty());
    const fs::path path = dir / "gamma.png";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                static_cast<std::streamsize>(file.size()));

    auto plain = LoadImageFile(path.c_str(), -1, -1, 0, 32, false);
    ASSERT_TRUE(plain);
    // A target of the file's size needs no resampling, so this comparison shows differences in
    // colour handling alone.
    CImageBuffer scaled(width, height, 32);
    ASSERT_TRUE(LoadImageFileScaled(path.c_str(), scaled, 0, 0, -1, false));
    EXPECT_EQ(MaxColourDifference(*plain, scaled), 0);

    // 48 x 32 halves to 24 x 16 in both directions, so keeping the aspect fills the box and gives
    // the same size as the scaled target below.
    auto plainSmall = LoadImageFile(path.c_str(), width / 2, height / 2, 0, 32, true);
    ASSERT_TRUE(plainSmall);
    ASSERT_EQ(plainSmall->GetWidth(), width / 2);
    CImageBuffer scaledSmall(width / 2, height / 2, 32);
    ASSERT_TRUE(LoadImageFileScaled(path.c_str(), scaledSmall, 0, 0, -1, false));
    EXPECT_EQ(MaxColourDifference(*plainSmall, scaledSmall), 0);
  }
}

TEST(ImageFiles, SystemPicturesReportTheirNaturalSizeAndDepth) {
  const auto dir = MakeTempDir("natural");
  auto source = Pattern(64, 48, 24);
  struct Case {
    const char* name;
    int fileBits;
  };
  // The GIF reports 8 bits because it stores palette indices, although the picture was saved from
  // 24 bits.
  for (const Case& c : {Case{"n.png", 24}, Case{"n.gif", 8}, Case{"n.tif", 24}}) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir / c.name;
    ASSERT_TRUE(SaveImageFile(path.c_str(), *source, 0));
    // The three variables work both ways: they carry the wanted box and depth in, and the file's
    // own size and depth out.
    int w = -1, h = -1, bits = 32;
    auto natural = LoadImageGdiplusScaled(path.c_str(), &w, &h, &bits, true);
    ASSERT_TRUE(natural);
    EXPECT_EQ(natural->GetWidth(), 64);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
    EXPECT_EQ(bits, c.fileBits);

    // The first call overwrote all three, so they must be set again. A 64 x 48 picture in a 32 x
    // 32 box is limited by its width, scales by a half and comes out 32 x 24.
    w = 32;
    h = 32;
    bits = 32;
    auto fitted = LoadImageGdiplusScaled(path.c_str(), &w, &h, &bits, true);
    ASSERT_TRUE(fitted);
    EXPECT_EQ(fitted->GetWidth(), 32);
    EXPECT_EQ(fitted->GetHeight(), 24);
    EXPECT_EQ(fitted->GetBitsPerPixel(), 32);
    // Even for a fitted load the values handed back describe the file, not the image returned.
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
    EXPECT_EQ(bits, c.fileBits);
  }
}

TEST(ImageFiles, PgmWmfAndUnknownTypesAreRefused) {
  const auto dir = MakeTempDir("refused");
  // The length is given as 15: eleven header bytes and four pixels.
  const fs::path pgm = WriteTempFile("refused/grey.pgm", std::string("P5\n2 2\n255\n\x01\x02\x03\x04", 15));
  // The explicit length keeps the zero bytes; without it the string would end at the first one,
  // after four bytes.
  const fs::path wmf = WriteTempFile("refused/clip.wmf", std::string("\xD7\xCD\xC6\x9A\0\0\0\0\0\0", 10));
  const fs::path unknown = WriteTempFile("refused/pic.xyz", std::string("whatever"));
  auto image = Pattern(8, 8, 24);
  CImageBuffer target(8, 8, 24);
  for (const fs::path& path : {pgm, wmf, unknown}) {
    SCOPED_TRACE(path.filename().string());
    EXPECT_FALSE(LoadImageFile(path.c_str(), -1, -1, 0, 32, true));
    EXPECT_FALSE(LoadImageFileScaled(path.c_str(), target, 0, 0, -1, false));
  }
  for (const char* name : {"out.pgm", "out.wmf", "out.xyz", "noext"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(SaveImageFile((dir / name).c_str(), *image, 0));
    // A refused save must not leave an empty file behind either.
    EXPECT_FALSE(fs::exists(dir / name));
  }
  std::string error;
  EXPECT_FALSE(ReadSystemPicture(wmf.c_str(), kImageTypeWmf, 32, nullptr, &error));
  EXPECT_NE(error.find("WMF"), std::string::npos) << error;
}

TEST(ImageFiles, EightBitSavesAreRefusedWithoutTouchingTheFile) {
  const auto dir = MakeTempDir("eightbit");
  CImageBuffer grey(8, 8, 8);
  grey.Clear();
  const Bytes before = {'k', 'e', 'e', 'p'};
  for (const char* name : {"a.gif", "a.png", "a.tga", "a.pcx"}) {
    SCOPED_TRACE(name);
    const fs::path path = dir / name;
    // The file exists beforehand, so a save that opened it for writing before checking the depth
    // would empty it and fail the comparison below.
    std::ofstream(path, std::ios::binary).write("keep", 4);
    EXPECT_FALSE(SaveImageFile(path.c_str(), grey, 0));
    EXPECT_EQ(ReadFileBytes(path), before);
  }
}

TEST(ImageFiles, ScaledLoadsKeepTheDisplayAspect) {
  const auto dir = MakeTempDir("scaled");
  auto picture = Pattern(640, 480, 24);
  for (const char* name : {"p.png", "p.bmp", "p.tif"}) {
    SCOPED_TRACE(name);
    const fs::path path = dir / name;
    ASSERT_TRUE(SaveImageFile(path.c_str(), *picture, 0));

    // 4:3 on 720 x 576: the box is 540 lines high, the fitted 640 x 480
    // rectangle (40, 30)-(680, 510) maps back onto rows 32 to 544.
    CImageBuffer target(720, 576, 32);
    {
      // 0x11 marks bytes the loader has not touched. The inner block ends the lock before the
      // loader is given the target.
      CImageLock lock(target);
      std::fill(lock.Bits(), lock.Bits() + target.GetImageSize(), BYTE{0x11});
    }
    // The 640 x 480 picture is not enlarged but centred in 720 x 540, leaving 40 columns and 30
    // lines on each side. Lines are then stretched by 576 / 540, which turns 30 into 32 and 510
    // into 544.
    ASSERT_TRUE(LoadImageFileScaled(path.c_str(), target, 4, 3, 0x00FF00, false));
    // The fourth byte is compared with itself, so only the colour is tested here.
    EXPECT_EQ(PixelBgra(target, 10, 10), (std::array<int, 4>{0, 255, 0, PixelBgra(target, 10, 10)[3]}));
    EXPECT_EQ(PixelBgra(target, 360, 20)[1], 255);   // above the rectangle
    EXPECT_EQ(PixelBgra(target, 360, 560)[1], 255);  // below it
    EXPECT_EQ(PixelBgra(target, 20, 300)[1], 255);   // left of it
    // Inside: the picture's top-left pixel lands at (40, 32).
    const auto first = PixelBgra(target, 40, 32);
    const auto want = PixelBgra(*picture, 0, 0);
    // The stretch from 480 to 512 lines may blend neighbouring rows, so a difference of up to 8 is
    // accepted.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(first[k], want[k], 8) << k;

    // fillColor -1 leaves the bands as they were.
    {
      // The first load painted the bands green, so they are marked again before the second.
      CImageLock lock(target);
      std::fill(lock.Bits(), lock.Bits() + target.GetImageSize(), BYTE{0x11});
    }
    ASSERT_TRUE(LoadImageFileScaled(path.c_str(), target, 4, 3, -1, false));
    EXPECT_EQ(PixelBgra(target, 10, 10), (std::array<int, 4>{0x11, 0x11, 0x11, 0x11}));

    // Without an aspect the picture covers the whole target.
    CImageBuffer whole(320, 240, 24);
    ASSERT_TRUE(LoadImageFileScaled(path.c_str(), whole, 0, 0, 0x00FF00, false));
    // The picture is dark green at this corner (its first pixel has 7), so 255 would mean the fill
    // colour shows where the picture should be.
    EXPECT_NE(PixelBgra(whole, 0, 0)[1], 255);
  }
  CImageBuffer target(160, 120, 32);
  const fs::path jpg = dir / "p.jpg";
  ASSERT_TRUE(SaveImageFile(jpg.c_str(), *picture, 90));
  EXPECT_TRUE(LoadImageFileScaled(jpg.c_str(), target, 0, 0, -1, false));
  EXPECT_FALSE(LoadImageFileScaled((dir / "missing.png").c_str(), target, 0, 0, -1, false));
}

TEST(ImageFiles, PngAlphaImages) {
  const auto dir = MakeTempDir("alpha");
  png_test::PngSpec spec;
  spec.width = 2;
  spec.height = 1;
  spec.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
  // Two pixels in red, green, blue, alpha order. They must come back with blue first and their
  // colours not multiplied by alpha: the first keeps 30, 20, 10 although its alpha is 0.
  spec.rows = {10, 20, 30, 0, 40, 50, 60, 200};
  // GetImageTypeFromName knows no type for "pn", so this load shows that LoadPngAlphaImage does
  // not depend on the extension.
  const fs::path withAlpha = dir / "skin.pn";
  const Bytes file = png_test::EncodePng(spec);
  std::ofstream(withAlpha, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                   static_cast<std::streamsize>(file.size()));
  auto image = LoadPngAlphaImage(withAlpha.c_str());
  ASSERT_TRUE(image);
  EXPECT_EQ(image->GetBitsPerPixel(), 32);
  EXPECT_EQ(PixelBgra(*image, 0, 0), (std::array<int, 4>{30, 20, 10, 0}));
  EXPECT_EQ(PixelBgra(*image, 1, 0), (std::array<int, 4>{60, 50, 40, 200}));

  const fs::path opaque = dir / "opaque.png";
  ASSERT_TRUE(SaveImageFile(opaque.c_str(), *Pattern(3, 3, 24), 0));
  auto noAlpha = LoadPngAlphaImage(opaque.c_str());
  ASSERT_TRUE(noAlpha);
  // A file without alpha gets a fourth byte of 255, so it is fully opaque.
  EXPECT_EQ(PixelBgra(*noAlpha, 2, 2)[3], 255);
  EXPECT_FALSE(LoadPngAlphaImage((dir / "missing.pn").c_str()));
  EXPECT_FALSE(LoadPngAlphaImage(nullptr));
}

TEST(ImageFiles, BmpFilesByPathOrStream) {
  const auto dir = MakeTempDir("bmp");
  const fs::path path = dir / "p.bmp";
  auto source = Pattern(9, 5, 24);
  ASSERT_TRUE(SaveImageFile(path.c_str(), *source, 0));
  // A depth of -1 keeps the file's own, here 24 bits.
  auto kept = LoadBmpFile(path.c_str(), -1, nullptr);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->GetBitsPerPixel(), 24);
  EXPECT_EQ(MaxColourDifference(*kept, *source), 0);

  CCrtFileStream stream(path.string(), 0);
  // With a null path the picture is read from the stream, and 32 asks for a conversion from the
  // file's 24 bits.
  auto fromStream = LoadBmpFile(nullptr, 32, &stream);
  ASSERT_TRUE(fromStream);
  EXPECT_EQ(fromStream->GetBitsPerPixel(), 32);
  EXPECT_EQ(MaxColourDifference(*fromStream, *source), 0);
  EXPECT_FALSE(LoadBmpFile((dir / "missing.bmp").c_str(), -1, nullptr));
}

TEST(ImageFiles, DecodeByTypeOnAStream) {
  const auto dir = MakeTempDir("bytype");
  auto source = Pattern(12, 10, 24);
  for (const char* name : {"s.bmp", "s.tga", "s.pcx", "s.jpg", "s.png"}) {
    SCOPED_TRACE(name);
    const fs::path path = dir / name;
    ASSERT_TRUE(SaveImageFile(path.c_str(), *source, 90));
    CCrtFileStream stream(path.string(), 0);
    // 6 x 5 is exactly half of 12 x 10, so the box is filled even though the aspect is kept.
    auto image = DecodeImageByType(GetImageTypeFromName(name), stream, 6, 5, 0, 32, true);
    if (std::string(name) == "s.png") {
      EXPECT_FALSE(image);  // the PNG codec reads by path only
    } else {
      ASSERT_TRUE(image);
      EXPECT_EQ(image->GetWidth(), 6);
      EXPECT_EQ(image->GetHeight(), 5);
    }
  }
  CMemoryStream empty(nullptr, 16);
  EXPECT_FALSE(DecodeImageByType(kImageTypePgm, empty, -1, -1, 0, 32, true));
  EXPECT_FALSE(DecodeImageByType(kImageTypeGif, empty, -1, -1, 0, 32, true));
}

// Leaves blocks of `bytes` bytes filled with 0xAB on the heap's free lists,
// so that a fresh image of that size is likely to get one of them back: a
// decoder that leaves bytes unwritten then shows them.
void DirtyTheHeap(std::size_t bytes) {
  for (int i = 0; i < 4; ++i) {
    std::vector<CImageBuffer*> held;
    // Four images are held at once before any is deleted; freeing each straight away could hand
    // the same block back every time and dirty only that one.
    for (int k = 0; k < 4; ++k) {
      // An 8-bit image one row high takes one byte per pixel, so its width sets the block size
      // directly.
      auto* image = new CImageBuffer(static_cast<int>(bytes), 1, 8);
      std::memset(image->GetBits(), 0xAB, bytes);
      held.push_back(image);
    }
    for (CImageBuffer* image : held) delete image;
  }
}

TEST(ImageFiles, FreshImagesHoldNoLeftoverBytes) {
  // Each file leaves part of the picture to the image it is decoded into: a
  // run-length bitmap that ends after its bottom row, a BMP depth the codec
  // does not decode, 24-bit pixels loaded at 32 bits. The loaders' images
  // come out zero there.
  const Bytes rle = {'B',  'M',  0,    0,    0,    0,    0, 0, 0, 0, 62, 0, 0, 0,
                     40,   0,    0,    0,    4,    0,    0, 0, 3, 0, 0,  0,  // 4 x 3
                     1,    0,    8,    0,    1,    0,    0, 0,               // 8 bits, RLE8
                     0,    0,    0,    0,    0,    0,    0, 0, 0, 0, 0,  0,
                     2,    0,    0,    0,    0,    0,    0, 0,               // 2 colours
                     0,    0,    0,    0,    0x10, 0x20, 0x30, 0,
                     0x04, 0x01, 0x00, 0x01};  // bottom row: colour 1, end of bitmap
  Bytes twoBit = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 70, 0, 0, 0,
                  40,  0,   0, 0, 4, 0, 0, 0, 3, 0, 0, 0, 1, 0, 2, 0};
  // The pixels start at byte 70: 14 of file header, 40 of info header and four palette entries of
  // 4 bytes. The rest of the header and the palette are zero.
  twoBit.resize(70, 0);
  // Four 2-bit pixels fill one byte, padded to 4 for each of the three rows. The nonzero filling
  // would show if it reached the image.
  twoBit.resize(70 + 3 * 4, 0x55);
  Bytes tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 3, 0, 24, 0};
  // An 18-byte header, then 4 x 3 pixels of 3 bytes, each byte 0x40.
  tga.resize(18 + 4 * 3 * 3, 0x40);
  struct Case {
    const char* name;
    int type;
    Bytes file;
    int paintedRows;  // bottom rows the file sets
    // The expected pixel in the painted rows. The last byte is checked at 32 bits only, and is 0
    // because the files supply no value for it.
    BYTE painted[4];
  } cases[] = {
      {"RLE8 ending early", kImageTypeBmp, rle, 1, {0x10, 0x20, 0x30, 0}},
      {"2-bit BMP", kImageTypeBmp, twoBit, 0, {}},
      {"24-bit TGA", kImageTypeTga, tga, 3, {0x40, 0x40, 0x40, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int bits : {24, 32}) {
      SCOPED_TRACE(bits);
      // Matches the pixel bytes of the image about to be decoded: 36 at 24 bits and 48 at 32.
      DirtyTheHeap(static_cast<std::size_t>(4 * 3 * bits / 8));
      Bytes copy = c.file;
      CMemoryStream stream(copy.data(), static_cast<std::int64_t>(copy.size()));
      auto image = DecodeImageByType(c.type, stream, -1, -1, 0, bits, false);
      // The 2-bit file must also give an image, blank rather than null.
      ASSERT_TRUE(image);
      CImageLock lock(*image);
      for (int y = 0; y < 3; ++y) {
        // Row 0 is the top in memory, so the bottom rows are the last ones: with one painted row
        // only y = 2 counts, with none no row does.
        const bool painted = y >= 3 - c.paintedRows;
        for (int x = 0; x < 4; ++x) {
          const BYTE* p = lock.Bits() + y * image->GetPitch() + x * bits / 8;
          for (int b = 0; b < bits / 8; ++b) {
            EXPECT_EQ(p[b], painted ? c.painted[b] : 0) << x << "," << y << " byte " << b;
          }
        }
      }
    }
  }
}

TEST(ImageFiles, DamagedAndMissingFilesGiveNothing) {
  const auto dir = MakeTempDir("damaged");
  const std::string garbage(300, '\x5A');
  CImageBuffer target(16, 16, 32);
  for (const char* ext : {".bmp", ".ui", ".jpg", ".tga", ".pcx", ".gif", ".png", ".tif"}) {
    SCOPED_TRACE(ext);
    // An empty file and 300 equal bytes are written to the same path in turn; opening the stream
    // cuts off the earlier content.
    for (const std::string& content : {std::string(), garbage}) {
      const fs::path path = dir / (std::string("bad") + ext);
      std::ofstream(path, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
      EXPECT_FALSE(LoadImageFile(path.c_str(), -1, -1, 0, 32, true));
      // Asking for a box as well makes sure a damaged file is refused when scaling is wanted, not
      // just at natural size.
      EXPECT_FALSE(LoadImageFile(path.c_str(), 8, 8, 0, 32, true));
      EXPECT_FALSE(LoadImageFileScaled(path.c_str(), target, 0, 0, -1, false));
    }
    EXPECT_FALSE(LoadImageFile((dir / (std::string("missing") + ext)).c_str(), -1, -1, 0, 32, true));
  }
  EXPECT_FALSE(LoadImageFile(nullptr, -1, -1, 0, 32, true));
  // The image is a valid 32-bit one, so the null name is the reason for the refusal.
  EXPECT_FALSE(SaveImageFile(nullptr, target, 0));
}

}  // namespace
