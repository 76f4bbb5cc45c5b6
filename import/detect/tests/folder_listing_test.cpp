// Reading a folder for the walks: each entry's kind from its directory
// type, read from the entry itself where the type does not tell enough (an
// unknown type, as some file systems give for every entry, must come out as
// the known type does), names in byte order, the stamps of files read
// relative to the folder, also after it was closed, and a listing of the
// folders alone.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "import/detect/scannable_entry.h"
#include "import/detect/tests/detect_test_support.h"
#include "testing/test_support.h"

namespace {

namespace fs = std::filesystem;
using detect_test::WriteFile;

// One entry of each kind a walk meets, in `folder`.
void MakeEntries(const fs::path& folder) {
  WriteFile(folder / "file.jpg");
  fs::create_directories(folder / "sub");
  fs::create_symlink(folder / "file.jpg", folder / "link.jpg");
  fs::create_directory_symlink(folder / "sub", folder / "linkdir");
  fs::create_symlink(folder / "nothing", folder / "dangling.jpg");
  ASSERT_EQ(::mkfifo((folder / "pipe.jpg").c_str(), 0600), 0);
}

struct KindCase {
  const char* name;
  unsigned char type;  // what the directory would say
  bool readable;
  bool isFolder;
  bool special;
};

TEST(FolderListing, AnUnknownTypeIsReadFromTheEntryAsTheKnownTypeTells) {
  const fs::path folder = corvala::testing::MakeTempDir("kinds");
  MakeEntries(folder);
  const KindCase cases[] = {
      {"file.jpg", DT_REG, true, false, false},
      {"sub", DT_DIR, true, true, false},
      {"link.jpg", DT_LNK, true, false, false},     // a link to a file is the file
      {"linkdir", DT_LNK, true, true, true},        // a link to a folder is never followed
      {"dangling.jpg", DT_LNK, false, false, false},
      {"pipe.jpg", DT_FIFO, true, false, true},
  };
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct stat sub {};
  ASSERT_EQ(::stat((folder / "sub").c_str(), &sub), 0);
  for (const KindCase& c : cases) {
    for (const unsigned char type : {c.type, static_cast<unsigned char>(DT_UNKNOWN)}) {
      SCOPED_TRACE(std::string(c.name) + (type == DT_UNKNOWN ? " (unknown type)" : " (known type)"));
      ScanEntry entry;
      ASSERT_EQ(ReadEntryKind(fd, c.name, type, entry), c.readable);
      if (!c.readable) continue;
      EXPECT_EQ(entry.isFolder, c.isFolder);
      EXPECT_EQ(entry.special, c.special);
      if (c.isFolder && !c.special) {
        EXPECT_EQ(entry.device, sub.st_dev);
        EXPECT_EQ(entry.inode, sub.st_ino);
      }
    }
  }
  ::close(fd);
}

TEST(FolderListing, EntriesComeInByteOrderWithTheirKindsAndStamps) {
  const fs::path folder = corvala::testing::MakeTempDir("listing");
  MakeEntries(folder);
  WriteFile(folder / "B.jpg");
  WriteFile(folder / ".hidden.jpg");
  CFolderListing listing;
  ASSERT_TRUE(listing.Read(folder.string()));
  std::vector<std::string> names;
  ScanEntry entry;
  for (std::size_t i = 0; i < listing.GetCount(); ++i) {
    listing.GetEntry(i, entry);
    names.push_back(entry.name);
    EXPECT_EQ(entry.path, (folder / entry.name).string());
    EXPECT_EQ(entry.hidden, entry.name[0] == '.');
    EXPECT_EQ(listing.IsFolder(i), entry.isFolder);
  }
  // The dangling link cannot be read and is left out.
  EXPECT_EQ(names, (std::vector<std::string>{".hidden.jpg", "B.jpg", "file.jpg", "link.jpg", "linkdir", "pipe.jpg",
                                             "sub"}));
  // A file's stamp, read relative to the folder while it is open and after
  // it was closed, is what a look at its path gives.
  const FileStamp byPath = GetFileStamp((folder / "file.jpg").string());
  ASSERT_GE(byPath.size, 0);
  EXPECT_EQ(listing.GetStamp(2), byPath);
  listing.Close();
  EXPECT_EQ(listing.GetStamp(2), byPath);
  EXPECT_EQ(listing.GetStamp(3), byPath);  // through the link
}

TEST(FolderListing, AFoldersOnlyListingKeepsFoldersAndLinks) {
  const fs::path folder = corvala::testing::MakeTempDir("folders");
  MakeEntries(folder);
  CFolderListing listing;
  ASSERT_TRUE(listing.Read(folder.string(), true));
  std::vector<std::string> folders;
  ScanEntry entry;
  for (std::size_t i = 0; i < listing.GetCount(); ++i) {
    listing.GetEntry(i, entry);
    if (entry.isFolder) folders.push_back(entry.name);
  }
  EXPECT_EQ(folders, (std::vector<std::string>{"linkdir", "sub"}));
  // A folder that cannot be read gives an empty listing.
  EXPECT_FALSE(listing.Read((folder / "gone").string()));
  EXPECT_EQ(listing.GetCount(), 0u);
}

}  // namespace
