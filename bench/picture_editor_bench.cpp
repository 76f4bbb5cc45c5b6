// The picture editor's operations on camera-size pictures (12 MP and
// 24 MP, made in memory), the way the editor runs them:
// - the preview of one slider step or effect on a 1280 x 800 canvas (the
//   display-sized picture; blur/sharpen, oil paint and emboss run on the
//   full picture and are shrunk), where a step over one frame (16 ms) is a
//   finding;
// - the commit of every operation on the full picture, the crop, the
//   resize and the turn;
// - the save as JPEG at quality 90;
// against libvips called in this process on the same pixels (linear,
// sharpen, gaussblur, colourspace b-w, hist_equal, invert, rot, resize,
// jpegsave Q=90) and ImageMagick on an .mpc copy for oil paint, emboss and
// sepia (the time of a plain copy subtracted). Ratios are our time / their
// time (below 1: we are faster); each time is the median of the runs.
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

// The same pixels as a three-band libvips image in memory (red, green,
// blue), kept for the life of the comparison.
struct VipsPicture {
  std::vector<unsigned char> rgb;
  VipsImage* image = nullptr;
  explicit VipsPicture(CImageBuffer& picture) : rgb(static_cast<std::size_t>(picture.GetWidth()) * picture.GetHeight() * 3) {
    for (int y = 0; y < picture.GetHeight(); ++y) {
      const BYTE* row = picture.GetBits() + static_cast<std::int64_t>(y) * picture.GetPitch();
      unsigned char* out = rgb.data() + static_cast<std::size_t>(y) * picture.GetWidth() * 3;
      for (int x = 0; x < picture.GetWidth(); ++x) {
        out[3 * x + 0] = row[4 * x + 2];
        out[3 * x + 1] = row[4 * x + 1];
        out[3 * x + 2] = row[4 * x + 0];
      }
    }
    image = vips_image_new_from_memory(rgb.data(), rgb.size(), picture.GetWidth(), picture.GetHeight(), 3,
                                       VIPS_FORMAT_UCHAR);
  }
  ~VipsPicture() {
    if (image != nullptr) g_object_unref(image);
  }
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

std::string Magick() {
  if (corvala::bench::HaveTool("magick")) return "magick";
  if (corvala::bench::HaveTool("convert")) return "convert";
  return {};
}

void Line(const char* what, const char* size, double ours, double theirs) {
  if (theirs > 0) {
    std::printf("%-28s %-6s ours %8.1f ms  theirs %8.1f ms  ratio %.2f\n", what, size, ours, theirs, ours / theirs);
  } else {
    std::printf("%-28s %-6s ours %8.1f ms\n", what, size, ours);
  }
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
std::function<VipsImage*(VipsImage*)> VipsOf(int code, int a) {
  switch (code) {
    case kEditBrightness:
      return [](VipsImage* in) {
        VipsImage* out = nullptr;
        return Run(vips_linear1(in, &out, 1.2, 20.0, "uchar", TRUE, nullptr), &out);
      };
    case kEditBlurSharpen:
      if (a < 0) {
        return [](VipsImage* in) {
          VipsImage* out = nullptr;
          return Run(vips_gaussblur(in, &out, 1.5, nullptr), &out);
        };
      }
      return [](VipsImage* in) {
        VipsImage* out = nullptr;
        return Run(vips_sharpen(in, &out, nullptr), &out);
      };
    case kEditGray:
      return [](VipsImage* in) {
        VipsImage* out = nullptr;
        return Run(vips_colourspace(in, &out, VIPS_INTERPRETATION_B_W, nullptr), &out);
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
    // The preview of one step.
    double preview = 0;
    if (PreviewsAtFullResolution(op.code)) {
      preview = TimeMs(runs, [&] {
        auto full = NewEditResult(*picture, op.code, op.a, op.b);
        RECT r{};
        auto shrunk = ShrinkForDisplay(*full, kCanvasWidth, kCanvasHeight, &r);
      });
    } else {
      CImageBuffer target(display->GetWidth(), display->GetHeight(), 32);
      preview = TimeMs(runs, [&] { RunEditOperation(target, *display, op.code, op.a, op.b); });
    }
    const auto vipsOp = VipsOf(op.code, op.a);
    const double vipsPreview = vipsOp ? TimeVips(runs, vipsOp, vipsDisplay.image) : 0;
    std::string name = std::string("preview ") + op.name;
    Line(name.c_str(), label, preview, vipsPreview);
    if (preview > kFrameMs) std::printf("  finding: the preview takes %.1f ms, over one frame\n", preview);

    // The commit on the full picture.
    const double commit = TimeMs(runs, [&] { auto result = NewEditResult(*picture, op.code, op.a, op.b); });
    double theirs = vipsOp ? TimeVips(runs, vipsOp, vips.image) : 0;
    if (const char* arguments = MagickArgumentsOf(op.code); arguments != nullptr && !magick.empty()) {
      const double run = TimeMs(std::max(runs / 2, 1), [&] {
        corvala::bench::RunShell(magick + " " + mpc.string() + " " + arguments + " " + (work / "out.mpc").string());
      });
      theirs = std::max(run - magickCopy, 0.1);
    }
    name = std::string("commit ") + op.name;
    Line(name.c_str(), label, commit, theirs);
  }

  const double crop = TimeMs(runs, [&] { auto part = CropImage(*picture, width / 4, height / 4, width / 2, height / 2); });
  const double vipsCrop = TimeVips(runs, [&](VipsImage* in) {
    VipsImage* out = nullptr;
    return Run(vips_crop(in, &out, width / 4, height / 4, width / 2, height / 2, nullptr), &out);
  }, vips.image);
  Line("commit crop (central half)", label, crop, vipsCrop);
  const double resize = TimeMs(runs, [&] {
    CImageBuffer small(1024, 768, 32);
    BlitImage(small, nullptr, *picture, nullptr);
  });
  const double vipsResize = TimeVips(runs, [&](VipsImage* in) {
    VipsImage* out = nullptr;
    return Run(vips_resize(in, &out, 1024.0 / width, "vscale", 768.0 / height, nullptr), &out);
  }, vips.image);
  Line("commit resize 1024 x 768", label, resize, vipsResize);
  const double turn = TimeMs(runs, [&] { auto turned = RotateImage90(picture.get(), true); });
  const double vipsTurn = TimeVips(runs, [](VipsImage* in) {
    VipsImage* out = nullptr;
    return Run(vips_rot(in, &out, VIPS_ANGLE_D270, nullptr), &out);
  }, vips.image);
  Line("commit turn left", label, turn, vipsTurn);

  const fs::path ours = work / "ours.jpg";
  const fs::path theirs = work / "theirs.jpg";
  const double save = TimeMs(runs, [&] { SaveImageFile(ours.c_str(), *picture, 90); });
  const double vipsSave = TimeMs(runs, [&] { vips_jpegsave(vips.image, theirs.c_str(), "Q", 90, nullptr); });
  Line("save JPEG Q90", label, save, vipsSave);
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
  BenchSize("12 MP", "12mp", 4000, 3000, runs, work);
  BenchSize("24 MP", "24mp", 6000, 4000, runs, work);
  corvala::bench::PrintMachineLoad("after");
  vips_shutdown();
  return 0;
}
