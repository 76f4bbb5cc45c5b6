/*
 * Checks how a tree of CBurnNode objects is saved to and loaded from a storage file. The fixture
 * builds one small tree, and Save writes it to a file that the tests reopen, either comparing raw
 * stream bytes with a Golden built by hand or loading the tree into a second project. Other tests
 * skip the tree and feed hand-made "NodeProp" bytes to a lone node, to pin down the limits and the
 * errors for damaged data. Storages are opened for exclusive use, so each must be released before
 * the same file is opened again.
 */
#include "burning/project/node_prop_stream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "burning/project/burn_project.h"
#include "platform/com/com_ptr.h"
#include "platform/com/storage.h"
#include "testing/test_support.h"

namespace {

constexpr DWORD kCreate = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kRead = STGM_READ | STGM_SHARE_EXCLUSIVE;

// The stream layout written out field by field, independently of the code.
struct Golden {
  // Grows in call order, so the sequence of calls in a test is the field order of the stream.
  std::vector<std::uint8_t> bytes;
  // Low byte first whatever the host's byte order: 0x4C becomes 4C 00 00 00.
  void U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
  }
  void U64(std::uint64_t v) {
    U32(static_cast<std::uint32_t>(v));
    U32(static_cast<std::uint32_t>(v >> 32));
  }
  // A 32-bit byte count, then the bytes without a terminator; an empty text is therefore four zero
  // bytes.
  void Text(const std::string& s) {
    U32(static_cast<std::uint32_t>(s.size()));
    for (char c : s) bytes.push_back(static_cast<std::uint8_t>(c));
  }
  void Zeros(std::size_t n) { bytes.insert(bytes.end(), n, 0); }
  // A record is 296 bytes: four 8-byte values (32), the attribute and a zero byte (34), a 260-byte
  // path field (294) and two zero bytes. The path must not exceed 260 bytes, or the unsigned
  // padding count below would wrap.
  void Record(std::int64_t created, std::int64_t written, std::int64_t accessed, std::uint64_t size, std::uint8_t attr,
              const std::string& path) {
    U64(static_cast<std::uint64_t>(created));
    U64(static_cast<std::uint64_t>(written));
    U64(static_cast<std::uint64_t>(accessed));
    U64(size);
    bytes.push_back(attr);
    bytes.push_back(0);
    for (char c : path) bytes.push_back(static_cast<std::uint8_t>(c));
    Zeros(260 - path.size());
    Zeros(2);
  }
};

// A stream that fails to open gives an empty vector as well as a failed expectation, so the
// caller's comparison fails instead of crashing on a null stream.
std::vector<std::uint8_t> ReadStream(IStorage* storage, const std::string& name) {
  CComPtr<IStream> stream;
  EXPECT_EQ(storage->OpenStream(name, kRead, &stream), S_OK);
  std::vector<std::uint8_t> out;
  if (!stream) return out;
  std::uint8_t buffer[512];
  ULONG done = 0;
  while (stream->Read(buffer, sizeof buffer, &done) == S_OK && done) out.insert(out.end(), buffer, buffer + done);
  return out;
}

// The parent owns the new node; the returned pointer is only for adding children or changing the
// node while the tree lives.
CBurnNode* AddFile(CBurnNode* parent, const std::string& name, const std::string& source, std::uint64_t size,
                   std::uint32_t flags) {
  auto node = std::make_unique<CBurnNode>(parent, nullptr);
  node->SetDiscName(name);
  node->SetSourcePath(source);
  node->SetFlags(flags);
  FileStatus& status = node->FileRecord();
  status.created = 1000;
  status.written = 2000;
  status.accessed = 3000;
  status.size = size;
  status.attributes = (flags & kNodeFolder) ? kFileAttrDirectory : kFileAttrArchive;
  std::snprintf(status.path, sizeof status.path, "%s", source.c_str());
  // Taken before the move, which leaves node empty.
  CBurnNode* raw = node.get();
  parent->AddChild(std::move(node));
  return raw;
}

// The tree is a root with three children, "a.txt", "dir" and "c", and "inner.bin" inside "dir".
// The sizes 10, 5000 and 1 make rounding to 2048-byte blocks visible in the totals.
class NodePropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    project.SetVolumeName("VOL", 0);
    project.SetKind(kBurnKindData, "");
    CBurnNode* root = project.GetRootNode();
    AddFile(root, "a.txt", "/src/a.txt", 10, kNodeFile | kNodeData);
    CBurnNode* folder = AddFile(root, "dir", "/src/dir", 0, kNodeFolder | kNodeData);
    AddFile(folder, "inner.bin", "/src/dir/inner.bin", 5000, kNodeFile | kNodeData);
    // The one node with kNodeWritten and an alternate name: the flag must be gone after loading,
    // the name must survive.
    CBurnNode* written = AddFile(root, "c", "/src/c", 1, kNodeFile | kNodeData | kNodeWritten);
    written->SetAlternateName("C");
  }
  // Each call writes the same path, replacing the earlier file. The local storage pointer lets go
  // on return, so the caller can open the file at once.
  std::string Save() {
    const std::string path = (dir / "project.stg").string();
    CComPtr<IStorage> storage;
    EXPECT_EQ(StgCreateDocfile(path, kCreate, &storage), S_OK);
    EXPECT_EQ(project.GetRootNode()->Save(storage), S_OK);
    return path;
  }
  std::filesystem::path dir = corvala::testing::MakeTempDir("nodeprop");
  CBurnProject project;
};

TEST_F(NodePropTest, StreamsMatchTheLayoutByteForByte) {
  const std::string path = Save();
  CComPtr<IStorage> storage;
  ASSERT_EQ(StgOpenStorage(path, kRead, &storage), S_OK);
  CComPtr<IStorage> first;
  // Child storages are named by their position, padded to nine digits; this is "a.txt".
  ASSERT_EQ(storage->OpenStorage("Folder000000000", kRead, &first), S_OK);
  Golden g;
  g.U32(0);                    // children
  g.U32(kNodeFile | kNodeData);  // flags
  g.U32(7);                    // dirty: never queried
  g.Text("a.txt");
  g.Text("/src/a.txt");
  g.Text("");
  g.U32(0);  // extension flag
  g.Record(1000, 2000, 3000, 10, 0x20, "/src/a.txt");
  g.U32(0);  // file count
  g.U32(0);  // folder count
  g.U64(0);  // size
  g.U64(0);  // track length
  g.U32(0);
  g.U32(0);
  g.U32(0);
  g.Text("");
  // The closing 256-byte block is written even though the extension flag is 0.
  g.Zeros(256);
  EXPECT_EQ(ReadStream(first, "NodeProp"), g.bytes);

  // The root after queries: cached values travel, dirty bits cleared.
  project.GetRootNode()->GetFileCount(1);
  project.GetRootNode()->GetFolderCount(1);
  project.GetRootNode()->GetSize(1);
  // Both the root and the child storage must go before Save creates the same file anew.
  storage.Release();
  first.Release();
  const std::string again = Save();
  ASSERT_EQ(StgOpenStorage(again, kRead, &storage), S_OK);
  Golden r;
  // Direct children only; "inner.bin" appears in the file count further down but not here.
  r.U32(3);
  r.U32(0x4C);
  r.U32(0);
  r.Text("VOL");
  r.Text(" ");
  r.Text("");
  r.U32(0);
  r.Record(0, 0, 0, 0, 0, "");
  r.U32(3);
  r.U32(1);
  // Each file is rounded up to whole 2048-byte blocks: 10 gives 2048, 5000 gives 6144 (three
  // blocks), 1 gives 2048, in all 10240. The folder adds nothing.
  r.U64(2048 + 6144 + 2048);
  r.U64(0);
  r.U32(0);
  r.U32(0);
  r.U32(0);
  r.Text("");
  r.Zeros(256);
  EXPECT_EQ(ReadStream(storage, "NodeProp"), r.bytes);
}

TEST_F(NodePropTest, TreeSavedAndReopened) {
  const std::string path = Save();
  // system returns 0 when the shell finds the tool, so the listing is checked only on machines
  // that have gsf; the rest of the test runs everywhere.
  if (!std::system("command -v gsf > /dev/null")) {
    FILE* pipe = popen(("gsf list '" + path + "'").c_str(), "r");
    std::string listing;
    char buffer[256];
    while (pipe && fgets(buffer, sizeof buffer, pipe)) listing += buffer;
    if (pipe) pclose(pipe);
    for (const char* name : {"Folder000000000", "Folder000000001", "Folder000000002", "NodeProp"})
      EXPECT_NE(listing.find(name), std::string::npos) << listing;
  }
  CComPtr<IStorage> storage;
  ASSERT_EQ(StgOpenStorage(path, kRead, &storage), S_OK);
  CBurnProject loaded;
  loaded.SetKind(kBurnKindData, "");
  CBurnNode* root = loaded.GetRootNode();
  ASSERT_EQ(root->Load(storage), S_OK);
  EXPECT_EQ(root->GetName(0), "VOL");
  ASSERT_EQ(root->GetChildCount(), 3u);
  const CBurnNode* original = project.GetRootNode();
  for (unsigned i = 0; i < 3; ++i) {
    CBurnNode* a = root->GetChild(i);
    const CBurnNode* b = original->GetChild(i);
    EXPECT_EQ(a->GetName(0), b->GetName(0));
    EXPECT_EQ(a->GetSourcePath(), b->GetSourcePath());
    EXPECT_EQ(a->GetAlternateName(), b->GetAlternateName());
    // Loading drops kNodeWritten, which matters here for "c"; the other flags must match.
    EXPECT_EQ(a->GetFlags(), b->GetFlags() & ~kNodeWritten);
    EXPECT_EQ(a->GetDirty(), kDirtyAll);
    FileStatus x;
    FileStatus y;
    a->GetFileRecord(&x);
    b->GetFileRecord(&y);
    EXPECT_TRUE(x == y) << i;
  }
  EXPECT_EQ(root->GetChild(1)->GetChild(0)->GetName(0), "inner.bin");
  EXPECT_EQ(root->GetSize(1), 2048u + 6144 + 2048);
  EXPECT_EQ(root->GetFileCount(1), 3);
}

// A root storage holding one "NodeProp" stream with the given bytes.
std::string OneStream(const std::filesystem::path& dir, const std::vector<std::uint8_t>& bytes) {
  const std::string path = (dir / "one.stg").string();
  CComPtr<IStorage> storage;
  EXPECT_EQ(StgCreateDocfile(path, kCreate, &storage), S_OK);
  CComPtr<IStream> stream;
  EXPECT_EQ(storage->CreateStream("NodeProp", kCreate, &stream), S_OK);
  ULONG done = 0;
  stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &done);
  return path;
}

// Builds a whole folder stream whose name consists of zero bytes. A length of 70000 or more would
// be stated without the name bytes behind it.
Golden FolderStream(std::uint32_t children, std::uint32_t nameLength) {
  Golden g;
  g.U32(children);
  g.U32(kNodeFolder | kNodeData | kNodeNewFolder);
  g.U32(0);
  g.U32(nameLength);
  // Both 65535 and 65536 get their full bytes, so the refusal of the latter comes from the length
  // limit and not from a short stream.
  g.Zeros(nameLength < 70000 ? nameLength : 0);
  g.Text("");
  g.Text("");
  g.U32(0);
  g.Record(0, 0, 0, 0, 0x10, "");
  // 36 zero bytes: file count, folder count, size, track length and three 32-bit fields.
  g.Zeros(4 + 4 + 8 + 8 + 12);
  g.Text("");
  g.Zeros(256);
  return g;
}

HRESULT LoadBytes(const std::filesystem::path& dir, const std::vector<std::uint8_t>& bytes, CBurnNode* node) {
  CComPtr<IStorage> storage;
  EXPECT_EQ(StgOpenStorage(OneStream(dir, bytes), kRead, &storage), S_OK);
  return node->Load(storage);
}

TEST_F(NodePropTest, TextLengthLimit) {
  CBurnNode node(nullptr, &project);
  EXPECT_EQ(LoadBytes(dir, FolderStream(0, 65535).bytes, &node), S_OK);
  // The name is all zero bytes, so this also shows that the stored count sets the length, not the
  // first NUL.
  EXPECT_EQ(node.GetName(0).size(), 65535u);
  CBurnNode other(nullptr, &project);
  EXPECT_EQ(LoadBytes(dir, FolderStream(0, 65536).bytes, &other), BURN_E_BAD_STREAM);
}

TEST_F(NodePropTest, TruncatedStreamsAreDamaged) {
  // The trailing 256-byte block is read only with the extension flag, so
  // the last cut takes a byte of the artist's length.
  const auto full = FolderStream(0, 3).bytes;
  // The full stream has 623 bytes. The cuts leave nothing, part of the child count, no name
  // length, three of the extension flag's four bytes, a record broken inside its path, and 366
  // bytes, which is three of the four length bytes at 363.
  for (std::size_t cut : {std::size_t{0}, std::size_t{3}, std::size_t{12}, std::size_t{30}, std::size_t{200},
                          full.size() - 257}) {
    CBurnNode node(nullptr, &project);
    EXPECT_EQ(LoadBytes(dir, std::vector<std::uint8_t>(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut)), &node),
              BURN_E_BAD_STREAM)
        << cut;
  }
}

TEST_F(NodePropTest, PathWithoutItsNulIsDamaged) {
  auto bytes = FolderStream(0, 3).bytes;
  // The record starts after 12 + (4 + 3) + 4 + 4 + 4 bytes; its path at +34.
  const std::size_t record = 12 + 7 + 4 + 4 + 4;
  // Overwrites the path field exactly, leaving the stream length and other fields intact, so the
  // lack of a terminator is the only damage.
  std::memset(bytes.data() + record + 34, 'p', 260);
  CBurnNode node(nullptr, &project);
  EXPECT_EQ(LoadBytes(dir, bytes, &node), BURN_E_BAD_STREAM);
}

TEST_F(NodePropTest, MissingChildStorageKeepsEarlierChildren) {
  const std::string path = Save();
  {
    // The inner block releases the writable storage before the file is reopened for reading.
    CComPtr<IStorage> storage;
    ASSERT_EQ(StgOpenStorage(path, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &storage), S_OK);
    ASSERT_EQ(storage->DestroyElement("Folder000000001"), S_OK);
  }
  CComPtr<IStorage> storage;
  ASSERT_EQ(StgOpenStorage(path, kRead, &storage), S_OK);
  CBurnProject loaded;
  loaded.SetKind(kBurnKindData, "");
  EXPECT_EQ(loaded.GetRootNode()->Load(storage), E_FAIL);
  // Loading stops at the gap: "Folder000000002" is still in the file but is not loaded.
  ASSERT_EQ(loaded.GetRootNode()->GetChildCount(), 1u);
  EXPECT_EQ(loaded.GetRootNode()->GetChild(0)->GetName(0), "a.txt");
}

TEST_F(NodePropTest, MissingSourcesByAnswer) {
  // The saved sources do not exist here; the answer decides.
  const std::string path = Save();
  // Answers 0 and 1 drop each of the three top-level nodes, and "inner.bin" is not asked about
  // because its folder is gone. Answer 2 keeps all, asking once for each of the four nodes. Answer
  // 3 keeps all and ends the asking after the first.
  const struct {
    int answer;
    unsigned children;
    int asked;
  } cases[] = {{0, 0, 3}, {1, 0, 3}, {2, 3, 4}, {3, 3, 1}};
  for (const auto& c : cases) {
    CComPtr<IStorage> storage;
    ASSERT_EQ(StgOpenStorage(path, kRead, &storage), S_OK);
    CBurnProject loaded;
    loaded.SetKind(kBurnKindData, "");
    int asked = 0;
    loaded.SetSourceCheck([&](const std::string&) {
      ++asked;
      return c.answer;
    });
    EXPECT_EQ(loaded.GetRootNode()->Load(storage), S_OK) << c.answer;
    EXPECT_EQ(loaded.GetRootNode()->GetChildCount(), c.children) << c.answer;
    EXPECT_EQ(asked, c.asked) << c.answer;
  }
}

}  // namespace
