#pragma once
// The filter's input pin "VBI Input": takes raw VBI samples of any type,
// offers each to the control object (and so to a registered sink) and
// decodes it with its own core otherwise; keeps the renderer that draws
// the requested page for the output pin.
//
// The core's page events (on the streaming thread): the rolling header is
// drawn once two consecutive headers agree; the requested page becomes
// current when it arrives, and every arrival of the current page redraws
// it; a page number with a hexadecimal digit is never shown.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "idl/vbi_decoder.h"
#include "libs/tv/vbidecoder/filter_core.h"
#include "libs/tv/vbidecoder/vt_display.h"
#include "platform/graph/base_filter.h"

class CVBIDecoderControl;
class CVBIDecoderFilter;

// The picture the input pin proposes upstream and the output's least size.
constexpr LONG kTeletextFrameWidth = 400;
constexpr LONG kTeletextFrameHeight = 300;
constexpr LONG kProposedFrameHeight = 320;

class CVBIInputPin final : public CBaseInputPin, private IFilterCoreEvents {
 public:
  explicit CVBIInputPin(CVBIDecoderFilter* filter);
  ~CVBIInputPin() override;

  // The core (its events to this pin) and the renderer without a window.
  HRESULT Init();
  // Sends the null callback pair to a sink, ends the core and the
  // renderer (under the pin's lock).
  void Shutdown();

  // Accepts every type; the VBI format from a VBI type's format block
  // (else only end line 1), to the core's clock and to a sink.
  HRESULT CheckMediaType(const AM_MEDIA_TYPE& mt) override;
  // 400 x 320 video: RGB32, RGB24, RGB565, RGB555, 8-bit; then
  // VFW_S_NO_MORE_ITEMS.
  HRESULT GetMediaType(int position, AM_MEDIA_TYPE* mt) override;

  // Set by the control object's SetInputPin.
  void SetControl(CVBIDecoderControl* control);

  // ---- what the control object uses ----
  // 0x100-0x899 becomes the requested page; others are ignored.
  void SetRequestedPage(DWORD page);
  // 0x20 (transparent) or 0x100 (opaque).
  HRESULT SetDisplayMode(WORD mode);
  // The renderer's callback pair (event 0x23035F16) and the VBI format
  // (event 0x23035F15) to the sink through the control object.
  HRESULT SendCallbackPair(CVBIDecoderControl& control);
  HRESULT SendFormat(CVBIDecoderControl& control);
  // The core, under the pin's lock.
  HRESULT CoreDecode(const BYTE* data, std::size_t length);
  bool CoreNtscMode();
  HRESULT CoreSetNtscMode(bool on);
  HRESULT CoreChannelChanged(bool final);
  HRESULT CoreNtscChannelChanged();
  HRESULT CoreXdsBlock(BYTE* block);
  HRESULT CoreStatus(tVTS_TSP_STATION* station);
  HRESULT CoreStationInformationChanged();
  HRESULT CoreSendStationRecord();

  // ---- what the output pin uses ----
  // One frame of `width` x |`height`| 32-bit pixels (bottom-up for a
  // positive height) into `buffer`: the page at the top left, black
  // elsewhere, copied under the renderer's lock and never past
  // `bufferBytes`. `timerDue` first steps the renderer's flashing. The
  // bytes of the frame written.
  std::size_t RenderFrame(BYTE* buffer, std::size_t bufferBytes, LONG width, LONG height, bool timerDue);

  // For tests: the renderer and the pages.
  sordane::CVTDisplay& Display() { return m_display; }
  DWORD RequestedPage() const { return m_requested.load(); }
  DWORD CurrentPage() const { return m_current.load(); }

 protected:
  HRESULT OnReceive(IMediaSample* sample) override;

 private:
  HRESULT OnCoreEvent(DWORD eventId, WORD channelId, std::uintptr_t first, std::uintptr_t second,
                      LONG third) override;
  void OnPageDone(const tTextpage& page);

  CVBIDecoderFilter* m_owner;
  std::recursive_mutex m_lock;  // Receive, the media type, the core, the control pointer
  CFilterCore m_core;
  sordane::CVTDisplay m_display;
  bool m_initialised = false;
  std::atomic<DWORD> m_requested{0x100};
  std::atomic<DWORD> m_current{0};
  BYTE m_header[28] = {};
  std::atomic<bool> m_transparent{false};
  std::mutex m_formatLock;
  tVbiFormat m_format{};
  CVBIDecoderControl* m_control = nullptr;
};
