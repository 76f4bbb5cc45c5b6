#include "components/media/wm_header_editor.h"

#include <atomic>
#include <cstdio>

#include "components/media/wm_reader.h"
#include "platform/com/com_ptr.h"
#include "platform/com/local_object.h"
#include "platform/win/sync.h"
#include "platform/win/text.h"

namespace {

// What the reader's callback tells the editor: the open and the close as
// manual-reset events, and the result carried by the last of them. Shared
// with the callback, which the reader may hold a little longer than the
// editor's step lasts.
struct WMHeaderEditorWait {
  CEvent openedEvent{true, false};
  CEvent closedEvent{true, false};
  std::atomic<HRESULT> status{S_OK};
};

std::uint64_t HeaderEditorNumber(const std::vector<std::uint8_t>& value) {
  std::uint64_t number = 0;
  for (std::size_t i = 0; i < value.size() && i < 8; ++i) number |= static_cast<std::uint64_t>(value[i]) << (8 * i);
  return number;
}

unsigned HeaderEditorCode(HRESULT hr) { return static_cast<unsigned>(hr); }

// The reader's callback: WMT_OPENED and WMT_CLOSED set their events with
// the result; everything else (samples included) is of no use here.
class CWMHeaderEditorCallback final : public CLocalComObject<CWMHeaderEditorCallback, IWMReaderCallback> {
 public:
  explicit CWMHeaderEditorCallback(std::shared_ptr<WMHeaderEditorWait> wait) : m_wait(std::move(wait)) {}
  HRESULT OnStatus(WMT_STATUS status, HRESULT hr, WMT_ATTR_DATATYPE, const BYTE*, void*) override {
    if (status == WMT_OPENED) {
      m_wait->status = hr;
      m_wait->openedEvent.Set();
    } else if (status == WMT_CLOSED) {
      m_wait->status = hr;
      m_wait->closedEvent.Set();
    }
    return S_OK;
  }
  HRESULT OnSample(DWORD, QWORD, QWORD, DWORD, const BYTE*, DWORD, void*) override { return S_OK; }

 private:
  std::shared_ptr<WMHeaderEditorWait> m_wait;
};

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
    std::printf("Editor could not open %s error: (hr=0x%08x)\n", Utf16ToUtf8(path).c_str(), HeaderEditorCode(hr));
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
  // The header information of the editor is the header it opened.
  if (!m_header) {
    std::printf("QI for IWMHeaderInfo failed: (hr=0x%08x)\n", HeaderEditorCode(E_NOINTERFACE));
    std::fflush(stdout);
    return E_NOINTERFACE;
  }
  // The first failing attribute read ends the reading, not the open.
  std::optional<std::vector<std::uint8_t>> value;
  if (FAILED(GetAttribute(u"Duration", &value))) return S_OK;
  m_duration = value ? HeaderEditorNumber(*value) : 0;
  if (FAILED(GetAttribute(u"Is_Protected", &value))) return S_OK;
  m_isProtected = value && HeaderEditorNumber(*value) != 0 ? 1 : 0;
  return S_OK;
}

HRESULT CWMHeaderEditor::ReadOutputFormat(const std::u16string& path) {
  CComPtr<IWMReader> reader;
  HRESULT hr = WMCreateReader(nullptr, 0, &reader);
  if (SUCCEEDED(hr) && !reader) hr = E_UNEXPECTED;
  if (FAILED(hr)) {
    std::printf("Could not create Reader: (hr=0x%08x)\n", HeaderEditorCode(hr));
    std::fflush(stdout);
    return hr;
  }
  const auto wait = std::make_shared<WMHeaderEditorWait>();
  const CComPtr<IWMReaderCallback> callback(new CWMHeaderEditorCallback(wait));
  const auto awaitEvent = [&](CEvent& event) { return event.Wait(static_cast<DWORD>(m_waitMs)) == WAIT_OBJECT_0; };
  hr = reader->Open(path.c_str(), callback.Get(), nullptr);
  bool answered = true;
  if (SUCCEEDED(hr)) {
    answered = awaitEvent(wait->openedEvent);
    hr = answered ? wait->status.load() : kWMHeaderEditorTimedOut;
  }
  if (FAILED(hr)) {
    std::printf("Could not open %s with the Reader. error: (hr=0x%08x)\n", Utf16ToUtf8(path).c_str(),
                HeaderEditorCode(hr));
    std::fflush(stdout);
    // A reader still opening is told to close, without waiting again, so
    // that it lets go of the callback.
    if (!answered) reader->Close();
    return hr;
  }

  // The first output whose media type is audio.
  DWORD outputs = 0;
  HRESULT found = reader->GetOutputCount(&outputs);
  if (SUCCEEDED(found)) {
    found = E_UNEXPECTED;
    for (DWORD i = 0; i < outputs; ++i) {
      GUID major{};
      WAVEFORMATEX format{};
      if (SUCCEEDED(reader->GetOutputFormat(i, &major, &format)) && major == WMMEDIATYPE_Audio) {
        m_audioFormat = format;
        found = S_OK;
        break;
      }
    }
  }

  HRESULT closed = reader->Close();
  if (SUCCEEDED(closed)) closed = awaitEvent(wait->closedEvent) ? wait->status.load() : kWMHeaderEditorTimedOut;
  if (FAILED(closed)) {
    std::printf("Close failed: (hr=0x%08x)\n", HeaderEditorCode(closed));
    std::fflush(stdout);
  }
  return FAILED(found) ? found : closed;
}

HRESULT CWMHeaderEditor::Open(const std::u16string& path) {
  HRESULT hr = OpenEditor(path);
  if (FAILED(hr)) return hr;
  hr = ReadEditorAttributes();
  if (FAILED(hr)) return hr;
  // Closing the editor keeps the header it read (GetAttribute answers from
  // it) and cannot fail. A protected file cannot be read by the reader.
  if (m_isProtected) return S_OK;
  return ReadOutputFormat(path);
}

HRESULT CWMHeaderEditor::OpenForProtection(int* isProtected, const std::u16string& path) {
  HRESULT hr = OpenEditor(path);
  if (FAILED(hr)) return hr;
  hr = ReadEditorAttributes();
  if (FAILED(hr)) return hr;
  if (isProtected) *isProtected = m_isProtected;
  return S_OK;
}

HRESULT CWMHeaderEditor::GetStreamInfo(WAVEFORMATEX* format) const {
  if (format == nullptr || !m_audioFormat) return E_FAIL;
  *format = *m_audioFormat;
  return S_OK;
}
