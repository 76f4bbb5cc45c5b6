// The audio item's music picture carries the file name in title style 8
// with black text, once the program's drawing is installed.

#include <gtest/gtest.h>

#include "components/media/tests/media_test_files.h"
#include "imaging/codecs/image_files.h"
#include "imaging/model/image_fill.h"
#include "library/items/audio_item.h"
#include "library/items/media_item.h"
#include "library/tests/add_test_support.h"
#include "playback/titles/music_picture_title.h"
#include "playback/titles/tests/fake_text_rasterizer.h"
#include "testing/test_support.h"

TEST(MusicPictureTitle, AnImportedMp3ShowsItsFileNameInBlack) {
  // A white music picture.
  const std::string picturePath = (corvala::testing::TestRoot() / "music_picture.bmp").string();
  auto white = MakeBlackFrame(320, 240, 24);
  FillImageRect(*white, 0, 0, 320, 240, 0xFFFFFF);
  ASSERT_TRUE(SaveImageFile(picturePath.c_str(), *white, 0));
  SetMusicThumbnailPath(picturePath.c_str());

  const std::string tone = corvala::testing::MakeTone("song name.mp3", 1.0, "-c:a libmp3lame -b:a 32k");
  ASSERT_FALSE(tone.empty());
  corvala::testing::CLibraryFolder folder;
  const std::string mp3 = folder.Media("music/song name.mp3");
  std::filesystem::copy_file(tone, mp3);
  auto fake = std::make_shared<CFakeTitleRasterizer>();
  fake->SetBox("song name.mp3", 100, 20);
  SetTitleTextRasterizer(fake);
  InstallMusicPictureTitles();

  // Imported into a library; the library's item of the record draws it.
  auto library = folder.Make();
  ASSERT_TRUE(library);
  const int index = library->AddMedia(corvala::testing::AddArgs(mp3));
  ASSERT_GE(index, 0);
  EXPECT_EQ(library->GetMediaKind(index), kMediaKindAudio);
  auto item = library->CreateItem(index);
  ASSERT_NE(item, nullptr);
  auto picture = item->GetImage(320, 240, 24, nullptr);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(fake->lastText, "song name.mp3") << "the name without its folder";
  // Style 8 on 320 x 240: x = 160 - 50, y = 240 - 12 - 20.
  EXPECT_EQ(GetPixelColor(*picture, 110, 208) & 0xFFFFFFu, 0u);
  EXPECT_EQ(GetPixelColor(*picture, 209, 227) & 0xFFFFFFu, 0u);
  EXPECT_EQ(GetPixelColor(*picture, 109, 208), 0xFFFFFFu);
  EXPECT_EQ(GetPixelColor(*picture, 110, 207), 0xFFFFFFu);
  EXPECT_EQ(GetPixelColor(*picture, 210, 228), 0xFFFFFFu);

  // Without the drawing installed the picture stays plain.
  SetMusicPictureTextHook(nullptr);
  auto plain = item->GetImage(320, 240, 24, nullptr);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(GetPixelColor(*plain, 150, 215), 0xFFFFFFu);
  SetTitleTextRasterizer(nullptr);
  SetMusicThumbnailPath("");
}
