// A data plan's files read by the engine's own buffered streams give the
// same image, byte for byte, and the same libisofs tree as libisofs's local
// file streams reading block by block.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "components/burnengine/burn_libraries.h"
#include "components/burnengine/data_disc_plan.h"
#include "components/burnengine/iso_block_source.h"
#include "components/burnengine/tests/engine_test_support.h"

namespace {

using namespace burntest;

// Bytes that differ from block to block and from file to file.
std::string Pattern(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (std::size_t index = 0; index < size; ++index) {
    bytes[index] = static_cast<char>(((index + seed) * 2654435761u) >> 11);
  }
  return bytes;
}

// The image's Rock Ridge PX entries (signature, length 44, version 1): the
// offsets of those of one kind (folders or files).
std::vector<std::size_t> PxEntries(const std::vector<std::uint8_t>& image, bool folders) {
  std::vector<std::size_t> found;
  for (std::size_t at = 0; at + 44 <= image.size(); ++at) {
    if (image[at] != 'P' || image[at + 1] != 'X' || image[at + 2] != 44 || image[at + 3] != 1) continue;
    const std::uint32_t mode = image[at + 4] | (image[at + 5] << 8) | (image[at + 6] << 16);
    if (((mode & 0170000) == 0040000) == folders) found.push_back(at);
  }
  return found;
}

// The image with its folders' Rock Ridge inode numbers zeroed: libisofs
// numbers folders (which have no inode of their own) in the order of its
// nodes' addresses in memory, so these follow the process's allocations,
// not the plan.
std::vector<std::uint8_t> WithoutFolderInodes(std::vector<std::uint8_t> image) {
  for (const std::size_t at : PxEntries(image, true)) std::fill(image.begin() + at + 36, image.begin() + at + 44, 0);
  return image;
}

std::vector<std::uint32_t> FileInodes(const std::vector<std::uint8_t>& image) {
  std::vector<std::uint32_t> inodes;
  for (const std::size_t at : PxEntries(image, false)) {
    inodes.push_back(image[at + 36] | (image[at + 37] << 8) | (image[at + 38] << 16) |
                     (static_cast<std::uint32_t>(image[at + 39]) << 24));
  }
  return inodes;
}

class DataDiscStreamTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    EnsureBurnLibraries();
    // Sizes around the block and the streams' 1 MB reads.
    const std::vector<std::size_t> sizes = {0,           1,           2047, 2048, 2049, (1u << 20) - 1, (1u << 20) + 5,
                                            3u * (1u << 20) + 100};
    for (std::size_t index = 0; index < sizes.size(); ++index) {
      const auto path = m_dir / "src" / ("f" + std::to_string(index) + ".bin");
      WriteFile(path, Pattern(sizes[index], static_cast<unsigned>(index)));
      // Each file its own dates, so a file's own times are told apart.
      const timespec times[2] = {{1500000000 + static_cast<long>(index) * 1000, 0},
                                 {1400000000 + static_cast<long>(index) * 777, 0}};
      ::utimensat(AT_FDCWD, path.c_str(), times, 0);
      m_plan.entries.push_back({false, "/sizes/" + path.filename().string(), path.string()});
    }
    // One file under two names (shared content) and a hard link to another.
    const std::string shared = (m_dir / "src" / "f6.bin").string();
    m_plan.entries.push_back({false, "/again/copy.bin", shared});
    ASSERT_EQ(::link((m_dir / "src" / "f2.bin").c_str(), (m_dir / "src" / "linked.bin").c_str()), 0);
    m_plan.entries.push_back({false, "/linked.bin", (m_dir / "src" / "linked.bin").string()});
    m_plan.entries.push_back({true, "/empty folder", {}});
    m_plan.entries.push_back({false, "/deep/a/b/c/note.txt", (m_dir / "src" / "f1.bin").string()});
    m_plan.volumeName = "STREAMS";
  }

  static std::vector<std::uint8_t> Image(const DataDiscPlan& plan, std::uint32_t startLba) {
    CIsoBlockSource source;
    std::string error;
    EXPECT_TRUE(source.Make(plan, startLba, &error)) << error;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(source.Blocks()) * 2048);
    std::uint32_t done = 0;
    while (done < source.Blocks()) {
      // An odd count, so reads end in the middle of files.
      const int got = source.Read(bytes.data() + static_cast<std::size_t>(done) * 2048, 77);
      if (got <= 0) break;
      done += static_cast<std::uint32_t>(got);
    }
    EXPECT_EQ(done, source.Blocks());
    return bytes;
  }

  // The image written to a file by WriteTo (the files copied into it by the
  // kernel), read back.
  std::vector<std::uint8_t> ImageFile(const DataDiscPlan& plan, std::uint32_t startLba) {
    CIsoBlockSource source;
    std::string error;
    EXPECT_TRUE(source.Make(plan, startLba, &error, true)) << error;
    const auto path = m_dir / "written.iso";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0);
    std::uint32_t done = 0;
    while (done < source.Blocks()) {
      // An odd count, so pieces end in the middle of files.
      const int got = source.WriteTo(fd, 77);
      if (got <= 0) break;
      done += static_cast<std::uint32_t>(got);
    }
    EXPECT_EQ(done, source.Blocks());
    EXPECT_FALSE(source.SourceFailed());
    EXPECT_FALSE(source.OutputFailed());
    ::close(fd);
    const std::string bytes = ReadFile(path);
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
  }

  DataDiscPlan m_plan;
};

TEST_F(DataDiscStreamTest, ImageBytesEqualLibraryReads) {
  struct Case {
    std::uint32_t fileSystem;
    std::uint32_t startLba;
  };
  for (const Case& c : {Case{0x3, 0}, Case{0x1, 0}, Case{0x3, 11400}}) {
    SCOPED_TRACE("file systems " + std::to_string(c.fileSystem) + ", from " + std::to_string(c.startLba));
    DataDiscPlan buffered = m_plan;
    buffered.fileSystem = c.fileSystem;
    buffered.date = 1262304000;  // the same volume dates in both
    DataDiscPlan library = buffered;
    library.bufferedReads = false;
    const std::vector<std::uint8_t> ours = Image(buffered, c.startLba);
    const std::vector<std::uint8_t> theirs = Image(library, c.startLba);
    ASSERT_EQ(ours.size(), theirs.size());
    EXPECT_TRUE(WithoutFolderInodes(ours) == WithoutFolderInodes(theirs));
    // Files keep their Rock Ridge inode numbers too.
    EXPECT_EQ(FileInodes(ours), FileInodes(theirs));

    // The 3 MB file is in the image whole (read in several pieces).
    const std::string big = Pattern(3u * (1u << 20) + 100, 7);
    EXPECT_NE(std::string(ours.begin(), ours.end()).find(big), std::string::npos);
  }
}

TEST_F(DataDiscStreamTest, ImageFileWithCopiedFilesEqualsLibraryReads) {
  // A source on another file system when there is one (/dev/shm): the
  // kernel may refuse to copy across, and the files are read and written.
  std::filesystem::path other;
  std::error_code code;
  if (std::filesystem::is_directory("/dev/shm")) {
    other = std::filesystem::path("/dev/shm") / ("corvala-streams-" + std::to_string(::getpid()));
    WriteFile(other / "elsewhere.bin", Pattern(5 * 2048 + 3, 11));
    m_plan.entries.push_back({false, "/elsewhere.bin", (other / "elsewhere.bin").string()});
  }
  struct Case {
    std::uint32_t fileSystem;
    std::uint32_t startLba;
  };
  for (const Case& c : {Case{0x3, 0}, Case{0x1, 0}, Case{0x3, 11400}}) {
    SCOPED_TRACE("file systems " + std::to_string(c.fileSystem) + ", from " + std::to_string(c.startLba));
    DataDiscPlan copied = m_plan;
    copied.fileSystem = c.fileSystem;
    copied.date = 1262304000;
    DataDiscPlan library = copied;
    library.bufferedReads = false;
    const std::vector<std::uint8_t> ours = ImageFile(copied, c.startLba);
    const std::vector<std::uint8_t> theirs = Image(library, c.startLba);
    ASSERT_EQ(ours.size(), theirs.size());
    EXPECT_TRUE(WithoutFolderInodes(ours) == WithoutFolderInodes(theirs));
    EXPECT_EQ(FileInodes(ours), FileInodes(theirs));
  }
  if (!other.empty()) std::filesystem::remove_all(other, code);
}

TEST_F(DataDiscStreamTest, ImageFileThatCannotBeWrittenFailsAsOutput) {
  // A pipe takes no writes at a place.
  int ends[2] = {-1, -1};
  ASSERT_EQ(::pipe(ends), 0);
  CIsoBlockSource source;
  std::string error;
  ASSERT_TRUE(source.Make(m_plan, 0, &error, true)) << error;
  EXPECT_EQ(source.WriteTo(ends[1], 64), -1);
  EXPECT_TRUE(source.OutputFailed());
  EXPECT_FALSE(source.SourceFailed());
  ::close(ends[0]);
  ::close(ends[1]);
}

// Walks two trees side by side, expecting the same nodes with the same
// attributes and, for files, the same size and stream identity.
void ExpectSameTree(IsoDir* ours, IsoDir* theirs, const std::string& where) {
  IsoDirIter* a = nullptr;
  IsoDirIter* b = nullptr;
  ASSERT_GE(iso_dir_get_children(ours, &a), 0);
  ASSERT_GE(iso_dir_get_children(theirs, &b), 0);
  IsoNode* x = nullptr;
  IsoNode* y = nullptr;
  int count = 0;
  for (;;) {
    const int moreA = iso_dir_iter_next(a, &x);
    const int moreB = iso_dir_iter_next(b, &y);
    ASSERT_EQ(moreA, moreB) << where;
    if (moreA != 1) break;
    ++count;
    const std::string name = iso_node_get_name(x);
    const std::string path = where + "/" + name;
    SCOPED_TRACE(path);
    EXPECT_EQ(name, iso_node_get_name(y));
    ASSERT_EQ(iso_node_get_type(x), iso_node_get_type(y));
    EXPECT_EQ(iso_node_get_permissions(x), iso_node_get_permissions(y));
    EXPECT_EQ(iso_node_get_uid(x), iso_node_get_uid(y));
    EXPECT_EQ(iso_node_get_gid(x), iso_node_get_gid(y));
    EXPECT_EQ(iso_node_get_hidden(x), iso_node_get_hidden(y));
    if (iso_node_get_type(x) == LIBISO_FILE) {
      EXPECT_EQ(iso_node_get_mtime(x), iso_node_get_mtime(y));
      EXPECT_EQ(iso_node_get_atime(x), iso_node_get_atime(y));
      EXPECT_EQ(iso_node_get_ctime(x), iso_node_get_ctime(y));
      IsoFile* fx = reinterpret_cast<IsoFile*>(x);
      IsoFile* fy = reinterpret_cast<IsoFile*>(y);
      EXPECT_EQ(iso_file_get_size(fx), iso_file_get_size(fy));
      unsigned int fsX = 0, fsY = 0;
      dev_t devX = 0, devY = 0;
      ino_t inoX = 0, inoY = 0;
      iso_stream_get_id(iso_file_get_stream(fx), &fsX, &devX, &inoX);
      iso_stream_get_id(iso_file_get_stream(fy), &fsY, &devY, &inoY);
      EXPECT_EQ(fsX, fsY);
      EXPECT_EQ(devX, devY);
      EXPECT_EQ(inoX, inoY);
    } else if (iso_node_get_type(x) == LIBISO_DIR) {
      ExpectSameTree(reinterpret_cast<IsoDir*>(x), reinterpret_cast<IsoDir*>(y), path);
    }
  }
  iso_dir_iter_free(a);
  iso_dir_iter_free(b);
  if (where.empty()) {
    EXPECT_GT(count, 0);
  }
}

TEST_F(DataDiscStreamTest, FilesKeepTheirOwnAttributesWithoutAChosenDate) {
  DataDiscPlan buffered = m_plan;
  DataDiscPlan library = m_plan;
  library.bufferedReads = false;
  IsoImage* ours = nullptr;
  IsoImage* theirs = nullptr;
  ASSERT_GE(iso_image_new("A", &ours), 0);
  ASSERT_GE(iso_image_new("B", &theirs), 0);
  std::string error;
  EXPECT_TRUE(ApplyDataDiscPlan(buffered, ours, &error)) << error;
  EXPECT_TRUE(ApplyDataDiscPlan(library, theirs, &error)) << error;
  ExpectSameTree(iso_image_get_root(ours), iso_image_get_root(theirs), "");
  // The files carry their own modification dates.
  IsoNode* node = nullptr;
  ASSERT_EQ(iso_tree_path_to_node(ours, "/sizes/f3.bin", &node), 1);
  EXPECT_EQ(iso_node_get_mtime(node), 1400000000 + 3 * 777);
  iso_image_unref(ours);
  iso_image_unref(theirs);
}

TEST_F(DataDiscStreamTest, ImageFileFromTheEngineEqualsLibraryReads) {
  // The engine's ISO writer (1 MB reads and writes) against the same plan
  // read through libisofs's own streams.
  MakeEngine("");
  ASSERT_EQ(m_engine->SetFileDate(2010, 1, 1, 0, 0, 0), S_OK);
  ASSERT_EQ(m_engine->BeginData(0, CComBSTR("STREAMS"), 0x3, 0, nullptr), S_OK);
  for (const DataDiscEntry& entry : m_plan.entries) {
    if (entry.folder) {
      ASSERT_EQ(m_engine->AddDataFolder(CComBSTR(entry.discPath.c_str()), nullptr), S_OK);
    } else {
      ASSERT_EQ(
          m_engine->AddDataFile(CComBSTR(entry.discPath.c_str()), CComBSTR(entry.sourcePath.c_str()), nullptr),
          S_OK);
    }
  }
  const std::string path = (m_dir / "out.iso").string();
  int result = -1;
  ASSERT_EQ(m_engine->WriteDataIso(CComBSTR(path.c_str()), &result), S_OK);
  EXPECT_EQ(WaitDone(m_engine).state, kTallyraFinished);
  m_engine->EndData();
  DataDiscPlan library = m_plan;
  library.fileSystem = 0x3;
  library.date = 1262304000;
  library.bufferedReads = false;
  const std::vector<std::uint8_t> theirs = Image(library, 0);
  const std::string written = ReadFile(path);
  ASSERT_EQ(written.size(), theirs.size());
  EXPECT_TRUE(WithoutFolderInodes(std::vector<std::uint8_t>(written.begin(), written.end())) ==
              WithoutFolderInodes(theirs));
}

}  // namespace

namespace {

using namespace burntest;

class DataDiscSourceGoneTest : public EngineFixture {};

// The streams tell libisofs of a file gone, or of another size than when
// it was added, as its own streams do, and libisofs ends the image with an
// error rather than write zeros or a cut file; with the files copied into an
// image file (`copyFiles`), the copy finds the same. Two 40 MB files
// (sparse): libisofs writes them in inode order, and its 16 MB ring holds
// the writer in the first until the image is read, so the second can be
// changed before the writer reaches it.
void ExpectSourceChangesFail(const std::filesystem::path& dir, bool copyFiles) {
  enum Change { kRemoved, kShrunk, kGrown, kNone };
  for (const Change change : {kRemoved, kShrunk, kGrown, kNone}) {
    SCOPED_TRACE(static_cast<int>(change));
    const std::string suffix = std::to_string(change) + (copyFiles ? "c" : "");
    const auto a = dir / ("a" + suffix + ".bin");
    const auto b = dir / ("b" + suffix + ".bin");
    for (const auto& path : {a, b}) {
      WriteFile(path, "");
      std::filesystem::resize_file(path, 40u << 20);
    }
    struct stat infoA{}, infoB{};
    ASSERT_EQ(::stat(a.c_str(), &infoA), 0);
    ASSERT_EQ(::stat(b.c_str(), &infoB), 0);
    const auto later = infoA.st_ino > infoB.st_ino ? a : b;
    DataDiscPlan plan;
    plan.volumeName = "GONE";
    plan.entries = {{false, "/a.bin", a.string()}, {false, "/b.bin", b.string()}};
    CIsoBlockSource source;
    std::string error;
    ASSERT_TRUE(source.Make(plan, 0, &error, copyFiles)) << error;
    if (change == kRemoved) std::filesystem::remove(later);
    if (change == kShrunk) std::filesystem::resize_file(later, 1u << 20);
    if (change == kGrown) std::filesystem::resize_file(later, 41u << 20);
    std::vector<std::uint8_t> buffer(64 * 2048);
    std::uint32_t done = 0;
    int got = 0;
    const auto image = dir / ("image" + suffix + ".iso");
    const int fd = copyFiles ? ::open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644) : -1;
    while ((got = copyFiles ? source.WriteTo(fd, 64) : source.Read(buffer.data(), 64)) > 0) {
      done += static_cast<std::uint32_t>(got);
    }
    if (fd >= 0) ::close(fd);
    EXPECT_FALSE(source.OutputFailed());
    if (change == kNone) {
      EXPECT_EQ(got, 0);
      EXPECT_EQ(done, source.Blocks());
    } else {
      EXPECT_EQ(got, -1);
      EXPECT_LT(done, source.Blocks());
      // The failure names the file to blame.
      EXPECT_EQ(source.FailedSource(), later.string());
    }
  }
}

TEST_F(DataDiscSourceGoneTest, AFileGoneOrChangedBeforeItsTurnFailsTheImage) { ExpectSourceChangesFail(m_dir, false); }

TEST_F(DataDiscSourceGoneTest, AFileGoneOrChangedBeforeItsCopyFailsTheImageFile) {
  ExpectSourceChangesFail(m_dir, true);
}

}  // namespace
