// The camera back end's callbacks: the data callback turns banded data into
// streams (JPEG as received, a memory bitmap of height 0 into a top-down
// bitmap file), the event callback posts a connection only, and the class
// factory makes event callbacks.

#include "import/devices/wia_callbacks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "components/imaging-devices/camera_connect_monitor.h"
#include "components/imaging-devices/camera_device_manager.h"
#include "idl/messages.h"
#include "platform/com/com_runtime.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The Put and Get helpers go through memcpy, so a field may start at an odd offset, but values are
// in the machine's byte order and nothing checks the range: the buffer must already reach past the
// field's last byte.
void PutU32(Bytes& b, std::size_t at, std::uint32_t v) { std::memcpy(b.data() + at, &v, 4); }
void PutU16(Bytes& b, std::size_t at, std::uint16_t v) { std::memcpy(b.data() + at, &v, 2); }
std::uint32_t GetU32(const Bytes& b, std::size_t at) {
  std::uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
std::int32_t GetI32(const Bytes& b, std::size_t at) {
  std::int32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
std::uint16_t GetU16(const Bytes& b, std::size_t at) {
  std::uint16_t v;
  std::memcpy(&v, b.data() + at, 2);
  return v;
}

// A bitmap header of `size` bytes (12, 40, 108 or 124) followed by `rest`
// bytes of colour table, masks and pixels; height 0.
Bytes BitmapHeader(std::uint32_t size, int width, int bits, std::uint32_t compression, std::size_t rest) {
  // Filling with 0x5A first and then zeroing just the header leaves height and image size at 0
  // while the colour table, masks and pixels hold a recognisable non-zero value.
  Bytes b(size + rest, 0x5A);
  std::memset(b.data(), 0, size);
  PutU32(b, 0, size);
  // The 12-byte header has 16-bit fields: width at 4, height at 6, planes at 8, bits at 10. The
  // larger ones share a layout with 32-bit width at 4 and height at 8, planes at 12, bits at 14,
  // compression at 16 and image size at 20.
  if (size == 12) {
    PutU16(b, 4, static_cast<std::uint16_t>(width));
    PutU16(b, 8, 1);
    PutU16(b, 10, static_cast<std::uint16_t>(bits));
  } else {
    PutU32(b, 4, static_cast<std::uint32_t>(width));
    PutU16(b, 12, 1);
    PutU16(b, 14, static_cast<std::uint16_t>(bits));
    PutU32(b, 16, compression);
  }
  return b;
}

// Runs one picture through a data callback: header, blocks of `block`
// bytes, termination. The stored stream's bytes, or the first failure.
HRESULT Deliver(const GUID& format, const Bytes& data, std::size_t block, LONG headerBufferSize, Bytes* stored) {
  // The callback gets pointers to the count and the vector, so both are declared before it and
  // outlive it.
  LONG count = 0;
  std::vector<CComPtr<IStream>> streams;
  CComPtr<IWiaDataCallback> callback(new CWiaDataCallback(&count, &streams));
  WIA_DATA_CALLBACK_HEADER header;
  header.lSize = sizeof(header);
  header.guidFormatID = format;
  header.lBufferSize = headerBufferSize;
  HRESULT hr = callback->BandedDataCallback(IT_MSG_DATA_HEADER, 0, 0, 0, sizeof(header), 0, 0,
                                            reinterpret_cast<BYTE*>(&header));
  if (FAILED(hr)) return hr;
  // The callback takes a non-const pointer, so the blocks come from a copy and the caller's data
  // stays available for comparison.
  Bytes copy = data;
  // The block size must not be 0, or the offset would never advance. The last block is cut to what
  // is left: 1000 bytes in blocks of 300 go out as 300, 300, 300 and 100.
  for (std::size_t offset = 0; offset < copy.size(); offset += block) {
    LONG length = static_cast<LONG>(std::min(block, copy.size() - offset));
    hr = callback->BandedDataCallback(IT_MSG_DATA, 0, 0, static_cast<LONG>(offset), length, 0, 0,
                                      copy.data() + offset);
    if (FAILED(hr)) return hr;
  }
  // A status message in the middle of the sequence carries no data and must not disturb the
  // stream; its own result is not looked at.
  callback->BandedDataCallback(IT_MSG_STATUS, 0, 50, 0, 0, 0, 0, nullptr);
  hr = callback->BandedDataCallback(IT_MSG_TERMINATION, 0, 100, 0, 0, 0, 0, nullptr);
  if (FAILED(hr)) return hr;
  // One header and one termination must add exactly one stream, and the count must agree with the
  // vector.
  if (count != 1 || streams.size() != 1) return E_FAIL;
  STATSTG stat;
  // STATFLAG_NONAME keeps Stat from allocating a name that would have to be freed here.
  streams[0]->Stat(&stat, STATFLAG_NONAME);
  stored->assign(static_cast<std::size_t>(stat.cbSize), 0);
  ULONG done = 0;
  // There is no seek before the read, so the callback has to leave the stream positioned at its
  // start; otherwise the read comes up short and the result is E_FAIL.
  streams[0]->Read(stored->data(), static_cast<ULONG>(stored->size()), &done);
  return done == stored->size() ? S_OK : E_FAIL;
}

TEST(WiaDataCallbackTest, JpegIsStoredByteForByte) {
  Bytes jpeg(1000);
  // Multiplying by 7 runs through all 256 byte values before repeating, so neighbouring 300-byte
  // blocks differ and a swapped or misplaced one would show.
  for (std::size_t i = 0; i < jpeg.size(); ++i) jpeg[i] = static_cast<std::uint8_t>(i * 7);
  jpeg[0] = 0xFF;
  jpeg[1] = 0xD8;
  // The announced size is right, absent and far too small in turn. The stored stream must hold all
  // 1000 bytes each time, so the announcement cannot be a limit.
  for (LONG announced : {1000, 0, 10}) {
    Bytes stored;
    ASSERT_EQ(Deliver(WiaImgFmt_JPEG, jpeg, 300, announced, &stored), S_OK);
    EXPECT_EQ(stored, jpeg) << "announced " << announced;
  }
}

TEST(WiaDataCallbackTest, MemoryBitmapsOfHeightZeroBecomeTopDownFiles) {
  struct Case {
    const char* name;
    Bytes data;
    std::int64_t height;       // the stored height afterwards
    std::uint32_t fileSize;    // the file header's size
    std::uint32_t bitsOffset;  // the file header's offset
    std::uint32_t imageSize;   // the stored image size afterwards (larger headers)
  };
  // The expected height is pixel bytes divided by row bytes, with rows padded to 4 bytes. For
  // "info", 3 pixels of 24 bits are 9 bytes, padded to 12, and 24 / 12 gives 2 rows. It is stored
  // as -2 because a negative height means top-down; the 12-byte header's height is an unsigned
  // 16-bit field, so "core" keeps a plain 3.
  std::vector<Case> cases;
  // 12-byte header: 8 bits, a 3-byte-per-colour table of 256, 3 rows of 4.
  cases.push_back({"core", BitmapHeader(12, 4, 8, 0, 768 + 12), 3, 12 + 768 + 12 + 14, 12 + 768 + 14, 0});
  // 40-byte header: 24 bits, width 3 (rows of 12 bytes), 2 rows.
  cases.push_back({"info", BitmapHeader(40, 3, 24, 0, 24), -2, 40 + 24 + 14, 40 + 14, 24});
  // 40-byte header with bit fields: 12 bytes of masks before 2 rows of 4.
  cases.push_back({"bitfields", BitmapHeader(40, 2, 16, 3, 12 + 8), -2, 40 + 12 + 8 + 14, 40 + 12 + 14, 8});
  // 108- and 124-byte headers: 32 bits, no colour table.
  cases.push_back({"v4", BitmapHeader(108, 2, 32, 0, 16), -2, 108 + 16 + 14, 108 + 14, 16});
  // One pixel of 32 bits makes a 4-byte row, so 12 bytes are 3 rows; the file is 124 + 12 + 14 =
  // 150 bytes and its pixels start at 138.
  cases.push_back({"v5", BitmapHeader(124, 1, 32, 0, 12), -3, 124 + 12 + 14, 124 + 14, 12});
  for (const Case& c : cases) {
    // Blocks of 7 spread each header over several calls, so the height can't be worked out from
    // the first block alone; 4096 delivers each case in a single call, the largest being 792
    // bytes.
    for (std::size_t block : {std::size_t{7}, std::size_t{4096}}) {
      Bytes stored;
      ASSERT_EQ(Deliver(WiaImgFmt_MEMORYBMP, c.data, block, 0, &stored), S_OK) << c.name;
      // The 14 extra bytes are the bitmap file header placed in front of the data.
      ASSERT_EQ(stored.size(), c.data.size() + 14) << c.name;
      EXPECT_EQ(stored[0], 'B') << c.name;
      EXPECT_EQ(stored[1], 'M') << c.name;
      EXPECT_EQ(GetU32(stored, 2), c.fileSize) << c.name;
      EXPECT_EQ(GetU32(stored, 6), 0u) << c.name;
      EXPECT_EQ(GetU32(stored, 10), c.bitsOffset) << c.name;
      // The first data byte is the low byte of the header size, which is enough to tell the cases
      // apart because all the sizes are below 256.
      std::int64_t height = c.data[0] == 12 ? GetU16(stored, 14 + 6) : GetI32(stored, 14 + 8);
      EXPECT_EQ(height, c.height) << c.name;
      // The 12-byte header has no image size field, so the 0 given for "core" is not compared.
      if (c.data[0] != 12) {
        EXPECT_EQ(GetU32(stored, 14 + 20), c.imageSize) << c.name;
      }
      // The pixels follow unchanged.
      EXPECT_TRUE(std::equal(c.data.begin() + c.data[0], c.data.end(), stored.begin() + 14 + c.data[0])) << c.name;
    }
  }
}

TEST(WiaDataCallbackTest, DamagedBitmapsAreKeptAsTheyCame) {
  struct Case {
    const char* name;
    Bytes data;
  };
  Bytes noRows = BitmapHeader(40, 0, 24, 0, 8);  // width 0: no row has bytes
  Bytes cut = BitmapHeader(40, 3, 24, 0, 0);
  // The size field still says 40 although just 20 bytes arrive, so reading by the announced size
  // would run past the data.
  cut.resize(20);                                 // the header is cut short
  Bytes unknown = BitmapHeader(40, 3, 24, 0, 24);
  PutU32(unknown, 0, 64);                         // no header of that size
  for (const Case& c : {Case{"no rows", noRows}, Case{"cut", cut}, Case{"unknown", unknown}}) {
    Bytes stored;
    ASSERT_EQ(Deliver(WiaImgFmt_MEMORYBMP, c.data, 5, 0, &stored), S_OK) << c.name;
    ASSERT_EQ(stored.size(), c.data.size() + 14) << c.name;
    // The comparison covers the header too, so it also proves that height and image size were left
    // untouched.
    EXPECT_TRUE(std::equal(c.data.begin(), c.data.end(), stored.begin() + 14)) << c.name;
  }
  // Rows wider than all the data: no row fits, the height stays 0.
  Bytes stored;
  // A row here takes 0x7FFFFFFF * 4 = 8589934588 bytes. In signed 32-bit arithmetic that would
  // wrap to -4 and 8 bytes would seem to hold rows; the true quotient is 0.
  ASSERT_EQ(Deliver(WiaImgFmt_MEMORYBMP, BitmapHeader(40, 0x7FFFFFFF, 32, 0, 8), 5, 0, &stored), S_OK);
  EXPECT_EQ(GetI32(stored, 14 + 8), 0);
  // A plain bitmap format gets no header room.
  Bytes info = BitmapHeader(40, 3, 24, 0, 24);
  ASSERT_EQ(Deliver(WiaImgFmt_BMP, info, 10, 0, &stored), S_OK);
  ASSERT_EQ(stored.size(), info.size());
  // Without the file header the height sits at offset 8 of the stream itself, and it is still
  // filled in: 24 bytes / 12 per row, top-down.
  EXPECT_EQ(GetI32(stored, 8), -2);
}

TEST(WiaDataCallbackTest, RefusesBlocksThatDoNotFit) {
  LONG count = 0;
  std::vector<CComPtr<IStream>> streams;
  CComPtr<IWiaDataCallback> callback(new CWiaDataCallback(&count, &streams));
  BYTE shortHeader[8] = {};
  // The 8 bytes passed are fewer than a callback header, and the length argument is what gives
  // that away.
  EXPECT_EQ(callback->BandedDataCallback(IT_MSG_DATA_HEADER, 0, 0, 0, sizeof(shortHeader), 0, 0, shortHeader),
            E_INVALIDARG);
  EXPECT_EQ(callback->BandedDataCallback(IT_MSG_DATA_HEADER, 0, 0, 0, 100, 0, 0, nullptr), E_INVALIDARG);
  BYTE data[4] = {1, 2, 3, 4};
  EXPECT_EQ(callback->BandedDataCallback(IT_MSG_DATA, 0, 0, -1, 4, 0, 0, data), E_INVALIDARG);
  EXPECT_EQ(callback->BandedDataCallback(IT_MSG_DATA, 0, 0, 0, -4, 0, 0, data), E_INVALIDARG);
  EXPECT_EQ(callback->BandedDataCallback(IT_MSG_DATA, 0, 0, 0, 4, 0, 0, nullptr), E_INVALIDARG);
  // Beyond what a stream may hold.
  EXPECT_TRUE(FAILED(callback->BandedDataCallback(IT_MSG_DATA, 0, 0, 0x7FFFFFFF, 4, 0, 0, data)));
  // Termination without data stores nothing; two pages make two streams.
  EXPECT_EQ(callback->BandedDataCallback(IT_MSG_TERMINATION, 0, 0, 0, 0, 0, 0, nullptr), S_OK);
  // The count of 0 also shows that none of the refused calls above left a page behind.
  EXPECT_EQ(count, 0);
  ASSERT_EQ(callback->BandedDataCallback(IT_MSG_DATA, 0, 0, 0, 4, 0, 0, data), S_OK);
  ASSERT_EQ(callback->BandedDataCallback(IT_MSG_NEW_PAGE, 0, 0, 0, 0, 0, 0, nullptr), S_OK);
  // The second page starts at offset 2, past its own beginning. The stream must reach to offset +
  // length = 4, not just hold the 2 bytes delivered.
  ASSERT_EQ(callback->BandedDataCallback(IT_MSG_DATA, 0, 0, 2, 2, 0, 0, data), S_OK);
  ASSERT_EQ(callback->BandedDataCallback(IT_MSG_TERMINATION, 0, 0, 0, 0, 0, 0, nullptr), S_OK);
  EXPECT_EQ(count, 2);
  ASSERT_EQ(streams.size(), 2u);
  STATSTG stat;
  streams[1]->Stat(&stat, STATFLAG_NONAME);
  EXPECT_EQ(stat.cbSize, 4u);
}

class EventReceiver : public CWindow {
 public:
  std::vector<std::string> texts;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_FREE_BUFFER) {
      // The message carries ownership of its payload; taking it into a unique_ptr frees it once
      // the text is copied.
      std::unique_ptr<MessageText> text = TakeMessagePayload<MessageText>(wParam);
      texts.push_back((text ? text->text : std::string("<null>")) + "/" + std::to_string(lParam));
      return 0;
    }
    return CWindow::WindowProc(message, wParam, lParam);
  }
};

CameraUdevEvent CameraEvent(const char* action) {
  CameraUdevEvent event;
  event.action = action;
  event.subsystem = "usb";
  event.devType = "usb_device";
  // The bus and device numbers are what the expected id "usb:001,004" is put together from.
  event.properties = {{"ID_GPHOTO2", "1"}, {"BUSNUM", "001"}, {"DEVNUM", "004"}};
  return event;
}

TEST(WiaEventCallbackTest, AConnectionPostsTheDeviceAndADisconnectionNothing) {
  EventReceiver receiver;
  ASSERT_TRUE(receiver.Create(nullptr, WS_POPUP, RECT{0, 0, 10, 10}));
  CComPtr<IWiaDevMgr> manager;
  ASSERT_EQ(CreateCameraDeviceManager(&manager.p), S_OK);
  // The test keeps the concrete type to reach ReleaseRegistrations, and holds its own reference
  // from AddRef to the Release at the end.
  CWiaEventCallback* callback = new CWiaEventCallback(receiver.GetSafeHwnd());
  callback->AddRef();
  ASSERT_EQ(callback->Register(manager), S_OK);

  // The removal goes first: if it posted anything, that message would stand ahead of the
  // connection's in the list compared below.
  InjectCameraUdevEvent(CameraEvent("remove"));
  InjectCameraUdevEvent(CameraEvent("add"));
  ASSERT_TRUE(PumpUntil([&] { return !receiver.texts.empty(); }));
  // PumpUntil stops at the first text, so this extra pump brings in a possible second message
  // before the exact comparison.
  PumpPending();
  EXPECT_EQ(receiver.texts, (std::vector<std::string>{"usb:001,004/2"}));

  callback->ReleaseRegistrations();
  InjectCameraUdevEvent(CameraEvent("add"));
  PumpPending();
  EXPECT_EQ(receiver.texts.size(), 1u);
  callback->Release();
}

TEST(WiaEventClassFactoryTest, MakesCallbacksAndIsFoundByItsClassId) {
  CComPtr<IClassFactory> factory;
  DWORD cookie = 0;
  // std::addressof hands over the smart pointer itself rather than relying on its operator&.
  ASSERT_TRUE(RegisterWiaEventClassFactory(nullptr, std::addressof(factory), &cookie));
  auto* own = static_cast<CWiaEventClassFactory*>(factory.p);

  CComPtr<IClassFactory> found;
  ASSERT_EQ(CoGetClassObject(CLSID_WiaImportEvents, CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory,
                             reinterpret_cast<void**>(&found.p)),
            S_OK);
  EXPECT_EQ(found.p, factory.p);

  // Starting from a non-null value proves that the refused call clears the out parameter.
  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(factory->CreateInstance(factory, IID_OF<IWiaEventCallback>(), &object), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_OF<IWiaDataCallback>(), &object), E_NOINTERFACE);
  EXPECT_EQ(own->ObjectsMade(), 0);
  CComPtr<IWiaEventCallback> made;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_OF<IWiaEventCallback>(), reinterpret_cast<void**>(&made.p)), S_OK);
  EXPECT_EQ(own->ObjectsMade(), 1);
  factory->LockServer(TRUE);
  factory->LockServer(TRUE);
  factory->LockServer(FALSE);
  // Two locks and one unlock leave 1, so locks are counted rather than kept as a flag.
  EXPECT_EQ(own->LockCount(), 1);

  EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
  // The old reference is dropped first so that the lookup after the revocation starts from an
  // empty pointer.
  found = nullptr;
  EXPECT_NE(CoGetClassObject(CLSID_WiaImportEvents, CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory,
                             reinterpret_cast<void**>(&found.p)),
            S_OK);
}

}  // namespace
