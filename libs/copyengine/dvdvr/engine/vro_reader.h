#pragma once
// CVroReader: one of a DVD-VR source's data files (VR_MOVIE.VRO,
// VR_STILL.VRO, VR_AUDIO.VRO) read through the source's disc control, at
// 64-bit byte offsets.

#include <cstdint>

#include "idl/disc_devices.h"
#include "platform/com/com_ptr.h"

enum class VroKind { Movie = 0, Still = 1, Audio = 2 };

class CVroReader {
 public:
  CVroReader() = default;
  CVroReader(const CVroReader&) = delete;
  CVroReader& operator=(const CVroReader&) = delete;
  ~CVroReader();

  // Opens the file of `kind` below the disc control's root; false when it
  // does not open (the size stays 0).
  bool Open(IDiscControl* disc, VroKind kind);
  std::uint64_t Size() const { return size_; }
  // Reads up to `bytes` at `offset`; answers the bytes read, 0 at or past
  // the end or when the read fails.
  std::uint32_t Read(std::uint64_t offset, std::uint32_t bytes, std::uint8_t* buffer);

 private:
  CComPtr<IDiscControl> disc_;
  DiscFileHandle handle_ = 0;
  std::uint64_t size_ = 0;
};

// The path of a DVD-VR file below a disc control's root.
const char* VrSourcePath(VroKind kind);
inline constexpr char kVrManagerSourcePath[] = "DVD_RTAV\\VR_MANGR.IFO";
