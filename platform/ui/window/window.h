#pragma once
// CWindow: the base of every window of the program, over a Qt widget.
//
// A window object and its widget are two things, as a window object and its
// window handle are in the classic window system: the object exists first, Create makes
// the widget (the "window"), DestroyWindow (or the destruction of its parent
// window) ends it, and the object may outlive it. Every live window has a
// handle (HWND) from a table of live windows: a number, never a pointer, so
// that a message to a window that is gone is detected and dropped.
//
// Messages: every message, whether it comes from Qt input, a timer,
// PostMessage or SendMessage, arrives at the virtual WindowProc. A window
// handles its own messages in an override (a switch) and passes the rest to
// its base; CWindow::WindowProc turns the window layer's messages into the
// On* handlers below. Messages the layer generates are marked in messages.h.
//
// Threads: only the UI thread (the thread of the QApplication) creates,
// changes or destroys windows. PostMessage, SendMessage and IsWindow may be
// called from any thread; worker threads post.
//
// Destroying: DestroyWindow sends WM_DESTROY to the window, then to its
// child windows (parents first), removes their handles and kills their
// timers; the widgets are deleted at once or, when called from inside a
// window's message handling, when control returns to the event loop (they
// are hidden and cut off from their objects at once). Deleting a window
// object destroys its window; as with any C++ base class, the destructor of CWindow
// only reaches CWindow's own handlers, so a class that must see OnDestroy
// when its object is deleted calls DestroyWindow in its own destructor.
//
// Painting: OnPaint draws into a device context over the window's screen
// pixels (the same pixels the display layer draws into, display_window.h),
// clipped to the area that needs painting. Invalidate schedules a repaint;
// pixels that are not painted again keep what they showed.
//
// Inside a class derived from CWindow, call the handle-based functions
// below with the global scope (::PostMessage(hwnd, ...)), since the member
// functions of the same names hide them.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/gdi/gdi_types.h"
#include "platform/ui/window/messages.h"

class QWidget;
class CDC;
class CRgn;

// What WM_CREATE carries in its lParam.
struct CREATESTRUCT {
  HWND hwndParent = nullptr;
  int cy = 0;
  int cx = 0;
  int y = 0;
  int x = 0;
  DWORD style = 0;
  UINT id = 0;
};

class CWindow {
 public:
  struct Impl;

  CWindow();
  virtual ~CWindow();
  CWindow(const CWindow&) = delete;
  CWindow& operator=(const CWindow&) = delete;

  // ---- creation and destruction --------------------------------------------
  // Makes the window: a child of parent placed at rect in the parent's
  // client coordinates with WS_CHILD, else a top-level window (owned by
  // parent when given) at rect in screen coordinates; WS_POPUP makes it
  // frameless. Sends WM_CREATE (OnCreate returning -1 destroys the window
  // again and makes Create fail), then WM_SIZE and WM_MOVE, and shows it
  // when the style has WS_VISIBLE (WS_DISABLED starts it disabled). FALSE
  // when the window already exists, when there is no QApplication, when
  // the call is not on the UI thread, or when a WS_CHILD window has no
  // live parent.
  BOOL Create(CWindow* parent, DWORD style, const RECT& rect, UINT id = 0,
              std::string_view text = {});
  // Makes the window a child (WS_CHILD is added) of a widget that belongs
  // to another copy of the window layer: an in-process server's page inside
  // its host's window (CorvalaWindowWidget gives the host window's widget).
  // GetParent is then null and WM_CREATE carries no parent handle. FALSE
  // without a widget, else as Create.
  BOOL CreateInWidget(QWidget* parent, DWORD style, const RECT& rect, UINT id = 0);
  BOOL DestroyWindow();

  // The handle while the window exists, else null.
  HWND GetSafeHwnd() const;
  // The object of a live window's handle (UI thread), else null.
  static CWindow* FromHandle(HWND hwnd);

  // ---- messages ----------------------------------------------------------------------
  // Receives every message; the base turns the layer's messages into the
  // On* handlers and gives the rest to DefWindowProc, which answers 0 (and
  // passes WM_MOUSEWHEEL on to the parent of a child window).
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // Delivers a message through the window's procedure: the one set by
  // subclassing (SetWindowProc), else WindowProc. Every message the layer
  // delivers (sent, posted, input, painting, timers, focus, size, creation,
  // destruction) goes this way. An exception that leaves the procedure
  // stops here: it is traced and handed to the error hook
  // (handler_errors.h), and the answer is 0. WM_CREATE is the exception:
  // what OnCreate throws leaves Create to its caller.
  LRESULT Dispatch(UINT message, WPARAM wParam, LPARAM lParam);
  // The handle-based functions on this window's handle.
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

  // ---- timers ---------------------------------------------------------------------------
  // Starts (or restarts) timer `id` (not 0) firing every `elapse` ms (at
  // least 10) as WM_TIMER / OnTimer(id). Returns id, 0 without a window.
  UINT_PTR SetTimer(UINT_PTR id, UINT elapse);
  // FALSE when no such timer runs.
  BOOL KillTimer(UINT_PTR id);

  // ---- painting ------------------------------------------------------------------------
  // Schedules a repaint of the client area (or the rectangle); with erase
  // the background is erased first (WM_ERASEBKGND).
  void Invalidate(BOOL erase = TRUE);
  void InvalidateRect(const RECT* rect, BOOL erase = TRUE);
  // Paints what is pending now (visible windows only).
  void UpdateWindow();
  // The colour WM_ERASEBKGND fills with (CLR_INVALID, the default: no
  // background, erasing leaves the pixels alone).
  void SetBackgroundColor(COLORREF color);
  // For a window whose WM_PAINT covers its whole client area: its pixels
  // are kept between paints, so a paint the window system asks for by
  // itself (shown again, uncovered, rendered into an image) shows them
  // again, and WM_PAINT comes only for what was invalidated since
  // (InvalidateRect, SetWindowText, a new size, MoveWindow or
  // SetWindowRgn asking for a repaint). Its parent does not paint under it.
  void SetKeepsPixels(bool keep);
  // Whether WM_ERASEBKGND and WM_PAINT together draw every pixel of the
  // area a paint is asked for; asked before each paint. A window that
  // answers true is handed the pixels of a new buffer as they are (the
  // display clears them for any other window, so that what it leaves
  // undrawn is black, not what the memory held). The default: false.
  virtual bool PaintsOpaque() const;

  // ---- mouse -----------------------------------------------------------------------------
  // Mouse capture: every mouse message goes to this window until released.
  // Returns the window that had the capture. Visible windows only.
  CWindow* SetCapture();
  // Asks for one WM_MOUSELEAVE when the mouse next leaves the window
  // (hover tracking); the request ends when it is sent.
  void TrackMouseLeave();
  // Cursor shown over the window: IDC_ARROW, IDC_WAIT, IDC_HAND, ...
  void SetCursor(int cursorId);

  // ---- tool tips -----------------------------------------------------------------------
  // Text shown when the mouse rests over the rectangle of the client area
  // (null: the whole client area). Adding an existing id replaces it.
  void AddToolTip(UINT id, const RECT* rect, std::string_view text);
  // A tool whose text the window gives each time it shows: the tip shows
  // OnToolTipText(id, point) (nothing when that is empty).
  void AddToolTipCallback(UINT id, const RECT* rect);
  void RemoveToolTip(UINT id);
  // Replaces the text of an existing tool; FALSE when there is none.
  BOOL SetToolTipText(UINT id, std::string_view text);
  // The text of the tool under the client point, empty when none.
  std::string GetToolTipAt(POINT point) const;

  // ---- geometry, visibility, state ----------------------------------------------------------
  // Places the window (child: parent client coordinates; top level: screen).
  // WM_SIZE and WM_MOVE arrive at once, also while the window is hidden.
  BOOL MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
  BOOL MoveWindow(const RECT& rect, BOOL repaint = TRUE);
  // SWP_* flags; without SWP_NOZORDER the window goes above its siblings
  // (HWND_TOP) or below them (HWND_BOTTOM).
  BOOL SetWindowPos(HWND insertAfter, int x, int y, int width, int height, UINT flags);
  // SW_* command; returns whether the window was visible before.
  BOOL ShowWindow(int command);
  // Visible with all its ancestors.
  BOOL IsWindowVisible() const;
  // Shapes the window: only the region's pixels (client coordinates) show
  // and take mouse input. The region is copied; null restores the whole
  // rectangle.
  BOOL SetWindowRgn(const CRgn* region, BOOL redraw = TRUE);
  // Enables or disables input; returns whether it was disabled before.
  BOOL EnableWindow(BOOL enable = TRUE);
  // The window's own enabled state (an enabled child of a disabled parent
  // is enabled).
  BOOL IsWindowEnabled() const;
  // (0, 0, width, height).
  void GetClientRect(RECT* rect) const;
  // The window's rectangle in screen coordinates.
  void GetWindowRect(RECT* rect) const;
  void ClientToScreen(POINT* point) const;
  void ClientToScreen(RECT* rect) const;
  void ScreenToClient(POINT* point) const;
  void ScreenToClient(RECT* rect) const;

  // ---- relations, ids, text, style ---------------------------------------------------------
  // The parent (for top-level windows, the owner); null when none.
  CWindow* GetParent() const;
  UINT GetDlgCtrlID() const;
  void SetDlgCtrlID(UINT id);
  // The first direct child window with that control id.
  CWindow* GetDlgItem(UINT id) const;
  // Direct child windows in creation order.
  std::vector<CWindow*> GetChildren() const;
  // The window's text; a control that shows its text (an edit box) shows
  // the new one.
  virtual void SetWindowText(std::string_view text);
  std::string GetWindowText() const;
  // The style given at creation with WS_VISIBLE and WS_DISABLED as they are
  // now.
  DWORD GetStyle() const;
  // Changes the style bits that carry no state of their own (button type
  // and the like); WS_VISIBLE, WS_DISABLED and WS_CHILD stay as they are.
  void ModifyStyle(DWORD remove, DWORD add);

  // ---- modal loop ---------------------------------------------------------------------------
  // Runs a nested event loop on this window until EndModalLoop (or the
  // window's end) and returns EndModalLoop's value; an EndModalLoop that
  // came before the loop ends it at once. -1 when the window does not
  // exist or a loop already runs on it.
  int RunModalLoop();
  void EndModalLoop(int result);
  bool IsInModalLoop() const;

  // ---- focus ----------------------------------------------------------------------------------
  // Gives the keyboard focus to this window (activating its top-level
  // window); returns the window that had it.
  CWindow* SetFocus();

  // ---- Qt side ---------------------------------------------------------------------------------
  // The widget while the window exists (window_qt.h for Qt-side code).
  QWidget* GetWidget() const;
  Impl& GetImpl() { return *m_impl; }

 protected:
  // Makes the widget of the window (Create calls it). Qt-side subclasses
  // (dialogs) override it to make another widget class with the window
  // layer's event handling (WindowWidget<> of window_qt.h); `flags` are
  // Qt::WindowFlags as an int.
  virtual QWidget* MakeWidget(QWidget* parent, int flags);

  // ---- handlers (called by CWindow::WindowProc) --------------------------------------------
  // 0 to go on, -1 to fail the creation.
  virtual int OnCreate(const CREATESTRUCT& create);
  virtual void OnDestroy();
  virtual void OnPaint(CDC& dc);
  // Returns nonzero when it erased; the base fills with the background
  // colour when one is set.
  virtual BOOL OnEraseBkgnd(CDC& dc);
  virtual void OnTimer(UINT_PTR id);
  // wParam: MAKEWPARAM(id, code); lParam: the control's handle. TRUE when
  // handled.
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  virtual void OnLButtonDown(UINT flags, POINT point);
  virtual void OnLButtonUp(UINT flags, POINT point);
  virtual void OnLButtonDblClk(UINT flags, POINT point);
  virtual void OnRButtonDown(UINT flags, POINT point);
  virtual void OnRButtonUp(UINT flags, POINT point);
  virtual void OnMouseMove(UINT flags, POINT point);
  virtual void OnMouseLeave();
  // point in screen coordinates; TRUE when handled. The base passes the
  // message on to the parent of a child window.
  virtual BOOL OnMouseWheel(UINT flags, short delta, POINT point);
  virtual void OnKeyDown(UINT vk, UINT repeat, UINT flags);
  virtual void OnKeyUp(UINT vk, UINT repeat, UINT flags);
  virtual void OnChar(UINT ch, UINT repeat, UINT flags);
  virtual void OnSetFocus(CWindow* oldFocus);
  virtual void OnKillFocus(CWindow* newFocus);
  virtual void OnSize(UINT type, int cx, int cy);
  virtual void OnMove(int x, int y);
  virtual void OnShowWindow(BOOL show, UINT status);
  virtual void OnCaptureChanged(CWindow* newCapture);
  // A top-level window asked to close: the base destroys it.
  virtual void OnClose();
  // The text of a callback tool (AddToolTipCallback) at a client point;
  // empty: no tip.
  virtual std::string OnToolTipText(UINT id, POINT point);

 private:
  BOOL CreateUnder(QWidget* parentWidget, HWND parentHandle, DWORD style, const RECT& rect, UINT id,
                   std::string_view text);

  std::unique_ptr<Impl> m_impl;
};

// ---- handle-based functions --------------------------------------------------------------------
// Subclassing: a window procedure set on a window sees every message the
// layer delivers to it before the window does, and passes what it does not
// take on with CallWindowProc to the procedure it replaced. The window's
// own procedure (OwnWindowProc) calls its WindowProc.
using WNDPROC = LRESULT (*)(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT OwnWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// The procedure in use (OwnWindowProc when none was set); null for no
// window.
WNDPROC GetWindowProc(HWND hwnd);
// Sets the procedure (null or OwnWindowProc: the window's own again) and
// returns the previous one; null for no window.
WNDPROC SetWindowProc(HWND hwnd, WNDPROC proc);
LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Window properties: named values kept with a live window until removed
// or the window ends. SetProp is FALSE for no window; GetProp and
// RemoveProp answer null when there is none (RemoveProp gives the value).
BOOL SetProp(HWND hwnd, std::string_view name, HANDLE data);
HANDLE GetProp(HWND hwnd, std::string_view name);
HANDLE RemoveProp(HWND hwnd, std::string_view name);

// Whether the handle names a live window (any thread).
BOOL IsWindow(HWND hwnd);

// Queues the message for the window on the UI thread and returns at once
// (any thread). Messages arrive in the order they were posted, also across
// threads that post one after another. FALSE when the window does not exist
// (then, as when the window is gone by the time the message would arrive,
// the message's payload rule runs: see RegisterMessagePayload).
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// PostMessage under a plain C name, exported by the program, for
// in-process servers that carry a window layer of their own and post to
// the host's windows (they find it with dlsym).
extern "C" __attribute__((visibility("default"))) BOOL CorvalaHostPostMessage(HWND hwnd, UINT message, WPARAM wParam,
                                                                             LPARAM lParam);
// The program's window and widget under plain C names, exported for
// in-process servers that carry a window layer of their own and place
// their windows inside the host's (they find them with dlsym): the widget
// of a live window's handle, and the handle of a window layer widget; null
// for anything else and off the UI thread.
extern "C" __attribute__((visibility("default"))) QWidget* CorvalaWindowWidget(HWND hwnd);
extern "C" __attribute__((visibility("default"))) HWND CorvalaWidgetWindow(QWidget* widget);

// The program's message pump for in-process libraries that wait on the UI
// thread (found with dlsym): delivers what is waiting (Qt hands over all
// pending events at once, not one) and returns FALSE when the program was
// asked to quit meanwhile or is closing down. Off the UI thread, or before
// the application exists, there is nothing to pump: TRUE.
extern "C" __attribute__((visibility("default"))) BOOL CorvalaHostPumpMessage();

// On the UI thread: calls the window's WindowProc at once and returns its
// result. From another thread: queues the message like PostMessage and
// blocks until the UI thread has handled it. 0 when the window does not
// exist or is gone before the message is handled (the payload rule runs).
// A cross-thread send while the UI thread waits for the sending thread
// deadlocks; use it sparingly.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Payload rule: message `message` carries in its lParam a heap block that
// `release` frees. The window that receives the message owns the block
// (and frees it); when the message cannot be delivered (no window, or the
// window is gone before it arrives, or the queue is dropped), the window
// layer calls release(lParam) instead. A null lParam is not passed on.
// Registered once at start-up (any thread); a second registration replaces
// the first, null removes it.
using MessagePayloadRelease = void (*)(LPARAM lParam);
void RegisterMessagePayload(UINT message, MessagePayloadRelease release);
// The same rule for a message that carries its block in wParam: the layer
// calls release(wParam) when the message cannot be delivered. A message has
// one rule, for one of its two values; registering either replaces it.
void RegisterMessageWParamPayload(UINT message, MessagePayloadRelease release);

// A release for blocks made with `new T`.
template <class T>
void DeletePayload(LPARAM lParam) {
  delete reinterpret_cast<T*>(lParam);
}

// The window with the keyboard focus, null when none of ours has it.
CWindow* GetFocus();

// The rectangle of the screen the window lies on (its centre decides), in
// screen coordinates; the primary screen for null, for a window that does
// not exist and when no screen holds it; empty without any screen.
RECT GetScreenRectOf(const CWindow* window);

// The mouse pointer's position in screen coordinates.
POINT GetCursorPos();

// Keeps the window that has the keyboard focus (and its top-level window)
// while a modal loop runs (a dialog, a message box, a popup menu) and gives
// the focus back when it goes, as the system does when such a loop ends:
// the top-level window is active again and the window takes the focus, so
// the next key reaches it. When the window has gone meanwhile (a view made
// again) its top-level window is activated; a hidden or disabled window
// gets nothing.
class CFocusKeeper {
 public:
  CFocusKeeper();
  ~CFocusKeeper();
  CFocusKeeper(const CFocusKeeper&) = delete;
  CFocusKeeper& operator=(const CFocusKeeper&) = delete;

 private:
  HWND m_focus = nullptr;
  HWND m_top = nullptr;
};
// The window holding the mouse capture, null when none.
CWindow* GetCapture();
BOOL ReleaseCapture();
// The state of a key as of the input message being handled: the high bit
// (the value is negative) when the key is down. VK_SHIFT, VK_CONTROL,
// VK_MENU and the mouse buttons VK_LBUTTON, VK_RBUTTON, VK_MBUTTON.
SHORT GetKeyState(int vk);

// Handles every queued event and message now and returns (UI thread).
void PumpMessages();

// Tool tips kept by one control for several windows, like the classic
// tool-tip control: a tool is (window, id) with a rectangle and a text.
//
// A window that hands its mouse messages over (RelayEvent) has its tips
// follow the mouse as the classic control's do: resting on a tool shows
// its tip after kToolTipInitialDelayMs, moving on to another tool while a
// tip is up shows that tool's tip at once, moving off every tool or a
// button press hides it (a pressed tool shows no tip again until the
// mouse has left it).
class CToolTipCtrl {
 public:
  static constexpr int kToolTipInitialDelayMs = 500;

  CToolTipCtrl();
  ~CToolTipCtrl();
  CToolTipCtrl(const CToolTipCtrl&) = delete;
  CToolTipCtrl& operator=(const CToolTipCtrl&) = delete;

  // rect null: the whole client area of the window.
  BOOL AddTool(CWindow* window, std::string_view text, const RECT* rect, UINT id);
  // A tool whose text the window gives when it shows
  // (CWindow::OnToolTipText).
  BOOL AddCallbackTool(CWindow* window, const RECT* rect, UINT id);
  void DelTool(CWindow* window, UINT id);
  void UpdateTipText(std::string_view text, CWindow* window, UINT id);

  // A mouse message (WM_MOUSEMOVE, a button down or up) of `window`, the
  // point in its client coordinates, handed over before the window sees
  // it. Other messages are ignored.
  void RelayEvent(CWindow* window, UINT message, POINT point);
  // Relays every mouse message of the window and of the windows inside it
  // before they see it, as a frame's PreTranslateMessage does, while the
  // control and the window live (null: none).
  void RelayMouseOf(CWindow* window);
  // The text of the tip on screen from this control; empty when none.
  std::string GetShownText() const;

 private:
  struct Relay;
  std::unique_ptr<Relay> m_relay;
};
