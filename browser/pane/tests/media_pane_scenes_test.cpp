// The media pane's Combine Scene command (2027, and 2080 of the Merge
// button) over a real library: neighbouring scenes merge into one, clips of
// one file that follow each other merge into one clip, anything else is
// refused and changes nothing.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "browser/pane/media_pane.h"
#include "browser/thumbs/thumbnail_loader.h"
#include "browser/tree/tests/browser_tree_test_support.h"
#include "imaging/model/image_buffer.h"
#include "library/items/image_holder.h"
#include "library/media_id.h"
#include "library/media_library.h"
#include "library/scenes/scene_manager.h"
#include "library/storage/media_record.h"
#include "library/storage/media_table.h"
#include "platform/win/message_box.h"
#include "platform/win/tests/message_box_recorder.h"
#include "testing/build_paths.h"

namespace {

using browser_test::FakeHost;

// Runs the pane's combine command on a library filled by each test and checks the result in the
// library's records, the beeps, the message boxes and the host's log. A combine test first fills
// the library with VideoWithScenes or Clips, then Open creates the pane, Select marks media and
// the command runs. The marks belong to the library, not to the pane, so they last until
// ClearViewMarks. The host adds a scan state that a test can switch on, which CombineScenes asks
// about before it reads the selection.
class ScenesHost : public FakeHost {
 public:
  bool IsScanRunning() const override { return scanning; }
  bool scanning = false;
};

class MediaPaneScenesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    browser_test::UseDefaultSkin();
    m_host.library = m_library.Get();
    m_host.dataFolder = corvala::testing::MakeTempDir("pane_scenes_data").string();
    // The handler captures the fixture, so the previous one is kept and TearDown puts it back;
    // otherwise a later beep would write into a destroyed vector.
    m_previousBeep = SetMessageBeepHandler([this](UINT type) { m_beeps.push_back(type); });
  }
  void TearDown() override {
    // The pane goes while the host and library it works on still exist, and before the loader
    // stops.
    m_pane.reset();
    StopThumbnailLoader();
    SetMessageBeepHandler(m_previousBeep);
  }

  CMediaLibrary& Library() { return *m_library.Get(); }

  void Open() {
    m_pane = std::make_unique<CMediaPane>(m_host);
    m_pane->SetConfigFolder(CORVALA_CONFIG_DIR);
    const RECT rect{0, 0, 600, 400};
    ASSERT_TRUE(m_pane->Create(nullptr, WS_POPUP, &rect));
    // Entries logged while the pane was created are dropped, so a test can compare the whole log
    // with what the command adds.
    m_host.log.clear();
  }

  // A video with six scenes of 1000 ms each, shown as its scene list.
  int VideoWithScenes() {
    const int video = m_library.Add({{"movies", "trip.avi", true, browser_test::DateTime(2020, 1, 1)}})[0];
    CSceneManager& scenes = *Library().GetSceneManager(0);
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(scenes.OpenVideo(video), 1);
    for (int i = 0; i < 6; ++i) {
      // The scenes lie end to end: scene 3 starts at 3000 and ends at 4000, where scene 4 starts.
      CImageHolder scene(i * 1000, 1000, std::make_unique<CImageBuffer>(8, 8, 24));
      scenes.InsertScene(-1, scene);
    }
    scenes.SaveIndex();
    // CombineScenes reads its selection from the current view, so the scene list has to be that
    // view before scenes are marked.
    Library().SetViewSource(-2);
    Library().BuildSceneList(video, -1);
    return video;
  }

  // Clip records (start, duration) of the named files, all in one folder.
  std::vector<int> Clips(const std::vector<std::tuple<std::string, int, int>>& clips) {
    std::vector<browser_test::TreeLibrary::Media> media;
    for (const auto& clip : clips) media.push_back({"clips", std::get<0>(clip), true, browser_test::DateTime(2020, 1, 1)});
    const std::vector<int> indexes = m_library.Add(media);
    for (std::size_t i = 0; i < clips.size(); ++i) {
      // The indexes come back in the order of the clips, so indexes[i] takes the times of
      // clips[i]. They also serve as media ids in the tests.
      Library().GetMediaTable()->GetRecord(indexes[i])->SetTimes(std::get<1>(clips[i]), std::get<2>(clips[i]), 20000, 0);
    }
    Library().SetCurrentNode(0);
    Library().SetViewSource(0);
    return indexes;
  }

  // Adds to the marks already set. The order of the ids does not matter, as the command takes the
  // selection in view order.
  void Select(const std::vector<std::int32_t>& ids) {
    for (std::int32_t id : ids) Library().SetMediaMark(id, 1);
  }

  // (start, length) of each top-level scene.
  std::vector<std::pair<int, int>> SceneTimes() {
    std::vector<std::pair<int, int>> times;
    CSceneManager& scenes = *Library().GetSceneManager(0);
    for (int i = 0; i < scenes.GetSceneCount(-1); ++i) {
      const CVideoScene* scene = scenes.GetScene(-1, i, false);
      times.push_back({scene->m_start, scene->m_length});
    }
    return times;
  }

  // (start, duration) of a clip record; (-1, -1) when it is gone.
  std::pair<int, int> ClipTimes(int index) {
    const std::unique_ptr<CMediaItem> item = Library().CreateItem(index);
    if (!item || Library().GetMediaPath(index) == nullptr) return {-1, -1};
    return {item->m_info.m_start, item->m_info.m_duration};
  }

  // Goes through the pane's command dispatch, and SendMessage returns only after the handler has
  // run, so results can be checked at once. Tests of the return value call CombineScenes directly.
  LRESULT Combine(UINT command = kCombineScenesCommand) {
    return m_pane->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(command), 0), 0);
  }

  browser_test::TreeLibrary m_library;
  ScenesHost m_host;
  std::unique_ptr<CMediaPane> m_pane;
  std::vector<UINT> m_beeps;
  std::vector<std::string> m_boxes;
  // Declared after m_boxes because it is constructed with that vector.
  CMessageBoxRecorder m_boxRecorder{m_boxes};
  MessageBeepHandler m_previousBeep;
};

TEST_F(MediaPaneScenesTest, NeighbouringScenesMergeIntoOne) {
  const int video = VideoWithScenes();
  Open();
  // Scene 4 is 3 + 1, so the two count as neighbours and become one scene from 3000 with length
  // 2000. The old scene 5 then moves up to fifth place.
  Select({MakeSceneId(video, 3), MakeSceneId(video, 4)});
  Combine();
  EXPECT_EQ(SceneTimes(), (std::vector<std::pair<int, int>>{{0, 1000}, {1000, 1000}, {2000, 1000}, {3000, 2000},
                                                            {5000, 1000}}));
  EXPECT_EQ(Library().GetViewIds(true).size(), 5u);
  EXPECT_TRUE(m_beeps.empty());
  EXPECT_EQ(m_host.log, (std::vector<std::string>{"tree 3"}));
  // The Merge button does the same.
  Library().ClearViewMarks();
  Select({MakeSceneId(video, 0), MakeSceneId(video, 1), MakeSceneId(video, 2)});
  Combine(kMergeScenesCommand);
  EXPECT_EQ(SceneTimes(), (std::vector<std::pair<int, int>>{{0, 3000}, {3000, 2000}, {5000, 1000}}));
}

TEST_F(MediaPaneScenesTest, ScenesThatCannotMergeBeepAndStayAsTheyAre) {
  const int video = VideoWithScenes();
  Open();
  const auto before = SceneTimes();
  // One scene; two scenes with one between them (merging would swallow it).
  const std::vector<std::vector<std::int32_t>> selections = {{MakeSceneId(video, 2)},
                                                             {MakeSceneId(video, 2), MakeSceneId(video, 4)}};
  // One scene fails the minimum of two; scenes 2 and 4 fail because the second would have to be 3.
  // Both refusals still return 1 and refresh the tree.
  for (const auto& selection : selections) {
    Library().ClearViewMarks();
    Select(selection);
    m_beeps.clear();
    m_host.log.clear();
    EXPECT_EQ(m_pane->CombineScenes(), 1);
    EXPECT_EQ(m_beeps, (std::vector<UINT>{0}));
    EXPECT_EQ(SceneTimes(), before);
    EXPECT_EQ(m_host.log, (std::vector<std::string>{"tree 3"}));
  }
}

TEST_F(MediaPaneScenesTest, FollowingClipsOfOneFileMergeIntoOne) {
  const std::vector<int> clips = Clips({{"movie.avi", 0, 5000}, {"movie.avi", 5000, 4000}});
  Open();
  // The first clip ends at 0 + 5000, exactly where the second starts, so the first record grows to
  // 9000 and the second is removed.
  Select({clips[0], clips[1]});
  Combine();
  EXPECT_TRUE(m_boxes.empty());
  EXPECT_EQ(ClipTimes(clips[0]), (std::pair<int, int>{0, 9000}));
  EXPECT_EQ(Library().GetMediaPath(clips[1]), nullptr);
  EXPECT_EQ(m_host.log, (std::vector<std::string>{"tree 3"}));
}

TEST_F(MediaPaneScenesTest, ClipsWithAGapOrOfAnotherFileAreRefused) {
  struct Case {
    const char* name;
    std::vector<std::tuple<std::string, int, int>> clips;
  };
  // In the last case the first two clips fit and end at 6000, but the third starts at 7000. One
  // break refuses the whole selection, so not even the fitting pair merges.
  const Case cases[] = {
      {"gap", {{"movie.avi", 0, 5000}, {"movie.avi", 6000, 3000}}},
      {"overlap", {{"movie.avi", 0, 5000}, {"movie.avi", 4000, 3000}}},
      {"other file", {{"movie.avi", 0, 5000}, {"other.avi", 5000, 3000}}},
      {"third with a gap", {{"movie.avi", 0, 5000}, {"movie.avi", 5000, 1000}, {"movie.avi", 7000, 1000}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<int> clips = Clips(c.clips);
    if (!m_pane) Open();
    Library().ClearViewMarks();
    std::vector<std::int32_t> ids(clips.begin(), clips.end());
    Select(ids);
    m_boxes.clear();
    m_host.log.clear();
    EXPECT_EQ(m_pane->CombineScenes(), 0);
    // Gaps and overlaps bring up the same text as different files, since the joining step reports
    // just success or failure.
    EXPECT_EQ(m_boxes, (std::vector<std::string>{"Cannot combine clips from different source files."}));
    // The spans are checked before a record is removed or updated, so each clip must keep its own
    // times.
    for (std::size_t i = 0; i < clips.size(); ++i) {
      EXPECT_EQ(ClipTimes(clips[i]), (std::pair<int, int>{std::get<1>(c.clips[i]), std::get<2>(c.clips[i])}));
    }
    EXPECT_TRUE(m_host.log.empty());
    // Out of the view for the next case.
    for (int clip : clips) Library().RemoveMedia(clip, true, false);
  }
}

TEST_F(MediaPaneScenesTest, OneClipBeepsAndARunningScanRefusesEverything) {
  const std::vector<int> clips = Clips({{"movie.avi", 0, 5000}, {"movie.avi", 5000, 4000}});
  Open();
  Select({clips[0]});
  // A single clip passes the span check with its own duration, then beeps because there is nothing
  // to join; the result is still 1.
  EXPECT_EQ(m_pane->CombineScenes(), 1);
  EXPECT_EQ(m_beeps, (std::vector<UINT>{0}));
  EXPECT_EQ(ClipTimes(clips[0]), (std::pair<int, int>{0, 5000}));
  // Nothing selected: nothing to do.
  Library().ClearViewMarks();
  EXPECT_EQ(m_pane->CombineScenes(), 0);
  // While the scan runs the command does nothing.
  Select({clips[0], clips[1]});
  m_host.scanning = true;
  // Drops the beep of the single clip above, so that an empty list proves the scan's refusal is
  // silent.
  m_beeps.clear();
  EXPECT_EQ(m_pane->CombineScenes(), 0);
  EXPECT_TRUE(m_beeps.empty());
  EXPECT_EQ(ClipTimes(clips[1]), (std::pair<int, int>{5000, 4000}));
}

// The pane's side of detection and "Back To Movie": the scene list's
// layout while scenes are listed, then the layout the user had before.
TEST_F(MediaPaneScenesTest, LeavingTheSceneListRestoresTheUsersLayout) {
  VideoWithScenes();
  Open();
  m_pane->SetLayout(4, 0, 0);
  ASSERT_EQ(m_pane->GetCurrentLayout(), 4);
  // Switching to the scene layout must not replace the remembered layout 4, or the call below
  // would have nothing to go back to.
  m_pane->SetLayout(kSceneLayout, 0, 0);
  EXPECT_EQ(m_pane->GetCurrentLayout(), kSceneLayout);
  m_pane->UseSpecialLayout(false);
  EXPECT_EQ(m_pane->GetCurrentLayout(), 4);
}

}  // namespace
