// The VCD/SVCD engine on vcdimager images of ffmpeg's VCD and SVCD
// streams as `image:` drives, copying onto the image recorder: the disc's
// type, version, titles and sizes, the copies' bytes and vcd-info's
// reading of them, the same-drive road with its disc change, Stop; the
// target's disc asked of the device servers (loaded by path), a rewritable
// one holding data erased on a recorder over a file.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "libs/cdaudio/tests/audio_copy_fixtures.h"
#include "libs/copyengine/cd/vcd_copy_engine.h"
#include "components/drosk/drosk_devices.h"
#include "idl/disc_devices.h"
#include "libs/copyengine/control/tests/engine_answer_matrix.h"
#include "platform/com/activation.h"
#include "platform/com/com_ptr.h"
#include "testing/build_paths.h"
#include "testing/server_module.h"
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
  static void SetUpTestSuite() {
    for (const char* module : {CORVALA_QUARNEL_SERVER, CORVALA_TALLYRA_SERVER}) {
      ASSERT_NE(LoadRegisteredServer(module), nullptr);
    }
  }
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
      const bool progress = code == COPY_NOTIFY_IMAGE_PROGRESS || code == COPY_NOTIFY_PROGRESS ||
                            code == COPY_NOTIFY_ERASE_PROGRESS;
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

// A drive of the machine as the source (a stand-in drive table whose node
// is the disc's cue sheet): while another holder has the drive the copy
// fails (3) and writes no disc; once free, the copy reads it, the recorder's
// disc equals the source, and the drive is given back.
TEST_F(VcdEngineTest, MachineDriveTakenForTheCopy) {
  const fs::path cue = MakeDisc(dir, "vcd");
  SetDrives("CD-R=imagewriter:" + out.string() + "\n");
  CDroskCdxDeviceMgr::UseDriveNodes(std::vector<OpticalNode>{{cue.string(), "Stand-in Drive"}});
  struct Restore {
    ~Restore() { CDroskCdxDeviceMgr::UseDriveNodes(std::nullopt); }
  } restore;
  char letter = 0;
  {
    const CDroskCdxDeviceMgr devices;
    for (int i = 0; i < devices.DeviceTot(); ++i) {
      CDroskCdxDeviceInfo info;
      if (devices.DeviceGet(i, &info) && info.machineDrive) letter = info.letter;
    }
  }
  ASSERT_GE(letter, 'D');
  const std::string root = std::string(1, letter) + ":\\";
  auto prepare = [&] {
    MakeEngine();
    ASSERT_EQ(engine->SetSource(CComBSTR(root)), S_OK);
    ASSERT_EQ(engine->SetTarget(CComBSTR("Z:\\")), S_OK);
  };
  {
    const int held = ::open(cue.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    ASSERT_NO_FATAL_FAILURE(prepare());
    ASSERT_EQ(engine->Start(), S_OK);
    EXPECT_EQ(NoticeLog::Get().WaitFinal(Window()), COPY_NOTIFY_FAILED);
    engine.reset();
    ::close(held);
  }
  EXPECT_FALSE(fs::exists(out / "disc1.bin"));
  window = NextWindow();
  ASSERT_NO_FATAL_FAILURE(prepare());
  ASSERT_EQ(engine->Start(), S_OK);
  ASSERT_EQ(NoticeLog::Get().WaitFinal(Window()), COPY_NOTIFY_SUCCEEDED) << ::testing::PrintToString(Folded());
  engine.reset();
  EXPECT_TRUE(ReadFile(out / "disc1.bin") == ReadFile(dir / "vcd.bin"));
  const int after = ::open(cue.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(after, 0);
  EXPECT_EQ(::flock(after, LOCK_EX | LOCK_NB), 0);  // given back
  ::close(after);
}

// A drive of the machine as the target (a stand-in whose node is an empty
// file): it is taken as a CD writer, and its disc is asked of the device
// control first, which knows no such drive here; the copy fails (3) and the
// drive's file and the temporary folder stay untouched.
TEST_F(VcdEngineTest, MachineDriveTargetIsAskedBeforeAnyWrite) {
  const fs::path cue = MakeDisc(dir, "vcd");
  const fs::path tmp = dir / "tmp";
  fs::create_directories(tmp);
  const std::string oldTmp = std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "";
  ::setenv("TMPDIR", tmp.c_str(), 1);
  SetDrives("CD-R=image:" + cue.string() + "\n");
  const fs::path node = dir / "drive.img";
  std::ofstream(node, std::ios::binary).flush();
  CDroskCdxDeviceMgr::UseDriveNodes(std::vector<OpticalNode>{{node.string(), "Stand-in Writer"}});
  struct Restore {
    ~Restore() {
      CDroskCdxDeviceMgr::UseDriveNodes(std::nullopt);
      ::setenv("TMPDIR", tmp.c_str(), 1);
    }
    std::string tmp;
  } restore{oldTmp};
  char letter = 0;
  {
    const CDroskCdxDeviceMgr devices;
    for (int i = 0; i < devices.DeviceTot(); ++i) {
      CDroskCdxDeviceInfo info;
      if (devices.DeviceGet(i, &info) && info.machineDrive) letter = info.letter;
    }
  }
  ASSERT_GE(letter, 'D');
  MakeEngine();
  ASSERT_EQ(engine->SetSource(CComBSTR("Z:\\")), S_OK);
  ASSERT_EQ(engine->SetTarget(CComBSTR(std::string(1, letter) + ":\\")), S_OK);
  ASSERT_EQ(engine->Start(), S_OK);
  EXPECT_EQ(NoticeLog::Get().WaitFinal(Window()), COPY_NOTIFY_FAILED) << ::testing::PrintToString(Folded());
  engine.reset();
  EXPECT_EQ(fs::file_size(node), 0u);
  EXPECT_TRUE(fs::is_empty(tmp));
}

// Same drive: read into the staging image (4, 5…, 8), ask for a blank disc
// (6), the disc changed and Resume, then the write (0, 1…, 2, 14, 19) and
// the image removed; a Stop while waiting ends with 3, and so does a Resume
// with the source disc still in the drive (nothing written onto it).
TEST_F(VcdEngineTest, SameDriveThroughTheStagingImage) {
  const fs::path cue = MakeDisc(dir, "vcd");
  const std::string sourceBytes = ReadFile(dir / "vcd.bin");
  const fs::path staging = dir / "staging";
  fs::create_directories(staging);
  enum class Answer { kResume, kStop, kResumeOntoTheSource };
  for (Answer answer : {Answer::kResume, Answer::kStop, Answer::kResumeOntoTheSource}) {
    const bool stop = answer == Answer::kStop;
    SCOPED_TRACE(static_cast<int>(answer));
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
    } else if (answer == Answer::kResumeOntoTheSource) {
      ASSERT_EQ(engine->Resume(), S_OK);
      EXPECT_EQ(NoticeLog::Get().WaitFinal(Window()), COPY_NOTIFY_FAILED) << ::testing::PrintToString(Folded());
      const std::vector<std::uint32_t> codes = Folded();
      EXPECT_EQ(std::count(codes.begin(), codes.end(), COPY_NOTIFY_STARTED), 0);
      EXPECT_TRUE(ReadFile(dir / "vcd.bin") == sourceBytes);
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

namespace {

// The disc in `drive` as the device control reads it; false when it has none.
bool TargetDisc(const char* drive, DiscInfoRecord* info) {
  CComPtr<IDeviceControl> control;
  if (FAILED(CobindCoCreateInstance(CLSID_DeviceControl, nullptr, CLSCTX_INPROC_SERVER, IID_IDeviceControl,
                                    reinterpret_cast<void**>(&control.p))) ||
      FAILED(control->Open(0))) {
    return false;
  }
  const bool found = SUCCEEDED(control->GetDiscInfo(CComBSTR(drive), info));
  control->Close();
  return found;
}

}  // namespace

// The target's disc decides before anything is written: a rewritable disc
// holding data is erased (15, 16…, 17) and looked at again; a write-once
// disc holding data, a blank CD too small for the source and a DVD end the
// copy with 3 and are left as they were.
TEST_F(VcdEngineTest, TargetDiscChecksAndErase) {
  const fs::path cue = MakeDisc(dir, "vcd");
  const fs::path content = dir / "content";
  fs::create_directories(content);
  std::ofstream(content / "old.txt") << "an earlier session";
  // A disc holding a data session, written by xorriso onto the file.
  auto written = [&](const std::string& name) {
    const fs::path disc = dir / name;
    const std::string burn = "xorriso -outdev stdio:" + Quoted(disc) + " -map " + Quoted(content) +
                             " / -commit > /dev/null 2>&1";
    EXPECT_EQ(std::system(burn.c_str()), 0) << burn;
    return disc;
  };
  const fs::path rewritable = written("cdrw.img");
  const fs::path writeOnce = written("cdr.img");
  const std::string writeOnceBytes = ReadFile(writeOnce);
  const fs::path small = dir / "small";
  const fs::path fits = dir / "fits";
  const fs::path dvd = dir / "dvd";
  for (const fs::path& folder : {small, fits, dvd}) fs::create_directories(folder);
  // The source's sectors: a blank disc needs as many.
  const std::string sectors = std::to_string(fs::file_size(dir / "vcd.bin") / 2352);
  const std::string oneShort = std::to_string(fs::file_size(dir / "vcd.bin") / 2352 - 1);
  const struct {
    const char* what;
    std::string target;
    bool erased;
    bool written;
  } cases[] = {
      {"a CD-RW holding data", "CD-RW=" + rewritable.string(), true, false},
      {"a CD-R holding data", "CD-R=" + writeOnce.string(), false, false},
      {"a blank CD one sector short", "CD-R:" + oneShort + "=imagewriter:" + small.string(), false, false},
      {"a blank CD of the source's size", "CD-R:" + sectors + "=imagewriter:" + fits.string(), false, true},
      {"a blank DVD", "DVD+RW=imagewriter:" + dvd.string(), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    window = NextWindow();
    SetDrives("CD-R=image:" + cue.string() + "\n" + c.target + "\n");
    MakeEngine();
    ASSERT_EQ(engine->SetSource(CComBSTR("Z:\\")), S_OK);
    ASSERT_EQ(engine->SetTarget(CComBSTR("Y:\\")), S_OK);
    ASSERT_EQ(engine->Start(), S_OK);
    ASSERT_EQ(NoticeLog::Get().WaitFinal(Window()), c.written ? COPY_NOTIFY_SUCCEEDED : COPY_NOTIFY_FAILED)
        << ::testing::PrintToString(Folded());
    engine.reset();
    if (c.written) {
      EXPECT_TRUE(ReadFile(fits / "disc1.bin") == ReadFile(dir / "vcd.bin"));
      continue;
    }
    std::vector<std::uint32_t> expected;
    if (c.erased) {
      expected = {COPY_NOTIFY_ERASE_STARTED, COPY_NOTIFY_ERASE_PROGRESS, COPY_NOTIFY_ERASE_DONE};
      const auto notices = NoticeLog::Get().Of(Window());
      std::vector<std::uint32_t> erase;
      for (const auto& n : notices) {
        if (n.code == COPY_NOTIFY_ERASE_PROGRESS) erase.push_back(n.value);
      }
      ASSERT_GE(erase.size(), 2u);
      EXPECT_EQ(erase.front(), 0u);
      EXPECT_EQ(erase.back(), 100u);
      // Erased: the disc reads blank. The recorder over a file takes no raw
      // session, so the write itself then fails.
      DiscInfoRecord info{};
      ASSERT_TRUE(TargetDisc("Y:\\", &info));
      EXPECT_EQ(info.Medium(), static_cast<std::uint32_t>(DISC_MEDIUM_CD_RW));
      EXPECT_FALSE(info.HoldsData());
    }
    expected.push_back(COPY_NOTIFY_FAILED);
    EXPECT_EQ(Folded(), expected);
  }
  EXPECT_TRUE(ReadFile(writeOnce) == writeOnceBytes);
  EXPECT_TRUE(fs::is_empty(small));
  EXPECT_TRUE(fs::is_empty(dvd));
}
