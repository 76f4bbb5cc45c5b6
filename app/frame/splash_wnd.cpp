#include "app/frame/splash_wnd.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <QWidget>

#include "imaging/codecs/jpeg_codec.h"
#include "imaging/display/gdi_bridge.h"
#include "imaging/model/image_buffer.h"
#include "platform/ui/window/window_shown.h"

namespace {

// The window takes the thread's state this often.
constexpr UINT_PTR kSyncTimer = 1;
constexpr UINT kSyncMs = 15;
// The splash thread's own pace.
constexpr auto kThreadPace = std::chrono::milliseconds(10);
// At most this long for the window system to show the window.
constexpr int kShowWaitMs = 1000;

}  // namespace

CSplashWnd::CSplashWnd() = default;

CSplashWnd::~CSplashWnd() {
  StopThread();
  DestroyWindow();
}

std::int64_t CSplashWnd::Now() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_epoch).count();
}

void CSplashWnd::AddImage(std::unique_ptr<CBaseImage> image) {
  if (image && !m_thread.joinable()) m_pictures.push_back(std::move(image));
}

bool CSplashWnd::Show(const std::vector<std::string>& picturePaths) {
  if (m_thread.joinable() || GetSafeHwnd()) return false;
  for (const std::string& path : picturePaths) AddImage(LoadJpegFile(path.c_str(), 32, nullptr));
  if (m_pictures.empty()) return false;
  const int width = m_pictures.front()->GetWidth();
  const int height = m_pictures.front()->GetHeight();
  QScreen* screen = QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->geometry() : QRect(0, 0, width, height);
  const int left = (area.width() - width) / 2;
  const int top = (area.height() - height) / 2;
  {
    std::lock_guard lock(m_lock);
    m_state.SetTiming(kFadeDuration, kFadeSteps, kPictureInterval);
    m_state.SetPictureCount(GetPictureCount());
    m_state.Start(Now());
    m_shownAlpha = m_state.GetAlpha();
  }
  if (!Create(nullptr, WS_POPUP, RECT{left, top, left + width, top + height}, 0, "")) return false;
  if (QWidget* widget = GetWidget()) {
    widget->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    widget->setWindowFlag(Qt::Tool, true);
    widget->setWindowOpacity(m_shownAlpha / 255.0);
  }
  ShowWindow(SW_SHOWNOACTIVATE);
  // Start-up handles no events while the splash shows: the window system
  // is given the time to put the window on the screen now, else the
  // splash would stay black until the main window shows. No other window
  // exists yet.
  if (!PaintWhenShown(*this, kShowWaitMs)) UpdateWindow();
  SetTimer(kSyncTimer, kSyncMs);
  m_stop = false;
  m_threadEnded = false;
  m_thread = std::thread([this] { ThreadLoop(); });
  return true;
}

void CSplashWnd::BeginFadeOut() {
  std::lock_guard lock(m_lock);
  m_fadeOutAsked = true;
}

void CSplashWnd::ThreadLoop() {
  bool fading = false;
  while (!m_stop) {
    {
      std::lock_guard lock(m_lock);
      const std::int64_t now = Now();
      if (m_fadeOutAsked && !fading) {
        fading = true;
        m_state.BeginFadeOut(now);
      }
      m_state.Advance(now);
      if (m_state.IsClosed()) break;
    }
    std::this_thread::sleep_for(kThreadPace);
  }
  m_threadEnded = true;
}

void CSplashWnd::StopThread() {
  m_stop = true;
  if (m_thread.joinable()) m_thread.join();
}

void CSplashWnd::Sync() {
  int alpha = 0;
  int picture = 0;
  bool closed = false;
  {
    std::lock_guard lock(m_lock);
    alpha = m_state.GetAlpha();
    picture = m_state.GetPictureIndex();
    closed = m_state.IsClosed();
  }
  if (closed) {
    KillTimer(kSyncTimer);
    DestroyWindow();
    StopThread();
    return;
  }
  if (alpha != m_shownAlpha) {
    m_shownAlpha = alpha;
    if (QWidget* widget = GetWidget()) widget->setWindowOpacity(alpha / 255.0);
  }
  if (picture != m_shownPicture) {
    m_shownPicture = picture;
    Invalidate(FALSE);
    UpdateWindow();
  }
}

void CSplashWnd::OnTimer(UINT_PTR id) {
  if (id == kSyncTimer) {
    Sync();
    return;
  }
  CWindow::OnTimer(id);
}

void CSplashWnd::OnPaint(CDC& dc) {
  ++m_paints;
  if (m_shownPicture >= 0 && m_shownPicture < GetPictureCount()) {
    DrawImageToDC(m_pictures[static_cast<std::size_t>(m_shownPicture)].get(), dc, 0, 0, nullptr);
  }
}

void CSplashWnd::PumpEvents(int ms) {
  // Only the splash is brought up to date: other windows' events wait for
  // the event loop, so start-up keeps its order.
  QElapsedTimer clock;
  clock.start();
  do {
    if (GetSafeHwnd()) Sync();
    if (ms > 0) QThread::msleep(static_cast<unsigned long>(kSyncMs));
  } while (clock.elapsed() < ms);
}
