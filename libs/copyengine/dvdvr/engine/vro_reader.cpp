/*
 * Reads a disc file by seek and read at 64-bit offsets; handle, control and size are stored
 * together once Open has fully succeeded.
 */
#include "libs/copyengine/dvdvr/engine/vro_reader.h"

#include <algorithm>

#include "platform/com/bstr.h"

namespace {

constexpr ULONG kGenericRead = 0x80000000u;
constexpr ULONG kShareRead = 1;
constexpr ULONG kOpenExisting = 3;

}  // namespace

const char* VrSourcePath(VroKind kind) {
  switch (kind) {
    case VroKind::Movie: return "DVD_RTAV\\VR_MOVIE.VRO";
    case VroKind::Still: return "DVD_RTAV\\VR_STILL.VRO";
    case VroKind::Audio: return "DVD_RTAV\\VR_AUDIO.VRO";
  }
  return "";
}

CVroReader::~CVroReader() {
  if (disc_ && handle_ != 0) disc_->CloseFile(handle_);
}

bool CVroReader::Open(IDiscControl* disc, VroKind kind) {
  // A second Open is refused, since replacing handle_ would leave the first file unclosed.
  if (!disc || handle_ != 0) return false;
  DiscFileHandle handle = 0;
  if (FAILED(disc->OpenFile(CComBSTR(VrSourcePath(kind)), kGenericRead, kShareRead, kOpenExisting, 0, &handle)))
    return false;
  ULONGLONG size = 0;
  if (FAILED(disc->GetFileSize(handle, &size))) {
    // The destructor sees only handle_, still 0 here, so close now.
    disc->CloseFile(handle);
    return false;
  }
  disc_ = disc;
  handle_ = handle;
  size_ = size;
  return true;
}

std::uint32_t CVroReader::Read(std::uint64_t offset, std::uint32_t bytes, std::uint8_t* buffer) {
  if (handle_ == 0 || offset >= size_) return 0;
  // The check above keeps the subtraction from wrapping: size 5000, offset 4096, bytes 2048 asks
  // for 904.
  const auto wanted = static_cast<ULONG>(std::min<std::uint64_t>(bytes, size_ - offset));
  // The offset goes as two 32-bit halves: 0x180000000 gives high 1 and low 0x80000000, a negative
  // LONG.
  if (FAILED(disc_->SeekFile(handle_, static_cast<LONG>(offset & 0xFFFFFFFFu), static_cast<LONG>(offset >> 32), 0)))
    return 0;
  ULONG read = 0;
  if (FAILED(disc_->ReadFile(handle_, buffer, wanted, &read))) return 0;
  return read;
}
