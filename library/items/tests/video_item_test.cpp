// The item factory, and the video and QuickTime items on files made with
// ffmpeg.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include <vector>

#include "imaging/model/image_buffer.h"
#include "imaging/settings/directx_probe.h"
#include "library/items/audio_item.h"
#include "library/items/document_item.h"
#include "library/items/image_item.h"
#include "library/items/media_item_factory.h"
#include "library/items/mpeg_item.h"
#include "library/items/video_item.h"
#include "library/items/video_readers.h"
#include "components/media/tests/media_test_files.h"

using corvala::testing::MakeTestMedia;

namespace {

// Two seconds of 96 x 64 pictures at 25 per second with 16-bit stereo PCM. 44,100 / 25 gives
// exactly 1,764 sample frames per picture, so the playback test can expect one fixed block size.
std::string Avi() {
  return MakeTestMedia("v.avi", "-f lavfi -i testsrc2=size=96x64:rate=25 -f lavfi -i sine=sample_rate=44100 -t 2 "
                                "-c:v mpeg4 -c:a pcm_s16le -ac 2");
}

// The same kind of clip as a QuickTime movie with compressed sound: 22,050 / 25 is 882 sample
// frames per picture, again a whole number.
std::string Mov() {
  return MakeTestMedia("v.mov", "-f lavfi -i testsrc2=size=80x48:rate=25 -f lavfi -i sine=sample_rate=22050 -t 2 "
                                "-c:v mpeg4 -c:a aac -ac 2");
}

// Copies pitch times height bytes, so any padding at the row ends takes part in a comparison too.
// The lock is held until the returned vector has been filled.
std::vector<std::uint8_t> FrameBytes(CBaseImage& image) {
  CImageLock lock(image);
  return {lock.Bits(), lock.Bits() + image.GetPitch() * image.GetHeight()};
}

}  // namespace

TEST(MediaItemFactory, PicksTheClassByExtension) {
  // Rows with kind -1 stop at the null check, so their type 0 is never compared. The mixed-case
  // names check that case does not matter, and "dir.jpg/file" that a dot in a folder name does not
  // count as an extension.
  struct Case {
    const char* path;
    int kind;  // -1: no item
    int type;
  } cases[] = {
      {"photo.JPG", kMediaKindPicture, 1},  {"a/b.png", kMediaKindPicture, 17},  {"clip.Mpeg", kMediaKindVideo, 256},
      {"MOVIE.DAT", kMediaKindVideo, 256},  {"movie.vob", -1, 0},               {"clip.avi", kMediaKindVideo, 257},
      {"x.wmv", kMediaKindVideo, 258},      {"x.asf", kMediaKindVideo, 259},    {"x.dvr-ms", kMediaKindVideo, 290},
      {"a.MOV", kMediaKindVideo, 288},      {"a.qt", kMediaKindVideo, 289},     {"song.wma", kMediaKindAudio, 514},
      {"song.MP3", kMediaKindAudio, 513},   {"s.wav", kMediaKindAudio, 512},    {"notes.txt", kMediaKindDocument, 1030},
      {"r.PDF", kMediaKindDocument, 1031},  {"d.doc", kMediaKindDocument, 1024}, {"track.mid", -1, 0},
      {"noextension", -1, 0},               {"dir.jpg/file", -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::unique_ptr<CMediaItem> item = CreateMediaItem(c.path, 0, 0, 1);
    if (c.kind < 0) {
      EXPECT_EQ(item, nullptr);
      continue;
    }
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetKind(), c.kind);
    EXPECT_EQ(item->GetTypeCode(), c.type);
  }
  // The temporary item lives until the end of the whole expression, so the cast pointer is still
  // valid when it is compared.
  EXPECT_NE(dynamic_cast<CQuickTimeItem*>(CreateMediaItem("a.qt", 0, 0, 1).get()), nullptr);
  EXPECT_NE(dynamic_cast<CVideoItem*>(CreateMediaItem("a.avi", 0, 0, 1).get()), nullptr);
  // Video items take the clip; the others ignore it.
  std::unique_ptr<CMediaItem> clip = CreateMediaItem("a.avi", 1500, 2500, 1);
  EXPECT_EQ(clip->m_info.m_start, 1500);
  EXPECT_EQ(clip->m_info.m_duration, 2500);
  EXPECT_EQ(CreateMediaItem("a.jpg", 1500, 2500, 1)->m_info.m_start, 0);
}

TEST(VideoItem, ThumbnailOfAviAndTheDisplayVersion) {
  const std::string path = Avi();
  ASSERT_FALSE(path.empty());
  CVideoItem item(path, 0, 0);
  // 96 x 64 fitted into a 48 x 48 box is halved to 48 x 32, which the size checks below rely on.
  ASSERT_EQ(item.MakeThumbnail(48, 48, 0, 0, 0, 0), 1);
  EXPECT_EQ(item.m_info.m_width, 96);
  EXPECT_EQ(item.m_info.m_height, 64);
  EXPECT_NEAR(item.m_info.m_length, 2000, 50);
  // The item was built with duration 0; after the thumbnail its clip covers the whole file.
  EXPECT_EQ(item.m_info.m_duration, item.m_info.m_length);
  // The record keeps the frame rate in thousandths: 25 pictures per second are stored as 25000.
  EXPECT_EQ(item.m_info.m_frameRate, 25000);
  EXPECT_EQ(item.m_info.m_audioFormat, 3);
  EXPECT_EQ(item.m_info.m_sampleRate, 44100);
  ASSERT_NE(item.GetThumbnail(), nullptr);
  EXPECT_EQ(item.GetThumbnail()->GetWidth(), 48);
  EXPECT_EQ(item.GetThumbnail()->GetHeight(), 32);
  // The width of 96 misses the minimum of 100, while the height of 64 would pass its minimum of
  // 10, so the width alone decides.
  EXPECT_EQ(CVideoItem(path, 0, 0).MakeThumbnail(48, 48, 0, 100, 10, 0), 0);  // below the minimum width
  // 96 x 64 in a 40 x 30 box comes to 40 x 26.67. Only the width is a whole number whatever the
  // rounding, so only the width is checked.
  std::unique_ptr<CBaseImage> image = item.GetImage(40, 30, 32, nullptr);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetWidth(), 40);
  EXPECT_TRUE(item.MakeFrameThumbnail());

  // A display older than version 9: no thumbnail, so the import rejects it.
  DirectXVersionProbe old = SetDirectXVersionProbe([](DWORD& major, DWORD& minor, char& letter) {
    major = 8;
    minor = 1;
    letter = ' ';
    return true;
  });
  // The calls above have already asked for the DirectX version, so the answer is dropped after the
  // probe is swapped, and again after the old probe is put back. Without the second reset, later
  // tests in this process could go on seeing version 8.
  ForgetDirectX9Answer();
  CVideoItem rejected(path, 0, 0);
  EXPECT_EQ(rejected.MakeThumbnail(48, 48, 0, 0, 0, 0), 0);
  SetDirectXVersionProbe(old);
  ForgetDirectX9Answer();
  EXPECT_TRUE(IsDirectX9Available());
}

TEST(VideoItem, MpegFilesUseTheOwnReader) {
  // This clip has no sound track, and its .mpg extension makes CVideoItem hand the work to
  // CMpegItem. The length is expected to be exactly 1,000 ms, where the AVI test allows 50 ms
  // either way.
  const std::string path = MakeTestMedia(
      "own.mpg", "-f lavfi -i testsrc2=size=176x144:rate=25 -t 1 -c:v mpeg2video -g 12 -an -f vob");
  ASSERT_FALSE(path.empty());
  std::unique_ptr<CMediaItem> item = CreateMediaItem(path, 0, 0, 1);
  ASSERT_EQ(item->MakeThumbnail(96, 96, 0, 0, 0, 0), 1);
  EXPECT_EQ(item->m_info.m_length, 1000);
  EXPECT_EQ(item->m_info.m_width, 176);
}

TEST(VideoItem, PlaysWithFrameRateConversionAndAudio) {
  CVideoItem item(Avi(), 0, 0);
  COutputPreset format;
  // GetOutputFormat opens the reader on demand, so it can be the first call on a new item. The
  // checks below that read the source's frame rate depend on it.
  ASSERT_EQ(item.GetOutputFormat(&format), 1);
  EXPECT_EQ(format.width, 96u);
  EXPECT_DOUBLE_EQ(format.frameRate, 25.0);
  EXPECT_EQ(format.streamClass, 3);
  EXPECT_EQ(format.sourceKind, 1);
  EXPECT_EQ(format.playbackChannels, 2);
  EXPECT_EQ(format.playbackBits, 16);
  EXPECT_EQ(format.audioRate, 44100);
  EXPECT_EQ(format.streamChannels, 3);
  EXPECT_EQ(item.GetFrameInterval(), 40);
  EXPECT_EQ(item.GetClassCode(), 1);
  // Starting from 7 shows that GetAspect really writes the zero.
  int x = 7, y = 7;
  EXPECT_EQ(item.GetAspect(&x, &y), 1);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(item.SetOutputFormat(CMpegItem::kModePassThrough, &format, 0, -1, nullptr, nullptr), 0);
  // Only the picture rate changes. 30 pictures at 29.97 per second last about one second, which
  // holds 25 source pictures, so about 5 of the 30 are repeats and about 25 calls bring sound.
  format.frameRate = 29.97;
  ASSERT_EQ(item.SetOutputFormat(0, &format, 0, -1, nullptr, nullptr), 1);
  // Prepare comes after SetOutputFormat, and RenderVideo after both, as in the other playback
  // tests here.
  ASSERT_EQ(item.Prepare(0, 0, 1, 0), 1);
  CImageBuffer out(96, 64, 32);
  // 44,100 / 25 sample frames of 4 bytes per picture.
  std::vector<std::uint8_t> audio(2 * 1764 * 4);
  std::vector<std::uint8_t> previous;
  int repeats = 0, audioFrames = 0;
  for (int i = 0; i < 30; ++i) {
    int produced = 0, bytes = 0, position = 0, interval = 0;
    ASSERT_GE(item.RenderVideo(&out, &produced, audio.data(), &bytes, &position, &interval), 1);
    if (bytes > 0) {
      EXPECT_EQ(bytes, 1764 * 4);
      ++audioFrames;
    }
    std::vector<std::uint8_t> now = FrameBytes(out);
    // The test pattern changes from picture to picture, so equal bytes mean a repeated picture.
    // The first pass compares with an empty vector and cannot count as a repeat.
    if (now == previous) ++repeats;
    previous = std::move(now);
  }
  EXPECT_NEAR(repeats, 5, 1);
  EXPECT_NEAR(audioFrames, 25, 1);
  // The clip is about 2,000 ms long, so 5,000 is refused and 1,000 is accepted.
  EXPECT_FALSE(item.SeekTo(5000));
  EXPECT_TRUE(item.SeekTo(1000));
  EXPECT_EQ(item.GetPlayPosition(), 1000);
}

TEST(VideoItem, MonoSoundGoesOutAsStereo) {
  const std::string path = MakeTestMedia("mono.avi", "-f lavfi -i testsrc2=size=64x48:rate=25 -f lavfi -i "
                                                     "sine=sample_rate=44100 -t 1 -c:v mpeg4 -c:a pcm_s16le -ac 1");
  ASSERT_FALSE(path.empty());
  CVideoItem item(path, 0, 0);
  COutputPreset format;
  ASSERT_EQ(item.GetOutputFormat(&format), 1);
  EXPECT_EQ(format.channels, 1);
  ASSERT_EQ(item.SetOutputFormat(0, &format, 0, -1, nullptr, nullptr), 1);
  ASSERT_EQ(item.Prepare(0, 0, 1, 0), 1);
  // 7,056 bytes hold the 1,764 sample frames of a picture as 16-bit stereo. The extra 4 leave room
  // for one more sample frame, which a rate that does not divide evenly would need.
  EXPECT_EQ(item.GetAudioBlockBytes(), 1764 * 4 + 4) << "the largest block of a frame";
  CImageBuffer out(64, 48, 32);
  // The 0xEE filling marks the four bytes after the 7,056 in use, so a block written too long
  // shows up in the check inside the loop.
  std::vector<std::uint8_t> audio(1764 * 4 + 4, 0xEE);
  int nonzero = 0;
  // The output keeps the source's frame rate, so no picture is repeated and each of the five calls
  // has to bring a full block.
  for (int frame = 0; frame < 5; ++frame) {
    int produced = 0, bytes = 0, position = 0, interval = 0;
    ASSERT_GE(item.RenderVideo(&out, &produced, audio.data(), &bytes, &position, &interval), 1);
    ASSERT_EQ(bytes, 1764 * 4);
    EXPECT_EQ(audio[1764 * 4], 0xEE);
    for (int s = 0; s < 1764; ++s) {
      std::int16_t left, right;
      // Copying the two bytes out avoids reading the byte buffer through a pointer to another
      // type.
      std::memcpy(&left, audio.data() + 4 * s, 2);
      std::memcpy(&right, audio.data() + 4 * s + 2, 2);
      ASSERT_EQ(left, right) << "sample " << s;
      nonzero += left != 0;
    }
  }
  // Five blocks hold 8,820 samples. A tone passes through zero only now and then, so the limit of
  // 1,000 is low but still fails on silence.
  EXPECT_GT(nonzero, 1000) << "the tone is there";
}

namespace {

// A 16:9 picture stored at 720 x 576 (MPEG-2 aspect code 3, or a sample
// aspect of 64:45 in the other containers): black with a white square in
// the middle, square as shown (288 x 288 of 1024 x 576), narrow as stored.
std::string WideVideo(const std::string& name, const std::string& codec) {
  // The box is centred: (1024 - 288) / 2 = 368 and (576 - 288) / 2 = 144. Scaling to 720 leaves it
  // about 202 wide and still 288 high, and the -aspect option records how to stretch it back.
  return MakeTestMedia(name, "-f lavfi -i color=c=black:s=1024x576:r=25:d=1,drawbox=x=368:y=144:w=288:h=288:"
                             "color=white:t=fill,scale=720:576 -aspect 16:9 " + codec);
}

// The bounding box of the white square in a picture: width over height.
double SquareShape(CBaseImage& image) {
  CImageLock lock(image);
  const int bytes = image.GetBytesPerPixel();
  // The box starts inside out, so the first bright pixel sets all four sides, and a picture
  // without one is recognised afterwards.
  int left = image.GetWidth(), right = -1, top = image.GetHeight(), bottom = -1;
  for (int y = 0; y < image.GetHeight(); ++y) {
    const BYTE* row = lock.Bits() + static_cast<std::int64_t>(y) * image.GetPitch();
    for (int x = 0; x < image.GetWidth(); ++x) {
      // A pixel counts as white when its first three bytes average at least 128, which splits the
      // blurred edges at half brightness. This needs at least three bytes per pixel.
      if (row[x * bytes] + row[x * bytes + 1] + row[x * bytes + 2] < 3 * 128) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  // No white was found. The 0 is far from the expected 1.0, so the caller's check fails.
  if (right < left || bottom < top) return 0;
  // Both edges belong to the square, hence the + 1: columns 10 to 19 are 10 wide.
  return static_cast<double>(right - left + 1) / (bottom - top + 1);
}

}  // namespace

// Videos whose pixels are not square (a 16:9 MPEG-2 of 720 x 576, an AVI
// and a QuickTime movie with a sample aspect) are recorded at the size they
// are shown (1024 x 576), and their thumbnails, pictures and frame
// thumbnails have the 16:9 shape with the square of the picture square.
TEST(VideoItem, NonSquarePixelsShowAtTheirDisplayShape) {
  const std::string files[] = {WideVideo("wide.mpg", "-c:v mpeg2video -q:v 2 -f vob"),
                               WideVideo("wide.avi", "-c:v mpeg4 -q:v 2"),
                               WideVideo("wide.mov", "-c:v mpeg4 -q:v 2")};
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    ASSERT_FALSE(path.empty());
    std::unique_ptr<CMediaItem> item = CreateMediaItem(path, 0, 0, 1);
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->MakeThumbnail(96, 96, 0, 0, 0, 0), 1);
    EXPECT_EQ(item->m_info.m_width, 1024);
    EXPECT_EQ(item->m_info.m_height, 576);
    // Shown as 1024 x 576: the import's minimums take that size.
    EXPECT_EQ(CreateMediaItem(path, 0, 0, 1)->MakeThumbnail(96, 96, 0, 1000, 500, 0), 1);
    std::vector<std::unique_ptr<CBaseImage>> pictures;
    // Taken before MakeFrameThumbnail stores its own picture in the same place, so the first and
    // third entries come from different methods.
    pictures.push_back(item->TakeThumbnail());
    pictures.push_back(item->GetImage(320, 240, 32, nullptr));
    // CMpegItem is the common base of CVideoItem and CQuickTimeItem, so this one cast serves all
    // three files.
    auto* video = dynamic_cast<CMpegItem*>(item.get());
    ASSERT_NE(video, nullptr);
    ASSERT_TRUE(video->MakeFrameThumbnail());
    pictures.push_back(item->TakeThumbnail());
    for (const std::unique_ptr<CBaseImage>& picture : pictures) {
      ASSERT_NE(picture, nullptr);
      SCOPED_TRACE(testing::Message() << picture->GetWidth() << " x " << picture->GetHeight());
      // The 96 box gives 96 x 54, or 1.778. One row more gives 1.745, still within the tolerance.
      EXPECT_NEAR(static_cast<double>(picture->GetWidth()) / picture->GetHeight(), 16.0 / 9.0, 0.06);
      // The square is about 27 pixels wide in the 96 x 54 thumbnail, so one pixel shifts the ratio
      // by about 0.04. A picture left at its stored shape would give about 0.70 and fail.
      EXPECT_NEAR(SquareShape(*picture), 1.0, 0.12);
    }
  }
}

TEST(QuickTimeItem, ThumbnailAndPlayback) {
  const std::string path = Mov();
  ASSERT_FALSE(path.empty());
  CQuickTimeItem item(path, 0, 0);
  EXPECT_EQ(item.GetTypeCode(), 288);
  ASSERT_EQ(item.MakeThumbnail(40, 40, 0, 0, 0, 0), 1);
  EXPECT_EQ(item.m_info.m_width, 80);
  EXPECT_EQ(item.m_info.m_height, 48);
  EXPECT_NEAR(item.m_info.m_length, 2000, 50);
  EXPECT_EQ(item.m_info.m_audioFormat, 3);
  EXPECT_EQ(item.m_info.m_sampleRate, 22050);
  // The movie's rate is worked out from its frame count and length. 50 frames in 2,020 ms would
  // give 24752, hence the tolerance.
  EXPECT_NEAR(item.m_info.m_frameRate, 25000, 500);
  ASSERT_NE(item.GetThumbnail(), nullptr);
  EXPECT_LE(item.GetThumbnail()->GetWidth(), 80);

  COutputPreset format;
  ASSERT_EQ(item.GetOutputFormat(&format), 1);
  EXPECT_EQ(format.playbackChannels, 2);   // the channels
  EXPECT_EQ(format.playbackBits, 16);  // the bits
  EXPECT_EQ(item.GetClassCode(), 2);
  ASSERT_EQ(item.SetOutputFormat(0, &format, 0, -1, nullptr, nullptr), 1);
  // Playback starts 500 ms into the movie, which the position check below builds on.
  ASSERT_EQ(item.Prepare(0, 500, 0, 0), 1);
  CImageBuffer out(80, 48, 32);
  std::vector<std::uint8_t> audio(4 * (22050 / 25) * 2);
  int produced = 0, bytes = 0, position = 0, interval = 0;
  ASSERT_EQ(item.RenderVideo(&out, &produced, audio.data(), &bytes, &position, &interval), 1);
  EXPECT_EQ(produced, 1);
  EXPECT_EQ(bytes, 4 * (22050 / 25));
  // The position is the end of the delivered picture: 500 ms plus the 40 ms of one picture at 25
  // per second.
  EXPECT_EQ(position, 540);

  // The type code comes from the extension alone, so it is right even for a path that cannot be
  // opened; only MakeThumbnail touches the file and fails.
  CQuickTimeItem missing("/nonexistent/a.qt", 0, 0);
  EXPECT_EQ(missing.GetTypeCode(), 289);
  EXPECT_EQ(missing.MakeThumbnail(40, 40, 0, 0, 0, 0), 0);
}
