// The HighMAT document on real files (MP3 and WMA tones made by ffmpeg, a
// WAV, pictures, videos): adding with its limits and refusals, disc paths,
// Generate against a recording writer and against the real server read
// back, and the "HighMATNodeProp" stream with damaged copies.

#include "burning/project/highmat_document.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "burning/project/disc_name_rules.h"
#include "burning/project/system_lcid.h"
#include "components/media/tests/media_test_files.h"
#include "libs/discformats/pellorin/tests/hmt_reader.h"
#include "platform/com/server.h"
#include "platform/com/stream.h"
#include "testing/build_paths.h"
#include "testing/test_support.h"

namespace {

namespace fs = std::filesystem;

// Writes what the document asks of the writer as one line per call.
class CRecordingPellorin final : public CComObjectBase<CRecordingPellorin, IIPellorin> {
 public:
  // Holds the calls in the order they came, each ended by a newline, so a test can compare the
  // whole text or search for a run of calls.
  std::string log;

  // These four belong to IDispatch. They add nothing to the log, so a call through them would show
  // up as a failure code and not as a line.
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
  // Overrides that log a bare name drop their arguments. A changed argument there leaves the log
  // as it was, so add it to the text before a test relies on it.
  HRESULT AddFolder(BSTR) override { return Log("AddFolder"); }
  HRESULT AddPLAudio(BSTR n) override { return Log("AddPLAudio " + T(n)); }
  HRESULT AddPlaylist(BYTE kind, BYTE count) override { return Log("AddPlaylist " + N(kind) + " " + N(count)); }
  HRESULT SetCurrentPList(ULONG) override { return Log("SetCurrentPList"); }
  HRESULT AddPLVideo(BSTR n, ULONG, ULONG, LONGLONG, LONGLONG) override { return Log("AddPLVideo " + T(n)); }
  HRESULT AddPLImage(BSTR n, ULONG d, USHORT t) override { return Log("AddPLImage " + T(n) + " " + N(d) + " " + N(t)); }
  HRESULT SetTargetFolder(BSTR n) override { return Log("SetTargetFolder " + T(n)); }
  HRESULT Render() override { return Log("Render"); }
  HRESULT Init() override { return Log("Init"); }
  HRESULT AddFile(BSTR n, SFileInfo* info, ULONG kind) override {
    // A null info is logged as type -1, which keeps the recorder from crashing and makes the
    // absent record visible in the comparison.
    return Log("AddFile " + T(n) + " " + N(kind) + " type " + N(info ? info->sFileType : -1));
  }
  HRESULT AddLCID(ULONG lcid) override { return Log("AddLCID " + N(lcid)); }
  HRESULT SetCurrentLCID(ULONG) override { return Log("SetCurrentLCID"); }
  HRESULT SetMenuTitle(BSTR n) override { return Log("SetMenuTitle " + T(n)); }
  HRESULT SetCurrentSubMenu(ULONG) override { return Log("SetCurrentSubMenu"); }
  HRESULT SetBKImage(BSTR n) override { return Log("SetBKImage " + T(n)); }
  HRESULT SetBKColor(BYTE, BYTE, BYTE) override { return Log("SetBKColor"); }
  HRESULT SetTextColor(BYTE, BYTE, BYTE) override { return Log("SetTextColor"); }
  HRESULT SetSubTitle(BSTR) override { return Log("SetSubTitle"); }
  HRESULT AddPListItem(ULONG id, BSTR n, BYTE kind, ULONG g, ULONG f, BSTR a, BSTR b) override {
    // The two image names are reduced to whether either was given.
    return Log("AddPListItem " + N(id) + " " + T(n) + " " + N(kind) + " " + N(g) + " " + N(f) +
               (a || b ? " images" : ""));
  }
  HRESULT AddMenuItem(BSTR, BYTE, BSTR, BSTR) override { return Log("AddMenuItem"); }
  HRESULT AddMenuImage(BSTR n, SFileInfo*) override { return Log("AddMenuImage " + T(n)); }
  HRESULT SetGroupName(USHORT g, BSTR n) override { return Log("SetGroupName " + N(g) + " " + T(n)); }
  HRESULT SetDiscName(BSTR n) override { return Log("SetDiscName " + T(n)); }
  HRESULT SetParallelGroup(BSTR, USHORT) override { return Log("SetParallelGroup"); }
  HRESULT SetPListName(USHORT, BSTR) override { return Log("SetPListName"); }
  HRESULT SetFileText(BSTR p, ULONG kind, BSTR title, BSTR, BSTR, BSTR, BSTR, BSTR, BSTR, BSTR) override {
    // Of the ten arguments, the path, the kind and the title are logged; the other texts are not
    // compared.
    return Log("SetFileText " + T(p) + " " + N(kind) + " " + T(title));
  }
  HRESULT Abort() override { return Log("Abort"); }
  HRESULT AddPLGroup(ULONG kind) override { return Log("AddPLGroup " + N(kind)); }

 private:
  static std::string T(BSTR text) { return BstrToUtf8(text); }
  template <typename V>
  static std::string N(V value) {
    // Small types such as BYTE are promoted to int here, so a 4 is written as the digit "4" and
    // not as a control character.
    return std::to_string(value);
  }
  HRESULT Log(const std::string& line) {
    log += line + "\n";
    // The recorder never fails a logged call, so Generate is not stopped by its writer and can run
    // through to Render.
    return S_OK;
  }
};

class HighMatDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override { m_dir = corvala::testing::MakeTempDir("highmat-document"); }

  // Creates the folders first, because opening a stream does not. The temporary stream closes at
  // the end of its statement, so the bytes are in the file before the path is returned.
  std::string Write(const std::string& relative, const std::string& bytes) {
    const fs::path path = m_dir / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  fs::path m_dir;
  // Outlives the documents, which are locals of the test bodies and are given its address.
  CBurnProject m_project;
};

TEST_F(HighMatDocumentTest, AddFileTakesHighMatAudioAndRefusesTheRest) {
  // The MP3 clips isolate one property at a time: 160k passes and 192k does not at the same sample
  // rate, while 48000 Hz fails at a bit rate that passes at 44100.
  const std::string mp3 = corvala::testing::MakeTone("hm 128k.mp3", 2.0, "-c:a libmp3lame -b:a 128k -ar 44100");
  const std::string mp3160 = corvala::testing::MakeTone("hm 160k.mp3", 1.0, "-c:a libmp3lame -b:a 160k -ar 44100");
  const std::string mp3192 = corvala::testing::MakeTone("hm 192k.mp3", 1.0, "-c:a libmp3lame -b:a 192k -ar 44100");
  const std::string mp348k = corvala::testing::MakeTone("hm 48k.mp3", 1.0, "-c:a libmp3lame -b:a 128k -ar 48000");
  const std::string wma = corvala::testing::MakeTone("hm.wma", 1.0, "-c:a wmav2 -b:a 128k -ar 44100");
  const std::string wav = corvala::testing::MakeTone("hm.wav", 1.0, "-c:a pcm_s16le -ar 44100");
  const std::string bmp = corvala::testing::MakeTestMedia("hm.bmp", "-f lavfi -i color=red:s=16x8 -frames:v 1");
  // Stops here if a clip could not be made, since an empty path would make the cases below fail
  // for an unrelated reason.
  ASSERT_FALSE(mp3.empty() || mp3160.empty() || mp3192.empty() || mp348k.empty() || wma.empty() || wav.empty() ||
               bmp.empty());
  // Neither this nor the video has real content behind its name, yet both are accepted. The
  // capitals in ".JPEG" must not matter either.
  const std::string jpeg = Write("pics/Photo.JPEG", "\xFF\xD8\xFF\xE0 jpeg");
  const std::string video = Write("clips/clip.mpg", std::string(3000, 'v'));
  struct SCase {
    int kind;
    std::string path;
    HRESULT expected;
    std::int16_t fileType;
  };
  // The order matters. The duplicate case needs the first MP3 to be in the document already, and
  // the checks after the loop use the positions of the accepted files: three audio files at 0 to
  // 2, pictures at 3 and 4, the video at 5.
  const SCase cases[] = {
      {kHighMatAudio, mp3, S_OK, 0},
      {kHighMatAudio, mp3160, S_OK, 0},
      {kHighMatAudio, mp3192, BURN_E_UNSUPPORTED_FORMAT, 0},
      {kHighMatAudio, mp348k, BURN_E_UNSUPPORTED_FORMAT, 0},
      {kHighMatAudio, wma, S_OK, 1},
      {kHighMatAudio, wav, BURN_E_UNSUPPORTED_FORMAT, 0},
      {kHighMatAudio, mp3, BURN_E_DUPLICATE_FILE, 0},
      {kHighMatAudio, (m_dir / "gone.mp3").string(), BURN_E_FILE_MISSING, 0},
      {kHighMatPicture, bmp, S_OK, 0},
      {kHighMatPicture, jpeg, S_OK, 0x800},
      {kHighMatVideo, video, S_OK, 0x400},
  };
  CHighMATDocument document(&m_project);
  std::uint32_t lastId = 0;
  for (const SCase& c : cases) {
    // Starts at a value that no case expects, so a refusal has to write the 0 itself.
    std::uint32_t id = 99;
    EXPECT_EQ(document.AddFile(c.kind, c.path, &id), c.expected) << c.path;
    if (c.expected != S_OK) {
      EXPECT_EQ(id, 0u) << c.path;
      continue;
    }
    // Refused files use up no id: the WMA gets 3 although two MP3 files were turned away just
    // before it.
    EXPECT_EQ(id, ++lastId);
    const CAudioTrackItem* item = document.GetFile(document.GetFileCount() - 1);
    const SFileInfo info = ItemFileInfo(*item);
    EXPECT_EQ(info.sFileType, c.fileType) << c.path;
    EXPECT_EQ(info.sSpecialFlag, 6);
  }
  EXPECT_EQ(document.GetCount(kHighMatAudio), 3u);
  EXPECT_EQ(document.GetCount(kHighMatPicture), 2u);
  EXPECT_EQ(document.GetCount(kHighMatVideo), 1u);
  const CAudioTrackItem* first = document.GetFile(0);
  EXPECT_EQ(first->discPath, "Audio\\hm 128k.mp3");
  EXPECT_EQ(first->title, "hm 128k");  // no tag: the base name
  const SFileInfo info = ItemFileInfo(*first);
  EXPECT_EQ(info.lSampleFreq, 44100);
  EXPECT_EQ(info.lAvgBitRate, 128000);
  EXPECT_NEAR(info.lDuration, 2000, 120);  // the encoder adds its padding
  EXPECT_EQ(document.GetFile(5)->discPath, "Video\\clip.mpg");

  // An id of 0 addresses the last item, and other ids count from 1, so id 4 below is the item at
  // position 3.
  EXPECT_EQ(document.SetPictureSize(0, 480, 640), E_FAIL);  // the last item is a video
  // Height comes before width in both size calls: 576 and 720 here must give a horizontal size of
  // 720.
  EXPECT_EQ(document.SetVideoInfo(0, 576, 720, 25, 4000000), S_OK);
  EXPECT_EQ(ItemFileInfo(*document.GetFile(5)).sHorzSize, 720);
  EXPECT_EQ(document.SetPictureSize(4, 8, 16), S_OK);
  EXPECT_EQ(ItemFileInfo(*document.GetFile(3)).sHorzSize, 16);
  // Removal does not take 0 as the last item, unlike the two calls above, so a stray 0 cannot
  // delete anything.
  EXPECT_EQ(document.RemoveItem(0), BURN_E_BAD_INDEX);
  EXPECT_EQ(document.RemoveItem(lastId + 1), BURN_E_BAD_INDEX);
  EXPECT_EQ(document.RemoveItem(1), S_OK);
  EXPECT_EQ(document.GetCount(kHighMatAudio), 2u);
}

TEST_F(HighMatDocumentTest, LimitsPerKindLeaveRoomAfterARemoval) {
  const std::string mp3 = corvala::testing::MakeTone("limit.mp3", 0.2, "-c:a libmp3lame -b:a 128k -ar 44100");
  ASSERT_FALSE(mp3.empty());
  std::ifstream in(mp3, std::ios::binary);
  // The extra parentheses around the first argument keep this from being parsed as a function
  // declaration. The tone is encoded once and its bytes are reused for each audio file; equal
  // content is accepted, so a duplicate is not judged by its bytes.
  const std::string song((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  struct SCase {
    int kind;
    std::uint32_t limit;
    std::string extension;
    std::string bytes;
  };
  const SCase cases[] = {{kHighMatVideo, kHighMatMaxVideos, ".mpg", "v"},
                         {kHighMatPicture, kHighMatMaxPictures, ".jpg", "p"},
                         {kHighMatAudio, kHighMatMaxAudio, ".mp3", song}};
  for (const SCase& c : cases) {
    // Each kind gets a fresh document, so the count starts at zero and the limit is reached by
    // that kind alone.
    CHighMATDocument document(&m_project);
    std::uint32_t id = 0;
    for (std::uint32_t i = 0; i < c.limit; ++i) {
      ASSERT_EQ(document.AddFile(c.kind, Write("limit/" + std::to_string(i) + c.extension, c.bytes), &id), S_OK);
    }
    const std::string next = Write("limit/next" + c.extension, c.bytes);
    EXPECT_EQ(document.AddFile(c.kind, next, &id), BURN_E_TOO_MANY_FILES) << c.kind;
    EXPECT_EQ(id, 0u);
    ASSERT_EQ(document.RemoveItem(3), S_OK);
    // The path refused a moment ago is accepted now, so the refusal must leave no trace that would
    // make it a duplicate. Removing one item frees exactly one place.
    EXPECT_EQ(document.AddFile(c.kind, next, &id), S_OK) << c.kind;
    EXPECT_EQ(document.GetCount(c.kind), c.limit);
  }
}

TEST_F(HighMatDocumentTest, SameNamesGetUniqueDiscPathsAndFoldersFollowSetProperty) {
  CHighMATDocument document(&m_project);
  std::uint32_t id = 0;
  ASSERT_EQ(document.AddFile(kHighMatPicture, Write("a/Beach.jpg", "1"), &id), S_OK);
  // The name differs from the first in letter case alone, which counts as a clash. The upper-cased
  // comparison below therefore has to find a difference, and only the start of the new name is
  // fixed.
  ASSERT_EQ(document.AddFile(kHighMatPicture, Write("b/beach.JPG", "2"), &id), S_OK);
  const std::string firstPath = document.GetFile(0)->discPath;
  const std::string second = document.GetFile(1)->discPath;
  EXPECT_EQ(firstPath, "Image\\Beach.jpg");
  EXPECT_NE(ToUpperAscii(second), ToUpperAscii(firstPath));
  EXPECT_EQ(second.rfind("Image\\beach_", 0), 0u) << second;
  // Sets the folder for the picture added next, which goes under "Picture" instead of "Image".
  document.SetProperty(4, "Picture");
  ASSERT_EQ(document.AddFile(kHighMatPicture, Write("c/sea.jpg", "3"), &id), S_OK);
  EXPECT_EQ(document.GetFile(2)->discPath, "Picture\\sea.jpg");
  document.SetLocale(1033);
  // The second call replaces the first locale, so the list holds one entry and not two.
  document.SetLocale(1031);
  EXPECT_EQ(document.GetLocales(), std::vector<std::uint32_t>{1031});
}

TEST_F(HighMatDocumentTest, GenerateFailsWithoutAWriterOrItsDefaultPlaylists) {
  CHighMATDocument document(&m_project);
  EXPECT_EQ(document.Generate(), E_FAIL);  // no writer
  auto writer = CRecordingPellorin::Make();
  document.SetWriter(writer);
  EXPECT_EQ(document.Generate(), E_FAIL);  // Init never made the default playlists
  // The empty log shows that the playlists are checked before the writer gets its first call.
  EXPECT_EQ(writer->log, "");
}

TEST_F(HighMatDocumentTest, GenerateRecordsTheWriterCallsAndTheRealServerWritesTheTree) {
  // The server must be loaded and registered before Init, which obtains the writer that GetWriter
  // returns later. The handle stays open because the code of the server's objects lives in the
  // module.
  void* module = dlopen(CORVALA_PELLORIN_SERVER, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  ASSERT_EQ(reinterpret_cast<PFN_DllRegisterServer>(dlsym(module, "DllRegisterServer"))(), S_OK);
  CHighMATDocument document(&m_project);
  ASSERT_EQ(document.Init(), S_OK);
  ASSERT_EQ(document.GetPlaylistCount(), 3u);
  EXPECT_EQ(document.GetPlaylist(0)->name, "Image");
  EXPECT_EQ(document.GetPlaylist(1)->groups[0]->name, "Audio Group");
  EXPECT_EQ(document.GetPlaylist(2)->groups[0]->kind, 258u);
  // Init made playlists 0 to 2, so this one gets index 3, the one used below; index 9 is past the
  // end.
  document.AddPlaylist("Mine");
  EXPECT_EQ(document.AddGroup(3, 0x104, "Mine group"), S_OK);
  EXPECT_EQ(document.AddGroup(9, 0x104, "x"), BURN_E_BAD_INDEX);
  std::uint32_t id = 0;
  ASSERT_EQ(document.AddFile(kHighMatPicture, Write("p/one.jpg", "1"), &id), S_OK);
  ASSERT_EQ(document.AddFile(kHighMatPicture, Write("p/two.bmp", "22"), &id), S_OK);
  document.SetLocale(1033);
  const fs::path work = m_dir / "work";
  fs::create_directories(work);
  document.SetWorkFolder(work.string());

  // The calls, through a recording writer.
  CComPtr<IIPellorin> real = document.GetWriter();
  auto recorder = CRecordingPellorin::Make();
  // Takes the place of the server's writer in the document. The pointer saved above holds its own
  // reference, so that writer can be put back for the second run.
  document.SetWriter(recorder);
  ASSERT_EQ(document.Generate(), S_OK);
  // The pictures land in the default image playlist without being put there by the test. The
  // audio, video and "Mine" playlists have no entries and are left out, so a single AddPlaylist
  // appears. Type 2048 is the 0x800 of a JPEG, and group kind 260 is 0x104.
  const std::string expected =
      "Init\nSetTargetFolder " + work.string() +
      "\n"
      "AddFile Image\\one.jpg 3 type 2048\nAddFile Image\\two.bmp 3 type 0\n"
      "AddPlaylist 4 1\nAddPLGroup 260\nAddPLImage Image\\one.jpg 3 255\nAddPLImage Image\\two.bmp 3 255\n"
      "AddLCID 1033\nSetMenuTitle " + m_project.GetName() +
      "\n"
      "SetFileText Image\\one.jpg 3 one\nSetFileText Image\\two.bmp 3 two\n"
      "AddPListItem 1 Image 4 1 1\nSetGroupName 1 Image Group\nSetDiscName " + m_project.GetName() + "\nRender\n";
  EXPECT_EQ(recorder->log, expected);

  // The real server: the tree read back.
  document.SetWriter(real);
  // The same document is generated a second time, so the first run must not use up its files,
  // playlists or locale.
  ASSERT_EQ(document.Generate(), S_OK);
  std::string error;
  pellorin::readback::SContents contents;
  ASSERT_TRUE(pellorin::readback::ReadContents(
      pellorin::readback::ReadFileBytes((work / "HIGHMAT" / "CONTENTS.HMT").string()), contents, error))
      << error;
  EXPECT_EQ(contents.playlistCount, 1u);
  ASSERT_EQ(contents.kinds[2].size(), 2u);
  EXPECT_EQ(contents.kinds[2][0].name, u"one.jpg");
  pellorin::readback::SPlaylist playlist;
  ASSERT_TRUE(pellorin::readback::ReadPlaylist(
      pellorin::readback::ReadFileBytes((work / "HIGHMAT" / "PLAYLIST" / "00000001.HMT").string()), playlist, error))
      << error;
  ASSERT_EQ(playlist.groups.size(), 1u);
  // These are numbers from the written file, not the document's ids, which are 1 and 2 for the two
  // pictures.
  EXPECT_EQ(playlist.groups[0].pictures, (std::vector<std::uint32_t>{2, 3}));

  // The burn job empties the tree but keeps its folders.
  EXPECT_EQ(document.DeleteFilesUnder(work.string() + "\\HIGHMAT\\*.*"), 1);
  EXPECT_FALSE(fs::exists(work / "HIGHMAT" / "CONTENTS.HMT"));
  EXPECT_TRUE(fs::is_directory(work / "HIGHMAT" / "PLAYLIST"));
}

// Returns a copy, so the bytes outlive the stream and its block. The checks use EXPECT because
// ASSERT needs a function that returns void; the same holds for LoadBytes.
std::vector<std::uint8_t> StreamBytes(const CHighMATDocument& document) {
  CComPtr<IStream> stream;
  EXPECT_EQ(CreateMemoryStream(&stream), S_OK);
  EXPECT_EQ(document.SaveStream(stream), S_OK);
  CComPtr<IMemoryStreamBlock> block;
  EXPECT_EQ(stream->QueryInterface(IID_OF<IMemoryStreamBlock>(), reinterpret_cast<void**>(&block)), S_OK);
  return std::vector<std::uint8_t>(block->Data(), block->Data() + block->Size());
}

HRESULT LoadBytes(CHighMATDocument& document, const std::vector<std::uint8_t>& bytes) {
  CComPtr<IStream> stream;
  EXPECT_EQ(CreateMemoryStream(&stream), S_OK);
  ULONG done = 0;
  // An empty vector may have a null data pointer, so nothing is written and the stream stays
  // empty.
  if (!bytes.empty()) {
    EXPECT_EQ(stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &done), S_OK);
  }
  // Writing leaves the position at the end. Without this rewind the load would find no data, and
  // the damaged copies would be refused for the wrong reason.
  EXPECT_EQ(stream->Seek(0, STREAM_SEEK_SET, nullptr), S_OK);
  return document.LoadStream(stream);
}

TEST_F(HighMatDocumentTest, StreamRoundTripsAndDamagedCopiesAreRefused) {
  CHighMATDocument document(&m_project);
  std::uint32_t id = 0;
  ASSERT_EQ(document.AddFile(kHighMatPicture, Write("p/one.jpg", "1"), &id), S_OK);
  ASSERT_EQ(document.AddFile(kHighMatVideo, Write("v/clip.mpg", "22"), &id), S_OK);
  document.AddPlaylist("Mine");
  // Init was not called, so there are no default playlists and "Mine" has index 0.
  document.AddGroup(0, 0x104, "G");
  document.SetLocale(1031);
  document.SetSlideDuration(7);
  document.SetTransition(3);
  document.SetWorkFolder("/tmp/work");
  const std::vector<std::uint8_t> good = StreamBytes(document);

  CHighMATDocument loaded(&m_project);
  ASSERT_EQ(LoadBytes(loaded, good), S_OK);
  EXPECT_EQ(loaded.GetFileCount(), 2);
  EXPECT_EQ(loaded.GetFile(1)->discPath, "Video\\clip.mpg");
  // The id is not restored: the clip had 2 before saving and has 0 after loading. The saved bytes
  // are equal all the same, as the comparison below shows, so they do not depend on it.
  EXPECT_EQ(loaded.GetFile(1)->id, 0);
  EXPECT_EQ(loaded.GetCount(kHighMatVideo), 1u);
  EXPECT_EQ(loaded.GetPlaylist(0)->groups[0]->name, "G");
  EXPECT_EQ(loaded.GetLocales(), std::vector<std::uint32_t>{1031});
  EXPECT_EQ(loaded.GetSlideDuration(), 7);
  EXPECT_EQ(loaded.GetTransition(), 3);
  EXPECT_EQ(loaded.GetWorkFolder(), "/tmp/work");
  EXPECT_EQ(StreamBytes(loaded), good);

  // Every cut copy is refused, never read past its end.
  for (std::size_t cut = 0; cut < good.size(); cut += 7) {
    // A new document for each cut keeps one failed load from affecting the next. The first cut is
    // 0, so an empty stream is refused too, and steps of 7 reach each offset within a 4-byte field
    // in turn: 0, 3, 2, 1.
    CHighMATDocument damaged(&m_project);
    EXPECT_EQ(LoadBytes(damaged, {good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)}), BURN_E_BAD_STREAM)
        << cut;
  }
  auto huge = good;
  // Read as a little-endian 32-bit number, the bytes at offset 4 now give at least 16777215, far
  // more than the stream could hold.
  huge[4] = 0xFF;
  huge[5] = 0xFF;
  huge[6] = 0xFF;
  CHighMATDocument damaged(&m_project);
  EXPECT_EQ(LoadBytes(damaged, huge), BURN_E_BAD_STREAM);
}

TEST_F(HighMatDocumentTest, GenerateSkipsGroupEntriesPastTheItems) {
  void* module = dlopen(CORVALA_PELLORIN_SERVER, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  ASSERT_EQ(reinterpret_cast<PFN_DllRegisterServer>(dlsym(module, "DllRegisterServer"))(), S_OK);
  CHighMATDocument document(&m_project);
  ASSERT_EQ(document.Init(), S_OK);
  std::uint32_t id = 0;
  ASSERT_EQ(document.AddFile(kHighMatPicture, Write("p/one.jpg", "1"), &id), S_OK);
  document.AddPlaylist("Mine");
  document.AddGroup(3, 0x104, "Mine group");
  // The stream gives the group an entry 7 that no item holds.
  std::vector<std::uint8_t> bytes = StreamBytes(document);
  // The full group name is searched for, because "Mine" alone would match the playlist's name
  // first.
  const std::string name = "Mine group";
  const auto at = std::search(bytes.begin(), bytes.end(), name.begin(), name.end());
  ASSERT_NE(at, bytes.end());
  // The group's entry count follows its name as four little-endian bytes. Its low byte goes from 0
  // to 1, and the one entry, 7, is inserted right after the count. Offsets are kept instead of the
  // iterator because the insert may move the buffer.
  const std::size_t count = static_cast<std::size_t>(at - bytes.begin()) + name.size();
  bytes[count] = 1;
  const std::uint8_t entry[] = {7, 0, 0, 0};
  bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(count + 4), entry, entry + 4);
  CHighMATDocument loaded(&m_project);
  ASSERT_EQ(LoadBytes(loaded, bytes), S_OK);
  // Loading accepts an entry that points past the single item; it is Generate that has to skip it.
  ASSERT_EQ(loaded.GetPlaylist(3)->groups[0]->entries, std::vector<std::uint32_t>{7});
  auto recorder = CRecordingPellorin::Make();
  // No Init is needed on this document, since the playlists that Generate asks for came from the
  // stream.
  loaded.SetWriter(recorder);
  ASSERT_EQ(loaded.Generate(), S_OK);
  // A playlist whose entry is skipped is still written with its empty group, whereas one with no
  // entries, like the audio and video defaults, is left out. No locale was set, so SetMenuTitle
  // follows without an AddLCID.
  EXPECT_NE(recorder->log.find("AddPlaylist 4 1\nAddPLGroup 260\nAddPLImage Image\\one.jpg 3 255\n"
                               "AddPlaylist 4 1\nAddPLGroup 260\nSetMenuTitle"),
            std::string::npos)
      << recorder->log;
}

TEST_F(HighMatDocumentTest, SizeCountsWholeSectorsInSixtyFourBits) {
  const fs::path big = m_dir / "big.mpg";
  std::ofstream(big, std::ios::binary).put('x');
  fs::resize_file(big, (std::uint64_t{1} << 32) + 1);  // sparse
  CHighMATDocument document(&m_project);
  std::uint32_t id = 0;
  ASSERT_EQ(document.AddFile(kHighMatVideo, big.string(), &id), S_OK);
  ASSERT_EQ(document.AddFile(kHighMatPicture, Write("p/small.jpg", std::string(5000, 'j')), &id), S_OK);
  // The video is one byte over 2^32, which is a whole number of sectors, so that byte costs 2048
  // more. The picture's 5000 bytes need three sectors, 6144 bytes. A 32-bit size would have shrunk
  // the video to 1 byte.
  EXPECT_EQ(document.GetSize(), (std::uint64_t{1} << 32) + 2048 + 3 * 2048);
}

TEST(SystemLcid, ProgramLanguagesKeepTheirIdAndOthersAreEnglish) {
  // The first four rows are the same number in hexadecimal and decimal, such as 0x0407 and 1031.
  // The last three, including 0 and the bare 0x0009, fall back to 1033.
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {
      {0x0407, 1031}, {0x0411, 1041}, {0x0804, 2052}, {0x0409, 1033}, {0, 1033}, {0x0436, 1033}, {0x0009, 1033}};
  for (const auto& [language, lcid] : cases) {
    // The value is copied under its own name because a structured binding cannot be captured
    // directly in C++17.
    SetSystemLanguageSource([language = language] { return language; });
    EXPECT_EQ(SystemDefaultLcid(), lcid) << language;
  }
  // The source is shared by the process, so the last lambda is removed before other tests ask for
  // the language.
  SetSystemLanguageSource(nullptr);
}

}  // namespace
