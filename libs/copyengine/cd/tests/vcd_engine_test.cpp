// The VCD/SVCD engine on vcdimager images of ffmpeg's VCD and SVCD
// streams as `image:` drives, copying onto the image recorder: the disc's
// type, version, titles and sizes, the copies' bytes and vcd-info's
// reading of them, the same-drive road with its disc change, Stop.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "libs/cdaudio/tests/audio_copy_fixtures.h"
#include "libs/copyengine/cd/vcd_copy_engine.h"
#include "libs/copyengine/control/tests/engine_answer_matrix.h"
#include "testing/test_support.h"

namespace fs = std::filesystem;
using audio_copy_test::Capture;
using audio_copy_test::NoticeLog;
using audio_copy_test::Quoted;
using audio_copy_test::ReadFile;

namespace {

HWND NextWindow() {
  static std::uintptr_t s_window = 0xA100;
  return reinterpret_cast<HWND>(++s_window);
}

// A two-title disc made by ffmpeg and vcdimager: "vcd" (VCD 2.0) or "svcd".
fs::path MakeDisc(const fs::path& folder, const std::string& kind) {
  const std::string target = kind == "svcd" ? "pal-svcd" : "pal-vcd";
  const std::string size = kind == "svcd" ? "480x576" : "352x288";
  for (int i = 1; i <= 2; ++i) {
    const std::string command = "ffmpeg -v error -y -f lavfi -i testsrc=size=" + size + ":rate=25 -f lavfi -i sine=frequency=" +
                                std::to_string(330 * i) + ":sample_rate=44100 -t " + std::to_string(i) + " -target " +
                                target + " " + Quoted(folder / (kind + std::to_string(i) + ".mpg"));
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
  }
  const fs::path cue = folder / (kind + ".cue");
  const std::string command = "cd " + Quoted(folder) + " && vcdimager -t " + (kind == "svcd" ? "svcd" : "vcd2") +
                              " -l MYDISC -c " + kind + ".cue -b " + kind + ".bin " + kind + "1.mpg " + kind +
                              "2.mpg > /dev/null 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return cue;
}

}  // namespace

class VcdEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = corvala::testing::MakeTempDir("vcd-engine");
    window = NextWindow();
    list = dir / "drives.txt";
    out = dir / "out";
    fs::create_directories(out);
    ::setenv("CORVALA_EXTRA_RECORDERS", ("@" + list.string()).c_str(), 1);
  }
  void TearDown() override {
    engine.reset();
    ::unsetenv("CORVALA_EXTRA_RECORDERS");
    fs::remove_all(dir);
  }
  void SetDrives(const std::string& text) { std::ofstream(list) << text; }
  void MakeEngine() {
    engine = std::make_unique<CVCDCopyEngine>(NoticeLog::Poster());
    engine->SetNotifyWindow(window);
  }
  std::uintptr_t Window() const { return reinterpret_cast<std::uintptr_t>(window); }
  std::vector<std::uint32_t> Folded() {
    std::vector<std::uint32_t> folded;
    for (std::uint32_t code : NoticeLog::Get().Codes(Window())) {
      const bool progress = code == COPY_NOTIFY_IMAGE_PROGRESS || code == COPY_NOTIFY_PROGRESS;
      if (progress && !folded.empty() && folded.back() == code) continue;
      folded.push_back(code);
    }
    return folded;
  }

  fs::path dir, list, out;
  HWND window = nullptr;
  std::unique_ptr<CVCDCopyEngine> engine;
};

TEST_F(VcdEngineTest, DiscTypeVersionAndTitles) {
  const struct {
    const char* kind;
    ULONG type;
    ULONG version;
    const char* firstName;
    ULONGLONG bytesPerSecond;
  } cases[] = {{"vcd", 1, 2, "Z:\\mpegav\\avseq01.dat", 176400}, {"svcd", 2, 1, "Z:\\mpeg2\\avseq01.mpg", 352800}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const fs::path cue = MakeDisc(dir, c.kind);
    SetDrives("CD-R=image:" + cue.string() + "\n");
    MakeEngine();
    EXPECT_EQ(engine->SetSource(CComBSTR("z:\\")), E_FAIL);  // the letter as given
    ASSERT_EQ(engine->SetSource(CComBSTR("Z:\\")), S_OK);
    ULONG value = 0;
    ASSERT_EQ(engine->GetDiscType(&value), S_OK);
    EXPECT_EQ(value, c.type);
    ASSERT_EQ(engine->GetDiscVersion(&value), S_OK);
    EXPECT_EQ(value, c.version);
    ASSERT_EQ(engine->GetTitleCount(&value), S_OK);
    ASSERT_EQ(value, 2u);
    BSTR name = nullptr;
    ASSERT_EQ(engine->GetTitleName(1, &name), S_OK);
    EXPECT_EQ(BstrToUtf8(name), c.firstName);
    SysFreeString(name);
    ASSERT_EQ(engine->GetDiscVolumeName(&name), S_OK);
    EXPECT_EQ(BstrToUtf8(name), "MYDISC");
    SysFreeString(name);
    ULONGLONG sizes[2] = {}, ms = 0, total = 0;
    for (ULONG t = 1; t <= 2; ++t) {
      ASSERT_EQ(engine->GetTitleSize(t, &sizes[t - 1]), S_OK);
      ASSERT_EQ(engine->GetTitleDuration(t, &ms), S_OK);
      EXPECT_EQ(ms, sizes[t - 1] * 1000 / c.bytesPerSecond);
    }
    EXPECT_GT(sizes[1], sizes[0]);  // two seconds against one
    ASSERT_EQ(engine->GetTotalSize(&total), S_OK);
    EXPECT_EQ(total, sizes[0] + sizes[1]);
    ASSERT_EQ(engine->MarkTitle(1, TRUE), S_OK);
    ASSERT_EQ(engine->GetTotalSize(&total), S_OK);
    EXPECT_EQ(total, sizes[1]);
    ASSERT_EQ(engine->Reset(FALSE), S_OK);
    ASSERT_EQ(engine->GetTotalSize(&total), S_OK);
    EXPECT_EQ(total, 0u);
    EXPECT_EQ(engine->GetTitleSize(0, &total), E_COPY_BAD_INDEX);
    EXPECT_EQ(engine->GetTitleSize(3, &total), E_COPY_BAD_INDEX);
    ExpectFixedAnswers(*engine, EngineColumn::Vcd);
  }
}

TEST_F(VcdEngineTest, RefusedSourcesAndTargets) {
  // An audio CD has no INFO file.
  std::ofstream(dir / "a.bin", std::ios::binary) << std::string(300 * 2352, '\0');
  std::ofstream(dir / "a.cue") << "FILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
  SetDrives("CD-R=image:" + (dir / "a.cue").string() + "\nDVD-ROM=image:" + (dir / "a.iso").string() + "\n");
  MakeEngine();
  EXPECT_EQ(engine->SetSource(CComBSTR("Z:\\")), E_FAIL);
  ULONG type = 0;
  engine->GetDiscType(&type);
  EXPECT_EQ(type, 0xFFFFu);
  EXPECT_EQ(engine->SetTarget(CComBSTR("Y:\\")), E_FAIL);  // a reader only
  EXPECT_EQ(engine->SetTarget(CComBSTR("Q:\\")), E_FAIL);  // no such drive
}

TEST_F(VcdEngineTest, DirectCopyEqualsTheSource) {
  const fs::path cue = MakeDisc(dir, "vcd");
  SetDrives("CD-R=image:" + cue.string() + "\nCD-R=imagewriter:" + out.string() + "\n");
  MakeEngine();
  ASSERT_EQ(engine->SetSource(CComBSTR("Z:\\")), S_OK);
  ASSERT_EQ(engine->SetTarget(CComBSTR("Y:\\")), S_OK);
  ASSERT_EQ(engine->Start(), S_OK);
  ASSERT_EQ(NoticeLog::Get().WaitFinal(Window()), COPY_NOTIFY_SUCCEEDED) << ::testing::PrintToString(Folded());
  EXPECT_EQ(Folded(), (std::vector<std::uint32_t>{COPY_NOTIFY_STARTED, COPY_NOTIFY_PROGRESS, COPY_NOTIFY_COMPLETED,
                                                  COPY_NOTIFY_WRITE_DONE, COPY_NOTIFY_SUCCEEDED}));
  EXPECT_TRUE(ReadFile(out / "disc1.bin") == ReadFile(dir / "vcd.bin"));
  const std::string info = Capture("vcd-info --no-banner -q -c " + Quoted(out / "disc1.cue") + " 2>&1");
  EXPECT_NE(info.find("VIDEO_CD"), std::string::npos) << info;
}

// Same drive: read into the staging image (4, 5…, 8), ask for a blank disc
// (6), the disc changed and Resume, then the write (0, 1…, 2, 14, 19) and
// the image removed; a Stop while waiting ends with 3.
TEST_F(VcdEngineTest, SameDriveThroughTheStagingImage) {
  const fs::path cue = MakeDisc(dir, "vcd");
  const fs::path staging = dir / "staging";
  fs::create_directories(staging);
  for (bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "stop while waiting" : "resume");
    window = NextWindow();
    SetDrives("CD-RW=image:" + cue.string() + "\n");
    MakeEngine();
    ASSERT_EQ(engine->SetSource(CComBSTR("Z:\\")), S_OK);
    ASSERT_EQ(engine->SetTarget(CComBSTR("Z:\\")), S_OK);
    ASSERT_EQ(engine->SetStagingDirectory(CComBSTR(staging.string())), S_OK);
    EXPECT_EQ(engine->Resume(), E_FAIL);
    ASSERT_EQ(engine->Start(), S_OK);
    ASSERT_TRUE(NoticeLog::Get().WaitFor(Window(), COPY_NOTIFY_INSERT_DISC));
    const fs::path image = engine->ImagePath();
    EXPECT_EQ(image.parent_path(), staging);
    EXPECT_EQ(image.filename().string().rfind("RYX_TEMP", 0), 0u);
    EXPECT_EQ(image.extension(), ".RAW");
    EXPECT_TRUE(ReadFile(image) == ReadFile(dir / "vcd.bin"));
    if (stop) {
      ASSERT_EQ(engine->Stop(), S_OK);
      EXPECT_EQ(NoticeLog::Get().WaitFinal(Window()), COPY_NOTIFY_FAILED);
    } else {
      SetDrives("CD-RW=imagewriter:" + out.string() + "\n");
      ASSERT_EQ(engine->Resume(), S_OK);
      ASSERT_EQ(NoticeLog::Get().WaitFinal(Window()), COPY_NOTIFY_SUCCEEDED) << ::testing::PrintToString(Folded());
      EXPECT_EQ(Folded(), (std::vector<std::uint32_t>{COPY_NOTIFY_IMAGE_STARTED, COPY_NOTIFY_IMAGE_PROGRESS,
                                                      COPY_NOTIFY_IMAGE_DONE, COPY_NOTIFY_INSERT_DISC,
                                                      COPY_NOTIFY_STARTED, COPY_NOTIFY_PROGRESS,
                                                      COPY_NOTIFY_COMPLETED, COPY_NOTIFY_WRITE_DONE,
                                                      COPY_NOTIFY_SUCCEEDED}));
      EXPECT_TRUE(ReadFile(out / "disc1.bin") == ReadFile(dir / "vcd.bin"));
    }
    engine.reset();
    EXPECT_FALSE(fs::exists(image));
  }
}
