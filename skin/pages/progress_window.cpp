#include "skin/pages/progress_window.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <utility>

#include "imaging/core/my_error.h"
#include "imaging/display/ddraw_display.h"
#include "imaging/display/font_text.h"
#include "imaging/display/gdi_bridge.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_copy.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/display/display_types.h"
#include "platform/ui/window/window.h"
#include "platform/win/message_box.h"
#include "skin/package/skin_requests.h"
#include "skin/pages/skin_resources.h"

namespace {

// The progress window's own messages (it is their only receiver; they carry
// no heap payload). Worker threads reach the window through them.
constexpr UINT kMsgSetPos = WM_APP + 0x310;          // wParam current, lParam total
constexpr UINT kMsgSetCaption = WM_APP + 0x311;      // wParam redraw; text queued in the state
constexpr UINT kMsgSetCaptionId = WM_APP + 0x312;    // wParam string id, lParam redraw
constexpr UINT kMsgSetQuestionId = WM_APP + 0x313;   // wParam string id
constexpr UINT kMsgRedraw = WM_APP + 0x314;
constexpr UINT kMsgReset = WM_APP + 0x315;           // caption queued in the state
constexpr UINT kMsgConfirmCancel = WM_APP + 0x316;   // lParam: const char* question or 0 (sent)

// Positions set on the UI thread are shown at most this often: each paint
// also repaints the owner, and a loop over many quick items would spend more
// time painting than working. The last position is always shown at once.
constexpr std::chrono::milliseconds kPositionPaintInterval{40};
constexpr UINT_PTR kPositionPaintTimer = 1;

// Texts of the progress window hold at most 260 bytes with the terminator.
constexpr std::size_t kProgressTextBytes = 259;

bool OnUiThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

// The one progress window of the process.
std::mutex& ActiveMutex() {
  static std::mutex mutex;
  return mutex;
}
CProgressWindow::State* g_active = nullptr;

}  // namespace

// ---- the window ------------------------------------------------------------------------------

class CProgressWnd : public CWindow {
 public:
  explicit CProgressWnd(CProgressWindow::State& state) : m_state(state) {}
  ~CProgressWnd() override { DestroyWindow(); }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  void OnPaint(CDC& dc) override;
  void OnClose() override {}  // the user cannot close the progress window
  void OnTimer(UINT_PTR id) override;

 private:
  CProgressWindow::State& m_state;
};

struct CProgressWindow::State {
  HWND owner = nullptr;
  std::unique_ptr<CProgressWnd> window;
  // The window's handle as created, for other threads (which must not
  // touch the window object); posting to it once the window is gone is
  // refused by the window layer.
  HWND hwnd = nullptr;
  std::unique_ptr<CImageBuffer> normal;
  std::unique_ptr<CImageBuffer> highlight;
  std::unique_ptr<CImageBuffer> composed;
  std::unique_ptr<CDDrawDisplay> display;
  std::string caption;
  std::string question;
  std::string label;
  LOGFONT font{};
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  DWORD current = 0;
  DWORD total = 0;
  DWORD drawnWidth = 0;
  int lastPos = -1;
  // When the window was last painted; a position set before the interval
  // has passed is shown by the paint timer.
  std::chrono::steady_clock::time_point paintedAt{};
  bool paintTimer = false;
  // The picture lags the label until the next paint: the bar's width to
  // draw and whether anything is to be drawn.
  DWORD pixelBar = 0;
  bool pixelsDue = false;
  std::atomic<bool> cancel{false};
  // Texts handed over by other threads, taken in order by the messages.
  std::mutex pendingMutex;
  std::deque<std::string> pendingTexts;

  void LoadImages() {
    normal = LoadSkinImage(kProgressNormalPicture);
    highlight = LoadSkinImage(kProgressHighlightPicture);
    composed = LoadSkinImage(kProgressNormalPicture);
  }

  void PushText(std::string text) {
    std::lock_guard lock(pendingMutex);
    pendingTexts.push_back(std::move(text));
  }
  std::string PopText() {
    std::lock_guard lock(pendingMutex);
    if (pendingTexts.empty()) return {};
    std::string text = std::move(pendingTexts.front());
    pendingTexts.pop_front();
    return text;
  }

  void DrawLabel() {
    if (composed) DrawTextOnImage(*composed, kProgressLabelX, kProgressLabelY, label, font, 0, display.get());
  }

  // Brings the label and the bar's width up to date with current and total;
  // the picture follows at the next paint (DrawPixels), so that positions
  // no one sees cost no drawing.
  void Compose() {
    if (!highlight) return;
    const DWORD highlightWidth = static_cast<DWORD>(highlight->GetWidth());
    if (total != 0) {
      // In 64 bits: current (at most total) times the width cannot wrap.
      const DWORD filled = highlightWidth == 0
                               ? 0
                               : static_cast<DWORD>(std::uint64_t{current} * highlightWidth / total);
      if (std::uint64_t{filled} >= std::uint64_t{drawnWidth} + 1) {
        const auto percent = static_cast<int>(std::uint64_t{filled} * 100 / highlightWidth);
        pixelBar = percent > 0 ? filled : 0;
        label = caption + ":" + std::to_string(percent) + "%";
        pixelsDue = true;
        drawnWidth = filled;
      }
      if (filled == 0) {
        pixelBar = 0;
        label = caption + ":0%";
        pixelsDue = true;
        drawnWidth = 0;
      }
    } else if (!caption.empty()) {
      pixelBar = 0;
      label = caption;
      pixelsDue = true;
    }
  }

  // The normal picture with the bar's filled part of the highlight and the
  // label, when Compose changed them since the last drawing.
  void DrawPixels() {
    if (!pixelsDue) return;
    pixelsDue = false;
    if (composed && normal) CopyImageData(*composed, *normal);
    if (pixelBar > 0 && composed && highlight) {
      std::unique_ptr<CBaseImage> part =
          CropImage(*highlight, 0, 0, static_cast<int>(pixelBar), highlight->GetHeight());
      if (part) BlitImageAt(*composed, kProgressBarX, kProgressBarY, *part, nullptr);
    }
    DrawLabel();
  }

  void Present(CDC& dc) {
    if (!highlight || !window) return;
    DrawPixels();
    RECT client;
    window->GetClientRect(&client);
    DrawImageCentered(composed.get(), dc, client.right, client.bottom, 0);
  }

  // Draws the bar now, not at the next paint.
  void RedrawNow() {
    Compose();
    if (window && window->GetSafeHwnd()) {
      window->Invalidate(FALSE);
      window->UpdateWindow();
    }
  }

  // Draws the bar now when the last paint is older than the interval or the
  // position is the last one; else once the interval has passed.
  void RedrawPosition() {
    if (!window || window->GetSafeHwnd() == nullptr) {
      Compose();
      return;
    }
    const auto since = std::chrono::steady_clock::now() - paintedAt;
    if (current >= total || since >= kPositionPaintInterval) {
      StopPaintTimer();
      RedrawNow();
      return;
    }
    Compose();
    if (!paintTimer) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(kPositionPaintInterval - since);
      paintTimer = window->SetTimer(kPositionPaintTimer, static_cast<UINT>(std::max<long long>(10, left.count()))) != 0;
    }
  }

  void StopPaintTimer() {
    if (paintTimer && window) window->KillTimer(kPositionPaintTimer);
    paintTimer = false;
  }

  // ---- the operations on the UI thread ----
  BOOL SetPosOnUi(int& lastPosition, DWORD newCurrent, DWORD newTotal) {
    if (cancel.load()) {
      lastPosition = static_cast<int>(newCurrent);
      total = newTotal;
      return FALSE;
    }
    if (static_cast<int>(newCurrent) == lastPosition) return TRUE;
    lastPosition = static_cast<int>(newCurrent);
    if (newCurrent > newTotal) newCurrent = newTotal;
    current = newCurrent;
    total = newTotal;
    RedrawPosition();
    return TRUE;
  }

  void SetCaptionOnUi(const std::string& text, bool redraw) {
    if (!text.empty()) caption = CutText(text, kProgressTextBytes);
    if (redraw) {
      drawnWidth = 0;
      lastPos = -1;
      RedrawNow();
    }
  }

  void ResetOnUi(const std::string& newCaption) {
    if (!newCaption.empty()) caption = CutText(newCaption, kProgressTextBytes);
    normal.reset();
    highlight.reset();
    composed.reset();
    LoadImages();
    cancel.store(false);
    current = 0;
    total = 0;
    drawnWidth = 0;
    lastPos = -1;
    pixelBar = 0;
    pixelsDue = false;
  }

  BOOL ConfirmCancelOnUi(const char* newQuestion) {
    if (newQuestion) question = CutText(newQuestion, kProgressTextBytes);
    const HWND parent = window ? window->GetSafeHwnd() : nullptr;
    if (MessageBox(parent, question, kProgressMessageCaption, MB_YESNO | MB_ICONEXCLAMATION) == IDYES) {
      return TRUE;
    }
    cancel.store(false);
    if (CWindow* ownerWindow = CWindow::FromHandle(owner)) {
      ownerWindow->UpdateWindow();
      ::PumpMessages();
    }
    return FALSE;
  }
};

LRESULT CProgressWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      m_state.current = 0;
      m_state.total = 0;
      m_state.drawnWidth = 0;
      m_state.cancel.store(false);
      break;
    case WM_DESTROY: m_state.cancel.store(true); break;
    case WM_CLOSE: return 0;
    case WM_KEYDOWN:
      if (wParam == VK_ESCAPE) m_state.cancel.store(true);
      break;
    case kMsgSetPos:
      m_state.SetPosOnUi(m_state.lastPos, static_cast<DWORD>(wParam), static_cast<DWORD>(lParam));
      return 0;
    case kMsgSetCaption: m_state.SetCaptionOnUi(m_state.PopText(), wParam != 0); return 0;
    case kMsgSetCaptionId:
      m_state.SetCaptionOnUi(LoadSkinText(static_cast<UINT>(wParam)), lParam != 0);
      return 0;
    case kMsgSetQuestionId:
      m_state.question = CutText(LoadSkinText(static_cast<UINT>(wParam)), kProgressTextBytes);
      return 0;
    case kMsgRedraw: m_state.RedrawNow(); return 0;
    case kMsgReset: m_state.ResetOnUi(m_state.PopText()); return 0;
    case kMsgConfirmCancel: return m_state.ConfirmCancelOnUi(reinterpret_cast<const char*>(lParam));
    default: break;
  }
  return CWindow::WindowProc(message, wParam, lParam);
}

void CProgressWnd::OnTimer(UINT_PTR id) {
  if (id != kPositionPaintTimer) {
    CWindow::OnTimer(id);
    return;
  }
  m_state.StopPaintTimer();
  m_state.RedrawNow();
}

void CProgressWnd::OnPaint(CDC& dc) {
  m_state.paintedAt = std::chrono::steady_clock::now();
  m_state.Compose();
  m_state.Present(dc);
  // The owner is repainted at once too: the UI thread is busy with the
  // long operation and would not get to it otherwise.
  if (CWindow* ownerWindow = CWindow::FromHandle(m_state.owner)) ownerWindow->UpdateWindow();
}

// ---- CProgressWindow --------------------------------------------------------------------------

CProgressWindow::CProgressWindow(HWND owner) {
  if (!OnUiThread()) return;
  {
    std::lock_guard lock(ActiveMutex());
    if (g_active) return;  // one at a time: this object stays inert
    m_state = std::make_unique<State>();
    g_active = m_state.get();
  }
  State& state = *m_state;
  state.owner = owner;
  state.LoadImages();
  InitLogFont(&state.font, -12, 0, DEFAULT_CHARSET, 0, 0, CLEARTYPE_NATURAL_QUALITY, 0, nullptr);
  try {
    state.display = std::make_unique<CDDrawDisplay>(nullptr, DDSCL_NORMAL);
  } catch (const EMyError&) {
    state.display.reset();  // the label is then rendered without a display
  }

  // Centred over the main window (the top of the owner chain) or the screen.
  state.width = state.normal ? state.normal->GetWidth() : 0;
  state.height = state.normal ? state.normal->GetHeight() : 0;
  CWindow* ownerWindow = CWindow::FromHandle(owner);
  CWindow* mainWindow = ownerWindow;
  while (mainWindow && mainWindow->GetParent()) mainWindow = mainWindow->GetParent();
  RECT area{};
  if (mainWindow) {
    mainWindow->GetWindowRect(&area);
  } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect geometry = screen->geometry();
    area = RECT{geometry.left(), geometry.top(), geometry.left() + geometry.width(),
                geometry.top() + geometry.height()};
  }
  state.x = area.left + (area.Width() - state.width) / 2;
  state.y = area.top + (area.Height() - state.height) / 2;

  state.window = std::make_unique<CProgressWnd>(state);
  const RECT rect{state.x, state.y, state.x + state.width, state.y + state.height};
  state.window->Create(ownerWindow, WS_POPUP | WS_VISIBLE | WS_TABSTOP, rect);
  state.hwnd = state.window->GetSafeHwnd();
  if (ownerWindow && ownerWindow->IsWindowEnabled()) ownerWindow->EnableWindow(FALSE);
  if (QWidget* widget = state.window->GetWidget(); widget && !widget->isEnabled()) {
    // A disabled owner disables its owned windows too; this one stays live.
    widget->setEnabled(true);
  }
  state.window->SetCapture();
  state.window->SetFocus();
  state.window->SetCursor(IDC_WAIT);
}

CProgressWindow::~CProgressWindow() {
  if (!m_state) return;
  State& state = *m_state;
  if (GetCapture() == state.window.get()) ReleaseCapture();
  if (state.window && state.window->GetSafeHwnd()) {
    state.window->SetCursor(IDC_ARROW);
    if (CWindow* ownerWindow = CWindow::FromHandle(state.owner)) {
      if (!ownerWindow->IsWindowEnabled()) ownerWindow->EnableWindow(TRUE);
      ownerWindow->SetFocus();
    }
    state.window->DestroyWindow();
  }
  state.window.reset();
  state.normal.reset();
  state.highlight.reset();
  state.composed.reset();
  state.display.reset();
  std::lock_guard lock(ActiveMutex());
  if (g_active == m_state.get()) g_active = nullptr;
}

bool CProgressWindow::Exists() {
  std::lock_guard lock(ActiveMutex());
  return g_active != nullptr;
}

BOOL CProgressWindow::SetPos(DWORD current, DWORD total) {
  if (!m_state) return TRUE;
  State& state = *m_state;
  if (!OnUiThread()) {
    const bool cancelled = state.cancel.load();
    ::PostMessage(state.hwnd, kMsgSetPos, current, static_cast<LPARAM>(total));
    return cancelled ? FALSE : TRUE;
  }
  PumpMessages();
  return state.SetPosOnUi(state.lastPos, current, total);
}

BOOL CProgressWindow::Reset(std::string_view caption) {
  if (!m_state) return TRUE;
  State& state = *m_state;
  if (!OnUiThread()) {
    // The flag goes at once, so the worker's next SetPos goes on.
    state.cancel.store(false);
    state.PushText(std::string(caption));
    ::PostMessage(state.hwnd, kMsgReset, 0, 0);
    return TRUE;
  }
  state.ResetOnUi(std::string(caption));
  return TRUE;
}

void CProgressWindow::ClearCancel() {
  if (m_state) m_state->cancel.store(false);
}

BOOL CProgressWindow::ConfirmCancel(const char* question) {
  if (!m_state) return FALSE;
  State& state = *m_state;
  if (!OnUiThread()) {
    return ::SendMessage(state.hwnd, kMsgConfirmCancel, 0, reinterpret_cast<LPARAM>(question))
               ? TRUE
               : FALSE;
  }
  return state.ConfirmCancelOnUi(question);
}

void CProgressWindow::SetCaptionId(UINT stringId, BOOL redraw) {
  if (!m_state) return;
  State& state = *m_state;
  if (!OnUiThread()) {
    ::PostMessage(state.hwnd, kMsgSetCaptionId, stringId, redraw ? 1 : 0);
    return;
  }
  state.SetCaptionOnUi(LoadSkinText(stringId), redraw != FALSE);
}

void CProgressWindow::SetCaption(std::string_view text, BOOL redraw) {
  if (!m_state) return;
  State& state = *m_state;
  if (!OnUiThread()) {
    state.PushText(std::string(text));
    ::PostMessage(state.hwnd, kMsgSetCaption, redraw ? 1 : 0, 0);
    return;
  }
  state.SetCaptionOnUi(std::string(text), redraw != FALSE);
}

void CProgressWindow::SetQuestionId(UINT stringId) {
  if (!m_state) return;
  State& state = *m_state;
  if (!OnUiThread()) {
    ::PostMessage(state.hwnd, kMsgSetQuestionId, stringId, 0);
    return;
  }
  state.question = CutText(LoadSkinText(stringId), kProgressTextBytes);
}

HWND CProgressWindow::GetHwnd() { return m_state && m_state->window ? m_state->window->GetSafeHwnd() : nullptr; }

BOOL CProgressWindow::PumpMessages() {
  if (!m_state) return FALSE;
  if (OnUiThread()) ::PumpMessages();
  return m_state && m_state->cancel.load() ? TRUE : FALSE;
}

void CProgressWindow::Redraw() {
  if (!m_state) return;
  State& state = *m_state;
  if (!OnUiThread()) {
    ::PostMessage(state.hwnd, kMsgRedraw, 0, 0);
    return;
  }
  state.RedrawNow();
}

std::string CProgressWindow::GetLabel() const { return m_state ? m_state->label : std::string(); }
std::string CProgressWindow::GetCaption() const { return m_state ? m_state->caption : std::string(); }
std::string CProgressWindow::GetQuestion() const { return m_state ? m_state->question : std::string(); }
DWORD CProgressWindow::GetCurrent() const { return m_state ? m_state->current : 0; }
DWORD CProgressWindow::GetTotal() const { return m_state ? m_state->total : 0; }
DWORD CProgressWindow::GetDrawnWidth() const { return m_state ? m_state->drawnWidth : 0; }
bool CProgressWindow::IsCancelled() const { return m_state && m_state->cancel.load(); }

// ---- variants ------------------------------------------------------------------------------------

CAcquiringProgressWindow::CAcquiringProgressWindow(HWND owner) : CProgressWindow(owner) {
  SetCaptionId(IDS_PROGRESS_ACQUIRING, FALSE);
}

COutputtingProgressWindow::COutputtingProgressWindow(HWND owner) : CProgressWindow(owner) {
  SetCaptionId(IDS_PROGRESS_OUTPUTTING, FALSE);
}

CPrintingProgressWindow::CPrintingProgressWindow(HWND owner) : CProgressWindow(owner) {
  SetCaptionId(IDS_PROGRESS_PRINTING, FALSE);
}

CCopyingProgressWindow::CCopyingProgressWindow(HWND owner) : CProgressWindow(owner) {
  SetCaptionId(IDS_PROGRESS_COPYING, FALSE);
}
