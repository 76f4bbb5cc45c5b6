#pragma once
// Control of a UDF packet-writing driver that may hold a rewritable disc as
// a drive's volume: switching it off for a drive before the disc is written
// by other means, on again afterwards, and asking its state. The requests
// go to the drive's volume through a driver channel, in the form of the
// driver's NT family (a 16-byte command GUID first). No such driver exists
// on Linux: the system channel opens nothing, so every request fails as a
// missing driver does.

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/win/types.h"

class IUdfDriverChannel {
 public:
  virtual ~IUdfDriverChannel() = default;
  // Opens the volume of the drive (the letter as given); false when no
  // driver answers there.
  virtual bool Open(int letter) = 0;
  // One device I/O control request on the open volume.
  virtual bool Control(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) = 0;
  virtual void Close() = 0;
};

// The channel of this system: no driver.
std::unique_ptr<IUdfDriverChannel> CreateSystemUdfChannel();

namespace udf {
constexpr DWORD kControlCode = 0x222AF8;
constexpr DWORD kEnableCode = 0x222AF4;
constexpr DWORD kDismountCode = 0x92AD8;
constexpr DWORD kStatusCode = 0x92AD4;
constexpr std::size_t kStatusSize = 128;
}  // namespace udf

class CUdfDriverControl {
 public:
  struct Hooks {
    IUdfDriverChannel* channel = nullptr;                  // not owned
    std::function<void(unsigned ms)> sleep;                // the waits between the enable steps
    std::function<void(const char* line)> trace;           // debugger output
    std::function<HRESULT(int letter, int mode)> eject;    // the device table's eject
  };
  explicit CUdfDriverControl(Hooks hooks);

  BOOL Disable(int letter);
  // FALSE also when the volume cannot be opened again after the first
  // step: the driver then stays off, which the caller must know.
  BOOL Enable(int letter);
  int Status(int letter);
  bool IsEnabled(int letter);

 private:
  std::uint32_t ReadControl();
  HRESULT WriteControl(std::uint32_t value);
  HRESULT Dismount();
  HRESULT EnableStep(bool first);
  HRESULT ReadStatus(std::uint8_t (&reply)[udf::kStatusSize]);

  Hooks m_hooks;
  bool m_open = false;
};
