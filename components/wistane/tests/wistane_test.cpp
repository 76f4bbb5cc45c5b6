// The transcoder server on real DVD-Video VOBs (the fixture disc made with
// ffmpeg and dvdauthor): VOBUs come back smaller with the same pictures and
// times, ffmpeg decodes them, and the pictures stay close to the source's;
// and the shrinking DVD-Video copy, which creates the transcoder by class
// id, writes a smaller disc that libdvdread and ffprobe read whole.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdio.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "components/wistane/vobu_transcoder.h"
#include "idl/wistane.h"
#include "libs/copyengine/dvdvideo/tests/dvdvideo_fixture.h"
#include "dvdformat/ifo/tests/dvdread_view.h"
#include "dvdformat/ifo/tests/ifo_test_disc.h"
#include "platform/com/com_runtime.h"
#include "testing/server_module.h"
#include "testing/test_support.h"

namespace {

namespace fs = std::filesystem;
using corvala::testing::FileText;
using corvala::testing::IfoMenuDisc;
using Codes = std::vector<std::uint32_t>;
constexpr std::size_t kSector = 2048;
// The lowest luma PSNR a picture of a copy shrunk to 60 % may have (the
// fixture's pictures are already coded at a low rate).
constexpr double kPsnrFloor = 27.0;

void LoadTranscoderServer() {
  static const bool loaded = LoadRegisteredServer(CORVALA_WISTANE_SERVER) != nullptr;
  ASSERT_TRUE(loaded) << "wistane.so could not be loaded and registered";
}

std::string Output(const std::string& command) {
  std::string text;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char chunk[4096];
    std::size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) text.append(chunk, n);
    ::pclose(pipe);
  }
  return text;
}

std::string Quote(const fs::path& path) { return "'" + path.string() + "'"; }

// What ffmpeg makes of a program stream: the display times of the video
// pictures it decodes and their luma planes.
struct SDecoded {
  std::vector<double> times;    // the picture's own time stamp, NaN without one
  std::vector<double> guessed;  // ffmpeg's time for it (its own or from those before)
  std::string luma;
  int width = 0, height = 0;
};

SDecoded Decode(const fs::path& file) {
  SDecoded decoded;
  const std::string size = Output("ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 " +
                                  Quote(file));
  std::sscanf(size.c_str(), "%d,%d", &decoded.width, &decoded.height);
  // One line a picture: its time stamp, or N/A for a picture whose packet
  // carries the time of an earlier one (several pictures began in it).
  std::string times = Output("ffprobe -v error -select_streams v:0 -show_entries frame=pts_time,best_effort_timestamp_time -of csv=p=0 " +
                             Quote(file));
  for (std::size_t at = 0; at < times.size();) {
    std::size_t end = times.find('\n', at);
    if (end == std::string::npos) end = times.size();
    const std::string line = times.substr(at, end - at);
    at = end + 1;
    if (line.empty() || line == ",") continue;
    const std::size_t comma = line.find(',');
    if (comma == std::string::npos) continue;
    decoded.times.push_back(line.rfind("N/A", 0) == 0 ? std::nan("") : std::strtod(line.c_str(), nullptr));
    decoded.guessed.push_back(std::strtod(line.c_str() + comma + 1, nullptr));
  }
  decoded.luma = Output("ffmpeg -v error -nostdin -i " + Quote(file) + " -map 0:v:0 -f rawvideo -pix_fmt gray -");
  return decoded;
}

// The same pictures, every time stamp written the source's for its picture.
void ExpectSameTimes(const SDecoded& before, const SDecoded& after) {
  ASSERT_FALSE(before.times.empty());
  ASSERT_EQ(after.times.size(), before.times.size());
  int stamped = 0;
  for (std::size_t i = 0; i < before.times.size(); ++i) {
    if (std::isnan(after.times[i])) continue;
    ++stamped;
    EXPECT_NEAR(after.times[i], before.guessed[i], 0.001) << "picture " << i;
  }
  EXPECT_GT(stamped, static_cast<int>(before.times.size()) / 2);
}

// The lowest PSNR of the luma over the pictures both streams hold.
double LowestPsnr(const SDecoded& a, const SDecoded& b) {
  const std::size_t plane = static_cast<std::size_t>(a.width) * a.height;
  if (plane == 0 || a.width != b.width || a.height != b.height) return 0;
  const std::size_t count = std::min(a.luma.size(), b.luma.size()) / plane;
  double lowest = 1e9;
  for (std::size_t i = 0; i < count; ++i) {
    double sum = 0;
    for (std::size_t k = 0; k < plane; ++k) {
      const double d = static_cast<std::uint8_t>(a.luma[i * plane + k]) - static_cast<std::uint8_t>(b.luma[i * plane + k]);
      sum += d * d;
    }
    const double mse = sum / static_cast<double>(plane);
    lowest = std::min(lowest, mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse));
  }
  return count == 0 ? 0 : lowest;
}

// The title set's title VOB parts as one byte string.
std::string TitleVob(const fs::path& videoTs, int set) {
  std::string data;
  for (int part = 1; part <= 9; ++part) {
    char name[32];
    std::snprintf(name, sizeof name, "VTS_%02d_%d.VOB", set, part);
    if (!fs::exists(videoTs / name)) break;
    data += FileText(videoTs / name);
  }
  return data;
}

// Offsets of the VOBUs (each NAV pack) of a VOB.
std::vector<std::size_t> VobuStarts(const std::string& vob) {
  std::vector<std::size_t> starts;
  for (std::size_t at = 0; at + kSector <= vob.size(); at += kSector) {
    if (CVobuTranscoder::IsNavPack(reinterpret_cast<const std::uint8_t*>(vob.data() + at))) starts.push_back(at);
  }
  return starts;
}

class WistaneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!IfoMenuDisc().Made()) GTEST_SKIP() << IfoMenuDisc().why;
    LoadTranscoderServer();
    ASSERT_EQ(transcoder.CoCreateInstance(CLSID_WistaneCtrl, nullptr, CLSCTX_INPROC_SERVER), S_OK);
    dir = corvala::testing::MakeTempDir("wistane");
    source = TitleVob(IfoMenuDisc().videoTs, 1);
    ASSERT_FALSE(source.empty());
  }
  void TearDown() override {
    if (!dir.empty()) fs::remove_all(dir);
  }

  // The source VOB passed through the transcoder `perCall` VOBUs at a
  // time (the part writer hands over one, or several whole ones).
  std::string TranscodeByVobu(double share, std::vector<HRESULT>* results = nullptr, std::size_t perCall = 1) {
    transcoder->Reset();
    transcoder->SetSizes(0, 0, source.size(), static_cast<ULONGLONG>(static_cast<double>(source.size()) * share));
    std::vector<std::size_t> starts = VobuStarts(source);
    starts.push_back(source.size());
    std::string out;
    for (std::size_t i = 0; i + 1 < starts.size(); i += perCall) {
      const std::size_t end = starts[std::min(i + perCall, starts.size() - 1)];
      std::vector<BYTE> buffer(source.begin() + static_cast<std::ptrdiff_t>(starts[i]),
                               source.begin() + static_cast<std::ptrdiff_t>(end));
      ULONG bytes = static_cast<ULONG>(buffer.size());
      const HRESULT hr = transcoder->Transcode(buffer.data(), &bytes, FALSE);
      if (results) results->push_back(hr);
      EXPECT_LE(bytes, buffer.size());
      EXPECT_EQ(bytes % kSector, 0u);
      if (FAILED(hr)) bytes = static_cast<ULONG>(buffer.size());
      out.append(reinterpret_cast<const char*>(buffer.data()), bytes);
    }
    return out;
  }

  fs::path Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return dir / name;
  }

  CComPtr<IWistaneTranscoder> transcoder;
  fs::path dir;
  std::string source;
};

TEST_F(WistaneTest, ShrunkVobusKeepEveryPictureAndTimeAndLookLikeTheSource) {
  const std::string shrunk = TranscodeByVobu(0.6);
  EXPECT_LT(shrunk.size(), source.size() * 8 / 10);
  // Every VOBU still starts with its NAV pack, whose VOBU_EA names its end.
  const std::vector<std::size_t> starts = VobuStarts(shrunk);
  ASSERT_EQ(starts.size(), VobuStarts(source).size());
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const std::size_t next = i + 1 < starts.size() ? starts[i + 1] : shrunk.size();
    const auto* ea = reinterpret_cast<const std::uint8_t*>(shrunk.data() + starts[i] + 1039);
    const std::uint32_t end = (std::uint32_t{ea[0]} << 24) | (std::uint32_t{ea[1]} << 16) | (ea[2] << 8) | ea[3];
    EXPECT_EQ(end, (next - starts[i]) / kSector - 1) << "VOBU " << i;
  }
  const SDecoded before = Decode(Write("source.vob", source));
  const SDecoded after = Decode(Write("shrunk.vob", shrunk));
  // The same field order (a swapped one judders on an interlaced display).
  const auto fieldOrder = [](const fs::path& file) {
    return Output("ffprobe -v error -select_streams v:0 -show_entries stream=field_order -of csv=p=0 " + Quote(file));
  };
  EXPECT_EQ(fieldOrder(dir / "shrunk.vob"), fieldOrder(dir / "source.vob"));
  ExpectSameTimes(before, after);
  EXPECT_EQ(after.luma.size(), before.luma.size());
  EXPECT_GT(LowestPsnr(before, after), kPsnrFloor);
}

// VOBUs are coded by lanes side by side; what comes out does not depend on
// how many VOBUs each call carried.
TEST_F(WistaneTest, TheShrunkVobIsTheSameHoweverItsVobusAreGroupedIntoCalls) {
  ASSERT_GE(VobuStarts(source).size(), 10u) << "too few VOBUs to fill the lanes";
  const std::string oneByOne = TranscodeByVobu(0.6);
  EXPECT_LT(oneByOne.size(), source.size() * 8 / 10);
  for (std::size_t perCall : {3u, 8u, 1000u}) {
    SCOPED_TRACE(perCall);
    EXPECT_TRUE(TranscodeByVobu(0.6, nullptr, perCall) == oneByOne);
  }
}

TEST_F(WistaneTest, AVobuThatWouldNotComeOutSmallerIsReturnedAsItCame) {
  // Target and source equal: nothing to gain.
  EXPECT_EQ(TranscodeByVobu(1.0), source);
}

TEST_F(WistaneTest, ABufferThatIsNotWholePacksFromANavPackIsRefusedUntouched) {
  transcoder->SetSizes(0, 0, 10, 6);
  struct Case {
    const char* what;
    std::size_t from, bytes;
  };
  const std::size_t second = VobuStarts(source).at(0) + kSector;  // the pack after the first NAV pack
  for (const Case& c : {Case{"not a NAV pack first", second, 4 * kSector}, Case{"part of a pack", 0, kSector + 100},
                        Case{"empty", 0, 0}}) {
    SCOPED_TRACE(c.what);
    std::vector<BYTE> buffer(source.begin() + static_cast<std::ptrdiff_t>(c.from),
                             source.begin() + static_cast<std::ptrdiff_t>(c.from + c.bytes));
    const std::vector<BYTE> before = buffer;
    ULONG bytes = static_cast<ULONG>(buffer.size());
    EXPECT_TRUE(FAILED(transcoder->Transcode(buffer.data(), &bytes, FALSE)));
    EXPECT_EQ(bytes, before.size());
    EXPECT_EQ(buffer, before);
  }
}

TEST_F(WistaneTest, ADroppedStreamLeavesNoPacketBehind) {
  // The fixture's two AC-3 audio streams: private stream 1, substreams 0x80 and 0x81.
  transcoder->DropStream(0xBD, 0x80);
  transcoder->DropStream(0xBD, 0x81);
  const std::string shrunk = TranscodeByVobu(0.6);
  const std::string streams = Output("ffprobe -v error -show_entries stream=codec_type -of csv=p=0 " +
                                     Quote(Write("dropped.vob", shrunk)));
  EXPECT_EQ(streams.find("audio"), std::string::npos) << streams;
  EXPECT_NE(streams.find("video"), std::string::npos) << streams;
  transcoder->ResetStreams();
  const std::string kept = TranscodeByVobu(0.6);
  const std::string again = Output("ffprobe -v error -show_entries stream=codec_type -of csv=p=0 " +
                                   Quote(Write("kept.vob", kept)));
  EXPECT_NE(again.find("audio"), std::string::npos) << again;
}

TEST_F(WistaneTest, ThePreviewIsKeptNotDrawn) {
  CComPtr<IWistanePreview> preview;
  ASSERT_EQ(transcoder.QueryInterface(preview), S_OK);
  EXPECT_EQ(preview->EnablePreview(TRUE), S_OK);
  EXPECT_EQ(preview->SetPreviewWindow(reinterpret_cast<HWND>(std::uintptr_t{7})), S_OK);
  EXPECT_EQ(preview->Reserved3(), E_NOTIMPL);
  // Transcoding goes on as before with a preview asked for.
  EXPECT_LT(TranscodeByVobu(0.6).size(), source.size());
}

// A title of open GOPs (two B pictures between references, GOPs not
// closed): each VOBU after the first opens with B pictures that refer to
// the previous VOBU's last picture. They decode because the previous
// VOBU's video carries over, so every VOBU is coded again.
TEST_F(WistaneTest, OpenGopLeadingPicturesDecodeFromThePreviousBuffer) {
  const fs::path clip = dir / "open.mpg";
  ASSERT_TRUE(corvala::testing::RunShell(
      "ffmpeg -v error -nostdin -f lavfi -i testsrc2=size=352x288:rate=25 -t 4 -target pal-dvd -s 352x288 "
      "-bf 2 -g 12 -b:v 2M -an -y " + Quote(clip)));
  ASSERT_TRUE(corvala::testing::RunShell("cd " + Quote(dir) + " && VIDEO_FORMAT=PAL dvdauthor -o disc -t open.mpg "
                                         ">author.log 2>&1 && VIDEO_FORMAT=PAL dvdauthor -o disc -T >>author.log 2>&1"));
  source = TitleVob(dir / "disc" / "VIDEO_TS", 1);
  ASSERT_FALSE(source.empty());
  const SDecoded before = Decode(Write("open-source.vob", source));
  const std::string shrunk = TranscodeByVobu(0.6);
  EXPECT_LT(shrunk.size(), source.size() * 8 / 10);
  const SDecoded after = Decode(Write("open-shrunk.vob", shrunk));
  ExpectSameTimes(before, after);
  EXPECT_GT(LowestPsnr(before, after), kPsnrFloor);
}

// The frame_pred_frame_dct flags of the picture coding extensions of a
// program stream's video (0 or 1 for each picture), its elementary stream
// taken out by ffmpeg.
std::vector<int> FramePredFrameDctFlags(const fs::path& vob) {
  const std::string es = Output("ffmpeg -v error -nostdin -i " + Quote(vob) + " -map 0:v:0 -c copy -f mpeg2video -");
  std::vector<int> flags;
  const auto* p = reinterpret_cast<const std::uint8_t*>(es.data());
  for (std::size_t i = 0; i + 8 <= es.size(); ++i) {
    if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1 && p[i + 3] == 0xB5 && (p[i + 4] >> 4) == 8) {
      flags.push_back((p[i + 7] >> 6) & 1);
    }
  }
  return flags;
}

// A title whose pictures were all coded with frame prediction and frame DCT
// only is coded again so; one coded with field prediction and field DCT
// keeps the encoder's choice between frame and field.
TEST_F(WistaneTest, TheShrunkVideoFollowsTheSourcesFrameOrFieldCoding) {
  for (const bool interlaced : {false, true}) {
    SCOPED_TRACE(interlaced ? "field coded" : "frame coded");
    const std::string name = interlaced ? "field" : "frame";
    const fs::path clip = dir / (name + ".mpg");
    ASSERT_TRUE(corvala::testing::RunShell(
        "ffmpeg -v error -nostdin -f lavfi -i testsrc2=size=352x288:rate=25 -t 2 -target pal-dvd -s 352x288 "
        "-b:v 2M -an " + std::string(interlaced ? "-flags +ilme+ildct " : "") + "-y " + Quote(clip)));
    ASSERT_TRUE(corvala::testing::RunShell("cd " + Quote(dir) + " && VIDEO_FORMAT=PAL dvdauthor -o " + name + " -t " +
                                           name + ".mpg >author.log 2>&1 && VIDEO_FORMAT=PAL dvdauthor -o " + name +
                                           " -T >>author.log 2>&1"));
    source = TitleVob(dir / name / "VIDEO_TS", 1);
    ASSERT_FALSE(source.empty());
    const std::vector<int> before = FramePredFrameDctFlags(Write(name + "-source.vob", source));
    ASSERT_FALSE(before.empty());
    ASSERT_EQ(std::count(before.begin(), before.end(), interlaced ? 0 : 1), static_cast<std::ptrdiff_t>(before.size()));
    const std::string shrunk = TranscodeByVobu(0.6);
    EXPECT_LT(shrunk.size(), source.size() * 8 / 10);
    const std::vector<int> after = FramePredFrameDctFlags(Write(name + "-shrunk.vob", shrunk));
    EXPECT_EQ(after.size(), before.size());
    EXPECT_EQ(std::count(after.begin(), after.end(), interlaced ? 0 : 1), static_cast<std::ptrdiff_t>(after.size()));
  }
}

// The shrinking copy of a folder through the copy engine, which creates the
// transcoder by class id.
TEST(WistaneCopyTest, AShrunkFolderCopyIsSmallerAndEveryTitleDecodesLikeTheSource) {
  corvala::testing::LoadDeviceServers();
  if (!IfoMenuDisc().Made()) GTEST_SKIP() << IfoMenuDisc().why;
  LoadTranscoderServer();
  const fs::path dir = corvala::testing::MakeTempDir("wistane-copy");
  const fs::path sourceFolder = dir / "MOVIE";
  fs::create_directories(sourceFolder);
  fs::copy(IfoMenuDisc().videoTs, sourceFolder / "VIDEO_TS", fs::copy_options::recursive);
  fs::create_directories(dir / "staging");
  corvala::testing::NoticeLog log;
  auto engine = corvala::testing::MakeEngine(log);
  ASSERT_EQ(engine->SetSource(CComBSTR(sourceFolder.string())), S_OK);
  ASSERT_EQ(engine->SetStagingDirectory(CComBSTR((dir / "staging").string())), S_OK);
  ULONGLONG total = 0;
  ASSERT_EQ(engine->GetTotalSize(&total), S_OK);
  std::uint64_t vobSectors = 0;
  for (const auto& entry : fs::directory_iterator(sourceFolder / "VIDEO_TS")) {
    if (entry.path().extension() == ".VOB") vobSectors += fs::file_size(entry.path()) / kSector;
  }
  // A disc one sector short of the copy, its reserve leaving the VOBs 60 %.
  const std::uint32_t capacity = static_cast<std::uint32_t>(total / kSector) - 1;
  engine->OverrideCapacity(capacity, capacity - static_cast<std::uint32_t>(vobSectors * 6 / 10));
  ASSERT_EQ(engine->ResetTitleQuality(), S_OK);
  ASSERT_EQ(engine->SetTarget(CComBSTR((dir / "out").string())), S_OK);
  ASSERT_EQ(engine->StartEx(), S_OK);
  const Codes codes = log.WaitFinal(std::chrono::seconds(300));
  ASSERT_FALSE(codes.empty());
  EXPECT_EQ(codes.back(), 19u);
  const fs::path copy = dir / "out" / "MOVIE" / "VIDEO_TS";
  EXPECT_FALSE(corvala::testing::DvdReadView(copy, 2).empty());
  for (int set = 1; set <= 2; ++set) {
    SCOPED_TRACE(set);
    const std::string before = TitleVob(sourceFolder / "VIDEO_TS", set);
    const std::string after = TitleVob(copy, set);
    // Near the share the copy had for its VOBs (60 %): the fixture's
    // pictures are already coded at so low a rate that the encoder's
    // coarsest steps land a little above it.
    EXPECT_LT(static_cast<double>(after.size()), static_cast<double>(before.size()) * 0.6 * 1.15);
    std::ofstream(dir / "before.vob", std::ios::binary).write(before.data(), static_cast<std::streamsize>(before.size()));
    std::ofstream(dir / "after.vob", std::ios::binary).write(after.data(), static_cast<std::streamsize>(after.size()));
    const SDecoded a = Decode(dir / "before.vob");
    const SDecoded b = Decode(dir / "after.vob");
    ExpectSameTimes(a, b);
    EXPECT_EQ(b.luma.size(), a.luma.size());
    EXPECT_GT(LowestPsnr(a, b), kPsnrFloor);
  }
  engine.reset();
  fs::remove_all(dir);
}

}  // namespace
