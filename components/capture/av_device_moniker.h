#pragma once
// The monikers the capture device enumerator hands out and the capture
// control opens: a V4L2 capture node (by its udev syspath), a PulseAudio
// source (by its name) or a pattern test device (by its name). Two monikers
// are equal when they name the same device.
//
// Pattern test devices are registered by the process (tests, benchmarks):
// the enumerator lists them before the system's devices, and a registered
// device can be "unplugged" to see how a capture reacts to a node that
// goes away.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "components/capture/av_control.h"

inline constexpr CLSID CLSID_RyxAvDeviceMoniker = {0x5C0E2A61, 0x7F1B, 0x4C83, {0x9E, 0x2D, 0x41, 0x6A, 0x0B, 0x3F, 0x88, 0x17}};

enum class AvDeviceClass { kPattern, kV4l2, kPulseSource };

class CAvDeviceMoniker : public IAvMoniker {
 public:
  // `id`: the syspath, source name or pattern device name; `node`: the
  // device node of a V4L2 device (else empty); `lockId`: the device lock's
  // name (udev ID_PATH, else the id).
  CAvDeviceMoniker(AvDeviceClass deviceClass, std::string id, std::string name, std::string node = {},
                   std::string lockId = {}, int kind = 0);

  CLSID GetClassId() const override { return CLSID_RyxAvDeviceMoniker; }
  bool IsEqual(const IAvMoniker& other) const override;

  AvDeviceClass DeviceClass() const { return m_class; }
  const std::string& Id() const { return m_id; }
  const std::string& Name() const { return m_name; }
  const std::string& Node() const { return m_node; }
  const std::string& LockId() const { return m_lockId; }
  // The device kind: 17 USB, 18 other video devices, 0 for audio sources.
  int Kind() const { return m_kind; }

 private:
  AvDeviceClass m_class;
  std::string m_id;
  std::string m_name;
  std::string m_node;
  std::string m_lockId;
  int m_kind;
};

// A station of a simulated tuner: its channel, name (may be empty) and
// the VBI record file replayed while it is tuned (empty: no VBI).
struct TunerStation {
  int channel = 0;
  std::string name;
  std::string vbiFile;
  bool operator==(const TunerStation&) const = default;
};

// What a pattern test device offers.
struct PatternDeviceOptions {
  // Video inputs by type (1 TV tuner, 2 Composite, 3 S-Video).
  std::vector<int> inputTypes = {2, 3};
  // The device kind the enumerator reports.
  int kind = kAvDeviceKindUsb;
  // A tape transport with time code (a DV camcorder's).
  bool transport = false;
  // The tone's pitch.
  double toneHz = 1000.0;
  // The device has sound of its own (the tone); without it the device has
  // no audio input.
  bool sound = true;
  // The device delivers an MPEG stream (its device record's stream kind is
  // 4500) rather than raw pictures only.
  bool mpegStream = false;
  // A simulated tuner (with input type 1): the channels channelLow to
  // channelHigh can be tuned; the listed stations have a signal (the bars),
  // the others give a black picture.
  int channelLow = 0;
  int channelHigh = 0;
  std::vector<TunerStation> stations;
};

// Registers a pattern test device (name unique: a second registration of
// the name replaces the first's options). Returns its moniker. Registering
// and unregistering are device changes for the enumerators' windows
// (av_devices.h); an unplug is not: the capture reports it.
std::shared_ptr<CAvDeviceMoniker> RegisterTestDevice(const std::string& name, const PatternDeviceOptions& options = {});
void UnregisterTestDevice(const std::string& name);
// The registered devices in registration order.
std::vector<std::shared_ptr<CAvDeviceMoniker>> TestDevices();
bool FindTestDevice(const std::string& name, PatternDeviceOptions* options);
// Makes a registered device's running captures end as when its node is
// removed (the device stays registered).
void UnplugTestDevice(const std::string& name);
// How many times the device was unplugged (a capture compares the count it
// started with).
int TestDeviceUnplugCount(const std::string& name);
// The video standard (a V4L2 standard id) a control last applied to the
// device, 0 when none was applied since it was registered.
void SetTestDeviceStandard(const std::string& name, std::uint64_t v4l2Standard);
std::uint64_t TestDeviceStandard(const std::string& name);
// The channel a simulated tuner of the device is tuned to (channelLow
// until one is set), and whether the picture has a signal: always on a
// device without a channel table, else on a listed station.
void SetTestDeviceChannel(const std::string& name, int channel);
int TestDeviceChannel(const std::string& name);
bool TestDeviceHasSignal(const std::string& name);
