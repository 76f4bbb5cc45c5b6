#pragma once
// CV4l2VbiReader: the raw VBI device of a V4L2 card (`/dev/vbiN`) read on a
// thread of its own. Start asks the device its raw VBI format
// (VIDIOC_G_FMT, V4L2_BUF_TYPE_VBI_CAPTURE, 8-bit samples) and reads whole
// frames of both fields with read(); the newest frames wait in a short
// queue for the VBI graph's source pin. The device is reached through
// `IV4l2VbiDevice`, so that tests stand in for the driver.
//
// Threads: the reading thread waits for the device or a wake-up eventfd
// (at most 200 ms), so that Stop ends it at once; Stop joins it for at
// most 2 s and otherwise leaves it, and it then ends at its next wake-up.
// What the thread touches (the device, the queue, the eventfd) lives in a
// block shared with it. A device that fails a read or a wait (unplugged:
// ENODEV) ends the reading; Reading() then answers false.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "idl/teletext.h"
#include "platform/win/types.h"

// The calls made on a raw VBI node.
class IV4l2VbiDevice {
 public:
  virtual ~IV4l2VbiDevice() = default;
  // 0, or -1 with errno set, as ioctl answers.
  virtual int Ioctl(unsigned long request, void* argument) = 0;
  // Waits at most `timeoutMs` until the device has data or `wakeFd` can be
  // read: 1 when the device can be read, 0 otherwise (timeout or wake-up),
  // -1 with errno set when the device failed (ENODEV once it is gone).
  virtual int Wait(int wakeFd, int timeoutMs) = 0;
  // As read() answers: the bytes read, or -1 with errno set.
  virtual long Read(void* buffer, std::size_t size) = 0;
};

// The node opened for reading (closed with the last reference); null when
// it cannot be opened.
std::shared_ptr<IV4l2VbiDevice> OpenV4l2VbiDevice(const std::string& node);
// The raw VBI node of the card whose video node is `videoNode` (a sibling
// `vbiN` in sysfs); "" when the card has none.
std::string V4l2VbiNodeOf(const std::string& videoNode);

class CV4l2VbiReader {
 public:
  explicit CV4l2VbiReader(std::shared_ptr<IV4l2VbiDevice> device);
  ~CV4l2VbiReader();
  CV4l2VbiReader(const CV4l2VbiReader&) = delete;
  CV4l2VbiReader& operator=(const CV4l2VbiReader&) = delete;

  // Reads the device's format into `format` and starts reading. E_FAIL
  // when the device refuses the format, its samples are not 8-bit or its
  // frame is empty or larger than 1 MB; E_OUTOFMEMORY without an eventfd.
  HRESULT Start(tVbiFormat* format);
  void Stop();
  // The oldest frame read and not yet taken; false when none waits.
  bool TakeSample(std::vector<BYTE>* sample);
  void DropSamples();
  // The reading thread runs (started, not stopped, device not failed).
  bool Reading() const;
  // The bytes of a frame (0 before Start).
  std::size_t FrameBytes() const;

  struct SShared;

 private:
  std::shared_ptr<SShared> m_shared;
};
