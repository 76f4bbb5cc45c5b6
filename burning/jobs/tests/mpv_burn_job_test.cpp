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
#include "burning/jobs/tests/pseudo_drive_steps.h"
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

class MpvBurnJobTest : public pseudo_drive_steps::CDocumentJobFixture {
 protected:
  MpvBurnJobTest() : CDocumentJobFixture(CORVALA_GRENVIK_SERVER, kBurnKindMpv, MakeMpvDocument, "mpvjob") {}

  void SetUp() override {
    CDocumentJobFixture::SetUp();
    if (HasFatalFailure()) return;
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
