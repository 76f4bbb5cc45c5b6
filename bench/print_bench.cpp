// The print jobs on the PDF printer (A4 at 600 dpi), offscreen, over a
// library of 12-megapixel JPEGs (4000 x 3000, made once in the bench
// cache):
// - Contact 2.1 x 2.8 inches over 60 pictures on the example's preview area
//   (540 x 460): seven pages of nine, each drawn into a 2148 x 3072 page
//   image and stretched onto the page, written as a closed PDF file;
// - against ImageMagick `montage` making the same seven pages in the same
//   run: 3 x 3 tiles of the same cell size and gaps on 2148 x 3072 sheets,
//   JPEG-compressed (Debian's ImageMagick policy forbids its PDF writer, so
//   the pages are written as the JPEG files a JPEG-compressed PDF embeds;
//   one montage a page, the pictures read at a quarter of their size);
// - the Single job (pictures drawn straight into the printer at 600 dpi)
//   and the Art album job (the shipped templates' print variant) over 12 of
//   the pictures.
// Printed: seconds (wall and CPU) of each, our time / montage's for the
// contact sheet (the goal is below 1), and the peak resident memory of this
// process after each job and of montage.

#include <QApplication>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "browser/collection/collection_item.h"
#include "browser/collection/collection_list.h"
#include "imaging/codecs/jpeg_codec.h"
#include "imaging/model/image_buffer.h"
#include "library/media_library.h"
#include "library/storage/default_fields.h"
#include "library/storage/media_table.h"
#include "library/storage/tag_table.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/print/print_system.h"
#include "platform/ui/window/window.h"
#include "print/album/album_host.h"
#include "print/album/album_template_set.h"
#include "print/printing/print_preview.h"
#include "testing/build_paths.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPhotoWidth = 4000;
constexpr int kPhotoHeight = 3000;
constexpr int kContactPictures = 60;
constexpr int kOtherPictures = 12;

bool WritePhoto(const std::string& path, int seed) {
  auto image = std::make_unique<CImageBuffer>(kPhotoWidth, kPhotoHeight, 24);
  for (int y = 0; y < kPhotoHeight; ++y) {
    BYTE* row = image->GetBits() + y * image->GetPitch();
    for (int x = 0; x < kPhotoWidth; ++x) {
      row[x * 3] = static_cast<BYTE>((x * 255) / kPhotoWidth + seed * 7);
      row[x * 3 + 1] = static_cast<BYTE>((y * 255) / kPhotoHeight + seed * 3);
      row[x * 3 + 2] = static_cast<BYTE>(((x / 40 + y / 40) & 1) * 90 + seed * 11);
    }
  }
  return SaveJpegFile(*image, path.c_str(), 90, nullptr);
}

double PeakMegabytes(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return usage.ru_maxrss / 1024.0;
}

class BenchAlbumHost : public IAlbumHost {
 public:
  BenchAlbumHost(CMediaLibrary* library, CAlbumTemplateSet* templates) : m_library(library), m_templates(templates) {}
  CAlbumTemplateSet* GetAlbumConfig() override { return m_templates; }
  int GetCurrentProjectType() override { return kProjectTypePrint; }
  std::string GetModuleFilePath(const std::string& relative) override {
    return relative.empty() ? std::string(CORVALA_PROGRAM_FOLDER) : std::string(CORVALA_PROGRAM_FOLDER) + "/" + relative;
  }
  std::string GetUIFolder() override { return std::string(CORVALA_PROGRAM_FOLDER) + "/UI"; }
  CMediaLibrary* GetMediaLibrary() override { return m_library; }

 private:
  CMediaLibrary* m_library;
  CAlbumTemplateSet* m_templates;
};

class BenchOwner : public IPrintPreviewOwner {
 public:
  BenchOwner(CWindow* parent, std::string data) : m_parent(parent), m_data(std::move(data)) {}
  void GetPageGeometry(PrintPageGeometry* g) override { *g = geometry; }
  void UpdateControls() override {}
  void RefreshPreview() override {}
  CWindow* GetPreviewParent() override { return m_parent; }
  std::string GetUserDataFolder() override { return m_data; }
  std::string GetConfigFolder() override { return CORVALA_CONFIG_DIR; }
  // The PDF printer's A4 page at 600 dpi; 2.1 x 2.8 inches.
  PrintPageGeometry geometry{4792, 6851, 4958, 7017, 83, 83, 1260, 1680};

 private:
  CWindow* m_parent;
  std::string m_data;
};

// One job into a PDF file; its times and the file's size.
corvala::bench::STimes PrintJob(CPrintPreview& preview, int mode, const std::string& pdf, int* result) {
  SetPdfFileChooser([pdf](const std::string&, std::string& path) {
    path = pdf;
    return true;
  });
  return corvala::bench::TimeInProcess([&] {
    std::unique_ptr<CDC> dc = CreatePrinterDC(kPdfPrinterName, nullptr);
    *result = mode == 2 ? preview.PrintAlbumPagesDirect(dc.get(), 4792, 6851, 1)
                        : preview.PrintAlbumPages(dc.get(), 4792, 6851, 1);
    dc.reset();  // the file is closed with the context
  });
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  corvala::bench::PrintMachineLoad("start");

  const fs::path cache = corvala::bench::BenchCacheFolder("print_bench");
  std::error_code made;
  fs::create_directories(cache, made);
  std::vector<std::string> photos;
  for (int i = 0; i < kContactPictures; ++i) {
    const fs::path path = cache / ("photo" + std::to_string(i) + ".jpg");
    if (!fs::exists(path) && !WritePhoto(path.string(), i)) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
    photos.push_back(path.string());
  }

  const fs::path folder = fs::temp_directory_path() / ("print_bench." + std::to_string(::getpid()));
  fs::create_directories(folder / "lib");
  fs::create_directories(folder / "data");
  for (const auto& entry : fs::directory_iterator(CORVALA_CONFIG_DIR)) {
    std::error_code error;
    fs::copy_file(entry.path(), folder / "data" / entry.path().filename(), error);
  }
  auto library = std::make_unique<CMediaLibrary>((folder / "lib").string());
  library->GetTagTable()->SetDefaultHook([](CTagTable& tags) { return CreateDefaultFields(tags); });
  library->SetLibraryName("Print bench");
  if (library->Open() != 1) {
    std::fprintf(stderr, "the library does not open\n");
    return 1;
  }
  std::vector<CMediaLibrary::CAddMediaArgs> list;
  for (const std::string& photo : photos) {
    CMediaLibrary::CAddMediaArgs args;
    args.path = photo;
    list.push_back(std::move(args));
  }
  library->BeginAddBatch(nullptr, nullptr, nullptr, 0);
  library->AddMediaList(list, 2);
  library->EndAddBatch();
  const int records = library->GetMediaTable()->GetRecordCount();
  CAlbumTemplateSet templates((folder / "data" / "RoreDoz.cfg").string().c_str());
  templates.Load();
  BenchAlbumHost host(library.get(), &templates);

  CCollectionList all(nullptr, nullptr), some(nullptr, nullptr);
  for (int i = 0; i < records; ++i) {
    CCollectionItem item;
    item.libraryId = i;
    item.kind = kCollectionKindPicture;
    all.Append(item, false);
    if (i < kOtherPictures) some.Append(item, false);
  }
  CWindow parent;
  parent.Create(nullptr, WS_POPUP, RECT{0, 0, 800, 600}, 0);
  parent.ShowWindow(SW_SHOW);
  BenchOwner owner(&parent, (folder / "data").string());
  std::printf("pictures %d of %d x %d\n", records, kPhotoWidth, kPhotoHeight);
  const double before = PeakMegabytes(RUSAGE_SELF);

  // Contact: 60 pictures, seven pages of nine.
  CPrintPreview contact(&owner, 0, 0, 540, 460, &all, &host);
  contact.Refresh(1, 0, 1, 1);
  int result = 0;
  const std::string contactPdf = (folder / "contact.pdf").string();
  const corvala::bench::STimes ours = PrintJob(contact, 1, contactPdf, &result);
  std::printf("contact: pages %d result %d wall %.3f s cpu %.3f s pdf %.1f MB peak %.0f MB (%.0f MB before)\n",
              contact.GetPageList()->GetPageCount(), result, ours.wall, ours.cpu,
              fs::exists(contactPdf) ? fs::file_size(contactPdf) / 1e6 : 0.0, PeakMegabytes(RUSAGE_SELF), before);

  // montage: the same seven pages of 3 x 3 tiles, the cells 79 x 105 and
  // gaps 15 and 28 of the preview scaled by 2148 / 300 (566 x 752, gaps 107
  // and 200: a border of half a gap around each tile).
  if (corvala::bench::HaveTool("montage")) {
    // One montage a page of nine (all 60 pictures at once exceed the pixel
    // cache Debian's ImageMagick policy allows), each picture read at a
    // quarter of its size through libjpeg's scaling (jpeg:size, 1000 x 750,
    // still larger than its tile), montage's cheapest way to a contact
    // sheet. Its sheet is the 3 x 3 tiles with their borders (2016 x 2856):
    // the extent does not reach montage's own canvas.
    corvala::bench::STimes theirs{0, 0};
    long theirPeakKb = -1;
    int pages = 0;
    for (int first = 0; first < kContactPictures; first += 9, ++pages) {
      std::string command = "montage -define jpeg:size=1000x750";
      for (int i = first; i < std::min(first + 9, kContactPictures); ++i) command += " '" + photos[i] + "'";
      command += " -tile 3x3 -geometry 566x752+53+100 -background white -gravity center -extent 2148x3072"
                 " -quality 90 '" + (folder / ("montage-" + std::to_string(pages) + ".jpg")).string() + "'";
      // Through RunProcess, whose peak is montage's own (a child started
      // straight from here would begin at this process's peak).
      const corvala::bench::STimes page = corvala::bench::RunProcess({"/bin/sh", "-c", command});
      if (!page.Ok()) {
        theirs = {};
        break;
      }
      theirs.wall += page.wall;
      theirs.cpu += page.cpu;
      theirPeakKb = std::max(theirPeakKb, page.peakKb);
    }
    std::printf("montage: pages %d wall %.3f s cpu %.3f s peak %.0f MB\n", pages, theirs.wall, theirs.cpu,
                theirPeakKb / 1024.0);
    if (theirs.Ok() && theirs.wall > 0) {
      std::printf("contact ours / montage: wall %.2f cpu %.2f (goal below 1)\n", ours.wall / theirs.wall,
                  ours.cpu / theirs.cpu);
    } else {
      std::printf("montage failed: no comparison\n");
    }
  } else {
    std::printf("montage: not installed (imagemagick), no comparison\n");
  }

  // Single, straight into the printer, and Art album through the page image.
  CPrintPreview single(&owner, 0, 0, 540, 460, &some, &host);
  owner.geometry.pictureWidth = 0;
  owner.geometry.pictureHeight = 0;
  single.Refresh(2, 0, 1, 1);
  const corvala::bench::STimes singleTimes = PrintJob(single, 2, (folder / "single.pdf").string(), &result);
  std::printf("single: pages %d result %d wall %.3f s cpu %.3f s peak %.0f MB\n",
              single.GetPageList()->GetPageCount(), result, singleTimes.wall, singleTimes.cpu,
              PeakMegabytes(RUSAGE_SELF));
  CPrintPreview art(&owner, 0, 0, 540, 460, &some, &host);
  art.Refresh(0, 0, 1, 1);
  const corvala::bench::STimes artTimes = PrintJob(art, 0, (folder / "art.pdf").string(), &result);
  std::printf("art album: pages %d result %d wall %.3f s cpu %.3f s peak %.0f MB\n",
              art.GetPageList()->GetPageCount(), result, artTimes.wall, artTimes.cpu, PeakMegabytes(RUSAGE_SELF));

  corvala::bench::PrintMachineLoad("end");
  std::error_code error;
  fs::remove_all(folder, error);
  return 0;
}
