// The pellorin server on the test run's private registry: its keys, a
// small disc rendered by the module and read back link by link, the
// dispatch side, calls without their current playlist or language, and
// Render's failure when the structure cannot be written.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "idl/pellorin.h"
#include "libs/discformats/pellorin/tests/hmt_reader.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/server.h"
#include "platform/com/variant.h"
#include "platform/registry/registry.h"
#include "testing/build_paths.h"
#include "testing/server_module.h"
#include "testing/test_support.h"

namespace {

using corvala::registry::ReadString;
using namespace pellorin::readback;

// The module is loaded once and shared by the tests through s_module, while m_dir is set again
// before each test. Writers are made by class id, as a client would make them.
class PellorinServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_module = LoadRegisteredServer(CORVALA_PELLORIN_SERVER);
    ASSERT_NE(s_module, nullptr);
  }

  template <class Fn>
  static Fn Export(const char* name) {
    return reinterpret_cast<Fn>(dlsym(s_module, name));
  }

  // Uses EXPECT because the ASSERT macros need a function returning void. A failure is recorded
  // here, but the caller still gets the pointer and has to test it where null matters.
  static CComPtr<IIPellorin> NewWriter() {
    CComPtr<IIPellorin> writer;
    EXPECT_EQ(CobindCoCreateInstance(CLSID_IPellorin, nullptr, 0x17, IID_IIPellorin,
                                     reinterpret_cast<void**>(&writer)),
              S_OK);
    return writer;
  }

  void SetUp() override { m_dir = corvala::testing::MakeTempDir("pellorin-server"); }

  // Takes a path below m_dir. A file that Render did not write comes back empty, so it shows up as
  // a reader refusing it with "short".
  std::vector<std::uint8_t> Bytes(const std::string& relative) { return ReadFileBytes((m_dir / relative).string()); }

  std::filesystem::path m_dir;
  static void* s_module;
};
void* PellorinServerTest::s_module = nullptr;

TEST_F(PellorinServerTest, RegistrationWritesTheClassProgIdsAndTypeLibraryKeys) {
  const std::string clsid = FormatGuid(CLSID_IPellorin);
  const std::string libid = FormatGuid(LIBID_PELLORINLib);
  const std::string classKey = "CLSID\\" + clsid;
  struct SKey {
    std::string key;
    const char* name;
    std::string value;
  };
  // An empty name stands for a key's default value. ThreadingModel is the one named value in the
  // list.
  const SKey keys[] = {
      {"Pellorin.IPellorin.1", "", "IPellorin Class"},
      {"Pellorin.IPellorin.1\\CLSID", "", clsid},
      {"Pellorin.IPellorin", "", "IPellorin Class"},
      {"Pellorin.IPellorin\\CurVer", "", "Pellorin.IPellorin.1"},
      {classKey, "", "IPellorin Class"},
      {classKey + "\\ProgID", "", "Pellorin.IPellorin.1"},
      {classKey + "\\VersionIndependentProgID", "", "Pellorin.IPellorin"},
      {classKey + "\\InprocServer32", "ThreadingModel", "Apartment"},
      {classKey + "\\TypeLib", "", libid},
      {"TypeLib\\" + libid + "\\1.0", "", "Pellorin 1.0 Type Library"},
  };
  // EXPECT lets the loop go on, so one run reports each wrong key by its path.
  for (const SKey& key : keys) {
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, key.key.c_str(), key.name), key.value) << key.key;
  }
}

// Two audio files, a picture, a video and a menu image; a playlist with a
// parallel group and one with an audio group; languages 1033 and 1031, the
// first with two submenus.
TEST_F(PellorinServerTest, SmallDiscReadsBackWithEveryLinkAndNumber) {
  const std::filesystem::path menuSource = m_dir / "source" / "back.png";
  std::filesystem::create_directories(menuSource.parent_path());
  // Not a real PNG: the image is only compared byte for byte further down. Its 70000 bytes are
  // more than a 16-bit size could hold.
  std::ofstream(menuSource, std::ios::binary) << std::string(70000, 'm');
  CComPtr<IIPellorin> w = NewWriter();
  ASSERT_TRUE(w);
  const std::filesystem::path target = m_dir / "disc";
  std::filesystem::create_directories(target);
  ASSERT_EQ(w->Init(), S_OK);
  // The folder is given with a trailing slash here and without one in the other tests, so both
  // forms are covered.
  ASSERT_EQ(w->SetTargetFolder(CComBSTR(target.string() + "/")), S_OK);
  // Both calls answer S_OK, so only the single entry in kinds[1] after reading back tells the
  // registered image from the missing one.
  ASSERT_EQ(w->AddMenuImage(CComBSTR(menuSource.string()), nullptr), S_OK);
  ASSERT_EQ(w->AddMenuImage(CComBSTR((m_dir / "missing.png").string()), nullptr), S_OK);  // not registered
  SFileInfo song{};
  song.lDuration = 123000;
  song.lSampleFreq = 44100;
  // b.mp3 is added before a.mp3 but reads back after it, as file 4 against 3. File numbers do not
  // follow the order of these calls.
  w->AddFile(CComBSTR("Music\\b.mp3"), &song, kHmtAudio);
  w->AddFile(CComBSTR("Music\\a.mp3"), nullptr, kHmtAudio);
  w->AddFile(CComBSTR("Pictures\\p.jpg"), nullptr, kHmtPicture);
  w->AddFile(CComBSTR("Video\\v.mpg"), nullptr, kHmtVideo);
  // A kind outside the known ones must leave no trace: the text file below has 6 entries, 2
  // playlists and 4 files.
  w->AddFile(CComBSTR("ignored.txt"), nullptr, 7);

  w->AddPlaylist(3, 1);
  // The marker opens a parallel group, and the next call gives it the size word 5. The picture and
  // the song that follow land in that one group, read back as kind 3.
  w->AddPLGroup(0x105);
  w->SetParallelGroup(CComBSTR("unused"), 5);
  w->AddPLImage(CComBSTR("Pictures\\p.jpg"), 3000, 255);
  w->AddPLAudio(CComBSTR("Music\\b.mp3"));
  // From here on the group and file calls go to this second playlist. Its two markers split the
  // list into an audio group and a video group.
  w->AddPlaylist(0, 1);
  w->AddPLGroup(0x101);
  w->AddPLAudio(CComBSTR("Music\\a.mp3"));
  w->AddPLAudio(CComBSTR("Music\\b.mp3"));
  w->AddPLGroup(0x102);
  w->AddPLVideo(CComBSTR("Video\\v.mpg"), 1, 2, 3, 4);

  // Both languages get the same content, so one loop of checks further down serves both folders.
  for (ULONG lcid : {1033u, 1031u}) {
    w->AddLCID(lcid);
    w->SetMenuTitle(CComBSTR("Menu"));
    // The folder in this path does not matter. The image is found by its file name among those
    // registered and reads back as number 5.
    w->SetBKImage(CComBSTR("C:\\anywhere\\back.png"));
    w->AddMenuItem(CComBSTR("Slides"), 3, CComBSTR("back.png"), nullptr);
    w->AddPListItem(1, CComBSTR("Show"), 3, 1, 1, nullptr, nullptr);
    // Back to the top menu. Adding Slides had made its submenu the current one, which is where
    // Show went, and Songs belongs beside Slides.
    w->SetCurrentSubMenu(0);
    w->AddMenuItem(CComBSTR("Songs"), 0, nullptr, nullptr);
    w->AddPListItem(2, CComBSTR("All songs"), 0, 2, 0, nullptr, nullptr);
    w->SetGroupName(2, CComBSTR("Songs group"));
    w->SetFileText(CComBSTR("Video\\v.mpg"), kHmtVideo, CComBSTR("Clip"), nullptr, nullptr, nullptr, nullptr,
                   CComBSTR("note"), nullptr, nullptr);
    w->SetFileText(CComBSTR("Music\\b.mp3"), kHmtAudio, CComBSTR("Bee"), CComBSTR("Band"), nullptr, nullptr,
                   nullptr, nullptr, nullptr, CComBSTR("Album Band"));
  }
  // The argument is a position in the list of languages, not an LCID: 0 is 1033, whose text file
  // must then hold the disc name.
  w->SetCurrentLCID(0);
  w->SetDiscName(CComBSTR("Holiday"));
  ASSERT_EQ(w->Render(), S_OK);

  std::string error;
  SContents contents;
  ASSERT_TRUE(ReadContents(Bytes("disc/HIGHMAT/CONTENTS.HMT"), contents, error)) << error;
  // Folder numbers are positions in this list counted from 1: HIGHMAT is 2, Music 3, 1031 is 6,
  // IMAGES 7 and PLAYLIST 8. The first language uses HIGHMAT itself, the second a folder named
  // after its LCID.
  const std::vector<std::u16string> folders = {u"\\",   u"HIGHMAT", u"Music",  u"Pictures",
                                               u"Video", u"1031",   u"IMAGES", u"PLAYLIST"};
  ASSERT_EQ(contents.folders.size(), folders.size());
  for (std::size_t i = 0; i < folders.size(); ++i) EXPECT_EQ(contents.folders[i].name, folders[i]) << i;
  EXPECT_EQ(contents.languages, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{2, 1033}, {6, 1031}}));
  // Both playlists lie in folder 8. The second value is the first argument of AddPlaylist, 3 and
  // then 0.
  EXPECT_EQ(contents.playlists, (std::vector<std::pair<std::uint32_t, std::uint8_t>>{{8, 3}, {8, 0}}));
  ASSERT_EQ(contents.kinds[0].size(), 2u);
  EXPECT_EQ(contents.kinds[0][0].name, u"a.mp3");
  EXPECT_EQ(contents.kinds[0][1].number, 3u);
  ASSERT_EQ(contents.kinds[1].size(), 1u);
  EXPECT_EQ(contents.kinds[1][0].name, u"back.HMT");
  EXPECT_EQ(contents.kinds[1][0].number, 7u);
  EXPECT_EQ(contents.kinds[2].size(), 1u);
  EXPECT_EQ(contents.kinds[3].size(), 1u);
  // The image is copied unchanged; only its extension becomes HMT.
  EXPECT_EQ(Bytes("disc/HIGHMAT/IMAGES/back.HMT"), Bytes("source/back.png"));

  // P = 2: audio 3 (a) and 4 (b), menu image 5, picture 6, video 7.
  SPlaylist first;
  ASSERT_TRUE(ReadPlaylist(Bytes("disc/HIGHMAT/PLAYLIST/00000001.HMT"), first, error)) << error;
  ASSERT_EQ(first.groups.size(), 1u);
  EXPECT_EQ(first.groups[0].kind, 3);
  EXPECT_EQ(first.groups[0].number, 1u);
  EXPECT_EQ(first.groups[0].sizeWord, 5);
  EXPECT_EQ(first.groups[0].pictures, std::vector<std::uint32_t>{6});
  EXPECT_EQ(first.groups[0].audio, std::vector<std::uint32_t>{4});
  SPlaylist second;
  ASSERT_TRUE(ReadPlaylist(Bytes("disc/HIGHMAT/PLAYLIST/00000002.HMT"), second, error)) << error;
  ASSERT_EQ(second.groups.size(), 2u);
  // Group numbers run on across playlists: the first playlist used 1, so this one has 2 and 3.
  EXPECT_EQ(second.groups[0].number, 2u);
  // Playing order is the order of the AddPLAudio calls, a.mp3 and then b.mp3.
  EXPECT_EQ(second.groups[0].audio, (std::vector<std::uint32_t>{3, 4}));
  EXPECT_EQ(second.groups[1].number, 3u);
  EXPECT_EQ(second.groups[1].videos, std::vector<std::uint32_t>{7});
  EXPECT_EQ(second.flags, 3);

  for (const char* folder : {"disc/HIGHMAT", "disc/HIGHMAT/1031"}) {
    SMenu menu;
    ASSERT_TRUE(ReadMenu(Bytes(std::string(folder) + "/MENU.HMT"), menu, error)) << folder << ": " << error;
    // The top menu, then Slides, then Songs.
    ASSERT_EQ(menu.blocks.size(), 3u);
    EXPECT_EQ(menu.title, u"Menu");
    EXPECT_EQ(menu.blocks[0].background, 5u);
    EXPECT_EQ(menu.blocks[0].entries[0].normalImage, 5u);
    EXPECT_EQ(menu.blocks[1].entries[0].fileId, 1u);
    EXPECT_EQ(menu.blocks[2].entries[0].name, u"All songs");

    SText text;
    ASSERT_TRUE(ReadText(Bytes(std::string(folder) + "/TEXT.HMT"), text, error)) << folder << ": " << error;
    EXPECT_EQ(text.groupCount, 3u);
    // Default names count from 0 while group numbers count from 1, so the unnamed groups 1 and 3
    // read "Group 0" and "Group 2". SetGroupName(2) reached the group between them.
    EXPECT_EQ(text.groupNames, (std::vector<std::u16string>{u"Group 0", u"Songs group", u"Group 2"}));
    ASSERT_EQ(text.entries.size(), 6u);
    EXPECT_EQ(text.entries[0].texts[0], u"Show");
    EXPECT_EQ(text.entries[1].texts[0], u"All songs");
    // 5 is left out because it is the menu image, which has no text entry.
    const std::uint32_t numbers[] = {1, 2, 3, 4, 6, 7};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(text.entries[i].number, numbers[i]) << i;
    EXPECT_EQ(text.entries[2].texts[0], u"");  // a.mp3 was given no text
    EXPECT_EQ(text.entries[3].texts[0], u"Bee");
    // The five fixed texts take indexes 0 to 4 and the table C items follow. Index 7 is therefore
    // the third item, which the picture with its 7 texts does not have.
    EXPECT_EQ(text.entries[3].texts[7], u"Album Band");
    EXPECT_EQ(text.entries[4].texts.size(), 7u);  // the picture: two further items
    EXPECT_EQ(text.entries[5].texts[0], u"Clip");
    EXPECT_EQ(text.entries[5].texts[5], u"note");
  }
  SText first1033;
  ReadText(Bytes("disc/HIGHMAT/TEXT.HMT"), first1033, error);
  EXPECT_EQ(first1033.discName, u"Holiday");
}

TEST_F(PellorinServerTest, CallsWithoutTheirTargetChangeNothing) {
  CComPtr<IIPellorin> w = NewWriter();
  const std::filesystem::path target = m_dir / "disc";
  std::filesystem::create_directories(target);
  w->Init();
  w->SetTargetFolder(CComBSTR(target.string()));
  // No playlist, no language: every call answers S_OK and adds nothing.
  EXPECT_EQ(w->AddPLAudio(CComBSTR("a.mp3")), S_OK);
  EXPECT_EQ(w->AddPLGroup(0x101), S_OK);
  EXPECT_EQ(w->SetParallelGroup(nullptr, 3), S_OK);
  // Set before any language exists, so this title must be dropped; the menu read back below has an
  // empty one.
  EXPECT_EQ(w->SetMenuTitle(CComBSTR("x")), S_OK);
  EXPECT_EQ(w->SetCurrentLCID(4), S_OK);
  EXPECT_EQ(w->SetCurrentPList(1), S_OK);
  w->AddPlaylist(1, 1);
  w->AddPLGroup(0x101);
  EXPECT_EQ(w->SetParallelGroup(nullptr, 3), S_OK);  // not after a parallel marker
  w->AddLCID(1033);
  // There is no such submenu, so the top menu stays current and the subtitle set next must appear
  // in block 0.
  EXPECT_EQ(w->SetCurrentSubMenu(5), S_OK);
  w->SetSubTitle(CComBSTR("top"));
  ASSERT_EQ(w->Render(), S_OK);
  std::string error;
  SPlaylist playlist;
  ASSERT_TRUE(ReadPlaylist(Bytes("disc/HIGHMAT/PLAYLIST/00000001.HMT"), playlist, error)) << error;
  // One group, not two: the marker sent before the first playlist was not kept for later.
  ASSERT_EQ(playlist.groups.size(), 1u);
  EXPECT_TRUE(playlist.groups[0].audio.empty());  // a marker that ends the list: a group of none
  SMenu menu;
  ASSERT_TRUE(ReadMenu(Bytes("disc/HIGHMAT/MENU.HMT"), menu, error)) << error;
  EXPECT_EQ(menu.title, u"");
  EXPECT_EQ(menu.blocks.at(0).subtitle, u"top");
}

TEST_F(PellorinServerTest, RenderFailsWhenTheStructureCannotBeWritten) {
  CComPtr<IIPellorin> w = NewWriter();
  const std::filesystem::path target = m_dir / "disc";
  std::filesystem::create_directories(target);
  // A plain file takes the name HIGHMAT, so no folder can be made there. The stream is a temporary
  // and closes at the end of the statement, before Render runs.
  std::ofstream(target / "HIGHMAT") << "a file where the folder belongs";
  w->Init();
  w->SetTargetFolder(CComBSTR(target.string()));
  w->AddLCID(1033);
  EXPECT_EQ(w->Render(), E_FAIL);
}

TEST_F(PellorinServerTest, DispatchSideDrivesTheWriter) {
  CComPtr<IIPellorin> writer = NewWriter();
  CComPtr<IDispatch> dispatch;
  ASSERT_EQ(writer->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
  // Callers may hold these numbers without asking for them by name, so a changed id would break
  // them.
  const std::pair<const char16_t*, DISPID> names[] = {{u"AddFolder", 1},        {u"Render", 8}, {u"Init", 9},
                                                      {u"AddFile", 10},         {u"AddLCID", 11},
                                                      {u"SetFileText", 26},     {u"AddPLGroup", 28}};
  for (const auto& [text, expected] : names) {
    // GetIDsOfNames takes pointers to writable text, hence a copy of the literal.
    std::u16string name = text;
    LPOLESTR list[] = {name.data()};
    DISPID id = 0;
    EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, list, 1, 0, &id), S_OK);
    EXPECT_EQ(id, expected);
  }
  // DISPPARAMS wants the last argument first, so callers pass the list reversed. The raw variants
  // are plain copies whose strings still belong to lastFirst, which lives until the call returns.
  auto invoke = [&](DISPID id, std::vector<CComVariant> lastFirst) {
    std::vector<VARIANT> raw(lastFirst.begin(), lastFirst.end());
    DISPPARAMS params{raw.data(), nullptr, static_cast<UINT>(raw.size()), 0};
    UINT argError = 0;
    return dispatch->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, &argError);
  };
  const std::filesystem::path target = m_dir / "disc";
  std::filesystem::create_directories(target);
  EXPECT_EQ(invoke(9, {}), S_OK);
  EXPECT_EQ(invoke(7, {CComVariant(target.string())}), S_OK);
  EXPECT_EQ(invoke(11, {CComVariant(1031)}), S_OK);
  // In calling order this is AddFile("a.mp3", "a structure", 1). The middle argument should be a
  // file info structure, so a string there is a type mismatch.
  EXPECT_EQ(invoke(10, {CComVariant(1), CComVariant("a structure"), CComVariant("a.mp3")}), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(invoke(8, {}), S_OK);
  SMenu menu;
  std::string error;
  // Finding the menu under target shows that call 7 set the folder. As the only language, 1031 is
  // written to HIGHMAT itself and gets no folder of its own.
  ASSERT_TRUE(ReadMenu(Bytes("disc/HIGHMAT/MENU.HMT"), menu, error)) << error;
  EXPECT_EQ(menu.lcid, 1031u);
}

}  // namespace
