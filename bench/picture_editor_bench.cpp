// The picture editor's operations on camera-size pictures (12 MP and
// 24 MP, made in memory), the way the editor runs them:
// - the preview of one slider step or effect on a 1280 x 800 canvas (the
//   display-sized picture; blur/sharpen, oil paint and emboss run on the
//   full picture and are shrunk), where a step over one frame (16 ms) is a
//   finding;
// - the commit of every operation on the full picture, the crop, the
//   resize and the turn;
// - the save as JPEG at quality 90;
// against libvips called in this process on the same pixels and ImageMagick
// on an .mpc copy for oil paint, emboss and sepia (the time of a plain copy
// subtracted).
//
// Like for like with libvips: both sides read the same 4-byte pixels (blue,
// green, red, fourth byte) from memory and write a new picture of the same
// format into memory, and do the same work where libvips has it: the blur
// is two passes of the separable [1 4 6 4 1] / 16 kernel (vips_convsep,
// integer), the sharpening the editor's 3 x 3 kernel (vips_conv, integer),
// grey the mean of the three colour bytes written to all three, saturation
// the editor's colour matrix (vips_recomb, then back to bytes), brightness
// and contrast one linear map of every byte. libvips's equalisation keeps
// one histogram per band (ours one for all three), its turn and resize are
// its own. Every comparison runs twice: on one thread on each side
// (vips_concurrency_set(1) and our imaging loops held to one thread), and on
// all cores (libvips's default concurrency and our loops' thread count,
// both printed).
//
// Ratios are our time / their time (below 1: we are faster); each time is
// the median of the runs.
//
//   picture_editor_bench [--runs N]   (5)

#include <vips/vips.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "imaging/core/parallel_rows.h"
#include "imaging/filters/color_matrix.h"
#include "imaging/codecs/image_files.h"
#include "imaging/filters/image_filters.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_copy.h"
#include "imaging/pixels/blit.h"
#include "viewers/editor/edit_operations.h"

namespace {

namespace fs = std::filesystem;
using corvala::bench::Median;

constexpr int kCanvasWidth = 1280;
constexpr int kCanvasHeight = 800;
constexpr double kFrameMs = 16.0;

// A photograph-like picture: gradients, shapes and noise.
std::unique_ptr<CImageBuffer> MakePicture(int width, int height) {
  auto image = std::make_unique<CImageBuffer>(width, height, 32);
  std::uint32_t state = 12345;
  for (int y = 0; y < height; ++y) {
    BYTE* row = image->GetBits() + static_cast<std::int64_t>(y) * image->GetPitch();
    for (int x = 0; x < width; ++x) {
      state = state * 1664525u + 1013904223u;
      const int noise = static_cast<int>((state >> 24) & 15);
      const bool disc = ((x - width / 3) * (x - width / 3) + (y - height / 2) * (y - height / 2)) < height * height / 16;
      row[x * 4 + 0] = static_cast<BYTE>(((disc ? 40 : x * 200 / width) + noise) & 0xFF);
      row[x * 4 + 1] = static_cast<BYTE>(((disc ? 60 : y * 180 / height) + noise) & 0xFF);
      row[x * 4 + 2] = static_cast<BYTE>(((disc ? 200 : (x + y) * 120 / (width + height)) + noise) & 0xFF);
      row[x * 4 + 3] = 255;
    }
  }
  return image;
}

double TimeMs(int runs, const std::function<void()>& work) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  return Median(times);
}

// The same pixels as a four-band libvips image in memory (blue, green,
// red, fourth byte: the bytes of our picture, copied row by row), kept for
// the life of the comparison.
struct VipsPicture {
  std::vector<unsigned char> bytes;
  VipsImage* image = nullptr;
  explicit VipsPicture(CImageBuffer& picture)
      : bytes(static_cast<std::size_t>(picture.GetWidth()) * picture.GetHeight() * 4) {
    const std::size_t rowBytes = static_cast<std::size_t>(picture.GetWidth()) * 4;
    for (int y = 0; y < picture.GetHeight(); ++y) {
      std::memcpy(bytes.data() + static_cast<std::size_t>(y) * rowBytes,
                  picture.GetBits() + static_cast<std::int64_t>(y) * picture.GetPitch(), rowBytes);
    }
    image = vips_image_new_from_memory(bytes.data(), bytes.size(), picture.GetWidth(), picture.GetHeight(), 4,
                                       VIPS_FORMAT_UCHAR);
  }
  ~VipsPicture() {
    if (image != nullptr) g_object_unref(image);
  }
  VipsPicture(const VipsPicture&) = delete;
  VipsPicture& operator=(const VipsPicture&) = delete;
};

// Runs a libvips operation and writes its result into a memory block, so
// that every pixel is computed.
// 0 when the operation fails (its error is printed).
double TimeVips(int runs, const std::function<VipsImage*(VipsImage*)>& operation, VipsImage* input) {
  bool failed = false;
  const double ms = TimeMs(runs, [&] {
    VipsImage* out = operation(input);
    void* pixels = nullptr;
    if (out != nullptr) {
      std::size_t size = 0;
      pixels = vips_image_write_to_memory(out, &size);
      g_object_unref(out);
    }
    if (pixels == nullptr) failed = true;
    g_free(pixels);
  });
  if (!failed) return ms;
  std::printf("  libvips failed: %s\n", vips_error_buffer());
  vips_error_clear();
  return 0;
}

// The operation's result (read after the call that fills it), null on
// failure.
VipsImage* Run(int result, VipsImage** out) { return result == 0 ? *out : nullptr; }

// A libvips matrix image of w x h integer weights with its scale.
VipsImage* Mask(int w, int h, const std::vector<double>& weights, double scale) {
  VipsImage* mask = vips_image_new_matrix_from_array(w, h, weights.data(), static_cast<int>(weights.size()));
  vips_image_set_double(mask, "scale", scale);
  vips_image_set_double(mask, "offset", 0.0);
  return mask;
}

// One pass of the editor's five-row smoothing as libvips does it.
VipsImage* VipsSmooth(VipsImage* in) {
  VipsImage* mask = Mask(5, 1, {1, 4, 6, 4, 1}, 16);
  VipsImage* out = nullptr;
  const int result = vips_convsep(in, &out, mask, "precision", VIPS_PRECISION_INTEGER, nullptr);
  g_object_unref(mask);
  return Run(result, &out);
}

// The editor's sharpening of `amount` as a 3 x 3 integer convolution.
VipsImage* VipsSharpen(VipsImage* in, int amount) {
  const int c = (amount * 96) >> 8;
  const double centre = ((c + 32) >> 2) * 8;
  const double side = -(c >> 2);
  VipsImage* mask = Mask(3, 3, {side, side, side, side, centre, side, side, side, side}, 64);
  VipsImage* out = nullptr;
  const int result = vips_conv(in, &out, mask, "precision", VIPS_PRECISION_INTEGER, nullptr);
  g_object_unref(mask);
  return Run(result, &out);
}

std::string Magick() {
  if (corvala::bench::HaveTool("magick")) return "magick";
  if (corvala::bench::HaveTool("convert")) return "convert";
  return {};
}

// Our time and theirs on one thread and on all cores (0: not measured).
struct Times {
  double oursOne = 0;
  double theirsOne = 0;
  double oursAll = 0;
  double theirsAll = 0;
};

void Line(const char* what, const char* size, const Times& t) {
  std::printf("%-28s %-6s", what, size);
  auto pair = [](const char* label, double ours, double theirs) {
    if (ours <= 0) return;
    if (theirs > 0) {
      std::printf("  %s ours %8.1f theirs %8.1f ratio %5.2f", label, ours, theirs, ours / theirs);
    } else {
      std::printf("  %s ours %8.1f %23s", label, ours, "");
    }
  };
  pair("1 thread:", t.oursOne, t.theirsOne);
  pair("| all cores:", t.oursAll, t.theirsAll);
  std::printf("\n");
}

struct Operation {
  const char* name;
  int code;
  int a;
  int b;
};

constexpr Operation kOperations[] = {
    {"brightness/contrast", kEditBrightness, 40, 30}, {"saturation", kEditSaturation, 60, 0},
    {"blur (two passes)", kEditBlurSharpen, -100, 0},  {"sharpen (one pass)", kEditBlurSharpen, 40, 0},
    {"gray", kEditGray, 0, 0},                          {"equalization", kEditEqualize, 0, 0},
    {"sepia", kEditSepia, 0, 0},                        {"negative", kEditNegative, 0, 0},
    {"oil paint", kEditOilPaint, 0, 0},                 {"emboss", kEditEmboss, 0, 0},
};

// libvips's counterpart of an operation; null for none.
std::function<VipsImage*(VipsImage*)> VipsOf(const Operation& op) {
  switch (op.code) {
    case kEditBrightness: {
      // The editor's map: offset + scale * byte / 65536 on every byte.
      const std::int64_t b2 = (op.a + 200) >> 1, c2 = (op.b + 200) >> 1;
      const double scale = static_cast<double>(((b2 * 65536) / 100) * c2 / 100) / 65536.0;
      const double offset = static_cast<double>((((100 - c2) * 256) / 100) * b2 / 100);
      return [scale, offset](VipsImage* in) {
        VipsImage* out = nullptr;
        return Run(vips_linear1(in, &out, scale, offset, "uchar", TRUE, nullptr), &out);
      };
    }
    case kEditSaturation: {
      CColorMatrix matrix;
      matrix.Saturate(op.a);
      matrix.UpdateFixed();
      // Rows are output bands (blue, green, red, fourth byte) over the input
      // bands in the same order.
      std::vector<double> m(16, 0.0);
      for (int out = 0; out < 3; ++out) {
        for (int in = 0; in < 3; ++in) m[static_cast<std::size_t>(out * 4 + in)] = matrix.m[2 - in][2 - out];
      }
      m[15] = 1.0;
      return [m](VipsImage* in) {
        VipsImage* matrixImage = vips_image_new_matrix_from_array(4, 4, m.data(), 16);
        VipsImage* mixed = nullptr;
        VipsImage* out = nullptr;
        int result = vips_recomb(in, &mixed, matrixImage, nullptr);
        if (result == 0) result = vips_cast_uchar(mixed, &out, nullptr);
        g_object_unref(matrixImage);
        if (mixed != nullptr) g_object_unref(mixed);
        return Run(result, &out);
      };
    }
    case kEditBlurSharpen: {
      BlurSharpenPass passes[2];
      const int count = BlurSharpenPasses(op.a, passes);
      return [passes, count](VipsImage* in) {
        VipsImage* image = in;
        g_object_ref(image);
        for (int i = 0; i < count && image != nullptr; ++i) {
          VipsImage* next = passes[i].smooth ? VipsSmooth(image) : VipsSharpen(image, passes[i].amount);
          g_object_unref(image);
          image = next;
        }
        return image;
      };
    }
    case kEditGray:
      return [](VipsImage* in) {
        VipsImage *colour = nullptr, *fourth = nullptr, *mean = nullptr;
        int result = vips_extract_band(in, &colour, 0, "n", 3, nullptr);
        if (result == 0) result = vips_extract_band(in, &fourth, 3, nullptr);
        if (result == 0) result = vips_bandmean(colour, &mean, nullptr);
        VipsImage* four = nullptr;
        if (result == 0) {
          VipsImage* bands[4] = {mean, mean, mean, fourth};
          result = vips_bandjoin(bands, &four, 4, nullptr);
        }
        for (VipsImage* image : {colour, fourth, mean}) {
          if (image != nullptr) g_object_unref(image);
        }
        return Run(result, &four);
      };
    case kEditEqualize:
      return [](VipsImage* in) {
        VipsImage* out = nullptr;
        return Run(vips_hist_equal(in, &out, nullptr), &out);
      };
    case kEditNegative:
      return [](VipsImage* in) {
        VipsImage* out = nullptr;
        return Run(vips_invert(in, &out, nullptr), &out);
      };
    default:
      return {};
  }
}

const char* MagickArgumentsOf(int code) {
  switch (code) {
    case kEditOilPaint: return "-paint 4";
    case kEditEmboss: return "-emboss 3";
    case kEditSepia: return "-sepia-tone 80%";
    default: return nullptr;
  }
}

// Times ours and libvips's work on one thread, then on all cores.
Times Compare(int runs, const std::function<void()>& ours, const std::function<VipsImage*(VipsImage*)>& theirs,
              VipsImage* input) {
  Times t;
  const int allCores = vips_concurrency_get();
  {
    CScopedImagingThreads one(1);
    vips_concurrency_set(1);
    t.oursOne = TimeMs(runs, ours);
    if (theirs) t.theirsOne = TimeVips(runs, theirs, input);
    vips_concurrency_set(allCores);
  }
  t.oursAll = TimeMs(runs, ours);
  if (theirs) t.theirsAll = TimeVips(runs, theirs, input);
  return t;
}

void BenchSize(const char* label, const char* stem, int width, int height, int runs, const fs::path& work) {
  auto picture = MakePicture(width, height);
  RECT shown{};
  auto display = ShrinkForDisplay(*picture, kCanvasWidth, kCanvasHeight, &shown);
  VipsPicture vips(*picture);
  VipsPicture vipsDisplay(*display);

  // ImageMagick reads its own cache format fastest; a plain copy of it is
  // the time to take off.
  const std::string magick = Magick();
  const fs::path png = work / (std::string(stem) + ".png");
  const fs::path mpc = work / (std::string(stem) + ".mpc");
  double magickCopy = 0;
  if (!magick.empty()) {
    SaveImageFile(png.c_str(), *picture, 90);
    corvala::bench::RunShell(magick + " " + png.string() + " " + mpc.string());
    magickCopy = TimeMs(std::max(runs / 2, 1), [&] {
      corvala::bench::RunShell(magick + " " + mpc.string() + " " + (work / "copy.mpc").string());
    });
  }

  for (const Operation& op : kOperations) {
    const auto vipsOp = VipsOf(op);
    // The preview of one step.
    Times preview;
    std::string name = std::string("preview ") + op.name;
    if (PreviewsAtFullResolution(op.code)) {
      preview = Compare(runs, [&] {
        auto full = NewEditResult(*picture, op.code, op.a, op.b);
        RECT r{};
        auto shrunk = ShrinkForDisplay(*full, kCanvasWidth, kCanvasHeight, &r);
      }, {}, nullptr);
    } else {
      CImageBuffer target(display->GetWidth(), display->GetHeight(), 32);
      preview = Compare(runs, [&] { RunEditOperation(target, *display, op.code, op.a, op.b); }, vipsOp,
                        vipsDisplay.image);
    }
    Line(name.c_str(), label, preview);
    if (preview.oursAll > kFrameMs) std::printf("  finding: the preview takes %.1f ms, over one frame\n", preview.oursAll);

    // The commit on the full picture.
    Times commit =
        Compare(runs, [&] { auto result = NewEditResult(*picture, op.code, op.a, op.b); }, vipsOp, vips.image);
    if (const char* arguments = MagickArgumentsOf(op.code); arguments != nullptr && !magick.empty()) {
      // ImageMagick in its own process, with its own threads: all cores.
      const double run = TimeMs(std::max(runs / 2, 1), [&] {
        corvala::bench::RunShell(magick + " " + mpc.string() + " " + arguments + " " + (work / "out.mpc").string());
      });
      commit.theirsAll = std::max(run - magickCopy, 0.1);
    }
    name = std::string("commit ") + op.name;
    Line(name.c_str(), label, commit);
  }

  const Times crop = Compare(runs, [&] { auto part = CropImage(*picture, width / 4, height / 4, width / 2, height / 2); },
                             [&](VipsImage* in) {
                               VipsImage* out = nullptr;
                               return Run(vips_crop(in, &out, width / 4, height / 4, width / 2, height / 2, nullptr),
                                          &out);
                             },
                             vips.image);
  Line("commit crop (central half)", label, crop);
  const Times resize = Compare(runs, [&] {
    CImageBuffer small(1024, 768, 32);
    BlitImage(small, nullptr, *picture, nullptr);
  }, [&](VipsImage* in) {
    VipsImage* out = nullptr;
    return Run(vips_resize(in, &out, 1024.0 / width, "vscale", 768.0 / height, nullptr), &out);
  }, vips.image);
  Line("commit resize 1024 x 768", label, resize);
  const Times turn = Compare(runs, [&] { auto turned = RotateImage90(picture.get(), true); }, [](VipsImage* in) {
    VipsImage* out = nullptr;
    return Run(vips_rot(in, &out, VIPS_ANGLE_D270, nullptr), &out);
  }, vips.image);
  Line("commit turn left", label, turn);

  // JPEG takes three bands: libvips saves the colour bytes of its picture.
  const fs::path ours = work / "ours.jpg";
  const fs::path theirs = work / "theirs.jpg";
  VipsImage* colour = nullptr;
  vips_extract_band(vips.image, &colour, 0, "n", 3, nullptr);
  Times save;
  const int allCores = vips_concurrency_get();
  {
    CScopedImagingThreads one(1);
    vips_concurrency_set(1);
    save.oursOne = TimeMs(runs, [&] { SaveImageFile(ours.c_str(), *picture, 90); });
    save.theirsOne = TimeMs(runs, [&] { vips_jpegsave(colour, theirs.c_str(), "Q", 90, nullptr); });
    vips_concurrency_set(allCores);
  }
  save.oursAll = TimeMs(runs, [&] { SaveImageFile(ours.c_str(), *picture, 90); });
  save.theirsAll = TimeMs(runs, [&] { vips_jpegsave(colour, theirs.c_str(), "Q", 90, nullptr); });
  g_object_unref(colour);
  Line("save JPEG Q90", label, save);
}

}  // namespace

int main(int argc, char** argv) {
  if (VIPS_INIT(argv[0]) != 0) {
    std::fprintf(stderr, "libvips cannot start\n");
    return 1;
  }
  // Every run computes its operation again (no cached results).
  vips_cache_set_max(0);
  int runs = 5;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
  }
  const fs::path work = corvala::bench::BenchCacheFolder("picture-editor");
  fs::create_directories(work);
  corvala::bench::PrintMachineLoad("before");
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::printf("threads: libvips %d (its default concurrency), ours %d; \"1 thread\" holds both to one\n",
              vips_concurrency_get(), ImagingThreadCount());
  std::printf("times in ms, medians of %d runs; ratio = ours / theirs (below 1: we are faster)\n", runs);
  BenchSize("12 MP", "12mp", 4000, 3000, runs, work);
  BenchSize("24 MP", "24mp", 6000, 4000, runs, work);
  corvala::bench::PrintMachineLoad("after");
  vips_shutdown();
  return 0;
}
