// Device paths and the device mutex and the display version probe.

#include <gtest/gtest.h>

#include <string>

#include "imaging/settings/device_path.h"
#include "imaging/settings/directx_probe.h"
#include "platform/win/sync.h"
#include "testing/test_support.h"

namespace {

// Four fields separated by # follow the prefix: bus, device id, instance id and interface class;
// the text after the last backslash belongs to none of them. The capitals are deliberate, as the
// parser returns lowercase.
constexpr const char* kCamera =
    "\\\\?\\USB#VID_046D&PID_0825&MI_00#6&2B7FB0E&0&0000#{65E8773D-8F56-11D0-A3B9-00A0C9223196}\\GLOBAL";

TEST(DevicePath, SplitsTheInstancePath) {
  // With exact set, one field is returned alone. Without it the result is built up: the class and
  // bus for 1, the device id added for 2 and the instance id for 4. The number 3 gives the same as
  // 2 when building up, but is refused as an exact part.
  const struct {
    int part;
    bool exact;
    HRESULT result;
    const char* expected;
  } cases[] = {
      {kDevicePathBus, true, S_OK, "usb"},
      {kDevicePathDeviceId, true, S_OK, "vid_046d&pid_0825"},  // without its &mi_ part
      {kDevicePathInstanceId, true, S_OK, "6&2b7fb0e&0&0000"},
      {kDevicePathInterfaceClass, true, S_OK, "{65e8773d-8f56-11d0-a3b9-00a0c9223196}"},
      {1, false, S_OK, "{65e8773d-8f56-11d0-a3b9-00a0c9223196}usb"},
      {2, false, S_OK, "{65e8773d-8f56-11d0-a3b9-00a0c9223196}usb\\vid_046d&pid_0825"},
      {3, false, S_OK, "{65e8773d-8f56-11d0-a3b9-00a0c9223196}usb\\vid_046d&pid_0825"},
      {4, false, S_OK, "{65e8773d-8f56-11d0-a3b9-00a0c9223196}usb\\vid_046d&pid_0825\\6&2b7fb0e&0&0000"},
      {0, true, E_INVALIDARG, ""},
      {3, true, E_INVALIDARG, ""},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(ParseDeviceInstancePath(kCamera, &out, c.part, c.exact), c.result) << c.part << c.exact;
    EXPECT_EQ(out, c.expected) << c.part << c.exact;
  }
  std::string out;
  // The class code and revision are dropped from the device id, as the &mi_ part was for the
  // camera, leaving the vendor and device.
  EXPECT_EQ(ParseDeviceInstancePath(
                "\\\\?\\pci#ven_8086&dev_1234&cc_0403&rev_01#4&1&0#{abc}", &out, kDevicePathDeviceId, true),
            S_OK);
  EXPECT_EQ(out, "ven_8086&dev_1234");
}

TEST(DevicePath, RefusesDamagedPaths) {
  const char* damaged[] = {
      "",
      "usb#vid#inst#{class}",          // no prefix
      "\\\\?\\",                       // nothing after it
      "\\\\?\\usb#vid#inst",           // no class id
      "\\\\?\\usb#vid#inst\\#{class}",  // the class id is after the backslash
      "\\\\?\\usb##inst#{class}",       // empty device id
      "\\\\?\\usb#vid#inst#",           // empty class id
  };
  for (const char* path : damaged) {
    // A marker text shows that a refused path leaves the output unwritten.
    std::string out = "untouched";
    EXPECT_EQ(ParseDeviceInstancePath(path, &out, kDevicePathInstanceId, true), E_FAIL) << path;
    EXPECT_EQ(out, "untouched");
  }
  std::string out;
  EXPECT_EQ(ParseDeviceInstancePath(nullptr, &out, 1, true), E_INVALIDARG);
  EXPECT_EQ(ParseDeviceInstancePath(kCamera, nullptr, 1, true), E_INVALIDARG);
  EXPECT_EQ(GetDeviceInstancePart(nullptr, &out, 1, true), E_INVALIDARG);
  EXPECT_EQ(GetDeviceInstancePart(kCamera, &out, kDevicePathInstanceId, true), S_OK);
  EXPECT_EQ(out, "6&2b7fb0e&0&0000");
}

TEST(DeviceMutex, TellsWhetherAnotherHolderHasTheDevice) {
  HANDLE mutex = nullptr;
  EXPECT_EQ(OpenDeviceMutex(kCamera, &mutex), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(mutex, nullptr);

  HANDLE holder = CreateMutex(nullptr, TRUE, "Global\\6&2b7fb0e&0&0000");
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(OpenDeviceMutex(kCamera, &mutex), S_OK);
  EXPECT_NE(mutex, nullptr);
  // The code is the HRESULT form of ERROR_ALREADY_EXISTS. A handle that is already set is not
  // overwritten, so the first one can still be closed.
  EXPECT_EQ(OpenDeviceMutex(kCamera, &mutex), static_cast<HRESULT>(0x800700B7u));  // handle already set
  CloseHandle(mutex);
  ReleaseMutex(holder);
  CloseHandle(holder);

  // Closing a handle does not clear the variable, and a non-null value would count as already set.
  mutex = nullptr;
  EXPECT_EQ(OpenDeviceMutex(nullptr, &mutex), E_INVALIDARG);
  EXPECT_EQ(OpenDeviceMutex(kCamera, nullptr), E_INVALIDARG);
  EXPECT_EQ(OpenDeviceMutex("not a device", &mutex), E_FAIL);
}

// Installs a version probe for the life of the object.
class ScopedProbe {
 public:
  // Setting a probe returns the one it replaces, which the destructor puts back, so probes may be
  // nested.
  explicit ScopedProbe(DirectXVersionProbe probe) : previous_(SetDirectXVersionProbe(std::move(probe))) {}
  ~ScopedProbe() { SetDirectXVersionProbe(previous_); }

 private:
  DirectXVersionProbe previous_;
};

TEST(DirectXVersion, ComesFromTheDisplayLayersProbe) {
  DWORD packed = 0;
  DWORD major = 0;
  DWORD minor = 0;
  // No probe has been installed here, so this checks the default answer, 9.0 without a letter.
  ASSERT_EQ(GetDirectXVersion(&packed, &major, &minor), S_OK);
  EXPECT_EQ(major, 9u);
  EXPECT_EQ(minor, 0u);
  EXPECT_EQ(packed, 0x090000u);

  // The packed number is major, minor and letter, one byte each, with a as 1. Version 8.1b becomes
  // (8 * 256 + 1) * 256 + 2, or 0x080102. A character that is no letter counts as 0.
  const struct {
    bool answers;
    DWORD major;
    DWORD minor;
    char letter;
    DWORD packed;
  } cases[] = {
      {true, 8, 1, 'B', (8u * 256 + 1) * 256 + 2},  // letters are lowercased
      {true, 6, 1, 'a', (6u * 256 + 1) * 256 + 1},
      {true, 7, 0, ' ', 7u * 65536},
      {true, 9, 0, '?', 9u * 65536},
      {false, 9, 9, 'z', 0},                        // cannot tell: 0.0
  };
  for (const auto& c : cases) {
    // The probe fills in its values even when it returns false, so the last case shows that they
    // are then ignored.
    ScopedProbe probe([&](DWORD& mj, DWORD& mn, char& letter) {
      mj = c.major;
      mn = c.minor;
      letter = c.letter;
      return c.answers;
    });
    ASSERT_EQ(GetDirectXVersion(&packed, &major, &minor), S_OK);
    EXPECT_EQ(packed, c.packed);
    EXPECT_EQ(major, c.answers ? c.major : 0u);
    EXPECT_EQ(minor, c.answers ? c.minor : 0u);
  }
  // The packed result is optional, but the major number is not.
  EXPECT_EQ(GetDirectXVersion(nullptr, &major, &minor), S_OK);
  EXPECT_EQ(GetDirectXVersion(&packed, nullptr, &minor), E_FAIL);
}

TEST(FileVersion, ComparesAsSixtyFourBitNumbers) {
  // The upper half decides first: 0x00040002 is below 0x00040003, although the lower half 0x95 is
  // greater than 0.
  EXPECT_EQ(CompareFileVersion(0x0004000200000095ull, 0x0004000300000000ull), -1);
  EXPECT_EQ(CompareFileVersion(0x0005000100000000ull, 0x0004FFFFFFFFFFFFull), 1);
  EXPECT_EQ(CompareFileVersion(7, 7), 0);
}

}  // namespace
