// The MPEG item and the pass-through reader on program streams made with
// ffmpeg.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "imaging/model/image_buffer.h"
#include "library/items/mpeg_item.h"
#include "library/items/mpeg_pass_through_reader.h"
#include "components/media/tests/media_test_files.h"

using corvala::testing::MakeTestMedia;

namespace {

// 4 s of moving test picture at 25 frames/s with 48 kHz MPEG audio.
std::string Clip() {
  return MakeTestMedia("clip.mpg",
                       "-f lavfi -i testsrc2=size=176x144:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 "
                       "-t 4 -c:v mpeg2video -g 12 -bf 2 -b:v 1M -c:a mp2 -b:a 192k -ac 2 -f vob");
}

// Whole rows are copied, padding included, so two results compare meaningfully only for images of
// the same size and depth. The copy is complete before the lock is released.
std::vector<std::uint8_t> ImageBytes(CBaseImage& image) {
  CImageLock lock(image);
  return {lock.Bits(), lock.Bits() + image.GetPitch() * image.GetHeight()};
}

}  // namespace

TEST(MpegItem, StreamClassAndTvSystemRules) {
  // `reported` goes in and `tv` is what comes back through the same variable. A value other than 0
  // is kept, as with 7 and 5. With 0 the system is worked out from the other values, and height
  // alone does not settle it: 720x480 gives 2 but 704x480 gives 1.
  struct Case {
    bool mpeg2;
    int rate, width, height, reported;
    int streamClass, tv;
  } cases[] = {
      {true, 48000, 720, 480, 0, 1, 2},  {true, 48000, 720, 576, 0, 1, 1}, {true, 48000, 704, 480, 0, 1, 1},
      {true, 48000, 352, 240, 0, 1, 1},  {true, 44100, 480, 480, 0, 1, 2}, {true, 44100, 480, 576, 0, 1, 1},
      {true, 44100, 720, 480, 7, 1, 7},  {false, 44100, 352, 240, 0, 2, 2}, {false, 44100, 352, 288, 0, 2, 1},
      {false, 48000, 352, 240, 5, 2, 5},
  };
  for (const Case& c : cases) {
    // The function changes its last argument, so it gets a copy and the table stays as it is.
    int tv = c.reported;
    EXPECT_EQ(ClassifyMpegStream(c.mpeg2, c.rate, c.width, c.height, tv), c.streamClass);
    EXPECT_EQ(tv, c.tv) << c.width << "x" << c.height << " at " << c.rate;
  }
}

TEST(MpegItem, ThumbnailAndClipRules) {
  const std::string path = Clip();
  ASSERT_FALSE(path.empty());
  CMpegItem item(path);
  EXPECT_EQ(item.GetKind(), kMediaKindVideo);
  ASSERT_EQ(item.MakeThumbnail(96, 96, 0, 0, 0, 0), 1);
  EXPECT_EQ(item.m_info.m_width, 176);
  EXPECT_EQ(item.m_info.m_height, 144);
  // Lengths are in milliseconds, 100 pictures of 40 ms, while the frame rate below is in
  // thousandths of a picture per second.
  EXPECT_EQ(item.m_info.m_length, 4000);
  EXPECT_EQ(item.m_info.m_duration, 4000);  // no clip: the whole file
  EXPECT_EQ(item.m_info.m_sampleRate, 48000);
  EXPECT_EQ(item.m_info.m_frameRate, 25000);
  ASSERT_NE(item.GetThumbnail(), nullptr);
  EXPECT_LE(item.GetThumbnail()->GetWidth(), 96);

  // A clip inside the file is kept and its thumbnail comes from its start.
  CMpegItem clip(path);
  clip.SetClip(2000, 1000);
  ASSERT_EQ(clip.MakeThumbnail(96, 96, 0, 0, 0, 0), 1);
  EXPECT_EQ(clip.m_info.m_start, 2000);
  EXPECT_EQ(clip.m_info.m_duration, 1000);
  // The test picture moves all the time, so equal bytes would mean that the clip's start was
  // ignored.
  EXPECT_NE(ImageBytes(*clip.GetThumbnail()), ImageBytes(*item.GetThumbnail()));

  // A clip reaching past the end is reset to the whole file.
  CMpegItem over(path);
  // 3500 + 2000 = 5500 lies past the length of 4000. The clip is not shortened to the 500 ms that
  // remain: start and duration both fall back to the whole file.
  over.SetClip(3500, 2000);
  ASSERT_EQ(over.MakeThumbnail(96, 96, 0, 0, 0, 0), 1);
  EXPECT_EQ(over.m_info.m_start, 0);
  EXPECT_EQ(over.m_info.m_duration, 4000);

  // Minimums above the picture: no thumbnail.
  CMpegItem small(path);
  // The picture is 176x144, so the minimum height of 100 is met and the minimum width of 200 is
  // not. One unmet minimum is enough to refuse.
  EXPECT_EQ(small.MakeThumbnail(96, 96, 0, 200, 100, 0), 0);

  // 88x72 has the picture's own shape at half its size, so the width is filled exactly.
  std::unique_ptr<CBaseImage> image = item.GetImage(88, 72, 32, nullptr);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetWidth(), 88);
  std::unique_ptr<CBaseImage> later = clip.GetImage(88, 72, 32, nullptr);
  ASSERT_NE(later, nullptr);
  EXPECT_LE(later->GetWidth(), 88);
  EXPECT_TRUE(item.MakeFrameThumbnail());

  CMpegItem missing("/nonexistent/a.mpg");
  EXPECT_EQ(missing.MakeThumbnail(96, 96, 0, 0, 0, 0), 0);
  COutputPreset format;
  EXPECT_EQ(missing.GetOutputFormat(&format), 0);
}

TEST(MpegItem, OutputFormatAndAspect) {
  CMpegItem item(Clip());
  COutputPreset format;
  ASSERT_EQ(item.GetOutputFormat(&format), 1);
  EXPECT_EQ(format.width, 176u);
  EXPECT_EQ(format.height, 144u);
  EXPECT_DOUBLE_EQ(format.frameRate, 25.0);
  EXPECT_EQ(format.audioRate, 48000);
  EXPECT_EQ(format.channels, 2);
  EXPECT_EQ(format.bits, 16);
  EXPECT_EQ(format.playbackChannels, 2);
  EXPECT_EQ(format.playbackBits, 16);
  EXPECT_EQ(format.streamClass, 1);
  EXPECT_EQ(format.streamChannels, 2);
  // The interval is in milliseconds: 1000 / 25.
  EXPECT_EQ(item.GetFrameInterval(), 40);
  int x = 0, y = 0;
  // Both pointers are required, and a null one is reported as -2 instead of being skipped.
  EXPECT_EQ(item.GetAspect(nullptr, &y), -2);
  EXPECT_EQ(item.GetAspect(&x, &y), 1);
  EXPECT_EQ(item.GetClassCode(), 0);
}

TEST(MpegItem, FrameRateConversionRepeatsAndDrops) {
  // At 29.97, 60 output frames span only 60 * 25 / 29.97 = 50 source pictures, so 10 are shown
  // twice. At 23.976 each call uses up one picture, and 90 of them fill 90 * 23.976 / 25 = 86
  // output frames, so 4 calls produce nothing.
  struct Case {
    double rate;
    int repeats;  // of 60 frames produced
    int dropped;  // of 90 calls
  } cases[] = {{29.97, 10, 0}, {23.976, 0, 4}, {25.0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    CMpegItem item(Clip());
    COutputPreset format;
    ASSERT_EQ(item.GetOutputFormat(&format), 1);
    // Only the rate departs from the file's own format, so size and sound play no part in the
    // counts.
    format.frameRate = c.rate;
    ASSERT_EQ(item.SetOutputFormat(0, &format, 0, -1, nullptr, nullptr), 1);
    ASSERT_EQ(item.Prepare(0, 0, 1, 0), 1);
    CImageBuffer out(176, 144, 32);
    std::vector<std::uint8_t> previous;
    int repeats = 0, dropped = 0;
    // 60 calls at the higher rate use about 50 pictures and the others at most 90, so no case runs
    // into the end of the clip.
    const int calls = c.rate > 25 ? 60 : 90;  // the clip has 100 pictures
    for (int i = 0; i < calls; ++i) {
      int produced = 0, bytes = 0, position = 0, interval = 0;
      // Video alone: with audio the reader also holds pictures back to
      // keep pace with the sound.
      ASSERT_GE(item.RenderVideo(&out, &produced, nullptr, &bytes, &position, &interval), 1);
      // A dropped picture still returns success. Only `produced` tells that the buffer holds no
      // new frame, so it must be checked before the bytes are compared.
      if (!produced) {
        ++dropped;
        continue;
      }
      std::vector<std::uint8_t> now = ImageBytes(out);
      // `previous` starts empty, so the first frame never counts as a repeat.
      if (now == previous) ++repeats;
      previous = std::move(now);
    }
    EXPECT_NEAR(repeats, c.repeats, 1);
    EXPECT_NEAR(dropped, c.dropped, 1);
    item.Close();
    EXPECT_FALSE(item.IsOpened());
  }
}

TEST(MpegItem, SeekAndRenderAfterTheFileVanishes) {
  // The test deletes its file, so it works on a copy and leaves the shared clip alone.
  const std::string copy = MakeTestMedia("vanish.mpg", "-i '" + Clip() + "' -c copy -f vob");
  ASSERT_FALSE(copy.empty());
  CMpegItem item(copy);
  COutputPreset format;
  ASSERT_EQ(item.GetOutputFormat(&format), 1);
  ASSERT_EQ(item.SetOutputFormat(0, &format, 0, -1, nullptr, nullptr), 1);
  ASSERT_EQ(item.Prepare(0, 1000, 0, 0), 1);
  EXPECT_EQ(item.GetPlayPosition(), 1000);
  // A position has to lie below the length. 4000 is already one picture past the last one, which
  // starts at 3960.
  EXPECT_FALSE(item.SeekTo(4000));  // at the length
  EXPECT_TRUE(item.SeekTo(2000));
  CImageBuffer out(176, 144, 32);
  int produced = 0;
  EXPECT_EQ(item.RenderVideo(&out, &produced, nullptr, nullptr, nullptr, nullptr), 1);
  // Rendering one picture moves the position on by its 40 ms.
  EXPECT_EQ(item.GetPlayPosition(), 2040);
  std::remove(copy.c_str());
  int result = 1;
  // Fewer than 50 pictures remain after 2040 ms, so 200 turns are ample and the loop ends because
  // the result changes, not because it runs out.
  for (int i = 0; i < 200 && result == 1; ++i) result = item.RenderVideo(&out, &produced, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(result, -1);
  // The failing call clears the whole buffer, the fourth byte of each pixel included, so the last
  // good picture does not stay on view.
  std::vector<std::uint8_t> black(static_cast<std::size_t>(out.GetPitch() * out.GetHeight()), 0);
  EXPECT_EQ(ImageBytes(out), black);
}

TEST(MpegItem, NtscSoundBlocksKeepPaceWithThePictures) {
  const std::string path = MakeTestMedia(
      "ntsc.mpg", "-f lavfi -i testsrc2=size=352x240:rate=30000/1001 -f lavfi -i sine=sample_rate=48000 -t 3 "
                  "-c:v mpeg2video -b:v 1M -c:a mp2 -b:a 192k -ac 2 -f vob");
  ASSERT_FALSE(path.empty());
  CMpegItem item(path);
  COutputPreset format;
  ASSERT_EQ(item.GetOutputFormat(&format), 1);
  ASSERT_NEAR(format.frameRate, 29.97, 0.01);
  ASSERT_EQ(item.SetOutputFormat(0, &format, 0, -1, nullptr, nullptr), 1);
  ASSERT_EQ(item.Prepare(0, 0, 0, 0), 1);
  CImageBuffer out(352, 240, 32);
  // The item states the block size, which has to hold the larger of the two blocks below, 1602 * 4
  // = 6408 bytes.
  std::vector<std::uint8_t> audio(static_cast<std::size_t>(item.GetAudioBlockBytes()));
  long long total = 0;
  int small = 0, large = 0;
  const int frames = 60;
  for (int i = 0; i < frames; ++i) {
    int produced = 0, bytes = 0, position = 0, interval = 0;
    ASSERT_GE(item.RenderVideo(&out, &produced, audio.data(), &bytes, &position, &interval), 1);
    // One picture lasts 48000 * 1001 / 30000 = 1601.6 samples, and a block holds whole samples of
    // 4 bytes (two channels of 16 bits). The sizes must therefore mix, over 60 pictures about 24
    // small blocks and 36 large ones.
    ASSERT_TRUE(bytes == 1601 * 4 || bytes == 1602 * 4) << "frame " << i << ": " << bytes;
    (bytes == 1601 * 4 ? small : large) += 1;
    total += bytes / 4;
  }
  EXPECT_GT(small, 10);
  EXPECT_GT(large, 10);
  // The sum has to stay within one sample of 96096, so rounding may not pile up. Blocks of 1602
  // throughout would end 24 samples ahead.
  EXPECT_NEAR(static_cast<double>(total), frames * 48000.0 / format.frameRate, 1.0)
      << "the sound keeps pace with the pictures";
}

TEST(MpegItem, PassThroughHandsOutPicturesAndAudioFrames) {
  CMpegItem item(Clip());
  COutputPreset format;
  ASSERT_EQ(item.GetOutputFormat(&format), 1);
  COutputPreset off = format;
  // Pass-through hands on the coded pictures as they are, so a rate that differs from the file's,
  // even slightly, is refused.
  off.frameRate = 25.2;
  EXPECT_EQ(item.SetOutputFormat(CMpegItem::kModePassThrough, &off, 0, 2000, nullptr, nullptr), 0);
  int start = -1, length = -1;
  ASSERT_EQ(item.SetOutputFormat(CMpegItem::kModePassThrough, &format, 1000, 2000, &start, &length), 1);
  // A cut can only fall on a GOP, so the start asked for, 1000, moves to a nearby one. Prepare
  // below must be given the start that came back, not the one asked for.
  EXPECT_NEAR(start, 960, 480);  // a GOP is 12 pictures, 480 ms
  EXPECT_NEAR(length, 2000, 480);
  ASSERT_EQ(item.Prepare(CMpegItem::kModePassThrough, start, 0, 0), 1);
  std::vector<std::uint8_t> video(0x100000), audio(0x40000);
  // In this mode the coded pictures go into this buffer, which is why RenderVideo gets no image
  // and its second argument returns a byte count.
  item.SetPassThroughBuffers(video.data(), static_cast<int>(video.size()));
  int pictures = 0;
  long audioTotal = 0;
  for (int i = 0; i < 200; ++i) {
    // audioBytes carries the buffer's capacity in and the bytes delivered out, so it has to be set
    // again for each call.
    int videoBytes = 0, audioBytes = static_cast<int>(audio.size());
    const int r = item.RenderVideo(nullptr, &videoBytes, audio.data(), &audioBytes, nullptr, nullptr);
    if (r != 1) break;
    if (videoBytes > 0) {
      ++pictures;
      // Every picture handed out starts with its own start code, 00 00 01 00.
      ASSERT_EQ(std::memcmp(video.data(), "\0\0\1\0", 4), 0);
      const int type = (video[5] >> 3) & 7;
      EXPECT_TRUE(type >= 1 && type <= 3);
      // Only picture data: no sequence or GOP header inside.
      for (int k = 0; k + 3 < videoBytes; ++k) {
        if (video[k] == 0 && video[k + 1] == 0 && video[k + 2] == 1) {
          ASSERT_TRUE(video[k + 3] != 0xB3 && video[k + 3] != 0xB8);
        }
      }
    }
    if (audioBytes > 0) {
      // An MPEG audio frame begins with eleven set bits, so this checks that a block starts on a
      // frame boundary.
      EXPECT_EQ(audio[0], 0xFF);
      EXPECT_EQ(audio[1] & 0xE0, 0xE0);
      audioTotal += audioBytes;
    }
  }
  // Both ends of the range count: a length of 1920 ms gives 48 + 1 = 49 pictures.
  EXPECT_EQ(pictures, length * 25 / 1000 + 1);
  // 192 kbit/s of audio over the clip, roughly.
  EXPECT_NEAR(static_cast<double>(audioTotal), 24000.0 * length / 1000, 24000.0 * 0.3);
}

TEST(MpegPassThroughReader, LimitsAndBadArguments) {
  CMpegPassThroughReader reader;
  // A rate of 0 is a bad argument, reported differently from a file that can't be opened. The same
  // reader opens normally after both failures.
  EXPECT_EQ(reader.Open(Clip(), 0, 4000, true, 0x200000), E_INVALIDARG);
  EXPECT_EQ(reader.Open("/nonexistent/x.mpg", 25, 4000, true, 0x200000), E_FAIL);
  ASSERT_EQ(reader.Open(Clip(), 25, 4000, true, 4096), S_OK);
  int start = 0;
  std::int64_t position = 0;
  // A time past the end is no error: it yields the length and the file size as the place found.
  ASSERT_EQ(reader.FindGop(5000, &start, &position, true), S_OK);
  EXPECT_EQ(start, 4000);
  EXPECT_EQ(position, reader.FileSize());
  // The file size is a valid answer from FindGop but not a valid start for a range, since no
  // picture follows it.
  EXPECT_EQ(reader.SetRange(0, reader.FileSize(), 1000), E_INVALIDARG);
  EXPECT_EQ(reader.SetRange(0, 0, 5000), E_INVALIDARG);
  ASSERT_EQ(reader.FindGop(0, &start, &position, true), S_OK);
  EXPECT_EQ(start, 0);
  ASSERT_EQ(reader.SetRange(0, position, 1000), S_OK);
  // 1000 ms at 25 pictures a second, with both ends counted: 25 + 1.
  EXPECT_EQ(reader.PicturesLeft(), 26);
  // A buffer too small keeps the picture for the next call.
  std::uint8_t tiny[8];
  int videoBytes = 0, audioBytes = 0;
  // The call fails but still reports the size needed, so a caller can enlarge its buffer and ask
  // again.
  EXPECT_EQ(reader.ReadPicture(tiny, 8, tiny, 8, &videoBytes, &audioBytes), kInsufficientBuffer);
  EXPECT_GT(videoBytes, 8);
  std::vector<std::uint8_t> video(0x100000), audio(0x40000);
  EXPECT_EQ(reader.ReadPicture(video.data(), 0x100000, audio.data(), 0x40000, &videoBytes, &audioBytes), S_OK);
  EXPECT_EQ(std::memcmp(video.data(), "\0\0\1\0", 4), 0);
  // The fields are hours, minutes, seconds and pictures from the high bits down: 1 h 2 min 3 s is
  // 3723000 ms, and 5 pictures of 40 ms add 200.
  EXPECT_EQ(GopTimeCodeToMs((1u << 19) | (2u << 13) | (3u << 6) | 5u, 25.0), 3723000 + 200);
}

TEST(MpegPassThroughReader, PicturesLargerThanTheAccumulatorStayWhole) {
  const std::string path = MakeTestMedia(
      "big.mpg", "-f lavfi -i testsrc2=size=1280x720:rate=25,noise=alls=100:allf=t -t 0.4 -c:v mpeg2video -g 1 "
                 "-qscale:v 1 -qmin 1 -an -f vob");
  ASSERT_FALSE(path.empty());
  CMpegPassThroughReader reader;
  ASSERT_EQ(reader.Open(path, 25, 400, false, 0x10000), S_OK);
  // The tenth and last picture starts at 360 ms, and with both ends counted the range holds 9 + 1
  // pictures.
  ASSERT_EQ(reader.SetRange(0, 0, 360), S_OK);
  // Sound was switched off in Open, so a token audio buffer is enough.
  std::vector<std::uint8_t> video(kMaxPassThroughPicture), audio(16);
  int biggest = 0, pictures = 0;
  for (;;) {
    int videoBytes = 0, audioBytes = 0;
    const HRESULT hr = reader.ReadPicture(video.data(), static_cast<int>(video.size()), audio.data(), 16, &videoBytes,
                                          &audioBytes);
    // The loop stops on an error as well as at the end, and the count of 10 below tells the two
    // apart.
    if (hr != S_OK) break;
    ++pictures;
    biggest = std::max(biggest, videoBytes);
  }
  EXPECT_EQ(pictures, 10);
  // This guards the test itself: if no picture outgrew the accumulator, the case would not have
  // been exercised.
  EXPECT_GT(biggest, static_cast<int>(kPassThroughAccumulatorBytes));
}
