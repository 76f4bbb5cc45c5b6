// The channel-table server as an outside client uses it: made by class id
// from gavrint.so, its registry keys, opening folders, and ChanInfo.xml as
// written and read back (checked by xmllint and against golden files).

#include <gtest/gtest.h>

#include <fstream>

#include "libs/tv/channeltable/tests/gavrint_test_support.h"
#include "platform/com/task_memory.h"
#include "platform/registry/registry.h"
#include "testing/test_support.h"

namespace {

using namespace gavrint_test;
using corvala::testing::ReadFileBytes;

// The bytes are copied unchanged, line ends included, so comparing with a golden file is exact to
// the byte.
std::string ReadText(const std::filesystem::path& path) {
  const auto bytes = ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

void WriteText(const std::filesystem::path& path, const std::string& text) { std::ofstream(path) << text; }

// Without xmllint on the machine the answer is true, so the tests still run there. Otherwise exit
// status 0 is needed, which xmllint gives for a well-formed document.
bool XmllintAccepts(const std::filesystem::path& path) {
  if (!std::filesystem::exists("/usr/bin/xmllint")) return true;
  return corvala::testing::RunProcess("/usr/bin/xmllint", {"--noout", path.string()}) == 0;
}

class GavrintServerTest : public ::testing::Test {
 protected:
  // Registration is done once, before the first test, because MakeServer finds the class through
  // its class id. If it fails, the fatal assertion stops the suite's setup.
  static void SetUpTestSuite() {
    ASSERT_TRUE(SUCCEEDED(EnsureInprocServerRegistered(CORVALA_GAVRINT_SERVER, CLSID_Gavrint)));
  }
  // Runs before each test. `file` is the path the server reads and writes inside `folder`, so a
  // test can plant input there before opening or inspect the result after saving.
  void SetUp() override {
    folder = corvala::testing::MakeTempDir("chaninfo");
    file = folder / "ChanInfo.xml";
  }
  std::filesystem::path folder, file;
};

// Reads back what SetUpTestSuite registered. The links must close in both directions: the class
// key names both ProgIDs, the versioned ProgID leads back to the class id, and the
// version-independent one reaches the versioned one through CurVer.
TEST_F(GavrintServerTest, RegistrationWritesProgIdsAndClassKeys) {
  using corvala::registry::ReadString;
  const std::string clsid = FormatGuid(CLSID_Gavrint);
  const std::string key = "CLSID\\" + clsid;
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, key.c_str(), ""), "Gavrint Class");
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, (key + "\\ProgID").c_str(), ""), "Gavrint.Gavrint.1");
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, (key + "\\VersionIndependentProgID").c_str(), ""), "Gavrint.Gavrint");
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, (key + "\\InprocServer32").c_str(), "ThreadingModel"), "Apartment");
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, (key + "\\TypeLib").c_str(), ""), FormatGuid(LIBID_GAVRINTLib));
  // Only the presence of this key counts, so it is opened instead of read. The handle starts null
  // so that it is closed only if the open gave one.
  HKEY programmable = nullptr;
  EXPECT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, (key + "\\Programmable").c_str(), 0, KEY_READ, &programmable),
            ERROR_SUCCESS);
  if (programmable) RegCloseKey(programmable);
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, "Gavrint.Gavrint.1\\CLSID", ""), clsid);
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, "Gavrint.Gavrint", ""), "Gavrint Class");
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, "Gavrint.Gavrint\\CurVer", ""), "Gavrint.Gavrint.1");
}

// COM lets an aggregated object be created only through IUnknown, because the outer object needs
// the inner one's own unknown to control its lifetime. Asking for IGavrint with an outer object
// must therefore be refused.
TEST_F(GavrintServerTest, AggregationOnlyForIUnknown) {
  CComPtr<IClassFactory> factory;
  ASSERT_EQ(CoGetClassObject(CLSID_Gavrint, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                   reinterpret_cast<void**>(&factory.p)),
            S_OK);
  CComPtr<IGavrint> outer = MakeServer();
  void* out = nullptr;
  EXPECT_EQ(factory->CreateInstance(outer, IID_IGavrint, &out), CLASS_E_NOAGGREGATION);
  // A raw pointer keeps the inner unknown's reference visible: it is given up by hand at the end,
  // after everything obtained through it.
  IUnknown* inner = nullptr;
  ASSERT_EQ(factory->CreateInstance(outer, IID_IUnknown, reinterpret_cast<void**>(&inner)), S_OK);
  CComPtr<IGavrint> gavrint;
  EXPECT_EQ(inner->QueryInterface(IID_IGavrint, reinterpret_cast<void**>(&gavrint.p)), S_OK);
  // This must come before the inner unknown is released. Releasing the interface calls into the
  // inner object, which the inner unknown keeps alive.
  gavrint.Release();
  inner->Release();
}

// A null, an empty and a nonexistent folder are all refused with the same code, and none of these
// attempts may leave the server opened.
TEST_F(GavrintServerTest, OpenChecksTheFolder) {
  CComPtr<IGavrint> server = MakeServer();
  EXPECT_EQ(server->Open(nullptr, 1), E_INVALIDARG);
  CComBSTR empty("");
  EXPECT_EQ(server->Open(empty, 1), E_INVALIDARG);
  EXPECT_EQ(OpenFolder(server, folder / "missing", 1), E_INVALIDARG);
  // Starting from 7 shows that IsOpened really writes 0 after the failed opens; an untouched
  // variable would fail the next check.
  LONG opened = 7;
  EXPECT_EQ(server->IsOpened(&opened), S_OK);
  EXPECT_EQ(opened, 0);
  EXPECT_EQ(server->IsOpened(nullptr), E_POINTER);
  // A trailing separator is accepted, and this first successful Open turns the state to 1.
  EXPECT_EQ(OpenFolder(server, folder.string() + "/", 1), S_OK);
  server->IsOpened(&opened);
  EXPECT_EQ(opened, 1);
}

// Follows a server through its whole life on a folder without a table: open, ask for managers,
// save, close, and then the calls that must fail once it is closed.
TEST_F(GavrintServerTest, EmptyFolderGivesFiveEmptyManagersAndTheEmptyFile) {
  CComPtr<IGavrint> server = MakeServer();
  ASSERT_EQ(OpenFolder(server, folder, 49), S_OK);
  for (InputSignalType type : {InputSignalAnalogAntenna, InputSignalAnalogCable, InputSignalATSCAntenna,
                               InputSignalATSCCable, InputSignalDVBTerrestrial}) {
    CComPtr<IChannelInfoMgr> manager = Manager(server, type);
    ASSERT_TRUE(manager) << type;
    // The count starts at 9, so reading 0 proves that the manager wrote it.
    unsigned count = 9;
    manager->GetChannelCount(ServiceAll, &count);
    EXPECT_EQ(count, 0u);
  }
  CComPtr<IChannelInfoMgr> none;
  // Satellite is a signal type without a manager here and gives E_FAIL, while a null out pointer
  // is told apart by E_POINTER.
  EXPECT_EQ(server->GetChannelInfoMgr(InputSignalDVBSatellite, &none.p), E_FAIL);
  EXPECT_EQ(server->GetChannelInfoMgr(InputSignalAnalogAntenna, nullptr), E_POINTER);
  // Saving with no channels still writes a file, and it must equal the golden empty table byte for
  // byte.
  EXPECT_EQ(server->SaveChannelToFile(), S_OK);
  EXPECT_EQ(ReadText(file), ReadText(std::filesystem::path(GAVRINT_GOLDEN_DIR) / "empty.xml"));
  EXPECT_TRUE(XmllintAccepts(file));
  EXPECT_EQ(server->Close(), S_OK);
  // After Close both saving and fetching a manager fail, although the same calls worked just
  // before.
  EXPECT_EQ(server->SaveChannelToFile(), E_FAIL);
  EXPECT_EQ(server->GetChannelInfoMgr(InputSignalAnalogAntenna, &none.p), E_FAIL);
}

// The planted text breaks off inside a start tag, so it is not well-formed. Open must succeed all
// the same with no channels, and the next save must replace the text with exactly the file an
// empty folder would give.
TEST_F(GavrintServerTest, MalformedFileIsAnEmptyTableOverwrittenAtSave) {
  WriteText(file, "<CHANNELTABLE><Country countrycode='1'");
  CComPtr<IGavrint> server = MakeServer();
  ASSERT_EQ(OpenFolder(server, folder, 49), S_OK);
  unsigned count = 9;
  Manager(server, InputSignalAnalogAntenna)->GetChannelCount(ServiceAll, &count);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(server->SaveChannelToFile(), S_OK);
  EXPECT_EQ(ReadText(file), ReadText(std::filesystem::path(GAVRINT_GOLDEN_DIR) / "empty.xml"));
}

TEST_F(GavrintServerTest, NewCountryGoesInCodeOrderAndOthersStayUntouched) {
  // The Germany entry carries an attribute, custom, that serves only as a marker: it is still
  // there at the end only if saving other countries keeps this element as it was.
  const std::string other =
      "<Country name=\"Germany\" countrycode=\"49\"><ChannelSet type=\"Antenna\" inputSignalType=\"1\">"
      "<Channel name=\"ARD\" index=\"1\" physicalChannel=\"5\" custom=\"kept\" /></ChannelSet></Country>";
  WriteText(file, "<?xml version='1.0' encoding='utf-8'?><CHANNELTABLE>" + other + "</CHANNELTABLE>");
  // Each round uses a new server, so the second must read what the first wrote. Codes are saved as
  // 44 and then 1 beside the existing 49, yet the file must list 1, 44, 49; appending would give
  // 49, 44, 1.
  for (unsigned long code : {44ul, 1ul}) {
    CComPtr<IGavrint> server = MakeServer();
    ASSERT_EQ(OpenFolder(server, folder, code), S_OK);
    AddChannel(Manager(server, InputSignalAnalogCable), 1, 3, SBlock(100));
    ASSERT_EQ(server->SaveChannelToFile(), S_OK);
  }
  const std::string text = ReadText(file);
  // The closing quote belongs to the search text: without it, a search for code 1 would also match
  // any longer code that begins with 1.
  const auto us = text.find("countrycode=\"1\""), de = text.find("countrycode=\"49\""),
             uk = text.find("countrycode=\"44\"");
  // A failed find returns npos, the largest value, which would pass as the right side of a
  // less-than check. A missing 44 is still caught, since npos cannot be less than the position of
  // 49.
  ASSERT_NE(us, std::string::npos);
  EXPECT_LT(us, uk);
  EXPECT_LT(uk, de);
  // The test passed only the numbers 1 and 44 to Open, so these names must have been supplied by
  // the server.
  EXPECT_NE(text.find("name=\"United States\""), std::string::npos);
  EXPECT_NE(text.find("name=\"United Kingdom\""), std::string::npos);
  EXPECT_NE(text.find("custom=\"kept\""), std::string::npos);
  EXPECT_TRUE(XmllintAccepts(file));
}

// Fills one channel of each kind with every field the file keeps.
void FillTable(IGavrint* server) {
  using namespace gavrint_block;
  // The block is zero-filled by its constructor, so only the fields that should differ from zero
  // are put.
  SBlock analog(kAnalogSize);
  analog.Put(kAnalogVbiSrvFlag, 3);
  analog.Text(kAnalogName, "Erstes");
  _StationTuneInfo record{};
  record.dwFrequency = 175250;
  auto a = AddChannel(Manager(server, InputSignalAnalogAntenna), 1, 5, analog, record);
  // Favor and lock are set on the channel itself, outside the record and its block, which is why
  // Snapshot has to fetch them separately.
  a->SetFavor(1);
  a->SetLock(1);

  SBlock atsc(kAtscSize);
  atsc.Put(kAtscServiceType, 2);
  atsc.Put(kAtscMajorChannel, 7);
  atsc.Put(kAtscMinorChannel, 1);
  atsc.Put(kAtscVideoStream, 0);
  // A count must agree with the entries filled in its table: here one video entry, and below two
  // audio entries at positions 0 and 1.
  atsc.Put(kAtscNumVideo, 1);
  atsc.Stream(kAtscVideoTable, 0, {2, 0x31, {0, 0, 0}});
  atsc.Put(kAtscNumAudio, 2);
  atsc.Stream(kAtscAudioTable, 0, {0x81, 0x34, {1, 2, 3}});
  atsc.Stream(kAtscAudioTable, 1, {0x81, 0x35, {4, 5, 6}});
  atsc.Text(kAtscName, "KABC-DT");
  AddChannel(Manager(server, InputSignalATSCAntenna), 1, 7, atsc);

  SBlock dvb(kDvbTerrestrialSize);
  dvb.Put(kDvbServiceType, 1);
  dvb.Put(kDvbServiceId, 28106);
  dvb.Put(kDvbPcrPid, 101);
  dvb.Put(kDvbOnid, 8468);
  dvb.Put(kDvbNumVideo, 1);
  dvb.Stream(kDvbVideoTable, 0, {2, 101, {0, 0, 0}});
  dvb.Put(kDvbNumAudio, 1);
  dvb.Stream(kDvbAudioTable, 0, {3, 102, {1, 2, 3}});
  dvb.Put(kDvbNumTeletext, 1);
  dvb.Stream(kDvbTeletextTable, 0, {6, 104, {0, 0, 0}});
  dvb.Put(kDvbNumDsmcc, 1);
  // Entries of this table have their own size, so the step is passed in place of the default 10.
  // At position 0 the step does not change the address, but a second entry would need it.
  dvb.Stream(kDvbDsmccTable, 0, {11, 110, {0, 0, 0}}, kDataStreamEntrySize);
  // The offset is added straight to the table start, which addresses entry 0. Stream does not set
  // this field, so it is put by hand.
  dvb.Put(kDvbDsmccTable + kDataCarouselId, 9);
  // A negative value here, and in lOffsetFreq below, makes the round trip cover the sign as well.
  dvb.Put(kDvbCa, -1);
  dvb.Text(kDvbNetworkName, "Netz");
  dvb.Text(kDvbName, "Das Erste HD");
  _StationTuneInfo tuning{};
  tuning.dwFrequency = 506000;
  tuning.lOffsetFreq = -166;
  tuning.lTSID = 4097;
  AddChannel(Manager(server, InputSignalDVBTerrestrial), 1, 25, dvb, tuning);
}

// Records of every channel of every managed type, blocks included.
std::vector<std::vector<BYTE>> Snapshot(IGavrint* server) {
  // The result has one element per signal type, in the order of the loop, so two snapshots can be
  // compared with a plain equality.
  std::vector<std::vector<BYTE>> out;
  for (InputSignalType type : {InputSignalAnalogAntenna, InputSignalATSCAntenna, InputSignalDVBTerrestrial}) {
    CComPtr<IChannelInfoMgr> manager = Manager(server, type);
    CComPtr<IChannelInfo> channel;
    if (FAILED(manager->GetChannelInfoByIndex(1, &channel.p))) {
      // A type without a channel at index 1 adds an empty element, which keeps the later ones in
      // their places and makes a lost channel show up as a difference.
      out.push_back({});
      continue;
    }
    _StationTuneInfo record{};
    channel->GetStationInfo(&record);
    // The first 28 bytes of the record are taken as they stand. The block is then added by
    // content, because its address would differ between two servers holding equal channels.
    std::vector<BYTE> bytes(reinterpret_cast<BYTE*>(&record), reinterpret_cast<BYTE*>(&record) + 28);
    bytes.insert(bytes.end(), record.pbInformation, record.pbInformation + record.cbInformation);
    // The caller owns the block that GetStationInfo hands out and frees it with the COM task
    // allocator, after the bytes have been copied.
    CoTaskMemFree(record.pbInformation);
    unsigned favor = 0;
    LONG lock = 0;
    channel->GetFavor(&favor);
    channel->GetLock(&lock);
    bytes.push_back(static_cast<BYTE>(favor));
    bytes.push_back(static_cast<BYTE>(lock));
    out.push_back(bytes);
  }
  return out;
}

// Checks both directions: the writer's output against a golden file, and a second server's
// channels against those of the writer.
TEST_F(GavrintServerTest, GoldenFileRoundTrips) {
  CComPtr<IGavrint> writer = MakeServer();
  ASSERT_EQ(OpenFolder(writer, folder, 49), S_OK);
  FillTable(writer);
  // Taken before the save, so it holds what the client put in and not what the file kept.
  const auto written = Snapshot(writer);
  ASSERT_EQ(writer->SaveChannelToFile(), S_OK);
  EXPECT_EQ(ReadText(file), ReadText(std::filesystem::path(GAVRINT_GOLDEN_DIR) / "three_kinds.xml"));
  EXPECT_TRUE(XmllintAccepts(file));

  // A separate server has none of the writer's channels in memory, so whatever its snapshot shows
  // was read from the file.
  CComPtr<IGavrint> reader = MakeServer();
  ASSERT_EQ(OpenFolder(reader, folder, 49), S_OK);
  EXPECT_EQ(Snapshot(reader), written);
  // The lang of bytes 1, 2, 3 is 801.
  EXPECT_NE(ReadText(file).find("pid=\"102\" lang=\"801\""), std::string::npos);
  // Loading again adds every channel a second time.
  EXPECT_EQ(reader->LoadChannelFromFile(), S_OK);
  // Open had already loaded the file once, so the explicit load brings the single DVB channel to 1
  // + 1 = 2.
  unsigned count = 0;
  Manager(reader, InputSignalDVBTerrestrial)->GetChannelCount(ServiceAll, &count);
  EXPECT_EQ(count, 2u);
}

TEST_F(GavrintServerTest, ChannelLookupNeedsExactDecimalText) {
  // Both number texts are deliberately uneven: the index has a leading zero and the channel number
  // has letters after its digits.
  WriteText(file,
            "<CHANNELTABLE><Country name=\"Germany\" countrycode=\"49\"><ChannelSet type=\"Antenna\" "
            "inputSignalType=\"1\"><Channel name=\"Alt\" index=\"05\" physicalChannel=\"12abc\" />"
            "</ChannelSet></Country></CHANNELTABLE>");
  CComPtr<IGavrint> server = MakeServer();
  ASSERT_EQ(OpenFolder(server, folder, 49), S_OK);
  CComPtr<IChannelInfoMgr> manager = Manager(server, InputSignalAnalogAntenna);
  CComPtr<IChannelInfo> channel;
  // On loading, the text 05 is read as the number 5, so the channel is found under index 5.
  ASSERT_EQ(manager->GetChannelInfoByIndex(5, &channel.p), S_OK);
  unsigned number = 0;
  channel->GetChannelNo(&number);
  EXPECT_EQ(number, 12u) << "the leading number of the text";
  BSTR shown = nullptr;
  channel->GetChannelDspName(&shown);
  EXPECT_EQ(BstrToUtf8(shown), "Alt") << "a missing nameDisplay reads back as the name";
  // The returned BSTR belongs to the caller and is freed once it has been compared.
  SysFreeString(shown);
  channel->SetFavor(1);
  ASSERT_EQ(server->SaveChannelToFile(), S_OK);
  const std::string text = ReadText(file);
  // The channel is saved under the text 5, which is not the same text as 05. The old element is
  // therefore not taken for the same channel: it stays, and a second one is added, so both texts
  // are expected.
  EXPECT_NE(text.find("index=\"05\""), std::string::npos);
  EXPECT_NE(text.find("index=\"5\""), std::string::npos);
}

// The same server saves twice around a removal. The first save puts index 2 in the file, so the
// second has to take that element out again and not merely write the channels that are left.
TEST_F(GavrintServerTest, SavedSetIsHeldSoRemovalsLeaveNoStaleChannels) {
  CComPtr<IGavrint> server = MakeServer();
  ASSERT_EQ(OpenFolder(server, folder, 49), S_OK);
  CComPtr<IChannelInfoMgr> manager = Manager(server, InputSignalAnalogAntenna);
  AddChannel(manager, 1, 5, SBlock(100));
  auto second = AddChannel(manager, 2, 6, SBlock(100));
  ASSERT_EQ(server->SaveChannelToFile(), S_OK);
  manager->RemoveChannelInfo(second);
  ASSERT_EQ(server->SaveChannelToFile(), S_OK);
  const std::string text = ReadText(file);
  // The file text is added to the failure message, so a stale element can be seen directly.
  EXPECT_EQ(text.find("index=\"2\""), std::string::npos) << text;
  EXPECT_NE(text.find("index=\"1\""), std::string::npos);
}

TEST_F(GavrintServerTest, ClearedSetIsSavedEmptyThoughNotDirty) {
  {
    // The inner scope releases the first server before the second opens the folder, so the channel
    // can reach the second one only through the file.
    CComPtr<IGavrint> server = MakeServer();
    ASSERT_EQ(OpenFolder(server, folder, 49), S_OK);
    AddChannel(Manager(server, InputSignalAnalogAntenna), 1, 5, SBlock(100));
    ASSERT_EQ(server->SaveChannelToFile(), S_OK);
  }
  CComPtr<IGavrint> server = MakeServer();
  // With and without the trailing separator: the same file.
  ASSERT_EQ(OpenFolder(server, folder.string() + "/", 49), S_OK);
  CComPtr<IChannelInfoMgr> manager = Manager(server, InputSignalAnalogAntenna);
  unsigned count = 0;
  manager->GetChannelCount(ServiceAll, &count);
  ASSERT_EQ(count, 1u);
  // Clear empties the manager but leaves its dirty flag at 0. A save that went by that flag alone
  // would skip this set and leave the old channel in the file.
  EXPECT_EQ(manager->Clear(), S_OK);
  // Starting from 1 shows that GetDirty wrote the 0.
  LONG dirty = 1;
  manager->GetDirty(&dirty);
  EXPECT_EQ(dirty, 0);
  ASSERT_EQ(server->SaveChannelToFile(), S_OK);
  const std::string text = ReadText(file);
  EXPECT_NE(text.find("<ChannelSet type=\"Antenna\" inputSignalType=\"1\" />"), std::string::npos) << text;
  // The space after the tag name matters: without it the search would also match the ChannelSet
  // element that must be there.
  EXPECT_EQ(text.find("<Channel "), std::string::npos);
}

// The counts in the block come from the client and may exceed its tables. They are cut to 8 video
// and 16 DSM-CC entries; 17 tests the first value over the limit, 1000 one far beyond it.
TEST_F(GavrintServerTest, StreamCountsAboveTheTableAreCutOnWrite) {
  CComPtr<IGavrint> server = MakeServer();
  ASSERT_EQ(OpenFolder(server, folder, 49), S_OK);
  SBlock dvb(gavrint_block::kDvbTerrestrialSize);
  dvb.Put(gavrint_block::kDvbNumVideo, 1000);
  dvb.Put(gavrint_block::kDvbNumDsmcc, 17);
  AddChannel(Manager(server, InputSignalDVBTerrestrial), 1, 5, dvb);
  ASSERT_EQ(server->SaveChannelToFile(), S_OK);
  const std::string text = ReadText(file);
  EXPECT_NE(text.find("numOfVideoStreams=\"8\""), std::string::npos);
  EXPECT_NE(text.find("numOfDsmccStreams=\"16\""), std::string::npos);
  std::size_t videos = 0;
  // Each search starts one character after the last hit, so every element is counted once and the
  // loop ends at npos. The number of elements must agree with the count attribute checked above.
  for (std::size_t at = text.find("<VideoStream"); at != std::string::npos; at = text.find("<VideoStream", at + 1)) {
    ++videos;
  }
  EXPECT_EQ(videos, 8u);
  CComPtr<IGavrint> reader = MakeServer();
  // The cut file must also open again in a new server.
  ASSERT_EQ(OpenFolder(reader, folder, 49), S_OK);
  EXPECT_TRUE(XmllintAccepts(file));
}

TEST_F(GavrintServerTest, FailedSaveLeavesTheOldFile) {
  CComPtr<IGavrint> server = MakeServer();
  ASSERT_EQ(OpenFolder(server, folder, 49), S_OK);
  AddChannel(Manager(server, InputSignalAnalogAntenna), 1, 5, SBlock(100));
  ASSERT_EQ(server->SaveChannelToFile(), S_OK);
  // Kept from the good save, to be compared with the file after the failed one.
  const std::string before = ReadText(file);
  // The temporary file cannot be made: a folder is in its place.
  std::filesystem::create_directory(folder / "ChanInfo.xml.tmp");
  // A further channel makes the second save differ from the first, so an unchanged file cannot be
  // explained by equal content.
  AddChannel(Manager(server, InputSignalAnalogAntenna), 2, 6, SBlock(100));
  EXPECT_EQ(server->SaveChannelToFile(), E_FAIL);
  // The new text goes to the temporary file first, so failing to create that file must leave the
  // old table whole.
  EXPECT_EQ(ReadText(file), before);
}

}  // namespace
