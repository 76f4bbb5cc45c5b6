/*
 * Converts one audio file at a time and passes the framework's callbacks on as posted window
 * messages. A run goes Recreate, Open, SetTarget, SetFormat, Start: Recreate supplies the burner
 * that the other steps hand their values to, Open sets the total that OnProgress divides by, and
 * Start passes on the format and the callback. From then on OnStatus and OnComplete move the
 * atomic state, which decides whether progress and completion are posted.
 */
#include "burning/jobs/audio_transcode_session.h"

#include <algorithm>
#include <cstring>

#include "components/media/class_table.h"
#include "idl/messages.h"
#include "platform/com/bstr.h"
#include "platform/ui/window/window.h"

namespace {

constexpr LONG kStateEnded = 3;

bool IsMp3BitRate(std::int32_t rate) {
  static constexpr std::int32_t kRates[] = {128000, 160000, 192000, 224000, 256000, 320000};
  return std::find(std::begin(kRates), std::end(kRates), rate) != std::end(kRates);
}

}  // namespace

CAudioTranscodeSession::CAudioTranscodeSession() = default;

CAudioTranscodeSession::~CAudioTranscodeSession() {
  if (m_burner) m_burner->Release();
}

HRESULT CAudioTranscodeSession::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IWyvTranscodeCallback) {
    *object = static_cast<IWyvTranscodeCallback*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

// The count starts at 0, not 1: the creator must AddRef before anyone can Release.
ULONG CAudioTranscodeSession::AddRef() { return ++m_refs; }

ULONG CAudioTranscodeSession::Release() {
  // The count is copied first, since no member may be read after the delete.
  const ULONG left = --m_refs;
  if (left == 0) delete this;
  return left;
}

void CAudioTranscodeSession::Post(WPARAM wParam, LPARAM lParam) const {
  if (m_notifyWindow) ::PostMessage(m_notifyWindow, WM_TRANSCODE_NOTIFY, wParam, lParam);
}

HRESULT CAudioTranscodeSession::OnStatus(LONG state, LONG) {
  m_state = state;
  m_lastCode = 0;
  // The message carries a bare pointer with no added reference, so the session must still be held
  // when it arrives.
  Post(reinterpret_cast<WPARAM>(this), 0);
  return S_OK;
}

HRESULT CAudioTranscodeSession::OnProgress(LONG position, LONG) {
  if (m_state.load() != 0) return S_OK;
  m_lastCode = 2;
  std::uint64_t percent = 0;
  if (m_total > 0) {
    // The factor is 100 * 1024: position 500 with a total of 1,024,000 gives 51,200,000 /
    // 1,024,000 = 50. The 64-bit product cannot overflow for a 32-bit position.
    percent = static_cast<std::uint64_t>(static_cast<std::uint32_t>(position)) * 102400u /
              static_cast<std::uint64_t>(m_total);
  }
  Post(static_cast<WPARAM>(std::min<std::uint64_t>(percent, 100)), 2);
  return S_OK;
}

HRESULT CAudioTranscodeSession::OnComplete() {
  LONG state = m_state.load();
  // Once per end, also when two threads report it together.
  while (state != kStateEnded) {
    // The weak exchange may fail by chance or because another thread changed the state; it reloads
    // state, and the loop ends once that is 3.
    if (m_state.compare_exchange_weak(state, kStateEnded)) {
      m_lastCode = 1;
      Post(reinterpret_cast<WPARAM>(this), 1);
      break;
    }
  }
  return S_OK;
}

HRESULT CAudioTranscodeSession::GetNotifyTarget(HWND* window, BYTE record[16]) {
  if (window) *window = m_notifyWindow;
  if (record) std::memset(record, 0, 16);
  return S_OK;
}

HRESULT CAudioTranscodeSession::CreateBurner(IWyvFileBurn** burner) {
  if (!burner) return E_POINTER;
  *burner = nullptr;
  const HRESULT first = MediaCoCreateInstance(CLSID_FileBurn, nullptr, kFileBurnClassContext, IID_IWyvFileBurn,
                                              reinterpret_cast<void**>(burner));
  if (SUCCEEDED(first) && *burner) return first;
  *burner = nullptr;
  // Second try through the other interface; the temporary reference is dropped whether or not the
  // query succeeds.
  IWyvDSFileBurn* fileBurn = nullptr;
  if (SUCCEEDED(MediaCoCreateInstance(CLSID_FileBurn, nullptr, kFileBurnClassContext, IID_IWyvDSFileBurn,
                                      reinterpret_cast<void**>(&fileBurn))) &&
      fileBurn) {
    fileBurn->QueryInterface(IID_IWyvFileBurn, reinterpret_cast<void**>(burner));
    fileBurn->Release();
  }
  return first;
}

HRESULT CAudioTranscodeSession::Recreate() {
  if (m_burner) {
    m_burner->Release();
    m_burner = nullptr;
  }
  const HRESULT hr = CreateBurner(&m_burner);
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CAudioTranscodeSession::Open(const std::string& source) {
  CComBSTR path(source);
  HRESULT hr = S_OK;
  IWyvSourceReader* probe = nullptr;
  // A separate object reads the length, and the burner gets the path only after the probe is
  // released. If no probe can be made, the length check is skipped.
  if (SUCCEEDED(MediaCoCreateInstance(CLSID_FileBurn, nullptr, kFileBurnClassContext, IID_IWyvSourceReader,
                                      reinterpret_cast<void**>(&probe))) &&
      probe) {
    hr = probe->Open(path, -1, -1, -1, -1, 0);
    if (FAILED(hr)) {
      probe->Release();
      return hr;
    }
    IWyvSourceInfo* info = nullptr;
    const WyvStreamInfoRecord* record = nullptr;
    if (FAILED(probe->QueryInterface(IID_IWyvSourceInfo, reinterpret_cast<void**>(&info))) || !info ||
        FAILED(info->GetInfo(&record)) || !record || record->length <= 0) {
      if (info) info->Release();
      probe->Release();
      return E_FAIL;
    }
    m_total = record->length;
    info->Release();
    probe->Release();
  }
  return m_burner ? m_burner->SetSource(path) : hr;
}

void CAudioTranscodeSession::SetTarget(const std::string& target) {
  if (m_burner) m_burner->SetTarget(CComBSTR(target), 0, 0);
}

int CAudioTranscodeSession::SetFormat(const TranscodeParams& params) {
  m_params.FormatType() = params.FormatType();
  m_params.FormatValue() = params.FormatValue();
  if (params.FormatType() == kTranscodeFormatMp3) {
    // The rate is in bits per second here, so 128 falls back to 128000 too.
    m_params.Rate() = IsMp3BitRate(params.Rate()) ? params.Rate() : 128000;
  } else if (params.FormatType() == kTranscodeFormatWma) {
    // Here the same field holds a quality: 21 is kept, 22 becomes 19.
    m_params.Rate() = params.Rate() >= 15 && params.Rate() <= 21 ? params.Rate() : 19;
  }
  return 1;
}

HRESULT CAudioTranscodeSession::Start() {
  if (!m_burner) return E_FAIL;
  // Format and callback are set before Start, so the first report already finds the session.
  m_burner->SetOutputFormat(&m_params);
  m_burner->SetCallback(this);
  return m_burner->Start(1);
}

HRESULT CAudioTranscodeSession::Stop() { return m_burner ? m_burner->Stop() : E_FAIL; }
