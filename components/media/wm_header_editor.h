#pragma once
// CWMHeaderEditor: reads the header of a Windows Media file (WMA, WMV,
// ASF) with the project's own header parser (asf_header.h): its duration,
// whether it is protected, and the format of its first audio stream. It
// opens the file twice as the media runtime's editor and reader would: the
// editor reads "Duration" and "Is_Protected"; for an unprotected file the
// reader then takes the first audio stream's format.
//
// A file that cannot be opened or whose header breaks a rule writes
//   "Editor could not open %ws error: (hr=0x%08x)\n"
// to the standard output (the path in UTF-8) and returns the failure. The
// reader's view is the header the editor read, so its open, the query of
// the header information and the close cannot fail on their own here.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "components/media/asf_header.h"
#include "components/media/media_types.h"

class CWMHeaderEditor {
 public:
  CWMHeaderEditor() = default;
  ~CWMHeaderEditor() { Release(); }
  CWMHeaderEditor(const CWMHeaderEditor&) = delete;
  CWMHeaderEditor& operator=(const CWMHeaderEditor&) = delete;

  // Prepares the editor; S_OK.
  HRESULT CreateEditor();
  // Reads the header of the file (UTF-16 path): the duration and the
  // protection flag; for an unprotected file also the first audio stream's
  // format (E_UNEXPECTED when it has none). The first failure is returned.
  HRESULT Open(const std::u16string& path);
  // Opens the file with the editor only, reads its attributes and writes
  // its protection flag (0 or 1) to *isProtected; the editor's close
  // result, or the failure to open.
  HRESULT OpenForProtection(int* isProtected, const std::u16string& path);

  // The "Duration" attribute in 100-ns units (play duration less preroll);
  // 0 when not read.
  std::uint64_t GetDuration() const { return m_duration; }
  int IsProtected() const { return m_isProtected; }
  // Copies the audio format (format tag, channels, rate, byte rate, block
  // align, bits, extra size); E_FAIL for a null argument or without one.
  HRESULT GetStreamInfo(WAVEFORMATEX* format) const;
  // The value of an attribute of stream 0 of the file opened last, in its
  // stored form. An attribute the file lacks gives no value and S_OK;
  // E_UNEXPECTED when no header was read.
  HRESULT GetAttribute(std::u16string_view name, std::optional<std::vector<std::uint8_t>>* value) const;

  // Forgets the header, the format and the editor.
  void Release();

 private:
  HRESULT OpenEditor(const std::u16string& path);
  HRESULT ReadEditorAttributes();

  bool m_created = false;
  std::unique_ptr<CAsfHeader> m_header;  // the editor's open header
  int m_isProtected = 0;
  std::uint64_t m_duration = 0;
  std::optional<WAVEFORMATEX> m_audioFormat;
};
