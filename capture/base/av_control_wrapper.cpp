/*
 * Opens capture controls through a replaceable factory and keeps the resulting wrappers in an
 * owning list. Create needs a factory to be set first; it opens the control and caches its tuner
 * and transport, Advise then attaches an event sink, and Close releases everything. The list uses
 * the moniker stored by Create to turn away duplicates.
 */
#include "capture/base/av_control_wrapper.h"

#include "platform/com/unknown.h"

namespace {

// The function-local static is built on first use, so a factory can be set even during static
// initialisation.
AvControlFactory& AvControlFactorySlot() {
  static AvControlFactory factory;
  return factory;
}

}  // namespace

void SetAvControlFactory(AvControlFactory factory) { AvControlFactorySlot() = std::move(factory); }

CAVControl::~CAVControl() { Close(); }

HRESULT CAVControl::Create(const std::shared_ptr<IAvMoniker>& video, int deviceIndex,
                           const std::shared_ptr<IAvMoniker>& audio, int audioDeviceIndex, HWND owner,
                           HWND videoWindow, const std::string& registryPath) {
  if (!video && !audio) return E_INVALIDARG;
  // A held moniker marks the wrapper as open: a repeat call succeeds but ignores its arguments
  // until Close.
  if (m_moniker) return S_OK;
  const AvControlFactory& factory = AvControlFactorySlot();
  std::shared_ptr<IAvControl> control;
  const HRESULT made = factory ? factory(&control) : REGDB_E_CLASSNOTREG;
  if (FAILED(made)) return made;
  if (!control) return E_FAIL;
  control->SetValue(kAvPropVideoDeviceIndex, deviceIndex);
  control->SetValue(kAvPropAudioDeviceIndex, audioDeviceIndex);
  const HRESULT opened = control->Open(video, audio, owner, videoWindow, 0, registryPath);
  if (FAILED(opened)) return opened;
  control->SetValue(kAvPropOpened, 1);
  // Members are filled only after Open succeeds, so a failed Create can be retried.
  m_tuner = control->QueryTuner();
  m_transport = control->QueryTransport();
  m_control = std::move(control);
  // With both sources given, only the video moniker counts in duplicate checks.
  m_moniker = video ? video : audio;
  return opened;
}

HRESULT CAVControl::Advise(const std::shared_ptr<IAvControlEvents>& sink) {
  if (!sink) return E_INVALIDARG;
  if (!m_control) return E_FAIL;
  m_sink = sink;
  const HRESULT hr = m_control->Advise(sink, &m_cookie);
  // Dropping the sink keeps Close from calling Unadvise for a failed registration.
  if (FAILED(hr)) {
    m_sink.reset();
    m_cookie = 0;
  }
  return hr;
}

HRESULT CAVControl::Close() {
  // Unadvise needs the cookie and the live control, so it comes first. Repeated calls find null
  // members and do nothing.
  if (m_sink && m_control) m_control->Unadvise(m_cookie);
  m_sink.reset();
  m_cookie = 0;
  m_tuner.reset();
  m_transport.reset();
  if (m_control) {
    m_control->Close();
    m_control.reset();
  }
  m_moniker.reset();
  return S_OK;
}

HRESULT CAVDeviceList::Add(std::unique_ptr<CAVControl>& wrapper) {
  if (!wrapper) return E_INVALIDARG;
  // S_FALSE passes SUCCEEDED, yet the caller still owns the wrapper; after S_OK the caller's
  // pointer is null.
  if (Contains(wrapper->GetMoniker())) return S_FALSE;
  m_list.push_back(std::move(wrapper));
  return S_OK;
}

CAVControl* CAVDeviceList::Find(int id) const {
  for (const auto& wrapper : m_list) {
    if (wrapper->GetId() == id) return wrapper.get();
  }
  return nullptr;
}

HRESULT CAVDeviceList::SetCurrent(int id) {
  if (!Find(id)) return E_INVALIDARG;
  m_currentId = id;
  return S_OK;
}

int CAVDeviceList::Contains(const std::shared_ptr<IAvMoniker>& moniker) const {
  // Null and excluded monikers never match, so Add accepts several such wrappers.
  if (!moniker || moniker->GetClassId() == CLSID_AvExcludedMoniker) return 0;
  for (const auto& wrapper : m_list) {
    if (wrapper->GetMoniker() && wrapper->GetMoniker()->IsEqual(*moniker)) return 1;
  }
  return 0;
}

void CAVDeviceList::Clear() {
  while (!m_list.empty()) {
    // Each wrapper leaves the list before it closes, so lookups made during Close cannot find it.
    std::unique_ptr<CAVControl> head = std::move(m_list.front());
    m_list.erase(m_list.begin());
    head->Close();
  }
}
