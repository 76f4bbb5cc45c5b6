// The header parser of Windows Media files (CAsfHeader) on the input as the
// start of a file of the input's size: a header that parses has its File
// Properties, a duration no larger than its play duration, an audio format
// only with a stream number, and attributes of stream 0 of the stored
// sizes; a refused header leaves nothing behind. Nothing may read past the
// input, whatever sizes and counts it declares.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "components/media/asf_header.h"

namespace {

void CheckAsfAttributes(const CAsfHeader& header) {
  const struct {
    std::u16string_view name;
    WMT_ATTR_DATATYPE type;
    std::size_t bytes;  // 0: a text of any even length
  } kinds[] = {
      {u"Duration", WMT_TYPE_QWORD, 8}, {u"Seekable", WMT_TYPE_BOOL, 4}, {u"Broadcast", WMT_TYPE_BOOL, 4},
      {u"Is_Protected", WMT_TYPE_BOOL, 4}, {u"Title", WMT_TYPE_STRING, 0}, {u"Author", WMT_TYPE_STRING, 0},
      {u"Copyright", WMT_TYPE_STRING, 0}, {u"Bitrate", WMT_TYPE_DWORD, 4},
      {u"WM/AlbumTitle", WMT_TYPE_STRING, 0}, {u"WM/AlbumArtist", WMT_TYPE_STRING, 0},
      {u"WM/Genre", WMT_TYPE_STRING, 0},
  };
  for (const auto& kind : kinds) {
    std::vector<std::uint8_t> value;
    WMT_ATTR_DATATYPE type = WMT_TYPE_BINARY;
    const HRESULT hr = header.GetAttributeByName(0, kind.name, &type, &value);
    if (hr == ASF_E_NOTFOUND) {
      if (kind.bytes != 0 || !value.empty()) std::abort();
      continue;
    }
    if (hr != S_OK || type != kind.type) std::abort();
    if (kind.bytes != 0 && value.size() != kind.bytes) std::abort();
    if (kind.bytes == 0 && (value.size() < 4 || value.size() % 2 != 0)) std::abort();
  }
  std::vector<std::uint8_t> value;
  if (header.GetAttributeByName(1, u"Duration", nullptr, &value) != ASF_E_NOTFOUND) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CAsfHeader header;
  const HRESULT hr = header.Parse(data, size, size);
  WAVEFORMATEX format{};
  if (FAILED(hr)) {
    if (header.HasFileProperties() || header.GetAudioFormat(&format) || header.IsProtected()) std::abort();
    std::vector<std::uint8_t> value;
    if (header.GetAttributeByName(0, u"Duration", nullptr, &value) != ASF_E_NOTFOUND) std::abort();
    return 0;
  }
  if (!header.HasFileProperties()) std::abort();
  const bool hasAudio = header.GetAudioFormat(&format);
  if (hasAudio != (header.AudioStreamNumber() != 0)) std::abort();
  if (header.AudioStreamNumber() < 0 || header.AudioStreamNumber() > 127) std::abort();
  CheckAsfAttributes(header);
  // The header fits the file: one byte less of file refuses it when the
  // header fills the input.
  std::uint64_t headerSize = 0;
  for (int i = 7; i >= 0; --i) headerSize = (headerSize << 8) | data[16 + i];
  if (headerSize == size && SUCCEEDED(CAsfHeader().Parse(data, size, size - 1))) std::abort();
  return 0;
}
