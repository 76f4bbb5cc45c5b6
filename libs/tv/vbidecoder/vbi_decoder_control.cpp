/*
 * Routes each VBI sample to a registered sink first and, when there is none, it is disabled or it
 * answers 1, to the input pin's core. The same answer 1 passes a property from the control's stage
 * on to the filter's. SetInputPin has to run before the core can be reached from here, and
 * SetCallback hands a first sink the renderer's callbacks and the VBI format. The sink, its
 * enabled flag and the pin pointer are shared state under m_lock; news for the graph leaves as
 * events through the filter.
 */
#include "libs/tv/vbidecoder/vbi_decoder_control.h"

#include <cstring>

#include "libs/teletext/core/ntsc_decode.h"
#include "libs/tv/vbidecoder/vbi_decoder_filter.h"
#include "libs/tv/vbidecoder/vbi_input_pin.h"

namespace {

// The ids that answer E_NOTIMPL to both SetMode and GetMode.
bool NotImplementedEither(DWORD id) {
  switch (id) {
    case 0x1000:
    case 0x2000:
    case 0x2001:
    case 0x3000:
    case 0x3504:
    case 0x3701:
    case 0x3704:
    case 0x4000:
      return true;
    default:
      return false;
  }
}

// The texts of the XDS record GetMode copies: where each field starts and
// how long it is.
struct SXdsText {
  DWORD id;
  std::size_t at;
  // The whole width of the field and the most GetMode writes for it: up to bytes - 1 characters
  // and a zero.
  std::size_t bytes;
};
constexpr SXdsText kXdsTexts[] = {
    {VBIPROP_PROGRAMME_TITLE, kXdsTitleAt, kXdsTitleBytes},
    {VBIPROP_PROGRAMME_TYPE, kXdsTypeAt, kXdsTypeBytes},
    {VBIPROP_PROGRAMME_DESCRIPTION, kXdsDescriptionAt, kXdsDescriptionBytes},
    {VBIPROP_NETWORK_NAME, kXdsNetworkAt, kXdsNetworkBytes},
    {VBIPROP_CALL_LETTERS, kXdsCallLettersAt, kXdsCallLettersBytes},
};

// Null for an id without a text, which sends GetModeFilter on to its switch.
const SXdsText* XdsTextOf(DWORD id) {
  for (const SXdsText& text : kXdsTexts) {
    if (text.id == id) return &text;
  }
  return nullptr;
}

}  // namespace

// ---- IUnknown -----------------------------------------------------------------------------------------

HRESULT CVBIDecoderControl::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // IID_IUnknown has to be answered here: passed on, it would give out the filter's identity for
  // this object.
  if (riid == IID_IVBIDecoderControl || riid == IID_IUnknown) {
    *out = static_cast<IVBIDecoderControl*>(this);
    AddRef();
    return S_OK;
  }
  // The sink is no interface of this object.
  if (riid == IID_VBIDecoderSinkPointer) return E_NOINTERFACE;
  return m_filter.QueryInterface(riid, out);
}

// ---- samples ------------------------------------------------------------------------------------------

CVBIInputPin* CVBIDecoderControl::InputPin() {
  std::lock_guard guard(m_lock);
  return m_inputPin;
}

bool CVBIDecoderControl::HasSink() {
  std::lock_guard guard(m_lock);
  return m_sink != nullptr;
}

HRESULT CVBIDecoderControl::ProcessVBI(unsigned char* data, long length, IMediaSample* sample) {
  bool decoded = false;
  return Process(data, length, sample, &decoded);
}

HRESULT CVBIDecoderControl::Process(const BYTE* data, long length, IMediaSample* sample, bool* decoded) {
  if (decoded) *decoded = false;
  // 1 is S_FALSE and means that nobody took the sample; it stays so when the sink is missing or
  // disabled.
  HRESULT result = 1;
  CVBIInputPin* pin = nullptr;
  tVTS_TSP_STATION station{};
  bool stationKnown = false;
  {
    std::lock_guard guard(m_lock);
    pin = m_inputPin;
    if (m_sink && m_enabled) {
      // Any answer but 1 counts as taken here, a failure too: after E_FAIL the core below is
      // skipped and `decoded` stays false, so CVBIInputPin::OnReceive decodes the sample itself.
      result = m_sink->VBICallback(const_cast<BYTE*>(data), length, sample);
      // The station of a sample the sink took is the sink's: asked before
      // the lock goes, so that a host detaching the sink meanwhile does not
      // turn it into the filter's own (empty) record.
      if (result != 1 && pin && !pin->CoreNtscMode()) {
        // GetMode locks m_lock again, which works only because the mutex is recursive. It asks the
        // sink first and the pin's core only if the sink answers 1.
        stationKnown = SUCCEEDED(GetMode(VBIPROP_STATION_RECORD, &station));
      }
    }
  }
  if (!pin) return result;
  if (result == 1) {
    // Nobody took it: the filter's own core.
    const bool ntsc = pin->CoreNtscMode();
    // A negative length would turn into a huge size_t, so it is decoded as 0 bytes.
    result = pin->CoreDecode(data, length > 0 ? static_cast<std::size_t>(length) : 0);
    // Set whatever CoreDecode answered, so that OnReceive does not decode a failed sample a second
    // time.
    if (decoded) *decoded = true;
    if (result == S_OK && ntsc) {
      BYTE xds[kXdsBlockBytes];
      // The block is not initialised, so it may go out only after S_OK.
      if (pin->CoreXdsBlock(xds) == S_OK) m_filter.RaiseVbiEvent(kVbiEventXdsDecoded, xds, sizeof xds);
    }
  } else if (stationKnown) {
    // The sink took it: tell the graph the station it knows.
    m_filter.RaiseVbiEvent(kVbiEventStation, &station, sizeof station);
  }
  return result;
}

// ---- the sink -----------------------------------------------------------------------------------------

HRESULT CVBIDecoderControl::SetInputPin(IPin* inputPin) {
  CVBIInputPin* own = m_filter.InputPin();
  // Without the null test a null argument would match a filter that has no input pin yet.
  if (!inputPin || static_cast<IPin*>(own) != inputPin) return E_INVALIDARG;
  {
    std::lock_guard guard(m_lock);
    m_inputPin = own;
  }
  // Called after m_lock is released: SetControl takes the pin's lock, which must come before this
  // one.
  own->SetControl(this);
  return S_OK;
}

HRESULT CVBIDecoderControl::SetCallback(CVBIDecodeInterface* sink) {
  std::lock_guard guard(m_lock);
  const bool first = !m_sink && sink;
  // A plain pointer with no reference taken: the sink must stay alive until a later SetCallback
  // has replaced it.
  m_sink = sink;
  m_enabled = sink != nullptr;
  // Only the step from no sink to a sink sends these. Both calls come back through ForwardData,
  // which needs m_sink already set and locks m_lock again on this thread.
  if (first && m_inputPin) {
    m_inputPin->SendCallbackPair(*this);
    m_inputPin->SendFormat(*this);
  }
  return S_OK;
}

HRESULT CVBIDecoderControl::GetCallback(CVBIDecodeInterface** sink) {
  if (!sink) return E_POINTER;
  std::lock_guard guard(m_lock);
  *sink = m_sink;
  return S_OK;
}

HRESULT CVBIDecoderControl::SetPage(DWORD page) {
  std::lock_guard guard(m_lock);
  // S_OK says only that there is a pin: SetRequestedPage drops a number outside 0x100-0x899
  // silently.
  if (!m_inputPin) return E_FAIL;
  m_inputPin->SetRequestedPage(page);
  return S_OK;
}

HRESULT CVBIDecoderControl::ForwardData(unsigned long eventId, unsigned short channelId, void* p, void* q, int n) {
  // Under the lock, so that a sink going away waits for the call.
  std::lock_guard guard(m_lock);
  // m_enabled is not asked here: a disabled sink misses the samples but still gets these calls.
  if (!m_sink) return E_NOINTERFACE;
  return m_sink->VBIDataCallback(eventId, channelId, p, q, n);
}

// ---- properties ---------------------------------------------------------------------------------------

HRESULT CVBIDecoderControl::SetMode(DWORD propertyId, DWORD value) {
  const HRESULT own = SetModeControl(propertyId, value);
  // Any answer but 1 is final, a failure included, and keeps the filter's stage from running.
  if (own != 1) return own;
  return SetModeFilter(propertyId, value);
}

HRESULT CVBIDecoderControl::GetMode(DWORD propertyId, void* answer) {
  if (!answer) return E_POINTER;
  const HRESULT own = GetModeControl(propertyId, answer);
  if (own != 1) return own;
  return GetModeFilter(propertyId, answer);
}

HRESULT CVBIDecoderControl::SetModeControl(DWORD id, DWORD value) {
  std::lock_guard guard(m_lock);
  switch (id) {
    case VBIPROP_SINK_ENABLED:
      m_enabled = value != 0;
      return S_OK;
    case VBIPROP_TRANSPARENCY:
      // Applied here; the filter's stage has no entry for it.
      if (m_inputPin) m_inputPin->SetDisplayMode(value == 1 ? kModeTransparent : kModeOpaque);
      return 1;
    case VBIPROP_TV_CHANNELCHANGE:
      // The sink's answer decides whether the filter's core hears of the change: only 1 lets
      // SetMode go on to FilterChannelChanged.
      return m_sink ? m_sink->VBIChannelChanged() : 1;
    default:
      return 1;
  }
}

HRESULT CVBIDecoderControl::GetModeControl(DWORD id, void* answer) {
  std::lock_guard guard(m_lock);
  switch (id) {
    case VBIPROP_TV_CHANNELCHANGE:
      // Reading this id acts like setting it: it reports a channel change and writes nothing to
      // `answer`.
      return m_sink ? m_sink->VBIChannelChanged() : 1;
    case VBIPROP_STATION_RECORD:
      // The size of `answer` is not known here; the caller must provide room for a whole
      // tVTS_TSP_STATION.
      return m_sink ? m_sink->VBIGetVtsStation(static_cast<tVTS_TSP_STATION*>(answer)) : 1;
    default:
      return 1;
  }
}

HRESULT CVBIDecoderControl::FilterChannelChanged(bool final) {
  // InputPin() has released m_lock when it returns, so CoreChannelChanged can take the pin's lock
  // in the permitted order.
  CVBIInputPin* pin = InputPin();
  if (!pin) return 1;
  const HRESULT reset = pin->CoreChannelChanged(final);
  if (pin->CoreNtscMode()) {
    // Zeroed first because the result of CoreXdsBlock is not looked at: if it writes nothing, the
    // event carries zeros.
    BYTE xds[kXdsBlockBytes] = {};
    pin->CoreXdsBlock(xds);
    m_filter.RaiseVbiEvent(kVbiEventNtscChange, xds, sizeof xds);
  } else {
    const BYTE none[sizeof(tVTS_TSP_STATION)] = {};
    m_filter.RaiseVbiEvent(kVbiEventTeletextChange, none, sizeof none);
  }
  return reset;
}

HRESULT CVBIDecoderControl::SetModeFilter(DWORD id, DWORD value) {
  if (NotImplementedEither(id)) return E_NOTIMPL;
  CVBIInputPin* pin = InputPin();
  switch (id) {
    case VBIPROP_NTSC_MODE:
      // Only the value 1 turns NTSC on; 0, 2 or any other value turns it off.
      return pin ? pin->CoreSetNtscMode(value == 1) : 1;
    case VBIPROP_TV_CHANNELCHANGE:
      return FilterChannelChanged(value == 1);
    case VBIPROP_REFRESH_STATUS:
      return E_FAIL;
    case VBIPROP_NTSC_CHANNELCHANGE:
    case VBIPROP_XDS_RECORD:
    case VBIPROP_PROGRAMME_TITLE:
    case VBIPROP_PROGRAMME_TYPE:
    case 0x3105:
    case 0x3106:
    case 0x3107:
    case 0x3108:
    case 0x3109:
    case VBIPROP_PROGRAMME_DESCRIPTION:
    case VBIPROP_NETWORK_NAME:
    case VBIPROP_CALL_LETTERS:
      return E_NOTIMPL;
    case VBIPROP_STATION_INFORMATION:
      if (!pin) return 1;
      if (pin->CoreNtscMode()) {
        pin->CoreStationInformationChanged();
        BYTE xds[kXdsBlockBytes] = {};
        pin->CoreXdsBlock(xds);
        m_filter.RaiseVbiEvent(kVbiEventNtscChange, xds, sizeof xds);
      } else {
        // Raises the station event, and with it EC_VBIDECODER 2.
        pin->CoreSendStationRecord();
      }
      return 1;
    case VBIPROP_OUTPUT_ON:
      // A null source cuts the output pin off from the input pin, as the filter's destructor does
      // too.
      m_filter.OutputPin()->SetSource(value != 0 ? pin : nullptr);
      return 1;
    default:
      return E_FAIL;
  }
}

HRESULT CVBIDecoderControl::GetModeFilter(DWORD id, void* answer) {
  if (NotImplementedEither(id)) return E_NOTIMPL;
  CVBIInputPin* pin = InputPin();
  if (const SXdsText* text = XdsTextOf(id)) {
    if (!pin) return 1;
    BYTE xds[kXdsBlockBytes];
    const HRESULT got = pin->CoreXdsBlock(xds);
    if (got != S_OK) return got;
    // At most the field, always terminated: a field filled to its end
    // carries no zero of its own.
    const char* field = reinterpret_cast<const char*>(xds + text->at);
    // One byte is kept back for the zero: a field of 8 bytes holding 8 letters gives length 7, so
    // 7 letters are copied and answer[7] ends the text.
    const std::size_t length = strnlen(field, text->bytes - 1);
    std::memcpy(answer, field, length);
    static_cast<char*>(answer)[length] = '\0';
    return S_OK;
  }
  switch (id) {
    case VBIPROP_NTSC_MODE: {
      if (!pin) return 1;
      *static_cast<BYTE*>(answer) = pin->CoreNtscMode() ? 1 : 0;
      return S_OK;
    }
    case VBIPROP_TV_CHANNELCHANGE:
      return FilterChannelChanged(false);
    case VBIPROP_REFRESH_STATUS: {
      if (!pin) return 1;
      if (pin->CoreNtscMode()) {
        BYTE xds[kXdsBlockBytes];
        // Only the result counts here; the block is thrown away and `answer` stays untouched.
        return pin->CoreXdsBlock(xds);
      }
      tVTS_TSP_STATION station{};
      return pin->CoreStatus(&station);
    }
    case VBIPROP_NTSC_CHANNELCHANGE:
      return pin ? pin->CoreNtscChannelChanged() : 1;
    case VBIPROP_XDS_RECORD:
      return pin ? pin->CoreXdsBlock(static_cast<BYTE*>(answer)) : 1;
    case VBIPROP_CONTENT_ADVISORY:
    case 0x3106:
    case 0x3107:
    case 0x3108: {
      if (!pin) return 1;
      BYTE xds[kXdsBlockBytes];
      const HRESULT got = pin->CoreXdsBlock(xds);
      if (got != S_OK) return got;
      // Each id above VBIPROP_CONTENT_ADVISORY reads the next WORD: an id 2 higher reads 4 bytes
      // past kXdsAdvisoryAt. memcpy needs neither address to be aligned.
      std::memcpy(answer, xds + kXdsAdvisoryAt + 2 * (id - VBIPROP_CONTENT_ADVISORY), sizeof(WORD));
      return S_OK;
    }
    case 0x3109:
      return 1;
    case VBIPROP_STATION_RECORD:
      return pin ? pin->CoreStatus(static_cast<tVTS_TSP_STATION*>(answer)) : 1;
    case VBIPROP_STATION_INFORMATION:
    case VBIPROP_SINK_ENABLED:
    case VBIPROP_TRANSPARENCY:
      return E_FAIL;
    case VBIPROP_OUTPUT_ON:
      return E_NOTIMPL;
    default:
      return E_FAIL;
  }
}
