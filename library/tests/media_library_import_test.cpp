// End to end: a folder of a few hundred mixed files (JPEG pictures with
// Exif, PNG pictures, an animated GIF, MP3 music, MPEG and AVI videos, PDF
// documents) is imported into an empty library in one batch as the
// program's import asks, the library is closed and opened again, and the
// records, thumbnails and tag values are all there.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "imaging/codecs/image_files.h"
#include "imaging/model/image_buffer.h"
#include "library/storage/media_file_info.h"
#include "library/storage/media_record.h"
#include "library/storage/tag_field.h"
#include "library/tests/add_test_support.h"
#include "library/tree/media_tree.h"
#include "components/media/tests/media_test_files.h"

namespace fs = std::filesystem;
using corvala::testing::AddArgs;
using corvala::testing::CExifJpegSpec;
using corvala::testing::CLibraryFolder;
using corvala::testing::ValueName;

namespace {

// A minimal PDF document: header, one empty page, cross-reference table.
constexpr char kTinyPdf[] =
    "%PDF-1.4\n"
    "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
    "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
    "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >> endobj\n"
    "trailer << /Root 1 0 R >>\n"
    "%%EOF\n";

// The order of paths matters: the test picks pictures by position (3, 100 and 200), so the JPEG
// files must stay first and in the order they are made.
struct CImportSet {
  std::vector<std::string> paths;
  std::map<std::string, std::string> fileType;  // path -> expected File Type
};

// Makes the files on disk and lists those that were made. A full set has 240 JPEG, 40 PNG, 15
// clips, 1 GIF and 5 PDF files, 301 in all.
CImportSet MakeImportSet(const CLibraryFolder& folder) {
  CImportSet set;
  // Fills both members together, so that every listed path has an expected type and fileType.at()
  // in the test cannot throw.
  auto add = [&](const std::string& path, const char* type) {
    set.paths.push_back(path);
    set.fileType[path] = type;
  };
  const char* const pictureFolders[] = {"2004-07-15 Holiday", "2005 Trip/day1", "2005 Trip/day2"};
  // Each folder gets 80 pictures, chosen by i / 80: 0 to 79 go to the Holiday folder, 80 to 159 to
  // day1 and 160 to 239 to day2. The date taken changes at 80 too, so it agrees with the year in
  // the folder name.
  for (int i = 0; i < 240; ++i) {
    CExifJpegSpec spec;
    spec.seed = static_cast<std::uint32_t>(i + 1);
    spec.width = 160 + (i % 4) * 40;
    spec.height = 120;
    spec.dateTaken = i < 80 ? "2004:07:15 10:20:30" : "2005:05:01 08:00:00";
    spec.model = i % 2 == 0 ? "ACME X1" : "ACME X2";
    // Numbering from 1000 gives names of equal length. Picture 3 becomes "2004-07-15
    // Holiday/img1003.jpg" with model "ACME X2", which the test relies on.
    const std::string name = std::string(pictureFolders[i / 80]) + "/img" + std::to_string(1000 + i) + ".jpg";
    add(folder.Jpeg(name, spec), "JPEG");
  }
  for (int i = 0; i < 40; ++i) {
    CImageBuffer image(64, 48, 24);
    // One grey level per drawing, from 40 for the first to 40 + 39 * 4 = 196 for the last, so the
    // value still fits a byte.
    std::memset(image.GetBits(), 40 + i * 4, static_cast<std::size_t>(image.GetImageSize()));
    const std::string path = folder.Media("drawings/d" + std::to_string(i) + ".png");
    if (SaveImageFile(path.c_str(), image, 0)) add(path, "PNG");
  }
  struct {
    std::string made;
    const char* folder;
    const char* extension;
    const char* type;
  } const media[] = {
      {corvala::testing::MakeTone("import.mp3", 1.0,
                                  "-c:a libmp3lame -b:a 32k -id3v2_version 3 -metadata artist=Singer -metadata album=Songs "
                                  "-metadata genre=Jazz -metadata date=2001"),
       "music", ".mp3", "MP3"},
      {corvala::testing::MakeTestMedia("import.mpg", "-f lavfi -i testsrc2=size=176x144:rate=25 -t 1 "
                                                     "-c:v mpeg1video -b:v 400k -f mpeg"),
       "video", ".mpg", "MPEG"},
      {corvala::testing::MakeTestMedia("import.avi", "-f lavfi -i testsrc2=size=96x64:rate=25 -t 1 -c:v mpeg4"),
       "video", ".avi", "AVI"},
  };
  for (const auto& m : media) {
    // An empty path means there is no clip to copy. The type is then left out of the set, and the
    // checks by type further down simply meet no such file.
    if (m.made.empty()) continue;
    // The clip is encoded once and copied five times; the copies have the same content and differ
    // only in their paths.
    for (int i = 0; i < 5; ++i) {
      const std::string path = folder.Media(std::string(m.folder) + "/clip" + std::to_string(i) + m.extension);
      fs::copy_file(m.made, path, fs::copy_options::overwrite_existing);
      add(path, m.type);
    }
  }
  // An animated GIF as ImageMagick makes one: later frames cut to what
  // changes, each with its own place and colour table.
  {
    const std::string path = folder.Media("drawings/animated.gif");
    const std::string command =
        "convert -size 320x240 gradient:red-blue \\( -size 320x240 xc:yellow -fill black -draw 'circle 160,120 160,60' "
        "\\) \\( -size 320x240 xc:yellow -fill black -draw 'circle 160,120 160,90' \\) -set delay 10 -loop 0 "
        "-layers Optimize '" + path + "'";
    // The exit code alone is not enough, the file must be there too. A failure is recorded without
    // ending the function, and the path stays out of the set so that the later counts still agree
    // with the disk.
    if (std::system(command.c_str()) == 0 && fs::exists(path)) {
      add(path, "GIF");
    } else {
      ADD_FAILURE() << "ImageMagick's convert (scripts/packages.txt) did not make " << path;
    }
  }
  for (int i = 0; i < 5; ++i) {
    const std::string path = folder.Media("papers/paper" + std::to_string(i) + ".pdf");
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before anything imports it.
    std::ofstream(path, std::ios::binary) << kTinyPdf;
    add(path, "Adobe PDF");
  }
  return set;
}

}  // namespace

TEST(LibraryImport, AMixedFolderComesBackAfterReopening) {
  CLibraryFolder folder;
  const CImportSet set = MakeImportSet(folder);
  // The 301 files of a full set may lack one kind of clip (296 left) but not two (291 left).
  ASSERT_GE(set.paths.size(), 295u);
  {
    // The block ends the life of this library, so the one made after it has to read everything
    // from the folder.
    auto library = folder.Make();
    ASSERT_TRUE(library);
    std::vector<CMediaLibrary::CAddMediaArgs> list;
    // As the program's import asks: the large thumbnail made with the small.
    for (const std::string& path : set.paths) {
      list.push_back(AddArgs(path));
      list.back().makeLargeThumbnail = true;
    }
    // The batch is opened and closed once around the whole list; the test later expects a single
    // Import History value for all its files.
    library->BeginAddBatch(nullptr, nullptr, nullptr, 0);
    const std::vector<int> results = library->AddMediaList(list);
    library->EndAddBatch();
    // Results are in the order of the list, so the same index names the file that failed. A
    // negative result is a failure.
    for (std::size_t i = 0; i < results.size(); ++i) EXPECT_GE(results[i], 0) << set.paths[i];
    EXPECT_TRUE(library->Flush());
  }

  auto library = folder.Make();
  ASSERT_TRUE(library);
  // An exact count, so a file lost on the way and a record stored twice both fail here.
  EXPECT_EQ(library->GetMediaTable()->GetCount(), static_cast<int>(set.paths.size()));
  EXPECT_EQ(library->GetMediaTree()->GetNodeMedia(0).size(), set.paths.size());
  std::set<std::int32_t> histories;
  const int historyField = library->GetTagTable()->GetFieldIndexBySlot(kSlotImportHistory);
  for (const std::string& path : set.paths) {
    const int media = library->FindMedia(path);
    // Fatal, because the calls below use the number as a record index.
    ASSERT_GE(media, 0) << path;
    EXPECT_EQ(ValueName(*library, media, kSlotFileType), set.fileType.at(path)) << path;
    // The start value of -1 stays if no number is handed out. One file without a history would
    // then add -1 beside the real number and make the set two large.
    std::int32_t history = -1;
    library->GetFieldText(media, historyField, 0, &history);
    histories.insert(history);
  }
  // One import, one Import History value.
  EXPECT_EQ(histories.size(), 1u);

  // Pictures: thumbnails, Time and Year from the Exif date, camera, folders
  // and film rolls.
  const int holiday = library->FindMedia(set.paths[3]);
  std::unique_ptr<CBaseImage> thumbnail = library->GetThumbnailImage(holiday);
  ASSERT_TRUE(thumbnail);
  // Picture 3 is 160 + 3 * 40 = 280 wide and 120 high, so its width is the side brought down to
  // 96.
  EXPECT_EQ(std::max(thumbnail->GetWidth(), thumbnail->GetHeight()), 96);
  EXPECT_NE(library->GetFieldText(holiday, 267, 0).value_or("").find("2004"), std::string::npos);
  EXPECT_EQ(ValueName(*library, holiday, kSlotYear), "2004");
  EXPECT_EQ(ValueName(*library, holiday, kSlotCameraModel), "ACME X2");
  // The film roll drops the leading date of "2004-07-15 Holiday", while the Folder value of day1
  // below keeps its plain name.
  EXPECT_EQ(ValueName(*library, holiday, kSlotFilmRoll), "Holiday");
  EXPECT_EQ(library->GetFieldText(holiday, 268, 0).value_or(""), "img1003");
  // 100 / 80 = 1 and 200 / 80 = 2, so these two pictures lie in day1 and day2.
  const int day1 = library->FindMedia(set.paths[100]);
  const int day2 = library->FindMedia(set.paths[200]);
  EXPECT_EQ(ValueName(*library, day1, kSlotYear), "2005");
  EXPECT_EQ(ValueName(*library, day1, kSlotFilmRoll), "day1");
  // The folder tree: day1 and day2 under "2005 Trip", all under "media".
  const int folderField = library->GetTagTable()->GetFieldIndexBySlot(kSlotFolder);
  const CTagTable& tags = *library->GetTagTable();
  // Goes from the record to its Folder value, then to that value's parent, and gives the parent's
  // name, or an empty string when there is none.
  auto parentName = [&](int media) {
    const int value = library->GetMediaTable()->GetFieldValue(media, folderField);
    const std::string* name = tags.GetTagValueName(folderField, tags.GetValueParent(folderField, value));
    return name != nullptr ? *name : std::string();
  };
  EXPECT_EQ(ValueName(*library, day1, kSlotFolder), "day1");
  EXPECT_EQ(ValueName(*library, day2, kSlotFolder), "day2");
  EXPECT_EQ(parentName(day1), "2005 Trip");
  EXPECT_EQ(parentName(day2), "2005 Trip");
  // Climbs two steps from day1: first to "2005 Trip", then to the media folder, which is also the
  // direct parent of the Holiday folder.
  const int tripValue = tags.GetValueParent(folderField, library->GetMediaTable()->GetFieldValue(day1, folderField));
  const int mediaValue = tags.GetValueParent(folderField, tripValue);
  EXPECT_EQ(parentName(holiday), *tags.GetTagValueName(folderField, mediaValue));
  // The topmost value carries the full path, while the values below it carry one path component
  // each.
  EXPECT_EQ(*tags.GetTagValueName(folderField, mediaValue), (folder.Folder() / "media").string());

  // Videos have thumbnails; music has its tags.
  for (const std::string& path : set.paths) {
    const std::string& type = set.fileType.at(path);
    const int media = library->FindMedia(path);
    // The limit is an upper bound here, not an exact size: a PNG drawing is 64 by 48 and already
    // smaller than 96.
    if (type == "MPEG" || type == "AVI" || type == "PNG") {
      std::unique_ptr<CBaseImage> picture = library->GetThumbnailImage(media);
      ASSERT_TRUE(picture) << path;
      EXPECT_LE(std::max(picture->GetWidth(), picture->GetHeight()), 96) << path;
    }
    // The expected texts are the metadata given to the encoder in MakeImportSet; Year comes from
    // its date=2001.
    if (type == "MP3") {
      EXPECT_EQ(library->GetMediaKind(media), kMediaKindAudio);
      EXPECT_EQ(ValueName(*library, media, kSlotArtist), "Singer");
      EXPECT_EQ(ValueName(*library, media, kSlotAudioAlbum), "Songs");
      EXPECT_EQ(ValueName(*library, media, kSlotYear), "2001");
    }
    if (type == "Adobe PDF") {
      EXPECT_EQ(library->GetMediaKind(media), kMediaKindDocument);
    }
  }
}
