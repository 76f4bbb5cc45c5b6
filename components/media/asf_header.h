#pragma once
// CAsfHeader: the header object at the start of an Advanced Systems Format
// file (WMA, WMV, ASF), read by a parser of our own. Every object's size is
// checked against the header and the header's against the file before
// anything inside is read; a header that breaks a rule is refused whole.
//
// What it keeps: the File Properties (play duration, preroll, the
// broadcast and seekable flags, the bit rate), the Content Description
// texts (title, author, copyright), the texts of the Extended Content
// Description ("WM/AlbumTitle", "WM/Genre", ... by name), whether a Content Encryption or Extended Content
// Encryption object is present, and the format of the first audio stream
// from its Stream Properties. These are offered as the attributes of
// stream 0 by name.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "components/media/media_types.h"

// Results of reading headers and attributes.
constexpr HRESULT ASF_E_NOTFOUND = static_cast<HRESULT>(0xC00D07F0u);
constexpr HRESULT NS_E_FILE_NOT_FOUND = static_cast<HRESULT>(0xC00D001Au);
constexpr HRESULT NS_E_FILE_READ = static_cast<HRESULT>(0xC00D001Du);
constexpr HRESULT NS_E_INVALID_INPUT_FORMAT = static_cast<HRESULT>(0xC00D0BBCu);

// Types of attribute values.
enum WMT_ATTR_DATATYPE : int {
  WMT_TYPE_DWORD = 0,
  WMT_TYPE_STRING = 1,
  WMT_TYPE_BINARY = 2,
  WMT_TYPE_BOOL = 3,
  WMT_TYPE_QWORD = 4,
  WMT_TYPE_WORD = 5,
};

// Largest header read from a file (pictures in the tags make headers of a
// few megabytes; anything beyond this is not a header the players read).
constexpr std::uint64_t kAsfMaxHeaderBytes = 64ull << 20;

class CAsfHeader {
 public:
  // Parses a header from its bytes: `data` holds at least the whole header
  // object, which may not be larger than `fileSize`. S_OK, or
  // NS_E_INVALID_INPUT_FORMAT for anything that is not a sound header.
  HRESULT Parse(const std::uint8_t* data, std::size_t size, std::uint64_t fileSize);
  // Reads and parses the header of a file (UTF-8 path): NS_E_FILE_NOT_FOUND
  // when it cannot be opened, NS_E_FILE_READ when it cannot be read,
  // otherwise as Parse.
  HRESULT ReadFile(const std::string& path);

  // The value of an attribute of stream 0 ("Duration" QWORD: play duration
  // less preroll in 100-ns units; "Seekable", "Broadcast", "Is_Protected"
  // BOOL; "Title", "Author", "Copyright" STRING as UTF-16 with its
  // terminator), "Bitrate" DWORD (the File Properties' maximum bit rate,
  // bit/s) and every non-empty text of the Extended Content Description
  // under its own name, in the stored little-endian form. ASF_E_NOTFOUND for an
  // attribute the header does not have (or any other stream).
  HRESULT GetAttributeByName(int stream, std::u16string_view name, WMT_ATTR_DATATYPE* type,
                             std::vector<std::uint8_t>* value) const;

  bool HasFileProperties() const { return m_haveFileProperties; }
  // Play duration less preroll, 100-ns units (0 when it would be negative).
  std::uint64_t Duration() const;
  bool IsProtected() const { return m_protected; }
  bool IsSeekable() const { return (m_flags & 2) != 0; }
  bool IsBroadcast() const { return (m_flags & 1) != 0; }
  // The first audio stream's format; false when the header has none.
  bool GetAudioFormat(WAVEFORMATEX* format) const;
  // Its stream number (1..127); 0 without an audio stream.
  int AudioStreamNumber() const { return m_audioStream; }
  const std::u16string& Title() const { return m_title; }
  const std::u16string& Author() const { return m_author; }
  const std::u16string& Copyright() const { return m_copyright; }
  std::uint32_t Bitrate() const { return m_maxBitrate; }
  // A text of the Extended Content Description; null when absent.
  const std::u16string* ExtendedText(std::u16string_view name) const;

 private:
  void Reset();
  bool ParseFileProperties(const std::uint8_t* body, std::size_t size);
  bool ParseStreamProperties(const std::uint8_t* body, std::size_t size);
  bool ParseContentDescription(const std::uint8_t* body, std::size_t size);
  bool ParseExtendedContentDescription(const std::uint8_t* body, std::size_t size);

  bool m_haveFileProperties = false;
  std::uint64_t m_playDuration = 0;  // 100-ns units
  std::uint64_t m_preroll = 0;       // ms
  std::uint32_t m_flags = 0;
  bool m_protected = false;
  int m_audioStream = 0;
  WAVEFORMATEX m_audioFormat{};
  std::u16string m_title;
  std::u16string m_author;
  std::u16string m_copyright;
  std::uint32_t m_maxBitrate = 0;
  std::vector<std::pair<std::u16string, std::u16string>> m_extendedTexts;
};
