// PNG decode speed: the PNG codec (Open + Decode into a 32-bit image) and
// the system picture reader, against libpng's simplified reader decoding
// the same files to BGRA in the same run. Throughput is decoded output
// bytes (width x height x 4) per second.

#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "imaging/codecs/png_codec.h"
#include "imaging/model/image_buffer.h"

namespace {

// The generated pictures, the decode targets and the throughput figure all use this size, so they
// stay in step when it changes. One decode gives 2000 x 1500 x 4 = 12,000,000 bytes.
constexpr int kWidth = 2000;
constexpr int kHeight = 1500;

// A photo-like picture: smooth ramps with a little deterministic noise, so
// that it compresses like a real photograph rather than a flat fill.
std::unique_ptr<CImageBuffer> MakePicture(int bits) {
  auto image = std::make_unique<CImageBuffer>(kWidth, kHeight, bits);
  // The fixed seed makes the pixels the same in each run, so results stay comparable.
  unsigned noise = 12345;
  const int bytes = bits / 8;
  for (int y = 0; y < kHeight; ++y) {
    // Rows are stepped by the pitch, which may be larger than width x bytes. The cast makes the
    // offset 64-bit before the multiplication.
    BYTE* p = image->GetBits() + static_cast<std::int64_t>(y) * image->GetPitch();
    for (int x = 0; x < kWidth; ++x, p += bytes) {
      // Unsigned overflow wraps by definition. The noise comes from bits 16 to 18 (0 to 7),
      // because the low bits of such a generator repeat after short cycles.
      noise = noise * 1103515245u + 12345u;
      const int n = static_cast<int>((noise >> 16) & 7);
      // At x = 800 with n = 5 this is 100 + 5 = 105. The mask matters only at the far edge: x =
      // 1999 with n = 7 gives 249 + 7 = 256, which becomes 0.
      p[0] = static_cast<BYTE>((x / 8 + n) & 255);
      p[1] = static_cast<BYTE>((y / 6 + n) & 255);
      p[2] = static_cast<BYTE>(((x + y) / 14 + n) & 255);
      if (bytes == 4) p[3] = 255;
    }
  }
  return image;
}

std::string TempFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/png_bench_XXXXXX";
  // mkdtemp replaces the X characters in place, so it needs a writable, null-terminated copy. The
  // result points into this buffer and is copied into the returned string before the buffer goes.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  const char* made = mkdtemp(buffer.data());
  if (!made) {
    std::fprintf(stderr, "cannot make a temporary folder\n");
    std::exit(1);
  }
  return made;
}

// Writes the picture through the codec.
std::string WritePng(const std::string& folder, const char* name, int bits) {
  const std::string path = folder + "/" + name;
  auto picture = MakePicture(bits);
  CPngCodec codec;
  if (!codec.Open(path.c_str(), kCodecWrite, nullptr) || !codec.Encode(*picture, 0)) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
  return path;
}

// The RGB picture as an Adam7-interlaced file, written with libpng.
std::string WriteInterlaced(const std::string& folder) {
  const std::string path = folder + "/adam7.png";
  auto picture = MakePicture(24);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // The null tests must come first, as png_jmpbuf reads through png. A libpng error in the calls
  // below jumps back here with a nonzero value and ends the program.
  if (!file || !png || !info || setjmp(png_jmpbuf(png))) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_ADAM7,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_bgr(png);
  png_write_info(png, info);
  // png_write_image takes the whole picture because Adam7 goes over the rows in seven passes. The
  // pointers lead into the picture's own memory, so it must outlive the write.
  std::vector<png_bytep> rows(kHeight);
  for (int y = 0; y < kHeight; ++y) rows[y] = picture->GetBits() + static_cast<std::int64_t>(y) * picture->GetPitch();
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
  return path;
}

// The three test files, removed with their folder at exit.
struct Files {
  // The folder has to exist before the three files are written into it.
  Files() : folder(TempFolder()) {
    rgb = WritePng(folder, "rgb.png", 24);
    rgba = WritePng(folder, "rgba.png", 32);
    interlaced = WriteInterlaced(folder);
  }
  ~Files() {
    // With an error code remove_all reports a failure without throwing, which a destructor must
    // not do.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  std::string folder;
  std::string rgb;
  std::string rgba;
  std::string interlaced;
};

const Files& TheFiles() {
  // Made on the first call. The benchmarks ask for their path before their loops, so writing the
  // files is not timed.
  static const Files files;
  return files;
}

const std::string& FileOf(int which) {
  const Files& f = TheFiles();
  return which == 0 ? f.rgb : which == 1 ? f.rgba : f.interlaced;
}

void SetThroughput(benchmark::State& state) {
  // Three iterations count as 36,000,000 bytes. RGB files count four bytes a pixel too, since they
  // are decoded to 32 bits.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kWidth) * kHeight * 4);
}

void BM_PngCodecDecode(benchmark::State& state) {
  const std::string& path = FileOf(static_cast<int>(state.range(0)));
  // The target is reused, so its allocation is not timed, while opening the file is part of each
  // iteration.
  CImageBuffer target(kWidth, kHeight, 32);
  for (auto _ : state) {
    CPngCodec codec;
    if (!codec.Open(path.c_str(), kCodecRead, nullptr) || !codec.Decode(target)) {
      state.SkipWithError("decode failed");
      break;
    }
    benchmark::DoNotOptimize(target.GetBits());
  }
  SetThroughput(state);
}

void BM_SystemPictureReader(benchmark::State& state) {
  const std::string& path = FileOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // The reader supplies the picture itself, so any allocation for it is timed, unlike in the
    // codec benchmark.
    auto picture = ReadPngPicture(path.c_str(), 32, nullptr, nullptr);
    if (!picture) {
      state.SkipWithError("decode failed");
      break;
    }
    benchmark::DoNotOptimize(picture->GetBits());
  }
  SetThroughput(state);
}

void BM_LibpngSimplified(benchmark::State& state) {
  const std::string& path = FileOf(static_cast<int>(state.range(0)));
  std::vector<png_byte> buffer(static_cast<std::size_t>(kWidth) * kHeight * 4);
  for (auto _ : state) {
    // The simplified reader wants a zeroed structure with its version set before the first call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
      state.SkipWithError("begin failed");
      break;
    }
    // The format is set between the two calls: the first fills it in from the file's header, the
    // second converts to what it finds here. A row stride of 0 means tightly packed rows, which
    // fits the buffer's size.
    image.format = PNG_FORMAT_BGRA;
    if (!png_image_finish_read(&image, nullptr, buffer.data(), 0, nullptr)) {
      state.SkipWithError("finish failed");
      break;
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  SetThroughput(state);
}

// Argument: 0 RGB, 1 RGBA, 2 interlaced RGB.
BENCHMARK(BM_PngCodecDecode)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SystemPictureReader)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibpngSimplified)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
