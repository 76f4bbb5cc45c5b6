/*
 * Hosts a disc player control in a window: it draws the control's pictures, forwards its events
 * and wraps its dispatch calls in typed methods. A notification from the control posts
 * WM_DRAVIONX_PENDING, and the UI thread then has the control deliver its queued events to the
 * sink and repaints if the picture is new. Mouse input goes to the control in picture coordinates
 * and to the sink in window coordinates. The wrappers meet in Call, which throws EDispatchError on
 * failure, so Create must succeed before they are used.
 */
#include "capture/dvd/dravionx.h"

#include <atomic>
#include <cstdio>

#include "platform/com/bstr.h"
#include "platform/com/com_runtime.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/dib_types.h"
#include "platform/ui/gdi/gdi_types.h"
#include "platform/ui/window/messages.h"

namespace {

// The cast makes the signed HRESULT fit %X; E_POINTER, for example, prints as 0x80004003.
std::string DispatchErrorText(int dispId, HRESULT result) {
  char text[96];
  std::snprintf(text, sizeof text, "dispatch call %d failed (0x%08X)", dispId, static_cast<unsigned>(result));
  return text;
}

}  // namespace

EDispatchError::EDispatchError(int dispId, HRESULT result)
    : std::runtime_error(DispatchErrorText(dispId, result)), m_dispId(dispId), m_result(result) {}

// State shared by the window and the control's notification callback. The window owns it and the
// callback holds a weak pointer, so a late notification finds it gone, or finds a null hwnd, and
// never touches the window object. The fields are atomic because different threads use them.
struct CDravionX::PendingFlag {
  // True from the moment a message is posted until WindowProc takes it, so a burst of
  // notifications costs one message.
  std::atomic<bool> posted{false};
  // Null until Create has a window and again from OnDestroy on; the callback drops notifications
  // while it is null.
  std::atomic<HWND> hwnd{nullptr};
};

CDravionX::CDravionX() : m_pending(std::make_shared<PendingFlag>()) {}

CDravionX::~CDravionX() {
  // The control holds a plain pointer to this object and may outlive it through other references,
  // so it has to be unhooked here too, even if OnDestroy never ran.
  if (m_control) m_control->Advise(nullptr, {});
  m_pending->hwnd = nullptr;
}

BOOL CDravionX::Create(const std::string& windowName, DWORD style, const RECT& rect, CWindow* parent, UINT id) {
  IDravionX* raw = nullptr;
  if (FAILED(CoCreateInstance(CLSID_DravionX, nullptr, CLSCTX_INPROC_SERVER, IID_IDravionX,
                              reinterpret_cast<void**>(&raw))) ||
      raw == nullptr)
    return FALSE;
  CComPtr<IDravionX> control;
  // CoCreateInstance already returned one reference. Attach takes it over without adding another,
  // which would keep the control alive for good.
  control.Attach(raw);
  return Create(std::move(control), windowName, style, rect, parent, id);
}

BOOL CDravionX::Create(CComPtr<IDravionX> control, const std::string& windowName, DWORD style, const RECT& rect,
                       CWindow* parent, UINT id) {
  // A null control is refused, and so is a second Create on an object that already has one.
  if (!control || m_control) return FALSE;
  // The window comes first: if it fails, m_control stays empty and Create can be tried again.
  if (!CWindow::Create(parent, style, rect, id, windowName)) return FALSE;
  m_control = std::move(control);
  m_controlId = id;
  SetBackgroundColor(RGB(0, 0, 0));
  // Set before Advise, since a notification may come as soon as the callback is registered, and
  // one that finds no hwnd is dropped.
  m_pending->hwnd = GetSafeHwnd();
  // The control's threads post one message at a time; the UI thread then
  // takes every event queued by then.
  std::weak_ptr<PendingFlag> weak = m_pending;
  m_control->Advise(this, [weak] {
    const auto flag = weak.lock();
    if (!flag) return;
    const HWND hwnd = flag->hwnd.load();
    // exchange returns the old value: the first of ten quick notifications sees false and posts,
    // the other nine see true and do nothing. The hwnd is tested first so that posted is not set
    // when there is no window to clear it.
    if (hwnd != nullptr && !flag->posted.exchange(true)) {
      // If the post fails no message will arrive to clear the flag, and leaving it set would
      // silence later notifications.
      if (!::PostMessage(hwnd, WM_DRAVIONX_PENDING, 0, 0)) flag->posted = false;
    }
  });
  return TRUE;
}

void CDravionX::OnDestroy() {
  // Cleared before the control is unhooked, so a notification that comes in meanwhile finds no
  // window to post to.
  m_pending->hwnd = nullptr;
  if (m_control) m_control->Advise(nullptr, {});
  CWindow::OnDestroy();
}

LRESULT CDravionX::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DRAVIONX_PENDING) {
    // Cleared before delivery, not after: an event queued while DeliverPending runs can then post
    // a new message instead of being left waiting.
    m_pending->posted = false;
    DeliverPending();
    return 0;
  }
  // Keys typed on the picture are the container's (typed chapter numbers).
  if (message == WM_KEYDOWN) {
    // Without a parent the key falls through to the base class below.
    if (CWindow* parent = GetParent()) return parent->SendMessage(message, wParam, lParam);
  }
  return CWindow::WindowProc(message, wParam, lParam);
}

void CDravionX::DeliverPending() {
  if (!m_control) return;
  m_control->DeliverEvents();
  // The picture held is passed in: the control copies only a new one.
  if (m_control->GetPicture(&m_picture) && m_picture.serial != m_shownSerial) {
    // The serial tells pictures apart, so events that bring no new picture cause no repaint.
    m_shownSerial = m_picture.serial;
    // FALSE leaves the background unerased; the picture covers the whole client area, and erasing
    // first would flicker.
    Invalidate(FALSE);
  }
}

void CDravionX::OnControlEvent(int id, const std::vector<CComVariant>& args) {
  if (m_sink != nullptr) m_sink->OnControlEvent(id, args);
}

void CDravionX::OnPaint(CDC& dc) {
  RECT client{};
  GetClientRect(&client);
  // Until the first picture arrives nothing is drawn and the black background set in Create shows.
  if (m_picture.bgra.empty() || m_picture.width <= 0 || m_picture.height <= 0) return;
  BITMAPINFOHEADER header;
  header.biSize = sizeof header;
  header.biWidth = m_picture.width;
  // A negative height marks the rows as running top to bottom; a 480-line picture gives -480. With
  // a positive height it would be drawn upside down.
  header.biHeight = -m_picture.height;
  header.biPlanes = 1;
  header.biBitCount = 32;
  header.biCompression = BI_RGB;
  // Stretches the whole picture over the whole client area, whatever their proportions;
  // ToPicturePoint is the reverse of this scaling.
  dc.StretchDIBits(0, 0, client.right - client.left, client.bottom - client.top, 0, 0, m_picture.width,
                   m_picture.height, m_picture.bgra.data(), header, {}, DIB_RGB_COLORS, SRCCOPY);
}

// Scales a client point to picture pixels: with a 360-wide client and a 720-wide picture, x 100
// becomes 200. It returns false and leaves x and y alone when there is no picture or the client
// area is empty, which also avoids dividing by zero. The product is taken in long long because
// long has 32 bits on Windows.
bool CDravionX::ToPicturePoint(POINT point, int* x, int* y) const {
  RECT client{};
  GetClientRect(&client);
  const long width = client.right - client.left;
  const long height = client.bottom - client.top;
  if (m_picture.width <= 0 || m_picture.height <= 0 || width <= 0 || height <= 0) return false;
  *x = static_cast<int>(static_cast<long long>(point.x) * m_picture.width / width);
  *y = static_cast<int>(static_cast<long long>(point.y) * m_picture.height / height);
  return true;
}

void CDravionX::OnMouseMove(UINT flags, POINT point) {
  // Over a disc menu the button under the mouse takes the highlight.
  int x = 0;
  int y = 0;
  if (m_control && ToPicturePoint(point, &x, &y)) m_control->PointerAt(x, y, false);
  // The sink is told of the move even when no picture is there to map the point to.
  if (m_sink != nullptr)
    m_sink->OnControlEvent(kDxEventMouseMove, {CComVariant(0), CComVariant(static_cast<int>(flags)),
                                               CComVariant(static_cast<int>(point.x)),
                                               CComVariant(static_cast<int>(point.y))});
}

void CDravionX::OnLButtonDown(UINT /*flags*/, POINT point) {
  // The picture takes the keys from a click on (typed chapter numbers, a
  // menu's arrows); a click on a disc menu's button runs it.
  SetFocus();
  int x = 0;
  int y = 0;
  if (m_control && ToPicturePoint(point, &x, &y)) m_control->PointerAt(x, y, true);
  if (m_sink != nullptr)
    m_sink->OnControlEvent(kDxEventActivity, {CComVariant(1), CComVariant(static_cast<int>(point.x)),
                                              CComVariant(static_cast<int>(point.y))});
}

// Windows sends a normal button-down for the first click of the pair, so OnLButtonDown has already
// run by now.
void CDravionX::OnLButtonDblClk(UINT /*flags*/, POINT point) {
  if (m_sink != nullptr)
    m_sink->OnControlEvent(kDxEventFullScreen, {CComVariant(1), CComVariant(static_cast<int>(point.x)),
                                                CComVariant(static_cast<int>(point.y))});
}

void CDravionX::OnRButtonUp(UINT /*flags*/, POINT point) {
  // A right click on the picture asks the container for its menu, at the
  // screen point.
  CWindow* parent = GetParent();
  if (parent == nullptr) return;
  // ClientToScreen converts in place, so it works on a copy.
  POINT screen = point;
  ClientToScreen(&screen);
  parent->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(GetSafeHwnd()), MakePointLParam(screen.x, screen.y));
}

// ---- dispatch -------------------------------------------------------------------------------

CComVariant CDravionX::Call(int dispId, std::vector<CComVariant> args) {
  // A wrapper used before Create throws here with E_POINTER instead of going through a null
  // pointer.
  if (!m_control) throw EDispatchError(dispId, E_POINTER);
  CComVariant result;
  const HRESULT hr = m_control->Invoke(dispId, args, &result);
  if (FAILED(hr)) throw EDispatchError(dispId, hr);
  return result;
}

// Reads the result by its variant type. A VARIANT_BOOL true is -1 and becomes 1; a type not listed
// gives 0, which the BOOL wrappers report as FALSE.
long CDravionX::CallLong(int dispId, std::vector<CComVariant> args) {
  const CComVariant r = Call(dispId, std::move(args));
  switch (r.vt) {
    case VT_I4: return r.lVal;
    case VT_UI4: return static_cast<long>(r.ulVal);
    case VT_I8: return static_cast<long>(r.llVal);
    case VT_BOOL: return r.boolVal != 0 ? 1 : 0;  // VARIANT_BOOL turned into an integer
    default: return 0;
  }
}

// A result that is not a string gives an empty string; a failed call still throws.
std::string CDravionX::CallString(int dispId, std::vector<CComVariant> args) {
  const CComVariant r = Call(dispId, std::move(args));
  return r.vt == VT_BSTR ? BstrToUtf8(r.bstrVal) : std::string();
}

CComVariant CDravionX::InvokeOther(int dispId, const std::vector<CComVariant>& args) { return Call(dispId, args); }

void CDravionX::PreviousChapter() { Call(kDxPreviousChapter); }
void CDravionX::NextChapter() { Call(kDxNextChapter); }
void CDravionX::Stop() { Call(kDxStop); }
void CDravionX::Eject() { Call(kDxEject); }
void CDravionX::ToggleMute() { Call(kDxToggleMute); }
void CDravionX::Play() { Call(kDxPlay); }
// The short is widened to int, so the control gets the same integer type from the short and long
// wrappers.
BOOL CDravionX::PlayChapter(short chapter) { return CallLong(kDxPlayChapter, {CComVariant(int{chapter})}) != 0; }
BOOL CDravionX::PlayAtTime(long seconds) { return CallLong(kDxPlayAtTime, {CComVariant(static_cast<int>(seconds))}) != 0; }
BOOL CDravionX::OpenDisc() { return CallLong(kDxOpenDisc) != 0; }
void CDravionX::Pause() { Call(kDxPause); }
long CDravionX::GetVolume() { return CallLong(kDxGetVolume); }
void CDravionX::SetVolume(long volume) { Call(kDxSetVolume, {CComVariant(static_cast<int>(volume))}); }
std::string CDravionX::GetSourcePath() { return CallString(kDxGetSourcePath); }
void CDravionX::SetSourcePath(const std::string& path) {
  Call(kDxSetSourcePath, {CComVariant(path)});
  // The kind is asked for after the path is set, so it describes the new source. If either call
  // throws, m_sourceKind keeps its former value.
  m_sourceKind = CheckSource(std::string());
}
short CDravionX::GetResumeMode() { return static_cast<short>(CallLong(kDxGetResumeMode)); }
void CDravionX::SetResumeMode(short mode) { Call(kDxSetResumeMode, {CComVariant(int{mode})}); }
void CDravionX::SaveSnapshot(const std::string& folder) { Call(kDxSaveSnapshot, {CComVariant(folder)}); }
void CDravionX::SelectAudioStream(short stream) { Call(kDxSelectAudioStream, {CComVariant(int{stream})}); }
void CDravionX::SelectSubtitleStream(short stream) { Call(kDxSelectSubtitleStream, {CComVariant(int{stream})}); }
void CDravionX::SelectAngle(short angle) { Call(kDxSelectAngle, {CComVariant(int{angle})}); }
void CDravionX::PlayTitle(short title) { Call(kDxPlayTitle, {CComVariant(int{title})}); }
void CDravionX::ShowMenu(short kind) { Call(kDxShowMenu, {CComVariant(int{kind})}); }
long CDravionX::GetStatus(short item) { return CallLong(kDxGetStatus, {CComVariant(int{item})}); }
short CDravionX::GetAudioLanguageCount() { return static_cast<short>(CallLong(kDxGetAudioLanguageCount)); }
std::string CDravionX::GetAudioLanguageName(short index) {
  return CallString(kDxGetAudioLanguageName, {CComVariant(int{index})});
}
short CDravionX::GetSubtitleLanguageCount() { return static_cast<short>(CallLong(kDxGetSubtitleLanguageCount)); }
std::string CDravionX::GetSubtitleLanguageName(short index) {
  return CallString(kDxGetSubtitleLanguageName, {CComVariant(int{index})});
}
short CDravionX::GetDriveCountShort() { return static_cast<short>(CallLong(kDxGetDriveCount)); }
std::string CDravionX::GetDriveNameShort(short index) { return CallString(kDxGetDriveName, {CComVariant(int{index})}); }
short CDravionX::MenuUp() { return static_cast<short>(CallLong(kDxMenuUp)); }
short CDravionX::MenuDown() { return static_cast<short>(CallLong(kDxMenuDown)); }
short CDravionX::MenuLeft() { return static_cast<short>(CallLong(kDxMenuLeft)); }
short CDravionX::MenuRight() { return static_cast<short>(CallLong(kDxMenuRight)); }
BOOL CDravionX::CallControl102(long a, long b) {
  return CallLong(kDxCall102, {CComVariant(static_cast<int>(a)), CComVariant(static_cast<int>(b))}) != 0;
}
short CDravionX::MenuSelect() { return static_cast<short>(CallLong(kDxMenuSelect)); }
std::string CDravionX::GetSnapshotFileName() { return CallString(kDxGetSnapshotFileName); }
BOOL CDravionX::SetPlaySpeed(long speed) { return CallLong(kDxSetPlaySpeed, {CComVariant(static_cast<int>(speed))}) != 0; }
short CDravionX::CheckSource(const std::string& path) {
  return static_cast<short>(CallLong(kDxCheckSource, {CComVariant(path)}));
}
void CDravionX::SetAudioEnvironment(short environment) {
  Call(kDxSetAudioEnvironment, {CComVariant(int{environment})});
}
short CDravionX::GetSubtitleStreamCount() { return static_cast<short>(CallLong(kDxGetSubtitleStreamCount)); }
std::string CDravionX::GetSubtitleStreamName(short entry) {
  return CallString(kDxGetSubtitleStreamName, {CComVariant(int{entry})});
}
short CDravionX::GetAudioStreamCount() { return static_cast<short>(CallLong(kDxGetAudioStreamCount)); }
std::string CDravionX::GetAudioStreamName(short stream) {
  return CallString(kDxGetAudioStreamName, {CComVariant(int{stream})});
}
short CDravionX::GetAngleCount() { return static_cast<short>(CallLong(kDxGetAngleCount)); }
std::string CDravionX::GetAngleName(short index) { return CallString(kDxGetAngleName, {CComVariant(int{index})}); }
short CDravionX::GetChapterCount() { return static_cast<short>(CallLong(kDxGetChapterCount)); }
// Comparing with 0 turns the BOOL, which is an int, into a bool, so the variant carries a boolean
// and not a number.
short CDravionX::GetTitleCount(BOOL all) { return static_cast<short>(CallLong(kDxGetTitleCount, {CComVariant(all != 0)})); }
short CDravionX::GetMenuAvailability() { return static_cast<short>(CallLong(kDxGetMenuAvailability)); }
short CDravionX::SetRepeatMode(short mode) {
  return static_cast<short>(CallLong(kDxSetRepeatMode, {CComVariant(int{mode})}));
}
void CDravionX::EnablePlayer(BOOL enable) { Call(kDxEnablePlayer, {CComVariant(enable != 0)}); }
// The title number is passed on without a range check here; if the control fails the call,
// EDispatchError reaches the caller.
short CDravionX::GetTitleChapterCount(short title) {
  return static_cast<short>(CallLong(kDxGetTitleChapterCount, {CComVariant(int{title})}));
}
