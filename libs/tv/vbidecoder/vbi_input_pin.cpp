/*
 * Takes VBI samples, lets the control offer each to the sink and decodes in its own core what the
 * sink leaves or fails. Finished pages come back from the core as events, are compared with the
 * requested and the current page and go to the renderer, whose picture RenderFrame copies for the
 * output pin. Init must have succeeded before the core decodes anything. The page numbers and the
 * transparent flag are atomics, because a host changes them while pages arrive.
 */
#include "libs/tv/vbidecoder/vbi_input_pin.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "libs/tv/vbidecoder/vbi_decoder_control.h"
#include "libs/tv/vbidecoder/vbi_decoder_filter.h"

namespace {

constexpr std::size_t kHeaderClockAt = 12;  // row 0: the header's last 28 characters
constexpr DWORD kBiBitFields = 3;
constexpr std::size_t kVideoInfoMasksAt = sizeof(VIDEOINFOHEADER);

// Looks at the last two digits only: 0x199 passes, 0x1A0 fails on its tens digit.
bool IsDecimalPage(DWORD page) { return (page & 0x0F) <= 9 && ((page >> 4) & 0x0F) <= 9; }

}  // namespace

CVBIInputPin::CVBIInputPin(CVBIDecoderFilter* filter)
    : CBaseInputPin(filter, u"VBI Input"), m_owner(filter), m_core(*this) {
  // What SendFormat gives a sink that registers before any media type was checked.
  m_format.endLine = 1;
}

CVBIInputPin::~CVBIInputPin() { Shutdown(); }

HRESULT CVBIInputPin::Init() {
  std::lock_guard guard(m_lock);
  if (m_initialised) return S_OK;
  // The decoder's events reach this pin through the core's owner, not a
  // process-wide callback: the callback given here is never called.
  if (m_core.Decoder().Init(nullptr) != S_OK) return E_OUTOFMEMORY;
  const HRESULT shown = m_display.DSP_Init();
  if (FAILED(shown)) {
    // Undone here because Shutdown does nothing while m_initialised is false.
    m_core.Decoder().Done();
    return shown;
  }
  m_initialised = true;
  return S_OK;
}

void CVBIInputPin::Shutdown() {
  std::lock_guard guard(m_lock);
  // The filter's destructor calls this first and the pin's own destructor again; the second call
  // ends here.
  if (!m_initialised) return;
  m_initialised = false;
  // Sent before DSP_Done, so that the sink is told to drop the renderer's callbacks while the
  // renderer still exists.
  if (m_control) m_control->ForwardData(VBIDATA_EVENT_RENDER_CALLBACKS, 0, nullptr, nullptr, 4);
  m_core.Decoder().NTSC_SetMode(false);
  m_core.Decoder().Done();
  m_display.DSP_Done();
}

void CVBIInputPin::SetControl(CVBIDecoderControl* control) {
  std::lock_guard guard(m_lock);
  m_control = control;
}

// ---- media types ------------------------------------------------------------------------------------

HRESULT CVBIInputPin::CheckMediaType(const AM_MEDIA_TYPE& mt) {
  std::lock_guard guard(m_lock);
  tVbiFormat format{};
  format.endLine = 1;
  if (mt.majortype == KSDATAFORMAT_TYPE_VBI && mt.format.size() >= sizeof(tVbiFormat)) {
    std::memcpy(&format, mt.format.data(), sizeof format);
  }
  {
    // Held for the copy only. SetCallback reaches m_formatLock with the control's lock held, so
    // holding it across ForwardData below would take the two in the opposite order.
    std::lock_guard formatGuard(m_formatLock);
    m_format = format;
  }
  m_core.Clock().SYNCH_SetVbiFormat(&format);
  if (m_control) m_control->ForwardData(VBIDATA_EVENT_VBI_FORMAT, 0, nullptr, &format, sizeof format);
  return S_OK;
}

HRESULT CVBIInputPin::GetMediaType(int position, AM_MEDIA_TYPE* mt) {
  if (!mt) return E_POINTER;
  if (position < 0) return E_INVALIDARG;
  // The limit belongs to the five entries of kProposals: position 4 is the last one, 5 ends the
  // list.
  if (position > 4) return VFW_S_NO_MORE_ITEMS;
  struct SProposal {
    WORD bits;
    GUID subtype;
    DWORD masks[3];
  };
  static const SProposal kProposals[] = {
      {32, MEDIASUBTYPE_RGB32, {}},
      {24, MEDIASUBTYPE_RGB24, {}},
      {16, MEDIASUBTYPE_RGB565, {0xF800, 0x07E0, 0x001F}},
      {16, MEDIASUBTYPE_RGB555, {0x7C00, 0x03E0, 0x001F}},
      {8, MEDIASUBTYPE_RGB8, {}},
  };
  const SProposal& proposal = kProposals[position];
  *mt = AM_MEDIA_TYPE{};
  mt->majortype = MEDIATYPE_Video;
  mt->subtype = proposal.subtype;
  mt->formattype = FORMAT_VideoInfo;
  mt->bFixedSizeSamples = TRUE;
  mt->bTemporalCompression = FALSE;
  VIDEOINFOHEADER info;
  BITMAPINFOHEADER& header = info.bmiHeader;
  header.biSize = sizeof(BITMAPINFOHEADER);
  header.biWidth = kTeletextFrameWidth;
  header.biHeight = kProposedFrameHeight;
  header.biPlanes = 1;
  header.biBitCount = proposal.bits;
  header.biCompression = proposal.masks[0] ? kBiBitFields : BI_RGB;
  header.biClrUsed = proposal.bits == 8 ? 256 : 0;
  // Rows are rounded up to 4 bytes. At width 400, 24 bits give 1200 bytes a row and 1200 * 320 =
  // 384000 for the image.
  const DWORD stride = (kTeletextFrameWidth * proposal.bits / 8 + 3) & ~3u;
  header.biSizeImage = stride * kProposedFrameHeight;
  mt->lSampleSize = header.biSizeImage;
  mt->SetFormat(info, kVideoInfoSize);
  // The three masks follow the header directly, so the block SetFormat made must reach at least 12
  // bytes past kVideoInfoMasksAt.
  if (proposal.masks[0]) std::memcpy(mt->format.data() + kVideoInfoMasksAt, proposal.masks, sizeof proposal.masks);
  return S_OK;
}

// ---- samples ----------------------------------------------------------------------------------------

HRESULT CVBIInputPin::OnReceive(IMediaSample* sample) {
  std::lock_guard guard(m_lock);
  BYTE* data = nullptr;
  // A sample without data is passed over with S_OK, as a failed decode is below, so the stream
  // goes on.
  if (FAILED(sample->GetPointer(&data)) || !data) return S_OK;
  // Never past the buffer, whatever length the sample claims.
  const LONG length = std::clamp<LONG>(sample->GetActualDataLength(), 0, std::max<LONG>(sample->GetSize(), 0));
  bool decoded = false;
  HRESULT result = 1;
  if (m_control) result = m_control->Process(data, length, sample, &decoded);
  // A sample the sink failed, or one nobody took: the pin's own core, once.
  if (m_initialised && !decoded && result != S_OK) m_core.Decoder().Decode_VBI(data, static_cast<std::size_t>(length));
  // Both the sink and the core are finished by now; a sink that needs the bytes later must have
  // copied them during its callback.
  std::memset(data, 0, static_cast<std::size_t>(length));
  return S_OK;
}

// ---- the core's events ------------------------------------------------------------------------------

HRESULT CVBIInputPin::OnCoreEvent(DWORD eventId, WORD, std::uintptr_t first, std::uintptr_t second, LONG third) {
  switch (eventId) {
    case VBIDATA_EVENT_PAGE_DONE:
      if (first) OnPageDone(*reinterpret_cast<const tTextpage*>(first));
      break;
    case VBIDATA_EVENT_STATION:
      // `third` is the byte count of the record; one shorter than tVTS_TSP_STATION is not read.
      if (second && third >= static_cast<LONG>(sizeof(tVTS_TSP_STATION))) {
        m_owner->RaiseVbiEvent(kVbiEventStation, reinterpret_cast<const void*>(second), sizeof(tVTS_TSP_STATION));
      }
      break;
    default:
      break;
  }
  return S_OK;
}

void CVBIInputPin::OnPageDone(const tTextpage& page) {
  if (page.data) {
    // The rolling header is drawn when two consecutive headers agree.
    const BYTE* clock = page.data + kHeaderClockAt;
    // For headers A, B, B the second is only stored and the third is drawn, since it equals the
    // stored one.
    if (std::memcmp(clock, m_header, sizeof m_header) != 0) {
      std::memcpy(m_header, clock, sizeof m_header);
    } else if (!m_transparent.load()) {
      m_display.DSP_SetRow0(page.data, page.nationalOption, 0);
    }
  }
  if (page.magazine < 1 || page.magazine > 8 || page.page < 0) return;
  // Magazine 1 with page 0x00 gives 0x100, magazine 8 with page 0x99 gives 0x899, the same form
  // SetRequestedPage takes.
  const DWORD number = static_cast<DWORD>(page.magazine) << 8 | (static_cast<DWORD>(page.page) & 0xFF);
  if (!IsDecimalPage(number)) return;
  DWORD requested = number;
  // Clears the request only if it is still this page. A host asking for another page at the same
  // moment makes the exchange fail, and its request stays.
  if (m_requested.compare_exchange_strong(requested, 0)) {
    m_current.store(number);
    if (!m_transparent.load()) m_display.DSP_UpdateRow0(static_cast<int>(number), 0, 0);
  }
  if (number == m_current.load()) m_display.DSP_SetBuffer(&page, 1);
  // Loaded afresh, since `requested` may still hold the number just fulfilled. While a request is
  // open, row 0 is updated with it and the page passing by.
  requested = m_requested.load();
  if (requested != 0 && !m_transparent.load()) {
    m_display.DSP_UpdateRow0(static_cast<int>(requested), static_cast<int>(number), 1);
  }
}

// ---- what the control object uses -------------------------------------------------------------------

void CVBIInputPin::SetRequestedPage(DWORD page) {
  // The lower bound also keeps 0 out, which in m_requested means that no page is awaited.
  if (page >= 0x100 && page <= 0x899) m_requested.store(page);
}

HRESULT CVBIInputPin::SetDisplayMode(WORD mode) {
  DWORD colour = 0;
  if (mode == kModeTransparent) {
    m_display.DSP_BlankRow0();
    // While this is set, OnPageDone leaves row 0 alone, so the row blanked above is not drawn
    // again by arriving pages.
    m_transparent.store(true);
    colour = 0x80808000;
  } else {
    m_transparent.store(false);
  }
  return m_display.DSP_SetDisplayMode(mode, colour);
}

HRESULT CVBIInputPin::SendCallbackPair(CVBIDecoderControl& control) {
  TtxPageCallback function = nullptr;
  void* context = nullptr;
  if (m_display.DSP_GetCallbackPtrs(&function, &context) != S_OK) return E_FAIL;
  return control.ForwardData(VBIDATA_EVENT_RENDER_CALLBACKS, 0, reinterpret_cast<void*>(function), context, 4);
}

HRESULT CVBIInputPin::SendFormat(CVBIDecoderControl& control) {
  tVbiFormat format;
  {
    // Not the pin's m_lock: SetCallback calls this with the control's lock held, and the pin's
    // lock must come before that one.
    std::lock_guard formatGuard(m_formatLock);
    format = m_format;
  }
  return control.ForwardData(VBIDATA_EVENT_VBI_FORMAT, 0, nullptr, &format, sizeof format);
}

HRESULT CVBIInputPin::CoreDecode(const BYTE* data, std::size_t length) {
  std::lock_guard guard(m_lock);
  // Samples can still come in before Init or after Shutdown; they are answered with S_FALSE and
  // not decoded.
  if (!m_initialised) return S_FALSE;
  return m_core.Decoder().Decode_VBI(data, length);
}

bool CVBIInputPin::CoreNtscMode() {
  // Stays false if the decoder does not fill it in. No pin lock is taken here, as Process calls
  // this under the control's lock.
  bool on = false;
  m_core.Decoder().NTSC_GetMode(&on);
  return on;
}

HRESULT CVBIInputPin::CoreSetNtscMode(bool on) { return m_core.Decoder().NTSC_SetMode(on); }

HRESULT CVBIInputPin::CoreChannelChanged(bool final) {
  // Waits for a sample in work on another thread, so the decoder is not reset in the middle of it.
  std::lock_guard guard(m_lock);
  return m_core.Decoder().ChannelChanged(final);
}

HRESULT CVBIInputPin::CoreNtscChannelChanged() {
  std::lock_guard guard(m_lock);
  return m_core.Decoder().NTSC_ChannelChanged();
}

HRESULT CVBIInputPin::CoreXdsBlock(BYTE* block) { return m_core.Decoder().NTSC_GetXDSBlock(block); }

HRESULT CVBIInputPin::CoreStatus(tVTS_TSP_STATION* station) {
  std::lock_guard guard(m_lock);
  return m_core.Decoder().GetStatus(station);
}

HRESULT CVBIInputPin::CoreStationInformationChanged() { return m_core.Decoder().NTSC_StationInformationChanged(); }

HRESULT CVBIInputPin::CoreSendStationRecord() {
  std::lock_guard guard(m_lock);
  return m_core.Decoder().SendStationRecord();
}

// ---- frames -----------------------------------------------------------------------------------------

std::size_t CVBIInputPin::RenderFrame(BYTE* buffer, std::size_t bufferBytes, LONG width, LONG height, bool timerDue) {
  if (!buffer || width <= 0 || height == 0) return 0;
  // Stepped before the copy, so that this frame already shows the new flashing state.
  if (timerDue) m_display.DSP_Timer();
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  // |height| in 64 bits: the most negative height has no magnitude in 32.
  const std::size_t rows = static_cast<std::size_t>(std::llabs(static_cast<long long>(height)));
  const bool topDown = height < 0;
  // A short buffer gets whole rows only: at width 400 a row has 1600 bytes, so 160000 bytes hold
  // 100 of 300 rows.
  const std::size_t fitting = std::min(rows, bufferBytes / stride);
  const std::size_t pageColumns = std::min<std::size_t>(static_cast<std::size_t>(width), STtxCanvas::kWidth);
  // Held until the function returns, because the loop reads straight from the renderer's picture.
  auto lock = m_display.Lock();
  const STtxCanvas* picture = m_display.Picture();
  if (!picture) return 0;
  // Only the rows that fit: picture row y goes to buffer row y top-down,
  // to row |height| - 1 - y bottom-up.
  for (std::size_t target = 0; target < fitting; ++target) {
    // Bottom-up with 300 rows, buffer row 0 takes picture row 299 and buffer row 299 takes row 0.
    const std::size_t y = topDown ? target : rows - 1 - target;
    BYTE* out = buffer + target * stride;
    std::size_t done = 0;
    if (y < static_cast<std::size_t>(STtxCanvas::kHeight)) {
      done = pageColumns * 4;
      std::memcpy(out, picture->Bytes() + y * STtxCanvas::kWidth * 4, done);
    }
    // Blackens what lies right of the page, or the whole row when it is below the picture and
    // `done` is 0.
    std::memset(out + done, 0, stride - done);
  }
  return fitting * stride;
}
