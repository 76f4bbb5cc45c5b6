// The multiplexer and the encoder flow end to end: test pictures from our
// video encoder and a tone become program streams that ffprobe, ffmpeg and
// dvdauthor read; the flow's time stamps, audio framing, refusals and
// finish; the multiplexer's rates, sector sizes and navigation packs.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "mpeg/encoder/encoder_queues.h"
#include "mpeg/encoder/memory_mux_output.h"
#include "mpeg/encoder/mpeg_encoder.h"
#include "mpeg/encoder/tests/encoder_test_support.h"
#include "mpeg/mux/mux_timecode.h"
#include "mpeg/mux/program_multiplexer.h"
#include "testing/test_support.h"

namespace {

using CCollectOutput = CMemoryMuxOutput;

constexpr int kSlotValues = 3840;  // 1/25 s of 48 kHz stereo

std::vector<std::int16_t> ToneSlot(int index) {
  std::vector<std::int16_t> slot(kSlotValues);
  for (int i = 0; i < kSlotValues / 2; ++i) {
    const double t = (index * (kSlotValues / 2) + i) / 48000.0;
    const auto v = static_cast<std::int16_t>(std::lround(12000 * std::sin(2 * M_PI * 440 * t)));
    slot[static_cast<std::size_t>(2 * i)] = v;
    slot[static_cast<std::size_t>(2 * i + 1)] = v;
  }
  return slot;
}

// The coded pictures of a video elementary stream, each from its picture
// start code to the next picture, GOP, sequence or end code.
std::vector<std::vector<std::uint8_t>> SplitPictures(const std::vector<std::uint8_t>& s) {
  std::vector<std::vector<std::uint8_t>> pictures;
  std::size_t start = std::string::npos;
  for (std::size_t i = 0; i + 3 < s.size(); ++i) {
    if (s[i] != 0 || s[i + 1] != 0 || s[i + 2] != 1) continue;
    const int code = s[i + 3];
    if (code == 0x00 || code == 0xB3 || code == 0xB8 || code == 0xB7) {
      if (start != std::string::npos) pictures.emplace_back(s.begin() + static_cast<long>(start), s.begin() + static_cast<long>(i));
      start = code == 0x00 ? i : std::string::npos;
    }
  }
  if (start != std::string::npos) pictures.emplace_back(s.begin() + static_cast<long>(start), s.end());
  return pictures;
}

SVideoEncoderSettings VideoSettings(int mpegVersion, int width, int height) {
  SVideoEncoderSettings s = enctest::SmallSettings(mpegVersion, width, height, 1500000);
  if (mpegVersion == 1) s.vbvBufferSize = 20;
  return s;
}

const std::vector<std::vector<std::uint8_t>>& TestPictures(int mpegVersion, int width, int height, int frames) {
  static std::map<std::array<int, 4>, std::vector<std::vector<std::uint8_t>>> cache;
  auto& entry = cache[{mpegVersion, width, height, frames}];
  if (entry.empty()) {
    const auto& source = enctest::TestSequence(width, height, frames);
    entry = SplitPictures(enctest::Encode(VideoSettings(mpegVersion, width, height), source).stream);
  }
  return entry;
}

SAudioEncoderSettings AudioSettings() {
  SAudioEncoderSettings a;
  a.layer = 2;
  a.sampleRateIndex = 1;  // 48 kHz
  a.bitRateIndex = 10;    // 192 kbit/s
  return a;
}

struct SFlowRun {
  CCollectOutput output;
  std::vector<std::string> messages;
  int underflows = 0;
  int sectorSize = 0;
};

// Pictures and tone through the front object; the stream ends when the
// front object is deleted.
void RunFlow(SFlowRun& run, const SMuxSettings& mux, int mpegVersion, int width, int height, int frames,
             bool finishHalfway = false) {
  const auto& pictures = TestPictures(mpegVersion, width, height, frames);
  ASSERT_EQ(static_cast<int>(pictures.size()), frames);
  CEncoderAudioQueue queue(16, kSlotValues);
  ASSERT_GT(queue.Allocate(), 0);
  auto core = std::make_unique<CMpegEncoderCore>(&queue, nullptr, &run.output);
  core->SetupVideo(VideoSettings(mpegVersion, width, height));
  core->SetupAudio(AudioSettings());
  auto multiplexer = std::make_unique<CProgramMultiplexer>(*core, mux);
  CProgramMultiplexer* muxView = multiplexer.get();
  core->SetMultiplexer(std::move(multiplexer));
  {
    CMpegEncoder encoder(std::move(core));
    for (int i = 0; i < frames; ++i) {
      const auto& p = pictures[static_cast<std::size_t>(i)];
      ASSERT_EQ(encoder.AddCodedPicture(p.data(), static_cast<int>(p.size())), CMpegEncoder::kGoingOn) << i;
      const auto slot = ToneSlot(i);
      ASSERT_EQ(encoder.EncodeAudio(reinterpret_cast<const std::uint8_t*>(slot.data()), kSlotValues * 2, false),
                CMpegEncoder::kGoingOn);
      if (finishHalfway && i == frames / 2 - 1) encoder.Finish(false);
    }
    run.sectorSize = mux.sectorSize;
    // Deleting the front object closes the stream; the multiplexer lives
    // until then, so read what it noted first.
    encoder.Finish(false);
    run.messages.assign(muxView->Messages().begin(), muxView->Messages().end());
    run.underflows = muxView->VideoUnderflows() + muxView->AudioUnderflows();
  }
}

std::filesystem::path WriteStream(const std::vector<std::uint8_t>& data, const std::string& name) {
  const auto path = std::filesystem::temp_directory_path() / name;
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  return path;
}

std::string Capture(const std::string& command) { return corvala::testing::CommandOutput(command); }

std::string Probe(const std::filesystem::path& file) {
  return Capture("ffprobe -v error -show_entries "
                 "stream=codec_name,codec_type,width,height,sample_rate,channels:format=format_name,duration "
                 "-of default=nw=1 '" + file.string() + "' 2>&1");
}

double ProbeDuration(const std::string& probe) {
  const auto at = probe.find("duration=");
  return at == std::string::npos ? -1 : std::atof(probe.c_str() + at + 9);
}

TEST(ProgramStreamTest, Mpeg2StreamReadsInFfprobeAndDecodesInFfmpeg) {
  SFlowRun run;
  // The video encoder fills a VBV buffer of 0.4 s; the stream gives the
  // decoder that much time before the first picture is due.
  SMuxSettings dvd = SMuxSettings::Dvd(1500000, 10);
  dvd.videoDelayMs = dvd.audioDelayMs = 400;
  RunFlow(run, dvd, 2, 352, 288, 50);
  ASSERT_FALSE(run.output.data.empty());
  EXPECT_EQ(run.output.ends, 1);
  for (int size : run.output.writes) EXPECT_EQ(size, 2048);
  // The stream starts with a navigation pack.
  EXPECT_EQ(run.output.data[3], 0xBA);
  EXPECT_EQ(run.output.data[14 + 3], 0xBB);
  EXPECT_EQ(run.output.data[14 + 24 + 3], 0xBF);
  // One navigation pack before every GOP: 50 pictures, GOPs of 12.
  int navigationPacks = 0;
  for (std::size_t at = 0; at + 2048 <= run.output.data.size(); at += 2048) {
    navigationPacks += run.output.data[at + 17] == 0xBB && run.output.data[at + 41] == 0xBF;
  }
  EXPECT_EQ(navigationPacks, 5);
  const auto file = WriteStream(run.output.data, "flow_dvd.mpg");
  const std::string probe = Probe(file);
  EXPECT_NE(probe.find("codec_name=mpeg2video"), std::string::npos) << probe;
  EXPECT_NE(probe.find("width=352"), std::string::npos) << probe;
  EXPECT_NE(probe.find("codec_name=mp2"), std::string::npos) << probe;
  EXPECT_NE(probe.find("sample_rate=48000"), std::string::npos) << probe;
  EXPECT_NE(probe.find("channels=2"), std::string::npos) << probe;
  EXPECT_NE(probe.find("format_name=mpeg"), std::string::npos) << probe;
  EXPECT_NEAR(ProbeDuration(probe), 2.0, 0.15) << probe;
  const std::string errors = Capture("ffmpeg -v error -i '" + file.string() + "' -f null - 2>&1");
  EXPECT_TRUE(errors.empty()) << errors;
  const std::string frames =
      Capture("ffprobe -v error -select_streams v -count_frames -show_entries stream=nb_read_frames -of csv=p=0 '" +
              file.string() + "'");
  EXPECT_EQ(std::atoi(frames.c_str()), 50) << frames;
  EXPECT_EQ(run.underflows, 0);
  for (const auto& m : run.messages) {
    if (m.find("underflow") != std::string::npos) ADD_FAILURE() << m;
  }
}

TEST(ProgramStreamTest, DvdPresetIsAcceptedByDvdauthor) {
  if (std::system("command -v dvdauthor >/dev/null 2>&1") != 0) GTEST_SKIP() << "dvdauthor not installed";
  SFlowRun run;
  RunFlow(run, SMuxSettings::Dvd(1500000, 10), 2, 352, 288, 50);
  const auto file = WriteStream(run.output.data, "flow_dvdauthor.mpg");
  const auto folder = std::filesystem::temp_directory_path() / "dvd";
  std::filesystem::remove_all(folder);
  const std::string log = Capture("VIDEO_FORMAT=PAL dvdauthor -o '" + folder.string() + "' -t '" + file.string() +
                                  "' 2>&1 && VIDEO_FORMAT=PAL dvdauthor -o '" + folder.string() + "' -T 2>&1; echo rc=$?");
  EXPECT_NE(log.find("rc=0"), std::string::npos) << log;
  EXPECT_EQ(log.find("ERR:"), std::string::npos) << log;
  EXPECT_TRUE(std::filesystem::exists(folder / "VIDEO_TS" / "VTS_01_1.VOB")) << log;
}

// An MPEG-2 coded picture of exactly `bytes` bytes: the picture header
// with its vbv_delay, the picture coding extension of a frame picture and
// one slice of filler that holds no start code.
std::vector<std::uint8_t> SyntheticPicture(int temporalReference, int type, int vbvDelay, int bytes) {
  std::vector<std::uint8_t> p = {0, 0, 1, 0};
  std::uint64_t bits = 0;
  int count = 0;
  const auto put = [&](std::uint32_t value, int n) {
    bits = bits << n | value;
    count += n;
    while (count >= 8) {
      p.push_back(static_cast<std::uint8_t>(bits >> (count - 8)));
      count -= 8;
    }
  };
  put(static_cast<std::uint32_t>(temporalReference), 10);
  put(static_cast<std::uint32_t>(type), 3);
  put(static_cast<std::uint32_t>(vbvDelay), 16);
  if (type >= 2) put(0x7, 4);  // full_pel_forward_vector, forward_f_code
  if (type == 3) put(0x7, 4);  // full_pel_backward_vector, backward_f_code
  put(0, 1);                   // extra_bit_picture
  if (count > 0) put(0, 8 - count);
  const std::uint32_t forward = type >= 2 ? 0x22 : 0xFF, backward = type == 3 ? 0x22 : 0xFF;
  for (std::uint8_t b : {0, 0, 1, 0xB5}) p.push_back(b);
  put(8, 4);  // picture coding extension
  put(forward, 8);
  put(backward, 8);
  // intra_dc_precision 0, frame picture, top field first, frame_pred_frame_dct 0,
  // concealment 0, q_scale_type 0, intra_vlc 0, alternate_scan 0,
  // repeat_first_field 0, chroma_420_type 0, progressive_frame 0, no composite display.
  put(0, 2);
  put(3, 2);
  put(1, 1);
  put(0, 9);
  if (count > 0) put(0, 8 - count);
  for (std::uint8_t b : {0, 0, 1, 1}) p.push_back(b);
  p.push_back(0x08);  // quantiser_scale_code 1, no extra information
  while (static_cast<int>(p.size()) < bytes) p.push_back(0x55);
  return p;
}

// A minute of the DVD preset (720 x 576 at 25 frames/s, 6 Mbit/s video in
// closed GOPs of 12 with M = 3, 192 kbit/s Layer II audio) from coded
// pictures of constant-rate sizes: each GOP spends exactly its share of the
// rate, I pictures three times and P pictures 1.2 times an average
// picture, and every picture header carries the vbv_delay of a buffer that
// starts 7/8 full. The multiplexer's rate must carry every packet, pack
// header and navigation pack of the stream, and its start must give the
// decoder that first wait, so that no unit arrives after its time stamp
// however long the stream runs; dvdauthor builds a DVD from it.
TEST(ProgramStreamTest, DvdPresetMinuteHasNoUnderflowsAndIsAcceptedByDvdauthor) {
  const SVideoEncoderSettings video;  // the DVD defaults
  ASSERT_EQ(video.horizontalSize, 720);
  ASSERT_EQ(video.bitRate, 6000000);
  ASSERT_EQ(video.gopSize, 12);
  const double average = video.bitRate / 8 / video.frameRate;  // bytes per picture
  // Coding order of a closed GOP (display 0..11): temporal reference, type.
  const int gop[12][2] = {{0, 1}, {3, 2}, {1, 3}, {2, 3}, {6, 2}, {4, 3},
                          {5, 3}, {9, 2}, {7, 3}, {8, 3}, {11, 2}, {10, 3}};
  // The headers the encoder writes before each I picture take a little of
  // the I picture's share.
  const int sizeI = static_cast<int>(3 * average) - 64, sizeP = static_cast<int>(1.2 * average);
  const int sizeB = static_cast<int>((12 * average - 3 * average - 4 * sizeP) / 7);
  const double buffer = video.vbvBufferSize * 16384.0 / 8;  // bytes
  double fullness = buffer * 7 / 8;

  CCollectOutput output;
  CEncoderAudioQueue audio(16, kSlotValues);
  ASSERT_GT(audio.Allocate(), 0);
  auto core = std::make_unique<CMpegEncoderCore>(&audio, nullptr, &output);
  core->SetupVideo(video);
  core->SetupAudio(AudioSettings());
  auto multiplexer = std::make_unique<CProgramMultiplexer>(*core, SMuxSettings::Dvd(video.bitRate, 10));
  CProgramMultiplexer* mux = multiplexer.get();
  core->SetMultiplexer(std::move(multiplexer));
  std::vector<std::string> messages;
  int videoUnderflows = -1, audioUnderflows = -1;
  {
    CMpegEncoder encoder(std::move(core));
    for (int i = 0; i < 60 * 25; ++i) {
      const int temporalReference = gop[i % 12][0], type = gop[i % 12][1];
      const int size = type == 1 ? sizeI : type == 2 ? sizeP : sizeB;
      const int vbvDelay = static_cast<int>(fullness * 8 / video.bitRate * 90000);
      ASSERT_GE(fullness, size);
      fullness += average - size;
      ASSERT_LE(fullness, buffer);
      const auto picture = SyntheticPicture(temporalReference, type, vbvDelay, size);
      ASSERT_EQ(encoder.AddCodedPicture(picture.data(), static_cast<int>(picture.size())), CMpegEncoder::kGoingOn)
          << i;
      const auto slot = ToneSlot(i);
      ASSERT_EQ(encoder.EncodeAudio(reinterpret_cast<const std::uint8_t*>(slot.data()), kSlotValues * 2, false),
                CMpegEncoder::kGoingOn)
          << i;
    }
    encoder.Finish(false);
    messages.assign(mux->Messages().begin(), mux->Messages().end());
    videoUnderflows = mux->VideoUnderflows();
    audioUnderflows = mux->AudioUnderflows();
  }
  EXPECT_EQ(output.ends, 1);
  EXPECT_EQ(videoUnderflows, 0);
  EXPECT_EQ(audioUnderflows, 0);
  for (const auto& m : messages) {
    if (m.find("underflow") != std::string::npos) ADD_FAILURE() << m;
  }
  if (std::system("command -v dvdauthor >/dev/null 2>&1") != 0) GTEST_SKIP() << "dvdauthor not installed";
  const auto file = WriteStream(output.data, "dvd_minute.mpg");
  const auto folder = std::filesystem::temp_directory_path() / "dvd_minute";
  std::filesystem::remove_all(folder);
  const std::string author = "VIDEO_FORMAT=PAL dvdauthor -o '" + folder.string() + "'";
  const std::string log = Capture(author + " -t '" + file.string() + "' 2>&1 && " + author + " -T 2>&1; echo rc=$?");
  EXPECT_NE(log.find("rc=0"), std::string::npos) << log;
  EXPECT_EQ(log.find("ERR:"), std::string::npos) << log;
  EXPECT_NE(log.find("Video pts = 0."), std::string::npos) << log;
  EXPECT_TRUE(std::filesystem::exists(folder / "VIDEO_TS" / "VTS_01_1.VOB")) << log;
  std::filesystem::remove_all(folder);
  std::filesystem::remove(file);
}

// The DVD preset on the encoder's own pictures: 4 s of full-size frames
// coded from raw frames start without an underflow (the decoder is given
// the wait the encoder's buffer model counted on).
TEST(ProgramStreamTest, DvdPresetEncodeStartsWithoutUnderflows) {
  const int width = 720, height = 576, frames = 100;
  const auto& source = enctest::TestSequence(width, height, 50);
  ASSERT_EQ(source.size(), 50u);
  CCollectOutput output;
  CEncoderAudioQueue audio(16, kSlotValues);
  ASSERT_GT(audio.Allocate(), 0);
  CEncoderFrameQueue frameQueue(4, width, height);
  ASSERT_EQ(frameQueue.Allocate(), 4);
  auto core = std::make_unique<CMpegEncoderCore>(&audio, &frameQueue, &output);
  const SVideoEncoderSettings video;  // the DVD defaults
  core->SetupVideo(video);
  core->SetupAudio(AudioSettings());
  auto multiplexer = std::make_unique<CProgramMultiplexer>(*core, SMuxSettings::Dvd(video.bitRate, 10));
  CProgramMultiplexer* mux = multiplexer.get();
  core->SetMultiplexer(std::move(multiplexer));
  std::vector<std::string> messages;
  {
    CMpegEncoder encoder(std::move(core));
    for (int i = 0; i < frames; ++i) {
      const auto& f = source[static_cast<std::size_t>(i % 50)];
      ASSERT_EQ(encoder.SubmitFrame(f.y.data(), f.cb.data(), f.cr.data(), width, width / 2, i),
                CMpegEncoder::kGoingOn)
          << i;
      const auto slot = ToneSlot(i);
      ASSERT_EQ(encoder.EncodeAudio(reinterpret_cast<const std::uint8_t*>(slot.data()), kSlotValues * 2, false),
                CMpegEncoder::kGoingOn)
          << i;
    }
    encoder.Finish(false);
    EXPECT_EQ(mux->VideoUnderflows(), 0);
    EXPECT_EQ(mux->AudioUnderflows(), 0);
    messages.assign(mux->Messages().begin(), mux->Messages().end());
  }
  for (const auto& m : messages) {
    if (m.find("underflow") != std::string::npos) ADD_FAILURE() << m;
  }
  const auto file = WriteStream(output.data, "dvd_encode.mpg");
  const std::string errors = Capture("ffmpeg -v error -i '" + file.string() + "' -f null - 2>&1");
  EXPECT_TRUE(errors.empty()) << errors;
  std::filesystem::remove(file);
}

// The sectors of a DVD program stream as the tests read them: which are
// navigation packs, and the video elementary stream with the sector each
// of its bytes came from.
struct SDvdSectors {
  std::vector<bool> navigation;
  std::vector<std::uint8_t> video;
  std::vector<std::size_t> videoSector;  // per byte of `video`
  std::vector<std::size_t> videoStart;   // per sector: offset of its video payload in `video`
};

SDvdSectors ReadDvdSectors(const std::vector<std::uint8_t>& d) {
  SDvdSectors out;
  for (std::size_t at = 0; at + 2048 <= d.size(); at += 2048) {
    const std::uint8_t* s = d.data() + at;
    const std::size_t sector = at / 2048;
    out.videoStart.push_back(out.video.size());
    const bool systemHeader = s[14] == 0 && s[15] == 0 && s[16] == 1 && s[17] == 0xBB;
    out.navigation.push_back(systemHeader && s[38] == 0 && s[39] == 0 && s[40] == 1 && s[41] == 0xBF);
    std::size_t p = 14;
    if (systemHeader) p += 6 + (static_cast<std::size_t>(s[18]) << 8 | s[19]);
    if (p + 9 > 2048 || s[p] != 0 || s[p + 1] != 0 || s[p + 2] != 1 || s[p + 3] != 0xE0) continue;
    const std::size_t end = std::min<std::size_t>(2048, p + 6 + (static_cast<std::size_t>(s[p + 4]) << 8 | s[p + 5]));
    for (std::size_t i = p + 9 + s[p + 8]; i < end; ++i) {
      out.video.push_back(s[i]);
      out.videoSector.push_back(sector);
    }
  }
  return out;
}

// Every GOP of a DVD program stream opens a VOBU: as many navigation
// packs as GOPs, and each GOP's first bytes (the sequence header our
// encoder writes before each I picture, then the GOP header) start the
// first video packet after a navigation pack, with only audio or padding
// sectors between them.
void ExpectEveryGopOpensAVobu(const std::vector<std::uint8_t>& data, int gops) {
  const SDvdSectors sectors = ReadDvdSectors(data);
  const auto& v = sectors.video;
  std::vector<std::size_t> sequenceHeaders, gopHeaders;
  for (std::size_t i = 0; i + 3 < v.size(); ++i) {
    if (v[i] != 0 || v[i + 1] != 0 || v[i + 2] != 1) continue;
    if (v[i + 3] == 0xB3) sequenceHeaders.push_back(i);
    if (v[i + 3] == 0xB8) gopHeaders.push_back(i);
  }
  EXPECT_EQ(static_cast<int>(sequenceHeaders.size()), gops);
  ASSERT_EQ(gopHeaders.size(), sequenceHeaders.size());
  for (std::size_t g = 0; g < gopHeaders.size(); ++g) {
    EXPECT_EQ(sectors.videoSector[gopHeaders[g]], sectors.videoSector[sequenceHeaders[g]]) << "GOP " << g;
  }
  int navigationPacks = 0;
  for (bool n : sectors.navigation) navigationPacks += n;
  EXPECT_EQ(navigationPacks, gops);
  for (std::size_t g = 0; g < sequenceHeaders.size(); ++g) {
    const std::size_t at = sequenceHeaders[g];
    const std::size_t sector = sectors.videoSector[at];
    EXPECT_EQ(sectors.videoStart[sector], at) << "GOP " << g << " starts inside the packet of sector " << sector;
    std::size_t before = sector;
    while (before > 0 && sectors.videoStart[before - 1] == sectors.videoStart[before] && !sectors.navigation[before - 1]) {
      --before;
    }
    EXPECT_TRUE(before > 0 && sectors.navigation[before - 1]) << "GOP " << g << " at sector " << sector;
  }
}

// A flat colour coded by ffmpeg (GOPs of 15, two B pictures between
// references): its P and B pictures are a few hundred bytes, so a whole
// GOP after its I picture can pass in one sector. Multiplexed with the DVD
// preset, every GOP still opens a VOBU: a navigation pack, then a video
// packet that starts with the GOP's sequence and GOP headers.
TEST(ProgramStreamTest, FlatColourGopsEachOpenWithANavigationPack) {
  struct SCase {
    const char* name;
    bool ntsc;
  } cases[] = {{"ntsc", true}, {"pal", false}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto elementary = std::filesystem::temp_directory_path() / (std::string("flat_") + c.name + ".m2v");
    const std::string command = std::string("ffmpeg -v error -y -f lavfi -i color=c=blue:s=720x") +
                                (c.ntsc ? "480:r=30000/1001" : "576:r=25") +
                                " -t 5 -c:v mpeg2video -b:v 6M -maxrate 8M -bufsize 1835k -g 15 -bf 2 -f mpeg2video '" +
                                elementary.string() + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<std::uint8_t> stream;
    {
      std::ifstream in(elementary, std::ios::binary);
      stream.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const auto pictures = SplitPictures(stream);
    ASSERT_GE(pictures.size(), 100u);
    int iPictures = 0, smallPictures = 0;
    for (const auto& p : pictures) {
      ASSERT_GE(p.size(), 6u);
      const int type = (p[5] >> 3) & 7;
      iPictures += type == 1;
      smallPictures += type != 1 && p.size() < 600;
    }
    ASSERT_GE(iPictures, 8);
    ASSERT_EQ(smallPictures, static_cast<int>(pictures.size()) - iPictures) << "every P and B picture is small";

    SVideoEncoderSettings video;  // the DVD defaults, at the file's size and rate
    video.verticalSize = c.ntsc ? 480 : 576;
    video.frameRateCode = c.ntsc ? 4 : 3;
    video.frameRate = c.ntsc ? 30000.0 / 1001 : 25.0;
    video.gopSize = 15;
    CCollectOutput output;
    CEncoderAudioQueue audio(16, kSlotValues);
    ASSERT_GT(audio.Allocate(), 0);
    auto core = std::make_unique<CMpegEncoderCore>(&audio, nullptr, &output);
    core->SetupVideo(video);
    core->SetupAudio(AudioSettings());
    core->SetMultiplexer(std::make_unique<CProgramMultiplexer>(*core, SMuxSettings::Dvd(video.bitRate, 10)));
    {
      CMpegEncoder encoder(std::move(core));
      int slots = 0;  // of 1/25 s each
      for (std::size_t i = 0; i < pictures.size(); ++i) {
        const auto& p = pictures[i];
        ASSERT_EQ(encoder.AddCodedPicture(p.data(), static_cast<int>(p.size())), CMpegEncoder::kGoingOn) << i;
        for (; slots < (static_cast<double>(i) + 1) / video.frameRate * 25; ++slots) {
          const auto slot = ToneSlot(slots);
          ASSERT_EQ(encoder.EncodeAudio(reinterpret_cast<const std::uint8_t*>(slot.data()), kSlotValues * 2, false),
                    CMpegEncoder::kGoingOn);
        }
      }
      encoder.Finish(false);
    }

    ExpectEveryGopOpensAVobu(output.data, iPictures);
    std::filesystem::remove(elementary);
  }
}

// Video CD conventions: 2324-byte sectors, two padding sectors whose system
// headers name one stream each, buffer fields in every packet.
TEST(ProgramStreamTest, VideoCdSectorsAndOpeningPaddingSectors) {
  SFlowRun run;
  SMuxSettings mux = SMuxSettings::VideoCd(1150000, 10);
  RunFlow(run, mux, 1, 352, 288, 25);
  ASSERT_GT(run.output.writes.size(), 3u);
  for (std::size_t i = 0; i + 1 < run.output.writes.size(); ++i) EXPECT_EQ(run.output.writes[i], 2324) << i;
  const auto& d = run.output.data;
  // Sector 0: pack, system header naming the video stream only, padding.
  EXPECT_EQ(d[12 + 3], 0xBB);
  EXPECT_EQ(d[12 + 5], 9);
  EXPECT_EQ(d[12 + 12], 0xE0);
  EXPECT_EQ(d[12 + 15 + 3], 0xBE);
  // Sector 1: the system header names the audio stream only.
  EXPECT_EQ(d[2324 + 12 + 12], 0xC0);
  const auto file = WriteStream(d, "flow_vcd.mpg");
  const std::string probe = Probe(file);
  EXPECT_NE(probe.find("codec_name=mpeg1video"), std::string::npos) << probe;
  EXPECT_NE(probe.find("codec_name=mp2"), std::string::npos) << probe;
  const std::string errors = Capture("ffmpeg -v error -i '" + file.string() + "' -f null - 2>&1");
  EXPECT_TRUE(errors.empty()) << errors;
}

TEST(ProgramStreamTest, FinishMidwayKeepsTheStreamGoing) {
  SFlowRun run;
  SMuxSettings mux;
  mux.muxType = 2;
  mux.videoBitRate = 1500000;
  mux.audioBitRateIndex = 10;
  RunFlow(run, mux, 2, 352, 288, 24, true);
  const auto file = WriteStream(run.output.data, "flow_finish.mpg");
  const std::string probe = Probe(file);
  EXPECT_NEAR(ProbeDuration(probe), 24 / 25.0, 0.15) << probe;
  const std::string errors = Capture("ffmpeg -v error -i '" + file.string() + "' -f null - 2>&1");
  EXPECT_TRUE(errors.empty()) << errors;
  // Type 2 ends with the bare end code.
  const auto& d = run.output.data;
  ASSERT_GE(d.size(), 4u);
  EXPECT_EQ(d[d.size() - 1], 0xB9);
  EXPECT_EQ(run.output.writes.back(), 4);
}

TEST(ProgramStreamTest, RefusedSettings) {
  CMpegEncoderCore core;
  SMuxSettings zero;
  zero.videoBitRate = 1e6;
  zero.muxRateFactor = 0;
  EXPECT_THROW(CProgramMultiplexer(core, zero), std::invalid_argument);
  SMuxSettings big = zero;
  big.muxRateFactor = 1;
  big.sectorSize = 4090;
  big.zeroStuffing = 1;
  EXPECT_THROW(CProgramMultiplexer(core, big), std::invalid_argument);
  SMuxSettings noAudioRate = big;
  noAudioRate.sectorSize = 2048;
  noAudioRate.audioBitRateIndex = 15;
  EXPECT_THROW(CProgramMultiplexer(core, noAudioRate), std::invalid_argument);
}

// A multiplexer fed by hand: units and ring bytes go straight into the core.
struct SHandFed {
  CCollectOutput output;
  CMpegEncoderCore core{nullptr, nullptr, &output};
  void AddVideo(int size, int type, double dtsSeconds, double ptsSeconds) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size), 0x33);
    core.GetVideoBuffer()->WriteBytes(size, bytes.data());
    core.QueueVideoUnit(size, type, MakeTimecode(dtsSeconds * 27e6), MakeTimecode(ptsSeconds * 27e6));
  }
  void AddAudio(int size, double ptsSeconds) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size), 0x44);
    core.GetAudioBuffer()->WriteBytes(size, bytes.data());
    core.QueueAudioUnit(size, MakeTimecode(ptsSeconds * 27e6));
  }
};

TEST(ProgramMultiplexerTest, PayloadsAndRates) {
  struct SCase {
    int type, sectorSize, everyPack, videoPayload, audioPayload;
  } cases[] = {
      {1, 2324, 0, 2294, 2279},
      {2, 2048, 0, 2012, 2017},
      {0, 2048, 1, 2000, 2005},
      {2, 2048, 1, 1994, 1999},
  };
  for (const SCase& c : cases) {
    SHandFed fed;
    SMuxSettings s;
    s.muxType = c.type;
    s.sectorSize = c.sectorSize;
    s.systemHeaderEveryPack = c.everyPack;
    s.zeroStuffing = c.type == 1 ? 1 : 0;
    s.videoBitRate = 1152000;
    s.audioBitRateIndex = 10;
    CProgramMultiplexer mux(fed.core, s);
    fed.AddVideo(30000, 1, 0, 0.04);
    fed.AddAudio(576, 0.04);
    ASSERT_EQ(mux.Start(), 1);
    EXPECT_EQ(mux.VideoPayload(), c.videoPayload);
    EXPECT_EQ(mux.AudioPayload(), c.audioPayload);
    // Mux rate in units of 50 bytes/s covering both rates and the headers.
    const double total = 1152000 / 8 + 192000 / 8;
    EXPECT_GE(mux.MuxBytesPerSecond(), total * c.sectorSize / (c.videoPayload * 1.0));
    EXPECT_EQ(mux.MuxBytesPerSecond() % 50, 0);
    EXPECT_NEAR(mux.TicksPerSector(), 27e6 / (mux.MuxBytesPerSecond() / c.sectorSize), 1e-6);
    // Every sector keeps the sector size, also with a system header in
    // every pack.
    fed.AddVideo(30000, 2, 0.04, 0.16);
    for (int i = 0; i < 10; ++i) ASSERT_EQ(mux.WriteSector(), 1);
    for (std::size_t i = 0; i < fed.output.writes.size(); ++i) {
      EXPECT_EQ(fed.output.writes[i], c.sectorSize) << c.type << " " << i;
    }
  }
}

// The DVD preset's rate is a whole number of sectors a second that carries
// both streams in packets of their payloads plus, for every GOP (12
// pictures at 25 a second), a navigation pack and the packet cut short
// before the I picture.
TEST(ProgramMultiplexerTest, DvdPresetRateCoversItsOwnSectors) {
  struct SCase {
    double videoBitRate;
    int audioIndex;
  } cases[] = {{6000000, 10}, {8000000, 14}, {3500000, 8}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.videoBitRate);
    SHandFed fed;
    CProgramMultiplexer mux(fed.core, SMuxSettings::Dvd(c.videoBitRate, c.audioIndex));
    fed.AddVideo(30000, 1, 0, 0.04);
    fed.AddAudio(576, 0.04);
    ASSERT_EQ(mux.Start(), 1);
    const int audioKbits[] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
    const double gops = 25.0 / 12;
    const double needed = c.videoBitRate / 8 / mux.VideoPayload() +
                          audioKbits[c.audioIndex] * 125.0 / mux.AudioPayload() + 2 * gops;
    const int sectors = mux.MuxBytesPerSecond() / 2048;
    EXPECT_GE(sectors, needed);
    EXPECT_LT(sectors, needed + 1);
    EXPECT_EQ(mux.MuxBytesPerSecond(), mux.MuxRate() * 50);
    EXPECT_DOUBLE_EQ(mux.TicksPerSector(), 27e6 / sectors);
  }
}

// GOPs whose P and B pictures are small: each GOP still opens with a
// navigation pack right before its I picture, also when none of its
// sectors starts inside a P or B picture, and when its pictures after the
// I picture run on past a sector into the next GOP.
TEST(ProgramMultiplexerTest, DvdPresetOpensEveryGopOfSmallPicturesWithANavigationPack) {
  struct SCase {
    const char* name;
    int iSize, otherSize, others;
  } cases[] = {
      {"P and B pictures within the I picture's last sector", 3000, 40, 11},
      {"P and B pictures running past a sector", 3000, 300, 14},
      {"a whole GOP within a sector", 500, 40, 5},
  };
  constexpr int kGops = 5;
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    SHandFed fed;
    CProgramMultiplexer mux(fed.core, SMuxSettings::Dvd(6000000, 10));
    int picture = 0;
    for (int g = 0; g < kGops; ++g) {
      // The I picture opens with a sequence header and a GOP header.
      std::vector<std::uint8_t> bytes(static_cast<std::size_t>(c.iSize), 0x33);
      const std::uint8_t headers[] = {0, 0, 1, 0xB3, 0x33, 0x33, 0, 0, 1, 0xB8};
      std::copy(std::begin(headers), std::end(headers), bytes.begin());
      fed.core.GetVideoBuffer()->WriteBytes(c.iSize, bytes.data());
      const double dts = picture++ / 25.0;
      fed.core.QueueVideoUnit(c.iSize, 1, MakeTimecode(dts * 27e6), MakeTimecode((dts + 0.12) * 27e6));
      for (int k = 0; k < c.others; ++k, ++picture) {
        fed.AddVideo(c.otherSize, k % 3 == 0 ? 2 : 3, picture / 25.0, picture / 25.0 + 0.04);
      }
    }
    for (int a = 0; a < 10; ++a) fed.AddAudio(576, 0.04 + a * 0.024);
    ASSERT_EQ(mux.Start(), 1);
    for (int sectors = 0; mux.WriteSector() == 1;) ASSERT_LT(++sectors, 1000);
    ExpectEveryGopOpensAVobu(fed.output.data, kGops);
  }
}

TEST(ProgramMultiplexerTest, EndsWhenBothStreamsRunDry) {
  SHandFed fed;
  SMuxSettings s;
  s.videoBitRate = 1e6;
  s.muxType = 3;
  CProgramMultiplexer mux(fed.core, s);
  fed.AddVideo(3000, 1, 0, 0.04);
  fed.AddAudio(576, 0.04);
  ASSERT_EQ(mux.Start(), 1);
  int sectors = 0;
  while (mux.WriteSector() == 1) ASSERT_LT(++sectors, 100);
  EXPECT_TRUE(mux.IsEnded());
  EXPECT_EQ(fed.output.ends, 1);
  // Type 3: the last sector is a full sector ending with the end code, and
  // PES headers carry original_or_copy.
  const auto& d = fed.output.data;
  EXPECT_EQ(fed.output.writes.back(), 2048);
  EXPECT_EQ(d[d.size() - 1], 0xB9);
  bool sawOriginal = false;
  for (std::size_t i = 0; i + 6 < d.size(); ++i) {
    if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1 && d[i + 3] == 0xE0) sawOriginal = d[i + 6] == 0x81;
  }
  EXPECT_TRUE(sawOriginal);
  bool ended = false;
  for (const std::string& m : mux.Messages()) ended |= m.rfind("Reached end of data", 0) == 0;
  EXPECT_TRUE(ended);
}

TEST(ProgramMultiplexerTest, StartFailsWithoutUnits) {
  SHandFed fed;
  SMuxSettings s;
  s.videoBitRate = 1e6;
  CProgramMultiplexer mux(fed.core, s);
  fed.AddVideo(3000, 1, 0, 0.04);
  EXPECT_EQ(mux.Start(), 0);
  EXPECT_TRUE(mux.IsEnded());
  EXPECT_EQ(mux.Messages().front(), "MPEGEnc: Unable to get first audio info.");
  EXPECT_EQ(fed.output.ends, 1);
}

// A long stream whose video is always late formats an underflow line for
// every picture; the multiplexer keeps the count of the lines and only the
// last ones.
TEST(ProgramMultiplexerTest, DiagnosticLinesStayBoundedOverALongUnderflowingStream) {
  SHandFed fed;
  SMuxSettings s;
  s.videoBitRate = 4e6;
  CProgramMultiplexer mux(fed.core, s);
  // Every picture is due at once: each one that starts a packet underflows.
  constexpr int kPictures = 6000;
  int added = 0;
  const auto fill = [&] {
    while (added < kPictures && fed.core.GetVideoUnitCount() < 300) {
      fed.AddVideo(2500, 2, 0, 0);
      ++added;
    }
  };
  fill();
  fed.AddAudio(576, 0.04);
  ASSERT_EQ(mux.Start(), 1);
  int sectors = 0;
  while (!mux.IsEnded()) {
    fill();
    mux.LoadCurrentUnits();
    if (mux.WriteSector() != 1) break;
    ASSERT_LT(++sectors, 4 * kPictures);
  }
  EXPECT_TRUE(mux.IsEnded());
  EXPECT_EQ(added, kPictures);
  EXPECT_GE(mux.VideoUnderflows(), kPictures - 2);
  EXPECT_LE(mux.Messages().size(), CProgramMultiplexer::kKeptMessages);
  // The count covers every line: the three rate lines, an underflow line
  // per underflow, the end of data, the two totals and the packet count.
  EXPECT_EQ(mux.MessageCount(), 3 + mux.VideoUnderflows() + mux.AudioUnderflows() + 1 + 1 +
                                    (mux.AudioUnderflows() > 0 ? 1 : 0) + 1);
  // The last lines are kept: the totals and the packet count close them.
  const auto& kept = mux.Messages();
  ASSERT_FALSE(kept.empty());
  EXPECT_EQ(kept.back(), "  " + std::to_string(mux.SectorsWritten()) + " packets written.");
  const std::string total = " " + std::to_string(mux.VideoUnderflows()) + " video underflows";
  EXPECT_NE(std::find(kept.begin(), kept.end(), total), kept.end()) << total;
}

TEST(ProgramMultiplexerTest, PolicyTwoStampsOnlyIPictures) {
  SHandFed fed;
  SMuxSettings s;
  s.videoBitRate = 4e6;
  s.timestampPolicy = 2;
  CProgramMultiplexer mux(fed.core, s);
  fed.AddVideo(3000, 1, 0.0, 0.12);
  for (int i = 1; i < 6; ++i) fed.AddVideo(3000, i % 3 == 0 ? 2 : 3, i * 0.04, i * 0.04 + 0.04);
  fed.AddAudio(576, 0.04);
  ASSERT_EQ(mux.Start(), 1);
  while (mux.WriteSector() == 1) {
  }
  const auto& d = fed.output.data;
  int stamped = 0;
  for (std::size_t i = 0; i + 8 < d.size(); ++i) {
    if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1 && d[i + 3] == 0xE0 && (d[i + 7] >> 6) != 0) ++stamped;
  }
  EXPECT_EQ(stamped, 1);
}

// Flow: time stamps of coded audio frames, the audio reserve, refusals.
TEST(EncoderFlowTest, CodedAudioFramePts) {
  CCollectOutput out;
  CMpegEncoderCore core(nullptr, nullptr, &out);
  core.SetupAudio(AudioSettings());
  core.SetVideoFrameRate(25);
  std::vector<std::uint8_t> frame(576, 0);
  frame[0] = 0xFF, frame[1] = 0xFD, frame[2] = 0xA4, frame[3] = 0x00;  // Layer II 192 kbit/s 48 kHz
  for (int k = 0; k < 3; ++k) ASSERT_EQ(core.EncodeAudio(frame.data(), 576, true), 1);
  AudioUnit unit;
  for (int k = 0; k < 3; ++k) {
    ASSERT_TRUE(core.PopAudioUnit(&unit));
    EXPECT_EQ(unit.size, 576);
    EXPECT_DOUBLE_EQ(TimecodeToTicks(unit.pts), k * 1152 / 48.0 * 27000 + 1080000);
  }
}

TEST(EncoderFlowTest, AudioReserveAndFirstSlot) {
  CCollectOutput out;
  CEncoderAudioQueue queue(8, 2304);
  queue.Allocate();
  CMpegEncoderCore core(&queue, nullptr, &out);
  core.SetupAudio(AudioSettings());
  std::vector<std::int16_t> slot(2304, 100);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(slot.data());
  // The first slot is only stored.
  EXPECT_EQ(core.EncodeAudio(bytes, 4608, false), 1);
  EXPECT_EQ(core.GetAudioUnitCount(), 0);
  // 2304 + 1 values wait: one frame.
  EXPECT_EQ(core.EncodeAudio(bytes, 2, false), 1);
  EXPECT_EQ(core.GetAudioUnitCount(), 1);
  // Exactly 2304 values wait after that frame... plus the rest of the slot.
  EXPECT_EQ(queue.GetAvailable(), 2304 * 2 - 2304);
  // A slot larger than the queue's slot is refused.
  std::vector<std::int16_t> big(2305, 0);
  EXPECT_EQ(core.EncodeAudio(reinterpret_cast<const std::uint8_t*>(big.data()), 4610, false), CMpegEncoderCore::kRefused);
}

TEST(EncoderFlowTest, FullQueueRefusesInsteadOfOverwriting) {
  CCollectOutput out;
  CEncoderAudioQueue queue(4, 1000);
  queue.Allocate();
  CMpegEncoderCore core(&queue, nullptr, &out);
  core.SetupAudio(AudioSettings());
  // Without the audio-accepted flag nothing is encoded from the first slot;
  // fill the unit list so that frames cannot leave the queue.
  AudioUnit dummy;
  for (int i = 0; i < CUnitList<AudioUnit>::kCapacity; ++i) core.QueueAudioUnit(1, dummy.pts);
  std::vector<std::int16_t> slot(1000, 7);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(slot.data());
  int accepted = 0;
  for (int i = 0; i < 6; ++i) accepted += core.EncodeAudio(bytes, 2000, false) != CMpegEncoderCore::kRefused;
  EXPECT_EQ(accepted, 3);
  EXPECT_EQ(queue.GetAvailable(), 3000);
  // The refused frames left nothing in the audio ring.
  EXPECT_EQ(core.GetAudioBuffer()->GetFillLevel(), 0);
  std::vector<std::uint8_t> coded(576, 0);
  EXPECT_EQ(core.EncodeAudio(coded.data(), 576, true), CMpegEncoderCore::kRefused);
  EXPECT_EQ(core.GetAudioBuffer()->GetFillLevel(), 0);
}

TEST(EncoderFlowTest, CodedPicturesGetHeadersAndStamps) {
  const auto& pictures = TestPictures(2, 176, 144, 13);
  CCollectOutput out;
  CMpegEncoderCore core(nullptr, nullptr, &out);
  core.SetupVideo(VideoSettings(2, 176, 144));
  for (const auto& p : pictures) ASSERT_EQ(core.AddCodedPicture(p.data(), static_cast<int>(p.size())), 1);
  core.Finish(false);
  // Finish without a started multiplexer keeps the units.
  ASSERT_EQ(core.GetVideoUnitCount(), 13);
  ASSERT_EQ(core.AddCodedPicture(pictures[0].data(), static_cast<int>(pictures[0].size())), 1);
  CElementaryStreamBuffer* ring = core.GetVideoBuffer();
  const std::uint8_t* bytes = nullptr;
  const auto n = ring->Read(ring->GetFillLevel(), &bytes);
  const std::vector<std::uint8_t> stream(bytes, bytes + n);
  // GOP headers: the first closed, the one after Finish(false) broken link.
  std::vector<int> gopFlags;
  for (std::size_t i = 0; i + 7 < stream.size(); ++i) {
    if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1 && stream[i + 3] == 0xB8) {
      gopFlags.push_back((stream[i + 7] >> 5) & 3);  // closed_gop, broken_link
    }
  }
  ASSERT_EQ(gopFlags.size(), 3u);
  EXPECT_EQ(gopFlags[0], 2);
  EXPECT_EQ(gopFlags[1], 0);
  EXPECT_EQ(gopFlags[2], 1);
  // Units sum to the stream; I, P, B, B ... with DTS one period apart.
  std::int64_t total = 0;
  VideoUnit u;
  std::vector<VideoUnit> units;
  while (core.PopVideoUnit(&u)) units.push_back(u), total += u.size;
  EXPECT_EQ(total, static_cast<std::int64_t>(stream.size()));
  EXPECT_EQ(units[0].pictureType, 1);
  EXPECT_EQ(units[1].pictureType, 2);
  EXPECT_EQ(units[2].pictureType, 3);
  EXPECT_DOUBLE_EQ(TimecodeToTicks(units[1].dts) - TimecodeToTicks(units[0].dts), 27e6 / 25);
  // I(0) P(3) B(1): the P picture is shown three periods after its GOP start.
  EXPECT_DOUBLE_EQ(TimecodeToTicks(units[1].pts), 4 * 27e6 / 25 + 0 * 27e6 / 25);
  EXPECT_EQ(core.AddCodedPicture(stream.data() + 1, 5), CMpegEncoderCore::kRefused);
}

TEST(EncoderFlowTest, FullVideoListRefusesThePictureWhole) {
  const auto& pictures = TestPictures(2, 176, 144, 13);
  CCollectOutput out;
  CMpegEncoderCore core(nullptr, nullptr, &out);
  core.SetupVideo(VideoSettings(2, 176, 144));
  for (int i = 0; i < CUnitList<VideoUnit>::kCapacity; ++i) core.QueueVideoUnit(1, 1, MuxTimecode{}, MuxTimecode{});
  const double bits = core.VideoWriter().GetBitCount();
  EXPECT_EQ(core.AddCodedPicture(pictures[0].data(), static_cast<int>(pictures[0].size())), CMpegEncoderCore::kRefused);
  EXPECT_EQ(core.GetVideoBuffer()->GetFillLevel(), 0);
  EXPECT_EQ(core.VideoWriter().GetBitCount(), bits);
  EXPECT_EQ(core.earlierFrames, 0);
}

TEST(EncoderFlowTest, TimingReportWithoutTimeHasNoRate) {
  CMpegEncoderCore core;
  const auto lines = core.TimingReport();
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(lines[0], "ME Time(ms): 0\r\n");
  EXPECT_EQ(lines[10], "Total time(ms): 0\r\n");
  EXPECT_EQ(lines[12], "Encode FPS:0.000000\r\n");
}


// Whether `d` holds a packet of stream `id` (a start code and the id).
bool HoldsStream(const std::vector<std::uint8_t>& d, int id) {
  for (std::size_t i = 0; i + 3 < d.size(); ++i) {
    if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1 && d[i + 3] == id) return true;
  }
  return false;
}

// The bytes the video packets of a program stream carry, walked packet by
// packet from pack to pack.
std::size_t VideoPayloadBytes(const std::vector<std::uint8_t>& d, bool mpeg1) {
  std::size_t total = 0, i = 0;
  while (i + 6 <= d.size() && d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1) {
    const int id = d[i + 3];
    if (id == 0xB9) break;
    if (id == 0xBA) {
      i += mpeg1 ? 12 : 14 + (d[i + 13] & 7);
      continue;
    }
    const std::size_t length = static_cast<std::size_t>(d[i + 4] << 8 | d[i + 5]);
    if (id == 0xE0) {
      std::size_t header = 0;
      if (!mpeg1) {
        header = 3 + d[i + 8];
      } else {
        std::size_t k = i + 6;
        while (d[k] == 0xFF) ++k;
        if ((d[k] & 0xC0) == 0x40) k += 2;
        k += (d[k] & 0xF0) == 0x30 ? 10 : (d[k] & 0xF0) == 0x20 ? 5 : 1;
        header = k - (i + 6);
      }
      total += length - header;
    }
    i += 6 + length;
  }
  return total;
}

// A stream with its audio absent starts from video alone, counts no sound
// in its rate, describes the video alone in its system headers (audio_bound
// 0; the DVD navigation pack keeps its layout) and writes whole sectors
// until the video runs dry.
TEST(ProgramMultiplexerTest, AudioAbsentStreamStartsAndEndsWithVideoAlone) {
  struct SCase {
    const char* name;
    int type, sectorSize, everyPack;
  } cases[] = {
      {"MPEG-1, a system header in every pack", 0, 2048, 1},
      {"Video CD", 1, 2324, 0},
      {"MPEG-2", 2, 2048, 0},
      {"MPEG-2, a system header in every pack", 2, 2048, 1},
      {"DVD", 4, 2048, 0},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    SMuxSettings s = c.type == 4 ? SMuxSettings::Dvd(3000000, 10) : c.type == 1 ? SMuxSettings::VideoCd(1150000, 10)
                                                                                 : SMuxSettings{};
    s.muxType = c.type;
    s.sectorSize = c.sectorSize;
    s.systemHeaderEveryPack = c.everyPack;
    s.videoBitRate = c.type == 4 ? 3000000 : 1150000;
    SHandFed withAudio;
    CProgramMultiplexer sounding(withAudio.core, s);
    withAudio.AddVideo(3000, 1, 0, 0.04);
    withAudio.AddAudio(576, 0.04);
    ASSERT_EQ(sounding.Start(), 1);

    s.audioAbsent = 1;
    s.audioBitRateIndex = 15;  // not looked at without sound
    SHandFed fed;
    CProgramMultiplexer mux(fed.core, s);
    for (int k = 0; k < 30; ++k) fed.AddVideo(k % 12 == 0 ? 9000 : 2500, k % 12 == 0 ? 1 : 2, k / 25.0, k / 25.0 + 0.04);
    ASSERT_EQ(mux.Start(), 1);
    EXPECT_LT(mux.MuxBytesPerSecond(), sounding.MuxBytesPerSecond());
    EXPECT_GE(mux.MuxBytesPerSecond() / c.sectorSize, s.videoBitRate / 8 / mux.VideoPayload());
    int sectors = 0;
    while (mux.WriteSector() == 1) ASSERT_LT(++sectors, 1000);
    EXPECT_TRUE(mux.IsEnded());
    EXPECT_EQ(fed.output.ends, 1);
    EXPECT_EQ(mux.VideoUnderflows(), 0);
    bool ended = false;
    for (const std::string& m : mux.Messages()) ended |= m.rfind("Reached end of data", 0) == 0;
    EXPECT_TRUE(ended);
    const auto& w = fed.output.writes;
    ASSERT_GT(w.size(), 10u);
    const bool endCodeAlone = c.type == 0 || c.type == 2;
    for (std::size_t i = 0; i + (endCodeAlone ? 1 : 0) < w.size(); ++i) EXPECT_EQ(w[i], c.sectorSize) << i;
    const auto& d = fed.output.data;
    EXPECT_FALSE(HoldsStream(d, 0xC0));
    EXPECT_FALSE(HoldsStream(d, 0xBD));
    // Each video byte went out once: the payloads of the video packets.
    EXPECT_EQ(VideoPayloadBytes(d, c.type <= 1), 3u * 9000 + 27u * 2500);
    // The system headers.
    int headers = 0;
    for (std::size_t i = 0; i + 24 < d.size(); ++i) {
      if (d[i] != 0 || d[i + 1] != 0 || d[i + 2] != 1 || d[i + 3] != 0xBB) continue;
      ++headers;
      EXPECT_EQ(d[i + 9] >> 2, 0) << "audio_bound at " << i;
      if (c.type == 4) {
        EXPECT_EQ(i % 2048, 14u);
        EXPECT_EQ(d[i + 5], 0x12);  // the navigation pack's layout kept
      } else {
        EXPECT_EQ(d[i + 5], 9);
        EXPECT_EQ(d[i + 12], 0xE0);
      }
    }
    EXPECT_GE(headers, 1);
    if (c.everyPack) {
      EXPECT_EQ(headers, static_cast<int>(w.size()) - (endCodeAlone ? 1 : 0));
    }
    if (c.type == 1) {
      EXPECT_EQ(headers, 1);
    }
  }
}

// Pictures alone through the encoder core with the audio absent: sectors
// go out while the pictures come, and ffprobe reads back every picture.
TEST(ProgramStreamTest, AudioAbsentPicturesAloneBecomeAStream) {
  struct SCase {
    const char* name;
    int mpegVersion;
    SMuxSettings mux;
  } cases[] = {
      {"DVD", 2, SMuxSettings::Dvd(1500000, 10)},
      {"Video CD", 1, SMuxSettings::VideoCd(1150000, 10)},
      {"MPEG-2", 2, SMuxSettings{}},
  };
  constexpr int kFrames = 50;
  for (SCase& c : cases) {
    SCOPED_TRACE(c.name);
    c.mux.videoBitRate = 1500000;
    c.mux.audioAbsent = 1;
    const auto& pictures = TestPictures(c.mpegVersion, 352, 288, kFrames);
    ASSERT_EQ(static_cast<int>(pictures.size()), kFrames);
    CCollectOutput output;
    auto core = std::make_unique<CMpegEncoderCore>(nullptr, nullptr, &output);
    core->SetupVideo(VideoSettings(c.mpegVersion, 352, 288));
    auto multiplexer = std::make_unique<CProgramMultiplexer>(*core, c.mux);
    CProgramMultiplexer* muxView = multiplexer.get();
    core->SetMultiplexer(std::move(multiplexer));
    std::size_t writtenMidway = 0;
    {
      CMpegEncoder encoder(std::move(core));
      for (int i = 0; i < kFrames; ++i) {
        const auto& p = pictures[static_cast<std::size_t>(i)];
        ASSERT_EQ(encoder.AddCodedPicture(p.data(), static_cast<int>(p.size())), CMpegEncoder::kGoingOn) << i;
        if (i == kFrames / 2) writtenMidway = output.data.size();
      }
      encoder.Finish(false);
      EXPECT_EQ(muxView->VideoUnderflows(), 0);
    }
    EXPECT_GT(writtenMidway, 0u);
    const auto file = WriteStream(output.data, "flow_video_only.mpg");
    const std::string probe = Probe(file);
    EXPECT_NE(probe.find(c.mpegVersion == 1 ? "codec_name=mpeg1video" : "codec_name=mpeg2video"), std::string::npos)
        << probe;
    EXPECT_EQ(probe.find("codec_type=audio"), std::string::npos) << probe;
    const std::string count = Capture("ffprobe -v error -count_frames -select_streams v -show_entries "
                                      "stream=nb_read_frames -of csv=p=0 '" + file.string() + "' 2>&1");
    EXPECT_EQ(std::atoi(count.c_str()), kFrames) << count;
    const std::string errors = Capture("ffmpeg -v error -i '" + file.string() + "' -f null - 2>&1");
    EXPECT_TRUE(errors.empty()) << errors;
    std::filesystem::remove(file);
  }
}

}  // namespace
