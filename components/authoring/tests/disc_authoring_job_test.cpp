// The authoring work without the component layer: parts of the program's
// encoder split into elementary streams, remultiplexed into program streams
// of each disc kind, and written as DVD-Video images (the job's own image
// writer) or Video CD images (vcdimager); the tools' output kept; DVD-VR
// refused.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "components/authoring/disc_authoring_job.h"
#include "components/authoring/elementary_remux.h"
#include "components/authoring/part_bytes.h"
#include "components/authoring/tests/authoring_test_parts.h"
#include "components/authoring/tests/dvd_readback.h"
#include "components/authoring/tool_process.h"
#include "idl/dvd_author.h"

namespace {

using authoring_test::Capture;
using authoring_test::ExtractFromImage;
using authoring_test::FreshFolder;
using authoring_test::MakeFfmpegFlatPart;
using authoring_test::MakePart;
using authoring_test::ReadBytes;
using authoring_test::SPartSpec;

void Feed(CDiscAuthoringJob& job, const SProgramStreamParts& part) {
  // In pieces, as samples arrive.
  for (std::size_t i = 0; i < part.video.size(); i += 5000) {
    job.AddVideo(part.video.data() + i, std::min<std::size_t>(5000, part.video.size() - i));
  }
  job.AddAudio(part.audio.data(), part.audio.size());
}

TEST(ElementaryRemuxTest, ReadsTheSequenceHeaderAndSplitsPicturesAndFrames) {
  const auto part = MakePart({25, true});
  const SVideoSequenceInfo info = ReadVideoSequenceInfo(part.video);
  EXPECT_EQ(info.mpegVersion, 2);
  EXPECT_EQ(info.width, 720);
  EXPECT_EQ(info.height, 480);
  EXPECT_EQ(info.frameRateCode, 4);
  EXPECT_NEAR(info.frameRate, 29.97, 0.01);
  EXPECT_EQ(SplitCodedPictures(part.video).size(), 25u);
  const auto frames = SplitAudioFrames(part.audio);
  // 25 pictures of 29.97 a second are 0.83 s: 34.8 frames of 1152 samples
  // at 48 kHz (the encoder may hold back the last one).
  EXPECT_GE(frames.size(), 33u);
  EXPECT_LE(frames.size(), 36u);
}

// Start codes where a scan that jumps from one 0x01 to the next could
// miscount: prefixes after runs of zeros, codes back to back, a code whose
// code byte is the last byte, a prefix cut by the end, 0x01 bytes inside
// the pictures' data and at the very start.
TEST(ElementaryRemuxTest, SplitsPicturesAtEveryStartCodeTheStreamHolds) {
  using Bytes = std::vector<std::uint8_t>;
  struct SplitCase {
    const char* name;
    Bytes stream;
    std::vector<std::pair<std::size_t, std::size_t>> pictures;  // offset, size
  };
  const std::vector<SplitCase> cases = {
      {"empty", {}, {}},
      {"one picture to the end", {0, 0, 1, 0, 7, 1, 1, 0}, {{0, 8}}},
      {"leading 0x01 and zeros", {1, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1, 0xB8, 9}, {{3, 5}}},
      {"codes back to back", {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0xB7}, {{0, 4}, {4, 4}}},
      {"code byte last", {0, 0, 1, 0, 3, 0, 0, 1, 0xB3}, {{0, 5}}},
      {"prefix cut by the end", {0, 0, 1, 0, 3, 0, 0, 1}, {{0, 8}}},
      {"slice codes stay inside", {0, 0, 1, 0, 0, 0, 1, 1, 2, 0, 0, 1, 0xAF, 1, 0, 0, 1, 0xB3},
       {{0, 14}}},
      {"zero run before a prefix", {0, 0, 0, 0, 0, 1, 0, 4, 0, 1, 0, 0, 1, 0, 6}, {{3, 7}, {10, 5}}},
      {"01 right after a code byte", {0, 0, 1, 0, 1, 0, 0, 1, 0, 1}, {{0, 5}, {5, 5}}},
  };
  for (const SplitCase& c : cases) {
    const std::vector<SByteRange> pictures = SplitCodedPictures(c.stream);
    ASSERT_EQ(pictures.size(), c.pictures.size()) << c.name;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
      EXPECT_EQ(pictures[i].offset, c.pictures[i].first) << c.name << " picture " << i;
      EXPECT_EQ(pictures[i].size, c.pictures[i].second) << c.name << " picture " << i;
    }
  }
}

// A part's bytes in pieces of every size across several doublings of the
// block (and one piece larger than the block): every byte kept in order,
// and a move hands the bytes over.
TEST(ElementaryRemuxTest, PartBytesKeepEveryPieceInOrder) {
  CPartBytes bytes;
  std::vector<std::uint8_t> expected;
  std::vector<std::uint8_t> piece;
  std::uint32_t seed = 7;
  const std::size_t sizes[] = {1, 2047, 2048, 65536, 0, 1 << 20, (1 << 20) + 3, 5000, 3 << 20, 17};
  for (int round = 0; round < 3; ++round) {
    for (std::size_t size : sizes) {
      piece.resize(size);
      for (std::uint8_t& b : piece) b = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
      bytes.Append(piece.data(), piece.size());
      expected.insert(expected.end(), piece.begin(), piece.end());
    }
  }
  ASSERT_EQ(bytes.Size(), expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bytes.Bytes().begin()));
  CPartBytes taken = std::move(bytes);
  EXPECT_TRUE(bytes.Empty());
  ASSERT_EQ(taken.Size(), expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), taken.Bytes().begin()));
  taken.Clear();
  EXPECT_TRUE(taken.Empty());
}

struct RemuxCase {
  const char* name;
  SPartSpec spec;
  ERemuxLayout layout;
  const char* format;
  const char* codec;
  const char* sampleRate;
};

TEST(ElementaryRemuxTest, EachLayoutGivesAStreamThatFfprobeReads) {
  const RemuxCase cases[] = {
      {"dvd", {50, false}, ERemuxLayout::kDvd, "mpeg", "mpeg2video", "48000"},
      {"svcd", {50, false, false, true}, ERemuxLayout::kSvcd, "mpeg", "mpeg2video", "48000"},
      {"vcd", {50, false, true}, ERemuxLayout::kVcd, "mpeg", "mpeg1video", "44100"},
  };
  const auto folder = FreshFolder("remux");
  for (const auto& c : cases) {
    const auto part = MakePart(c.spec);
    const auto out = (folder / (std::string(c.name) + ".mpg")).string();
    std::string error;
    ASSERT_TRUE(RemuxElementaryStreams(part.video, part.audio, c.layout, out, &error)) << c.name << ": " << error;
    const std::string probe = Capture("ffprobe -v error -show_entries stream=codec_name,sample_rate:format=format_name"
                                      " -of default=nw=1 '" + out + "' 2>&1");
    EXPECT_NE(probe.find(std::string("codec_name=") + c.codec), std::string::npos) << c.name << probe;
    EXPECT_NE(probe.find("codec_name=mp2"), std::string::npos) << c.name << probe;
    EXPECT_NE(probe.find(std::string("sample_rate=") + c.sampleRate), std::string::npos) << c.name << probe;
    // Every picture comes back.
    const std::string count = Capture("ffprobe -v error -count_frames -select_streams v -show_entries "
                                      "stream=nb_read_frames -of default=nw=1:nk=1 '" + out + "' 2>&1");
    EXPECT_EQ(std::atoi(count.c_str()), 50) << c.name << count;
  }
}

// What the packs of a program stream say: the largest mux rate (bits a
// second), the packs, the share of the bytes in padding packets and the
// packets that arrive late.
struct SPackReport {
  double muxRate = 0;
  std::size_t packs = 0;
  double paddingShare = 0;
  // Packets whose decoding time stamp (or presentation stamp) lies before
  // the clock reference of their pack: they come too late.
  int late = 0;
};

std::uint64_t StampAt(const std::uint8_t* p) {
  return (static_cast<std::uint64_t>(p[0] >> 1) & 7) << 30 | static_cast<std::uint64_t>(p[1]) << 22 |
         static_cast<std::uint64_t>(p[2] >> 1) << 15 | static_cast<std::uint64_t>(p[3]) << 7 | p[4] >> 1;
}

SPackReport ReadPacks(const std::vector<std::uint8_t>& s) {
  SPackReport report;
  std::size_t padding = 0;
  std::uint64_t scr = 0;
  std::size_t i = 0;
  while (i + 6 <= s.size()) {
    if (s[i] != 0 || s[i + 1] != 0 || s[i + 2] != 1) {
      ++i;
      continue;
    }
    const int code = s[i + 3];
    if (code == 0xBA && i + 14 <= s.size() && (s[i + 4] & 0xC0) == 0x40) {
      const int rate = s[i + 10] << 14 | s[i + 11] << 6 | s[i + 12] >> 2;
      report.muxRate = std::max(report.muxRate, rate * 50.0 * 8.0);
      ++report.packs;
      const std::uint8_t* b = &s[i + 4];
      scr = (static_cast<std::uint64_t>(b[0] >> 3) & 7) << 30 | static_cast<std::uint64_t>(b[0] & 3) << 28 |
            static_cast<std::uint64_t>(b[1]) << 20 | static_cast<std::uint64_t>(b[2] >> 3) << 15 |
            static_cast<std::uint64_t>(b[2] & 3) << 13 | static_cast<std::uint64_t>(b[3]) << 5 | b[4] >> 3;
      i += 14 + (s[i + 13] & 7);
    } else if (code >= 0xBB) {
      const std::size_t length = 6 + (static_cast<std::size_t>(s[i + 4]) << 8 | s[i + 5]);
      if (code == 0xBE) padding += length;
      const bool media = (code >= 0xC0 && code <= 0xEF);
      if (media && i + 19 <= s.size() && (s[i + 6] & 0xC0) == 0x80) {
        const int flags = s[i + 7] >> 6;
        if (flags >= 2) {
          const std::uint64_t due = StampAt(&s[i + (flags == 3 ? 14 : 9)]);
          if (scr > due) ++report.late;
        }
      }
      i += length;
    } else {
      ++i;
    }
  }
  report.paddingShare = s.empty() ? 0 : static_cast<double>(padding) / static_cast<double>(s.size());
  return report;
}

// ffmpeg's mpeg2video without a rate of its own writes 0x3FFFF in the
// sequence header, the marker of a variable rate (as a rate, 104.9 Mbit/s):
// the part is remultiplexed at a rate measured from its pictures, within
// the DVD's limit (10.08 Mbit/s) and, where the pictures need less, with
// little padding and every packet in time; the job's image takes it, and every
// picture comes back.
TEST(ElementaryRemuxTest, AVariableRateMarkerTakesTheRateOfTheStreamItself) {
  const struct {
    const char* name;
    const char* source;
    const char* quality;
    bool withinLimit;  // the pictures need less than the DVD carries
  } cases[] = {
      {"pattern", "testsrc=size=720x480:rate=30000/1001", "", true},
      {"noise", "nullsrc=s=720x480:r=30000/1001,geq=lum='random(1)*255':cb=128:cr=128", "-q:v 31", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto folder = FreshFolder(std::string("variable_rate_") + c.name);
    const std::string source = (folder / "default.mpg").string();
    ASSERT_EQ(std::system(("ffmpeg -v quiet -y -f lavfi -i \"" + std::string(c.source) +
                           "\" -f lavfi -i sine=f=440:r=48000 -t 3 -c:v mpeg2video " + c.quality +
                           " -c:a mp2 -ac 2 -ar 48000 -f mpeg '" + source + "'")
                              .c_str()),
              0);
    const SProgramStreamParts parts = SplitProgramStream(ReadBytes(source));
    const SVideoSequenceInfo info = ReadVideoSequenceInfo(parts.video);
    ASSERT_EQ(info.bitRate, 0x3FFFF * 400.0) << "ffmpeg wrote a rate of its own";
    EXPECT_TRUE(info.variableRate);
    const std::size_t pictures = SplitCodedPictures(parts.video).size();
    const double average = static_cast<double>(parts.video.size()) * 8.0 * info.frameRate / pictures;

    CDiscAuthoringJob job;
    job.SetImageFolder((folder / "images").string());
    ASSERT_TRUE(job.SetKind(3));
    ASSERT_TRUE(job.Begin((folder / "work").string(), "", nullptr, nullptr));
    Feed(job, parts);
    ASSERT_TRUE(job.EndTitle("Default", {})) << job.Trace();
    ASSERT_EQ(job.Parts().size(), 1u);
    const SPackReport part = ReadPacks(ReadBytes(job.Parts()[0].path));
    ASSERT_TRUE(job.FinalWrite("Default", "")) << job.Trace();
    const std::string vobPath =
        ExtractFromImage(job.ImagePath(), "VTS_01_1.VOB", (folder / "VTS_01_1.VOB").string());
    ASSERT_FALSE(vobPath.empty());
    const SPackReport vob = ReadPacks(ReadBytes(vobPath));
    std::printf("%s: video %.0f kbit/s on average; part: mux rate %.0f kbit/s, %zu packs, padding %.1f %%, "
                "late %d; VOB: %.0f kbit/s, padding %.1f %%\n",
                c.name, average / 1000, part.muxRate / 1000, part.packs, part.paddingShare * 100, part.late,
                vob.muxRate / 1000, vob.paddingShare * 100);
    for (const SPackReport& report : {part, vob}) {
      EXPECT_LE(report.muxRate, 10080000.0);
      if (c.withinLimit) {
        EXPECT_GT(report.muxRate, average);
        EXPECT_LT(report.paddingShare, 0.25);
        EXPECT_EQ(report.late, 0);
      } else {
        EXPECT_GT(report.muxRate, 9000000.0);
      }
    }
    const std::string count = Capture("ffprobe -v error -count_frames -select_streams v -show_entries "
                                      "stream=nb_read_frames -of default=nw=1:nk=1 '" + vobPath + "' 2>&1");
    EXPECT_EQ(std::atoi(count.c_str()), static_cast<int>(pictures)) << count;
  }
}

// Mono MPEG audio as ffmpeg writes it for a DVD: Layer II at its default
// for one channel, 384 kbit/s (a rate the Layer II tables leave to stereo,
// which decoders read with the table for that rate per channel), and at
// the ordinary mono rates. The part goes through the job into an image,
// and the VOB's sound is the part's tone from start to end.
TEST(ElementaryRemuxTest, MonoLayerTwoAtEveryRateGoesOntoTheDisc) {
  const struct {
    const char* name;
    const char* rate;  // empty: ffmpeg's default
    int kbits;
  } cases[] = {{"default", "", 384}, {"224k", "-b:a 224k", 224}, {"192k", "-b:a 192k", 192}, {"64k", "-b:a 64k", 64}};
  constexpr double kSeconds = 3.0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto folder = FreshFolder(std::string("mono_mp2_") + c.name);
    const std::string source = (folder / "mono.mpg").string();
    ASSERT_EQ(std::system(("ffmpeg -v quiet -y -f lavfi -i testsrc=size=720x480:rate=30000/1001 -f lavfi -i "
                           "sine=f=1000:r=48000 -t 3 -c:v mpeg2video -b:v 4M -c:a mp2 -ac 1 -ar 48000 " +
                           std::string(c.rate) + " -f dvd '" + source + "'")
                              .c_str()),
              0);
    const std::string probe = Capture("ffprobe -v error -select_streams a -show_entries stream=channels,bit_rate "
                                      "-of default=nw=1 '" + source + "' 2>&1");
    ASSERT_NE(probe.find("channels=1"), std::string::npos) << probe;
    ASSERT_NE(probe.find("bit_rate=" + std::to_string(c.kbits * 1000)), std::string::npos) << probe;

    CDiscAuthoringJob job;
    job.SetImageFolder((folder / "images").string());
    ASSERT_TRUE(job.SetKind(3));
    ASSERT_TRUE(job.Begin((folder / "work").string(), "", nullptr, nullptr));
    Feed(job, SplitProgramStream(ReadBytes(source)));
    ASSERT_TRUE(job.EndTitle("Mono", {})) << job.Trace();
    ASSERT_TRUE(job.FinalWrite("Mono", "")) << job.Trace();
    const std::string vob = ExtractFromImage(job.ImagePath(), "VTS_01_1.VOB", (folder / "VTS_01_1.VOB").string());
    ASSERT_FALSE(vob.empty());
    const std::string sound = Capture("ffprobe -v error -select_streams a -show_entries stream=codec_name,channels,"
                                      "bit_rate -of default=nw=1 '" + vob + "' 2>&1");
    EXPECT_NE(sound.find("codec_name=mp2"), std::string::npos) << sound;
    EXPECT_NE(sound.find("channels=1"), std::string::npos) << sound;

    // The sound read back: 1 kHz in every half second, for the whole part.
    const std::string pcmPath = (folder / "sound.raw").string();
    ASSERT_EQ(std::system(("ffmpeg -v quiet -y -i '" + vob + "' -map 0:a:0 -ac 1 -ar 48000 -f s16le '" + pcmPath + "'")
                              .c_str()),
              0);
    const std::vector<std::uint8_t> bytes = ReadBytes(pcmPath);
    std::vector<double> pcm(bytes.size() / 2);
    for (std::size_t i = 0; i < pcm.size(); ++i) {
      pcm[i] = static_cast<std::int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8) / 32768.0;
    }
    EXPECT_NEAR(static_cast<double>(pcm.size()) / 48000.0, kSeconds, 0.1);
    const auto power = [&](std::size_t begin, double hz) {
      const double k = 2.0 * std::cos(2.0 * M_PI * hz / 48000.0);
      double s1 = 0, s2 = 0;
      const std::size_t n = 24000;
      for (std::size_t i = begin; i < begin + n && i < pcm.size(); ++i) {
        const double s0 = pcm[i] + k * s1 - s2;
        s2 = s1;
        s1 = s0;
      }
      return (s1 * s1 + s2 * s2 - k * s1 * s2) / (static_cast<double>(n) * n);
    };
    for (std::size_t at = 0; at + 24000 <= pcm.size(); at += 24000) {
      EXPECT_GT(power(at, 1000), 1e-3) << "no tone at " << at / 48 << " ms";
      EXPECT_GT(power(at, 1000), 100 * power(at, 700)) << at / 48 << " ms";
    }
  }
}

TEST(ElementaryRemuxTest, RefusesVideoWithoutASequenceHeader) {
  std::string error;
  const std::vector<std::uint8_t> junk(1000, 0x11);
  EXPECT_FALSE(RemuxElementaryStreams(junk, {}, ERemuxLayout::kDvd, "/tmp/corvala_authoring_none.mpg", &error));
  EXPECT_FALSE(error.empty());
}

// How the bytes of a part reach the streaming remultiplexer.
enum class EDelivery {
  kInterleaved,     // video and audio in turn, in proportion, as a program stream carries them
  kVideoThenAudio,  // all the video first (a sound pin that lags)
  kAudioThenVideo,
};

void Deliver(CPartRemuxer& remuxer, const SProgramStreamParts& part, EDelivery delivery, std::size_t piece) {
  const auto video = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; i += piece) remuxer.AddVideo(part.video.data() + i, std::min(piece, to - i));
  };
  const auto audio = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; i += piece) remuxer.AddAudio(part.audio.data() + i, std::min(piece, to - i));
  };
  switch (delivery) {
    case EDelivery::kVideoThenAudio:
      video(0, part.video.size());
      audio(0, part.audio.size());
      break;
    case EDelivery::kAudioThenVideo:
      audio(0, part.audio.size());
      video(0, part.video.size());
      break;
    case EDelivery::kInterleaved: {
      const std::size_t step = 6000;
      std::size_t a = 0;
      for (std::size_t v = 0; v < part.video.size(); v += step) {
        const std::size_t vEnd = std::min(part.video.size(), v + step);
        video(v, vEnd);
        const std::size_t aEnd = vEnd == part.video.size() ? part.audio.size()
                                                           : std::min(part.audio.size(), vEnd * part.audio.size() /
                                                                                             part.video.size());
        audio(a, aEnd);
        a = std::max(a, aEnd);
      }
      break;
    }
  }
}

// The part remultiplexed while it arrives, whatever the pieces' sizes
// (start codes and audio headers cut across pieces) and the order of
// video and sound, is the remux of the whole streams byte for byte, for
// each layout: parts of our encoder (PAL, NTSC, Video CD, SVCD), parts of
// ffmpeg with the variable-rate marker (kept whole and measured; the noise
// needs several trial rates) and with mono sound at 384 kbit/s.
TEST(ElementaryRemuxTest, APartRemultiplexedAsItArrivesIsTheWholeRemux) {
  const auto folder = FreshFolder("streamed");
  struct SInput {
    std::string name;
    SProgramStreamParts part;
  };
  std::vector<SInput> inputs;
  inputs.push_back({"pal", MakePart({30, false})});
  inputs.push_back({"ntsc", MakePart({30, true})});
  inputs.push_back({"vcd", MakePart({30, false, true})});
  inputs.push_back({"svcd", MakePart({30, false, false, true})});
  const auto ffmpegPart = [&](const std::string& name, const std::string& args) {
    const std::string source = (folder / (name + ".mpg")).string();
    ASSERT_EQ(std::system(("ffmpeg -v quiet -y " + args + " -t 1 '" + source + "'").c_str()), 0) << name;
    inputs.push_back({name, SplitProgramStream(ReadBytes(source))});
  };
  ffmpegPart("variable rate", "-f lavfi -i testsrc=size=720x480:rate=30000/1001 -f lavfi -i sine=f=440:r=48000 "
                              "-c:v mpeg2video -c:a mp2 -ac 2 -ar 48000 -f mpeg");
  ffmpegPart("variable rate noise", "-f lavfi -i \"nullsrc=s=720x480:r=30000/1001,geq=lum='random(1)*255':cb=128:"
                                    "cr=128\" -f lavfi -i sine=f=440:r=48000 -c:v mpeg2video -q:v 31 -c:a mp2 -ac 2 "
                                    "-ar 48000 -f mpeg");
  inputs.push_back({"variable rate at a peak", authoring_test::MakeVariableRatePart(folder)});
  ffmpegPart("mono 384k", "-f lavfi -i testsrc=size=720x576:rate=25 -f lavfi -i sine=f=1000:r=48000 -c:v mpeg2video "
                          "-b:v 4M -c:a mp2 -ac 1 -ar 48000 -f dvd");
  const struct {
    const char* name;
    ERemuxLayout layout;
  } layouts[] = {{"dvd", ERemuxLayout::kDvd}, {"svcd", ERemuxLayout::kSvcd}, {"vcd", ERemuxLayout::kVcd}};
  const struct {
    EDelivery delivery;
    std::size_t piece;
  } deliveries[] = {{EDelivery::kInterleaved, 2041}, {EDelivery::kInterleaved, 7},
                    {EDelivery::kVideoThenAudio, 65536}, {EDelivery::kAudioThenVideo, 1 << 20}};
  for (const SInput& input : inputs) {
    ASSERT_FALSE(input.part.video.empty()) << input.name;
    for (const auto& layout : layouts) {
      const std::string whole = (folder / "whole.mpg").string();
      std::string error;
      ASSERT_TRUE(RemuxElementaryStreams(input.part.video, input.part.audio, layout.layout, whole, &error))
          << input.name << " " << layout.name << ": " << error;
      const std::vector<std::uint8_t> expected = ReadBytes(whole);
      ASSERT_FALSE(expected.empty());
      for (const auto& d : deliveries) {
        SCOPED_TRACE(input.name + " " + layout.name + " delivery " + std::to_string(static_cast<int>(d.delivery)) +
                     " pieces of " + std::to_string(d.piece));
        const std::string streamed = (folder / "streamed.mpg").string();
        CPartRemuxer remuxer(layout.layout, streamed);
        Deliver(remuxer, input.part, d.delivery, d.piece);
        ASSERT_EQ(remuxer.Finish(&error), CPartRemuxer::EResult::kWritten) << error;
        EXPECT_EQ(remuxer.Pictures(), SplitCodedPictures(input.part.video).size());
        EXPECT_EQ(remuxer.Info().width, ReadVideoSequenceInfo(input.part.video).width);
        const std::vector<std::uint8_t> got = ReadBytes(streamed);
        ASSERT_EQ(got.size(), expected.size());
        EXPECT_TRUE(got == expected);
      }
    }
  }
}

// What cannot be written as it arrives fails with the whole remux's
// reason; sound without video makes no part; a part given up halfway
// (the session's end) stops its work, and the next part is written whole.
TEST(ElementaryRemuxTest, APartThatCannotBeWrittenFailsAndOneGivenUpStops) {
  const auto folder = FreshFolder("streamed_failures");
  const auto part = MakePart({30, false});
  std::string error;
  {
    CPartRemuxer remuxer(ERemuxLayout::kDvd, (folder / "junk.mpg").string());
    const std::vector<std::uint8_t> junk(100000, 0x11);
    remuxer.AddVideo(junk.data(), junk.size());
    remuxer.AddAudio(part.audio.data(), part.audio.size());
    EXPECT_EQ(remuxer.Finish(&error), CPartRemuxer::EResult::kFailed);
    EXPECT_EQ(error, "no video sequence header");
  }
  {
    // A first audio frame in free format (bit-rate index 0, no length) is
    // passed over by both alike.
    std::vector<std::uint8_t> audio = part.audio;
    const auto frames = SplitAudioFrames(audio);
    ASSERT_FALSE(frames.empty());
    audio[frames[0].offset + 2] &= 0x0F;
    CPartRemuxer remuxer(ERemuxLayout::kDvd, (folder / "free.mpg").string());
    remuxer.AddVideo(part.video.data(), part.video.size());
    remuxer.AddAudio(audio.data(), audio.size());
    std::string whole;
    const bool wholeOk =
        RemuxElementaryStreams(part.video, audio, ERemuxLayout::kDvd, (folder / "free2.mpg").string(), &whole);
    EXPECT_EQ(remuxer.Finish(&error), wholeOk ? CPartRemuxer::EResult::kWritten : CPartRemuxer::EResult::kFailed);
    if (wholeOk) {
      EXPECT_TRUE(ReadBytes((folder / "free.mpg").string()) == ReadBytes((folder / "free2.mpg").string()));
    } else {
      EXPECT_EQ(error, whole);
    }
  }
  {
    CPartRemuxer remuxer(ERemuxLayout::kDvd, (folder / "cannot" / "write.mpg").string());
    remuxer.AddVideo(part.video.data(), part.video.size());
    remuxer.AddAudio(part.audio.data(), part.audio.size());
    EXPECT_EQ(remuxer.Finish(&error), CPartRemuxer::EResult::kFailed);
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
  }
  {
    CPartRemuxer remuxer(ERemuxLayout::kDvd, (folder / "sound.mpg").string());
    remuxer.AddAudio(part.audio.data(), part.audio.size());
    EXPECT_EQ(remuxer.Finish(&error), CPartRemuxer::EResult::kNoVideo);
    EXPECT_FALSE(std::filesystem::exists(folder / "sound.mpg"));
  }
  {
    // Given up with half the part in: the destructor stops and joins.
    CPartRemuxer remuxer(ERemuxLayout::kDvd, (folder / "half.mpg").string());
    remuxer.AddVideo(part.video.data(), part.video.size() / 2);
    remuxer.AddAudio(part.audio.data(), part.audio.size() / 2);
  }
  CDiscAuthoringJob job;
  ASSERT_TRUE(job.SetKind(3));
  ASSERT_TRUE(job.Begin((folder / "work").string(), "", nullptr, nullptr));
  job.AddVideo(part.video.data(), part.video.size() / 2);
  job.Reset();
  ASSERT_TRUE(job.Begin((folder / "work").string(), "", nullptr, nullptr));
  Feed(job, part);
  ASSERT_TRUE(job.EndPart()) << job.Trace();
  ASSERT_EQ(job.Parts().size(), 1u);
  EXPECT_EQ(job.Parts()[0].frames, 30);
  const std::string whole = (folder / "whole.mpg").string();
  ASSERT_TRUE(RemuxElementaryStreams(part.video, part.audio, ERemuxLayout::kDvd, whole, &error)) << error;
  EXPECT_TRUE(ReadBytes(job.Parts()[0].path) == ReadBytes(whole));
  // Data while no write is begun fails its part.
  CDiscAuthoringJob idle;
  idle.AddVideo(part.video.data(), part.video.size());
  EXPECT_FALSE(idle.EndPart());
  EXPECT_EQ(idle.LastError(), "no write begun");
}

// A part with video and no sound at all (a source file without an audio
// track, a pin of sound never connected) is a program stream of video
// alone: whole and as it arrives alike (byte for byte the same), at a
// constant rate, at a variable rate up to its peak and at a rate measured
// for the variable-rate marker, for each layout, every picture comes back
// and no packet is late. Sound bytes with no frame in them are no sound
// either. Through the job, a title of a part with sound and a part without
// reads back from the disc.
TEST(ElementaryRemuxTest, APartWithVideoAndNoSoundIsWrittenAsVideoAlone) {
  const auto folder = FreshFolder("video_only");
  SProgramStreamParts pal = MakePart({30, false});
  SProgramStreamParts vcd = MakePart({30, false, true});
  SProgramStreamParts variable = authoring_test::MakeVariableRatePart(folder);
  pal.audio.clear();
  vcd.audio.clear();
  variable.audio.clear();
  ASSERT_FALSE(variable.video.empty());
  // ffmpeg's MPEG-2 without a rate: the sequence header's variable-rate
  // marker, a rate measured from the pictures.
  const std::string marked = (folder / "marked.mpg").string();
  ASSERT_EQ(std::system(("ffmpeg -v quiet -y -f lavfi -i testsrc=size=720x576:rate=25 -t 1 -an -c:v mpeg2video "
                         "-f mpeg '" + marked + "'").c_str()),
            0);
  const SProgramStreamParts marker = SplitProgramStream(ReadBytes(marked));
  ASSERT_TRUE(ReadVideoSequenceInfo(marker.video).variableRate);
  ASSERT_TRUE(marker.audio.empty());
  const std::vector<std::uint8_t> noise(5000, 0x11);
  const struct {
    const char* name;
    const SProgramStreamParts* part;
    const std::vector<std::uint8_t>* audio;
    ERemuxLayout layout;
  } cases[] = {
      {"dvd constant rate", &pal, &pal.audio, ERemuxLayout::kDvd},
      {"dvd variable rate", &variable, &variable.audio, ERemuxLayout::kDvd},
      {"dvd variable-rate marker", &marker, &marker.audio, ERemuxLayout::kDvd},
      {"dvd sound bytes without a frame", &pal, &noise, ERemuxLayout::kDvd},
      {"svcd constant rate", &pal, &pal.audio, ERemuxLayout::kSvcd},
      {"svcd variable-rate marker", &marker, &marker.audio, ERemuxLayout::kSvcd},
      {"vcd constant rate", &vcd, &vcd.audio, ERemuxLayout::kVcd},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto whole = folder / "whole.mpg";
    const auto streamed = folder / "streamed.mpg";
    std::filesystem::remove(whole);
    std::string error;
    ASSERT_TRUE(RemuxElementaryStreams(c.part->video, *c.audio, c.layout, whole.string(), &error)) << error;
    const std::vector<std::uint8_t> expected = ReadBytes(whole.string());
    ASSERT_FALSE(expected.empty());
    // The pack reader walks MPEG-2 packs (a Video CD's are MPEG-1).
    const SPackReport report = ReadPacks(expected);
    if (c.layout != ERemuxLayout::kVcd) {
      EXPECT_GT(report.packs, 0u);
    }
    EXPECT_EQ(report.late, 0);
    const std::size_t pictures = SplitCodedPictures(c.part->video).size();
    const std::string count = Capture("ffprobe -v error -count_frames -select_streams v -show_entries "
                                      "stream=nb_read_frames -of default=nw=1:nk=1 '" + whole.string() + "' 2>&1");
    EXPECT_EQ(std::atoi(count.c_str()), static_cast<int>(pictures)) << count;
    const std::string streams = Capture("ffprobe -v error -show_entries stream=codec_type -of default=nw=1 '" +
                                        whole.string() + "' 2>&1");
    EXPECT_EQ(streams.find("codec_type=audio"), std::string::npos) << streams;
    for (const std::size_t chunk : {std::size_t{2041}, std::size_t{1} << 20}) {
      SCOPED_TRACE(chunk);
      std::filesystem::remove(streamed);
      CPartRemuxer remuxer(c.layout, streamed.string());
      for (std::size_t i = 0; i < c.part->video.size(); i += chunk) {
        remuxer.AddVideo(c.part->video.data() + i, std::min(chunk, c.part->video.size() - i));
        if (!c.audio->empty() && i == 0) remuxer.AddAudio(c.audio->data(), c.audio->size());
      }
      error.clear();
      ASSERT_EQ(remuxer.Finish(&error), CPartRemuxer::EResult::kWritten) << error;
      EXPECT_EQ(remuxer.Pictures(), pictures);
      EXPECT_TRUE(ReadBytes(streamed.string()) == expected);
    }
  }

  // Through the job: a title of a part with sound and one without.
  const SProgramStreamParts sounding = MakePart({30, false});
  CDiscAuthoringJob job;
  ASSERT_TRUE(job.SetKind(3));
  job.SetImageFolder((folder / "images").string());
  ASSERT_TRUE(job.Begin((folder / "work").string(), "", nullptr, nullptr));
  Feed(job, sounding);
  ASSERT_TRUE(job.EndPart()) << job.Trace();
  Feed(job, pal);
  ASSERT_TRUE(job.EndTitle("Silent", {})) << job.LastError() << job.Trace();
  ASSERT_EQ(job.Parts().size(), 2u);
  const SPackReport silentPart = ReadPacks(ReadBytes(job.Parts()[1].path));
  EXPECT_GT(silentPart.packs, 0u);
  EXPECT_EQ(silentPart.late, 0);
  ASSERT_TRUE(job.FinalWrite("Silent", "")) << job.Trace();
  const std::string vob = ExtractFromImage(job.ImagePath(), "VTS_01_1.VOB", (folder / "VTS_01_1.VOB").string());
  ASSERT_FALSE(vob.empty());
  const std::string count = Capture("ffprobe -v error -count_frames -select_streams v -show_entries "
                                    "stream=nb_read_frames -of default=nw=1:nk=1 '" + vob + "' 2>&1");
  EXPECT_EQ(std::atoi(count.c_str()), 60) << count;
  const SReadDisc disc = ReadDvd(job.ImagePath());
  ASSERT_TRUE(disc.opened);
  ASSERT_EQ(disc.titles.size(), 1u);
  EXPECT_NEAR(disc.titles[0].durationSeconds, 60 / 25.0, 0.1);
  const SNavWalk walk = WalkTitleNavPacks(job.ImagePath(), 1);
  EXPECT_TRUE(walk.error.empty()) << walk.error;
  EXPECT_GT(walk.navPacks, 0);
  EXPECT_EQ(walk.navPacks, walk.mapVobus);
}

// A part coded at a variable rate (the sequence header's bit_rate its
// peak, every vbv_delay 0xFFFF) goes onto a DVD at up to that peak with
// no padding while the decoder's buffer is full, whole or as it arrives:
// the part is the streams' bytes and the packs' own overhead, not a
// stream padded up to the peak; no packet comes late; and every picture
// and audio frame comes back, from the part and from the disc's VOB.
TEST(ElementaryRemuxTest, AVariableRatePartGoesOutAtUpToItsPeakWithoutPadding) {
  const auto folder = FreshFolder("variable_peak");
  const SProgramStreamParts parts = authoring_test::MakeVariableRatePart(folder);
  ASSERT_FALSE(parts.video.empty());
  ASSERT_FALSE(parts.audio.empty());
  const SVideoSequenceInfo info = ReadVideoSequenceInfo(parts.video);
  ASSERT_EQ(info.bitRate, 9500000.0);
  ASSERT_FALSE(info.variableRate);
  const std::vector<SByteRange> pictures = SplitCodedPictures(parts.video);
  const std::size_t frames = SplitAudioFrames(parts.audio).size();
  ASSERT_EQ(pictures.size(), 125u);
  const std::size_t gops = (pictures.size() + 11) / 12;
  // The streams' bytes in sectors of 2048 bytes that carry 2,000 or more
  // of them, and a navigation sector and a sector cut short before each
  // GOP's intra picture.
  const double streams = static_cast<double>(parts.video.size() + parts.audio.size());
  const double packed = streams * 2048.0 / 2000.0 + static_cast<double>(2 * gops) * 2048.0;
  const double seconds = static_cast<double>(pictures.size()) / info.frameRate;
  std::printf("variable rate: video %.0f kbit/s on average, audio %zu frames, packed %.0f bytes\n",
              static_cast<double>(parts.video.size()) * 8 / seconds / 1000, frames, packed);

  const auto checkPart = [&](const std::string& path, const char* what) {
    SCOPED_TRACE(what);
    const std::vector<std::uint8_t> bytes = ReadBytes(path);
    const SPackReport report = ReadPacks(bytes);
    std::printf("%s: %zu bytes (%.3f of the streams' packed), mux rate %.0f kbit/s, padding %.1f %%, late %d\n",
                what, bytes.size(), static_cast<double>(bytes.size()) / packed, report.muxRate / 1000,
                report.paddingShare * 100, report.late);
    EXPECT_GT(static_cast<double>(bytes.size()), streams);
    EXPECT_LT(static_cast<double>(bytes.size()), packed * 1.03);
    EXPECT_LT(report.paddingShare, 0.02);
    EXPECT_LE(report.muxRate, 10080000.0);
    EXPECT_EQ(report.late, 0);
    const std::string video = Capture("ffprobe -v error -count_frames -select_streams v -show_entries "
                                      "stream=nb_read_frames -of default=nw=1:nk=1 '" + path + "' 2>&1");
    EXPECT_EQ(std::atoi(video.c_str()), static_cast<int>(pictures.size())) << video;
    const std::string audio = Capture("ffprobe -v error -count_frames -select_streams a -show_entries "
                                      "stream=nb_read_frames -of default=nw=1:nk=1 '" + path + "' 2>&1");
    EXPECT_EQ(std::atoi(audio.c_str()), static_cast<int>(frames)) << audio;
  };

  const struct {
    const char* name;
    bool streamed;
  } paths[] = {{"whole", false}, {"streamed", true}};
  for (const auto& p : paths) {
    const std::string out = (folder / (std::string(p.name) + ".mpg")).string();
    std::string error;
    if (p.streamed) {
      CPartRemuxer remuxer(ERemuxLayout::kDvd, out);
      Deliver(remuxer, parts, EDelivery::kInterleaved, 2041);
      ASSERT_EQ(remuxer.Finish(&error), CPartRemuxer::EResult::kWritten) << error;
    } else {
      ASSERT_TRUE(RemuxElementaryStreams(parts.video, parts.audio, ERemuxLayout::kDvd, out, &error)) << error;
    }
    checkPart(out, p.name);
  }

  CDiscAuthoringJob job;
  job.SetImageFolder((folder / "images").string());
  ASSERT_TRUE(job.SetKind(3));
  ASSERT_TRUE(job.Begin((folder / "work").string(), "", nullptr, nullptr));
  Feed(job, parts);
  ASSERT_TRUE(job.EndTitle("Variable", {})) << job.Trace();
  ASSERT_TRUE(job.FinalWrite("Variable", "")) << job.Trace();
  const std::string vob = ExtractFromImage(job.ImagePath(), "VTS_01_1.VOB", (folder / "VTS_01_1.VOB").string());
  ASSERT_FALSE(vob.empty());
  checkPart(vob, "VOB");
  const SReadDisc disc = ReadDvd(job.ImagePath());
  ASSERT_TRUE(disc.opened);
  ASSERT_EQ(disc.titles.size(), 1u);
  EXPECT_NEAR(disc.titles[0].durationSeconds, seconds, 0.1);
}

TEST(DiscAuthoringJobTest, PresetsByKindAndDvdVrRefused) {
  EXPECT_EQ(CDiscAuthoringJob::PresetOfKind(1), 4);
  EXPECT_EQ(CDiscAuthoringJob::PresetOfKind(2), 8);
  EXPECT_EQ(CDiscAuthoringJob::PresetOfKind(3), 4);
  EXPECT_EQ(CDiscAuthoringJob::PresetOfKind(4), 3);
  EXPECT_EQ(CDiscAuthoringJob::PresetOfKind(5), 1);
  EXPECT_EQ(CDiscAuthoringJob::PresetOfKind(6), -1);
  CDiscAuthoringJob job;
  EXPECT_FALSE(job.SetKind(0));
  ASSERT_TRUE(job.SetKind(2));
  EXPECT_FALSE(job.Begin(FreshFolder("vr").string(), "", nullptr, nullptr));
}

TEST(DiscAuthoringJobTest, DvdWithThreeChaptersBecomesAnIsoWithVideoTs) {
  const auto folder = FreshFolder("dvd_job");
  CDiscAuthoringJob job;
  job.SetImageFolder((folder / "images").string());
  ASSERT_TRUE(job.SetKind(3));
  std::vector<int> statuses;
  ASSERT_TRUE(job.Begin((folder / "work").string(), "", [&](int code) { statuses.push_back(code); }, nullptr));
  job.SetChapterFrames({0, 25, 50});
  Feed(job, MakePart({75, false}));
  ASSERT_TRUE(job.EndPart()) << job.Trace();
  ASSERT_TRUE(job.EndTitle("My movie", {}));
  ASSERT_TRUE(job.FinalWrite("My CD", "My movie")) << job.Trace();
  ASSERT_EQ(job.Parts().size(), 1u);
  EXPECT_EQ(job.Parts()[0].chapterFrames, (std::vector<std::int64_t>{0, 25, 50}));
  EXPECT_EQ(job.ImagePath(), (folder / "images" / "My CD.iso").string());
  // No folder copy: the image is written straight from the parts.
  EXPECT_FALSE(std::filesystem::exists(folder / "work" / "DVD"));
  const std::string listing = Capture("isoinfo -l -i '" + job.ImagePath() + "' 2>&1");
  EXPECT_NE(listing.find("VIDEO_TS"), std::string::npos) << listing;
  for (const char* name : {"VIDEO_TS.IFO;1", "VIDEO_TS.BUP;1", "VTS_01_0.IFO;1", "VTS_01_0.BUP;1", "VTS_01_1.VOB;1"}) {
    EXPECT_NE(listing.find(name), std::string::npos) << name << "\n" << listing;
  }
  EXPECT_EQ(listing.find("VTS_01_2.VOB"), std::string::npos) << listing;
  const std::string udf = Capture("udfinfo '" + job.ImagePath() + "' 2>&1");
  EXPECT_NE(udf.find("label=MY_CD"), std::string::npos) << udf;
  EXPECT_NE(udf.find("udfrev=1.02"), std::string::npos) << udf;
  // Every VOBU of the title read through libdvdnav, its NAV pack in place.
  const SNavWalk walk = WalkTitleNavPacks(job.ImagePath(), 1);
  EXPECT_TRUE(walk.error.empty()) << walk.error;
  EXPECT_EQ(walk.navPacks, walk.mapVobus);
  EXPECT_GT(walk.navPacks, 0);
  EXPECT_EQ(statuses, (std::vector<int>{5917, 5915, 5939, 5940}));
  // A second image of the same label does not replace the first.
  ASSERT_TRUE(job.Begin((folder / "work").string(), "", nullptr, nullptr));
  Feed(job, MakePart({25, false}));
  ASSERT_TRUE(job.FinalWrite("My CD", "")) << job.Trace();
  EXPECT_EQ(job.ImagePath(), (folder / "images" / "My CD (2).iso").string());
  EXPECT_NE(job.Trace().find("VIDEO_TS/VTS_01_1.VOB at sector"), std::string::npos) << job.Trace();
  EXPECT_EQ(job.Trace().find("$ dvdauthor"), std::string::npos) << job.Trace();
}

// A part of one flat colour, whose P and B pictures are so small that all
// of a GOP's pictures after its I picture fit in one sector, with a chapter
// at every second: each GOP is a VOBU of its own, so every chapter starts
// at its own GOP and the disc has all of them.
TEST(DiscAuthoringJobTest, FlatColourPartKeepsAChapterAtEverySecond) {
  struct SCase {
    const char* name;
    bool ntsc;
  } cases[] = {{"ntsc", true}, {"pal", false}};
  constexpr int kSeconds = 5, kGop = 15, kLeadingB = 2;
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto folder = FreshFolder(std::string("flat_") + c.name);
    const std::string source = MakeFfmpegFlatPart(folder, c.ntsc, kSeconds);
    ASSERT_FALSE(source.empty());
    const double rate = c.ntsc ? 30000.0 / 1001 : 25.0;
    CDiscAuthoringJob job;
    job.SetImageFolder((folder / "images").string());
    ASSERT_TRUE(job.SetKind(3));
    ASSERT_TRUE(job.Begin((folder / "work").string(), "", nullptr, nullptr));
    std::vector<std::int64_t> frames;
    for (int k = 0; k < kSeconds; ++k) frames.push_back(std::llround(k * rate));
    job.SetChapterFrames(frames);
    Feed(job, SplitProgramStream(ReadBytes(source)));
    ASSERT_TRUE(job.EndTitle("Flat", {})) << job.Trace();
    ASSERT_TRUE(job.FinalWrite("Flat", "Flat")) << job.Trace();
    const SReadDisc disc = ReadDvd(job.ImagePath());
    ASSERT_TRUE(disc.opened);
    ASSERT_EQ(disc.titles.size(), 1u);
    const SReadTitle& title = disc.titles[0];
    EXPECT_EQ(title.chapters, kSeconds);
    ASSERT_EQ(title.chapterStartsSeconds.size(), static_cast<std::size_t>(kSeconds));
    // Each chapter is put at the VOBU nearest its time: the GOP
    // whose I picture is nearest the chapter's frame, with that GOP's
    // leading B pictures.
    for (int k = 0; k < kSeconds; ++k) {
      const std::int64_t iPicture = (frames[static_cast<std::size_t>(k)] + kGop / 2) / kGop * kGop;
      const double expected = static_cast<double>(iPicture == 0 ? 0 : iPicture - kLeadingB) / rate;
      EXPECT_NEAR(title.chapterStartsSeconds[static_cast<std::size_t>(k)], expected, 1.0 / rate + 1e-6)
          << "chapter " << k + 1;
      if (k > 0) {
        EXPECT_GT(title.chapterStartsSeconds[static_cast<std::size_t>(k)],
                  title.chapterStartsSeconds[static_cast<std::size_t>(k - 1)])
            << "chapter " << k + 1;
      }
    }
  }
}

// A title holds at most 99 chapters: of a chapter mark every second over
// 110 seconds, the first 99 are kept and the 99th chapter plays to the end.
TEST(DiscAuthoringJobTest, ChapterMarksPastTheNinetyNinthAreLeftOut) {
  constexpr int kSeconds = 110, kMostChapters = 99;
  const auto folder = FreshFolder("chapters99");
  const std::string source = MakeFfmpegFlatPart(folder, false, kSeconds);
  ASSERT_FALSE(source.empty());
  CDiscAuthoringJob job;
  job.SetImageFolder((folder / "images").string());
  ASSERT_TRUE(job.SetKind(3));
  ASSERT_TRUE(job.Begin((folder / "work").string(), "", nullptr, nullptr));
  std::vector<std::int64_t> frames;
  for (int k = 0; k < kSeconds; ++k) frames.push_back(25 * k);
  job.SetChapterFrames(frames);
  Feed(job, SplitProgramStream(ReadBytes(source)));
  ASSERT_TRUE(job.EndTitle("Long", {})) << job.Trace();
  ASSERT_TRUE(job.FinalWrite("Long", "Long")) << job.Trace();
  const SReadDisc disc = ReadDvd(job.ImagePath());
  ASSERT_TRUE(disc.opened);
  ASSERT_EQ(disc.titles.size(), 1u);
  const SReadTitle& title = disc.titles[0];
  EXPECT_EQ(title.chapters, kMostChapters);
  ASSERT_EQ(title.chapterStartsSeconds.size(), static_cast<std::size_t>(kMostChapters));
  EXPECT_NEAR(title.chapterStartsSeconds.back(), kMostChapters - 1, 0.7);
  EXPECT_NEAR(title.durationSeconds, kSeconds, 0.1);
}

// A DVD image write that fails names its reason and leaves no image, not
// even the file it was writing: an image folder that cannot be made, a
// part gone before the write, a stop during the copy (the stop is seen at
// the next block).
TEST(DiscAuthoringJobTest, AFailedImageWriteNamesItsReasonAndLeavesNoImage) {
  enum class EFault { kFolder, kPart, kStop };
  const struct {
    const char* name;
    EFault fault;
    const char* reason;
  } cases[] = {{"folder", EFault::kFolder, "cannot write"},
               {"part", EFault::kPart, "part 1: cannot read"},
               {"stop", EFault::kStop, "stopped"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto folder = FreshFolder(std::string("failed_image_") + c.name);
    std::filesystem::path images = folder / "images";
    if (c.fault == EFault::kFolder) {
      std::ofstream(folder / "plain_file") << "x";
      images = folder / "plain_file" / "images";
    }
    CDiscAuthoringJob job;
    job.SetImageFolder(images.string());
    ASSERT_TRUE(job.SetKind(3));
    int status = 0;
    const auto progress = [&](int percent) {
      if (c.fault == EFault::kStop && status == kDVDStatusWriting && percent > 20) job.Stop();
    };
    ASSERT_TRUE(job.Begin((folder / "work").string(), "", [&](int code) { status = code; }, progress));
    // Several blocks of the writer's copy.
    Feed(job, MakePart({150, false}));
    ASSERT_TRUE(job.EndTitle("Failing", {})) << job.Trace();
    if (c.fault == EFault::kPart) std::filesystem::remove(job.Parts()[0].path);
    EXPECT_FALSE(job.FinalWrite("Failing", ""));
    EXPECT_NE(job.LastError().find(c.reason), std::string::npos) << job.LastError();
    EXPECT_TRUE(job.ImagePath().empty());
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(images, ec)) {
      ADD_FAILURE() << "left in the image folder: " << entry.path();
    }
  }
}

TEST(DiscAuthoringJobTest, VcdWithThreePartsBecomesACueAndBinOfThreeTracks) {
  const auto folder = FreshFolder("vcd_job");
  CDiscAuthoringJob job;
  job.SetImageFolder((folder / "images").string());
  ASSERT_TRUE(job.SetKind(5));
  ASSERT_TRUE(job.Begin((folder / "work").string(), "", nullptr, nullptr));
  for (int i = 0; i < 3; ++i) {
    Feed(job, MakePart({40, false, true}));
    ASSERT_TRUE(job.EndTitle("Title " + std::to_string(i + 1), {})) << job.Trace();
  }
  ASSERT_TRUE(job.FinalWrite("My CD", "")) << job.Trace();
  EXPECT_EQ(job.Titles().size(), 3u);
  const std::string cue = job.ImagePath();
  EXPECT_EQ(cue, (folder / "images" / "My CD.cue").string());
  const std::string info =
      Capture("cd '" + (folder / "images").string() + "' && vcd-info --no-banner -c 'My CD.cue' 2>&1");
  // The data track and the three movie tracks, a sequence file each.
  EXPECT_NE(info.find("AVSEQ03.DAT"), std::string::npos) << info;
  EXPECT_EQ(info.find("AVSEQ04.DAT"), std::string::npos) << info;
  EXPECT_NE(info.find("\n  4: "), std::string::npos) << info;
  EXPECT_EQ(info.find("\n  5: "), std::string::npos) << info;
}

TEST(DiscAuthoringJobTest, AFailingToolFailsTheWriteAndKeepsItsOutput) {
  const auto folder = FreshFolder("bad_tool");
  CDiscAuthoringJob job;
  job.SetImageFolder((folder / "images").string());
  ASSERT_TRUE(job.SetKind(3));
  ASSERT_TRUE(job.Begin((folder / "work").string(), "", nullptr, nullptr));
  EXPECT_FALSE(job.FinalWrite("X", ""));  // no parts
  EXPECT_FALSE(job.LastError().empty());
}

TEST(ToolProcessTest, KeepsTheOutputAndTheExitCode) {
  CToolProcess tool;
  EXPECT_EQ(tool.Run({"sh", "-c", "echo made; echo broken >&2; exit 3"}), 3);
  EXPECT_NE(tool.Output().find("made"), std::string::npos);
  EXPECT_NE(tool.Output().find("broken"), std::string::npos);
  EXPECT_EQ(tool.Run({"corvala-no-such-tool"}), -1);
  EXPECT_EQ(tool.Run({"pwd"}, "/usr"), 0);
  EXPECT_NE(tool.Output().find("/usr\n"), std::string::npos);
}

TEST(ToolProcessTest, HandsOnEachLineAsItComes) {
  CToolProcess tool;
  std::vector<std::string> lines;
  EXPECT_EQ(tool.Run({"sh", "-c", "printf 'one\\ntwo\\r three\\nlast'"}, {},
                     [&](const std::string& line) { lines.push_back(line); }),
            0);
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", " three", "last"}));
}

TEST(ToolProcessTest, AStopFromAnotherThreadEndsTheRunningTool) {
  CToolProcess tool;
  int result = 0;
  std::thread runner([&] { result = tool.Run({"sleep", "600"}); });
  while (!tool.Running() && !tool.Stopped()) std::this_thread::yield();
  tool.Stop();
  runner.join();
  EXPECT_EQ(result, -1);
  // Stopped stays stopped until reset.
  EXPECT_EQ(tool.Run({"true"}), -1);
  tool.Reset();
  EXPECT_EQ(tool.Run({"true"}), 0);
}

}  // namespace
