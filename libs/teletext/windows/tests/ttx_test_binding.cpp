/*
 * Writes nearly every call down as a line of text, then hands it to the page store or the
 * renderer, or just answers with a fixed result. TT_Init ties the two together, and TT_DSP_Init
 * supplies the window that later messages are sent with, so it has to come before TT_DSP_DlgProc.
 * A click or key-up goes to the renderer, whose answer may become a TT_Navigate on the store, and
 * the store's pages come back to the renderer through the callback. The mode calls treat a zero
 * flag as a step to the next state and a nonzero one as a return to the normal state.
 */
#include "libs/teletext/windows/tests/ttx_test_binding.h"

#include <cstdarg>
#include <cstdio>

#include "platform/ui/window/messages.h"

CTestTtxCalls::CTestTtxCalls() = default;

// Works whether or not TT_Done ran. The store's callback leads into the renderer, and display,
// declared after store, is destroyed first, so both callback slots are emptied before the renderer
// is shut down.
CTestTtxCalls::~CTestTtxCalls() {
  store.SetCallback(nullptr, nullptr, false);
  store.SetCallback(nullptr, nullptr, true);
  display.DSP_Done(true);
  store.Reset(false, true);
}

void CTestTtxCalls::Record(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  // Text beyond 255 characters is cut off, not written past the buffer.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  calls.emplace_back(text);
}

std::vector<std::string> CTestTtxCalls::CallsOf(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const std::string& call : calls) {
    // A prefix ending in a comma matches one message exactly: "TT_DSP_DlgProc(0x5," does not take
    // in 0x50.
    if (call.compare(0, prefix.size(), prefix) == 0) out.push_back(call);
  }
  return out;
}

HRESULT CTestTtxCalls::TT_Init() {
  Record("TT_Init()");
  // A refused start is still recorded but connects nothing, so TT_Done would then answer E_FAIL.
  if (initResult < 0) return initResult;
  if (!initialised) {
    // The renderer's pair becomes the store's callback A; page 100 asked.
    TtxPageCallback function = nullptr;
    void* context = nullptr;
    display.DSP_GetCallbackPtrs(&function, &context);
    // Set before the navigation, so that the renderer is already listening when page 100 is asked
    // for. The store is called directly, which keeps this request out of the recorded calls.
    store.SetCallback(function, context, false);
    store.Navigate(0x100, kNavGoTo);
    initialised = true;
  }
  return S_OK;
}

// Undoes what TT_Init joined but keeps the store's pages, so a later TT_Init can start again on
// the same object.
HRESULT CTestTtxCalls::TT_Done() {
  Record("TT_Done()");
  if (!initialised) return E_FAIL;
  store.SetCallback(nullptr, nullptr, false);
  display.DSP_Done(true);
  initialised = false;
  return S_OK;
}

HRESULT CTestTtxCalls::TT_SetCallback(VBIDATA_EVENT_CALLBACK callback) {
  Record("TT_SetCallback(%s)", callback ? "set" : "null");
  userCallback = callback;
  return S_OK;
}

HRESULT CTestTtxCalls::TT_CallbackData(DWORD eventId, WORD channelId, tTextpage* page, void* data, int count) {
  // The pointers are printed as addresses, which differ between runs, so tests can compare only
  // the start of this line.
  Record("TT_CallbackData(0x%08X,%u,%p,%p,%d)", static_cast<unsigned>(eventId), channelId, static_cast<void*>(page),
         data, count);
  return S_OK;
}

HRESULT CTestTtxCalls::TT_GetStationName(char* buffer, int size) {
  Record("TT_GetStationName(%d)", size);
  return store.GetStationName(buffer, size);
}

HRESULT CTestTtxCalls::TT_SetMode(int mode) {
  Record("TT_SetMode(%d)", mode);
  return S_OK;
}

HRESULT CTestTtxCalls::TT_Navigate(int pageNumber, int command) {
  Record("TT_Navigate(0x%X,%d)", static_cast<unsigned>(pageNumber), command);
  return store.Navigate(pageNumber, command);
}

HRESULT CTestTtxCalls::TT_ChannelChanged() {
  Record("TT_ChannelChanged()");
  return S_OK;
}

HRESULT CTestTtxCalls::TT_PageSave(const char* fileName, int pageNumber, int value, int format) {
  // A null name is recorded as the word, since %s must not be given a null pointer, but the store
  // still receives the null.
  Record("TT_PageSave(%s,0x%X,%d,%d)", fileName ? fileName : "null", static_cast<unsigned>(pageNumber), value, format);
  return store.SavePage(fileName, pageNumber, value, format);
}

HRESULT CTestTtxCalls::TT_GetVtsStation(tVTS_TSP_STATION* station) {
  Record("TT_GetVtsStation()");
  (void)station;
  return S_OK;
}

HRESULT CTestTtxCalls::TT_DSP_Init(const RECT* frame, HWND window) {
  Record("TT_DSP_Init(%ld,%ld,%ld,%ld)", frame ? static_cast<long>(frame->left) : 0L,
         frame ? static_cast<long>(frame->top) : 0L, frame ? static_cast<long>(frame->right) : 0L,
         frame ? static_cast<long>(frame->bottom) : 0L);
  m_window = window;
  store.SetExportWindow(window);
  const HRESULT result = display.DSP_Init(window, 0);
  // Any answer other than S_OK counts as failure, S_FALSE included, and then the frame is not set.
  if (result != S_OK) return E_FAIL;
  if (frame) {
    display.DSP_SetFrame(frame->left, frame->top, frame->right, frame->bottom);
    // The size starts at 0,0 whatever the frame's position: a frame of 50,40,450,340 gives 400 by
    // 300.
    display.DSP_SetSize(0, 0, frame->right - frame->left, frame->bottom - frame->top);
  }
  return S_OK;
}

LRESULT CTestTtxCalls::TT_DSP_DlgProc(UINT message, WPARAM wParam, LPARAM lParam) {
  Record("TT_DSP_DlgProc(0x%X,0x%lX,0x%lX)", message, static_cast<unsigned long>(wParam),
         static_cast<unsigned long>(lParam));
  const LRESULT answer = display.DSP_DlgProc(m_window, message, wParam, lParam);
  // An answer from 0x100 up is a page number, so a click on a link to page 200 becomes
  // TT_Navigate(0x200,0). Smaller nonzero answers are navigation commands and go with page 0. In
  // both cases the navigation's result replaces the renderer's answer.
  if (message == WM_LBUTTONUP && answer >= 0x100) return TT_Navigate(static_cast<int>(answer), kNavGoTo);
  if (message == WM_LBUTTONUP && answer >= 1 && answer <= 0xFF) return TT_Navigate(0, static_cast<int>(answer));
  // A key-up below 0x100 (a digit more) navigates nowhere.
  if (message == WM_KEYUP && answer >= 0x100) return TT_Navigate(static_cast<int>(answer), kNavGoTo);
  return answer;
}

HRESULT CTestTtxCalls::TT_DSP_Transparent(int flag, DWORD key) {
  Record("TT_DSP_Transparent(%d,0x%08X)", flag, static_cast<unsigned>(key));
  // The condition is the whole "flag or bit set" part: a nonzero flag gives opaque, and zero
  // switches to whichever of the two is not showing.
  const WORD mode = flag || (display.DSP_GetDisplayMode() & kModeTransparent) ? kModeOpaque : kModeTransparent;
  return display.DSP_SetDisplayMode(mode, key);
}

HRESULT CTestTtxCalls::TT_DSP_Reveal(int flag) {
  Record("TT_DSP_Reveal(%d)", flag);
  const WORD mode = flag || (display.DSP_GetDisplayMode() & kModeReveal) ? kModeConceal : kModeReveal;
  return display.DSP_SetDisplayMode(mode, 0);
}

HRESULT CTestTtxCalls::TT_DSP_DoubleHeight(int flag) {
  Record("TT_DSP_DoubleHeight(%d)", flag);
  // Repeated calls with 0 go from normal size to upper half, lower half and back to normal; a
  // nonzero flag returns to normal at once. The step is counted here, so a size set through
  // TT_DSP_SetDisplayMode does not move it.
  m_doubleHeightStep = flag ? 0 : (m_doubleHeightStep + 1) % 3;
  const WORD modes[3] = {kModeNormalSize, kModeUpperHalf, kModeLowerHalf};
  return display.DSP_SetDisplayMode(modes[m_doubleHeightStep], 0);
}

HRESULT CTestTtxCalls::TT_DSP_Hold(bool flag) {
  Record("TT_DSP_Hold(%d)", flag ? 1 : 0);
  const WORD mode = flag || (display.DSP_GetDisplayMode() & kModeHoldShown) ? kModeHoldReleased : kModeHoldShown;
  // The store is told as well, so that its hold and the renderer's display mode change together.
  store.SetHold(mode == kModeHoldShown ? 1 : 0);
  return display.DSP_SetDisplayMode(mode, 0);
}

HRESULT CTestTtxCalls::TT_DSP_SetDisplayMode(WORD mode, DWORD value) {
  Record("TT_DSP_SetDisplayMode(0x%X,0x%08X)", mode, static_cast<unsigned>(value));
  if (mode == kModeHoldShown || mode == kModeHoldReleased) store.SetHold(mode == kModeHoldShown ? 1 : 0);
  if (mode == kCallbackSelectA || mode == kCallbackSelectB) store.SelectCallback(mode);
  // Modes the store has taken note of still go on to the renderer.
  return display.DSP_SetDisplayMode(mode, value);
}

// The window reference is left untouched, so the caller's pointer keeps the value it had.
HRESULT CTestTtxCalls::TT_EPG_Init(CWindow* parent, const RECT& rect, CWindow*&, bool flag) {
  Record("TT_EPG_Init(%s,%ld,%ld,%ld,%ld,%d)", parent ? "parent" : "null", static_cast<long>(rect.left),
         static_cast<long>(rect.top), static_cast<long>(rect.right), static_cast<long>(rect.bottom), flag ? 1 : 0);
  return S_OK;
}

HRESULT CTestTtxCalls::TT_EPG_Done() {
  Record("TT_EPG_Done()");
  return S_OK;
}

HRESULT CTestTtxCalls::BindWindow(CTeletextWnd* window, IGraphBuilder* graph) {
  boundWindow = window;
  // A plain pointer without AddRef: the graph's reference count stays as it was, and the pointer
  // must not be used once the graph is gone.
  boundGraph = graph;
  return S_OK;
}

HRESULT CTestTtxCalls::VBI_Decode(bool attach, bool second) {
  Record("VBI_Decode(%d,%d)", attach ? 1 : 0, second ? 1 : 0);
  // No decoder is attached here; S_FALSE still passes a SUCCEEDED check, unlike an error code.
  return S_FALSE;
}

HRESULT CTestTtxCalls::VBI_EnableData(bool enable, bool a, bool b, bool c) {
  Record("VBI_EnableData(%d,%d,%d,%d)", enable ? 1 : 0, a ? 1 : 0, b ? 1 : 0, c ? 1 : 0);
  return S_OK;
}
