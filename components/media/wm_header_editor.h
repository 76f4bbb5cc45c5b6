#pragma once
// CWMHeaderEditor: reads the header of a Windows Media file (WMA, WMV,
// ASF): its duration and the format of its audio stream.

#include <cstdint>
#include <string>

#include "components/media/media_types.h"

class CWMHeaderEditor {
 public:
  // Prepares the editor; S_OK (negative on failure).
  HRESULT CreateEditor();
  // Opens the header of the file (UTF-16 path) and reads the duration and
  // the audio format. On failure prints "Editor could not open %ws error:
  // (hr=0x%08x)" to the error output and returns the failure.
  HRESULT Open(const std::u16string& path);
  // The duration in 100-ns units; 0 when the header has none.
  std::uint64_t GetDuration() const { return m_duration; }
  // The audio stream's format; E_FAIL when none was read.
  HRESULT GetStreamInfo(WAVEFORMATEX* format) const;

 private:
  bool m_created = false;
  std::uint64_t m_duration = 0;
  bool m_haveFormat = false;
  WAVEFORMATEX m_format{};
};
