#pragma once
// CWmaInfoReader: the attributes of a Windows Media audio file (duration,
// bit rate, title, album, album artist, genre) and its audio format, read
// from the file's header through a read-only file stream.

#include <cstdint>
#include <string>

#include "components/media/asf_header.h"
#include "platform/com/com_ptr.h"
#include "platform/com/stream.h"

// A stream over a read-only file: Read reads, Seek takes the origins set,
// current and end (others E_INVALIDARG), Stat only the no-name flag (else
// E_INVALIDARG) and tells the size; Write and SetSize are E_NOTIMPL.
// System errors come back as 0x8007xxxx. The last Release closes the file.
// A file that is not a regular file gives E_FAIL.
HRESULT CreateReadOnlyFileStream(const std::string& path, IStream** stream);

class CWmaInfoReader {
 public:
  // E_INVALIDARG for an empty path or one starting with "http" (any case);
  // the file stream's error; NS_E_INVALID_INPUT_FORMAT for a file without a
  // usable header. `folder` (may be null or empty) is kept with a trailing
  // separator; by default the path's own folder.
  HRESULT Open(const std::string& path, const std::string* folder = nullptr);
  void Close();

  // E_FAIL before a successful Open; ASF_E_NOTFOUND for an attribute the
  // file does not have (the out value then stays as it was, apart from the
  // duration, which is set to 0 first).
  HRESULT GetDuration(std::int64_t* hns) const;  // 100-ns units
  HRESULT GetBitrate(int* bitsPerSecond) const;
  HRESULT GetAlbumTitle(std::string* text) const;
  HRESULT GetAlbumArtist(std::string* text) const;
  HRESULT GetTitle(std::string* text) const;
  HRESULT GetGenre(std::string* text) const;
  // The first audio stream's format; E_FAIL without one (or before Open).
  HRESULT GetAudioFormat(WAVEFORMATEX* format) const;

  const std::string& GetPath() const { return m_path; }
  const std::string& GetFolder() const { return m_folder; }

 private:
  HRESULT GetText(const char16_t* name, std::string* text) const;

  std::string m_path;
  std::string m_folder;
  CComPtr<IStream> m_stream;
  CAsfHeader m_header;
  bool m_open = false;
};
