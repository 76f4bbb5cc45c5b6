// Photo sharing: the list the messenger reads, the copies of pictures with
// non-ASCII paths, the messenger's command line (a recording script named
// in the registry stand-in) and the share folder going to the trash.

#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "export/sharing/photo_share.h"
#include "platform/registry/registry.h"
#include "platform/shell/shell_launcher.h"
#include "platform/win/temp_file.h"
#include "testing/test_support.h"

namespace fs = std::filesystem;
using corvala::testing::MakeTempDir;
using corvala::testing::ReadFileBytes;

namespace {

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Waits (bounded) until the file exists and holds `lines` lines.
std::vector<std::string> WaitForLines(const fs::path& path, std::size_t lines) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::vector<std::string> read;
  while (std::chrono::steady_clock::now() < deadline) {
    read.clear();
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) read.push_back(line);
    if (read.size() >= lines) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return read;
}

class PhotoShareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegDeleteTree(HKEY_LOCAL_MACHINE, kPhotoShareKey);
    dir = MakeTempDir("share");
    record = dir / "arguments.txt";
    messenger = dir / "messenger";
    std::ofstream(messenger) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << record.string()
                             << ".part'\nmv '" << record.string() << ".part' '" << record.string() << "'\n";
    fs::permissions(messenger, fs::perms::owner_all);
  }
  void TearDown() override {
    WaitForShellPrograms(std::chrono::seconds(30));
    RegDeleteTree(HKEY_LOCAL_MACHINE, kPhotoShareKey);
  }
  void RegisterMessenger(const std::string& path) {
    ASSERT_EQ(corvala::registry::WriteString(HKEY_LOCAL_MACHINE, kPhotoShareKey, kPhotoShareExeValue, path),
              ERROR_SUCCESS);
  }
  // The filename attributes of the list, read back through pugixml.
  static std::vector<std::string> ListedInFile(const std::string& list) {
    pugi::xml_document document;
    EXPECT_TRUE(document.load_file(list.c_str()));
    std::vector<std::string> names;
    const pugi::xml_node root = document.document_element();
    EXPECT_STREQ(root.name(), "images");
    for (const pugi::xml_node image : root.children()) {
      EXPECT_STREQ(image.name(), "image");
      EXPECT_EQ(std::distance(image.attributes_begin(), image.attributes_end()), 1);
      EXPECT_TRUE(image.first_child().empty());
      names.push_back(image.attribute("filename").value());
    }
    return names;
  }

  fs::path dir;
  fs::path record;
  fs::path messenger;
};

TEST_F(PhotoShareTest, ListsTheFirstThousandPicturesInOrderWithoutDeclarationOrWhitespace) {
  RegisterMessenger(messenger.string());
  CPhotoShare share;
  std::vector<std::string> pictures;
  for (int i = 0; i < 1200; ++i) pictures.push_back("/photos/p" + std::to_string(i) + ".jpg");
  pictures.insert(pictures.begin() + 5, std::string());  // an empty entry is skipped
  share.AddPictures(pictures);
  ASSERT_EQ(share.Share(), PhotoShareOutcome::kStarted);

  EXPECT_EQ(share.GetShareFolder(), GetTempPath() + "Corvala/Zuzoz");
  const std::string list = share.GetListPath();
  EXPECT_EQ(list, GetTempPath() + "Corvala/Zuzoz/images.xml");
  const std::vector<std::string> listed = ListedInFile(list);
  ASSERT_EQ(listed.size(), 1000u);
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(listed[i], "/photos/p" + std::to_string(i) + ".jpg");
  const std::string text = ReadText(list);
  EXPECT_EQ(text.rfind("<images><image filename=\"/photos/p0.jpg\"/><image filename=\"/photos/p1.jpg\"/>", 0), 0u)
      << text.substr(0, 120);
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 9), "</images>");
}

TEST_F(PhotoShareTest, PicturesWithNonAsciiPathsAreListedAsNumberedCopies) {
  RegisterMessenger(messenger.string());
  // The fourth listed picture is a PNG under an accented name; it is copied
  // as Image3.jpg whatever its format. A second accented picture that cannot
  // be read is left out, and the numbering goes on without it.
  const fs::path plain = dir / "plain.jpg";
  std::ofstream(plain) << "jpeg bytes";
  const fs::path accented = dir / "caf\xC3\xA9.png";
  const std::string png("\x89PNG\r\n\x1a\n-picture-", 18);
  std::ofstream(accented, std::ios::binary) << png;
  const fs::path missing = dir / "na\xC3\xAFve-gone.jpg";
  const fs::path last = dir / "last.jpg";
  std::ofstream(last) << "jpeg";

  CPhotoShare share;
  share.AddPictures({plain.string(), "/photos/b.jpg", "/photos/c.jpg", accented.string(), missing.string(),
                     last.string(), accented.string()});
  ASSERT_EQ(share.Share(), PhotoShareOutcome::kStarted);
  const std::string folder = share.GetShareFolder();
  const std::vector<std::string> expected = {plain.string(), "/photos/b.jpg", "/photos/c.jpg",
                                             folder + "/Image3.jpg", last.string(), folder + "/Image5.jpg"};
  EXPECT_EQ(share.GetListed(), expected);
  EXPECT_EQ(ListedInFile(share.GetListPath()), expected);
  for (const char* copy : {"/Image3.jpg", "/Image5.jpg"}) {
    const std::vector<std::uint8_t> bytes = ReadFileBytes(folder + copy);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), png) << copy;
  }
  EXPECT_FALSE(fs::exists(folder + "/Image4.jpg"));
}

TEST_F(PhotoShareTest, StartsTheRegisteredMessengerWithTheListAsItsArguments) {
  RegisterMessenger(messenger.string());
  CPhotoShare share;
  share.AddPicture("/photos/a.jpg");
  ASSERT_EQ(share.Share(), PhotoShareOutcome::kStarted);
  EXPECT_EQ(share.GetMessengerPath(), messenger.string());
  // Two arguments, taken as they are (no shell splits or expands them).
  EXPECT_EQ(WaitForLines(record, 2), (std::vector<std::string>{"-share", share.GetListPath()}));
}

TEST_F(PhotoShareTest, WithoutTheMessengerNothingIsStartedAndTheInstallMessageIsNamed) {
  EXPECT_FALSE(CPhotoShare::HasMessenger());
  {
    CPhotoShare share;
    share.AddPicture("/photos/a.jpg");
    const PhotoShareOutcome outcome = share.Share();
    EXPECT_EQ(outcome, PhotoShareOutcome::kNoMessenger);
    EXPECT_EQ(CPhotoShare::MessageId(outcome), 17005u);
    EXPECT_FALSE(fs::exists(share.GetListPath()));
  }
  // The key without its value: the messenger is known to be installed, but
  // the share cannot find it.
  ASSERT_EQ(corvala::registry::WriteString(HKEY_LOCAL_MACHINE, kPhotoShareKey, "Version", "2"), ERROR_SUCCESS);
  EXPECT_TRUE(CPhotoShare::HasMessenger());
  CPhotoShare share;
  EXPECT_FALSE(share.ReadExePath());
  EXPECT_EQ(share.Share(), PhotoShareOutcome::kNoMessenger);
  // A registered program that is not there cannot be started.
  RegisterMessenger((dir / "no-such-messenger").string());
  EXPECT_EQ(share.Share(), PhotoShareOutcome::kNoMessenger);
  EXPECT_EQ(CPhotoShare::MessageId(PhotoShareOutcome::kStarted), 0u);
}

TEST_F(PhotoShareTest, TheShareFolderGoesToTheTrashWithTheObject) {
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  ASSERT_NE(dataHome, nullptr);
  // An empty trash, so that the folder keeps its name there.
  fs::remove_all(fs::path(dataHome) / "Trash");
  const fs::path trashed = fs::path(dataHome) / "Trash/files/Zuzoz";
  RegisterMessenger(messenger.string());
  std::string folder;
  {
    CPhotoShare never;  // a share object that never shared deletes nothing
  }
  EXPECT_FALSE(fs::exists(trashed));
  {
    CPhotoShare share;
    share.AddPicture("/photos/a.jpg");
    ASSERT_EQ(share.Share(), PhotoShareOutcome::kStarted);
    WaitForLines(record, 2);
    folder = share.GetShareFolder();
    ASSERT_TRUE(fs::exists(folder + "/images.xml"));
  }
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_TRUE(fs::exists(trashed / "images.xml"));
  EXPECT_FALSE(CPhotoShare::DeleteToRecycleBin(""));
}

}  // namespace
