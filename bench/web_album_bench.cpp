// web_album_bench: a web album of twelve-megapixel JPEGs in each layout,
// from the generator's set-up (thumbnails, background) to its final
// notice, against vipsthumbnail (libvips-tools) making the same sizes from
// the same files: the 100 x 75 thumbnails and the slides of the layout's
// picture box, at the same quality, one process for each size over the
// whole set (it shrinks while decoding, as our road does). igal2, which
// decodes every picture whole in one ImageMagick process per size, is a
// second row in the slide layout on fewer pictures, since it takes seconds
// a picture. The references write pictures only; our side writes the pages
// too.
//
// Every comparison runs in three rounds, ours and theirs alternating with
// the order rotating each round and a sync before each side; each side is
// a process of its own, so that wall time, CPU time (user + system, with
// the processes it waited for) and peak memory (the largest resident set)
// are measured alike. Medians are printed as ours / theirs, lower is
// better. A round holds 40 pictures by default (10 for igal2), so that the
// whole run takes a few minutes on a shared machine; the pictures are made
// once and kept in the benchmark cache.
//
//   web_album_bench [pictures]       (40 by default)
//   web_album_bench --ours <layout type> <library folder> <output folder> <pictures>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "bench/paired_rounds.h"
#include "export/webalbum/web_album_generator.h"
#include "idl/messages.h"
#include "imaging/codecs/image_files.h"
#include "imaging/model/image_buffer.h"
#include "library/media_library.h"
#include "library/storage/default_fields.h"
#include "library/storage/tag_table.h"
#include "library/tests/exif_jpeg_maker.h"
#include "platform/win/module_path.h"

namespace cb = corvala::bench;
namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr int kThumbWidth = 100;
constexpr int kThumbHeight = 75;

std::unique_ptr<CMediaLibrary> OpenLibrary(const fs::path& folder) {
  auto library = std::make_unique<CMediaLibrary>(folder.string());
  library->GetTagTable()->SetDefaultHook([](CTagTable& tags) { return CreateDefaultFields(tags); });
  library->GetTagTable()->SetNameProvider([](int id, std::string& text) { text = BuiltinFieldEnglishName(id); });
  library->SetLibraryName("Web album bench");
  if (library->Open() != 1) return nullptr;
  return library;
}

// The album made by our generator, as the view drives it: six pictures a
// page, a thumbnail each, the white background, then the run.
int RunOurs(int type, const fs::path& libraryFolder, const fs::path& output, int count) {
  auto library = OpenLibrary(libraryFolder);
  if (!library) return 1;
  CWebTemplate webTemplate;
  webTemplate.name = webTemplate.displayName = "Bench";
  webTemplate.type = type;
  std::mutex mutex;
  std::condition_variable ended;
  LPARAM outcome = 0;
  auto generator = CreateWebAlbumGenerator(webTemplate, nullptr, nullptr);
  generator->SetLibrary(library.get());
  generator->SetScreenWidth(1024);
  generator->SetPoster([&](HWND, UINT, WPARAM, LPARAM lParam) {
    std::lock_guard lock(mutex);
    outcome = lParam;
    ended.notify_all();
    return TRUE;
  });
  generator->SetTemplateFolder((fs::path(GetProgramFolder()) / ".." / "bin" / "WebTemplate").string());
  generator->SetOutputFolder(output.string());
  generator->SetQuality(75);
  generator->SetTitle("Bench", LOGFONT{}, 0);
  if (!generator->PrepareOutputFolder()) return 1;
  const int perPage = 6;
  generator->SetPageCount((count + perPage - 1) / perPage);
  for (int i = 0; i < count; ++i) {
    const std::string* path = library->GetMediaPath(i);
    if (!path) return 1;
    auto item = std::make_unique<CWebAlbumItem>();
    item->pageIndex = i / perPage;
    item->path = *path;
    item->mediaId = i;
    item->rect = RECT{20 + (i % 3) * 250, 60 + ((i / 3) % 2) * 250, 220 + (i % 3) * 250, 210 + ((i / 3) % 2) * 250};
    item->thumbName = "Thumb" + std::to_string(i) + ".jpg";
    const std::string thumbName = item->thumbName;
    generator->AddItem(std::move(item), i);
    CImageBuffer thumb(kThumbWidth, kThumbHeight, 32);
    if (!LoadImageFileScaled(path->c_str(), thumb, kThumbWidth, kThumbHeight, 0, false)) return 1;
    generator->SaveThumbnail(thumb, thumbName);
    if (i == 0) generator->SetBackground(nullptr);
  }
  generator->Start();
  std::unique_lock lock(mutex);
  if (!ended.wait_for(lock, std::chrono::minutes(30), [&] { return outcome != 0; })) return 1;
  lock.unlock();
  generator->Join(60000);
  return outcome == kWebAlbumCompleted ? 0 : 1;
}

// One side's runs: the times of each and the largest peak memory.
struct SSide {
  cb::STimeSeries times;
  long peakKb = -1;
  bool failed = false;
  void Add(const cb::STimes& t) {
    if (!t.Ok()) {
      failed = true;
      return;
    }
    times.Add(t);
    peakKb = std::max(peakKb, t.peakKb);
  }
};

// Several processes run one after another as one side: times summed, the
// largest peak kept; failed when any one failed.
cb::STimes RunAll(const std::vector<std::vector<std::string>>& commands) {
  cb::STimes total{0, 0, -1};
  for (const auto& command : commands) {
    const cb::STimes t = cb::RunProcess(command);
    if (!t.Ok()) return {};
    total.wall += t.wall;
    total.cpu += t.cpu;
    total.peakKb = std::max(total.peakKb, t.peakKb);
  }
  return total;
}

void EmptyFolder(const fs::path& folder) {
  std::error_code error;
  fs::remove_all(folder, error);
  fs::create_directories(folder);
}

// Width x height of a written picture: the first JPEG of a folder.
std::string FirstPictureSize(const fs::path& folder) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    if (entry.path().extension() != ".jpg") continue;
    auto image = LoadImageFile(entry.path().c_str(), -1, -1, 0, 24, false);
    if (!image) return "unreadable";
    return std::to_string(image->GetWidth()) + "x" + std::to_string(image->GetHeight());
  }
  return "none";
}

void Report(const std::string& what, const SSide& ours, const SSide& theirs) {
  if (ours.failed || theirs.failed) {
    std::printf("  %-30s failed (ours %s, theirs %s)\n", what.c_str(), ours.failed ? "failed" : "ok",
                theirs.failed ? "failed" : "ok");
    return;
  }
  const cb::STimes o = ours.times.Medians();
  const cb::STimes t = theirs.times.Medians();
  std::printf("  %-30s wall %6.2f s / %6.2f s = %.2f   CPU %6.2f s / %6.2f s = %.2f   peak %6.1f MB / %6.1f MB\n",
              what.c_str(), o.wall, t.wall, o.wall / t.wall, o.cpu, t.cpu, o.cpu / t.cpu, ours.peakKb / 1024.0,
              theirs.peakKb / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::string(argv[1]) == "--ours") {
    return RunOurs(std::atoi(argv[2]), argv[3], argv[4], std::atoi(argv[5]));
  }

  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
  const int igalCount = std::min(count, 10);
  constexpr int kRounds = 3;
  cb::PrintMachineLoad("start");
  if (!cb::HaveTool("vipsthumbnail")) {
    std::printf("vipsthumbnail is not installed (Debian package libvips-tools): nothing to compare with\n");
    return 0;
  }
  const bool haveIgal = cb::HaveTool("igal2");
  if (!haveIgal) std::printf("igal2 is not installed (Debian package igal2): its row is left out\n");
  // The pictures, made once and kept in the cache; a library of them in the
  // run's folder.
  const fs::path pictures = cb::BenchCacheFolder("web_album") / "pictures";
  fs::create_directories(pictures);
  std::vector<std::string> paths;
  for (int i = 0; i < count; ++i) {
    const fs::path path = pictures / ("photo" + std::to_string(1000 + i) + ".jpg");
    paths.push_back(path.string());
    if (fs::exists(path)) continue;
    corvala::testing::CExifJpegSpec spec;
    spec.width = kWidth;
    spec.height = kHeight;
    spec.seed = static_cast<std::uint32_t>(i + 1);
    const fs::path partial = path.string() + ".part";
    if (!corvala::testing::WriteExifJpeg(partial.string(), spec)) {
      std::printf("cannot write %s\n", partial.c_str());
      return 1;
    }
    fs::rename(partial, path);
  }
  const fs::path work = fs::temp_directory_path() / ("web_album_bench_" + std::to_string(getpid()));
  fs::remove_all(work);
  const fs::path libraryFolder = work / "library";
  fs::create_directories(libraryFolder);
  {
    auto library = OpenLibrary(libraryFolder);
    if (!library) return 1;
    std::vector<CMediaLibrary::CAddMediaArgs> list;
    for (const std::string& path : paths) {
      CMediaLibrary::CAddMediaArgs args;
      args.path = path;
      list.push_back(args);
    }
    library->BeginAddBatch(nullptr, nullptr, nullptr, 1);
    library->AddMediaList(list);
    library->EndAddBatch();
  }

  const std::string self = (fs::path(GetProgramFolder()) / "web_album_bench").string();
  const auto runOurs = [&](int type, int pictureCount, const fs::path& output) {
    EmptyFolder(output);
    return cb::RunProcess({self, "--ours", std::to_string(type), libraryFolder.string(), output.string(),
                           std::to_string(pictureCount)});
  };
  std::printf("web album of %d pictures of %d x %d a round (igal2: %d); medians of %d rounds, ours / theirs "
              "(lower is better)\n",
              count, kWidth, kHeight, igalCount, kRounds);
  struct Layout {
    const char* name;
    int type;
    int slideHeight;  // the picture box's height for a 4:3 picture
  };
  const Layout layouts[] = {{"pop-up", 0, 450}, {"slide", 1, 600}, {"frames", 2, 600}};
  for (const Layout& layout : layouts) {
    const fs::path oursOut = work / ("ours_" + std::string(layout.name));
    const fs::path vipsOut = work / ("vips_" + std::string(layout.name));
    // The same sizes as ours: thumbnails into 100 x 75, slides to the
    // box's height, quality 75.
    std::vector<std::string> thumbs = {"vipsthumbnail", "--size",
                                       std::to_string(kThumbWidth) + "x" + std::to_string(kThumbHeight), "-o",
                                       (vipsOut / "thumbnails").string() + "/%s.jpg[Q=75]"};
    std::vector<std::string> slides = {"vipsthumbnail", "--size", "x" + std::to_string(layout.slideHeight), "-o",
                                       (vipsOut / "Images").string() + "/%s.jpg[Q=75]"};
    thumbs.insert(thumbs.end(), paths.begin(), paths.end());
    slides.insert(slides.end(), paths.begin(), paths.end());
    SSide ours, vips;
    cb::RunPairedRounds({[&] { ours.Add(runOurs(layout.type, count, oursOut)); },
                         [&] {
                           EmptyFolder(vipsOut / "thumbnails");
                           EmptyFolder(vipsOut / "Images");
                           vips.Add(RunAll({thumbs, slides}));
                         }},
                        kRounds);
    std::printf("%s\n", layout.name);
    Report("vipsthumbnail (both sizes)", ours, vips);
    // Our album lies in a folder named after its title.
    const fs::path album = oursOut / "Bench";
    std::printf("  %-30s slide %s / %s, thumbnail %s / %s\n", "sizes written",
                FirstPictureSize(album / "Images").c_str(), FirstPictureSize(vipsOut / "Images").c_str(),
                FirstPictureSize(album / "thumbnails").c_str(), FirstPictureSize(vipsOut / "thumbnails").c_str());
    if (haveIgal && layout.type == 1) {
      // igal2 works in the folder of the pictures: a fresh copy of the
      // first ones each round (not timed).
      const fs::path igalIn = work / "igal2";
      SSide oursFew, igal;
      cb::RunPairedRounds({[&] { oursFew.Add(runOurs(layout.type, igalCount, oursOut)); },
                           [&] {
                             EmptyFolder(igalIn);
                             for (int i = 0; i < igalCount; ++i) {
                               fs::copy_file(paths[static_cast<std::size_t>(i)],
                                             igalIn / fs::path(paths[static_cast<std::size_t>(i)]).filename());
                             }
                             ::sync();
                             igal.Add(cb::RunProcess({"igal2", "-d", igalIn.string(), "-f", "-y",
                                                      std::to_string(kThumbHeight), "--bigy",
                                                      std::to_string(layout.slideHeight), "--con", "-quality 75"}));
                           }},
                          kRounds);
      Report("igal2 (" + std::to_string(igalCount) + " pictures)", oursFew, igal);
    }
    std::error_code error;
    fs::remove_all(oursOut, error);
    fs::remove_all(vipsOut, error);
  }
  fs::remove_all(work);
  cb::PrintMachineLoad("end");
  return 0;
}
