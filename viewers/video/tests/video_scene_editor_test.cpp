// Scene break, merge, key frame and snapshots of the video page over a real
// library holding clips made with ffmpeg.

#include "viewers/video/video_scene_editor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "components/media/tests/media_test_files.h"
#include "imaging/model/base_image.h"
#include "imaging/model/image_buffer.h"
#include "library/items/image_holder.h"
#include "library/items/media_item.h"
#include "library/media_id.h"
#include "library/media_library.h"
#include "library/scenes/scene_manager.h"
#include "library/scenes/video_scene.h"
#include "library/tests/add_test_support.h"
#include "viewers/video/snapshot_entries.h"
#include "viewers/video/snapshot_library.h"
#include "viewers/viewer_host.h"

namespace {

// A ten-second 320 x 240 clip (an AVI, a video type the library takes)
// whose colour changes each second, with a 1 kHz tone.
std::string TenSecondClip(const std::string& name) {
  // Red rises and green falls by 25 each second while blue stays at 128, so the colour tells the
  // second: from 4 s on, red is 100 and green 155. The tone is a second input, and -shortest ends
  // the file with the shorter of the two.
  return corvala::testing::MakeTestMedia(
      name,
      "-f lavfi -i nullsrc=s=320x240:r=25:d=10,format=gbrp,geq=r='25*floor(T)':g='255-25*floor(T)':b='128' "
      "-f lavfi -i sine=frequency=1000:duration=10 -c:v mpeg4 -q:v 3 -pix_fmt yuv420p -c:a pcm_s16le -ac 2 "
      "-shortest");
}

// Stands in for the main window. Calls that show what an edit refreshed, moved or unselected are
// logged in order, so a test can compare the whole sequence; the others do nothing or return an
// empty answer.
class RecordingHost : public IViewerHost {
 public:
  CMediaLibrary* GetMediaLibrary() override { return library; }
  std::vector<std::int32_t> GetCurrentNodeMediaIds() override { return {}; }
  CWindow* GetMainWindow() override { return nullptr; }
  void RefreshMediaCell(std::int32_t media) override { log.push_back("cell " + std::to_string(media)); }
  void RefreshMediaTree(int mode) override { log.push_back("tree " + std::to_string(mode)); }
  bool DeleteMediaItems(const std::vector<std::int32_t>&, bool) override { return false; }
  void CloseSinglePage() override {}
  void OpenPictureEditor(std::int32_t) override {}
  void ShowPicturePane(std::int32_t) override {}
  void MoveTreeNode(std::int32_t media, std::int32_t other) override {
    log.push_back("move " + std::to_string(media) + " " + std::to_string(other));
  }
  void ClearMediaSelection() override { log.push_back("unselect"); }
  void SetFullScreenActive(bool) override {}

  // Borrowed from the fixture, which owns the library.
  CMediaLibrary* library = nullptr;
  std::vector<std::string> log;
};

class VideoSceneEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_library = m_folder.Make();
    ASSERT_NE(m_library, nullptr);
    m_host.library = m_library.get();
  }

  std::int32_t AddClip(const std::string& name) {
    const std::string made = TenSecondClip(name);
    // Without a clip nothing is added, and the caller's ASSERT_GE on the id ends the test.
    if (made.empty()) return kNoMediaId;
    CMediaLibrary::CAddMediaArgs args;
    args.path = made;
    // The item is added inside a batch of one, which has to be closed before the library is used
    // further.
    m_library->BeginAddBatch(nullptr, nullptr, nullptr, 1);
    const int added = m_library->AddMedia(args);
    m_library->EndAddBatch();
    return added;
  }

  // (start, duration) of a media; (-1, -1) when it is gone.
  std::pair<int, int> Times(std::int32_t id) {
    // The path is looked up first, because an id that a merge removed has none.
    if (m_library->GetMediaPath(id) == nullptr) return {-1, -1};
    const std::unique_ptr<CMediaItem> item = m_library->CreateItem(id);
    if (!item) return {-1, -1};
    return {item->m_info.m_start, item->m_info.m_duration};
  }

  CVideoSceneEditor Editor() {
    // The editor asks through a callback, so a later change of m_scanning reaches an editor that
    // already exists.
    return CVideoSceneEditor(m_host, [this] { return m_scanning; });
  }

  // Members are destroyed in reverse order, so the library goes before the folder helper that made
  // it.
  corvala::testing::CLibraryFolder m_folder;
  std::unique_ptr<CMediaLibrary> m_library;
  RecordingHost m_host;
  bool m_scanning = false;
};

TEST_F(VideoSceneEditorTest, BreakingAWholeClipMakesTwoPartsOfOneFileAndMergingJoinsThem) {
  const std::int32_t clip = AddClip("break.avi");
  ASSERT_GE(clip, 0);
  // The encoder may not hit ten seconds exactly, so later checks use the measured length instead
  // of 10000.
  const int length = Times(clip).second;
  ASSERT_NEAR(length, 10000, 100);
  CVideoSceneEditor editor = Editor();

  const std::int32_t second = editor.Break(clip, 4000);
  ASSERT_GE(second, 0);
  EXPECT_NE(second, clip);
  // The clip keeps its id and the first 4000 ms; the new id starts at 4000 and takes the rest.
  // Both parts point into the same file and nothing is re-encoded.
  EXPECT_EQ(Times(clip), (std::pair<int, int>{0, 4000}));
  EXPECT_EQ(Times(second), (std::pair<int, int>{4000, length - 4000}));
  ASSERT_NE(m_library->GetMediaPath(second), nullptr);
  EXPECT_EQ(*m_library->GetMediaPath(second), *m_library->GetMediaPath(clip));
  // The selection is cleared before the new part is moved beside the old one in the tree.
  EXPECT_EQ(m_host.log, (std::vector<std::string>{"unselect", "move " + std::to_string(clip) + " " +
                                                                 std::to_string(second)}));

  m_host.log.clear();
  // Merging reverses the break: the first id grows back to the full length and the second leaves
  // the library.
  const CVideoSceneEditor::CMergeResult merged = editor.Merge({clip, second});
  EXPECT_EQ(merged.showId, clip);
  EXPECT_EQ(merged.length, length);
  EXPECT_EQ(merged.message, 0u);
  EXPECT_EQ(Times(clip), (std::pair<int, int>{0, length}));
  EXPECT_EQ(m_library->GetMediaPath(second), nullptr);
  EXPECT_EQ(m_host.log, (std::vector<std::string>{"tree 3"}));
}

TEST_F(VideoSceneEditorTest, ScenesAreCutAndJoinedThroughTheSceneList) {
  const std::int32_t clip = AddClip("scenes.avi");
  ASSERT_GE(clip, 0);
  CSceneManager& scenes = *m_library->GetSceneManager(0);
  ASSERT_EQ(scenes.OpenVideo(clip), 1);
  // Three scenes in a row are set up: 0-3000, 3000-6000 and 6000-9000. Their 8x8 pictures only
  // fill the slot, as no pixel is checked.
  for (int i = 0; i < 3; ++i) {
    CImageHolder scene(i * 3000, 3000, std::make_unique<CImageBuffer>(8, 8, 24));
    scenes.InsertScene(-1, scene);
  }
  // The scene index is saved before the library builds its scene entries for the clip.
  scenes.SaveIndex();
  m_library->BuildSceneList(clip, -1);
  const auto sceneTimes = [&] {
    std::vector<std::pair<int, int>> times;
    CSceneManager& manager = *m_library->GetSceneManager(0);
    // The video is opened again on each call, so the times come from the manager's state after the
    // edit and not from an earlier read.
    manager.OpenVideo(clip);
    for (int i = 0; i < manager.GetSceneCount(-1); ++i) {
      const CVideoScene* scene = manager.GetScene(-1, i, false);
      times.push_back({scene->m_start, scene->m_length});
    }
    return times;
  };
  CVideoSceneEditor editor = Editor();

  // The position counts from the start of the scene, not of the file: scene 1 starts at 3000, so
  // 1000 cuts at 4000. The new part takes index 2 and the old scene 2 becomes scene 3.
  const std::int32_t cut = editor.Break(MakeSceneId(clip, 1), 1000);
  EXPECT_EQ(cut, MakeSceneId(clip, 2));
  EXPECT_EQ(sceneTimes(), (std::vector<std::pair<int, int>>{{0, 3000}, {3000, 1000}, {4000, 2000}, {6000, 3000}}));
  // Cutting a scene refreshes the tree, where breaking a whole clip moves a node.
  EXPECT_EQ(m_host.log, (std::vector<std::string>{"unselect", "tree 3"}));

  // Scenes that are not neighbours would take the one between: refused.
  m_host.log.clear();
  CVideoSceneEditor::CMergeResult result = editor.Merge({MakeSceneId(clip, 1), MakeSceneId(clip, 3)});
  EXPECT_TRUE(result.beep);
  EXPECT_EQ(result.showId, kNoMediaId);
  EXPECT_EQ(sceneTimes().size(), 4u);
  EXPECT_TRUE(m_host.log.empty());

  result = editor.Merge({MakeSceneId(clip, 1), MakeSceneId(clip, 2)});
  EXPECT_FALSE(result.beep);
  EXPECT_EQ(result.showId, MakeSceneId(clip, 1));
  // The parts of 1000 and 2000 ms add up to the 3000 the scene had before the cut.
  EXPECT_EQ(result.length, 3000);
  EXPECT_EQ(sceneTimes(), (std::vector<std::pair<int, int>>{{0, 3000}, {3000, 3000}, {6000, 3000}}));
  EXPECT_EQ(m_host.log, (std::vector<std::string>{"tree 3"}));
}

TEST_F(VideoSceneEditorTest, BreaksThatCannotCutChangeNothing) {
  const std::int32_t clip = AddClip("edges.avi");
  ASSERT_GE(clip, 0);
  const std::pair<int, int> before = Times(clip);
  CVideoSceneEditor editor = Editor();
  // A cut has to leave something on both sides, so the end, a point past it, zero and a negative
  // position are all refused.
  const std::vector<std::int64_t> positions = {before.second, before.second + 500, 0, -40};
  for (const std::int64_t at : positions) {
    EXPECT_EQ(editor.Break(clip, at), kNoMediaId) << at;
  }
  // While a scan runs, even a position that would otherwise cut is refused.
  m_scanning = true;
  EXPECT_EQ(editor.Break(clip, 4000), kNoMediaId);
  EXPECT_EQ(editor.Merge({clip}).showId, kNoMediaId);
  m_scanning = false;
  EXPECT_EQ(editor.Break(kNoMediaId, 4000), kNoMediaId);
  EXPECT_EQ(Times(clip), before);
  EXPECT_TRUE(m_host.log.empty());
}

TEST_F(VideoSceneEditorTest, ClipsOfTwoFilesOrOneAloneAreNotJoined) {
  const std::int32_t a = AddClip("first.avi");
  const std::int32_t b = AddClip("second.avi");
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  const std::pair<int, int> timesA = Times(a);
  const std::pair<int, int> timesB = Times(b);
  CVideoSceneEditor editor = Editor();

  CVideoSceneEditor::CMergeResult result = editor.Merge({a, b});
  // Clips from two files are answered with a message to show, a lone clip with a beep. In both
  // cases showId stays kNoMediaId and the times stay as they were.
  EXPECT_EQ(result.message, kCombineDifferentFilesText);
  EXPECT_EQ(result.showId, kNoMediaId);
  EXPECT_EQ(Times(a), timesA);
  EXPECT_EQ(Times(b), timesB);

  result = editor.Merge({a});
  EXPECT_TRUE(result.beep);
  EXPECT_EQ(result.showId, kNoMediaId);
  EXPECT_EQ(editor.Merge({}).showId, kNoMediaId);
  EXPECT_TRUE(m_host.log.empty());
}

TEST_F(VideoSceneEditorTest, AKeyFrameBecomesTheThumbnailAndTheKeyFrameTime) {
  const std::int32_t clip = AddClip("keyframe.avi");
  ASSERT_GE(clip, 0);
  CImageBuffer frame(320, 240, 32);
  {
    // The inner block ends the lock before the editor reads the frame.
    CImageLock lock(frame);
    ASSERT_TRUE(lock);
    for (int y = 0; y < 240; ++y) {
      BYTE* row = lock.Bits() + static_cast<std::ptrdiff_t>(y) * frame.GetPitch();
      for (int x = 0; x < 320; ++x) {
        row[x * 4 + 0] = 30;
        row[x * 4 + 1] = 200;
        row[x * 4 + 2] = 90;
        row[x * 4 + 3] = 0;
      }
    }
  }
  CVideoSceneEditor editor = Editor();
  // The frame's colour differs from the clip's own at 4 s, so the thumbnail check below proves
  // that the picture came from the frame passed in and was not read from the file.
  ASSERT_TRUE(editor.SetKeyFrame(clip, frame, 4000));
  EXPECT_EQ(m_library->CreateItem(clip)->m_info.m_thumbnailOffset, 4000);
  EXPECT_EQ(m_host.log, (std::vector<std::string>{"cell " + std::to_string(clip)}));

  const std::unique_ptr<CBaseImage> thumbnail = m_library->GetThumbnailImage(clip);
  ASSERT_NE(thumbnail, nullptr);
  EXPECT_LE(thumbnail->GetWidth(), 96);
  EXPECT_LE(thumbnail->GetHeight(), 96);
  CImageLock lock(*thumbnail);
  ASSERT_TRUE(lock);
  // The thumbnail may come back in another pixel format than the 32-bit frame, so its own pixel
  // size is used to find the centre.
  const int bytes = thumbnail->GetBytesPerPixel();
  const BYTE* centre = lock.Bits() + (thumbnail->GetHeight() / 2) * thumbnail->GetPitch() +
                       (thumbnail->GetWidth() / 2) * bytes;
  EXPECT_NEAR(centre[0], 30, 12);
  EXPECT_NEAR(centre[1], 200, 12);
  EXPECT_NEAR(centre[2], 90, 12);

  // A position past the end is kept inside the clip.
  ASSERT_TRUE(editor.SetKeyFrame(clip, frame, 60000));
  // The time is held to the last millisecond of the clip, its duration less one.
  EXPECT_EQ(m_library->CreateItem(clip)->m_info.m_thumbnailOffset, Times(clip).second - 1);
}

TEST(FitFrameIntoSquare, KeepsTheAspectAndNeverEnlarges) {
  const struct {
    int width, height, outWidth, outHeight;
  } cases[] = {{320, 240, 96, 72}, {240, 320, 72, 96}, {50, 40, 50, 40}, {1000, 5, 96, 1}};
  for (const auto& c : cases) {
    CImageBuffer frame(c.width, c.height, 32);
    const std::unique_ptr<CBaseImage> fitted = FitFrameIntoSquare(frame, 96);
    ASSERT_NE(fitted, nullptr);
    EXPECT_EQ(fitted->GetWidth(), c.outWidth);
    EXPECT_EQ(fitted->GetHeight(), c.outHeight);
    EXPECT_EQ(fitted->GetBitsPerPixel(), 32);
  }
  CImageBuffer empty(0, 0, 32);
  EXPECT_EQ(FitFrameIntoSquare(empty, 96), nullptr);
}

}  // namespace

namespace {

TEST_F(VideoSceneEditorTest, SnapshotsOfOneMillisecondBecomeTwoFilesAndTwoEntries) {
  CImageBuffer frame(320, 240, 32);
  const std::string folder = corvala::testing::MakeTempDir("snapshot_library").string();
  // With the time held still, both snapshots ask for the same name and the second must get the
  // "_2" suffix.
  const SnapshotClock fixed = [] {
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(1772600767089LL));
  };

  // Keeping the frame's size makes the zero width and height harmless.
  const CSnapshotOutcome first = SaveSnapshotToLibrary(m_host, frame, folder, fixed, true, 0, 0);
  const CSnapshotOutcome second = SaveSnapshotToLibrary(m_host, frame, folder, fixed, false, 160, 120);
  EXPECT_EQ(first.path, folder + "/20263456789.jpg");
  EXPECT_EQ(second.path, folder + "/20263456789_2.jpg");
  for (const CSnapshotOutcome* outcome : {&first, &second}) {
    EXPECT_EQ(outcome->message, 0u);
    ASSERT_GE(outcome->media, 0);
    ASSERT_NE(m_library->GetMediaPath(outcome->media), nullptr);
    EXPECT_EQ(*m_library->GetMediaPath(outcome->media), outcome->path);
  }
  EXPECT_NE(first.media, second.media);
  EXPECT_EQ(m_host.log, (std::vector<std::string>{"tree 0", "tree 0"}));

  m_host.log.clear();
  // When the file cannot be written the library is not touched: there is no id, no path and no
  // tree refresh, only the message to show.
  const CSnapshotOutcome failed = SaveSnapshotToLibrary(m_host, frame, folder + "/missing", fixed, true, 0, 0);
  EXPECT_EQ(failed.message, kSnapshotSaveFailedText);
  EXPECT_EQ(failed.media, kNoMediaId);
  EXPECT_TRUE(failed.path.empty());
  EXPECT_TRUE(m_host.log.empty());
}

}  // namespace
