#include "components/media/wm_header_editor.h"

#include <cstdio>

#include "components/media/ffmpeg_input.h"
#include "platform/win/text.h"

HRESULT CWMHeaderEditor::CreateEditor() {
  m_created = true;
  return S_OK;
}

HRESULT CWMHeaderEditor::Open(const std::u16string& path) {
  m_duration = 0;
  m_haveFormat = false;
  const std::string utf8 = Utf16ToUtf8(path);
  CFfmpegInput input;
  HRESULT hr = m_created ? S_OK : E_FAIL;
  if (SUCCEEDED(hr) && !input.Open(utf8)) hr = E_FAIL;
  if (SUCCEEDED(hr) && std::string(input.Format()->iformat->name) != "asf") hr = E_FAIL;
  if (FAILED(hr)) {
    std::fprintf(stderr, "Editor could not open %s error: (hr=0x%08x)\n", utf8.c_str(),
                 static_cast<unsigned>(hr));
    return hr;
  }
  m_duration = static_cast<std::uint64_t>(input.DurationHns());
  for (unsigned i = 0; i < input.Format()->nb_streams; ++i) {
    const AVCodecParameters* par = input.Format()->streams[i]->codecpar;
    if (par->codec_type != AVMEDIA_TYPE_AUDIO) continue;
    m_format.wFormatTag = static_cast<std::uint16_t>(par->codec_tag);
    m_format.nChannels = static_cast<std::uint16_t>(par->ch_layout.nb_channels);
    m_format.nSamplesPerSec = static_cast<std::uint32_t>(par->sample_rate);
    m_format.nAvgBytesPerSec = static_cast<std::uint32_t>(par->bit_rate / 8);
    m_format.nBlockAlign = static_cast<std::uint16_t>(par->block_align);
    m_format.wBitsPerSample = static_cast<std::uint16_t>(par->bits_per_coded_sample > 0 ? par->bits_per_coded_sample : 16);
    m_haveFormat = true;
    break;
  }
  return S_OK;
}

HRESULT CWMHeaderEditor::GetStreamInfo(WAVEFORMATEX* format) const {
  if (format == nullptr || !m_haveFormat) return E_FAIL;
  *format = m_format;
  return S_OK;
}
