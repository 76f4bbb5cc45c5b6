// Channels and their managers as a client drives them: got from the server
// made by class id, filled through IChannelInfo, listed, found, moved and
// sorted through IChannelInfoMgr.

#include <gtest/gtest.h>

#include <cstring>

#include "libs/tv/channeltable/tests/gavrint_test_support.h"
#include "platform/com/task_memory.h"
#include "testing/test_support.h"

namespace {

using namespace gavrint_test;

// Each test starts with a new server on its own temporary folder and takes three of its managers.
// The helpers add channels through the same interfaces a client uses.
class ChannelInfoTest : public ::testing::Test {
 protected:
  // The server is made by class id, so the class has to be registered before the first SetUp.
  static void SetUpTestSuite() {
    ASSERT_TRUE(SUCCEEDED(EnsureInprocServerRegistered(CORVALA_GAVRINT_SERVER, CLSID_Gavrint)));
  }
  void SetUp() override {
    server = MakeServer();
    ASSERT_TRUE(server);
    ASSERT_EQ(OpenFolder(server, corvala::testing::MakeTempDir("gavrint"), 49), S_OK);
    analog = Manager(server, InputSignalAnalogAntenna);
    dvb = Manager(server, InputSignalDVBTerrestrial);
    atsc = Manager(server, InputSignalATSCAntenna);
    ASSERT_TRUE(analog && dvb && atsc);
  }
  // Favor defaults to 1, so a channel counts as available unless a test passes 0.
  CComPtr<IChannelInfo> Analog(unsigned index, std::int32_t number, unsigned favor = 1) {
    auto c = AddChannel(analog, index, number, SBlock(gavrint_block::kAnalogSize));
    c->SetFavor(favor);
    return c;
  }
  // The service type goes in through the block, since the channel derives it from there and
  // SetServiceType does not change it.
  CComPtr<IChannelInfo> Dvb(unsigned index, std::int32_t number, std::int32_t serviceType) {
    SBlock block(gavrint_block::kDvbTerrestrialSize);
    block.Put(gavrint_block::kDvbServiceType, serviceType);
    return AddChannel(dvb, index, number, block);
  }
  CComPtr<IGavrint> server;
  CComPtr<IChannelInfoMgr> analog, dvb, atsc;
};

TEST_F(ChannelInfoTest, SettersThatAnswerNotImplementedStillStore) {
  auto c = Analog(1, 5);
  // Clearing the flag first means the 1 read below can only come from the two setters.
  c->SetDirty(0);
  EXPECT_EQ(c->SetChannelNo(17), E_NOTIMPL);
  EXPECT_EQ(c->SetChannelIndex(9), E_NOTIMPL);
  unsigned v = 0;
  c->GetChannelNo(&v);
  EXPECT_EQ(v, 17u);
  c->GetChannelIndex(&v);
  EXPECT_EQ(v, 9u);
  LONG dirty = 0;
  c->GetDirty(&dirty);
  EXPECT_EQ(dirty, 1);
  // This setter is the exception: the analog channel still reports ServiceAll afterwards.
  EXPECT_EQ(c->SetServiceType(ServiceDigitalRadio), E_NOTIMPL);
  EServiceType type = ServiceUnknown;
  c->GetServiceType(&type);
  EXPECT_EQ(type, ServiceAll);
}

TEST_F(ChannelInfoTest, ServiceTypeComesFromSignalTypeAndBlock) {
  struct Case {
    IChannelInfoMgr* manager;
    std::int32_t code;
    EServiceType expected;
  };
  // Codes without a service type of their own, such as 9 for ATSC and 0 for DVB, give
  // ServiceOthers. The analog case shows that the code in the block is ignored there.
  const Case cases[] = {
      {atsc, 1, ServiceAnalogTV},   {atsc, 2, ServiceDigitalTV},        {atsc, 3, ServiceDigitalAudio},
      {atsc, 4, ServiceDataBroadcast}, {atsc, 9, ServiceOthers},        {dvb, 1, ServiceDigitalTV},
      {dvb, 154, ServiceDigitalTV}, {dvb, 2, ServiceDigitalRadio},      {dvb, 12, ServiceDataBroadcast},
      {dvb, 0, ServiceOthers},      {analog, 7, ServiceAll},
  };
  for (const Case& c : cases) {
    // The block sizes are those of the three signal types: 100 bytes analog, 528 ATSC and 2324
    // DVB. The code is put at offset 0 in all of them.
    SBlock block(c.manager == analog ? 100 : c.manager == atsc ? 528 : 2324);
    block.Put(0, c.code);
    auto channel = AddChannel(c.manager, 1, 1, block);
    EServiceType type = ServiceUnknown;
    channel->GetServiceType(&type);
    EXPECT_EQ(type, c.expected) << c.code;
  }
  // Starting at 9 shows that the count is really written, not just left at 0.
  unsigned count = 9;
  analog->GetChannelCount(0, &count);
  EXPECT_EQ(count, 0u);
  // The one analog channel is ServiceAll, which includes the digital radio bit.
  analog->GetChannelCount(ServiceDigitalRadio, &count);
  EXPECT_EQ(count, 1u);
}

TEST_F(ChannelInfoTest, StationRecordCopiesAreSizedBySignalType) {
  // A size above the block's copies the block; a null block with a size
  // is refused; a DVB cable channel hands out a zero record.
  std::vector<BYTE> big(5000, 0x41);
  // Byte 2323 is the last one a 2324-byte block keeps, so the copy ends in a zero while the bytes
  // beyond it stay 0x41.
  big[2323] = 0;
  _StationTuneInfo record{};
  record.cbInformation = 5000;
  record.pbInformation = big.data();
  CComPtr<IChannelInfo> c;
  dvb->CreateChannelInfo(&c.p);
  EXPECT_EQ(c->SetStationInfo(&record), S_OK);
  _StationTuneInfo out{};
  EXPECT_EQ(c->GetStationInfo(&out), S_OK);
  EXPECT_EQ(out.cbInformation, 2324u);
  EXPECT_EQ(out.InputSignal, InputSignalDVBTerrestrial);
  EXPECT_EQ(std::memcmp(out.pbInformation, big.data(), 2324), 0);
  // The block returned by GetStationInfo belongs to the caller, who frees it with CoTaskMemFree.
  CoTaskMemFree(out.pbInformation);
  record.pbInformation = nullptr;
  EXPECT_EQ(c->SetStationInfo(&record), E_INVALIDARG);

  c->SetSignalType(InputSignalDVBCable);
  // A nonzero value beforehand proves that the whole record is overwritten with zeros, not only
  // the block pointer.
  out.lTSID = 5;
  EXPECT_EQ(c->GetStationInfo(&out), S_OK);
  EXPECT_EQ(out.pbInformation, nullptr);
  EXPECT_EQ(out.lTSID, 0);
}

TEST_F(ChannelInfoTest, DisplayNameFollowsChannelNameOnlyWhenEmpty) {
  SBlock block(gavrint_block::kAnalogSize);
  block.Text(gavrint_block::kAnalogName, "Kanal Eins");
  auto c = AddChannel(analog, 1, 1, block);
  BSTR name = nullptr;
  c->GetChannelDspName(&name);
  EXPECT_EQ(BstrToUtf8(name), "Kanal Eins");
  SysFreeString(name);
  CComBSTR shown("Mine");
  c->SetChannelDspName(shown);
  // Setting the channel's own record again brings the name "Kanal Eins" back in, but the display
  // name is no longer empty and so stays "Mine".
  _StationTuneInfo record{};
  c->GetStationInfo(&record);
  c->SetStationInfo(&record);
  CoTaskMemFree(record.pbInformation);
  c->GetChannelDspName(&name);
  EXPECT_EQ(BstrToUtf8(name), "Mine");
  SysFreeString(name);
  // A name longer than the field is cut on a whole UTF-8 character.
  std::string longName(77, 'a');
  // The text is 77 + 2 + 2 = 81 bytes. The 79 expected bytes hold the first two-byte character
  // whole, and the second is dropped whole instead of being split.
  longName += "\xC3\xA9\xC3\xA9";
  CComBSTR text(longName);
  EXPECT_EQ(c->SetChannelName(text), S_OK);
  c->GetChannelName(&name);
  EXPECT_EQ(BstrToUtf8(name), std::string(77, 'a') + "\xC3\xA9");
  SysFreeString(name);
  EXPECT_EQ(c->SetChannelName(nullptr), E_INVALIDARG);
}

TEST_F(ChannelInfoTest, AddRemoveAndMoveKeepTheNumbering) {
  // The channels are added in the order 3, 1, 2, so the list order checked next can only come from
  // their indexes.
  auto c3 = Analog(3, 30), c1 = Analog(1, 10), c2 = Analog(2, 20);
  EXPECT_EQ(Numbers(analog, false), (std::vector<unsigned>{10, 20, 30}));
  auto c2b = Analog(2, 21);
  CComPtr<IChannelInfo> second;
  analog->GetChannelInfoByIndex(2, &second.p);
  EXPECT_EQ(second.p, c2b.p) << "the newcomer goes before an equal index";
  // Removing number 20 closes the gap: 10, 21 and 30, which had indexes 1, 2 and 3 with a
  // duplicate 2 between them, are numbered 1 to 3 again.
  EXPECT_EQ(analog->RemoveChannelInfo(c2), S_OK);
  EXPECT_EQ(Numbers(analog, true), (std::vector<unsigned>{1, 2, 3}));
  EXPECT_EQ(Numbers(analog, false), (std::vector<unsigned>{10, 21, 30}));
  auto c4 = Analog(4, 40), c5 = Analog(5, 50);
  EXPECT_EQ(analog->MoveChannel(2, 2), E_INVALIDARG);
  EXPECT_EQ(analog->MoveChannel(2, 4), S_OK);
  EXPECT_EQ(Numbers(analog, false), (std::vector<unsigned>{10, 30, 40, 21, 50}));
  // No channel has index 9, so the lookup fails before anything is removed.
  EXPECT_EQ(analog->MoveChannel(9, 1), E_FAIL);
  // Removing a channel that is not listed still renumbers.
  CComPtr<IChannelInfo> stranger;
  analog->CreateChannelInfo(&stranger.p);
  EXPECT_EQ(analog->RemoveChannelInfo(stranger), S_OK);
}

TEST_F(ChannelInfoTest, FindPreviousAndNextWithAvailabilityAndLooping) {
  Analog(1, 10, 1);
  // Favor 0 makes the middle channel unavailable, so an available-only search from 1 goes straight
  // to 3, and from 3 straight back to 1.
  Analog(2, 20, 0);
  Analog(3, 30, 1);
  struct Case {
    bool next;
    unsigned from;
    LONG available, looping;
    HRESULT hr;
    unsigned found;
  };
  // A start of 0 is refused when searching backwards but finds the first channel when searching
  // forwards. A start of 4 lies past the three channels and is refused both ways.
  const Case cases[] = {
      {false, 1, 0, 1, S_OK, 3},         {false, 1, 0, 0, E_FAIL, 0},       {false, 3, 1, 0, S_OK, 1},
      {false, 0, 0, 1, E_INVALIDARG, 0}, {false, 4, 0, 1, E_INVALIDARG, 0}, {true, 0, 0, 1, S_OK, 1},
      {true, 1, 1, 0, S_OK, 3},          {true, 3, 0, 1, S_OK, 1},          {true, 3, 0, 0, E_FAIL, 0},
      {true, 4, 0, 0, E_INVALIDARG, 0},
  };
  for (const Case& c : cases) {
    unsigned found = 0;
    const HRESULT hr = c.next ? analog->FindNextChannel(c.from, &found, ServiceAll, c.available, c.looping)
                              : analog->FindPreChannel(c.from, &found, ServiceAll, c.available, c.looping);
    EXPECT_EQ(hr, c.hr) << c.next << " " << c.from;
    if (hr == S_OK) {
      EXPECT_EQ(found, c.found) << c.next << " " << c.from;
    }
  }
  unsigned found = 0;
  Analog(1, 99);
  // A list of one channel has no neighbour to offer, so both searches fail even with looping and
  // do not return the channel itself.
  CComPtr<IChannelInfoMgr> single = Manager(server, InputSignalAnalogCable);
  AddChannel(single, 1, 5, SBlock(100));
  EXPECT_EQ(single->FindNextChannel(1, &found, ServiceAll, 0, 1), E_FAIL);
  EXPECT_EQ(single->FindPreChannel(1, &found, ServiceAll, 0, 1), E_FAIL);
}

TEST_F(ChannelInfoTest, SortsByNumberAndByServiceType) {
  Analog(1, 5);
  Analog(2, 3);
  Analog(3, 9);
  // Descending order gives number 9 index 1 and number 3 index 3, which the lookup by number below
  // confirms.
  EXPECT_EQ(analog->SortChannel(SortChannelByNo, 0), S_OK);
  CComPtr<IChannelInfo> first;
  analog->GetChannelInfoByNo(3, &first.p);
  unsigned index = 0;
  first->GetChannelIndex(&index);
  EXPECT_EQ(index, 3u);
  EXPECT_EQ(Numbers(analog, false), (std::vector<unsigned>{9, 5, 3}));
  EXPECT_EQ(analog->SortChannel(SortNone, 1), E_FAIL);

  // The service codes 2, 1, 0 and 1 stand for radio, TV, others and TV. Numbers 4 and 2 share a
  // type, so they test the order within one type.
  Dvb(1, 7, 2);
  Dvb(2, 4, 1);
  Dvb(3, 6, 0);
  Dvb(4, 2, 1);
  EXPECT_EQ(dvb->SortChannel(SortChannelBySrvType, 1), S_OK);
  // ServiceOthers is negative as a signed value: it comes first.
  EXPECT_EQ(Numbers(dvb, false), (std::vector<unsigned>{6, 2, 4, 7}));
  // Only the types change places: 2 still comes before 4 within digital TV.
  EXPECT_EQ(dvb->SortChannel(SortChannelBySrvType, 0), S_OK);
  EXPECT_EQ(Numbers(dvb, false), (std::vector<unsigned>{7, 2, 4, 6}));
}

TEST_F(ChannelInfoTest, FindsByStationRecord) {
  SBlock block(gavrint_block::kDvbTerrestrialSize);
  block.Put(gavrint_block::kDvbOnid, 8468);
  block.Put(gavrint_block::kDvbServiceId, 16);
  block.Put(gavrint_block::kDvbServiceType, 1);
  _StationTuneInfo record{};
  record.lTSID = 4100;
  auto c = AddChannel(dvb, 1, 5, block, record);
  record.cbInformation = 2324;
  record.pbInformation = block.bytes.data();
  CComPtr<IChannelInfo> found;
  EXPECT_EQ(dvb->GetChannelInfoByStation(&record, &found.p), S_OK);
  EXPECT_EQ(found.p, c.p);
  // The lookup writes straight into the raw pointer, so the reference held has to be dropped first
  // or it would leak.
  found.Release();
  // The block still matches in full; the different lTSID alone makes the search fail.
  record.lTSID = 4101;
  EXPECT_EQ(dvb->GetChannelInfoByStation(&record, &found.p), E_FAIL);
  // For a DVB manager a missing block is an invalid argument, not a search without a result.
  record.pbInformation = nullptr;
  EXPECT_EQ(dvb->GetChannelInfoByStation(&record, &found.p), E_INVALIDARG);
  EXPECT_EQ(dvb->GetChannelInfoByStation(nullptr, &found.p), E_POINTER);
}

TEST_F(ChannelInfoTest, LoadAndSaveRefuseForeignArguments) {
  // This one is refused for its interface id, before the object is looked at.
  EXPECT_EQ(analog->Load(IID_IChannelInfo, analog), E_NOINTERFACE);
  EXPECT_EQ(analog->Save(IID_IXMLDOMNode, nullptr), E_INVALIDARG);
  // Here the id is accepted, but a manager is not an XML node, so the query for the node interface
  // fails.
  EXPECT_EQ(analog->Load(IID_IXMLDOMElement, analog), E_NOINTERFACE);
}

}  // namespace
