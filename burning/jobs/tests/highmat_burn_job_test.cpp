// The HighMAT burn job with the real document, the real structure writer
// server and the real engine on a pseudo CD-R: the disc read back with
// xorriso holds the media folders and the HIGHMAT tree, its CONTENTS.HMT
// equal to the one the work folder gets, and the end of the burn empties
// the work folder's HIGHMAT tree but keeps its folders.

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
#include "burning/project/highmat_document.h"
#include "components/media/tests/media_test_files.h"
#include "platform/com/server.h"
#include "testing/build_paths.h"
#include "testing/test_support.h"

namespace fs = std::filesystem;

namespace highmat_job_test {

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

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

class HighMatBurnJobTest : public pseudo_drive_steps::CDocumentJobFixture {
 protected:
  HighMatBurnJobTest()
      : CDocumentJobFixture(CORVALA_PELLORIN_SERVER, kBurnKindHighMat, MakeHighMatDocument, "highmatjob") {}

  void SetUp() override {
    CDocumentJobFixture::SetUp();
    if (HasFatalFailure()) return;
    document = dynamic_cast<CHighMATDocument*>(manager.GetBurnProject()->GetHighMatDocument());
    ASSERT_NE(document, nullptr);
    ASSERT_NE(document->GetWriter(), nullptr);
  }

  CHighMATDocument* document = nullptr;
};

TEST_F(HighMatBurnJobTest, TheDiscHoldsTheMediaFoldersAndTheHighMatTree) {
  if (!corvala::testing::HaveTool("xorriso")) GTEST_SKIP() << "xorriso not installed";
  const std::string song = corvala::testing::MakeTone("job song.mp3", 1.0, "-c:a libmp3lame -b:a 128k -ar 44100");
  ASSERT_FALSE(song.empty());
  std::ofstream(dir / "photo.jpg", std::ios::binary) << std::string(3000, 'p');
  std::uint32_t id = 0;
  ASSERT_EQ(document->AddFile(kHighMatAudio, song, &id), S_OK);
  ASSERT_EQ(document->AddFile(kHighMatPicture, (dir / "photo.jpg").string(), &id), S_OK);
  document->SetLocale(1033);
  document->SetWorkFolder((dir / "work").string());
  const fs::path disc = dir / "highmat.iso";
  InsertDisc(disc);
  ASSERT_EQ(manager.StartBurn(), S_OK);
  ASSERT_EQ(WaitWrite(), kTallyraFinished);
  manager.EndBurn();

  const std::string files = ShellOutput("xorriso -indev " + disc.string() + " -find / -type f -exec echo --");
  for (const char* name : {"/Audio/job song.mp3", "/Image/photo.jpg", "/HIGHMAT/CONTENTS.HMT", "/HIGHMAT/MENU.HMT",
                           "/HIGHMAT/TEXT.HMT", "/HIGHMAT/PLAYLIST/00000001.HMT", "/HIGHMAT/PLAYLIST/00000002.HMT"}) {
    EXPECT_NE(files.find(name), std::string::npos) << name << "\n" << files;
  }
  // The end of the burn emptied the tree and kept its folders.
  EXPECT_FALSE(fs::exists(dir / "work" / "HIGHMAT" / "CONTENTS.HMT"));
  EXPECT_TRUE(fs::is_directory(dir / "work" / "HIGHMAT" / "PLAYLIST"));
  // The same description generates the same structure again.
  ASSERT_EQ(document->Generate(), S_OK);
  const fs::path extracted = dir / "CONTENTS.extracted";
  ShellOutput("xorriso -osirrox on -indev " + disc.string() + " -extract /HIGHMAT/CONTENTS.HMT " + extracted.string());
  EXPECT_EQ(ReadBytes(extracted), ReadBytes(dir / "work" / "HIGHMAT" / "CONTENTS.HMT"));
}

}  // namespace highmat_job_test
