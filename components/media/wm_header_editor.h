#pragma once
// CWMHeaderEditor: reads the header of a Windows Media file (WMA, WMV,
// ASF): its duration, whether it is protected, and the format its first
// audio output delivers. It reads the file in two steps, as the media
// runtime's editor and reader would:
//
// - the editor (the project's own header parser, asf_header.h) opens the
//   file and reads "Duration" and "Is_Protected";
// - for an unprotected file, a reader (wm_reader.h, made by WMCreateReader)
//   opens the file, and the format of its first audio output - decoded PCM:
//   format tag 1, the stream's rate and channels, 16 bits - is kept; the
//   reader is then closed. A protected file makes no reader.
//
// Each failure writes one line to the standard output (the path in UTF-8)
// and is returned:
//   "Editor could not open %s error: (hr=0x%08x)\n"
//   "QI for IWMHeaderInfo failed: (hr=0x%08x)\n"  (no header information
//       with the open editor; the parser always has it once it opened)
//   "Could not create Reader: (hr=0x%08x)\n"
//   "Could not open %s with the Reader. error: (hr=0x%08x)\n"  (the call
//       or the reader's WMT_OPENED result)
//   "Close failed: (hr=0x%08x)\n"  (the call or the reader's WMT_CLOSED
//       result)
// A file without an audio output gives E_UNEXPECTED and no line of its own.
// The reader's open and close are awaited at most the wait bound (10 s);
// a reader that does not answer in time gives HRESULT_FROM_WIN32
// (ERROR_TIMEOUT) as its result.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "components/media/asf_header.h"
#include "components/media/media_types.h"

constexpr int kWMHeaderEditorWaitMs = 10000;
constexpr HRESULT kWMHeaderEditorTimedOut = HRESULT_FROM_WIN32(1460);  // ERROR_TIMEOUT

class CWMHeaderEditor {
 public:
  CWMHeaderEditor() = default;
  ~CWMHeaderEditor() { Release(); }
  CWMHeaderEditor(const CWMHeaderEditor&) = delete;
  CWMHeaderEditor& operator=(const CWMHeaderEditor&) = delete;

  // Prepares the editor; S_OK.
  HRESULT CreateEditor();
  // Reads the file (UTF-16 path): the duration and the protection flag
  // with the editor; for an unprotected file also the format of the first
  // audio output with a reader (E_UNEXPECTED when it has none). The first
  // failure is returned.
  HRESULT Open(const std::u16string& path);
  // Opens the file with the editor only, reads its attributes and writes
  // its protection flag (0 or 1) to *isProtected; the editor's close
  // result, or the failure to open.
  HRESULT OpenForProtection(int* isProtected, const std::u16string& path);

  // The "Duration" attribute in 100-ns units (play duration less preroll);
  // 0 when not read.
  std::uint64_t GetDuration() const { return m_duration; }
  int IsProtected() const { return m_isProtected; }
  // Copies the audio format the reader delivers (format tag, channels,
  // rate, byte rate, block align, bits, extra size); E_FAIL for a null
  // argument or without one.
  HRESULT GetStreamInfo(WAVEFORMATEX* format) const;
  // The value of an attribute of stream 0 of the file opened last, in its
  // stored form. An attribute the file lacks gives no value and S_OK;
  // E_UNEXPECTED when no header was read.
  HRESULT GetAttribute(std::u16string_view name, std::optional<std::vector<std::uint8_t>>* value) const;

  // The bound of the waits for the reader's open and close (tests shorten
  // it).
  void SetWaitBound(int ms) { m_waitMs = ms; }

  // Forgets the header, the format and the editor.
  void Release();

 private:
  HRESULT OpenEditor(const std::u16string& path);
  HRESULT ReadEditorAttributes();
  // The reader step: a reader of its own, with a callback of its own, so
  // that a late answer of a reader that timed out reaches nothing here.
  HRESULT ReadOutputFormat(const std::u16string& path);

  bool m_created = false;
  std::unique_ptr<CAsfHeader> m_header;       // the editor's open header
  int m_isProtected = 0;
  std::uint64_t m_duration = 0;
  std::optional<WAVEFORMATEX> m_audioFormat;  // of the reader's first audio output
  int m_waitMs = kWMHeaderEditorWaitMs;
};
