// The MPV burn job with the real document, the real manifest writer server
// and the real engine on a pseudo CD-R: the disc read back with xorriso
// holds Index.pvm, the media files and the player page in its root, the
// manifest names the media, the index file leaves the work folder at the
// end, and a manifest that cannot be written ends the burn with its error.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "burning/jobs/burn_manager.h"
#include "burning/project/mpv_document.h"
#include "platform/com/server.h"
#include "testing/build_paths.h"
#include "testing/test_support.h"

namespace fs = std::filesystem;

namespace {

std::string ShellOutput(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
    char buffer[4096];
    std::size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    pclose(pipe);
  }
  return out;
}

class MpvBurnJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    void* module = dlopen(CORVALA_GRENVIK_SERVER, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    ASSERT_EQ(reinterpret_cast<PFN_DllRegisterServer>(dlsym(module, "DllRegisterServer"))(), S_OK);
    SetDocumentMaker(kBurnKindMpv, MakeMpvDocument);
    RegisterTallyraClass();
    dir = corvala::testing::MakeTempDir("mpvjob");
    list = dir / "recorders.txt";
    std::ofstream(list).close();
    ::setenv("CORVALA_EXTRA_RECORDERS", ("@" + list.string()).c_str(), 1);
    manager.CreateMembers();
    fs::create_directories(dir / "work");
    manager.GetOptions()->SetWorkFolder((dir / "work").string());
    manager.NewTaskProject(kBurnKindMpv);
    document = dynamic_cast<CMpvDocument*>(manager.GetBurnProject()->GetMpvDocument());
    ASSERT_NE(document, nullptr);
    ASSERT_NE(document->GetWriter(), nullptr);
    for (const char* name : {"photo.jpg", "notes.txt", "player.htm"}) {
      std::ofstream(dir / name, std::ios::binary) << std::string(3000, 'm');
    }
    std::uint32_t id = 0;
    ASSERT_EQ(document->AddFile((dir / "photo.jpg").string(), 0, &id), S_OK);
    ASSERT_EQ(document->AddFile((dir / "notes.txt").string(), 3, &id), S_OK);
    ASSERT_EQ(document->SetPlayerFile((dir / "player.htm").string()), S_OK);
  }
  void TearDown() override {
    SetDocumentMaker(kBurnKindMpv, nullptr);
    ::unsetenv("CORVALA_EXTRA_RECORDERS");
  }

  void InsertDisc(const fs::path& disc) {
    std::ofstream(disc).close();
    std::ofstream(list) << "CD-R:20000=" << disc.string() << "\n";
    CBurnDeviceManager* devices = manager.GetDevices();
    ASSERT_EQ(devices->EnumRecorders(0), S_OK);
    for (int i = 1; i < devices->GetRecorderCount(); ++i) {
      RecorderRecord record{};
      devices->GetRecorderInfo(i, &record);
      if (TallyraLetter(record.key) == 'Z') {
        if (devices->GetCurrentRecorder() != i) devices->SelectRecorder(i);
        return;
      }
    }
    FAIL() << "no pseudo-drive";
  }

  std::uint32_t WaitWrite() {
    ITallyra* engine = nullptr;
    if (FAILED(manager.GetDevices()->GetEngine(&engine))) return 0;
    TallyraStatus status{};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    do {
      engine->GetStatus(&status);
      if ((status.state & kTallyraRunning) == 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < deadline);
    engine->Release();
    return status.state;
  }

  fs::path dir;
  fs::path list;
  CBurnManager manager;
  CMpvDocument* document = nullptr;
};

TEST_F(MpvBurnJobTest, TheDiscHoldsTheManifestTheMediaAndThePlayerPage) {
  if (!corvala::testing::HaveTool("xorriso")) GTEST_SKIP() << "xorriso not installed";
  document->SetWorkFolder((dir / "work").string());
  const fs::path disc = dir / "mpv.iso";
  InsertDisc(disc);
  ASSERT_EQ(manager.StartBurn(), S_OK);
  ASSERT_EQ(WaitWrite(), kTallyraFinished);
  manager.EndBurn();
  const std::string files = ShellOutput("xorriso -indev " + disc.string() + " -find / -type f -exec echo --");
  for (const char* name : {"/Index.pvm", "/photo.jpg", "/notes.txt", "/player.htm"}) {
    EXPECT_NE(files.find(name), std::string::npos) << name << "\n" << files;
  }
  const fs::path extracted = dir / "Index.extracted";
  ShellOutput("xorriso -osirrox on -indev " + disc.string() + " -extract /Index.pvm " + extracted.string());
  std::ifstream in(extracted, std::ios::binary);
  std::stringstream manifest;
  manifest << in.rdbuf();
  EXPECT_NE(manifest.str().find("<mpv:Still mpv:id=\"IDSimpleAsset0\">"), std::string::npos) << manifest.str();
  EXPECT_NE(manifest.str().find(">photo.jpg</mpv:LastURL>"), std::string::npos) << manifest.str();
  EXPECT_NE(manifest.str().find(">notes.txt</mpv:LastURL>"), std::string::npos) << manifest.str();
  EXPECT_FALSE(fs::exists(dir / "work" / "Index.pvm"));
}

TEST_F(MpvBurnJobTest, AManifestThatCannotBeWrittenEndsTheBurnWithItsError) {
  document->SetWorkFolder((dir / "no such folder").string());
  InsertDisc(dir / "mpv.iso");
  EXPECT_EQ(manager.StartBurn(), E_FAIL);
  manager.EndBurn();
}

}  // namespace
