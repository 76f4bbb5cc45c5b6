/*
 * Writes compound files to a temporary folder and reads them back through the storage and stream
 * interfaces. Most tests build the same small document, let go of it, and reopen it by path to
 * check contents, access rights, sharing or damage. Files are opened for exclusive use, so every
 * pointer to a document must be released before it can be opened again. The last test has a
 * separate program read the file, which catches mistakes that the writer and the reader here might
 * share.
 */
#include "platform/com/storage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/com/com_ptr.h"
#include "testing/test_support.h"

namespace {

constexpr DWORD kCreate = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kRead = STGM_READ | STGM_SHARE_EXCLUSIVE;

// Reads from the current position in blocks of 64 bytes. Read may return S_OK at the end of the
// stream, so a count of zero has to stop the loop as well. The 5000-byte stream takes 78 full
// blocks and one of 8 bytes. A read error also ends the loop and shows up as short text.
std::string ReadAll(IStream* stream) {
  std::string out;
  char buffer[64];
  ULONG done = 0;
  while (stream->Read(buffer, sizeof buffer, &done) == S_OK && done > 0) out.append(buffer, done);
  return out;
}

// A failed ASSERT leaves only this helper, not the calling test. The stream is released on return.
void WriteText(IStorage* storage, const std::string& name, const std::string& text) {
  CComPtr<IStream> stream;
  ASSERT_EQ(storage->CreateStream(name, kCreate, &stream), S_OK);
  ULONG done = 0;
  ASSERT_EQ(stream->Write(text.data(), static_cast<ULONG>(text.size()), &done), S_OK);
}

// Returns just the standard output. A command that cannot be started and one that prints nothing
// both give an empty string, and the exit code is dropped.
std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
  pclose(pipe);
  return out;
}

const GUID kClass = MakeGuid("{12345678-9ABC-DEF0-1122-334455667788}");

class StorageTest : public ::testing::Test {
 protected:
  std::string path = (corvala::testing::MakeTempDir("storage") / "doc.stg").string();

  // Holds a short stream, an empty one and a nested one of 5000 bytes. That last size is above the
  // 4096-byte limit under which compound files pack streams into small sectors, so both ways of
  // storing data are used. All pointers are gone on return, which leaves the file free to be
  // reopened.
  void MakeDocument() {
    CComPtr<IStorage> root;
    ASSERT_EQ(StgCreateDocfile(path, kCreate, &root), S_OK);
    ASSERT_EQ(root->SetClass(kClass), S_OK);
    WriteText(root, "First", "hello world");
    CComPtr<IStorage> sub;
    ASSERT_EQ(root->CreateStorage("Sub", kCreate, &sub), S_OK);
    WriteText(sub, "Inner", std::string(5000, 'q'));
    WriteText(root, "Second", "");
  }
};

TEST_F(StorageTest, CreatedFileReadsBackWithClassAndListing) {
  MakeDocument();
  CComPtr<IStorage> root;
  ASSERT_EQ(StgOpenStorage(path, kRead, &root), S_OK);
  GUID clsid{};
  ASSERT_EQ(root->GetClass(&clsid), S_OK);
  EXPECT_EQ(clsid, kClass);
  std::vector<StorageElement> elements;
  ASSERT_EQ(root->EnumElements(&elements), S_OK);
  // Only direct children are listed, so Inner is absent. Second comes before Sub although it was
  // created after it, so the order is not that of creation.
  ASSERT_EQ(elements.size(), 3u);
  EXPECT_EQ(elements[0].name, "First");
  EXPECT_EQ(elements[0].size, 11u);
  EXPECT_EQ(elements[1].name, "Second");
  EXPECT_EQ(elements[2].name, "Sub");
  EXPECT_TRUE(elements[2].isStorage);
  CComPtr<IStream> first;
  ASSERT_EQ(root->OpenStream("First", kRead, &first), S_OK);
  EXPECT_EQ(ReadAll(first), "hello world");
  CComPtr<IStorage> sub;
  ASSERT_EQ(root->OpenStorage("Sub", kRead, &sub), S_OK);
  CComPtr<IStream> inner;
  ASSERT_EQ(sub->OpenStream("Inner", kRead, &inner), S_OK);
  EXPECT_EQ(ReadAll(inner), std::string(5000, 'q'));
  CComPtr<IStream> missing;
  EXPECT_EQ(root->OpenStream("Nope", kRead, &missing), STG_E_FILENOTFOUND);
}

TEST_F(StorageTest, ReadOnlyOpenRefusesWrites) {
  MakeDocument();
  CComPtr<IStorage> root;
  ASSERT_EQ(StgOpenStorage(path, kRead, &root), S_OK);
  CComPtr<IStream> stream;
  EXPECT_EQ(root->CreateStream("New", kCreate, &stream), STG_E_ACCESSDENIED);
  EXPECT_EQ(root->DestroyElement("First"), STG_E_ACCESSDENIED);
  ASSERT_EQ(root->OpenStream("First", kRead, &stream), S_OK);
  // Starts at 1 so that the refused write has to set it to 0.
  ULONG done = 1;
  EXPECT_EQ(stream->Write("x", 1, &done), STG_E_ACCESSDENIED);
  EXPECT_EQ(done, 0u);
}

TEST_F(StorageTest, ReadWriteReopenSeeksOverwritesAndDeletes) {
  MakeDocument();
  {
    // The inner scope releases the storage and the stream before the file is opened again below; a
    // pointer still held would cause a sharing violation.
    CComPtr<IStorage> root;
    ASSERT_EQ(StgOpenStorage(path, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &root), S_OK);
    CComPtr<IStream> first;
    ASSERT_EQ(root->OpenStream("First", STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &first), S_OK);
    // Six bytes written at offset 6 end at 12, one past the old length of 11, so the write both
    // overwrites "world" and extends the stream.
    ASSERT_EQ(first->Seek(6, STREAM_SEEK_SET, nullptr), S_OK);
    ULONG done = 0;
    ASSERT_EQ(first->Write("there!", 6, &done), S_OK);
    // Sub still contains a stream, so a storage is removed together with its contents.
    ASSERT_EQ(root->DestroyElement("Sub"), S_OK);
    EXPECT_EQ(root->DestroyElement("Sub"), STG_E_FILENOTFOUND);
  }
  CComPtr<IStorage> root;
  ASSERT_EQ(StgOpenStorage(path, kRead, &root), S_OK);
  CComPtr<IStream> first;
  ASSERT_EQ(root->OpenStream("First", kRead, &first), S_OK);
  EXPECT_EQ(ReadAll(first), "hello there!");
  std::vector<StorageElement> elements;
  root->EnumElements(&elements);
  ASSERT_EQ(elements.size(), 2u);
  EXPECT_EQ(elements[1].name, "Second");
}

TEST_F(StorageTest, SecondExclusiveOpenIsRefused) {
  MakeDocument();
  CComPtr<IStorage> first;
  ASSERT_EQ(StgOpenStorage(path, kRead, &first), S_OK);
  CComPtr<IStorage> second;
  // Even two read-only opens collide, because each asks for exclusive use.
  EXPECT_EQ(StgOpenStorage(path, kRead, &second), STG_E_SHAREVIOLATION);
  first.Release();
  EXPECT_EQ(StgOpenStorage(path, kRead, &second), S_OK);
}

TEST_F(StorageTest, NotACompoundFile) {
  const auto bad = corvala::testing::WriteTempFile("bad.stg", std::string(1024, 'z'));
  CComPtr<IStorage> root;
  EXPECT_EQ(StgOpenStorage(bad.string(), kRead, &root), STG_E_INVALIDHEADER);
  EXPECT_EQ(StgOpenStorage(path + ".none", STGM_READ, &root), STG_E_FILENOTFOUND);
}

// The root directory entry has no siblings; a file whose root names one
// (entries that belong to no storage) is refused, from memory and by path,
// and the same file with the link cleared reads.
TEST_F(StorageTest, RootWithSiblingIsRefused) {
  MakeDocument();
  std::vector<std::uint8_t> bytes = corvala::testing::ReadFileBytes(path);
  ASSERT_GE(bytes.size(), 0x34u);
  // The sector size is stored as a power of two, low byte first, and the first directory sector
  // number is read the same way from 0x30.
  const unsigned shift = bytes[0x1E] | bytes[0x1F] << 8;
  const std::size_t directory = bytes[0x30] | bytes[0x31] << 8 | bytes[0x32] << 16 | std::size_t{bytes[0x33]} << 24;
  // The header takes the place of one sector, hence the + 1. With a shift of 9 and directory
  // sector 1, the directory starts at 2 << 9 = 1024. The root is its first entry, and its right
  // sibling link lies 0x48 bytes into it, here at 1096.
  const std::size_t right = ((directory + 1) << shift) + 0x48;
  ASSERT_LT(right + 4, bytes.size());
  ASSERT_EQ(bytes[right], 0xFF);
  // The damaged link is tried first, then 0xFF puts the original byte back. Success in the second
  // round shows that the link alone caused the refusal.
  for (const std::uint8_t link : {std::uint8_t{1}, std::uint8_t{0xFF}}) {
    bytes[right] = link;
    const auto file = corvala::testing::WriteTempFile("sibling.stg", std::string(bytes.begin(), bytes.end()));
    const HRESULT expected = link == 0xFF ? S_OK : STG_E_INVALIDHEADER;
    CComPtr<IStorage> fromMemory;
    EXPECT_EQ(StgOpenStorageOnMemory(bytes.data(), bytes.size(), &fromMemory), expected);
    CComPtr<IStorage> fromFile;
    EXPECT_EQ(StgOpenStorage(file.string(), kRead, &fromFile), expected);
  }
}

TEST_F(StorageTest, OtherToolsReadTheFile) {
  // The shell prints where it finds the tool, or nothing if it is not installed, in which case the
  // test is skipped rather than failed.
  if (RunCommand("command -v gsf").empty()) GTEST_SKIP() << "gsf (libgsf-bin) not installed";
  MakeDocument();
  const std::string listing = RunCommand("gsf list '" + path + "'");
  EXPECT_NE(listing.find("First"), std::string::npos) << listing;
  EXPECT_NE(listing.find("Sub"), std::string::npos) << listing;
  EXPECT_EQ(RunCommand("gsf cat '" + path + "' First"), "hello world");
}

}  // namespace
