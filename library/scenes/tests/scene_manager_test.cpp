// Scene manager: the index file byte for byte, splitting and merging,
// pictures in the scene cache, marks, deleting a video's files and damaged
// index files.

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "imaging/core/my_error.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/yuv_image.h"
#include "library/scenes/scene_id.h"
#include "library/scenes/scene_index.h"
#include "library/scenes/scene_manager.h"
#include "library/storage/tests/storage_test_support.h"
#include "library/storage/thumbnail_cache.h"
#include "components/media/tests/media_test_files.h"
#include "testing/test_support.h"

namespace fs = std::filesystem;
using storage_test::Bytes;

namespace {

// A 24-bit picture filled with one byte value.
std::unique_ptr<CImageBuffer> Picture(int width, int height, int value) {
  auto image = std::make_unique<CImageBuffer>(width, height, 24);
  CImageLock lock(*image);
  // Pitch times height covers any padding at the row ends too, so every byte of the buffer has the
  // value.
  std::memset(lock.Bits(), value, static_cast<std::size_t>(image->GetPitch() * height));
  return image;
}

// One byte is enough to tell the test pictures apart, because Picture fills each of them with a
// single value.
int FirstByte(CBaseImage& image) {
  CImageLock lock(image);
  return lock.Bits()[0];
}

// A negative fill means no picture at all. 0 is a real fill value, so it cannot serve as the sign
// for none.
CImageHolder Holder(int start, int length, int fill = -1) {
  return CImageHolder(start, length, fill >= 0 ? Picture(8, 6, fill) : nullptr);
}

void WriteFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  // Binary mode keeps the bytes as given; text mode would change line feed bytes on Windows and
  // spoil the index layouts.
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Googletest builds a new fixture object for each test, so the folder is requested anew for every
// test and index files of equal number do not meet.
struct SceneFolder : ::testing::Test {
  fs::path folder = corvala::testing::MakeTempDir("VideoScene");
  std::string Path(const char* name) const { return (folder / name).string(); }
};

TEST(SceneId, BitsOfVideoAndSceneNumber) {
  struct Case {
    int video;
    int scene;
    std::uint32_t id;
  } cases[] = {
      {5, 3, 0x80180005u}, {12, 5, 0x8028000Cu}, {0, 0, 0x80000000u}, {0x7FFFF, 4094, 0xFFF7FFFFu},
  };
  // The ids have the top bit set and are negative as signed numbers, so they are compared as
  // unsigned. The video takes the low 19 bits and the scene the 12 bits above: for 5 and 3 that is
  // 3 << 19 = 0x180000, plus 5, plus the top bit, 0x80180005.
  for (const Case& c : cases) {
    const std::int32_t id = MakeSceneId(c.video, c.scene);
    EXPECT_EQ(static_cast<std::uint32_t>(id), c.id) << c.video << "/" << c.scene;
    EXPECT_TRUE(IsSceneId(id));
    EXPECT_EQ(SceneVideoIndex(id), c.video);
    EXPECT_EQ(SceneNumber(id), c.scene);
  }
  // Out of range, and the one pair whose bits would all be set (-1, none).
  EXPECT_EQ(MakeSceneId(0x80000, 0), -1);
  EXPECT_EQ(MakeSceneId(-2, 0), -1);
  // 4096 needs a thirteenth bit and would run into the top bit that marks a scene id.
  EXPECT_EQ(MakeSceneId(1, 4096), -1);
  EXPECT_EQ(MakeSceneId(0x7FFFF, 4095), -1);
  EXPECT_FALSE(IsSceneId(-1));
  EXPECT_FALSE(IsSceneId(0));
}

TEST_F(SceneFolder, IndexFileHoldsScenesAndSubScenesInTheirLayout) {
  {
    // The inner block ends this manager before the files are examined, so the second manager can
    // only get its scenes from disk.
    CSceneManager scenes(folder.string());
    ASSERT_EQ(scenes.OpenVideo(7), 1);
    EXPECT_EQ(scenes.GetIndexPath(), Path("idx0007.cfg"));
    CImageHolder a = Holder(0, 1000, 10), b = Holder(1000, 2500, 20), sub = Holder(200, 300, 30);
    // The first argument is the parent scene, -1 for the top level. The result is the position
    // within that list, which is why the sub-scene below gets 0 again.
    EXPECT_EQ(scenes.InsertScene(-1, a), 0);
    EXPECT_EQ(scenes.InsertScene(-1, b), 1);
    EXPECT_EQ(scenes.InsertScene(1, sub), 0);
    CImageHolder orphan = Holder(0, 1);
    // There is no scene 2 to hold a sub-scene, so the insertion is refused.
    EXPECT_EQ(scenes.InsertScene(2, orphan), -1);
    // The caller keeps its pictures.
    EXPECT_NE(a.m_picture, nullptr);
    scenes.CommitPictures(1);
  }
  Bytes expected;
  // The header is the number 1 followed by the count of top-level scenes. Sub-scenes are not part
  // of that count.
  expected.I32(1).I32(2);
  expected.I32(0).I32(1000).I32(0).I32(0).I32(0);
  // A top-level entry is start, length, a third number, picture id and sub-scene count; its
  // sub-scenes follow at once with the first four only. The picture ids 0, 1 and 2 run in the
  // order of insertion, so the sub-scene, inserted last, has 2.
  expected.I32(1000).I32(2500).I32(0).I32(1).I32(1).I32(200).I32(300).I32(0).I32(2);
  EXPECT_EQ(corvala::testing::ReadFileBytes(folder / "idx0007.cfg"), expected.data);
  EXPECT_TRUE(fs::exists(folder / "scene0007.tlb"));

  CSceneManager again(folder.string());
  ASSERT_EQ(again.OpenVideo(7), 1);
  ASSERT_EQ(again.GetSceneCount(-1), 2);
  EXPECT_EQ(again.GetSceneCount(1), 1);
  EXPECT_EQ(again.GetSceneCount(0), 0);
  EXPECT_EQ(again.GetSceneCount(5), 0);
  // Each row is parent, scene number and the fill value expected in the picture.
  const int fills[3][3] = {{-1, 0, 10}, {-1, 1, 20}, {1, 0, 30}};
  for (const auto& f : fills) {
    CVideoScene* scene = again.GetScene(f[0], f[1], true);
    ASSERT_NE(scene, nullptr);
    ASSERT_NE(scene->m_picture, nullptr);
    EXPECT_EQ(FirstByte(*scene->m_picture), f[2]);
  }
  // One past the end of either list gives null, not the last scene.
  EXPECT_EQ(again.GetScene(-1, 2, false), nullptr);
  EXPECT_EQ(again.GetScene(1, 1, false), nullptr);
}

TEST_F(SceneFolder, SplitGivesTwoScenesWithThePictureOfTheNewStart) {
  const std::string video = corvala::testing::MakeTestMedia(
      "scenes.mpg", "-f lavfi -i testsrc2=size=176x144:rate=25 -t 12 -c:v mpeg2video -g 12 -f vob");
  ASSERT_FALSE(video.empty());
  CSceneManager scenes(folder.string());
  scenes.OpenVideo(3);
  CImageHolder first = Holder(0, 2000, 1), second = Holder(2000, 10000, 2);
  scenes.InsertScene(-1, first);
  scenes.InsertScene(-1, second);

  // Offsets outside the scene change nothing.
  for (int offset : {0, -5, 10000, 12000}) EXPECT_EQ(scenes.SplitScene(video, -1, 1, offset), -1) << offset;
  EXPECT_EQ(scenes.SplitScene(video, -1, 9, 100), -1);
  EXPECT_EQ(scenes.GetSceneCount(-1), 2);

  // The offset counts from the start of the scene, not of the video. Scene 1 covers 2000 to 12000,
  // so 4000 cuts it at 6000 into lengths 4000 and 6000, and the result is the position of the new
  // scene.
  EXPECT_EQ(scenes.SplitScene(video, -1, 1, 4000), 2);
  ASSERT_EQ(scenes.GetSceneCount(-1), 3);
  EXPECT_EQ(scenes.GetScene(-1, 1, false)->m_start, 2000);
  EXPECT_EQ(scenes.GetScene(-1, 1, false)->m_length, 4000);
  CVideoScene* made = scenes.GetScene(-1, 2, true);
  EXPECT_EQ(made->m_start, 6000);
  EXPECT_EQ(made->m_length, 6000);
  ASSERT_NE(made->m_picture, nullptr);
  EXPECT_GT(made->m_picture->GetWidth(), 0);
  EXPECT_LE(made->m_picture->GetWidth(), 96);

  // A sub-scene splits among the sub-scenes; a file that is no video gives
  // a scene without picture.
  CImageHolder sub = Holder(2000, 1000);
  scenes.InsertScene(0, sub);
  // The cut lies at 2000 + 250 = 2250. The split itself succeeds even though no picture can be
  // taken from the path.
  EXPECT_EQ(scenes.SplitScene(Path("none.txt"), 0, 0, 250), 1);
  EXPECT_EQ(scenes.GetSceneCount(0), 2);
  EXPECT_EQ(scenes.GetScene(0, 1, false)->m_start, 2250);
  EXPECT_EQ(scenes.GetScene(0, 1, true)->m_picture, nullptr);
  EXPECT_EQ(scenes.GetSceneCount(-1), 3);

  // The split was saved.
  CSceneManager again(folder.string());
  // No save was called on the first manager, so these counts show that SplitScene writes the index
  // itself.
  again.OpenVideo(3);
  EXPECT_EQ(again.GetSceneCount(-1), 3);
  EXPECT_EQ(again.GetSceneCount(0), 2);
}

TEST_F(SceneFolder, MergeJoinsTheRangeIntoTheFirstScene) {
  CSceneManager scenes(folder.string());
  scenes.OpenVideo(1);
  const int parts[4][2] = {{0, 1000}, {1000, 500}, {1500, 2500}, {4000, 700}};
  for (const auto& p : parts) {
    // The fill values become 0, 10, 15 and 40, which lets the end of the test tell whose picture
    // survived.
    CImageHolder holder = Holder(p[0], p[1], p[0] / 100);
    scenes.InsertScene(-1, holder);
  }
  // Counted before the merge, so that the later check rests on the difference and not on a fixed
  // total.
  const int stored = scenes.GetCache()->GetTotalCount();
  // Ranges that do not lie within the list change nothing.
  EXPECT_FALSE(scenes.MergeScenes(2, 3));
  EXPECT_FALSE(scenes.MergeScenes(0, 0));
  EXPECT_FALSE(scenes.MergeScenes(-1, 2));
  EXPECT_EQ(scenes.GetSceneCount(-1), 4);

  ASSERT_TRUE(scenes.MergeScenes(0, 3));
  ASSERT_EQ(scenes.GetSceneCount(-1), 2);
  EXPECT_EQ(scenes.GetScene(-1, 0, false)->m_start, 0);
  // The new length runs from the first start to the last end: 1500 + 2500 - 0 = 4000.
  EXPECT_EQ(scenes.GetScene(-1, 0, false)->m_length, 4000);
  EXPECT_EQ(scenes.GetScene(-1, 1, false)->m_start, 4000);
  // The merged scenes' pictures left the cache; the first keeps its own.
  EXPECT_EQ(scenes.GetCache()->GetTotalCount(), stored - 2);
  EXPECT_EQ(FirstByte(*scenes.GetScene(-1, 0, true)->m_picture), 0);

  CSceneManager again(folder.string());
  again.OpenVideo(1);
  EXPECT_EQ(again.GetSceneCount(-1), 2);
  EXPECT_EQ(again.GetScene(-1, 0, false)->m_length, 4000);
}

TEST_F(SceneFolder, OpeningTheOpenVideoAgainChangesNothing) {
  CSceneManager scenes(folder.string());
  ASSERT_EQ(scenes.OpenVideo(7), 1);
  CImageHolder holder = Holder(0, 500);
  scenes.InsertScene(-1, holder);  // not saved
  // Reading the file again here would lose the scene that was inserted but not saved.
  EXPECT_EQ(scenes.OpenVideo(7), 1);
  EXPECT_EQ(scenes.GetSceneCount(-1), 1);
  // Another video drops it; coming back reads the file, which has none.
  scenes.OpenVideo(8);
  EXPECT_EQ(scenes.GetOpenVideo(), 8);
  scenes.OpenVideo(7);
  EXPECT_EQ(scenes.GetSceneCount(-1), 0);
  // A negative video number opens nothing and is answered with 0.
  EXPECT_EQ(scenes.OpenVideo(-1), 0);
}

TEST_F(SceneFolder, DeletingAVideosScenesRemovesOnlyItsFiles) {
  CSceneManager scenes(folder.string());
  // Video 8 is opened last and is still the open one when the scenes of 7 are deleted.
  for (int video : {7, 8}) {
    scenes.OpenVideo(video);
    CImageHolder holder = Holder(0, 100, 5);
    scenes.InsertScene(-1, holder);
    scenes.CommitPictures(-1);
  }
  // A further picture file of the same video, placed by hand. Its content is arbitrary, since it
  // only has to be found by name and removed.
  WriteFile(folder / "scene0007_1.tlb", {1, 2, 3});
  scenes.DeleteVideoScenes(7);
  // No video stays open afterwards, although the deleted one was not the open one.
  EXPECT_EQ(scenes.GetOpenVideo(), -1);
  EXPECT_FALSE(fs::exists(folder / "scene0007.tlb"));
  EXPECT_FALSE(fs::exists(folder / "scene0007_1.tlb"));
  EXPECT_FALSE(fs::exists(folder / "idx0007.cfg"));
  EXPECT_TRUE(fs::exists(folder / "scene0008.tlb"));
  EXPECT_TRUE(fs::exists(folder / "idx0008.cfg"));

  // Clearing works without an open video and takes the files of video 8 too.
  scenes.ClearFolder();
  EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(SceneFolder, MarksOfSubScenesAreTheirOwn) {
  CSceneManager scenes(folder.string());
  scenes.OpenVideo(2);
  for (int i = 0; i < 3; ++i) {
    CImageHolder holder = Holder(i * 100, 100);
    scenes.InsertScene(-1, holder);
  }
  CImageHolder sub = Holder(0, 50);
  scenes.InsertScene(2, sub);
  EXPECT_TRUE(scenes.SetSceneMark(2, 0, 1));
  EXPECT_EQ(scenes.GetSceneMark(2, 0), 1);
  // All top-level scenes are checked, because a mark stored under the parent number (2) or the
  // sub-scene number (0) alone would show up in this list.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(scenes.GetSceneMark(-1, i), 0) << i;
  EXPECT_TRUE(scenes.SetSceneMark(-1, 0, 1));
  EXPECT_EQ(scenes.GetSceneMark(-1, 0), 1);
  // Sub-scene 1 of scene 2 and scene 3 do not exist.
  EXPECT_FALSE(scenes.SetSceneMark(2, 1, 1));
  EXPECT_FALSE(scenes.SetSceneMark(-1, 3, 1));
  // Asking for a sub-scene that does not exist reads as unmarked.
  EXPECT_EQ(scenes.GetSceneMark(0, 0), 0);
}

TEST_F(SceneFolder, SceneEndAppliesToTopLevelScenesOnly) {
  CSceneManager scenes(folder.string());
  scenes.OpenVideo(4);
  CImageHolder top = Holder(1000, 500), sub = Holder(1000, 200);
  scenes.InsertScene(-1, top);
  scenes.InsertScene(0, sub);
  // The argument is an end time, not a length: 3000 - 1000 = 2000.
  EXPECT_TRUE(scenes.SetSceneEnd(-1, 0, 3000));
  EXPECT_EQ(scenes.GetScene(-1, 0, false)->m_length, 2000);
  // The sub-scene has the same start as its parent, so it is the level and not the time that leads
  // to the refusal.
  EXPECT_FALSE(scenes.SetSceneEnd(0, 0, 3000));
  EXPECT_EQ(scenes.GetScene(0, 0, false)->m_length, 200);
  // An end at or before the start would make a length of 0 or less.
  EXPECT_FALSE(scenes.SetSceneEnd(-1, 0, 1000));
  EXPECT_FALSE(scenes.SetSceneEnd(-1, 0, 400));
  EXPECT_EQ(scenes.GetScene(-1, 0, false)->m_length, 2000);
}

TEST_F(SceneFolder, PicturesAreReplacedRemovedAndConverted) {
  CSceneManager scenes(folder.string());
  scenes.OpenVideo(6);
  CImageHolder a = Holder(0, 100, 40);
  scenes.InsertScene(-1, a);
  // A sub-scene without picture holds no picture id: removing it must not
  // take the first stored picture (id 0) with it.
  CImageHolder bare = Holder(0, 50);
  scenes.InsertScene(0, bare);
  scenes.CommitPictures(0);
  EXPECT_EQ(scenes.GetScene(0, 0, false)->m_thumbnailId, kNoScenePicture);
  EXPECT_EQ(scenes.GetScene(-1, 0, false)->m_thumbnailId, 0);

  // A YUV picture is kept as 24-bit RGB.
  CImageHolder yuv(100, 100, std::make_unique<CYuvImage>(16, 16, 3));
  ASSERT_EQ(scenes.InsertScene(-1, yuv), 1);
  CVideoScene* converted = scenes.GetScene(-1, 1, true);
  ASSERT_NE(converted->m_picture, nullptr);
  EXPECT_EQ(converted->m_picture->GetBitsPerPixel(), 24);
  EXPECT_EQ(converted->m_picture->GetWidth(), 16);

  auto replacement = Picture(4, 4, 77);
  ASSERT_TRUE(scenes.ReplaceScenePicture(0, *replacement, 33));
  EXPECT_EQ(FirstByte(*replacement), 77);  // still the caller's
  // Dropping the picture in memory forces the next GetScene to fetch it again, so the check below
  // sees what was stored.
  scenes.GetScene(-1, 0, false)->m_picture.reset();
  CVideoScene* replaced = scenes.GetScene(-1, 0, true);
  EXPECT_EQ(replaced->m_thumbnailOffset, 33);
  ASSERT_NE(replaced->m_picture, nullptr);
  EXPECT_EQ(FirstByte(*replaced->m_picture), 77);
  EXPECT_FALSE(scenes.ReplaceScenePicture(5, *replacement, 0));

  // Scene 0 owns the sub-scene without picture, so removing both may lower the total by one only.
  const int before = scenes.GetCache()->GetTotalCount();
  ASSERT_TRUE(scenes.RemoveScene(0));
  EXPECT_EQ(scenes.GetCache()->GetTotalCount(), before - 1);
  EXPECT_EQ(scenes.GetSceneCount(-1), 1);
  // The former scene 1 has moved up to position 0.
  EXPECT_EQ(scenes.GetScene(-1, 0, false)->m_start, 100);
  EXPECT_FALSE(scenes.RemoveScene(1));
}

TEST_F(SceneFolder, PictureIdsFromTheFileNeverCreateFiles) {
  // Ids naming the fifth picture file, a slot never filled, and none.
  Bytes index;
  index.I32(1).I32(3);
  // The file number sits above the slot bits of a picture id, so this one means slot 0 of file 5.
  index.I32(0).I32(10).I32(0).I32(5 << kSceneCacheSlotBits).I32(0);
  index.I32(10).I32(10).I32(0).I32(3).I32(0);
  index.I32(20).I32(10).I32(0).I32(-7).I32(0);
  WriteFile(folder / "idx0009.cfg", index.data);
  CSceneManager scenes(folder.string());
  // Unusable picture ids do not make the index invalid; the scenes load and just have no picture.
  ASSERT_EQ(scenes.OpenVideo(9), 1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(scenes.GetScene(-1, i, true)->m_picture, nullptr) << i;
  EXPECT_FALSE(fs::exists(folder / "scene0009_5.tlb"));
}

TEST_F(SceneFolder, DamagedIndexFilesAreRefused) {
  // The four numbers that entries and sub-scenes share. A top-level entry also needs a sub-scene
  // count, which the cases append themselves.
  const Bytes record = Bytes().I32(0).I32(10).I32(0).I32(0);
  struct Case {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"empty", Bytes()},
      {"header cut short", Bytes().I32(1).U16(0)},
      {"negative count", Bytes().I32(1).I32(-1)},
      {"count past the data", Bytes().I32(1).I32(2).Append(record).I32(0)},
      {"huge count", Bytes().I32(1).I32(0x7FFFFFFF)},
      {"negative sub-scene count", Bytes().I32(1).I32(1).Append(record).I32(-3)},
      {"sub-scene count past the data", Bytes().I32(1).I32(1).Append(record).I32(2).Append(record)},
      {"sub-scenes eat the next entry", Bytes().I32(1).I32(2).Append(record).I32(1).Append(record).I32(0)},
      {"record cut short", Bytes().I32(1).I32(1).I32(0).I32(10)},
  };
  for (const Case& c : cases) {
    WriteFile(folder / "idx0011.cfg", c.bytes.data);
    CSceneManager scenes(folder.string());
    try {
      scenes.OpenVideo(11);
      // This records the failure without leaving the test, so the remaining cases still run.
      ADD_FAILURE() << c.what << ": no error";
    } catch (const EMyUserDataError& error) {
      ASSERT_NE(error.GetMessage(), nullptr);
      EXPECT_NE(std::strstr(error.GetMessage(), "idx0011.cfg"), nullptr) << c.what;
    }
    // A refused file must leave no video open. Otherwise an insertion or a save could replace the
    // damaged file with an almost empty index, which the byte comparison below would notice.
    EXPECT_EQ(scenes.GetOpenVideo(), -1) << c.what;
    EXPECT_EQ(scenes.GetSceneCount(-1), 0) << c.what;
    CImageHolder holder = Holder(0, 10);
    EXPECT_EQ(scenes.InsertScene(-1, holder), -1) << c.what;
    EXPECT_FALSE(scenes.SaveIndex());
    EXPECT_EQ(corvala::testing::ReadFileBytes(folder / "idx0011.cfg"), c.bytes.data) << c.what;
  }
  // Bytes after the last entry are left alone.
  Bytes trailing = Bytes().I32(1).I32(1).Append(record).I32(0).U8(9);
  EXPECT_EQ(ReadSceneIndex(trailing.data.data(), trailing.size(), "x").m_entries.size(), 1u);
}

TEST_F(SceneFolder, TimesThatWouldOverflowAreRefused) {
  // Two scenes read from a file: the second ends far past the int32 range.
  Bytes index;
  index.I32(1).I32(2);
  index.I32(-2000000000).I32(10).I32(0).I32(-1).I32(0);
  index.I32(2000000000).I32(2000000000).I32(0).I32(-1).I32(0);
  WriteFile(folder / "idx0012.cfg", index.data);
  CSceneManager scenes(folder.string());
  ASSERT_EQ(scenes.OpenVideo(12), 1);
  // The joined length would be 4,000,000,000 + 2,000,000,000, far above the int32 limit of
  // 2,147,483,647.
  EXPECT_FALSE(scenes.MergeScenes(0, 2));
  EXPECT_EQ(scenes.GetSceneCount(-1), 2);
  EXPECT_EQ(scenes.GetScene(-1, 0, false)->m_length, 10);
  // The end itself fits, but the start is negative: 2,147,483,647 + 2,000,000,000 does not.
  EXPECT_FALSE(scenes.SetSceneEnd(-1, 0, INT32_MAX));
  // The offset lies inside the scene, yet the new start would be 3,999,999,999.
  EXPECT_EQ(scenes.SplitScene(std::string(), -1, 1, 1999999999), -1);
  EXPECT_EQ(scenes.GetScene(-1, 1, false)->m_length, 2000000000);
}

}  // namespace
