// The application object's video scene commands against a real library
// opened by start-up in the private test folder, small clips made with
// ffmpeg (three plain colour sections, so two cuts), recording progress
// windows and fake browser panes.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/app_system.h"
#include "app/browser_panes.h"
#include "app/library_callbacks.h"
#include "app/main_app.h"
#include "app/tests/main_app_test_support.h"
#include "app/main_frame_host.h"
#include "imaging/core/my_error.h"
#include "imaging/model/image_buffer.h"
#include "library/items/image_holder.h"
#include "library/media_id.h"
#include "library/media_library.h"
#include "library/scenes/scene_manager.h"
#include "library/scenes/video_frame_source.h"
#include "library/storage/media_file_info.h"
#include "library/storage/media_kind.h"
#include "library/storage/media_table.h"
#include "library/tree/media_tree.h"
#include "components/media/tests/media_test_files.h"
#include "platform/win/message_box.h"

namespace fs = std::filesystem;

namespace {

using corvala::testing::CAppStartPlace;
using corvala::testing::MakeTestMedia;
using Log = std::vector<std::string>;

// What the progress windows of a test were told.
struct ProgressRecord {
  // Counted by the factory in the fixture, while `live` is kept by the window itself. Together
  // they tell a window that was never made from one that was made and destroyed.
  int made = 0;
  // Goes up in the window's constructor and down in its destructor, so 0 at the end of a test
  // means that no window was left open.
  int live = 0;
  std::vector<LibraryProgressKind> kinds;
  std::vector<std::pair<DWORD, DWORD>> positions;
};

class RecordingProgress : public ILibraryProgressWindow {
 public:
  explicit RecordingProgress(ProgressRecord& record) : m_record(record) { ++m_record.live; }
  ~RecordingProgress() override { --m_record.live; }
  BOOL SetPos(DWORD current, DWORD total) override {
    m_record.positions.push_back({current, total});
    // TRUE lets the work go on, so no detection in these tests ends by a cancel.
    return TRUE;
  }
  void Redraw() override {}

 private:
  ProgressRecord& m_record;
};

// Stands in for the media tree. Only ShowVideoItem is logged, since that is the one call by which
// the scene command hands a video to the tree; `visible` is set by the tests to choose that way.
class FakeTreeView : public IMediaTreeView {
 public:
  explicit FakeTreeView(Log& log) : m_log(log) {}
  void SuspendDisplay() override {}
  void ResumeDisplay() override {}
  void UpdateNodeCounts() override {}
  bool HasSelectedItem() const override { return true; }
  int GetSelectionKind() const override { return 0; }
  void SelectNode(int, int) override {}
  void Rebuild(int) override {}
  bool IsTreeVisible() const override { return visible; }
  void ShowVideoItem(std::int32_t media) override { m_log.push_back("tree video " + std::to_string(media)); }
  bool visible = false;

 private:
  Log& m_log;
};

// Holds the fake tree by value, so a test can reach it as m_panes.left.tree and change its
// visibility between two commands.
class SceneLeftPane : public ILeftTreePane {
 public:
  explicit SceneLeftPane(Log& log) : tree(log), m_log(log) {}
  IMediaTreeView* GetMediaTreeView() override { return &tree; }
  ITagTreeView* GetTagTreeView() override { return nullptr; }
  void ShowMediaNode(int node) override { m_log.push_back("show node " + std::to_string(node)); }
  void UpdateTagButtons(std::int32_t) override {}
  void ShowSearchResult() override {}
  FakeTreeView tree;

 private:
  Log& m_log;
};

// A media pane without views. `first` and `selected` are what the tests feed into the commands,
// and the calls that change the pane's display are written to the log.
class SceneMediaPane : public IMediaPane {
 public:
  explicit SceneMediaPane(Log& log) : m_log(log) {}
  IThumbnailView* GetThumbnailView() override { return nullptr; }
  IThumbnailToolBar* GetToolBar() override { return nullptr; }
  void RefreshForLibraryView() override { m_log.push_back("pane refresh"); }
  void Navigate(int mode) override { m_log.push_back("pane navigate " + std::to_string(mode)); }
  void SelectMedia(std::int32_t, bool) override {}
  void RefreshMediaCell(std::int32_t) override {}
  // One field answers for both the current and the first selected id, so a test sets the selection
  // in a single place.
  std::int32_t GetCurrentMediaId() const override { return selected; }
  CMediaItemList* GetItemList() override { return nullptr; }
  void FocusThumbnailView() override {}
  std::int32_t GetFirstId() const override { return first; }
  std::int32_t GetFirstSelectedId() const override { return selected; }
  void SetLayout(int n, int keep, int recreate) override {
    // The tests compare these strings as they are: SetLayout(100, 0, 0) becomes "pane layout 100 0
    // 0".
    m_log.push_back("pane layout " + std::to_string(n) + " " + std::to_string(keep) + " " + std::to_string(recreate));
  }
  void UseSpecialLayout(bool special) override { m_log.push_back(std::string("pane special ") + (special ? "1" : "0")); }
  // -1 stands for no id, as in a pane that shows or has selected nothing.
  std::int32_t first = -1;
  std::int32_t selected = -1;

 private:
  Log& m_log;
};

// Hands out pointers to its own members, so it has to live longer than the application that uses
// them.
class ScenePanes : public IBrowserPanes {
 public:
  explicit ScenePanes(Log& log) : left(log), pane(log), m_log(log) {}
  ILeftTreePane* GetLeftTreePane() override { return &left; }
  IMediaPane* GetMediaPane() override { return &pane; }
  ICollectionContainer* GetCollectionContainer() override { return nullptr; }
  void RepaintFrame() override {}
  void RunFrameCommand(UINT) override {}
  void ShowWaitCursor(bool) override {}
  CBaseImage* GetMusicThumbnail() override { return nullptr; }
  // Logged because the frame has to be painted after each scene found, while the detection is
  // still running.
  void UpdateFrameNow() override { m_log.push_back("frame update"); }
  SceneLeftPane left;
  SceneMediaPane pane;

 private:
  Log& m_log;
};

// A detector that finds `scenes` scenes of a second each and then fails as
// a broken decoder does.
class FailingSource : public CVideoFrameSource {
 public:
  explicit FailingSource(int scenes) : CVideoFrameSource(0, 6000, 0), m_scenes(scenes) {}
  std::unique_ptr<CImageHolder> NextScene() override {
    // The end is a thrown error and not an empty pointer. With m_scenes at 2, the first two calls
    // give scenes and the third throws.
    if (m_given == m_scenes) {
      EMyError error;
      error.FormatMessage("the decoder gave up");
      throw error;
    }
    // The counter goes up after its use: the first scene starts at 0, the second at 1000, each
    // 1000 ms long.
    const int start = m_given++ * 1000;
    // A small blank picture is enough, as the scenes' times are what the failure test looks at.
    return std::make_unique<CImageHolder>(start, 1000, std::make_unique<CImageBuffer>(8, 8, 24));
  }

 private:
  int m_scenes;
  int m_given = 0;
};

// The real application with two places to step in: the panes it talks to and the source that
// scenes come from. Library, scene manager and start-up are those of CMainApp.
class ScenesApp : public CMainApp {
 public:
  using CMainApp::CMainApp;
  // Null until the fixture sets it, which happens after InitInstance.
  IBrowserPanes* GetBrowserPanes() const override { return panes; }
  void PauseMediaDetection(bool) override {}
  IBrowserPanes* panes = nullptr;
  // Scenes a failing detector finds before it fails; -1: the real detectors.
  int failAfter = -1;

 protected:
  std::unique_ptr<CVideoFrameSource> CreateSceneSource(const std::string& path, IFrameSourceProgress* progress,
                                                       int startMs, int durationMs) override {
    // The path is ignored here, so the video's file does not have to exist. 0 is a valid setting
    // and fails at the first scene.
    if (failAfter >= 0) return std::make_unique<FailingSource>(failAfter);
    return CMainApp::CreateSceneSource(path, progress, startMs, durationMs);
  }
};

// Three plain colour sections of two seconds each.
std::string ColourClip(const std::string& name, const std::string& options) {
  // Each colour becomes a labelled stream [s0] to [s2], and concat joins them in that order. That
  // makes a clip of 6 seconds with cuts at 2000 and 4000 ms.
  std::string graph;
  const char* colours[] = {"white", "black", "yellow"};
  for (int i = 0; i < 3; ++i) {
    graph += std::string("color=c=") + colours[i] + ":s=352x288:r=25:d=2,format=yuv420p[s" + std::to_string(i) + "];";
  }
  graph += "[s0][s1][s2]concat=n=3";
  // The graph is put in quotes because its semicolons and brackets have a meaning of their own in
  // a shell.
  return MakeTestMedia(name, "-f lavfi -i \"" + graph + "\" " + options);
}

// -g 12 puts a key frame at least every 12 frames, which is 480 ms at 25 frames a second. -f vob
// fixes the container, whatever the file is called.
constexpr const char* kMpegOptions = "-c:v mpeg2video -g 12 -bf 2 -b:v 2M -f vob";
constexpr const char* kAviOptions = "-c:v mpeg4 -g 12 -q:v 3";

// The output is thrown away; only the exit status counts, and a command that cannot be found gives
// one other than 0.
bool HaveFfmpeg() { return std::system("ffmpeg -version > /dev/null 2>&1") == 0; }

class MainAppScenesTest : public ::testing::Test {
 public:
  MainAppScenesTest()
      : m_place("appscenes", m_log), m_root(m_place.Root()), m_panes(m_log) {
    CMainApp::Services services = m_place.Services();
    // The factory has to be in the services before they are moved into the application below.
    services.progressWindows = [this](LibraryProgressKind kind, HWND) -> std::unique_ptr<ILibraryProgressWindow> {
      ++m_progress.made;
      m_progress.kinds.push_back(kind);
      return std::make_unique<RecordingProgress>(m_progress);
    };
    m_app = std::make_unique<ScenesApp>(std::move(services));
    EXPECT_TRUE(m_app->InitInstance());
    m_library = m_app->GetMediaLibrary();
    m_library->SetFilter(0);
    // Set only after start-up, so the panes log nothing from InitInstance.
    m_app->panes = &m_panes;
  }
  // The application is shut down and destroyed while the panes, the progress record and the log it
  // may still write to are alive. m_library is not owned and must not be used after this.
  ~MainAppScenesTest() override {
    m_app->ExitInstance();
    m_app.reset();
  }

  // A video record of the file, 6000 ms from its start.
  int AddVideo(const std::string& path) {
    // The times are set by hand and not read from the file, so a test can add a video whose file
    // was never made. 6000 ms also matches the length of the colour clips.
    CMediaFileInfo info(path);
    info.m_duration = 6000;
    info.m_length = 6000;
    const int index = m_library->GetMediaTable()->AddRecord(kMediaKindVideo, info, nullptr);
    // The tree must be built again for the new record to have a node, which the test of the way
    // back to the movie looks up.
    m_library->GetMediaTree()->Rebuild();
    m_library->SetModified();
    // The record's index serves as the media id in the tests, and scene ids are made from it.
    return index;
  }

  CSceneManager& Scenes() { return *m_library->GetSceneManager(0); }

  // Pairs of start and length in milliseconds, in list order, so two detections can be compared as
  // a whole.
  std::vector<std::pair<int, int>> SceneTimes() {
    std::vector<std::pair<int, int>> times;
    for (int i = 0; i < Scenes().GetSceneCount(-1); ++i) {
      const CVideoScene* scene = Scenes().GetScene(-1, i, false);
      times.push_back({scene->m_start, scene->m_length});
    }
    return times;
  }

  bool IndexWritten(int video) {
    return fs::exists(CSceneManager::IndexFilePath(Scenes().GetSceneFolder(), video));
  }
  bool PicturesWritten(int video) {
    const std::string base = CSceneManager::CacheBasePath(Scenes().GetSceneFolder(), video);
    const fs::path folder = fs::path(base).parent_path();
    const std::string stem = fs::path(base).filename().string();
    // A directory iterator throws for a folder that does not exist; here that just means that no
    // pictures were written.
    if (!fs::exists(folder)) return false;
    for (const auto& entry : fs::directory_iterator(folder)) {
      // rfind with position 0 matches only at the start of the name, so this looks for files that
      // begin with the video's base name. An empty file does not count as a picture.
      if (entry.path().filename().string().rfind(stem, 0) == 0 && fs::file_size(entry.path()) > 0) return true;
    }
    return false;
  }

  int Count(const std::string& entry) const {
    int n = 0;
    for (const std::string& e : m_log) n += e == entry ? 1 : 0;
    return n;
  }

  // Declared first and so destroyed last: the start place, the panes and their parts all keep a
  // reference to it.
  Log m_log;
  CAppStartPlace m_place;
  fs::path m_root;
  ProgressRecord m_progress;
  // Stands before m_app, because the application holds a plain pointer to it.
  ScenePanes m_panes;
  std::unique_ptr<ScenesApp> m_app;
  CMediaLibrary* m_library = nullptr;
};

TEST_F(MainAppScenesTest, DetectionListsThreeScenesAndWritesTheSceneFiles) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "the ffmpeg command makes the test clips and is not installed";
  // Both clips go into the same library. The second pass therefore also shows that the list
  // changes over to a new video while another one's scenes are stored.
  const std::pair<const char*, const char*> formats[] = {{"colours.mpg", kMpegOptions}, {"colours.avi", kAviOptions}};
  for (const auto& [name, options] : formats) {
    SCOPED_TRACE(name);
    const std::string path = ColourClip(name, options);
    ASSERT_FALSE(path.empty());
    const int video = AddVideo(path);
    // Cleared after the clip was made and its record added, so the counts below cover the command
    // alone.
    m_log.clear();
    m_progress = {};
    // "Scene Manager" with the media tree hidden: the scene list shows at
    // once and the scenes are detected into it.
    m_panes.pane.selected = video;
    m_app->OpenVideoScenes(0);

    // 2 is the view source of a scene list; the test of the visible tree sees 0 when no list was
    // opened.
    EXPECT_EQ(m_library->GetViewSource(), 2);
    EXPECT_EQ(m_library->GetViewIds(true),
              (std::vector<std::int32_t>{MakeSceneId(video, 0), MakeSceneId(video, 1), MakeSceneId(video, 2)}));
    const auto times = SceneTimes();
    ASSERT_EQ(times.size(), 3u);
    EXPECT_EQ(times[0].first, 0);
    // The true cut is at 2000 ms. The range allows a detector to report it up to 200 ms early or
    // 600 ms late, and the same holds for the cut at 4000 ms below.
    EXPECT_GE(times[1].first, 1800);
    EXPECT_LE(times[1].first, 2600);
    EXPECT_GE(times[2].first, 3800);
    EXPECT_LE(times[2].first, 4600);
    // The last scene runs to the video's end.
    EXPECT_EQ(times[2].first + times[2].second, 6000);
    EXPECT_EQ(Scenes().GetFirstValue(), 1);
    EXPECT_TRUE(IndexWritten(video));
    EXPECT_TRUE(PicturesWritten(video));

    // One progress window, from 0 to 100, gone at the end.
    EXPECT_EQ(m_progress.made, 1);
    EXPECT_EQ(m_progress.kinds, std::vector<LibraryProgressKind>{LibraryProgressKind::SceneDetecting});
    EXPECT_EQ(m_progress.live, 0);
    ASSERT_FALSE(m_progress.positions.empty());
    // The bar is shown at 0 of 100 before the first result, and it has to reach 100 before the
    // window goes.
    EXPECT_EQ(m_progress.positions.front(), (std::pair<DWORD, DWORD>{0, 100}));
    EXPECT_EQ(m_progress.positions.back(), (std::pair<DWORD, DWORD>{100, 100}));
    // Each scene is shown as it is found: the scene layout on the first,
    // the view at its end and the window painted each time; then the pane
    // is refreshed once.
    EXPECT_EQ(Count("pane layout 100 0 0"), 1);
    EXPECT_EQ(Count("pane navigate 2"), 3);
    EXPECT_EQ(Count("frame update"), 3);
    // Last in the log and there only once: the refresh comes after the detection and not after
    // each scene.
    EXPECT_EQ(m_log.back(), "pane refresh");
    EXPECT_EQ(Count("pane refresh"), 1);

    // Opened again (from a scene id too) the stored scenes are listed at
    // once: no progress window, no detection.
    Scenes().Close(true);
    m_library->SetViewSource(0);
    m_library->SetViewSource(-2);
    m_log.clear();
    m_progress = {};
    // The id of the second scene is passed, not the video's. The whole list must still come back,
    // so the video is taken out of the id.
    m_app->DetectVideoScenes(MakeSceneId(video, 1));
    EXPECT_EQ(m_progress.made, 0);
    EXPECT_EQ(SceneTimes(), times);
    EXPECT_EQ(m_library->GetViewIds(true).size(), 3u);
    // Stored scenes cause no layout, navigate or paint calls; one refresh shows them all.
    EXPECT_EQ(m_log, (Log{"pane refresh"}));
  }
}

TEST_F(MainAppScenesTest, AVideoWithoutDetectorGivesNothingAndNoMessage) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "the ffmpeg command makes the test clips and is not installed";
  const std::string mpeg = ColourClip("colours.mpg", kMpegOptions);
  ASSERT_FALSE(mpeg.empty());
  // The copy has the same bytes as a clip whose scenes the test above finds. Only the name
  // differs, so it must be the extension that leaves it without a detector.
  const fs::path copy = fs::path(mpeg).parent_path() / "colours.m2v";
  fs::copy_file(mpeg, copy, fs::copy_options::overwrite_existing);
  const int video = AddVideo(copy.string());
  m_library->SetViewSource(-2);
  m_log.clear();
  m_app->DetectVideoScenes(video);
  EXPECT_TRUE(m_library->GetViewIds(true).empty());
  EXPECT_EQ(Scenes().GetSceneCount(-1), 0);
  EXPECT_FALSE(IndexWritten(video));
  // Only `live` is checked: whether a window was opened for a moment is left open, but none may
  // remain.
  EXPECT_EQ(m_progress.live, 0);
  // An empty log also means that the pane was not refreshed for a video that gave no scenes.
  EXPECT_TRUE(m_log.empty());
}

TEST_F(MainAppScenesTest, ADetectorFailureKeepsTheFoundScenesButWritesNoSceneFile) {
  // This file is never made; the failing source does not look at the path.
  const int video = AddVideo((m_root / "broken.avi").string());
  m_app->failAfter = 2;
  m_library->SetViewSource(-2);
  m_log.clear();
  m_app->DetectVideoScenes(video);
  EXPECT_EQ(m_library->GetViewIds(true), (std::vector<std::int32_t>{MakeSceneId(video, 0), MakeSceneId(video, 1)}));
  EXPECT_EQ(SceneTimes(), (std::vector<std::pair<int, int>>{{0, 1000}, {1000, 1000}}));
  // A stored list is shown without detection, so an index written here would make the two scenes
  // pass for the complete result at the next opening.
  EXPECT_FALSE(IndexWritten(video));
  EXPECT_EQ(m_progress.made, 1);
  // The error must not skip the window's destruction: one was made and none is left.
  EXPECT_EQ(m_progress.live, 0);
  EXPECT_EQ(m_log.back(), "pane refresh");
  // Nobody is told about the failure in a message box.
  for (const std::string& entry : m_log) EXPECT_NE(entry.rfind("box ", 0), 0u) << entry;
}

TEST_F(MainAppScenesTest, SceneManagerGoesThroughTheVisibleTreeAndOnlyForVideos) {
  const int video = AddVideo((m_root / "clip.avi").string());
  const int picture =
      m_library->GetMediaTable()->AddRecord(kMediaKindPicture, CMediaFileInfo((m_root / "a.jpg").string()), nullptr);
  m_panes.left.tree.visible = true;
  m_log.clear();
  m_panes.pane.selected = video;
  // With the tree visible the command only asks it to show the video. No detection starts here, as
  // the untouched progress count shows.
  m_app->OpenVideoScenes(0);
  EXPECT_EQ(m_log, (Log{"tree video " + std::to_string(video)}));
  EXPECT_EQ(m_progress.made, 0);
  // A picture, or nothing selected: nothing happens.
  m_log.clear();
  // Both run with the tree still visible, so the tree must not be asked for a picture or for the
  // id -1.
  for (std::int32_t selected : {picture, -1}) {
    m_panes.pane.selected = selected;
    m_app->OpenVideoScenes(0);
  }
  m_panes.left.tree.visible = false;
  // `selected` is still -1 from the loop, so this repeats the case of no selection with the tree
  // hidden.
  m_app->OpenVideoScenes(0);
  EXPECT_TRUE(m_log.empty());
  EXPECT_EQ(m_library->GetViewSource(), 0);
}

TEST_F(MainAppScenesTest, BackToMovieRestoresTheLayoutAndSelectsTheVideosNode) {
  // Another video comes first, so that the wanted video is neither the first record nor the first
  // one in the tree.
  AddVideo((m_root / "first.avi").string());
  const int video = AddVideo((m_root / "clip.avi").string());
  // The pane is told a node of the tree, which is a different number from the media id and has to
  // be looked up.
  const int node = m_library->GetMediaTree()->FindMediaNode(video);
  ASSERT_GE(node, 0);
  // Not in a scene list: nothing.
  m_panes.pane.first = video;
  m_log.clear();
  // The argument 1 asks for the way back from scenes to the movie. It goes by the pane's first id,
  // and a plain video id there means that no scene list is showing.
  m_app->OpenVideoScenes(1);
  EXPECT_TRUE(m_log.empty());
  // No scenes were detected in this test. The id alone is enough, because it holds the number of
  // its video.
  m_panes.pane.first = MakeSceneId(video, 2);
  m_app->OpenVideoScenes(1);
  // The order counts: the normal layout comes back before the node is shown in it.
  EXPECT_EQ(m_log, (Log{"pane special 0", "show node " + std::to_string(node)}));
  EXPECT_TRUE(m_library->IsMediaMarked(video));
}

}  // namespace
