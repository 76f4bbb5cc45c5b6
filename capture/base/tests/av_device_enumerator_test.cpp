/*
 * Drives CAVDeviceEnumerator against a fake device layer handed over through SetAvDevicesFactory,
 * so no capture hardware is needed. The fake logs its Enumerate and Shutdown calls to a vector the
 * test owns, and the test compares that log once the enumerator is gone. The mapping from a device
 * kind to a capture device type is checked on its own.
 */
#include "capture/base/av_device_enumerator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/base/capture_settings.h"

namespace {

class CFakeAvDevices : public IAvDevices {
 public:
  explicit CFakeAvDevices(std::vector<std::string>* log) : m_log(log) {}
  HRESULT Enumerate(DWORD mask) override {
    m_log->push_back("Enumerate " + std::to_string(mask));
    return enumerateResult;
  }
  HRESULT GetVideoDeviceCount(int* count) override {
    *count = videoCount;
    return countResult;
  }
  HRESULT GetAudioDeviceCount(int* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetVideoDevice(int, std::shared_ptr<IAvMoniker>*) override { return E_NOTIMPL; }
  HRESULT GetAudioDevice(int, std::shared_ptr<IAvMoniker>*) override { return E_NOTIMPL; }
  HRESULT GetVideoDeviceName(int, std::string*) override { return E_NOTIMPL; }
  HRESULT GetAudioDeviceName(int, std::string*) override { return E_NOTIMPL; }
  HRESULT GetDeviceKind(const IAvMoniker&, int*) override { return E_NOTIMPL; }
  HRESULT Shutdown() override {
    m_log->push_back("Shutdown");
    return S_OK;
  }

  HRESULT enumerateResult = S_OK;
  HRESULT countResult = S_OK;
  int videoCount = 2;

 private:
  std::vector<std::string>* m_log;
};

TEST(AvDeviceEnumerator, EnumeratesWithTheMasksAndShutsDown) {
  std::vector<std::string> log;
  // Borrowed pointer to the fake whose ownership goes out through the factory; use it only inside
  // the block below, while the enumerator is alive.
  CFakeAvDevices* made = nullptr;
  int calls = 0;
  SetAvDevicesFactory([&](std::unique_ptr<IAvDevices>* out) {
    ++calls;
    auto devices = std::make_unique<CFakeAvDevices>(&log);
    made = devices.get();
    *out = std::move(devices);
    return S_OK;
  });
  {
    CAVDeviceEnumerator enumerator;
    EXPECT_EQ(enumerator.GetVideoCount(), 0);
    EXPECT_EQ(enumerator.Enumerate(1), 1);
    EXPECT_EQ(enumerator.Enumerate(0), 1);
    // Two enumerations but one factory call: the device layer made first is reused.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(enumerator.GetVideoCount(), 2);
    // The fake still writes 2 to the count here, so the 0 has to come from the failed result.
    made->countResult = E_FAIL;
    EXPECT_EQ(enumerator.GetVideoCount(), 0);
    made->countResult = S_OK;
    made->videoCount = -3;
    EXPECT_EQ(enumerator.GetVideoCount(), 0);
    made->enumerateResult = E_FAIL;
    EXPECT_EQ(enumerator.Enumerate(1), 0);
  }
  // Argument 1 gives mask 257 (0x101) and argument 0 gives 65798 (0x10106). The failed third
  // enumeration is logged too, and Shutdown appears once, when the block ends.
  EXPECT_EQ(log, (std::vector<std::string>{"Enumerate 257", "Enumerate 65798", "Enumerate 257", "Shutdown"}));

  SetAvDevicesFactory([](std::unique_ptr<IAvDevices>*) { return E_FAIL; });
  CAVDeviceEnumerator failing;
  EXPECT_EQ(failing.Enumerate(1), 0);
  SetAvDevicesFactory(nullptr);
  EXPECT_EQ(failing.Enumerate(0), 0);
}

TEST(AvDeviceEnumerator, UsbKindsAreWebCameras) {
  EXPECT_EQ(CaptureDeviceTypeOfKind(17), kCaptureDeviceWebCamera);
  EXPECT_EQ(CaptureDeviceTypeOfKind(18), kCaptureDeviceWebCamera);
  EXPECT_EQ(CaptureDeviceTypeOfKind(16), kCaptureDeviceDV);
  EXPECT_EQ(CaptureDeviceTypeOfKind(0), kCaptureDeviceDV);
}

}  // namespace
