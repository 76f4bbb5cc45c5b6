#pragma once
// CGraphButton: the owner-drawn push button of the skinned pages.
//
// A button is both a window (CWindow) and a button element of its page
// (CGraphImageElement, whose eight pictures are its state pictures). It
// shows the picture of its state (0-7, GraphButtonState), falling back as
// the table below says, an optional caption, a tool tip, an optional hover
// fade, auto-repeat while held, and reports its release to its parent:
//
// | state                 | picture when the slot is empty |
// |-----------------------|--------------------------------|
// | 0 normal              | -                              |
// | 1 highlight (hover)   | normal                         |
// | 2 down                | normal                         |
// | 3 disabled            | normal                         |
// | 4 checked             | down, else normal              |
// | 5 checked highlight   | down, else normal              |
// | 6 checked down        | down, else normal              |
// | 7 checked disabled    | disabled, else normal          |
//
// Messages to the parent:
// - a click (press and release over the button) sends WM_COMMAND with
//   MAKEWPARAM(control id, BN_CLICKED) and the button's handle;
// - every release posts WM_BUTTON_RELEASED (wParam the button's handle,
//   lParam the handle of the window that had the focus before the button);
// - an auto-repeat button posts WM_COMMAND(control id, 0) 800 ms after the
//   press and then every 100 ms while it stays down, and one more on a
//   double click;
// - Enter posts WM_COMMAND(control id, 0) while the focus manager has an
//   owner window. Tab, the arrow keys, plus and minus are sent to that
//   owner as WM_FOCUS_RING (wParam the key, lParam the button as a
//   CWindow*); without an owner they are swallowed like every other key.
//
// Hover fade (SetHoverFade bit 0): the highlight picture is mixed into the
// normal one at 60, 80, 90 and then 100 percent, one step every 200 ms.
//
// Tool tips and captions by string id come from the text source handed to
// SetGraphToolTipControl (the program's string table); tool tips are shown
// only once that has been called with a tool-tip control.
//
// Made by a page's layout (InstallGraphButtonMakers) or by code
// (CreateAt), before the window exists: setters work on the object and take
// effect when the window is created. UI thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/gdi/gdi_types.h"
#include "platform/ui/controls/owner_draw.h"
#include "platform/ui/window/window.h"
#include "skin/pages/graph_element.h"
#include "skin/pages/skin_messages.h"
#include "skin/pages/skin_resources.h"

class CBaseImage;
class CDC;
class CGraphGroup;
class CImageBuffer;
class CRgn;
struct GraphControlRow;


enum GraphButtonState : int {
  kButtonNormal = 0,
  kButtonHighlight = 1,
  kButtonDown = 2,
  kButtonDisabled = 3,
  kButtonChecked = 4,
  kButtonCheckedHighlight = 5,
  kButtonCheckedDown = 6,
  kButtonCheckedDisabled = 7,
};

// Timer ids and periods.
constexpr UINT_PTR kAutoRepeatTimer = 101;
constexpr UINT_PTR kHoverFadeTimer = 120;
constexpr UINT kAutoRepeatDelay = 800;
constexpr UINT kAutoRepeatPeriod = 100;
constexpr UINT kHoverFadePeriod = 200;
// Percent of the highlight picture mixed in at fade steps 0-3.
inline constexpr int kHoverFadePercent[4] = {60, 80, 90, 100};

// Captions and tool-tip texts hold at most 255 bytes.
constexpr std::size_t kButtonTextBytes = 255;

// The tool-tip control and the string table that every skinned button uses
// (the main frame sets them when it is built). A null control: no tool tips.
// An empty text source: tool tips are added with their text from the
// process-wide string table (LoadSkinText) and captions by id stay empty.
void SetGraphToolTipControl(CToolTipCtrl* toolTip, SkinTextLoader instance);
CToolTipCtrl* GetGraphToolTipControl();

// A window's own tool-tip control for the skin buttons while it lives (the
// full-screen tool windows): installed with the current text source, and
// the control installed before it is given back when the scope ends.
class CGraphToolTipScope {
 public:
  explicit CGraphToolTipScope(CToolTipCtrl* toolTip);
  ~CGraphToolTipScope();
  CGraphToolTipScope(const CGraphToolTipScope&) = delete;
  CGraphToolTipScope& operator=(const CGraphToolTipScope&) = delete;

 private:
  CToolTipCtrl* m_previous;
};

// Installs the layout's makers of button rows (kind hint 0: CGraphButton,
// 5: CGraphLinkedButton) that set the row's control id, tool tip, caption
// id and caption offsets (also for a row without a caption id, whose
// caption the page sets in code) and the button's group. Call once at
// start-up.
void InstallGraphButtonMakers();

class CGraphButton : public CWindow, public CGraphImageElement {
 public:
  CGraphButton();
  explicit CGraphButton(int controlId);
  ~CGraphButton() override;

  // ---- element operations ---------------------------------------------------------
  // Creates the window: the element's name as text, WS_CHILD | WS_VISIBLE |
  // BS_OWNERDRAW, the element's rectangle and control id; registers the
  // tool tip and loads the caption by id (see SetGraphToolTipControl).
  BOOL CreateWnd(CWindow* parent) override;
  // Stores the flag, enables or disables the window and goes to state 0 or
  // 4 (enabled, keeping the checked half) or 3 or 7; with redraw repaints.
  void SetEnabled(BOOL enabled, BOOL redraw) override;
  // Stores the flag and shows or hides the window.
  void SetVisible(BOOL visible) override;

  // Sets the element's position and creates the window there.
  BOOL CreateAt(CWindow* parent, int x, int y);

  // ---- owner drawing (virtual, in this order) --------------------------------------
  // With an item: the state follows it (see DrawItem in the source); the
  // state's picture is drawn at (0, 0), then the caption. Without one the
  // window is repainted now.
  virtual void DrawItem(const DRAWITEMSTRUCT* item);
  // A new picture of the base's size and depth whose first three bytes of
  // every pixel are ((100 - percent) * base + percent * over) / 100; the
  // other bytes are the base's. Null when the pictures differ in size or
  // depth or are not 24 or 32 bits a pixel.
  virtual std::unique_ptr<CImageBuffer> ComposeFadeImage(CBaseImage& base, CBaseImage& over, int percent);
  // Reads <name>_normal.UI, _down.UI, _highlight.UI and _disable.UI (BMP)
  // from the folder (empty: the skin folder) into the normal, down,
  // highlight and disabled slots (a missing file empties its slot); the
  // element takes the name and the normal picture's size.
  virtual void LoadImages(std::string_view folder, std::string_view name);

  // ---- settings ---------------------------------------------------------------------------
  void SetToolTip(int stringId);
  void SetCaption(std::string_view text, BOOL redraw);
  // Only stored: the text is loaded when the window is created.
  void SetCaptionId(int stringId);
  // Caption offsets inside the button; -1 centres.
  void SetTextOffset(int x, int y);
  void SetCaptionFont(LOGFONT logFont, BOOL redraw);
  // The caption colour while enabled.
  void SetTextColor(COLORREF colour, BOOL redraw);
  // Stores the flag, leaves the hover state (state 4 or 0) and sends
  // BM_SETCHECK to the window.
  void SetCheck(BOOL check);
  BOOL GetCheck() const { return m_check; }
  void SetAutoRepeat(BOOL flag) { m_autoRepeat = flag; }
  // Bit 0: fade the highlight picture in.
  void SetHoverFade(int flags) { m_hoverFade = flags; }
  void SetWordWrap(BOOL flag) { m_wordWrap = flag; }
  // Draws the picture onto every present state picture at (x, y), its
  // top-left pixel's colour being transparent; nothing when it does not fit
  // into the normal picture there.
  void DrawOverlay(CBaseImage& picture, int x, int y);

  // ---- state ----------------------------------------------------------------------------------
  int GetState() const { return m_state; }
  // Sets the state (and ends a hover fade that shows); the caller repaints.
  void SetState(int state);
  // The group the button belongs to (not owned; null for buttons made by
  // code).
  CGraphGroup* GetGroup() const { return m_group; }
  void SetGroup(CGraphGroup* group) { m_group = group; }
  int GetToolTipId() const { return m_toolTipId; }
  const std::string& GetToolTipText() const { return m_toolTip; }
  int GetCaptionId() const { return m_captionId; }
  const std::string& GetCaption() const { return m_caption; }
  POINT GetTextOffset() const { return POINT{m_textX, m_textY}; }
  const LOGFONT& GetCaptionFont() const { return m_font; }
  BOOL IsAutoRepeat() const { return m_autoRepeat; }
  int GetFadeStep() const { return m_fadeStep; }
  // The timer that runs (0 none, kAutoRepeatTimer, kHoverFadeTimer).
  UINT_PTR GetCurrentTimer() const { return m_timer; }
  // The window that had the focus before the button.
  HWND GetPreviousFocus() const { return m_previousFocus; }
  // The picture a state shows (the table above); null when none.
  virtual CImageBuffer* GetStatePicture(int state) const;
  // The caption's rectangle as last drawn (empty when none was drawn).
  const RECT& GetCaptionRect() const { return m_captionRect; }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  // The window's own timers; tests count them through these.
  virtual UINT_PTR StartTimer(UINT_PTR id, UINT period);
  virtual void StopTimer(UINT_PTR id);

  void OnPaint(CDC& dc) override;
  void OnDestroy() override;
  void OnTimer(UINT_PTR id) override;
  void OnLButtonDown(UINT flags, POINT point) override;
  void OnLButtonUp(UINT flags, POINT point) override;
  void OnLButtonDblClk(UINT flags, POINT point) override;
  void OnMouseMove(UINT flags, POINT point) override;
  void OnMouseLeave() override;
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
  void OnKeyUp(UINT vk, UINT repeat, UINT flags) override;
  void OnSetFocus(CWindow* oldFocus) override;
  void OnKillFocus(CWindow* newFocus) override;
  void OnCaptureChanged(CWindow* newCapture) override;

  // The push button's own handling of a press, a release and a move (what
  // a plain push button does): capture and focus on the press, BN_CLICKED
  // on a release over the button.
  void DefaultButtonDown();
  void DefaultButtonUp(POINT point);
  void DefaultButtonMove(POINT point);

  // The state after the owner-draw item (selected, disabled).
  void UpdateStateFromItem(const DRAWITEMSTRUCT& item);
  // The picture to show now: the hover-fade mix while one shows, else the
  // state's picture.
  CBaseImage* GetShownPicture() const;
  // Draws a picture at (0, 0) (transparent buttons blend it).
  virtual void PresentPicture(CDC& dc, CBaseImage& picture);
  void DrawCaption(CDC& dc);
  // Enters the highlight state (1, or 5 when checked; a down state stays)
  // and repaints.
  void EnterHighlight();
  // The hover state ends: state 4 or 0, the fade stops, repaint.
  void LeaveHover();
  // Stops the hover-fade timer when it runs.
  void StopFadeTimer();
  // Repaints now.
  void Repaint();
  // The focus manager's owner window, null when none.
  static HWND FocusOwner();
  // Registers the tool tip with the tool-tip control.
  void RegisterToolTip();
  // Posts to the parent window.
  void PostToParent(UINT message, WPARAM wParam, LPARAM lParam);

  BOOL m_autoRepeat = FALSE;
  UINT_PTR m_timer = 0;
  int m_toolTipId = -1;
  std::string m_toolTip;
  HWND m_previousFocus = nullptr;
  int m_captionId = -1;
  std::string m_caption;
  int m_textX = 0;
  int m_textY = 0;
  LOGFONT m_font{};
  COLORREF m_textColour = RGB(0, 0, 0);
  COLORREF m_disabledColour = RGB(192, 192, 192);
  int m_hoverFade = 0;
  int m_fadeStep = 0;
  BOOL m_hovering = FALSE;
  BOOL m_wordWrap = FALSE;
  CGraphGroup* m_group = nullptr;
  int m_state = kButtonNormal;
  BOOL m_check = FALSE;
  // The push button: pressed with the mouse captured, and over the button.
  bool m_pushed = false;
  bool m_selected = false;
  // The hover-fade mix on show (null when none).
  std::unique_ptr<CImageBuffer> m_fadePicture;
  RECT m_captionRect{};
};

// A button that mirrors its press and hover onto another button.
class CGraphLinkedButton : public CGraphButton {
 public:
  CGraphLinkedButton() = default;
  explicit CGraphLinkedButton(int controlId) : CGraphButton(controlId) {}

  // The button that mirrors this one (not owned; null: none).
  void SetLinkedButton(CGraphButton* linked) { m_linked = linked; }
  CGraphButton* GetLinkedButton() const { return m_linked; }
  // Whether a press and a release are mirrored too.
  void SetPressMirroring(BOOL flag) { m_mirrorPress = flag; }

 protected:
  void OnLButtonDown(UINT flags, POINT point) override;
  void OnLButtonUp(UINT flags, POINT point) override;
  void OnMouseMove(UINT flags, POINT point) override;
  void OnMouseLeave() override;

 private:
  // Sets the linked button's state when it is `from`, and repaints it.
  void MirrorState(int from, int to);

  BOOL m_mirrorPress = FALSE;
  CGraphButton* m_linked = nullptr;
};
