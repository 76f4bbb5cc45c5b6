/*
 * Builds the filter from its two pins and its control object and ties them together: the output
 * pin draws from the input pin, and the input pin offers its samples to the control. Create hands
 * out a filter only if construction succeeded, which the constructor records in m_built.
 */
#include "libs/tv/vbidecoder/vbi_decoder_filter.h"

#include <new>

AMOVIESETUP_FILTER SordaneFilterSetup() {
  AMOVIESETUP_FILTER setup{CLSID_SordaneVbiDecoder, kSordaneFilterName, MERIT_DO_NOT_USE, {}};
  const AMOVIESETUP_MEDIATYPE anyVideo{MEDIATYPE_Video, GUID_NULL_TYPE};
  setup.pins.push_back(AMOVIESETUP_PIN{"Input", false, false, false, "Output", {anyVideo}});
  setup.pins.push_back(AMOVIESETUP_PIN{"Output", true, false, false, "Input", {anyVideo}});
  return setup;
}

CVBIDecoderFilter::CVBIDecoderFilter() : CBaseFilter(CLSID_SordaneVbiDecoder), m_control(*this) {
  try {
    // The output pin is added first and so becomes pin 0.
    m_output = static_cast<CTeletextOutputPin*>(AddPin(std::make_unique<CTeletextOutputPin>(this)));
    m_input = static_cast<CVBIInputPin*>(AddPin(std::make_unique<CVBIInputPin>(this)));
  } catch (const std::bad_alloc&) {
    m_built = E_OUTOFMEMORY;
    return;
  }
  if (FAILED(m_input->Init())) m_built = E_OUTOFMEMORY;
  m_output->SetSource(m_input);
  // Has to follow the assignment of m_input, since SetInputPin accepts only the pin that
  // InputPin() answers.
  m_control.SetInputPin(m_input);
}

CVBIDecoderFilter::~CVBIDecoderFilter() {
  if (m_output) m_output->SetSource(nullptr);
  // Done here while m_control still lives, as Shutdown reaches the sink through it; the pins
  // belong to the base class and go later.
  if (m_input) m_input->Shutdown();
}

HRESULT CVBIDecoderFilter::Create(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  auto* filter = new (std::nothrow) CVBIDecoderFilter;
  if (!filter) return E_OUTOFMEMORY;
  filter->AddRef();
  // A filter with a part missing is not handed out: a failure with an
  // object would leave the caller a filter it does not know to release.
  const HRESULT hr = FAILED(filter->m_built) ? filter->m_built : filter->QueryInterface(riid, out);
  filter->Release();
  return hr;
}

HRESULT CVBIDecoderFilter::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (riid == IID_IVBIDecoderControl) {
    *out = static_cast<IVBIDecoderControl*>(&m_control);
    m_control.AddRef();
    return S_OK;
  }
  // The sink is no interface of this object.
  if (riid == IID_VBIDecoderSinkPointer) return E_NOINTERFACE;
  return CBaseFilter::QueryInterface(riid, out);
}

void CVBIDecoderFilter::RaiseVbiEvent(LONG_PTR kind, const void* data, std::size_t bytes) {
  // Some callers pass a buffer on their own stack, so the event must carry a copy.
  NotifyEventCopy(EC_VBIDECODER, kind, data, bytes);
}
