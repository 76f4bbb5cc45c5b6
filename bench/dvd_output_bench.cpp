// The DVD output step's write side against the usual command-line tools on
// the same rendered parts: a PAL DVD part (our encoder, 720 x 576 at 25
// frames a second, three chapters) and a Video CD of three parts.
//
//  - remultiplexing: the part through the remux graph (file source,
//    splitter) into the authoring filter until its end, the part file
//    written, in MB/s of the part, against `dvdauthor` alone on the part
//    (the work a user's authoring does first) and against
//    `ffmpeg -i part.mpg -c copy -f dvd` (`-f vcd`), a remultiplexer;
//  - the whole authoring: remux, menu and image through the authoring
//    wrapper as the output step drives it, against `dvdauthor` (which
//    takes the DVD program stream as it is) and `genisoimage` scripted on
//    the same part (no menu on their side: our write is timed with and
//    without one); the Video CD against `ffmpeg -c copy -f vcd` (the
//    part's packs are not Video CD sectors) and `vcdimager`;
//  - the theme list's first paint of 20 templates with the template
//    thumbnail server, cold (a new server) and cached (a repaint).
//
// Each comparison runs ours and theirs in turn for a number of rounds and
// prints the medians: wall time and CPU time (every thread and child
// process), our time / theirs. The parts are made once and kept in a
// temporary folder.
//
//   dvd_output_bench [seconds] [rounds] [only]   (the DVD part's length,
//   default 600 s, the Video CD's parts a third of it each; rounds,
//   default 5; `only`: the comparisons whose name holds that text)

#include <dlfcn.h>
#include <sys/resource.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "components/menutemplate/template_thumbnail_server.h"
#include "idl/dvd_author.h"
#include "mpeg/encoder/mpeg_encoder_core.h"
#include "mpeg/testing/tone_program_stream.h"
#include "platform/com/activation.h"
#include "platform/com/com_ptr.h"
#include "platform/com/server.h"
#include "platform/graph/graph_interfaces.h"
#include "platform/ui/window/window.h"
#include "platform/win/clock.h"
#include "storyboard/dvd/dvd_author_wrapper.h"
#include "storyboard/dvd/menu_theme_list.h"
#include "storyboard/dvd/remux_graph.h"
#include "storyboard/dvd/theme_list_view.h"
#include "storyboard/dvd/theme_thumbnails.h"
#include "testing/build_paths.h"

namespace {

namespace fs = std::filesystem;
using corvala::bench::RunShell;
using corvala::bench::STimes;
using corvala::bench::STimeSeries;
using corvala::bench::TimeInProcess;

constexpr LONG kDvdOutputBenchDvdKind = 3;
constexpr LONG kDvdOutputBenchVcdKind = 5;
constexpr DWORD kDvdOutputBenchFinalFlags = 0x08100000;
constexpr int kDvdOutputBenchTemplates = 20;

// The encoder's stream written straight to a file.
class CDvdOutputBenchFile : public CMuxOutput {
 public:
  explicit CDvdOutputBenchFile(const fs::path& path) : m_file(std::fopen(path.c_str(), "wb")) {}
  ~CDvdOutputBenchFile() override { End(); }
  bool Ok() const { return m_file != nullptr || m_closed; }
  int Write(int size, const std::uint8_t* bytes) override {
    if (m_file == nullptr || size <= 0) return 0;
    return static_cast<int>(std::fwrite(bytes, 1, static_cast<std::size_t>(size), m_file));
  }
  void End() override {
    if (m_file != nullptr) std::fclose(m_file);
    m_file = nullptr;
    m_closed = true;
  }

 private:
  std::FILE* m_file;
  bool m_closed = false;
};

// A rendered part (made once, kept): a moving gradient with a tone.
bool MakeBenchPart(const fs::path& path, bool vcd, int frames) {
  if (fs::exists(path) && fs::file_size(path) > 0) return true;
  corvala::testing::ToneStreamSpec spec;
  spec.frames = frames;
  // The DVD part as the recorder renders it for a DVD: a DVD program
  // stream with a navigation pack before each GOP, which dvdauthor takes
  // as it is.
  spec.muxType = 4;
  if (vcd) {
    spec.width = 352;
    spec.height = 288;
    spec.bitRate = 1150000;
    spec.mpegVersion = 1;
    spec.muxType = 1;
    spec.sampleRateIndex = 0;
  }
  const int width = spec.width;
  const int height = spec.height;
  const fs::path partial = path.string() + ".part";
  bool ok = false;
  {
    CDvdOutputBenchFile file(partial);
    ok = file.Ok() && corvala::testing::EncodeToneProgramStream(
                          spec,
                          [width, height](int index, std::uint8_t* y, std::uint8_t*, std::uint8_t*) {
                            for (int row = 0; row < height; ++row) {
                              for (int x = 0; x < width; ++x) {
                                y[row * width + x] = static_cast<std::uint8_t>(16 + (x + row + 3 * index) % 200);
                              }
                            }
                          },
                          file);
  }
  if (!ok) return false;
  fs::rename(partial, path);
  return true;
}

// Our side's times: this process's threads and the tools it ran and
// waited for (dvdauthor, genisoimage, spumux, vcdimager).
template <typename Work>
STimes TimeOursWithTools(Work&& work) {
  rusage before{};
  getrusage(RUSAGE_CHILDREN, &before);
  STimes times = TimeInProcess(std::forward<Work>(work));
  rusage after{};
  getrusage(RUSAGE_CHILDREN, &after);
  using corvala::bench::Seconds;
  times.cpu += Seconds(after.ru_utime) + Seconds(after.ru_stime) - Seconds(before.ru_utime) - Seconds(before.ru_stime);
  return times;
}

double SizeMB(const fs::path& path) { return static_cast<double>(fs::file_size(path)) / (1024.0 * 1024.0); }

// Counts the thumbnails a paint received from the server.
class CDvdOutputBenchCountingThumbnails : public IThemeThumbnailSource {
 public:
  explicit CDvdOutputBenchCountingThumbnails(IThemeThumbnailSource* source) : m_source(source) {}
  const BITMAPINFOHEADER* GetThumbnail(const std::string& templatePath) override {
    const BITMAPINFOHEADER* dib = m_source->GetThumbnail(templatePath);
    if (dib != nullptr) ++drawn;
    return dib;
  }
  int drawn = 0;

 private:
  IThemeThumbnailSource* m_source;
};

class CDvdOutputBench {
 public:
  CDvdOutputBench(fs::path folder, int seconds) : m_folder(std::move(folder)), m_seconds(seconds) {}

  bool SetUp() {
    if (!m_window.Create(nullptr, WS_POPUP, RECT{0, 0, 10, 10})) return false;
    setenv("XDG_DOCUMENTS_DIR", (m_folder / "Documents").c_str(), 1);
    return true;
  }
  ~CDvdOutputBench() { m_window.DestroyWindow(); }

  CComPtr<IDVDAuthor5> MakeAuthor() {
    IDVDAuthor* raw = nullptr;
    CComPtr<IDVDAuthor5> author;
    if (CreateDVDAuthorWrapper(&raw) != S_OK) return author;
    CComPtr<IDVDAuthor> level1;
    level1.Attach(raw);
    level1->QueryInterface(IID_IDVDAuthor5, reinterpret_cast<void**>(&author));
    return author;
  }

  // One part through its graph into the filter until the filter's end.
  bool PushPart(IDVDAuthor5* author, const fs::path& part) {
    CComPtr<IBaseFilter> filter;
    if (author->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter)) != S_OK) return false;
    CComPtr<IDShowRemuxGraph> graph;
    if (CreateRemuxGraph(filter, part.c_str(), m_window.GetSafeHwnd(), &graph.p) != S_OK) return false;
    LONG kind = 0;
    if (author->GetDiscKind(&kind) != S_OK || graph->SetDiscKind(kind) != S_OK || graph->Run() != S_OK) return false;
    LONG code = 0;
    const HRESULT waited = graph->GetEvent(&code, nullptr, nullptr, static_cast<LONG>(INFINITE));
    graph->Stop();
    return waited == S_OK && code == EC_COMPLETE;
  }

  // The chapters of the DVD part: at 0, a third and two thirds.
  std::vector<LONG> DvdChapterFrames() const {
    const LONG frames = m_seconds * 25;
    return {0, frames / 3, 2 * frames / 3};
  }

  // The DVD part into a fresh authoring session, remultiplexed only.
  STimes OurDvdRemux(const fs::path& part) {
    auto author = MakeAuthor();
    LONG count = 0;
    const std::string work = (m_folder / "ours-remux").string();
    fs::remove_all(work);
    if (!author || author->SetDiscKindAndCount(kDvdOutputBenchDvdKind, &count) != S_OK ||
        author->BeginWrite(0, work.c_str(), nullptr) != S_OK) {
      return {};
    }
    const std::vector<LONG> frames = DvdChapterFrames();
    LONG value = 0;
    if (author->SetChapterFrames(static_cast<LONG>(frames.size()), frames.data(), &value, 0) != S_OK) return {};
    bool ok = false;
    const STimes times = TimeInProcess([&] { ok = PushPart(author, part); });
    author->EndSession();
    return ok ? times : STimes{};
  }

  STimes OurVcdRemux(const std::vector<fs::path>& parts) {
    auto author = MakeAuthor();
    LONG count = 0;
    const std::string work = (m_folder / "ours-remux").string();
    fs::remove_all(work);
    if (!author || author->SetDiscKindAndCount(kDvdOutputBenchVcdKind, &count) != S_OK ||
        author->BeginWrite(0, work.c_str(), nullptr) != S_OK) {
      return {};
    }
    bool ok = true;
    const STimes times = TimeInProcess([&] {
      for (std::size_t n = 0; n < parts.size() && ok; ++n) {
        LONG value = 0;
        ok = author->BeginPart(0, &value) == S_OK && PushPart(author, parts[n]);
        DVDTitleRecord record;
        const std::string title = "Title " + std::to_string(n + 1);
        record.title = title.c_str();
        ok = ok && author->EndTitle(&record) == S_OK;
      }
    });
    author->EndSession();
    return ok ? times : STimes{};
  }

  // The whole DVD write as the output step drives it: the part, its title
  // (with the chapter names when there is a menu), the final write.
  STimes OurDvdAuthoring(const fs::path& part, const std::string& theme) {
    auto author = MakeAuthor();
    const std::string work = (m_folder / "ours-dvd").string();
    fs::remove_all(work);
    fs::remove_all(m_folder / "Documents");
    bool ok = false;
    const STimes times = TimeOursWithTools([&] {
      LONG count = 0;
      if (!author || author->SetDiscKindAndCount(kDvdOutputBenchDvdKind, &count) != S_OK) return;
      const bool menu = !theme.empty();
      const HRESULT begun = menu ? author->BeginMenuWrite(kDVDWriteFlagMenu, 0, 0, theme.c_str(), work.c_str(),
                                                          nullptr)
                                 : author->BeginWrite(0, work.c_str(), nullptr);
      if (begun != S_OK) return;
      const std::vector<LONG> frames = DvdChapterFrames();
      LONG value = 0;
      if (author->SetChapterFrames(static_cast<LONG>(frames.size()), frames.data(), &value, 0) != S_OK) return;
      if (!PushPart(author, part)) return;
      std::vector<std::string> names;
      std::vector<DVDChapterEntry> entries(frames.size());
      for (std::size_t i = 0; i < frames.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Chapter %02d", static_cast<int>(i + 1));
        names.emplace_back(name);
      }
      for (std::size_t i = 0; i < frames.size(); ++i) entries[i].name = names[i].c_str();
      DVDTitleRecord record;
      record.title = "My Movie";
      if (menu) {
        record.chapters = entries.data();
        record.chapterCount = static_cast<LONG>(entries.size());
      }
      if (author->EndTitle(&record) != S_OK) return;
      DVDTitleRecord disc;
      disc.title = "My Movie";
      const HRESULT written = menu ? author->FinalWriteWithTitle(kDvdOutputBenchFinalFlags, &disc, "My CD", nullptr)
                                   : author->FinalWrite(kDvdOutputBenchFinalFlags, "My CD", nullptr);
      ok = written == S_OK && fs::exists(m_folder / "Documents" / "My CD.iso");
    });
    author->EndSession();
    return ok ? times : STimes{};
  }

  STimes OurVcdAuthoring(const std::vector<fs::path>& parts) {
    auto author = MakeAuthor();
    const std::string work = (m_folder / "ours-vcd").string();
    fs::remove_all(work);
    fs::remove_all(m_folder / "Documents");
    bool ok = false;
    const STimes times = TimeOursWithTools([&] {
      LONG count = 0;
      if (!author || author->SetDiscKindAndCount(kDvdOutputBenchVcdKind, &count) != S_OK ||
          author->BeginWrite(0, work.c_str(), nullptr) != S_OK) {
        return;
      }
      for (std::size_t n = 0; n < parts.size(); ++n) {
        LONG value = 0;
        if (author->BeginPart(0, &value) != S_OK || !PushPart(author, parts[n])) return;
        const std::string title = "Title " + std::to_string(n + 1);
        DVDTitleRecord record;
        record.title = title.c_str();
        if (author->EndTitle(&record) != S_OK) return;
      }
      ok = author->FinalWrite(kDvdOutputBenchFinalFlags, "My CD", nullptr) == S_OK &&
           fs::exists(m_folder / "Documents" / "My CD.cue");
    });
    author->EndSession();
    return ok ? times : STimes{};
  }

  // Their DVD: a title with the same chapters made by dvdauthor from the
  // part as it is (a DVD program stream needs no remultiplexing first),
  // the image by genisoimage.
  STimes TheirDvdAuthoring(const fs::path& part, bool image = true) {
    const fs::path work = m_folder / "theirs-dvd";
    fs::remove_all(work);
    fs::create_directories(work);
    const std::vector<LONG> frames = DvdChapterFrames();
    std::string chapters;
    for (LONG frame : frames) {
      const int seconds = static_cast<int>(frame / 25);
      char stamp[32];
      std::snprintf(stamp, sizeof stamp, "%s%d:%02d:%02d", chapters.empty() ? "" : ",", seconds / 3600,
                    seconds / 60 % 60, seconds % 60);
      chapters += stamp;
    }
    const std::string w = work.string();
    const std::string xml = w + "/dvd.xml";
    if (std::FILE* file = std::fopen(xml.c_str(), "w")) {
      std::fprintf(file,
                   "<dvdauthor dest=\"%s/DVD\"><vmgm/><titleset><titles><video format=\"pal\"/><pgc>"
                   "<vob file=\"%s\" chapters=\"%s\"/></pgc></titles></titleset></dvdauthor>\n",
                   w.c_str(), part.c_str(), chapters.c_str());
      std::fclose(file);
    }
    std::string command = "VIDEO_FORMAT=PAL dvdauthor -x '" + xml + "' > /dev/null 2>&1";
    if (image) {
      command += " && genisoimage -quiet -dvd-video -V MY_CD -o '" + w + "/MY_CD.iso' '" + w + "/DVD' > /dev/null 2>&1";
    }
    return RunShell(command);
  }

  STimes TheirVcdAuthoring(const std::vector<fs::path>& parts) {
    const fs::path work = m_folder / "theirs-vcd";
    fs::remove_all(work);
    fs::create_directories(work);
    const std::string w = work.string();
    std::string command;
    std::string tracks;
    for (std::size_t n = 0; n < parts.size(); ++n) {
      const std::string out = w + "/track" + std::to_string(n + 1) + ".mpg";
      command += "ffmpeg -v error -y -i '" + parts[n].string() + "' -c copy -f vcd '" + out + "' && ";
      tracks += " '" + out + "'";
    }
    command += "cd '" + w + "' && vcdimager -t vcd2 -l MY_CD -c MY_CD.cue -b MY_CD.bin" + tracks + " > /dev/null 2>&1";
    return RunShell(command);
  }

  STimes TheirRemux(const std::vector<fs::path>& parts, const char* format) {
    const fs::path work = m_folder / "theirs-remux";
    fs::remove_all(work);
    fs::create_directories(work);
    std::string command;
    for (std::size_t n = 0; n < parts.size(); ++n) {
      if (n > 0) command += " && ";
      command += "ffmpeg -v error -y -i '" + parts[n].string() + "' -c copy -f " + format + " '" +
                 (work / ("out" + std::to_string(n) + ".mpg")).string() + "'";
    }
    return RunShell(command);
  }

  // The theme list over 20 templates: its first paint with a new thumbnail
  // server (every template drawn) and a repaint (the server's cache).
  void ThemePaint() {
    const fs::path root = m_folder / "Themes";
    const fs::path category = root / "Bench";
    fs::remove_all(root);
    fs::create_directories(category);
    CMenuThemeList shipped;
    shipped.ScanFolders(CORVALA_THEME_DIR);
    std::vector<std::string> sources;
    for (int folder = 0; folder < shipped.GetFolderCount(); ++folder) {
      std::string name;
      if (!shipped.GetFolderName(folder, &name)) continue;
      shipped.ScanTemplates(name);
      for (int index = 0; index < shipped.GetTemplateCount(); ++index) {
        std::string path;
        if (shipped.GetTemplatePath(index, &path)) sources.push_back(path);
      }
    }
    if (sources.empty()) {
      std::printf("theme paint: no shipped templates in %s\n", CORVALA_THEME_DIR);
      return;
    }
    for (int n = 0; n < kDvdOutputBenchTemplates; ++n) {
      char name[32];
      std::snprintf(name, sizeof name, "template%02d.qmt", n);
      fs::copy_file(sources[static_cast<std::size_t>(n) % sources.size()], category / name);
    }
    CMenuThemeList themes;
    themes.ScanFolders(root.string());
    themes.ScanTemplates("Bench");
    RegisterDvdTemplateThumbnailClass();
    std::vector<double> cold, cached;
    int drawn = 0;
    for (int run = 0; run < 5; ++run) {
      CTemplateServerThumbnails thumbnails;
      if (!thumbnails.HasServer()) {
        std::printf("theme paint: no template thumbnail server\n");
        return;
      }
      CDvdOutputBenchCountingThumbnails counting(&thumbnails);
      CThemeListView view;
      if (!view.Create(nullptr, WS_POPUP, RECT{0, 0, 4 * 174 + 20, 5 * 111})) return;
      // Shown (and its empty first paint done) before the themes arrive, as
      // the page shows the list before its theme timer loads them.
      view.ShowWindow(SW_SHOW);
      QApplication::processEvents();
      view.SetThemes(&themes, &counting);
      cold.push_back(TimeInProcess([&] {
                       view.Refill();
                       view.UpdateWindow();
                     }).wall);
      cached.push_back(TimeInProcess([&] {
                         view.Invalidate(TRUE);
                         view.UpdateWindow();
                       }).wall);
      view.DestroyWindow();
      drawn = counting.drawn;
    }
    std::printf("theme list first paint, %d templates (%d thumbnails drawn in two paints): cold %.1f ms, "
                "cached %.1f ms (medians of 5)\n",
                themes.GetTemplateCount(), drawn, corvala::bench::Median(cold) * 1000,
                corvala::bench::Median(cached) * 1000);
  }

 private:
  fs::path m_folder;
  int m_seconds;
  CWindow m_window;
};

// Ours and theirs in turn, `rounds` times; the medians of each side and
// their ratios (wall and CPU). A failed run fails the comparison.
void Compare(const char* what, int rounds, const std::string& only, const std::function<STimes()>& ours,
             const std::function<STimes()>& theirs, double megabytes) {
  if (!only.empty() && std::string(what).find(only) == std::string::npos) return;
  STimeSeries ourTimes, theirTimes;
  bool oursOk = true, theirsOk = true;
  for (int round = 0; round < rounds && oursOk && theirsOk; ++round) {
    const STimes o = ours();
    const STimes t = theirs();
    oursOk = o.Ok();
    theirsOk = t.Ok();
    ourTimes.Add(o);
    theirTimes.Add(t);
  }
  if (!oursOk || !theirsOk) {
    std::printf("%-46s failed (ours %s, theirs %s)\n", what, oursOk ? "ok" : "failed", theirsOk ? "ok" : "failed");
    std::fflush(stdout);
    return;
  }
  const STimes o = ourTimes.Medians();
  const STimes t = theirTimes.Medians();
  std::printf("%-46s ours %6.2f s", what, o.wall);
  if (megabytes > 0) std::printf(" (%5.1f MB/s)", megabytes / o.wall);
  std::printf(" cpu %6.2f s, theirs %6.2f s", o.cpu, t.wall);
  if (megabytes > 0) std::printf(" (%5.1f MB/s)", megabytes / t.wall);
  std::printf(" cpu %6.2f s; ours / theirs: wall %.2f, cpu %.2f\n", t.cpu, o.wall / t.wall, o.cpu / t.cpu);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 600;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const std::string only = argc > 3 ? argv[3] : "";
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  for (const char* tool : {"ffmpeg", "dvdauthor", "genisoimage", "vcdimager"}) {
    if (!corvala::bench::HaveTool(tool)) {
      std::printf("%s is not installed: nothing to compare with\n", tool);
      return 0;
    }
  }
  void* filters = dlopen(CORVALA_FILTERS_SERVER, RTLD_NOW | RTLD_LOCAL);
  auto registerServer =
      filters != nullptr ? reinterpret_cast<PFN_DllRegisterServer>(dlsym(filters, "DllRegisterServer")) : nullptr;
  if (registerServer == nullptr || registerServer() != S_OK ||
      EnsureInprocServerRegistered(CORVALA_AUTHORING_SERVER, CLSID_DVDAuthorFilter) < 0) {
    std::printf("the filter or authoring server could not be registered\n");
    return 1;
  }

  const fs::path inputs = fs::temp_directory_path() / "corvala-dvd-output-bench";
  fs::create_directories(inputs);
  const fs::path dvdPart = inputs / ("dvd-nav-" + std::to_string(seconds) + "s.mpg");
  std::vector<fs::path> vcdParts;
  for (int n = 0; n < 3; ++n) {
    vcdParts.push_back(inputs / ("vcd-" + std::to_string(seconds / 3) + "s-" + std::to_string(n + 1) + ".mpg"));
  }
  std::printf("making the parts (once, kept in %s)\n", inputs.c_str());
  std::fflush(stdout);
  if (!MakeBenchPart(dvdPart, false, seconds * 25)) return 1;
  for (const fs::path& part : vcdParts) {
    if (!MakeBenchPart(part, true, std::max(1, seconds / 3) * 25)) return 1;
  }
  double vcdMB = 0;
  for (const fs::path& part : vcdParts) vcdMB += SizeMB(part);
  std::printf("DVD part %d s, %.1f MB; Video CD 3 parts of %d s, %.1f MB; medians of %d rounds, ours and theirs "
              "in turn\n",
              seconds, SizeMB(dvdPart), seconds / 3, vcdMB, rounds);
  corvala::bench::PrintMachineLoad("start");

  const fs::path work = fs::temp_directory_path() / ("corvala-dvd-output-bench-work-" + std::to_string(getpid()));
  fs::create_directories(work);
  {
    CDvdOutputBench bench(work, seconds);
    if (!bench.SetUp()) return 1;
    const double dvdMB = SizeMB(dvdPart);
    Compare("DVD remux (graph + filter / dvdauthor alone)", rounds, only, [&] { return bench.OurDvdRemux(dvdPart); },
            [&] { return bench.TheirDvdAuthoring(dvdPart, false); }, dvdMB);
    Compare("DVD remux (graph + filter / ffmpeg -f dvd)", rounds, only, [&] { return bench.OurDvdRemux(dvdPart); },
            [&] { return bench.TheirRemux({dvdPart}, "dvd"); }, dvdMB);
    Compare("VCD remux, 3 parts (/ ffmpeg -f vcd)", rounds, only, [&] { return bench.OurVcdRemux(vcdParts); },
            [&] { return bench.TheirRemux(vcdParts, "vcd"); }, vcdMB);
    CMenuThemeList themes;
    themes.ScanFolders(CORVALA_THEME_DIR);
    std::string theme;
    if (themes.GetFolderCount() > 0) {
      std::string name;
      themes.GetFolderName(0, &name);
      themes.ScanTemplates(name);
      themes.GetTemplatePath(0, &theme);
    }
    Compare("DVD image, no menu (/ dvdauthor+genisoimage)", rounds, only,
            [&] { return bench.OurDvdAuthoring(dvdPart, ""); }, [&] { return bench.TheirDvdAuthoring(dvdPart); }, 0);
    if (!theme.empty()) {
      Compare("DVD image with menu (theirs: no menu)", rounds, only,
              [&] { return bench.OurDvdAuthoring(dvdPart, theme); }, [&] { return bench.TheirDvdAuthoring(dvdPart); },
              0);
    }
    Compare("VCD image, 3 parts (/ ffmpeg+vcdimager)", rounds, only, [&] { return bench.OurVcdAuthoring(vcdParts); },
            [&] { return bench.TheirVcdAuthoring(vcdParts); }, 0);
    if (only.empty() || std::string("theme list").find(only) != std::string::npos) bench.ThemePaint();
  }
  fs::remove_all(work);
  corvala::bench::PrintMachineLoad("end");
  return 0;
}
