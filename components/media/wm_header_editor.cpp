#include "components/media/wm_header_editor.h"

#include <cstdio>
#include <cstring>

#include "platform/win/text.h"

namespace {

std::uint64_t HeaderEditorNumber(const std::vector<std::uint8_t>& value) {
  std::uint64_t number = 0;
  for (std::size_t i = 0; i < value.size() && i < 8; ++i) number |= static_cast<std::uint64_t>(value[i]) << (8 * i);
  return number;
}

}  // namespace

HRESULT CWMHeaderEditor::CreateEditor() {
  m_created = true;
  return S_OK;
}

void CWMHeaderEditor::Release() {
  m_header.reset();
  m_audioFormat.reset();
  m_created = false;
}

HRESULT CWMHeaderEditor::OpenEditor(const std::u16string& path) {
  m_header.reset();
  m_audioFormat.reset();
  m_duration = 0;
  m_isProtected = 0;
  auto header = std::make_unique<CAsfHeader>();
  const HRESULT hr = m_created ? header->ReadFile(Utf16ToUtf8(path)) : E_UNEXPECTED;
  if (FAILED(hr)) {
    std::printf("Editor could not open %s error: (hr=0x%08x)\n", Utf16ToUtf8(path).c_str(), static_cast<unsigned>(hr));
    std::fflush(stdout);
    return hr;
  }
  m_header = std::move(header);
  return S_OK;
}

HRESULT CWMHeaderEditor::GetAttribute(std::u16string_view name,
                                      std::optional<std::vector<std::uint8_t>>* value) const {
  if (value == nullptr) return E_POINTER;
  value->reset();
  if (!m_header) return E_UNEXPECTED;
  std::vector<std::uint8_t> bytes;
  const HRESULT hr = m_header->GetAttributeByName(0, name, nullptr, &bytes);
  if (hr == ASF_E_NOTFOUND) return S_OK;
  if (FAILED(hr)) return hr;
  *value = std::move(bytes);
  return S_OK;
}

HRESULT CWMHeaderEditor::ReadEditorAttributes() {
  std::optional<std::vector<std::uint8_t>> value;
  HRESULT hr = GetAttribute(u"Duration", &value);
  if (FAILED(hr)) return hr;
  m_duration = value ? HeaderEditorNumber(*value) : 0;
  hr = GetAttribute(u"Is_Protected", &value);
  if (FAILED(hr)) return hr;
  m_isProtected = value && HeaderEditorNumber(*value) != 0 ? 1 : 0;
  return S_OK;
}

HRESULT CWMHeaderEditor::Open(const std::u16string& path) {
  HRESULT hr = OpenEditor(path);
  if (FAILED(hr)) return hr;
  // The editor's header information comes with the open header; the first
  // failing attribute read ends the reading, not the open.
  ReadEditorAttributes();
  if (m_isProtected) return S_OK;
  // The reader's view of the same header: its first audio output.
  WAVEFORMATEX format{};
  if (!m_header->GetAudioFormat(&format)) return E_UNEXPECTED;
  m_audioFormat = format;
  return S_OK;
}

HRESULT CWMHeaderEditor::OpenForProtection(int* isProtected, const std::u16string& path) {
  const HRESULT hr = OpenEditor(path);
  if (FAILED(hr)) return hr;
  ReadEditorAttributes();
  if (isProtected) *isProtected = m_isProtected;
  return S_OK;
}

HRESULT CWMHeaderEditor::GetStreamInfo(WAVEFORMATEX* format) const {
  if (format == nullptr || !m_audioFormat) return E_FAIL;
  *format = *m_audioFormat;
  return S_OK;
}
