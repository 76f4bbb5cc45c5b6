// The copy servers' interfaces keep their operations at the slots clients
// call: read back from the member pointers (the Itanium C++ ABI encodes a
// virtual member pointer as 1 + its byte offset in the table).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "idl/disc_devices.h"
#include "idl/merrat.h"
#include "idl/tamsik.h"

namespace {

// Gives the table slot of a virtual member function without an object to call it on. The member
// pointer is copied out as its two raw words and the byte offset in the first is turned into an
// index. It works only for virtual members: a non-virtual one holds a code address there, and the
// division would return a meaningless number.
template <class Member>
std::size_t SlotOf(Member member) {
  // Mirrors the two-word member pointer of the ABI, so the order of the fields matters: the
  // function word comes first, the this-adjustment second. Only the first is used.
  struct Raw {
    std::uintptr_t pointer;
    std::ptrdiff_t adjust;
  } raw{};
  // Stops the build on an ABI whose member pointers have another size, where the copy below would
  // read past the argument or miss part of it.
  static_assert(sizeof(Member) == sizeof(Raw));
  std::memcpy(&raw, &member, sizeof raw);
  // With 8-byte table entries, the operation in slot 3 is stored as 1 + 3 * 8 = 25, and (25 - 1) /
  // 8 gives 3 back.
  return (raw.pointer - 1) / sizeof(void*);
}

// Slots 0 to 2 belong to IUnknown's QueryInterface, AddRef and Release, so an interface's own
// first operation sits at 3. Checking spread-out slots is enough to notice an insertion or
// removal: an operation added between Open and SetNotifyWindow would move the latter from 16 to
// 17.
TEST(InterfaceSlots, CopyControlInterfaces) {
  EXPECT_EQ(SlotOf(&ITamsikControl::Open), 3u);
  EXPECT_EQ(SlotOf(&ITamsikControl::SetNotifyWindow), 16u);
  EXPECT_EQ(SlotOf(&ITamsikControl::SetMenuTVSystem), 23u);
  EXPECT_EQ(SlotOf(&ITamsikControl::SetFileSystem), 31u);
  EXPECT_EQ(SlotOf(&ICopyInfoQuery::GetDiscType), 3u);
  EXPECT_EQ(SlotOf(&ICopyInfoQuery::GetReserved), 12u);
  EXPECT_EQ(SlotOf(&ICopyInfoQuery::GetTitlePlaybackType), 21u);
  EXPECT_EQ(SlotOf(&IDiscLookup::StartDiscLookup), 3u);
}

TEST(InterfaceSlots, AudioCopyInterfaces) {
  EXPECT_EQ(SlotOf(&IAudioCDCopyControl::Start), 3u);
  EXPECT_EQ(SlotOf(&IAudioCDCopyControl::Init), 12u);
  EXPECT_EQ(SlotOf(&IAudioCDCopyControl::SetVolumeName), 18u);
  EXPECT_EQ(SlotOf(&IAudioCDCopyInfo::GetNotifyWindow), 3u);
  EXPECT_EQ(SlotOf(&IAudioCDCopyInfo::GetWMABitrate), 14u);
  EXPECT_EQ(SlotOf(&IAudioCopyControl::SetMediumSplitBySize), 15u);
}

TEST(InterfaceSlots, DeviceServerInterfaces) {
  EXPECT_EQ(SlotOf(&IDeviceControl::Open), 3u);
  EXPECT_EQ(SlotOf(&IDeviceControl::GetDiscInfo), 7u);
  EXPECT_EQ(SlotOf(&IDeviceControl::GetCapacity), 9u);
  EXPECT_EQ(SlotOf(&IDeviceControl::EraseCD), 13u);
  EXPECT_EQ(SlotOf(&IDeviceControl::WaitErase), 16u);
  EXPECT_EQ(SlotOf(&IDeviceControl::LockDrive), 20u);
  EXPECT_EQ(SlotOf(&IDeviceControl::SetSpeed), 21u);
  EXPECT_EQ(SlotOf(&IDeviceControl::ReadTOC), 23u);
  EXPECT_EQ(SlotOf(&IDeviceWriter2::ReserveTrack), 4u);
  EXPECT_EQ(SlotOf(&IDeviceWriter::SetLayerBreak), 9u);
  EXPECT_EQ(SlotOf(&IDeviceWriter::CloseDisc), 12u);
  EXPECT_EQ(SlotOf(&IDeviceWriter::WaitReady), 14u);
  EXPECT_EQ(SlotOf(&IDeviceWriter::WriteSectors), 15u);
  EXPECT_EQ(SlotOf(&IDeviceWriter::EjectDisc), 19u);
  EXPECT_EQ(SlotOf(&IDeviceReader::GetSize), 7u);
  EXPECT_EQ(SlotOf(&IDeviceReader::ReadSectors), 9u);
  EXPECT_EQ(SlotOf(&IImageControl::WriteFileSystem), 5u);
  EXPECT_EQ(SlotOf(&IImageControl::BuildFileSystem), 6u);
  EXPECT_EQ(SlotOf(&IImageControl::AddDirectory), 8u);
  EXPECT_EQ(SlotOf(&IImageControl::AddFile), 11u);
  EXPECT_EQ(SlotOf(&IImageControl::SetFileExtent), 13u);
  EXPECT_EQ(SlotOf(&IDiscControl::OpenFile), 7u);
  EXPECT_EQ(SlotOf(&IDiscControl::SeekFile), 11u);
  EXPECT_EQ(SlotOf(&IDiscControl::ReadFile), 14u);
  EXPECT_EQ(SlotOf(&IDiscControl::GetFileSize), 17u);
  EXPECT_EQ(SlotOf(&IDiscControl::GetVolumeLabel), 21u);
}

}  // namespace
