/*
 * Takes teletext data from VBI buffers, data units and DVB streams into one decoder and spreads
 * what comes out. Decoder events return through OnDecoderEvent to CallbackData, which handles two
 * ids itself and gives the rest to the page store and, for one id range, to the host's callback.
 * Guide records go another way: the block decoder calls a static function that finds the engine
 * through g_guideOwner. The constructor sets that pointer and the event target before Start
 * initialises the decoder, and the destructor clears them after the decoder is done.
 */
#include "libs/teletext/ttx_engine.h"

#include <string>

#include "libs/teletext/guide/epg_mjd.h"
#include "libs/teletext/windows/epg_window.h"
#include "platform/ui/window/messages.h"
#include "platform/win/module_path.h"

namespace {

// Both ids lie below kUserEventFirst and CallbackData returns early for them, so neither reaches
// the store or the host.
constexpr DWORD kEventVbiFormat = 0x23035F15;
constexpr DWORD kEventRendererPair = 0x23035F16;
// Has no leading separator: the folder put in front must already end in one.
constexpr char kGuideFile[] = "db/EPGData.dat";

// The engine whose database takes the block decoder's records.
CTtxEngine* g_guideOwner = nullptr;

// The end of a programme: its start date with its stop time, the next day
// when the stop lies before the start.
DWORD ProgrammeEnd(DWORD start, WORD stop) {
  // The high word is the day, the low word the time with the hour in its upper byte. A start of
  // 0xE0A12330 with stop 0x0015 first gives 0xE0A10015; as 0x0015 is less than 0x2330, one day is
  // added: 0xE0A20015. A stop equal to the start stays on the same day.
  DWORD end = (start & 0xFFFF0000u) | stop;
  if (stop < static_cast<WORD>(start)) end += 0x10000u;
  return end;
}

}  // namespace

// The decoder receives references to the channels, clock and block decoder, so these must stay
// declared before it in the class. The DVB input only stores its reference to the engine that is
// still being built.
CTtxEngine::CTtxEngine()
    : m_decoder(m_channels, m_clock, m_blockDecoder), m_dvb(*this) {
  g_guideOwner = this;
  SetDecoderEventTarget(this);
}

CTtxEngine::~CTtxEngine() {
  // Stop repeats the guide and display steps. The second EPG_Done finds a null window pointer, and
  // deleting null does nothing.
  EPG_Done();
  m_display.DSP_Done(true);
  Stop();
  // The decoder stops its clock and watchdog before the events have no
  // target any more.
  m_decoder.Done();
  SetDecoderEventTarget(nullptr);
  // A later engine may have taken the pointer over, and its records must keep flowing.
  if (g_guideOwner == this) g_guideOwner = nullptr;
}

// ---- life ----------------------------------------------------------------------------------------

HRESULT CTtxEngine::Start() {
  TtxPageCallback function = nullptr;
  void* context = nullptr;
  m_display.DSP_GetCallbackPtrs(&function, &context);
  // The pair is in place before the decoder starts, so the first page events already find a
  // renderer. False selects the store's first pair; CallbackData passes true for the second.
  m_store.SetCallback(function, context, false);
  const HRESULT result = m_decoder.Init(&ForwardDecoderEvent);
  // Page numbers carry their decimal digits as hex digits, so 0x100 is page 100. A positive result
  // counts as success here and still asks for the page.
  if (result >= 0) m_store.Navigate(0x100, kNavGoTo);
  return result;
}

HRESULT CTtxEngine::Stop() {
  // The host's callback goes first, so events raised by the steps below find none to call. The
  // decoder itself stays initialised; its Done belongs to the destructor.
  m_callback.store(nullptr);
  m_store.SetCallback(nullptr, nullptr, false);
  EPG_Done();
  m_display.DSP_Done(true);
  return S_OK;
}

// ---- events ------------------------------------------------------------------------------------

HRESULT CTtxEngine::CallbackData(DWORD eventId, WORD channelId, std::uintptr_t p, std::uintptr_t q, LONG n) {
  if (eventId == kEventRendererPair) {
    m_store.SetCallback(reinterpret_cast<TtxPageCallback>(p), reinterpret_cast<void*>(q), true);
    return S_OK;
  }
  if (eventId == kEventVbiFormat) return SetVbiFormat(reinterpret_cast<const tVbiFormat*>(q));
  // The store handles the event before the host hears of it, and its answer is what the caller
  // gets; the host's own result is dropped.
  const HRESULT result = m_store.OnEvent(eventId, channelId, p, q, n);
  // Loaded once into a local, so the test and the call use the same pointer even if SetCallback or
  // Stop changes the member in between.
  const VBIDATA_EVENT_CALLBACK callback = m_callback.load();
  if (callback && eventId >= kUserEventFirst && eventId <= kUserEventLast) callback(eventId, channelId, p, q, n);
  return result;
}

HRESULT CTtxEngine::OnDecoderEvent(DWORD eventId, WORD channelId, std::uintptr_t first, std::uintptr_t second,
                                   LONG third) {
  return CallbackData(eventId, channelId, first, second, third);
}

HRESULT CTtxEngine::SetCallback(VBIDATA_EVENT_CALLBACK callback) {
  m_callback.store(callback);
  return S_OK;
}

// ---- decoding ----------------------------------------------------------------------------------

HRESULT CTtxEngine::DecodeVBI(const BYTE* data, std::size_t size) {
  // A null buffer, or one shorter than a single data unit, counts as nothing to do and not as an
  // error.
  if (!data || size < kDataUnitBytes) return S_OK;
  return m_decoder.Decode_VBI(data, size);
}

HRESULT CTtxEngine::DecodeData(const BYTE* data, WORD count, std::size_t size, BYTE kind) {
  if (!data || size == 0) return S_OK;
  return m_decoder.DecodeData(data, count, size, kind);
}

HRESULT CTtxEngine::DVB_DecodeTS(const BYTE* packet, std::size_t length) { return m_dvb.DecodeTS(packet, length); }

HRESULT CTtxEngine::DVB_DecodePS(const BYTE* data, std::size_t length, DWORD pid) {
  return m_dvb.DecodePS(data, length, pid);
}

HRESULT CTtxEngine::DVB_SetPID(DWORD pid) { return m_dvb.SetPID(pid); }

HRESULT CTtxEngine::SetVbiFormat(const tVbiFormat* format) { return m_clock.SYNCH_SetVbiFormat(format); }

HRESULT CTtxEngine::SetMode(int mode) { return m_decoder.NTSC_SetMode(mode != 0); }

HRESULT CTtxEngine::ChannelChanged() {
  // The decoder drops the old channel before the store closes its page and asks for page 100
  // again. The results of the three steps are not passed on.
  m_decoder.ChannelChanged(false);
  m_store.DB_PageDone();
  m_store.Navigate(0x100, kNavGoTo);
  return S_OK;
}

HRESULT CTtxEngine::CDvbInput::PESComplete(const BYTE* pes, std::size_t length) {
  // A null packet tells only the decoder of a channel change. Unlike the engine's ChannelChanged,
  // it leaves the store's page and navigation alone.
  if (!pes) return m_engine.m_decoder.ChannelChanged(false);
  return m_engine.m_decoder.DecodePES(pes, length);
}

HRESULT CTtxEngine::CDvbInput::DecodeTS(const BYTE* packet, std::size_t length) {
  m_engine.OpenGuideForDvb();
  return CDVBTeletextDecoder::DecodeTS(packet, length);
}

HRESULT CTtxEngine::CDvbInput::DecodePS(const BYTE* data, std::size_t length, DWORD pid) {
  m_engine.OpenGuideForDvb();
  return CDVBTeletextDecoder::DecodePS(data, length, pid);
}

void CTtxEngine::OpenGuideForDvb() {
  if (m_guideOpenedForDvb) return;
  // Set before the attempt, so a guide that cannot be opened is not tried again with each packet.
  m_guideOpenedForDvb = true;
  EPG_InitFromProgramFolder();
}

// ---- queries -----------------------------------------------------------------------------------

HRESULT CTtxEngine::GetStationName(char* buffer, int size) {
  // E_INVALIDARG is the one answer that moves on to the store's name; any other result, failures
  // included, is final.
  const HRESULT result = m_decoder.NTSC_GetProgramName(buffer, size);
  if (result != E_INVALIDARG) return result;
  // The store's name: the size's low byte counts.
  return m_store.GetStationName(buffer, size & 0xFF);
}

HRESULT CTtxEngine::GetNTSCData(BYTE* buffer) {
  if (!buffer) return E_FAIL;
  return m_decoder.NTSC_GetXDSBlock(buffer);
}

HRESULT CTtxEngine::GetVtsStation(tVTS_TSP_STATION* station) {
  m_decoder.GetStatus(station);
  if (station) m_store.GetFlags(station->flags);
  return S_OK;
}

HRESULT CTtxEngine::GetSubtitles(tSubtitlePages*& pages) {
  // Cleared first, so the caller holds null if the store sets nothing.
  pages = nullptr;
  return m_store.GetSubtitleLists(&pages);
}

HRESULT CTtxEngine::PageSave(const char* fileName, int pageNumber, int value, int format) {
  // S_FALSE passes a SUCCEEDED test, so a caller must compare with S_OK to notice the null name.
  if (!fileName) return S_FALSE;
  return m_store.SavePage(fileName, pageNumber, value, format);
}

// ---- display -----------------------------------------------------------------------------------

HRESULT CTtxEngine::DSP_Init(const RECT* frame, HWND window) {
  // Kept for DSP_DlgProc, which gets no window handle of its own.
  m_window = window;
  m_store.SetExportWindow(window);
  if (m_display.DSP_Init(window, 0) != S_OK) return E_FAIL;
  if (frame) {
    // The frame takes the edges as given, the size starts at the origin: a frame of 10, 20, 330,
    // 260 gives a size of 0, 0, 320, 240. Without a frame neither is set.
    m_display.DSP_SetFrame(frame->left, frame->top, frame->right, frame->bottom);
    m_display.DSP_SetSize(0, 0, frame->right - frame->left, frame->bottom - frame->top);
  }
  return S_OK;
}

HRESULT CTtxEngine::DSP_Done() { return m_display.DSP_Done(true); }

LRESULT CTtxEngine::DSP_DlgProc(UINT message, WPARAM wParam, LPARAM lParam) {
  const LRESULT answer = m_display.DSP_DlgProc(m_window, message, wParam, lParam);
  // On a button or key release the display's answer can be a request: 0x100 and above is a page to
  // go to, and after a click 1 to 0xFF is a navigation command. Navigate's result then replaces
  // the answer; otherwise it goes back unchanged.
  if (message == WM_LBUTTONUP || message == WM_KEYUP) {
    if (answer >= 0x100) return Navigate(static_cast<int>(answer), kNavGoTo);
    // A link's command (next or previous page) comes from a click only: a
    // key-up answers 1 for a digit typed without completing a number.
    if (message == WM_LBUTTONUP && answer >= 1 && answer <= 0xFF) return Navigate(0, static_cast<int>(answer));
  }
  return answer;
}

HRESULT CTtxEngine::Navigate(int pageNumber, int command) { return m_store.Navigate(pageNumber, command); }

HRESULT CTtxEngine::DSP_DoubleHeight(int flag) {
  // Successive calls with 0 step through upper half, lower half and normal size; a non-zero flag
  // goes straight back to normal.
  m_doubleHeightStep = flag ? 0 : (m_doubleHeightStep + 1) % 3;
  static constexpr WORD kModes[3] = {kModeNormalSize, kModeUpperHalf, kModeLowerHalf};
  return DSP_SetDisplayMode(kModes[m_doubleHeightStep], 0);
}

HRESULT CTtxEngine::DSP_Reveal(int flag) {
  // The whole "or" is the condition of the choice: a non-zero flag, or text already revealed,
  // conceals. DSP_Transparent and DSP_Hold toggle in the same way.
  const WORD mode = flag || (m_display.DSP_GetDisplayMode() & kModeReveal) ? kModeConceal : kModeReveal;
  return DSP_SetDisplayMode(mode, 0);
}

HRESULT CTtxEngine::DSP_Transparent(int flag, DWORD key) {
  const WORD mode = flag || (m_display.DSP_GetDisplayMode() & kModeTransparent) ? kModeOpaque : kModeTransparent;
  return DSP_SetDisplayMode(mode, key);
}

HRESULT CTtxEngine::DSP_Hold(bool flag) {
  const WORD mode = flag || (m_display.DSP_GetDisplayMode() & kModeHoldShown) ? kModeHoldReleased : kModeHoldShown;
  return DSP_SetDisplayMode(mode, 0);
}

HRESULT CTtxEngine::DSP_SetDisplayMode(WORD mode, DWORD value) {
  // Hold and callback choice concern the store as well as the display. Setting these modes on
  // m_display directly would leave the store behind.
  if (mode == kModeHoldShown || mode == kModeHoldReleased) m_store.SetHold(mode);
  if (mode == kCallbackSelectA || mode == kCallbackSelectB) m_store.SelectCallback(mode);
  return m_display.DSP_SetDisplayMode(mode, value);
}

// ---- programme guide ---------------------------------------------------------------------------

HRESULT CTtxEngine::GuideRecord(DWORD code, DWORD identifier, DWORD zero, std::uintptr_t record, DWORD value) {
  // The block decoder takes a plain function without an object, so the engine comes from the
  // global; with none alive the record is refused.
  CTtxEngine* engine = g_guideOwner;
  if (!engine) return E_FAIL;
  return engine->m_guide.OnRecord(code, identifier, zero, record, value);
}

HRESULT CTtxEngine::EPG_InitFromProgramFolder() {
  std::string folder = GetProgramFolder();
  folder = folder.empty() ? std::string("./") : folder + "/";
  const HRESULT result = m_guide.Init(0, (folder + kGuideFile).c_str(), nullptr, 0);
  // Positive success codes become S_OK; failures pass through.
  return result < 0 ? result : S_OK;
}

// The window reference and the flag are not used, so the caller's pointer stays as it was. An
// existing grid ends the call with S_FALSE before the database is touched.
HRESULT CTtxEngine::EPG_Init(CWindow* parent, const RECT& rect, CWindow*&, bool) {
  if (m_guideWindow) return S_FALSE;
  std::string folder;
  if (GetTeletextFolder(folder) != S_OK) return E_FAIL;
  if (folder.empty()) folder = "./";
  const std::uintptr_t owner = parent ? reinterpret_cast<std::uintptr_t>(parent->GetSafeHwnd()) : 0;
  if (m_guide.Init(owner, (folder + kGuideFile).c_str(), nullptr, 0) < 0) return E_FAIL;
  // Armed only after the database is open, so the first record finds it ready.
  const HRESULT armed = m_blockDecoder.SetCallback(&GuideRecord, owner);
  if (armed < 0) return armed;
  m_decoder.NTSC_SetMode(false);
  if (!parent) return armed;
  auto window = std::make_unique<CEPGWindow>(&m_guide);
  const SEpgWindowTexts texts{"EPG Programming Information", "The Info Window", "The Time Bar",
                              "Guide Navigation", "No Information", "Display suppressed"};
  // A grid that cannot be created is deleted by the unique_ptr, while the guide goes on collecting
  // records without it.
  if (!window->Create(rect, parent, texts)) return armed;
  // From here the raw member owns the grid and EPG_Done deletes it, even if attaching the database
  // fails.
  m_guideWindow = window.release();
  return m_guideWindow->AttachDatabase();
}

HRESULT CTtxEngine::EPG_Done() {
  m_guide.Done(true);
  delete m_guideWindow;
  // Nulled so that EPG_Init can make a new grid and the setters below see that there is none.
  m_guideWindow = nullptr;
  return S_OK;
}

HRESULT CTtxEngine::EPG_Process(WORD value, DWORD kind, void* record) {
  if (!record) return E_FAIL;
  if (kind != kGuideApplicationInfo && kind != kGuideProgrammeInfo && kind != kGuideStationTime &&
      kind != kGuideShortTime) {
    return E_FAIL;
  }
  return m_guide.Process(value, kind, reinterpret_cast<std::uintptr_t>(record));
}

HRESULT CTtxEngine::EPG_DateOf(DWORD word, int out[6]) {
  if (!out) return S_FALSE;
  CEPGMJD time(word);
  out[0] = time.GetDay();
  out[1] = time.GetMonth();
  out[2] = time.GetYear(true);
  out[3] = time.GetHours();
  out[4] = time.GetMinutes();
  out[5] = 0;
  return S_OK;
}

DWORD CTtxEngine::PackedDateOf(DWORD endWord) {
  const DWORD day = endWord >> 16;
  // The cache starts at 0xFFFFFFFF, which no 16-bit day can equal, so the first call converts.
  if (day != m_cachedDay) {
    int parts[6] = {};
    EPG_DateOf(endWord & 0xFFFF0000u, parts);
    m_cachedDay = day;
    // Year, month and day as plain numbers, highest first, so a later date is a larger value: 15
    // March of year 24 is 0x0018030F.
    m_cachedDate = (static_cast<DWORD>(parts[2]) << 16) | (static_cast<DWORD>(parts[1]) << 8) |
                   static_cast<DWORD>(parts[0]);
  }
  return m_cachedDate;
}

std::uintptr_t CTtxEngine::EPG_GetData(DWORD kind, DWORD station, DWORD date, DWORD time) {
  // Held over the whole walk, since the first and next queries must see the same list.
  CEPGDatabase::ReadGuard guard(m_guide);
  std::uintptr_t item = m_guide.Query(kind, station);
  if (!item || kind != kGuideQueryFirstPI || date == 0) return item;
  DWORD year = date >> 16;
  // Brings a full year to the two digits that PackedDateOf gives: 2024 becomes 24, and 24 stays
  // 24.
  if (year > 1900) year -= 2000;
  const DWORD key = (year << 16) | (date & 0xFFFF);
  // The asked time holds plain numbers, 0x142D for 20:45, while the programme's bytes need
  // Digits2Val before they can be compared.
  const int hour = static_cast<int>((time >> 8) & 0xFF);
  const int minute = static_cast<int>(time & 0xFF);
  while (item) {
    const tPI* pi = reinterpret_cast<const tPI*>(item);
    const DWORD end = ProgrammeEnd(pi->start, pi->stop);
    const int endHour = CEPGMJD::Digits2Val(static_cast<BYTE>(end >> 8));
    const int endMinute = CEPGMJD::Digits2Val(static_cast<BYTE>(end));
    // A programme ending on a later day than asked qualifies whatever its
    // end time; on the asked day its end must not lie before the asked time.
    const DWORD endDate = PackedDateOf(end);
    // Asked for 20:45, a programme ending at 20:45 that day still matches; one ending at 20:44 is
    // passed over.
    if (endDate > key || (endDate == key && (endHour > hour || (endHour == hour && endMinute >= minute)))) {
      return item;
    }
    item = m_guide.Query(kGuideQueryNextPI, station);
  }
  return 0;
}

HRESULT CTtxEngine::EPG_SetFonts(int kind, int points, const char* face) {
  // This and the two setters below reach the grid window directly, so they fail before EPG_Init
  // has made one and after EPG_Done.
  if (!m_guideWindow) return E_FAIL;
  return m_guideWindow->SetFonts(kind, points, face);
}

HRESULT CTtxEngine::EPG_SetNavigationButtons(int a, int b, int c, int d, int e, int f, int g) {
  if (!m_guideWindow) return E_FAIL;
  return m_guideWindow->SetNavigationButtons(a, b, c, d, e, f, g);
}

HRESULT CTtxEngine::EPG_SetParameters(int a, int b, int c, int d, int e, int f, int g, int h, int i) {
  if (!m_guideWindow) return E_FAIL;
  m_guideWindow->SetParameters(a, b, c, d, e, f, g, h, i);
  return S_OK;
}
