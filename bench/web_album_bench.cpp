// web_album_bench: a web album of 200 twelve-megapixel JPEGs in each layout,
// from the generator's set-up (thumbnails, background) to its final
// notice, against igal2 making its slides and thumbnails of the same sizes
// and its pages from a copy of the same pictures. Each side runs as a
// process of its own, so that wall time and peak memory (the largest
// resident set of the process and what it waited for) are measured alike.
// Printed as ours / theirs, with pictures per second.
//
//   web_album_bench [pictures]       (200 by default)
//   web_album_bench --ours <layout type> <library folder> <output folder> <pictures>

#include <sys/resource.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "export/webalbum/web_album_generator.h"
#include "idl/messages.h"
#include "imaging/codecs/image_files.h"
#include "imaging/model/image_buffer.h"
#include "library/media_library.h"
#include "library/storage/default_fields.h"
#include "library/storage/tag_table.h"
#include "library/tests/exif_jpeg_maker.h"
#include "platform/win/module_path.h"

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

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::string(argv[1]) == "--ours") {
    return RunOurs(std::atoi(argv[2]), argv[3], argv[4], std::atoi(argv[5]));
  }

  const int count = argc > 1 ? std::atoi(argv[1]) : 200;
  corvala::bench::PrintMachineLoad("start");
  if (!corvala::bench::HaveTool("igal2")) {
    std::printf("igal2 is not installed (Debian package igal2): nothing to compare with\n");
    return 0;
  }
  // The pictures, made once and kept in the cache; a library of them.
  const fs::path cache = corvala::bench::BenchCacheFolder("web_album_" + std::to_string(count));
  const fs::path pictures = cache / "pictures";
  fs::create_directories(pictures);
  for (int i = 0; i < count; ++i) {
    const fs::path path = pictures / ("photo" + std::to_string(1000 + i) + ".jpg");
    if (fs::exists(path)) continue;
    corvala::testing::CExifJpegSpec spec;
    spec.width = kWidth;
    spec.height = kHeight;
    spec.seed = static_cast<std::uint32_t>(i + 1);
    if (!corvala::testing::WriteExifJpeg(path.string(), spec)) {
      std::printf("cannot write %s\n", path.c_str());
      return 1;
    }
  }
  const fs::path work = cache / "run";
  fs::remove_all(work);
  const fs::path libraryFolder = work / "library";
  fs::create_directories(libraryFolder);
  {
    auto library = OpenLibrary(libraryFolder);
    if (!library) return 1;
    std::vector<CMediaLibrary::CAddMediaArgs> list;
    for (int i = 0; i < count; ++i) {
      CMediaLibrary::CAddMediaArgs args;
      args.path = (pictures / ("photo" + std::to_string(1000 + i) + ".jpg")).string();
      list.push_back(args);
    }
    library->BeginAddBatch(nullptr, nullptr, nullptr, 1);
    library->AddMediaList(list);
    library->EndAddBatch();
  }

  std::printf("web album of %d pictures of %d x %d: ours / theirs (igal2)\n", count, kWidth, kHeight);
  struct Layout {
    const char* name;
    int type;
    int slideHeight;  // the picture box's height for a 4:3 picture
  };
  const Layout layouts[] = {{"pop-up", 0, 450}, {"slide", 1, 600}, {"frames", 2, 600}};
  for (const Layout& layout : layouts) {
    const fs::path ours = work / ("ours_" + std::string(layout.name));
    fs::create_directories(ours);
    const corvala::bench::STimes a = corvala::bench::RunProcess({(fs::path(GetProgramFolder()) / "web_album_bench").string(), "--ours",
                                std::to_string(layout.type), libraryFolder.string(), ours.string(), std::to_string(count)});
    // igal2 works in the folder of the pictures: a copy of them.
    const fs::path theirs = work / ("theirs_" + std::string(layout.name));
    fs::create_directories(theirs);
    for (const auto& entry : fs::directory_iterator(pictures)) {
      fs::copy_file(entry.path(), theirs / entry.path().filename(), fs::copy_options::overwrite_existing);
    }
    const corvala::bench::STimes b = corvala::bench::RunProcess({"igal2", "-d", theirs.string(), "-f", "-y", std::to_string(kThumbHeight), "--bigy",
                                std::to_string(layout.slideHeight), "--con", "-quality 75"});
    if (a.wall < 0 || b.wall < 0) {
      std::printf("%-7s failed (ours %s, theirs %s)\n", layout.name, a.wall < 0 ? "failed" : "ok",
                  b.wall < 0 ? "failed" : "ok");
      continue;
    }
    std::printf("%-7s time %7.2f s / %7.2f s = %.2f   pictures/s %6.1f / %6.1f   peak memory %7.1f MB / %7.1f MB\n",
                layout.name, a.wall, b.wall, a.wall / b.wall, count / a.wall, count / b.wall,
                a.peakKb / 1024.0, b.peakKb / 1024.0);
  }
  corvala::bench::PrintMachineLoad("end");
  return 0;
}
