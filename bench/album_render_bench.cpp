// An art album page drawn for print: the shipped six-photo template fitted
// to the print image of 2148 x 3072, its six photos (12-megapixel JPEGs,
// decoded once into their cells at the drawn size, as the photo items keep
// them) drawn with their frames' edges, against pixman doing the same work
// in the same run: each photo scaled bilinearly into its placement and
// composited OVER through an a8 mask scaled bilinearly from the same mask
// picture (no mask for the plain copy).
//
// Printed per edge kind (template, colour, soft, none): ms per page, the
// median of 20 pages, and our time / pixman's. The goal is below 1.

#include <pixman.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "imaging/codecs/image_files.h"
#include "imaging/codecs/jpeg_codec.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_geometry.h"
#include "print/album/album_template.h"
#include "print/album/edge_templates.h"
#include "print/album/frame_edge_renderer.h"
#include "testing/build_paths.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPages = 20;
constexpr int kPrintWidth = 2148;
constexpr int kPrintHeight = 3072;
constexpr int kPhotoWidth = 4000;
constexpr int kPhotoHeight = 3000;

struct Placement {
  RECT frame;
  std::unique_ptr<CBaseImage> photo;  // the cell's picture
};

// A 12-megapixel photo with detail everywhere, written as JPEG.
bool WritePhoto(const std::string& path, int seed) {
  auto image = std::make_unique<CImageBuffer>(kPhotoWidth, kPhotoHeight, 24);
  for (int y = 0; y < kPhotoHeight; ++y) {
    BYTE* row = image->GetBits() + y * image->GetPitch();
    for (int x = 0; x < kPhotoWidth; ++x) {
      row[x * 3] = static_cast<BYTE>((x * 255) / kPhotoWidth + seed * 20);
      row[x * 3 + 1] = static_cast<BYTE>((y * 255) / kPhotoHeight);
      row[x * 3 + 2] = static_cast<BYTE>(((x / 40 + y / 40) & 1) * 90 + seed * 25);
    }
  }
  return SaveJpegFile(*image, path.c_str(), 90, nullptr);
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

pixman_image_t* Wrap(CBaseImage& image, BYTE* bits) {
  return pixman_image_create_bits(PIXMAN_x8r8g8b8, image.GetWidth(), image.GetHeight(),
                                  reinterpret_cast<std::uint32_t*>(bits), static_cast<int>(image.GetPitch()));
}

// The mask picture as a8 (its red byte).
pixman_image_t* MaskA8(CImageBuffer& mask, std::vector<std::uint8_t>& storage) {
  const int w = mask.GetWidth(), h = mask.GetHeight();
  const int stride = (w + 3) & ~3;
  storage.assign(static_cast<std::size_t>(stride) * h, 0);
  for (int y = 0; y < h; ++y) {
    const BYTE* row = mask.GetBits() + y * mask.GetPitch();
    for (int x = 0; x < w; ++x) storage[static_cast<std::size_t>(y) * stride + x] = row[x * 4 + 2];
  }
  return pixman_image_create_bits(PIXMAN_a8, w, h, reinterpret_cast<std::uint32_t*>(storage.data()), stride);
}

void SetScale(pixman_image_t* image, int fromW, int fromH, int toW, int toH) {
  pixman_transform_t transform;
  pixman_transform_init_scale(&transform, pixman_double_to_fixed(static_cast<double>(fromW) / toW),
                              pixman_double_to_fixed(static_cast<double>(fromH) / toH));
  pixman_image_set_transform(image, &transform);
  pixman_image_set_filter(image, PIXMAN_FILTER_BILINEAR, nullptr, 0);
}

}  // namespace

int main() {
  corvala::bench::PrintMachineLoad("before");
  const std::string config = std::string(CORVALA_CONFIG_DIR) + "/RoreDoz.cfg";
  CAlbumTemplate sixPhotos;
  sixPhotos.Read(config, 3);
  if (sixPhotos.GetFrameCount() != 6) {
    std::fprintf(stderr, "the six-photo template was not found in %s\n", config.c_str());
    return 1;
  }
  // The page fitted into the print image, as the print job draws it.
  RECT fitted{};
  FitSizeScaled(sixPhotos.Width, sixPhotos.Height, kPrintWidth, kPrintHeight, &fitted);
  const double scale = static_cast<double>(fitted.right - fitted.left) / sixPhotos.Width;

  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "album_render_bench";
  std::filesystem::create_directories(folder);
  std::vector<Placement> placements;
  const auto decodeStart = Clock::now();
  for (int i = 0; i < 6; ++i) {
    const std::string path = (folder / ("photo" + std::to_string(i) + ".jpg")).string();
    if (!std::filesystem::exists(path) && !WritePhoto(path, i)) return 1;
    const CAlbumFrame* frame = sixPhotos.GetFrame(i);
    Placement placement;
    placement.frame = RECT{static_cast<LONG>(frame->frameRect.left * scale),
                           static_cast<LONG>(frame->frameRect.top * scale),
                           static_cast<LONG>(frame->frameRect.right * scale),
                           static_cast<LONG>(frame->frameRect.bottom * scale)};
    const int w = placement.frame.right - placement.frame.left, h = placement.frame.bottom - placement.frame.top;
    // As the photo item keeps it: decoded at most at the size that covers
    // the placement.
    RECT cover{};
    CoverSizeCropped(kPhotoWidth, kPhotoHeight, w, h, &cover, nullptr);
    placement.photo = LoadImageFile(path.c_str(), cover.right - cover.left, cover.bottom - cover.top, 0, 32, true);
    if (!placement.photo) return 1;
    placements.push_back(std::move(placement));
  }
  std::printf("six 12-megapixel photos decoded into their cells in %.0f ms (once)\n", Ms(Clock::now() - decodeStart));

  CProgramEdgeTemplates source(CORVALA_PROGRAM_FOLDER);
  std::unique_ptr<CBaseImage> maskPicture = source.LoadPicture(0, true);
  auto* mask = dynamic_cast<CImageBuffer*>(maskPicture.get());
  if (mask == nullptr) {
    std::fprintf(stderr, "the edge templates were not found in %s\n", CORVALA_PROGRAM_FOLDER);
    return 1;
  }
  std::vector<std::uint8_t> maskStorage;
  pixman_image_t* pixmanMask = MaskA8(*mask, maskStorage);

  struct Kind {
    const char* name;
    std::int32_t style;
  };
  const Kind kinds[] = {{"template", 0x000}, {"colour", 0x402}, {"soft", 0x802}, {"none", 0x100}};
  auto target = std::make_unique<CImageBuffer>(kPrintWidth, kPrintHeight, 32);
  std::printf("%-9s %12s %12s %8s\n", "edge", "ours ms", "pixman ms", "ratio");
  for (const Kind& kind : kinds) {
    std::unique_ptr<CFrameEdgeRenderer> renderer = MakeProgramEdgeRenderer(CORVALA_PROGRAM_FOLDER);
    std::vector<double> ours, theirs;
    for (int page = 0; page < kPages; ++page) {
      std::memset(target->GetBits(), 0xFF, static_cast<std::size_t>(target->GetImageSize()));
      const auto start = Clock::now();
      for (Placement& p : placements) {
        renderer->DrawFramedPhoto(kind.style, *target, p.frame, *p.photo, 0x336699, true, false);
      }
      ours.push_back(Ms(Clock::now() - start));
    }
    pixman_image_t* destination = Wrap(*target, target->GetBits());
    for (int page = 0; page < kPages; ++page) {
      std::memset(target->GetBits(), 0xFF, static_cast<std::size_t>(target->GetImageSize()));
      const auto start = Clock::now();
      for (Placement& p : placements) {
        const int w = p.frame.right - p.frame.left, h = p.frame.bottom - p.frame.top;
        BYTE* bits = nullptr;
        p.photo->LockBits(&bits);
        pixman_image_t* photo = Wrap(*p.photo, bits);
        SetScale(photo, p.photo->GetWidth(), p.photo->GetHeight(), w, h);
        if (kind.style == 0x100) {
          pixman_image_composite32(PIXMAN_OP_SRC, photo, nullptr, destination, 0, 0, 0, 0, p.frame.left, p.frame.top,
                                   w, h);
        } else {
          SetScale(pixmanMask, mask->GetWidth(), mask->GetHeight(), w, h);
          pixman_image_composite32(PIXMAN_OP_OVER, photo, pixmanMask, destination, 0, 0, 0, 0, p.frame.left,
                                   p.frame.top, w, h);
        }
        pixman_image_unref(photo);
        p.photo->UnlockBits();
      }
      theirs.push_back(Ms(Clock::now() - start));
    }
    pixman_image_unref(destination);
    const double a = corvala::bench::Median(ours), b = corvala::bench::Median(theirs);
    std::printf("%-9s %12.2f %12.2f %8.2f\n", kind.name, a, b, a / b);
  }
  pixman_image_unref(pixmanMask);
  corvala::bench::PrintMachineLoad("after");
  return 0;
}
