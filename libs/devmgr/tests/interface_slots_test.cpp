// The engine's objects as an outside program calls them: by slot number
// in the interface's table (QueryInterface is slot 0), not by name.
#include <gtest/gtest.h>

#include "libs/devmgr/engine/engine_interfaces.h"
#include "libs/devmgr/tests/haskel_fixture.h"

namespace {

// The object's first word points to its table of function pointers, so the entry is cast to a
// plain function taking the object as its first argument. Nothing checks that cast: Result and
// Args must be spelled to match the method's real signature, or the call passes its arguments
// wrongly without a compile error.
template <class Result, class... Args>
Result CallSlot(void* object, int slot, Args... args) {
  void** table = *static_cast<void***>(object);
  return reinterpret_cast<Result (*)(void*, Args...)>(table[slot])(object, args...);
}

// The IID parameter is named as a reference in the template arguments because deduction would pass
// it by value. A successful query hands over a reference, which the caller gives back through
// Release.
template <class T = void>
void* Query(void* object, const IID& iid) {
  void* out = nullptr;
  EXPECT_EQ((CallSlot<HRESULT, const IID&, void**>(object, 0, iid, &out)), S_OK);
  return out;
}

// Slot 2 follows QueryInterface and AddRef in the IUnknown table.
void Release(void* object) { CallSlot<ULONG>(object, 2); }

TEST_F(HaskelTest, DeviceObjectAndClientAnswerByTheirSlots) {
  const TestImage& image = SmallIsoImage();
  auto drive = AddDrive("sim0", 'E', DvdWriterProfiles());
  drive->Insert(ErasableDvdRw(image.path, image.blocks));
  ASSERT_EQ(h->InitDevice(), S_OK);
  IUnknown* unknown = nullptr;
  ASSERT_EQ(h->GetDeviceInterface('E', &unknown), S_OK);

  void* device = Query(unknown, IID_IUbsDevice);
  std::uint32_t caps = 0, status = 0;
  EXPECT_EQ((CallSlot<HRESULT, std::uint32_t*>(device, 6, &caps)), S_OK);
  // The same question asked by name gives the expected value, so the slot is checked against the
  // method it should reach.
  EXPECT_EQ(caps, h->GetDeviceCap(0));
  EXPECT_EQ((CallSlot<HRESULT, std::uint32_t*, int>(device, 4, &status, 0)), S_OK);
  EXPECT_EQ(status, UBS_MEDIA_DVD | UBS_MEDIA_COMPLETE | UBS_MEDIA_ERASABLE);
  EXPECT_EQ((CallSlot<HRESULT>(device, 5)), E_NOTIMPL);

  void* control = Query(unknown, IID_IUbsDriveControl);
  EXPECT_EQ((CallSlot<int>(control, 36)), 1);  // TEST UNIT READY
  EXPECT_EQ((CallSlot<int>(control, 43)), 0);  // not in use
  std::uint8_t reply[100];
  EXPECT_EQ((CallSlot<int, std::uint8_t*, int, int, int>(control, 20, reply, 100, 0, 0)), 1);
  EXPECT_EQ(reply[7], 0x14);  // the current profile
  EXPECT_EQ((CallSlot<HRESULT>(control, 41)), S_OK);  // acquire
  // Byte 9 asks for 128 bytes, the same length that slot 51 is given for the buffer; the 12 after
  // it is the size of this array.
  const std::uint8_t cdb[12] = {0xBD, 0, 0, 0, 0, 0, 0, 0, 0, 128, 0, 0};
  auto* buffer = CallSlot<std::uint8_t*>(control, 40);
  EXPECT_EQ((CallSlot<int, int, std::uint8_t*, int, int, const std::uint8_t*>(control, 51, 8, buffer, 128, 12, cdb)), 1);
  EXPECT_EQ((CallSlot<HRESULT>(control, 42)), S_OK);  // release
  // A default-built disc leaves the drive empty. The readiness call then fails, and the sense
  // values are read after it: 2 with 0x3A is SCSI's "not ready, medium not present".
  drive->Insert(SimulatedDisc{});
  EXPECT_EQ((CallSlot<int>(control, 36)), 0);
  EXPECT_EQ((CallSlot<int>(control, 7)), 2);     // sense key
  EXPECT_EQ((CallSlot<int>(control, 8)), 0x3A);  // additional sense code
  Release(control);
  Release(device);
  unknown->Release();

  // The disc goes back in before the client is asked for, since the step above emptied the drive.
  drive->Insert(ErasableDvdRw(image.path, image.blocks));
  IUnknown* client = nullptr;
  ASSERT_EQ(h->GetDeviceClient('E', &client), S_OK);
  void* capacity = Query(client, IID_IUbsCapacityQuery);
  std::uint32_t a = 0, freeBlocks = 0, total = 0, used = 0, blockSize = 0;
  EXPECT_EQ((CallSlot<HRESULT, std::uint32_t*, std::uint32_t*, std::uint32_t*, std::uint32_t*, std::uint32_t*, int, int>(
                capacity, 4, &a, &freeBlocks, &total, &used, &blockSize, 0, 0)),
            S_OK);
  EXPECT_EQ(used, image.blocks);
  EXPECT_EQ(blockSize, 2048u);
  Release(capacity);
  client->Release();
}

}  // namespace
