#pragma once
// CSourceFileReader: one VOB file of a DVD-Video source read through the
// source's disc control: VIDEO_TS.VOB, a title set's menu VOB, or a title
// set's title VOB parts (VTS_nn_1.VOB .. VTS_nn_9.VOB) read as one
// concatenated file.

#include <array>
#include <cstdint>
#include <string>

#include "idl/disc_devices.h"
#include "platform/com/com_ptr.h"

class CSourceFileReader {
 public:
  static constexpr int kMaxParts = 9;

  CSourceFileReader() = default;
  CSourceFileReader(const CSourceFileReader&) = delete;
  CSourceFileReader& operator=(const CSourceFileReader&) = delete;
  ~CSourceFileReader() { Close(); }

  // `folder` is the path inside the source ("VIDEO_TS/" or "") ending in a
  // separator; number 0 is VIDEO_TS.VOB. Answers the parts opened (nothing
  // happens, and 0 is answered, when the reader is already open).
  int Open(IDiscControl* discControl, const std::string& folder, int titleSetNumber, bool menu);
  std::uint64_t GetSize() const { return ends_[static_cast<std::size_t>(parts_)]; }
  // Bytes read from `offset` across the parts: fewer than asked at the end.
  std::uint32_t Read(std::uint64_t offset, std::uint32_t bytes, std::uint8_t* buffer);
  void Close();
  bool IsOpen() const { return disc_ != nullptr; }

 private:
  CComPtr<IDiscControl> disc_;
  std::array<DiscFileHandle, kMaxParts> handles_{};
  std::array<std::uint64_t, kMaxParts + 1> ends_{};
  int parts_ = 0;
};
