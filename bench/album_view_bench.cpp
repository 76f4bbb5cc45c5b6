// The art album page view offscreen at 1280 x 800 over 200 pages of the
// shipped six-photo template (600 x 800, its frames with edge template 0),
// six library pictures of 1600 x 1200 whose large thumbnails are in the
// library's cache. Two actions are timed, each step on its own:
// - a page step: SB_LINEDOWN until the next page is presented (the page
//   object made, its six photos read from the large-thumbnail cache and
//   drawn with their edges over the background, then presented);
// - a thumb-track step: SB_THUMBTRACK to a page, the popup made or moved
//   and its small picture of the page drawn.
// Against QPainter in the same run drawing the same page into a QImage of
// the client's size: the background fill, the white paper, the page's
// background picture, and the same six pictures scaled into the same photo
// rectangles, each through the edge mask with CompositionMode_DestinationIn
// on a layer of its own; once with the pictures decoded beforehand, once
// reading them from the library's large-thumbnail cache for every page as
// the view does.
//
// Printed: median, 95th percentile and worst of each action in ms, and
// our median / QPainter's. The goal is below 1; a median page step above
// 16 ms is a finding to explain.

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QPainter>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "browser/thumbs/library_thumbnail_renderer.h"
#include "imaging/codecs/jpeg_codec.h"
#include "imaging/model/base_image.h"
#include "imaging/model/image_buffer.h"
#include "library/media_library.h"
#include "library/storage/default_fields.h"
#include "library/storage/media_table.h"
#include "library/storage/tag_table.h"
#include "platform/ui/controls/scroll_bars.h"
#include "print/album/album_host.h"
#include "print/album/album_page_list.h"
#include "print/album/album_template_set.h"
#include "print/album/frame_edge_renderer.h"
#include "print/views/album_page_list_view.h"
#include "testing/build_paths.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kClientWidth = 1280;
constexpr int kClientHeight = 800;
constexpr int kPages = 200;
constexpr int kPhotoWidth = 1600;
constexpr int kPhotoHeight = 1200;
constexpr int kTrackSteps = 100;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Figures {
  double median = 0, p95 = 0, worst = 0;
};

Figures Summarise(std::vector<double> times) {
  Figures f;
  if (times.empty()) return f;
  std::sort(times.begin(), times.end());
  f.median = times[times.size() / 2];
  f.p95 = times[std::min(times.size() - 1, times.size() * 95 / 100)];
  f.worst = times.back();
  return f;
}

// A photo with detail everywhere.
bool WritePhoto(const std::string& path, int seed) {
  auto image = std::make_unique<CImageBuffer>(kPhotoWidth, kPhotoHeight, 24);
  for (int y = 0; y < kPhotoHeight; ++y) {
    BYTE* row = image->GetBits() + y * image->GetPitch();
    for (int x = 0; x < kPhotoWidth; ++x) {
      row[x * 3] = static_cast<BYTE>((x * 255) / kPhotoWidth + seed * 30);
      row[x * 3 + 1] = static_cast<BYTE>((y * 255) / kPhotoHeight);
      row[x * 3 + 2] = static_cast<BYTE>(((x / 32 + y / 32) & 1) * 90 + seed * 25);
    }
  }
  return SaveJpegFile(*image, path.c_str(), 90, nullptr);
}

class BenchHost : public IAlbumHost {
 public:
  explicit BenchHost(CMediaLibrary* library) : m_library(library) {}
  CAlbumTemplateSet* GetAlbumConfig() override { return nullptr; }
  int GetCurrentProjectType() override { return kProjectTypePrint; }
  std::string GetModuleFilePath(const std::string& relative) override {
    return relative.empty() ? std::string(CORVALA_PROGRAM_FOLDER) : std::string(CORVALA_PROGRAM_FOLDER) + "/" + relative;
  }
  std::string GetUIFolder() override { return std::string(CORVALA_PROGRAM_FOLDER) + "/UI"; }
  CMediaLibrary* GetMediaLibrary() override { return m_library; }

 private:
  CMediaLibrary* m_library;
};

QImage ToQImage(CBaseImage& image) {
  auto* buffer = dynamic_cast<CImageBuffer*>(&image);
  if (buffer == nullptr || buffer->GetBits() == nullptr) return {};
  const QImage::Format format = buffer->GetBitsPerPixel() == 32 ? QImage::Format_RGB32 : QImage::Format_BGR888;
  return QImage(buffer->GetBits(), buffer->GetWidth(), buffer->GetHeight(), static_cast<qsizetype>(buffer->GetPitch()),
                format)
      .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  corvala::bench::PrintMachineLoad("before");

  const fs::path folder = fs::temp_directory_path() / ("album_view_bench." + std::to_string(::getpid()));
  fs::create_directories(folder / "lib");
  fs::create_directories(folder / "media");
  auto library = std::make_unique<CMediaLibrary>((folder / "lib").string());
  library->GetTagTable()->SetDefaultHook([](CTagTable& tags) { return CreateDefaultFields(tags); });
  library->SetLibraryName("Album view bench");
  if (library->Open() != 1) {
    std::fprintf(stderr, "the library does not open\n");
    return 1;
  }
  std::vector<CMediaLibrary::CAddMediaArgs> list;
  for (int i = 0; i < 6; ++i) {
    const std::string path = (folder / "media" / ("photo" + std::to_string(i) + ".jpg")).string();
    if (!WritePhoto(path, i)) return 1;
    CMediaLibrary::CAddMediaArgs args;
    args.path = path;
    list.push_back(std::move(args));
  }
  library->BeginAddBatch(nullptr, nullptr, nullptr, 0);
  library->AddMediaList(list, 2);
  library->EndAddBatch();
  const int records = library->GetMediaTable()->GetRecordCount();
  CLibraryThumbnailRenderer renderer([&] { return library.get(); }, [] { return HWND{}; });
  for (int i = 0; i < records; ++i) renderer.RenderLargeThumbnail(i, 32);
  library->Flush();

  CAlbumTemplateSet templates((std::string(CORVALA_CONFIG_DIR) + "/RoreDoz.cfg").c_str());
  templates.Load();
  CAlbumTemplate* six = nullptr;
  for (int i = 0; i < templates.GetCount(); ++i) {
    if (templates.GetTemplate(i) != nullptr && templates.GetTemplate(i)->MediaNumber == 6) six = templates.GetTemplate(i);
  }
  if (six == nullptr || records < 6) {
    std::fprintf(stderr, "no six-photo template or pictures\n");
    return 1;
  }
  MediaIdBuffer ids{6 * kPages};
  for (int i = 0; i < 6 * kPages; ++i) ids.push_back(i % 6);
  CAlbumPageList pages;
  pages.Build(ids, six, 1);

  BenchHost host(library.get());
  CWindow parent;
  parent.Create(nullptr, WS_POPUP, RECT{0, 0, kClientWidth, kClientHeight}, 0);
  parent.ShowWindow(SW_SHOW);
  CAlbumPageListView view(&host, nullptr);
  view.SetItemList(&pages);
  if (!view.CreateAlbumView(&parent, RECT{0, 0, kClientWidth, kClientHeight}, 1)) return 1;
  view.Refresh(1, 0);
  QApplication::processEvents();

  // Page steps.
  std::vector<double> steps;
  for (int i = 0; i + 1 < kPages; ++i) {
    const auto start = Clock::now();
    view.SendMessage(WM_VSCROLL, SB_LINEDOWN, 0);
    steps.push_back(Ms(Clock::now() - start));
    if (i % 20 == 0) QApplication::processEvents();
  }
  // Thumb-track steps over pages spread through the album.
  POINT screen{kClientWidth - 100, kClientHeight / 2};
  view.ClientToScreen(&screen);
  QCursor::setPos(screen.x, screen.y);
  std::vector<double> tracks;
  for (int i = 0; i < kTrackSteps; ++i) {
    view.GetScrollBars().SetTrackPos(SB_VERT, (i * 37) % kPages);
    const auto start = Clock::now();
    view.SendMessage(WM_VSCROLL, SB_THUMBTRACK, 0);
    tracks.push_back(Ms(Clock::now() - start));
  }
  const bool popupShown = view.HasPreviewPopup();
  view.SendMessage(WM_VSCROLL, SB_THUMBPOSITION, 0);

  // QPainter: the same page into a QImage of the client's size.
  std::vector<QImage> photos;
  for (int i = 0; i < 6; ++i) {
    std::unique_ptr<CBaseImage> large = library->GetLargeThumbnail(i);
    photos.push_back(large ? ToQImage(*large) : QImage());
  }
  const QImage background = QImage(QString::fromStdString(std::string(CORVALA_PROGRAM_FOLDER) + "/Template/" +
                                                          six->Background))
                                .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QImage maskGrey = QImage(QString::fromStdString(std::string(CORVALA_PROGRAM_FOLDER) + "/EdgeTemplate/000_mask.jp"))
                        .convertToFormat(QImage::Format_Grayscale8);
  QImage mask(maskGrey.constBits(), maskGrey.width(), maskGrey.height(), maskGrey.bytesPerLine(), QImage::Format_Alpha8);
  QImage target(kClientWidth, kClientHeight, QImage::Format_ARGB32_Premultiplied);
  const RECT page = view.GetPageRect();
  // Twice: with the pictures decoded once, and with them read from the
  // library's cache for every page as the view's new page object does.
  std::vector<double> theirs, theirsReading;
  for (int run = 0; run < 2 * (kPages - 1); ++run) {
    const bool reading = run >= kPages - 1;
    const auto start = Clock::now();
    if (reading) {
      for (int i = 0; i < 6; ++i) {
        std::unique_ptr<CBaseImage> large = library->GetLargeThumbnail(i);
        photos[static_cast<std::size_t>(i)] = large ? ToQImage(*large) : QImage();
      }
    }
    QPainter painter(&target);
    painter.fillRect(target.rect(), QColor(0xE6, 0xE6, 0xE6));
    painter.fillRect(QRect(page.left, page.top, page.right - page.left, page.bottom - page.top), Qt::white);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(QRect(page.left, page.top, page.right - page.left, page.bottom - page.top), background);
    for (int i = 0; i < six->GetFrameCount(); ++i) {
      const RECT& f = six->GetFrame(i)->frameRect;
      const RECT& p = six->GetFrame(i)->photoRect;
      const QRect place(page.left + f.left + p.left, page.top + f.top + p.top, p.right - p.left, p.bottom - p.top);
      if (place.isEmpty()) continue;
      QImage layer(place.size(), QImage::Format_ARGB32_Premultiplied);
      layer.fill(Qt::transparent);
      QPainter layerPainter(&layer);
      layerPainter.setRenderHint(QPainter::SmoothPixmapTransform, true);
      layerPainter.drawImage(layer.rect(), photos[static_cast<std::size_t>(i % 6)]);
      layerPainter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
      layerPainter.drawImage(layer.rect(), mask);
      layerPainter.end();
      painter.drawImage(place.topLeft(), layer);
    }
    painter.end();
    (reading ? theirsReading : theirs).push_back(Ms(Clock::now() - start));
  }

  const Figures ours = Summarise(steps);
  const Figures track = Summarise(tracks);
  const Figures qt = Summarise(theirs);
  const Figures qtReading = Summarise(theirsReading);
  std::printf("album page list view, %d x %d, %d pages of %d x %d with 6 framed photos\n", kClientWidth, kClientHeight,
              kPages, six->Width, six->Height);
  std::printf("%-28s %9s %9s %9s\n", "", "median", "p95", "worst");
  std::printf("%-28s %9.2f %9.2f %9.2f ms\n", "page step (SB_LINEDOWN)", ours.median, ours.p95, ours.worst);
  std::printf("%-28s %9.2f %9.2f %9.2f ms%s\n", "thumb track (popup)", track.median, track.p95, track.worst,
              popupShown ? "" : "  (no popup: its pictures are missing)");
  std::printf("%-28s %9.2f %9.2f %9.2f ms\n", "QPainter, pictures decoded", qt.median, qt.p95, qt.worst);
  std::printf("%-28s %9.2f %9.2f %9.2f ms\n", "QPainter, pictures read", qtReading.median, qtReading.p95,
              qtReading.worst);
  std::printf("page step / QPainter: %.2f with the pictures decoded once, %.2f reading them (goal below 1)%s\n",
              qt.median > 0 ? ours.median / qt.median : 0.0,
              qtReading.median > 0 ? ours.median / qtReading.median : 0.0,
              ours.median > 16 ? "; median step above 16 ms" : "");
  corvala::bench::PrintMachineLoad("after");
  view.DestroyWindow();
  library.reset();
  std::error_code error;
  fs::remove_all(folder, error);
  return 0;
}
