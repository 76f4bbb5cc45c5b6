// The MPV project document on files the test makes (a JPEG, an MP3 with
// ID3v1 texts by ffmpeg, a text file, a folder): adding and removing
// files, background music, player page and work folder, the size, the
// calls GenerateManifest makes on a recording writer and the file the real
// writer server produces from them, and the "MpvNodeProp" stream through a
// compound file, damaged streams included.

#include "burning/project/mpv_document.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "burning/burn_services.h"
#include "burning/project/burn_node.h"
#include "components/media/tests/media_test_files.h"
#include "libs/discformats/grenvik/tests/manifest_readback.h"
#include "platform/com/server.h"
#include "platform/com/storage.h"
#include "platform/com/stream.h"
#include "testing/build_paths.h"
#include "testing/test_support.h"

namespace {

namespace fs = std::filesystem;

// Writes what the document asks of the writer as one line per call.
class CRecordingWriter final : public CComObjectBase<CRecordingWriter, IGrenvikImpl> {
 public:
  // Tests compare this whole text, so an extra, missing or misplaced call shows up as a
  // difference.
  std::string log;
  // What Render returns, so that a test can have the last step fail.
  HRESULT renderAnswer = S_OK;

  // The interface is an IDispatch, so these four must exist. The document is expected to call the
  // methods below directly.
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
  HRESULT Init() override { return Log("Init"); }
  HRESULT NewAlbum() override { return Log("NewAlbum"); }
  // Logged as asset type, file system and name, for example "Add 0 6 Holiday Photo.jpg" for a
  // still picture.
  HRESULT AddSimpleAsset(Simple_AssetType t, FSType f, BSTR n) override { return Log("Add", t, f, n); }
  HRESULT PrepareCompositeAsset(Composite_AssetType t) override { return Log("Prepare " + std::to_string(t)); }
  HRESULT EndCompositeAssset() override { return Log("End"); }
  HRESULT SetBackground(Simple_AssetType t, FSType f, BSTR n) override { return Log("Background", t, f, n); }
  HRESULT SetLastURL(FSType f, BSTR n) override { return Log("LastURL " + std::to_string(f) + " " + BstrToUtf8(n)); }
  // No expected log contains this line or the MetaData one, so a call to either would fail the
  // comparison.
  HRESULT SetThumbnail(FSType, BSTR) override { return Log("Thumbnail"); }
  HRESULT SetMetaData(MetaData) override { return Log("MetaData"); }
  HRESULT FinishSetBackground() override { return Log("Finish"); }
  HRESULT CloseAlbum() override { return Log("Close"); }
  // The call is logged before the answer is given, so a Render that fails is still recorded.
  HRESULT Render() override {
    Log("Render");
    return renderAnswer;
  }
  HRESULT SetTargetFile(BSTR n) override { return Log("Target " + BstrToUtf8(n)); }

 private:
  HRESULT Log(const std::string& line) {
    log += line + "\n";
    return S_OK;
  }
  HRESULT Log(const char* what, LONG type, LONG fs, BSTR name) {
    return Log(std::string(what) + " " + std::to_string(type) + " " + std::to_string(fs) + " " + BstrToUtf8(name));
  }
};

class MpvDocumentTest : public ::testing::Test {
 protected:
  // Runs before each test with a new folder, so files left by one test can't collide with names in
  // another.
  void SetUp() override {
    m_dir = corvala::testing::MakeTempDir("mpv-document");
    m_project.SetFileSystemFlags(1 | 2 | 4);
    // The first bytes are those a JPEG file starts with. With the filler the file has 5,004 bytes,
    // a number the size test relies on.
    m_jpeg = Write("pictures/Holiday Photo.jpg", std::string("\xFF\xD8\xFF\xE0", 4) + std::string(5000, 'j'));
    m_text = Write("docs/notes.txt", "some notes\n");
    // A folder named like a picture: its extension would pass as a still, so a refusal must come
    // from its not being a file.
    m_folder = (m_dir / "folder.jpg").string();
    fs::create_directories(m_folder);
  }

  // Makes missing parent folders first, so tests can pass paths such as "a/x.jpg". The temporary
  // stream is closed at the end of its statement, and the file can be read as soon as the path is
  // returned.
  std::string Write(const std::string& relative, const std::string& bytes) {
    const fs::path path = m_dir / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  // An MP3 tone with an ID3v1 tag appended by hand (title, artist, album,
  // year, comment, genre in their fixed fields).
  std::string Mp3() {
    const std::string tone =
        corvala::testing::MakeTone("mpv tone.mp3", 2.0, "-c:a libmp3lame -b:a 128k -write_xing 0 -id3v2_version 0");
    if (tone.empty()) return tone;
    std::ifstream in(tone, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    // Pads with zeros to the fixed width. The text must not be longer than size: the subtraction
    // is unsigned and would wrap round to a huge length.
    auto field = [](const std::string& text, std::size_t size) { return text + std::string(size - text.size(), '\0'); };
    // The parts add up to the 128 bytes of a tag: 3 + 30 + 30 + 30 + 4 + 30 + 1. It has to be the
    // very end of the file, where ID3v1 is looked for.
    const std::string tag = "TAG" + field("Tune", 30) + field("Player", 30) + field("Record", 30) + "2024" +
                            field("Remark", 30) + std::string(1, '\xFF');
    return Write("mpv song.mp3", bytes.str() + tag);
  }

  fs::path m_dir;
  // The documents get a pointer to this project. As a member of the fixture it outlives those made
  // in a test body.
  CBurnProject m_project;
  std::string m_jpeg, m_text, m_folder;
};

TEST_F(MpvDocumentTest, AddFileTakesMatchingFilesAndRefusesTheRest) {
  const std::string mp3 = Mp3();
  ASSERT_FALSE(mp3.empty());
  const std::string noDot = Write("README", "x");
  const std::string wrongMp3 = Write("fake.mp3", std::string(600, 'z'));
  const std::string accented = Write("caf\xC3\xA9.jpg", "x");
  // What to add, the type asked for, and the answer, stored type and id expected. Refused files
  // have 0 as id; their type is not compared.
  struct SCase {
    std::string path;
    LONG requested;
    HRESULT expected;
    LONG type;
    std::uint32_t id;
  };
  // The rows run in this order on one document. The second is refused because the first is already
  // in, and refusals use up no id: the four accepted files get 1 to 4. The type asked for must fit
  // as well, so the text file fails as a still and passes as a document.
  const SCase cases[] = {
      {m_jpeg, Asset_Still, S_OK, Asset_Still, 1},
      {m_jpeg, Asset_Still, BURN_E_DUPLICATE_FILE, 0, 0},
      {m_text, Asset_Still, E_FAIL, 0, 0},
      {m_text, Asset_Document, S_OK, Asset_Document, 2},
      {noDot, Asset_Text, S_OK, Asset_Text, 3},
      {(m_dir / "missing.jpg").string(), Asset_Still, E_FAIL, 0, 0},
      {m_folder, Asset_Still, E_FAIL, 0, 0},
      {accented, Asset_Still, E_FAIL, 0, 0},
      {wrongMp3, Asset_Audio, E_FAIL, 0, 0},
      {mp3, Asset_Still, E_FAIL, 0, 0},
      {mp3, Asset_Audio, S_OK, Asset_Audio, 4},
  };
  CMpvDocument document(&m_project);
  for (const SCase& c : cases) {
    // Starts at a value no row expects, so a refused call that leaves the id untouched is noticed;
    // it must be set to 0.
    std::uint32_t id = 99;
    EXPECT_EQ(document.AddFile(c.path, c.requested, &id), c.expected) << c.path;
    EXPECT_EQ(id, c.id) << c.path;
    if (c.expected == S_OK) {
      EXPECT_EQ(document.GetItem(static_cast<std::uint32_t>(document.GetFileCount() - 1))->assetType, c.type);
    }
  }
  EXPECT_EQ(document.GetFileCount(), 4);
  const CMpvItem* picture = document.GetItem(0);
  EXPECT_EQ(picture->discName, "Holiday Photo.jpg");
  // The name in 8.3 form: the first eight characters, "Holiday ", in capitals with the space as an
  // underscore.
  EXPECT_EQ(picture->shortName, "HOLIDAY_.JPG");
  // A picture has no tag to take a title from, so the string stays null rather than empty.
  EXPECT_FALSE(static_cast<BSTR>(picture->title));
  const CMpvItem* song = document.GetItem(3);
  EXPECT_EQ(song->titleText, "Tune");
  EXPECT_EQ(song->creatorText, "Player");
  EXPECT_EQ(song->albumText, "Record");
  // MP3 audio comes in whole frames and the encoder adds some samples, so the 2 seconds are met
  // within 150 ms.
  EXPECT_NEAR(song->durationMs, 2000, 150);
  EXPECT_EQ(BstrToUtf8(song->title), "Tune");
  EXPECT_EQ(BstrToUtf8(song->creator), "Player");
  EXPECT_EQ(BstrToUtf8(song->description), "Remark");
  // Empty but not null, unlike the picture's title: the two checks tell apart a text that was set
  // to nothing and one that was not set.
  EXPECT_EQ(song->format.Length(), 0u);
  EXPECT_TRUE(static_cast<BSTR>(song->format) != nullptr);
  const std::string when = BstrToUtf8(song->createdTime);
  EXPECT_EQ(when.size(), 16u) << when;
  EXPECT_EQ(BstrToUtf8(song->modifiedTime), when);
  EXPECT_EQ(document.GetItem(4), nullptr);
}

TEST_F(MpvDocumentTest, DiscNamesAreUniqueWhateverTheirCase) {
  // The two files can exist side by side because they are in different folders; on the disc both
  // would be x.jpg to a system that ignores case.
  const std::string first = Write("a/x.jpg", "1");
  const std::string second = Write("b/X.JPG", "2");
  CMpvDocument document(&m_project);
  std::uint32_t id = 0;
  ASSERT_EQ(document.AddFile(first, Asset_Still, &id), S_OK);
  ASSERT_EQ(document.AddFile(second, Asset_Still, &id), S_OK);
  EXPECT_EQ(document.GetItemDiscName(0), "x.jpg");
  const std::string renamed = document.GetItemDiscName(1);
  // rfind with position 0 tests for a prefix. The first file keeps its name, the second gets
  // something after "X_" and keeps its extension.
  EXPECT_EQ(renamed.rfind("X_", 0), 0u) << renamed;
  EXPECT_EQ(renamed.substr(renamed.size() - 4), ".JPG");
  EXPECT_EQ(document.GetItem(0)->shortName, "X.JPG");
  EXPECT_NE(document.GetItem(1)->shortName, "X.JPG");
  // 12 characters are the most an 8.3 name can have: eight, the dot and three.
  EXPECT_LE(document.GetItem(1)->shortName.size(), 12u);
}

// A name legal here but forbidden on other systems is made legal for the
// disc's Joliet tree, where the document's players read it.
TEST_F(MpvDocumentTest, DiscNamesLeaveOutCharactersOtherSystemsForbid) {
  // The forbidden characters are replaced one for one: "<" gives one underscore, and ">" and ":"
  // side by side give two.
  const std::string odd = Write("a<b>:c.jpg", "1");
  CMpvDocument document(&m_project);
  std::uint32_t id = 0;
  ASSERT_EQ(document.AddFile(odd, Asset_Still, &id), S_OK);
  EXPECT_EQ(document.GetItemDiscName(0), "a_b__c.jpg");
}

TEST_F(MpvDocumentTest, RemoveItemByListKindAndId) {
  CMpvDocument document(&m_project);
  std::uint32_t id = 0;
  ASSERT_EQ(document.AddFile(m_jpeg, Asset_Still, &id), S_OK);
  ASSERT_EQ(document.AddFile(m_text, Asset_Text, &id), S_OK);
  // The list and id to remove, the answer, and how many files must be left after it.
  struct SCase {
    int kind;
    std::uint32_t id;
    HRESULT expected;
    int left;
  };
  // The rows share one document, so the order counts. Id 3 was not given out yet and fails, as do
  // the list kinds 4 and -1. The other lists answer S_OK without touching the files, and so does
  // removing id 1 a second time, since that id was once in use.
  const SCase cases[] = {
      {kMpvListItems, 3, E_FAIL, 2},  {kMpvListNone, 1, S_OK, 2},        {4, 1, E_FAIL, 2},
      {-1, 1, E_FAIL, 2},             {kMpvListComposites, 1, S_OK, 2},  {kMpvListBackground, 1, S_OK, 2},
      {kMpvListItems, 1, S_OK, 1},    {kMpvListItems, 1, S_OK, 1},
  };
  for (const SCase& c : cases) {
    EXPECT_EQ(document.RemoveItem(c.kind, c.id), c.expected) << c.kind << "/" << c.id;
    EXPECT_EQ(document.GetFileCount(), c.left) << c.kind << "/" << c.id;
  }
  // The second file moves up to index 0 but ids are not given back: the last one stays 2 after a
  // removal.
  EXPECT_EQ(document.GetItemPath(0), m_text);
  EXPECT_EQ(document.GetLastId(), 2u);
}

TEST_F(MpvDocumentTest, FolderPlayerBackgroundInfoAndAccessors) {
  CMpvDocument document(&m_project);
  // The folder may be given with or without its final slash; the index path must be the same, with
  // no slash doubled.
  document.SetWorkFolder("/tmp/work");
  EXPECT_EQ(document.GetIndexFile(), "/tmp/work/Index.pvm");
  document.SetWorkFolder("/tmp/work/");
  EXPECT_EQ(document.GetIndexFile(), "/tmp/work/Index.pvm");

  EXPECT_EQ(document.SetPlayerFile(m_text), S_OK);
  EXPECT_EQ(document.GetPlayerFile(), m_text);
  EXPECT_EQ(document.GetPlayerDiscName(), "notes.txt");
  // A failed call does not keep the page set before it: the path is empty afterwards, both for a
  // missing file and for an empty path.
  EXPECT_EQ(document.SetPlayerFile((m_dir / "none.htm").string()), BURN_E_FILE_MISSING);
  EXPECT_EQ(document.GetPlayerFile(), "");
  EXPECT_EQ(document.SetPlayerFile(m_text), S_OK);
  EXPECT_EQ(document.SetPlayerFile(""), E_FAIL);
  EXPECT_EQ(document.GetPlayerFile(), "");

  EXPECT_EQ(document.SetBackgroundMusic(Asset_Audio, (m_dir / "none.mp3").string()), BURN_E_FILE_MISSING);
  EXPECT_EQ(document.SetBackgroundMusic(Asset_Unknown, m_jpeg), E_FAIL);
  // The second call replaces the first file, so the count below is 1. The type asked for is not
  // what is stored: notes.txt is set as audio but kept as a document, by its extension.
  EXPECT_EQ(document.SetBackgroundMusic(Asset_Audio, m_jpeg), S_OK);
  EXPECT_EQ(document.SetBackgroundMusic(Asset_Audio, m_text), S_OK);
  ASSERT_EQ(document.GetBackgroundCount(), 1u);
  EXPECT_EQ(document.GetBackgroundItem(0)->assetType, Asset_Document);
  EXPECT_EQ(document.GetBackgroundDiscName(0), "notes.txt");
  // Background music is kept apart from the files and does not count as one of them.
  EXPECT_EQ(document.GetFileCount(), 0);

  std::uint32_t id = 0;
  ASSERT_EQ(document.AddFile(m_jpeg, Asset_Still, &id), S_OK);
  CComBSTR creator("c"), description("d"), title("t"), format("f"), created("1"), modified("2");
  // With one file in the document index 1 is already out of range. The refused call must leave the
  // caller's strings as they were, so they can be used again for the call that succeeds.
  EXPECT_EQ(document.SetItemInfo(1, creator, description, title, format, created, modified), BURN_E_BAD_INDEX);
  EXPECT_EQ(BstrToUtf8(title), "t");
  EXPECT_EQ(document.SetItemInfo(0, creator, description, title, format, created, modified), S_OK);
  EXPECT_EQ(BstrToUtf8(document.GetItem(0)->title), "t");
  EXPECT_EQ(BstrToUtf8(document.GetItem(0)->modifiedTime), "2");

  // Out-of-range indexes answer empty strings.
  EXPECT_EQ(document.GetItemPath(5), "");
  EXPECT_EQ(document.GetItemDiscName(5), "");
  EXPECT_EQ(document.GetMemberPath(0, 0), "");
  EXPECT_EQ(document.GetMemberDiscName(3, 1), "");
  EXPECT_EQ(document.GetBackgroundPath(2), "");
  EXPECT_EQ(document.GetBackgroundDiscName(2), "");
  // The real index still answers, so the empty strings above do come from the range check.
  EXPECT_EQ(document.GetBackgroundPath(0), m_text);
}

TEST_F(MpvDocumentTest, SizeCountsWholeSectorsInSixtyFourBits) {
  const fs::path big = m_dir / "big.avi";
  std::ofstream(big, std::ios::binary).put('x');
  // One byte more than 32 bits can count: a size cut to 32 bits would be 1, while the right one
  // takes 2^21 full sectors and one more.
  fs::resize_file(big, (std::uint64_t{1} << 32) + 1);  // sparse
  CMpvDocument document(&m_project);
  std::uint32_t id = 0;
  ASSERT_EQ(document.AddFile(big.string(), Asset_Video, &id), S_OK);
  ASSERT_EQ(document.AddFile(m_jpeg, Asset_Still, &id), S_OK);  // 5,004 bytes: 3 sectors
  ASSERT_EQ(document.SetBackgroundMusic(Asset_Audio, m_text), S_OK);  // 11 bytes: 1 sector
  // The sum is 4,294,977,536 bytes; held in 32 bits it would come out as 10,240.
  EXPECT_EQ(document.GetSize(), (std::uint64_t{1} << 32) + 2048 + 3 * 2048 + 2048);
}

// The flags choose the file systems, background tells whether music is set, and log is the exact
// text the recording writer must end up with.
struct SGenerateCase {
  const char* what;
  int flags;
  bool background;
  const char* log;
};

TEST_F(MpvDocumentTest, GenerateManifestCallsTheWriterInOrder) {
  // A file gets one Add or Background call with its long name, then a LastURL for each further
  // file system: 1 with the short name, 5 with the long one again. With flags 4 the call itself
  // carries 5 and no LastURL follows. Without music an audio asset with an empty name takes its
  // place, unless no file system is chosen.
  const SGenerateCase cases[] = {
      {"three file systems, background music", 7, true,
       "Close\nNewAlbum\n"
       "Add 0 6 Holiday Photo.jpg\nLastURL 1 HOLIDAY_.JPG\nLastURL 5 Holiday Photo.jpg\n"
       "Add 5 6 notes.txt\nLastURL 1 NOTES.TXT\nLastURL 5 notes.txt\n"
       "Background 5 6 notes.txt\nLastURL 1 NOTES.TXT\nLastURL 5 notes.txt\nFinish\n"
       "Target /w/Index.pvm\nRender\n"},
      {"Joliet only", 4, true,
       "Close\nNewAlbum\nAdd 0 5 Holiday Photo.jpg\nAdd 5 5 notes.txt\nBackground 5 5 notes.txt\nFinish\n"
       "Target /w/Index.pvm\nRender\n"},
      {"no background: one empty sound", 3, false,
       "Close\nNewAlbum\n"
       "Add 0 6 Holiday Photo.jpg\nLastURL 1 HOLIDAY_.JPG\nAdd 5 6 notes.txt\nLastURL 1 NOTES.TXT\n"
       "Background 1 6 \nLastURL 1 \nFinish\nTarget /w/Index.pvm\nRender\n"},
      {"no file system: no asset calls", 0, false, "Close\nNewAlbum\nFinish\nTarget /w/Index.pvm\nRender\n"},
  };
  for (const SGenerateCase& c : cases) {
    CMpvDocument document(&m_project);
    // The test holds its own reference to the writer, so it can read the log after the document
    // has used it.
    auto writer = CRecordingWriter::Make();
    document.SetWriter(writer);
    document.SetFileSystems(c.flags);
    document.SetWorkFolder("/w");
    std::uint32_t id = 0;
    ASSERT_EQ(document.AddFile(m_jpeg, Asset_Still, &id), S_OK);
    ASSERT_EQ(document.AddFile(m_text, Asset_Document, &id), S_OK);
    if (c.background) {
      ASSERT_EQ(document.SetBackgroundMusic(Asset_Audio, m_text), S_OK);
    }
    EXPECT_EQ(document.GenerateManifest(), S_OK) << c.what;
    EXPECT_EQ(writer->log, c.log) << c.what;
  }

  // The error from Render must come back unchanged. A document without a writer answers E_FAIL
  // instead.
  CMpvDocument failing(&m_project);
  auto writer = CRecordingWriter::Make();
  writer->renderAnswer = E_ACCESSDENIED;
  failing.SetWriter(writer);
  EXPECT_EQ(failing.GenerateManifest(), E_ACCESSDENIED);
  CMpvDocument unwritten(&m_project);
  EXPECT_EQ(unwritten.GenerateManifest(), E_FAIL);
}

TEST_F(MpvDocumentTest, RealWriterProducesTheIndexFile) {
  // Loads the real writer server and has it register itself. This must come before Init, after
  // which the document is expected to hold a writer.
  void* module = dlopen(CORVALA_GRENVIK_SERVER, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  ASSERT_EQ(reinterpret_cast<PFN_DllRegisterServer>(dlsym(module, "DllRegisterServer"))(), S_OK);
  CMpvDocument document(&m_project);
  ASSERT_EQ(document.Init(), S_OK);
  ASSERT_NE(document.GetWriter(), nullptr);
  // 1 is UDF and 4 is Joliet, which is why two addresses are expected for each asset below.
  document.SetFileSystems(1 | 4);
  document.SetWorkFolder(m_dir.string());
  std::uint32_t id = 0;
  ASSERT_EQ(document.AddFile(m_jpeg, Asset_Still, &id), S_OK);
  ASSERT_EQ(document.AddFile(m_text, Asset_Text, &id), S_OK);
  ASSERT_EQ(document.GenerateManifest(), S_OK);
  std::ifstream in(document.GetIndexFilePath(), std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  const auto read = grenvik::testing::ReadManifest(bytes.str());
  EXPECT_TRUE(read.wellFormed) << read.error;
  using grenvik::testing::SReadAsset;
  // The numbers in the ids show the order of writing: picture 0, text 1, then the empty sound that
  // stands for the absent music. The vector lists them in the order the manifest is read back,
  // which has the sound first.
  const std::vector<SReadAsset> assets = {
      {"mpv:Audio", "IDSimpleAsset2", {{"UDF", ""}, {"Joliet", ""}}, {}},
      {"mpv:Still", "IDSimpleAsset0", {{"UDF", "Holiday Photo.jpg"}, {"Joliet", "Holiday Photo.jpg"}}, {}},
      {"mpv:Text", "IDSimpleAsset1", {{"UDF", "notes.txt"}, {"Joliet", "notes.txt"}}, {}},
  };
  EXPECT_EQ(read.assets, assets);
  // A second run rewrites the same file.
  ASSERT_EQ(document.GenerateManifest(), S_OK);
  // The same bytes twice mean that the second run neither appends to the file nor goes on counting
  // ids from the first.
  std::ifstream again(document.GetIndexFilePath(), std::ios::binary);
  std::stringstream second;
  second << again.rdbuf();
  EXPECT_EQ(second.str(), bytes.str());
}

TEST_F(MpvDocumentTest, SaveAndLoadThroughACompoundFile) {
  CMpvDocument document(&m_project);
  std::uint32_t id = 0;
  ASSERT_EQ(document.AddFile(m_jpeg, Asset_Still, &id), S_OK);
  ASSERT_EQ(document.AddFile(m_text, Asset_Document, &id), S_OK);
  ASSERT_EQ(document.SetBackgroundMusic(Asset_Audio, m_text), S_OK);
  const std::string file = (m_dir / "project.stg").string();
  {
    // The inner block releases the storage before the file is opened again. Held any longer, its
    // exclusive share mode would stand in the way of the second open.
    CComPtr<IStorage> storage;
    ASSERT_EQ(StgCreateDocfile(file, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &storage), S_OK);
    ASSERT_EQ(document.Save(storage), S_OK);
  }
  CComPtr<IStorage> storage;
  ASSERT_EQ(StgOpenStorage(file, STGM_READ | STGM_SHARE_EXCLUSIVE, &storage), S_OK);
  CMpvDocument loaded(&m_project);
  ASSERT_EQ(loaded.Load(storage), S_OK);
  ASSERT_EQ(loaded.GetFileCount(), 2);
  for (std::uint32_t i = 0; i < 2; ++i) {
    const CMpvItem* a = document.GetItem(i);
    const CMpvItem* b = loaded.GetItem(i);
    EXPECT_EQ(b->sourcePath, a->sourcePath);
    EXPECT_EQ(b->discName, a->discName);
    EXPECT_EQ(b->shortName, a->shortName);
    EXPECT_EQ(b->assetType, a->assetType);
    EXPECT_EQ(b->status, a->status);
    // Ids are not restored: loaded items have 0, and the last id of the loaded document is 0 too,
    // although the saved one had given out 1 and 2.
    EXPECT_EQ(b->id, 0u);
    EXPECT_FALSE(static_cast<BSTR>(b->title));
  }
  EXPECT_EQ(loaded.GetBackgroundPath(0), m_text);
  EXPECT_EQ(loaded.GetLastId(), 0u);
}

// Saves into a memory stream and returns a copy of its bytes, because the block belongs to the
// stream and goes away with it. The checks are EXPECT since ASSERT can't be used in a function
// that returns a value.
std::vector<std::uint8_t> StreamBytes(const CMpvDocument& document) {
  CComPtr<IStream> stream;
  EXPECT_EQ(CreateMemoryStream(&stream), S_OK);
  EXPECT_EQ(document.SaveStream(stream), S_OK);
  CComPtr<IMemoryStreamBlock> block;
  EXPECT_EQ(stream->QueryInterface(IID_OF<IMemoryStreamBlock>(), reinterpret_cast<void**>(&block)), S_OK);
  return std::vector<std::uint8_t>(block->Data(), block->Data() + block->Size());
}

// Nothing is written for an empty vector, which gives LoadStream a stream of no bytes.
HRESULT LoadBytes(CMpvDocument& document, const std::vector<std::uint8_t>& bytes) {
  CComPtr<IStream> stream;
  EXPECT_EQ(CreateMemoryStream(&stream), S_OK);
  ULONG done = 0;
  if (!bytes.empty()) {
    EXPECT_EQ(stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &done), S_OK);
  }
  // Writing leaves the position at the end, so without this the load would find nothing to read.
  EXPECT_EQ(stream->Seek(0, STREAM_SEEK_SET, nullptr), S_OK);
  return document.LoadStream(stream);
}

// Overwrites four bytes, lowest first: 70000 becomes 70 11 01 00 in hexadecimal. The vector is not
// extended, so all four must lie inside it.
void PutU32At(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

TEST_F(MpvDocumentTest, DamagedStreamsAreRefusedKeepingWhatWasRead) {
  CMpvDocument document(&m_project);
  std::uint32_t id = 0;
  ASSERT_EQ(document.AddFile(m_jpeg, Asset_Still, &id), S_OK);
  ASSERT_EQ(document.AddFile(m_text, Asset_Text, &id), S_OK);
  const std::vector<std::uint8_t> good = StreamBytes(document);
  // Offsets: counts 0-11; first item record at 12 (head 324, then texts).
  const std::size_t firstItem = 12;
  // After the fixed head come three texts, each with its length in four bytes before it: source
  // path, disc name and short name. The second record starts behind them, 377 bytes plus the
  // length of the path from the start of the stream.
  const std::size_t firstText = firstItem + 324;
  const std::size_t secondItem = firstText + 4 + m_jpeg.size() + 4 + document.GetItemDiscName(0).size() + 4 +
                                 document.GetItem(0)->shortName.size();
  // The damage, the bytes, the answer, and how many items must still be in the document after it.
  struct SCase {
    const char* what;
    std::vector<std::uint8_t> bytes;
    HRESULT expected;
    int itemsKept;
  };
  std::vector<SCase> cases;
  cases.push_back({"whole", good, S_OK, 2});
  cases.push_back({"empty", {}, BURN_E_BAD_STREAM, 0});
  cases.push_back({"cut in the counts", {good.begin(), good.begin() + 6}, BURN_E_BAD_STREAM, 0});
  // The first item is whole here and still none is kept, in contrast to the damaged texts below,
  // where the first one stays.
  cases.push_back({"cut in the second item", {good.begin(), good.begin() + secondItem + 100}, BURN_E_BAD_STREAM, 0});
  // One byte less at the very end: both items were read by then and stay, though the load as a
  // whole fails.
  cases.push_back({"cut in the trailer", {good.begin(), good.end() - 1}, BURN_E_BAD_STREAM, 2});
  auto huge = good;
  // A count this large must be checked without overflow: times the 324 bytes of a head it is 81
  // times 2^32, which in 32 bits would be 0 and seem to fit.
  PutU32At(huge, 0, 0x40000000u);
  cases.push_back({"item count beyond the bytes", huge, BURN_E_BAD_STREAM, 0});
  auto composites = good;
  // The composite count is the second number of the stream. A bad one keeps the two good items out
  // as well.
  PutU32At(composites, 4, 0xFFFFFFFFu);
  cases.push_back({"composite count beyond the bytes", composites, BURN_E_BAD_STREAM, 0});
  auto longText = good;
  // This is the length of the second item's first text, its source path. The first item is
  // complete before it and is kept.
  PutU32At(longText, secondItem + 324, 70000);
  cases.push_back({"text of 65,536 bytes or more", longText, BURN_E_BAD_STREAM, 1});
  auto pastEnd = good;
  // Below the 65,536 limit, so this one has to be caught by comparing with the bytes that are
  // left.
  PutU32At(pastEnd, secondItem + 324, 6000);
  cases.push_back({"text longer than the bytes left", pastEnd, BURN_E_BAD_STREAM, 1});
  auto unterminated = good;
  // Fills the 260 bytes from 34 to 293 of the second head, leaving no zero in which the path could
  // end.
  for (std::size_t i = 34; i < 294; ++i) unterminated[secondItem + i] = 'a';
  cases.push_back({"path without its terminator", unterminated, BURN_E_BAD_STREAM, 1});
  for (const SCase& c : cases) {
    CMpvDocument loaded(&m_project);
    EXPECT_EQ(LoadBytes(loaded, c.bytes), c.expected) << c.what;
    EXPECT_EQ(loaded.GetFileCount(), c.itemsKept) << c.what;
  }
}

TEST_F(MpvDocumentTest, LoadDropsItemsWhoseSourceIsGoneWhenTheUserSaysSo) {
  const std::string doomed = Write("doomed.jpg", "d");
  CMpvDocument document(&m_project);
  std::uint32_t id = 0;
  ASSERT_EQ(document.AddFile(doomed, Asset_Still, &id), S_OK);
  ASSERT_EQ(document.AddFile(m_jpeg, Asset_Still, &id), S_OK);
  const auto bytes = StreamBytes(document);
  // The file is deleted after saving, so the stream names a source that no longer exists when it
  // is loaded.
  fs::remove(doomed);
  std::vector<std::string> asked;
  // Stands in for the question to the user: it notes the path and answers 0, which drops the item.
  // The load itself still succeeds.
  m_project.SetSourceCheck([&asked](const std::string& path) {
    asked.push_back(path);
    return 0;
  });
  CMpvDocument loaded(&m_project);
  EXPECT_EQ(LoadBytes(loaded, bytes), S_OK);
  // The question comes once, for the missing file; the picture that still exists is loaded without
  // asking.
  EXPECT_EQ(asked, std::vector<std::string>{doomed});
  ASSERT_EQ(loaded.GetFileCount(), 1);
  EXPECT_EQ(loaded.GetItemPath(0), m_jpeg);
}

TEST(MpvAssetType, ExtensionsDecideTheType) {
  // The last extension decides, whatever its case, so "h.tar.gz" goes by "gz" and is text like
  // other unknown ones. A name without a dot is looked up as a whole: "MP3" is audio, while README
  // is text.
  const std::pair<const char*, LONG> cases[] = {
      {"a.jpeg", Asset_Still}, {"b.PcX", Asset_Still},   {"c.aiff", Asset_Audio}, {"d.dvr-ms", Asset_Video},
      {"e.pdf", Asset_Document}, {"f.txt", Asset_Document}, {"g.xyz", Asset_Text}, {"/x.y/README", Asset_Text},
      {"h.tar.gz", Asset_Text}, {"MP3", Asset_Audio},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(MpvAssetTypeOfPath(path), type) << path;
}

}  // namespace
