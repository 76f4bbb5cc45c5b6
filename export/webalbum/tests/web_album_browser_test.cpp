// Albums made with the program's own web templates, opened in real
// browsers: Qt WebEngine offscreen (entry pages, a thumbnail's click into
// showImage and the picture window, the slide show's Next round) and a
// headless Chromium screenshot of every entry page. Both load only the
// album's local files.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <QImage>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "export/webalbum/tests/web_album_test_support.h"
#include "testing/test_support.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"
#include "tools/web_template_maker/web_template_files.h"

using namespace webalbum_test;

namespace {

// A view that opens the pages' new windows ("imgwindow") as a second view
// of its own, as a browser opens a window.
class AlbumView : public QWebEngineView {
 public:
  AlbumView() {
    connect(this, &QWebEngineView::loadFinished, [this](bool ok) {
      ++loads;
      lastLoadOk = ok;
    });
  }
  std::unique_ptr<AlbumView> popup;
  int loads = 0;
  bool lastLoadOk = false;

 protected:
  QWebEngineView* createWindow(QWebEnginePage::WebWindowType) override {
    popup = std::make_unique<AlbumView>();
    popup->resize(800, 640);
    return popup.get();
  }
};

std::string FileName(const QUrl& url) {
  return url.fileName().toStdString();
}

class WebAlbumBrowserTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The web engine's own processes: no sandbox (tests may run as root),
    // no GPU.
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox", 1);
    s_folder = new corvala::testing::CLibraryFolder();
    s_library = s_folder->Make().release();
    ASSERT_NE(s_library, nullptr);
    s_templates = new fs::path(corvala::testing::MakeTempDir("webtemplates"));
    ASSERT_TRUE(WriteWebTemplateFolder(s_templates->string()));
    s_library->BeginAddBatch(nullptr, nullptr, nullptr, 1);
    for (int i = 0; i < 3; ++i) {
      corvala::testing::CExifJpegSpec spec;
      spec.width = 640;
      spec.height = 480;
      spec.seed = static_cast<std::uint32_t>(i + 7);
      const std::string path = s_folder->Jpeg("pic" + std::to_string(i) + ".jpg", spec);
      CMediaLibrary::CAddMediaArgs args;
      args.path = path;
      const int id = s_library->AddMedia(args);
      s_pictures.emplace_back(path, id);
    }
    s_library->EndAddBatch();
  }
  static void TearDownTestSuite() {
    delete s_library;
    s_library = nullptr;
    delete s_folder;
    delete s_templates;
  }

  // Three pictures, two on page 0 and one on page 1, in the layout of the
  // program's template `name`.
  fs::path MakeAlbum(const char* name, int type, int useStandard, const std::string& title,
                     RECT titleRect = RECT{300, 580, 500, 630}) {
    AlbumSpec spec;
    spec.webTemplate.name = name;
    spec.webTemplate.displayName = name;
    spec.webTemplate.type = type;
    spec.webTemplate.useStandard = useStandard;
    spec.webTemplate.back = {620, 8};
    spec.webTemplate.next = {710, 8};
    spec.title = title;
    spec.titleRect = titleRect;
    spec.tick = 1234;
    const RECT frames[] = {{40, 80, 240, 230}, {300, 80, 500, 230}, {40, 80, 240, 230}};
    for (int i = 0; i < 3; ++i) {
      spec.items.push_back(
          {ItemSpec::kPicture, i < 2 ? 0 : 1, frames[i], "", s_pictures[i].first, s_pictures[i].second});
    }
    const fs::path output = corvala::testing::MakeTempDir("webbrowse");
    AlbumRun run;
    RunAlbum(run, spec, output, *s_templates, s_library);
    EXPECT_EQ(run.outcome, kWebAlbumCompleted);
    // Every address of every page names a file of the album, with "/".
    if (run.generator) {
      for (const std::string& line : ParsePages(run.generator->GetOutputFolder())) {
        EXPECT_FALSE(line.starts_with("MISSING") || line.starts_with("BACKSLASH")) << line;
      }
    }
    return run.generator ? fs::path(run.generator->GetIndexPath()) : fs::path();
  }

  static bool Load(AlbumView& view, const fs::path& page) {
    const int before = view.loads;
    view.load(QUrl::fromLocalFile(QString::fromStdString(page.string())));
    return PumpUntil([&] { return view.loads > before; }) && view.lastLoadOk;
  }

  static QVariant RunScript(QWebEngineView& view, const QString& script) {
    QVariant result;
    bool done = false;
    view.page()->runJavaScript(script, [&](const QVariant& value) {
      result = value;
      done = true;
    });
    PumpUntil([&] { return done; });
    return result;
  }

  static inline corvala::testing::CLibraryFolder* s_folder = nullptr;
  static inline CMediaLibrary* s_library = nullptr;
  static inline fs::path* s_templates = nullptr;
  static inline std::vector<std::pair<std::string, int>> s_pictures;
};

TEST_F(WebAlbumBrowserTest, EntryPagesLoadAndThumbnailsOpenThePictureWindow) {
  struct Case {
    const char* name;
    int type;
    int useStandard;
  };
  const Case cases[] = {{"One Photo", 0, 1}, {"Two Photos", 1, 0}, {"Six Photos", 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path entry = MakeAlbum(c.name, c.type, c.useStandard, "Browser Trip");
    AlbumView view;
    view.resize(1024, 768);
    view.show();
    ASSERT_TRUE(Load(view, entry));
    EXPECT_EQ(view.title().toStdString(), "Browser Trip");
    // The thumbnails and the next-page button are on the base page.
    EXPECT_EQ(RunScript(view, "document.querySelectorAll('a[target=imgwindow]').length").toInt(), 2);
    EXPECT_EQ(RunScript(view, "document.querySelectorAll('img[alt=\"Next page\"]').length").toInt(), 1);
    // The page's background picture is found and loads.
    const QString background = RunScript(view, "getComputedStyle(document.querySelector('div')).backgroundImage")
                                   .toString();
    EXPECT_TRUE(background.endsWith("/Resources/Back.jpg\")")) << background.toStdString();
    RunScript(view,
              "window.backLoaded = 0; { const i = new Image(); i.onload = () => window.backLoaded = i.naturalWidth;"
              " i.src = getComputedStyle(document.querySelector('div')).backgroundImage.slice(5, -2); } 0");
    EXPECT_TRUE(PumpUntil([&] { return RunScript(view, "window.backLoaded").toInt() > 0; }));
    // A thumbnail's click goes through showImage: the link itself does not
    // navigate, the picture page opens in the picture window.
    RunScript(view, "document.querySelectorAll('a[target=imgwindow]')[1].click(); 0");
    ASSERT_TRUE(PumpUntil([&] { return view.popup && view.popup->loads > 0; }));
    EXPECT_TRUE(view.popup->lastLoadOk);
    EXPECT_EQ(FileName(view.popup->url()), "image1.html");
    EXPECT_EQ(FileName(view.url()), "base0.html");
    // The picture page shows the picture the run saved.
    const bool slide = c.type == 1;
    const QString picture = slide ? "getComputedStyle(document.querySelector('td')).backgroundImage"
                                  : "document.querySelector('img[src^=\"Images/\"]').naturalWidth";
    const QVariant shown = RunScript(*view.popup, picture);
    if (slide) {
      EXPECT_NE(shown.toString().toStdString().find("Images/12341.jpg"), std::string::npos);
    } else {
      ASSERT_TRUE(PumpUntil([&] {
        return RunScript(*view.popup, "document.querySelector('img[src^=\"Images/\"]').complete").toBool();
      }));
      EXPECT_EQ(RunScript(*view.popup, picture).toInt(), 600);
    }
    // The base page's next button leads to the second album page.
    RunScript(view, "document.querySelector('img[alt=\"Next page\"]').parentNode.click(); 0");
    ASSERT_TRUE(PumpUntil([&] { return FileName(view.url()) == "base1.html" && view.loads >= 2; }));
  }
}

TEST_F(WebAlbumBrowserTest, SlideShowNextRunsRoundToTheFirstPicture) {
  const fs::path entry = MakeAlbum("Two Photos", 1, 0, "Slides");
  AlbumView view;
  view.resize(800, 640);
  ASSERT_TRUE(Load(view, entry.parent_path() / "image0.html"));
  // Pause the show (the play control), then step by hand.
  RunScript(view, "Click(); 0");
  EXPECT_EQ(RunScript(view, "slidePlaying").toBool(), false);
  for (const char* expected : {"image1.html", "image2.html", "image0.html"}) {
    const int before = view.loads;
    RunScript(view, "Next(); 0");
    ASSERT_TRUE(PumpUntil([&] { return view.loads > before; })) << expected;
    EXPECT_EQ(FileName(view.url()), expected);
  }
}

TEST_F(WebAlbumBrowserTest, FramesAlbumLoads) {
  const fs::path entry = MakeAlbum("Four Photos", 2, 1, "Film Trip");
  AlbumView view;
  view.resize(1024, 768);
  ASSERT_TRUE(Load(view, entry));
  EXPECT_EQ(view.title().toStdString(), "Film Trip");
  EXPECT_EQ(RunScript(view, "window.frames.length").toInt(), 2);
}

// The fraction of pixels that differ from the top-left pixel.
double VariedFraction(const QImage& image) {
  const QRgb corner = image.pixel(0, 0);
  long long varied = 0;
  for (int y = 0; y < image.height(); y += 2) {
    for (int x = 0; x < image.width(); x += 2) varied += image.pixel(x, y) != corner;
  }
  return static_cast<double>(varied) / ((image.width() / 2.0) * (image.height() / 2.0));
}

// Runs the program with its arguments and waits at most `bound` for it to
// end: its exit status, or -1 when it could not start, ended on a signal or
// was killed at the bound. posix_spawn, not QProcess: Qt starts a child with
// clone(CLONE_VM | CLONE_VFORK) and runs its own code in the child before
// the exec, in this process's memory, where in a ThreadSanitizer build it
// changes the calling thread's sanitizer state: the thread's later locks
// go unseen and the next album's hand-overs read as races.
int RunBounded(const std::vector<std::string>& args, std::chrono::seconds bound) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + bound;
  int status = 0;
  pid_t ended = 0;
  while ((ended = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (ended == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
  }
  return ended == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(WebAlbumBrowserTest, HeadlessChromiumDrawsEveryEntryPage) {
  if (!corvala::testing::HaveTool("chromium")) {
    GTEST_SKIP() << "chromium is not installed (Debian package chromium); the screenshots are not taken";
  }
  struct Case {
    const char* name;
    int type;
    int useStandard;
  };
  const Case cases[] = {{"One Photo", 0, 1}, {"Two Photos", 1, 0}, {"Four Photos", 2, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The title box of the shipped "One Photo" template: 24 pixels high,
    // as high as the title's 18-point font.
    const RECT titleBox{0, 36, 600, 60};
    const fs::path entry = MakeAlbum(c.name, c.type, c.useStandard, "Shot", titleBox);
    const fs::path shot = entry.parent_path().parent_path() / "shot.png";
    const fs::path profile = corvala::testing::MakeTempDir("chromium-profile");
    const int status = RunBounded(
        {"chromium", "--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
         "--no-first-run", "--disable-extensions", "--disable-sync", "--user-data-dir=" + profile.string(),
         "--hide-scrollbars", "--window-size=1024,768", "--screenshot=" + shot.string(),
         QUrl::fromLocalFile(QString::fromStdString(entry.string())).toString().toStdString()},
        std::chrono::seconds(120));
    ASSERT_NE(status, -1) << "chromium did not start or did not finish in time";
    const QImage image(QString::fromStdString(shot.string()));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), 1024);
    // Not blank: the thumbnails (two of 100 x 75 on a base page, the strip
    // and the picture in the frame set) and the title differ from the
    // page's corner.
    EXPECT_GT(VariedFraction(image), 0.01);
    if (c.type < 2) {
      // The title (red) shows whole in its box: the background starts at
      // 10% of the 1024-pixel window, the box 36 pixels down.
      const int left = 1024 / 10 + static_cast<int>(titleBox.left);
      int rows = 0;
      for (int y = 20; y < 90; ++y) {
        int red = 0;
        for (int x = left; x < left + 600 && x < image.width(); ++x) {
          const QRgb p = image.pixel(x, y);
          red += qRed(p) > 180 && qGreen(p) < 90 && qBlue(p) < 90;
        }
        rows += red > 0;
      }
      // The glyphs of "Shot" in a 24-pixel font span well over a dozen rows.
      EXPECT_GE(rows, 14);
    }
  }
}

}  // namespace
