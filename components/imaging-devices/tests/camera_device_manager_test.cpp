/*
 * Drives the camera device manager through its COM interfaces against a folder that acts as a
 * camera, and the connect monitor through injected udev events. The transfer tests go from the
 * class registration to the manager, the opened root and the image items, then let a recording
 * callback gather what arrives and compare it with the file in the folder. The helpers turn failed
 * property reads into marker values, so that a failure shows up in an ordinary comparison. Both
 * callback classes live on the stack and only count references.
 */
#include "components/imaging-devices/camera_device_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "components/imaging-devices/camera_connect_monitor.h"
#include "components/imaging-devices/tests/camera_fixture.h"
#include "platform/com/com_ptr.h"
#include "platform/com/com_runtime.h"

namespace {

using corvala::testing::FixturePath;
using corvala::testing::ReadFileBytes;

std::string ReadString(IWiaPropertyStorage* storage, PROPID id) {
  PROPSPEC spec;
  spec.propid = id;
  PROPVARIANT value;
  if (FAILED(storage->ReadMultiple(1, &spec, &value)) || value.vt != VT_BSTR) return "<none>";
  std::string text = BstrToUtf8(value.bstrVal);
  PropVariantClear(&value);
  return text;
}

// Gives -1 on failure, which no count or size expected here equals. A VT_I4 value owns no memory,
// so nothing is cleared.
LONG ReadLong(IWiaPropertyStorage* storage, PROPID id) {
  PROPSPEC spec;
  spec.propid = id;
  PROPVARIANT value;
  if (FAILED(storage->ReadMultiple(1, &spec, &value)) || value.vt != VT_I4) return -1;
  return value.lVal;
}

// The result code is not looked at: a refused interface leaves the pointer null, which callers can
// assert on.
template <class T>
CComPtr<T> Query(IUnknown* object) {
  CComPtr<T> result;
  object->QueryInterface(IID_OF<T>(), reinterpret_cast<void**>(&result.p));
  return result;
}

// Every image item below `item`, depth first.
void CollectImages(IWiaItem* item, std::vector<CComPtr<IWiaItem>>* images) {
  LONG type = 0;
  // A failed ASSERT leaves only this call, not the test, so callers must check the number of
  // images afterwards.
  ASSERT_EQ(item->GetItemType(&type), S_OK);
  if (type & WiaItemTypeImage) {
    // The list takes its own reference, because the caller's child pointer lets go at the end of
    // its loop pass.
    images->push_back(CComPtr<IWiaItem>(item));
    return;
  }
  CComPtr<IEnumWiaItem> children;
  ASSERT_EQ(item->EnumChildItems(&children.p), S_OK);
  for (;;) {
    // Declared inside the loop so that Next fills an empty pointer each time and the reference is
    // released before the next child.
    CComPtr<IWiaItem> child;
    ULONG fetched = 0;
    if (children->Next(1, &child.p, &fetched) != S_OK || fetched != 1) break;
    CollectImages(child, images);
  }
}

// Gathers what a banded transfer delivers.
class CRecordingCallback final : public IWiaDataCallback {
 public:
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (riid != IID_IUnknown && riid != IID_OF<IWiaDataCallback>()) return E_NOINTERFACE;
    *object = this;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  // Never deletes: the object is a local variable, and its first reference stands for the test
  // itself.
  ULONG Release() override { return --refs; }
  HRESULT BandedDataCallback(LONG message, LONG, LONG, LONG offset, LONG length, LONG, LONG, BYTE* buffer) override {
    messages.push_back(message);
    if (message == IT_MSG_DATA_HEADER) {
      std::memcpy(&header, buffer, sizeof(header));
    } else if (message == IT_MSG_DATA) {
      // Grows to the furthest end seen, so a band is stored at its own offset even when it comes
      // out of order; the order is judged separately below.
      if (static_cast<std::size_t>(offset) + length > data.size()) data.resize(offset + length);
      std::memcpy(data.data() + offset, buffer, length);
      maxBlock = std::max<LONG>(maxBlock, length);
      // After a band at offset 1000 of length 1000 the next one must start at 2000; one gap or
      // repeat clears the flag for good.
      if (offset != static_cast<LONG>(nextOffset)) inOrder = false;
      nextOffset = static_cast<std::size_t>(offset) + length;
      // The band is stored and counted before the answer, so with stopAtBand 3 the data of three
      // bands is kept. The count starts at 1 here, so -1 never matches.
      if (++dataBands == stopAtBand) return S_FALSE;
    }
    return S_OK;
  }
  std::atomic<ULONG> refs{1};
  std::vector<LONG> messages;
  WIA_DATA_CALLBACK_HEADER header;
  std::vector<std::uint8_t> data;
  LONG maxBlock = 0;
  bool inOrder = true;  // each band starts where the one before ended
  std::size_t nextOffset = 0;
  int dataBands = 0;
  int stopAtBand = -1;  // the data band answered with S_FALSE (cancel)
};

// The last case holds one entry for each way to be malformed: no equals sign, no name, no model,
// no port, and no @ sign. None of them may yield a device.
TEST(CameraDeviceManagerTest, ParsesTheExtraCameraList) {
  struct Case {
    const char* text;
    std::vector<std::string> ids;
  } cases[] = {
      {"", {}},
      {"Cam=Directory Browse@disk:/tmp/x", {"Directory Browse@disk:/tmp/x"}},
      {"A=M1@usb:001,002;B=M2@disk:/a@b", {"M1@usb:001,002", "M2@disk:/a@b"}},
      {"broken;=M@p;N=@p;N=M@;N=M", {}},
  };
  for (const Case& c : cases) {
    std::vector<CameraDeviceEntry> entries = ParseExtraCameras(c.text);
    std::vector<std::string> ids;
    for (const CameraDeviceEntry& entry : entries) ids.push_back(entry.Id());
    EXPECT_EQ(ids, c.ids) << c.text;
  }
  // The name is not part of the id, so it is checked apart from the table; its spaces must
  // survive.
  EXPECT_EQ(ParseExtraCameras("Acme USB Camera=Directory Browse@disk:/d")[0].name, "Acme USB Camera");
}

TEST(CameraDeviceManagerTest, ListsOpensCountsAndDeliversPictures) {
  // Declared first, so it is destroyed last, after the manager, the root and the items that use
  // its folder.
  CTestCameraFolder camera(FixturePath("camera"));
  // The class object has to be registered before CoCreateInstance can find it in this process.
  ASSERT_EQ(EnsureCameraDeviceManagerClass(), S_OK);
  CComPtr<IWiaDevMgr> manager;
  ASSERT_EQ(CoCreateInstance(CLSID_WiaDevMgr, nullptr, CLSCTX_ALL, IID_OF<IWiaDevMgr>(),
                             reinterpret_cast<void**>(&manager.p)),
            S_OK);

  // The extra camera is listed with its name and id.
  CComPtr<IEnumWIA_DEV_INFO> devices;
  ASSERT_EQ(manager->EnumDeviceInfo(WIA_DEVINFO_ENUM_LOCAL, &devices.p), S_OK);
  // Cameras attached to the machine may be listed too, so the loop looks for the test's own id
  // instead of counting devices.
  bool found = false;
  for (;;) {
    CComPtr<IWiaPropertyStorage> info;
    ULONG fetched = 0;
    if (devices->Next(1, &info.p, &fetched) != S_OK) break;
    if (ReadString(info, WIA_DIP_DEV_ID) == camera.DeviceId()) {
      found = true;
      EXPECT_EQ(ReadString(info, WIA_DIP_DEV_NAME), "Test Camera");
    }
  }
  EXPECT_TRUE(found);

  CComPtr<IWiaItem> root;
  ASSERT_EQ(manager->CreateDevice(CComBSTR(camera.DeviceId()), &root.p), S_OK);
  CComPtr<IWiaPropertyStorage> rootProperties = Query<IWiaPropertyStorage>(root);
  ASSERT_TRUE(rootProperties);
  EXPECT_EQ(ReadLong(rootProperties, WIA_DPC_PICTURES_TAKEN), 3);

  std::vector<CComPtr<IWiaItem>> images;
  CollectImages(root, &images);
  ASSERT_EQ(images.size(), 3u);
  std::vector<std::string> names;
  for (const CComPtr<IWiaItem>& image : images) {
    CComPtr<IWiaPropertyStorage> properties = Query<IWiaPropertyStorage>(image);
    names.push_back(ReadString(properties, WIA_IPA_FULL_ITEM_NAME));
    EXPECT_EQ(ReadLong(properties, WIA_IPA_BUFFER_SIZE), 65536);
  }
  std::string id = camera.DeviceId();
  // Two pictures share the name IMG_0001 and differ only in their folder. The order matters as
  // well: the transfers below take images[1] as the JPEG and images[2] as the PNG.
  EXPECT_EQ(names, (std::vector<std::string>{id + "\\DCIM\\100TEST\\IMG_0001", id + "\\DCIM\\101TEST\\IMG_0001",
                                             id + "\\DCIM\\101TEST\\IMG_0002"}));

  // A JPEG passes byte for byte, in blocks of at most the buffer size.
  {
    CRecordingCallback callback;
    CComPtr<IWiaDataTransfer> transfer = Query<IWiaDataTransfer>(images[1]);
    ASSERT_TRUE(transfer);
    WIA_DATA_TRANSFER_INFO info;
    info.ulSize = sizeof(info);
    info.ulBufferSize = 256;
    ASSERT_EQ(transfer->idtGetBandedData(&info, &callback), S_OK);
    EXPECT_EQ(callback.messages.front(), IT_MSG_DATA_HEADER);
    EXPECT_EQ(callback.messages.back(), IT_MSG_TERMINATION);
    EXPECT_EQ(callback.header.guidFormatID, WiaImgFmt_JPEG);
    EXPECT_EQ(callback.data, ReadFileBytes(camera.Folder() / "DCIM/101TEST/IMG_0001.JPG"));
    // The header announces the size of the whole picture, not that of a block.
    EXPECT_EQ(callback.header.lBufferSize, static_cast<LONG>(callback.data.size()));
    EXPECT_LE(callback.maxBlock, 256);
  }
  // The PNG arrives as a JPEG.
  {
    CRecordingCallback callback;
    CComPtr<IWiaDataTransfer> transfer = Query<IWiaDataTransfer>(images[2]);
    WIA_DATA_TRANSFER_INFO info;
    info.ulBufferSize = 65536;
    ASSERT_EQ(transfer->idtGetBandedData(&info, &callback), S_OK);
    // Fatal, because the next two lines index into the data. They look for the two bytes that open
    // a JPEG file.
    ASSERT_GT(callback.data.size(), 2u);
    EXPECT_EQ(callback.data[0], 0xFF);
    EXPECT_EQ(callback.data[1], 0xD8);
  }

  // Deleting an item removes its file only.
  ASSERT_EQ(images[0]->DeleteItem(0), S_OK);
  EXPECT_FALSE(std::filesystem::exists(camera.Folder() / "DCIM/100TEST/IMG_0001.JPG"));
  EXPECT_TRUE(std::filesystem::exists(camera.Folder() / "DCIM/101TEST/IMG_0001.JPG"));
  // Read through the property storage obtained before the deletion, so the count must follow the
  // camera's contents and not be fixed when the device is opened.
  EXPECT_EQ(ReadLong(rootProperties, WIA_DPC_PICTURES_TAKEN), 2);

  // An unknown device is not there.
  CComPtr<IWiaItem> none;
  EXPECT_TRUE(FAILED(manager->CreateDevice(CComBSTR(std::string("Directory Browse@disk:/nowhere-at-all")), &none.p)) ||
              manager->CreateDevice(CComBSTR(std::string("No Such Model@usb:001,001")), &none.p) != S_OK);
}

// A picture larger than the driver's own reads arrives in bands of the
// transfer's buffer, in order and byte for byte; a callback that cancels
// ends the transfer there.
TEST(CameraDeviceManagerTest, LargePictureArrivesInOrderedBandsAndStopsWhenCancelled) {
  CTestCameraFolder camera(FixturePath("camera"));
  // No band size below divides this length, so each full transfer ends in a short band: 1 byte
  // with bands of 1000, 5089 bytes with bands of 32768.
  std::vector<std::uint8_t> picture(300001);
  std::uint32_t seed = 7;
  for (std::uint8_t& byte : picture) {
    // Unsigned arithmetic wraps, so the fixed seed gives the same bytes on every run. Noise makes
    // a shifted or repeated band show up in the comparison.
    seed = seed * 1664525u + 1013904223u;
    byte = static_cast<std::uint8_t>(seed >> 24);
  }
  // Only the opening marker is that of a JPEG. The rest cannot be decoded, so the data can match
  // only if the file is passed on untouched.
  picture[0] = 0xFF;
  picture[1] = 0xD8;
  const std::filesystem::path file = camera.Folder() / "DCIM/101TEST/IMG_0001.JPG";
  // The temporary stream closes at the end of the statement, so the whole file is on disk before
  // the device is opened. It replaces an existing picture, which keeps the count at three.
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(picture.data()), static_cast<std::streamsize>(picture.size()));
  ASSERT_EQ(EnsureCameraDeviceManagerClass(), S_OK);
  CComPtr<IWiaDevMgr> manager;
  ASSERT_EQ(CoCreateInstance(CLSID_WiaDevMgr, nullptr, CLSCTX_ALL, IID_OF<IWiaDevMgr>(),
                             reinterpret_cast<void**>(&manager.p)),
            S_OK);
  CComPtr<IWiaItem> root;
  ASSERT_EQ(manager->CreateDevice(CComBSTR(camera.DeviceId()), &root.p), S_OK);
  std::vector<CComPtr<IWiaItem>> images;
  CollectImages(root, &images);
  ASSERT_EQ(images.size(), 3u);

  struct Case {
    ULONG bufferSize;
    BOOL doubleBuffer;
    int stopAtBand;
    HRESULT result;
    LONG largestBand;
  };
  const Case cases[] = {
      {1000, FALSE, -1, S_OK, 1000},        // bands that cut across the driver's reads
      {65536, TRUE, -1, S_OK, 32768},       // half the buffer with double buffering
      {4096, FALSE, 3, S_FALSE, 4096},      // cancelled at the third band
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bufferSize);
    // Fresh for each case, since the offsets, the band count and the largest block add up over a
    // callback's life.
    CRecordingCallback callback;
    callback.stopAtBand = c.stopAtBand;
    CComPtr<IWiaDataTransfer> transfer = Query<IWiaDataTransfer>(images[1]);
    ASSERT_TRUE(transfer);
    WIA_DATA_TRANSFER_INFO info{};
    info.ulSize = sizeof(info);
    info.ulBufferSize = c.bufferSize;
    info.bDoubleBuffer = c.doubleBuffer;
    EXPECT_EQ(transfer->idtGetBandedData(&info, &callback), c.result);
    // Holds for the cancelled transfer too: the header comes before the first band and gives the
    // full size.
    EXPECT_EQ(callback.header.lBufferSize, static_cast<LONG>(picture.size()));
    EXPECT_TRUE(callback.inOrder);
    // Equality, not just an upper limit: at least one band must fill the permitted size.
    EXPECT_EQ(callback.maxBlock, c.largestBand);
    if (c.stopAtBand < 0) {
      EXPECT_EQ(callback.messages.back(), IT_MSG_TERMINATION);
      EXPECT_EQ(callback.data, picture);
    } else {
      EXPECT_EQ(callback.dataBands, c.stopAtBand);
      EXPECT_NE(callback.messages.back(), IT_MSG_TERMINATION);
      // The band that was answered with S_FALSE counts as delivered: 3 bands of 4096 leave 12288
      // bytes.
      EXPECT_EQ(callback.data.size(), static_cast<std::size_t>(c.stopAtBand) * c.bufferSize);
    }
  }
}

// Notes each event as a sign and the device id, "+" for connected and "-" for any other event. It
// answers no interface query, so it can be used only through the pointer handed over.
class CCountingEventCallback final : public IWiaEventCallback {
 public:
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  HRESULT ImageEventCallback(const GUID* eventGuid, BSTR, BSTR deviceId, BSTR, DWORD, BSTR, ULONG*, ULONG) override {
    events.push_back((*eventGuid == WIA_EVENT_DEVICE_CONNECTED ? "+" : "-") + BstrToUtf8(deviceId));
    return S_OK;
  }
  std::atomic<ULONG> refs{1};
  std::vector<std::string> events;
};

// A port comes back only for an add or remove on the usb subsystem with ID_GPHOTO2 set; each of
// the last three cases breaks one of these conditions and expects an empty string.
TEST(CameraConnectMonitorTest, CameraEventsReachTheirRegistrations) {
  struct Case {
    const char* action;
    const char* subsystem;
    const char* gphoto;
    const char* expectedPort;
  } cases[] = {
      {"add", "usb", "1", "usb:001,004"},
      {"remove", "usb", "1", "usb:001,004"},
      {"add", "usb", nullptr, ""},
      {"change", "usb", "1", ""},
      {"add", "block", "1", ""},
  };
  for (const Case& c : cases) {
    CameraUdevEvent event;
    event.action = c.action;
    event.subsystem = c.subsystem;
    event.devType = "usb_device";
    // The numbers are padded to three digits: device "4" becomes "004", while bus "001" stays as
    // it is.
    event.properties = {{"BUSNUM", "001"}, {"DEVNUM", "4"}};
    if (c.gphoto) event.properties["ID_GPHOTO2"] = c.gphoto;
    EXPECT_EQ(CameraPortOfUdevEvent(event, nullptr), c.expectedPort) << c.action << " " << c.subsystem;
  }

  CCountingEventCallback callback;
  CComPtr<IUnknown> connected, disconnected;
  // One callback serves two registrations, one for each event, so an event that reached both would
  // appear twice in the list.
  ASSERT_EQ(RegisterCameraEventCallback("", WIA_EVENT_DEVICE_CONNECTED, &callback, &connected.p), S_OK);
  ASSERT_EQ(RegisterCameraEventCallback("", WIA_EVENT_DEVICE_DISCONNECTED, &callback, &disconnected.p), S_OK);
  CameraUdevEvent event;
  event.subsystem = "usb";
  event.devType = "usb_device";
  event.properties = {{"BUSNUM", "2"}, {"DEVNUM", "17"}, {"ID_GPHOTO2", "1"}};
  event.action = "add";
  InjectCameraUdevEvent(event);
  event.action = "remove";
  InjectCameraUdevEvent(event);
  // Checked right after the injections without waiting, so an event must be delivered before
  // InjectCameraUdevEvent returns.
  EXPECT_EQ(callback.events, (std::vector<std::string>{"+usb:002,017", "-usb:002,017"}));

  // Released registrations hear nothing more and hold no reference.
  connected = nullptr;
  disconnected = nullptr;
  // Back to the test's own reference, which must hold before the local callback goes out of scope.
  EXPECT_EQ(callback.refs.load(), 1u);
  event.action = "add";
  InjectCameraUdevEvent(event);
  EXPECT_EQ(callback.events.size(), 2u);
  // With both registrations released, no monitor may be left running.
  EXPECT_FALSE(IsCameraUdevMonitorRunning());
}

}  // namespace
