/*
 * Plays a clip of a video item through an external framework object that renders into the display
 * window by itself; the code here steers it, keeps the state and paints the black surround. Open
 * creates and configures the framework, and Play, Pause and Stop call it on demand, while Seek
 * needs it already open. Control interfaces are asked for anew at each use. Positions and the end
 * come back through the callback object, which passes them to the player under a lock, and the
 * player posts them to the notify window. Times are kept in 100-ns units inside and in
 * milliseconds outside.
 */
#include "playback/players/haldor_video_player.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "components/media/class_table.h"
#include "components/media/haldor_video_interfaces.h"
#include "idl/messages.h"
#include "imaging/display/gdi_bridge.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_geometry.h"
#include "library/items/media_item.h"
#include "platform/com/local_object.h"
#include "platform/com/bstr.h"
#include "platform/ui/display/display_window.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/window/window.h"

namespace {

// The base player's window services, which this player does not use: it
// neither renders nor paces.
class CHaldorUnusedWindow : public IPlayerWindow {
 public:
  void GetClientSize(int* width, int* height) override { *width = *height = 0; }
  bool CanBlitFourCC() override { return false; }
  std::unique_ptr<CBaseImage> CreateSurface(int, int, bool, bool) override { return nullptr; }
  bool IsLost(CBaseImage&) override { return false; }
  void Present(CBaseImage&, const RECT&, const RECT&) override {}
  RECT PresentFitted(CBaseImage&, const RECT& target, int, int) override { return target; }
  void FillBands(const RECT&, const RECT&) override {}
  void RequestPaint() override {}
  void Notify(WPARAM, LPARAM) override {}
};

// The base class receives an object whose calls do nothing rather than an empty pointer.
PlayerServices HaldorUnusedServices() {
  PlayerServices services;
  services.window = std::make_shared<CHaldorUnusedWindow>();
  return services;
}

// The interface of the framework object asked for, released after use.
template <class Interface>
CComPtr<Interface> Ask(IWyvDSDVD* framework) {
  // Stays null when there is no framework or it lacks the interface, so callers test the pointer
  // instead of a result code.
  CComPtr<Interface> found;
  if (framework != nullptr) framework->QueryInterface(IID_OF<Interface>(), reinterpret_cast<void**>(&found));
  return found;
}

}  // namespace

// The object the framework calls back: it answers IUnknown and its own
// interface and hands the position and the end to the player while one is
// attached.
class CHaldorVideoPlayer::CCallback final : public CLocalComObject<CCallback, IWyvPlayerCallback> {
 public:
  explicit CCallback(CHaldorVideoPlayer* player) : m_player(player) {}

  HRESULT OnOpened() override { return S_OK; }
  HRESULT OnPosition(DWORD time, DWORD /*reserved*/) override {
    // The lock is held during the call into the player, so Detach waits for a call in progress.
    // The mutex is not recursive: what the player does in these calls must not lead back into this
    // object on the same thread.
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_player != nullptr) m_player->OnFrameworkPosition(time);
    return S_OK;
  }
  HRESULT OnStateChanged(LONG /*state*/) override { return S_OK; }
  HRESULT OnError(HRESULT /*error*/) override { return S_OK; }
  HRESULT OnEndOfPlay() override {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_player != nullptr) m_player->OnFrameworkEnd();
    return S_OK;
  }
  HRESULT GetOutputWindow(HWND* window, RECT* rect) override {
    std::lock_guard<std::mutex> guard(m_mutex);
    // Both outputs are optional, and after Detach the window is null.
    if (window != nullptr) *window = m_player != nullptr ? m_player->GetDisplayWindow() : nullptr;
    if (rect != nullptr) *rect = RECT{};
    return S_OK;
  }

  // The player goes: later calls reach nothing.
  void Detach() {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_player = nullptr;
  }

 private:
  std::mutex m_mutex;
  CHaldorVideoPlayer* m_player;
};

CHaldorVideoPlayer::CHaldorVideoPlayer(CMediaItem* item, HWND displayWindow, HWND notifyWindow, int /*unused*/)
    : CMediaPlayer(nullptr, 0, HaldorUnusedServices()),
      m_item(item),
      m_displayWnd(displayWindow),
      m_notifyWnd(notifyWindow),
      m_callback(new CCallback(this)) {
  // This is the player's own reference, given back in the destructor; the framework may hold
  // others and so keep the callback alive longer than the player.
  m_callback->AddRef();
  ReadItem();
}

CHaldorVideoPlayer::~CHaldorVideoPlayer() {
  // Stop opens the file when it is not open, hence the test. Detach then comes before the
  // framework is released, so that a late position or end finds no player while the members are
  // being destroyed.
  if (m_opened) Stop(FALSE);
  m_callback->Detach();
  m_framework.Release();
  m_callback->Release();
}

void CHaldorVideoPlayer::ReadItem() {
  if (m_item == nullptr) return;
  const CMediaFileInfo& info = m_item->m_info;
  // Milliseconds times 10000 gives 100-ns units; widening first avoids overflow, which 32 bits
  // would reach after about 214 seconds. A start of 2000 and a duration of 5000 give m_start
  // 20,000,000, m_length 50,000,000 and m_stop 70,000,000.
  m_start = static_cast<std::int64_t>(std::max(0, info.m_start)) * 10000;
  // A clip duration of 0 or less means the whole length counts as the clip.
  const int clip = info.m_duration > 0 ? info.m_duration : info.m_length;
  m_length = static_cast<std::int64_t>(std::max(0, clip)) * 10000;
  m_duration = static_cast<std::int64_t>(std::max(0, info.m_length)) * 10000;
  m_stop = m_start + m_length;
  // The framework takes a path of at most 259 characters.
  m_path = m_item->GetPath().substr(0, 259);
}

void CHaldorVideoPlayer::Notify(WPARAM position, LPARAM step) {
  // Posting returns without waiting for the window, which matters because the framework callbacks
  // get here with their lock held.
  if (m_notifyWnd != nullptr) ::PostMessage(m_notifyWnd, WM_PLAYER_NOTIFY, position, step);
}

bool CHaldorVideoPlayer::ReadClientRect(RECT* rect) const {
  CWindow* window = CWindow::FromHandle(m_displayWnd);
  // Without a window object the rectangle is empty, so callers that ignore the result still work
  // with defined values.
  if (window == nullptr) {
    *rect = RECT{};
    return false;
  }
  window->GetClientRect(rect);
  return true;
}

bool CHaldorVideoPlayer::SetPositions(std::int64_t start, std::int64_t stop) {
  CComPtr<IWyvPlaybackControl> control = Ask<IWyvPlaybackControl>(m_framework.Get());
  if (!control) return false;
  // The interface takes pointers, so copies are passed and the caller's values stay as they are.
  LONGLONG from = start;
  LONGLONG to = stop;
  return SUCCEEDED(control->SetPositions(&from, &to));
}

bool CHaldorVideoPlayer::Open() {
  if (m_opened) return true;
  m_framework.Release();
  // The framework stays in a local until all required steps have succeeded. After a failure
  // m_framework is empty and m_opened false, and the next operation that needs the file tries
  // again.
  CComPtr<IWyvDSDVD> framework;
  if (FAILED(MediaCoCreateInstance(CLSID_HaldorVideoFramework, nullptr, kHaldorFrameworkClassContext, IID_IWyvDSDVD,
                                   reinterpret_cast<void**>(&framework))) ||
      !framework) {
    return false;
  }
  CComBSTR path(m_path);
  if (!path) throw std::bad_alloc();
  if (FAILED(framework->OpenFile(path))) return false;
  framework->SetCallback(m_callback);
  CComPtr<IWyvPlaybackControl> control = Ask<IWyvPlaybackControl>(framework.Get());
  CComPtr<IWyvStreamInfo> streams = Ask<IWyvStreamInfo>(framework.Get());
  if (!control || !streams) return false;
  control->SetOutputWindow(m_displayWnd);
  const WyvVideoInfo* info = nullptr;
  if (FAILED(streams->GetVideoInfo(&info)) || info == nullptr) return false;
  // From 100-ns units to whole milliseconds: 333,667 gives a step of 33. A frame time of 0 or less
  // keeps the step already set.
  if (info->averageFrameTime > 0) m_step = static_cast<int>(info->averageFrameTime / 10000);
  ReadClientRect(&m_clientRect);
  m_videoWidth = info->width;
  m_videoHeight = info->height;
  control->SetOutputRect(&m_clientRect);
  control->SetRenderOption(1);
  // The control is called directly because the SetPositions member works on m_framework, which is
  // still empty here.
  LONGLONG from = m_start;
  LONGLONG to = m_stop;
  control->SetPositions(&from, &to);
  // Running briefly before the pause brings up the first picture at the clip's start.
  control->Run();
  if (FAILED(control->Pause())) return false;
  m_framework = std::move(framework);
  // This must be set before Paint, which does nothing while the player is not open.
  m_opened = true;
  m_bordersPainted = false;
  Paint(nullptr, TRUE);
  return true;
}

int CHaldorVideoPlayer::Play() {
  if (!m_opened) Open();
  CComPtr<IWyvPlaybackControl> control = Ask<IWyvPlaybackControl>(m_framework.Get());
  if (!control) return 0;
  LONGLONG current = 0;
  LONGLONG stop = 0;
  // At or past the stop position, playing starts over from the beginning of the clip; otherwise it
  // goes on from where it is.
  if (SUCCEEDED(control->GetPositions(&current, &stop)) && current >= stop) SetPositions(m_start, m_stop);
  // State 0 is playing, 1 paused and 2 stopped. It is set before Run so that an end reported soon
  // afterwards is not overwritten.
  m_state = 0;
  control->Run();
  return 1;
}

void CHaldorVideoPlayer::Pause() {
  if (!m_opened) Open();
  // The state becomes paused even if the file could not be opened.
  m_state = 1;
  if (CComPtr<IWyvPlaybackControl> control = Ask<IWyvPlaybackControl>(m_framework.Get())) control->Pause();
}

void CHaldorVideoPlayer::Stop(BOOL rewind) {
  if (!m_opened) Open();
  m_state = 2;
  CComPtr<IWyvPlaybackControl> control = Ask<IWyvPlaybackControl>(m_framework.Get());
  // Both branches only pause the framework, so it stays ready for Play. Without rewind the
  // framework's position and m_position are kept, yet the notice below still carries 0.
  if (rewind) {
    SetPositions(m_start, m_stop);
    if (control) control->Pause();
    m_position = 0;
  } else if (control) {
    control->Pause();
  }
  Notify(0, 40);
}

int CHaldorVideoPlayer::Seek(int timeMs, BOOL /*render*/) {
  CComPtr<IWyvPlaybackControl> control = Ask<IWyvPlaybackControl>(m_framework.Get());
  // Unlike Play, Pause and Stop, a seek does not open the file; it answers 0.
  if (!m_framework || !control) return 0;
  control->Pause();
  // The time counts from the clip's start: 1500 ms with m_start 20,000,000 goes to 35,000,000. It
  // is not limited to the clip here, so callers keep it in range.
  SetPositions(m_start + static_cast<std::int64_t>(timeMs) * 10000, m_stop);
  // Running and pausing again shows the picture at the new position.
  control->Run();
  control->Pause();
  m_state = 2;
  // Stored after the run and pause, so the requested time replaces a position the framework
  // reported in between.
  m_position = static_cast<unsigned>(std::max(0, timeMs));
  Notify(static_cast<WPARAM>(m_position.load()), 40);
  return 1;
}

void CHaldorVideoPlayer::GoToStart() { Stop(TRUE); }

// A clip of 5000 ms goes to 4960. At the stop position itself, Play would start over.
void CHaldorVideoPlayer::GoToEnd() { Seek(static_cast<int>(m_length / 10000) - 40, TRUE); }

void CHaldorVideoPlayer::StepForward() {
  // The sum is made in 64 bits and limited to the clip: from 4990 with a step of 33 in a 5000 ms
  // clip it goes to 5000.
  const long long next = static_cast<long long>(m_position.load()) + m_step;
  Seek(static_cast<int>(std::min<long long>(next, m_length / 10000)), TRUE);
}

void CHaldorVideoPlayer::StepBackward() {
  const unsigned position = m_position;
  // The comparison comes before the subtraction, so a position of 20 with a step of 33 goes to 0
  // instead of below it. A step of 0 also leads to the start.
  if (m_step > 0 && position >= static_cast<unsigned>(m_step)) {
    Seek(static_cast<int>(position) - m_step, TRUE);
  } else {
    Seek(0, TRUE);
    // Seek returns early when nothing is open, so the position is cleared here as well.
    m_position = 0;
  }
}

void CHaldorVideoPlayer::SetVolume(int volume) {
  m_volume = volume;
  // The value is handed on as given; without a framework only m_volume changes.
  if (CComPtr<IWyvVolume> control = Ask<IWyvVolume>(m_framework.Get())) control->SetVolume(volume);
}

// The requested size plays no part: the picture follows the window's client area, and the answer
// tells whether the file is open.
int CHaldorVideoPlayer::SetOutputSize(int /*width*/, int /*height*/, BOOL /*render*/) { return Open() ? 1 : 0; }

void CHaldorVideoPlayer::GetOutputSize(int* width, int* height) {
  // This is the video's own size as read by Open, not the size shown in the window.
  if (width != nullptr) *width = m_videoWidth;
  if (height != nullptr) *height = m_videoHeight;
}

int CHaldorVideoPlayer::Reopen() {
  // Stopping first also opens the file if needed. The open framework is kept, and the span read
  // anew from the item is applied to it, leaving the player stopped at position 0.
  Stop(FALSE);
  ReadItem();
  m_position = 0;
  if (!SetPositions(m_start, m_stop)) return 0;
  if (CComPtr<IWyvPlaybackControl> control = Ask<IWyvPlaybackControl>(m_framework.Get())) control->Pause();
  return 1;
}

void CHaldorVideoPlayer::Paint(RECT* out, BOOL /*force*/) {
  if (!m_opened) return;
  RECT client{};
  ReadClientRect(&client);
  RECT picture{};
  // The framework is told of its output area only when the client area has changed since the last
  // call.
  if (!(client == m_clientRect)) {
    m_clientRect = client;
    m_bordersPainted = false;
    if (CComPtr<IWyvPlaybackControl> control = Ask<IWyvPlaybackControl>(m_framework.Get())) {
      control->SetOutputRect(&m_clientRect);
    }
  }
  FitSizeScaled(m_videoWidth, m_videoHeight, client.right - client.left, client.bottom - client.top, &picture);
  // The four bands around the picture are black.
  const std::shared_ptr<CDisplayWindow> target = CDisplayWindow::ForHandle(m_displayWnd);
  std::unique_ptr<CDC> dc = target ? target->CreateDC() : nullptr;
  if (dc) {
    const int w = client.right - client.left;
    const int h = client.bottom - client.top;
    FillDCFrame(*dc, w, h, picture, 0);
    // The marked bands leave out the picture, which the framework draws. With a client area of 800
    // by 600 and a picture from (0, 75) to (800, 525), the top and bottom bands are 75 high and
    // the side bands are empty.
    target->MarkDrawn(RECT{0, 0, w, picture.top});
    target->MarkDrawn(RECT{0, picture.top, picture.left, picture.bottom});
    target->MarkDrawn(RECT{picture.right, picture.top, w, picture.bottom});
    target->MarkDrawn(RECT{0, picture.bottom, w, h});
  }
  m_bordersPainted = true;
  // The picture's rectangle is returned even when there was no device context to draw with.
  if (out != nullptr) *out = picture;
}

void CHaldorVideoPlayer::OnFrameworkPosition(DWORD time) {
  // 64-bit: the time in 100-ns units passes 32 bits after about 7 minutes.
  std::int64_t at = static_cast<std::int64_t>(time) * 1024;
  // A time before the clip would give a negative difference and, as unsigned, a huge position.
  // With m_start 20,000,000, a time of 40,000 becomes 40,960,000 and is reported as 2096 ms.
  if (at < m_start) at = m_start;
  m_position = static_cast<unsigned>((at - m_start) / 10000);
  Notify(static_cast<WPARAM>(m_position.load()), 40);
}

void CHaldorVideoPlayer::OnFrameworkEnd() {
  m_state = 2;
  const auto length = static_cast<WPARAM>(m_length / 10000);
  // The end notice carries the length in both values, (5000, 5000) for a clip of 5000 ms, where
  // ordinary notices have 40 as the second.
  Notify(length, static_cast<LPARAM>(length));
}

std::unique_ptr<CImageBuffer> CHaldorVideoPlayer::GetCurrentImage() {
  CComPtr<IWyvReadVideo3> reader = Ask<IWyvReadVideo3>(m_framework.Get());
  if (!reader) return nullptr;
  LONG size = 0;
  // The first call passes no buffer and only asks for the size; the second fills a buffer of that
  // size.
  if (FAILED(reader->GetCurrentImage(&size, nullptr))) return nullptr;
  if (size < static_cast<LONG>(sizeof(BITMAPINFOHEADER))) return nullptr;
  std::vector<BYTE> buffer(static_cast<std::size_t>(size));
  LONG filled = size;
  if (FAILED(reader->GetCurrentImage(&filled, buffer.data()))) return nullptr;
  // The framework may report fewer bytes than it was given, never more.
  if (filled < static_cast<LONG>(sizeof(BITMAPINFOHEADER)) || filled > size) return nullptr;
  BITMAPINFOHEADER header;
  // The header is copied out because the byte buffer gives no promise of suitable alignment for
  // the structure.
  std::memcpy(&header, buffer.data(), sizeof header);
  if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biSize > static_cast<DWORD>(filled)) return nullptr;
  // Only positive heights pass, meaning rows stored bottom-up. The limit on the sides is checked
  // before the sizes are multiplied and memory is taken for the image.
  if (header.biWidth < 1 || header.biWidth > kHaldorMaxFrameSide || header.biHeight < 1 ||
      header.biHeight > kHaldorMaxFrameSide || (header.biBitCount != 24 && header.biBitCount != 32)) {
    return nullptr;
  }
  const std::int64_t rowBytes = static_cast<std::int64_t>(header.biBitCount) * header.biWidth / 8;
  // Rows are padded to a multiple of 4 bytes: 101 pixels at 24 bits are 303 bytes, stored as 304.
  const std::int64_t stride = (rowBytes + 3) & ~std::int64_t{3};
  const std::int64_t rows = stride * header.biHeight;
  // The rows end the buffer, after the header.
  if (rows > static_cast<std::int64_t>(filled) - static_cast<std::int64_t>(header.biSize)) return nullptr;
  // Counting back from the end skips whatever lies between the header and the pixels.
  const BYTE* bottom = buffer.data() + (filled - rows);
  auto image = std::make_unique<CImageBuffer>(header.biWidth, header.biHeight, header.biBitCount);
  BYTE* bits = nullptr;
  if (FAILED(image->LockBits(&bits)) || bits == nullptr) return nullptr;
  const std::int64_t pitch = image->GetPitch();
  for (int y = 0; y < header.biHeight; ++y) {
    // The last stored row becomes the top one, so y = 0 of 10 rows reads row 9. Only the pixel
    // bytes are copied, since the padding of the buffer and the image's pitch may differ.
    std::memcpy(bits + y * pitch, bottom + (header.biHeight - 1 - y) * stride, static_cast<std::size_t>(rowBytes));
  }
  image->UnlockBits();
  return image;
}
