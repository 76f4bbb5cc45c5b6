#pragma once
// The window system's own message numbers, notification codes, virtual-key
// codes, window styles and the small packing helpers that go with them.
// The numbers are the classic desktop window system's own, so that code
// written against them reads the same here. The program's private messages
// (WM_USER and above) live in their own table, idl/messages.h.
//
// No Qt and no code beyond constexpr helpers: any folder may include it.

#include "platform/win/types.h"

// ---- window messages -------------------------------------------------------
// Messages that the window layer itself generates are marked (*); the others
// have their numbers here so that windows can send them to each other.
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;          // (*) lParam: the CREATESTRUCT
constexpr UINT WM_DESTROY = 0x0002;         // (*)
constexpr UINT WM_MOVE = 0x0003;            // (*) lParam: client x, y (parent or screen)
constexpr UINT WM_SIZE = 0x0005;            // (*) wParam SIZE_*, lParam: width, height
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;        // (*) wParam: the window that lost the focus
constexpr UINT WM_KILLFOCUS = 0x0008;       // (*) wParam: the window that gets the focus
constexpr UINT WM_ENABLE = 0x000A;          // (*) wParam: enabled
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_PAINT = 0x000F;           // (*) wParam: the CDC* to draw into
constexpr UINT WM_CLOSE = 0x0010;           // (*) the user asked to close a top-level window
constexpr UINT WM_ERASEBKGND = 0x0014;      // (*) wParam: the CDC* to draw into
constexpr UINT WM_SYSCOLORCHANGE = 0x0015;  // (*) the application palette (system colours) changed
constexpr UINT WM_SHOWWINDOW = 0x0018;      // (*) wParam: shown; lParam 0
constexpr UINT WM_CANCELMODE = 0x001F;      // ends a mode such as a drag or a menu
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_NCPAINT = 0x0085;
// What kind of control a window is (DLGC_*); 0 from windows that do not say.
constexpr UINT WM_GETDLGCODE = 0x0087;
constexpr LRESULT DLGC_BUTTON = 0x2000;
constexpr LRESULT DLGC_STATIC = 0x0100;
constexpr UINT WM_NOTIFY = 0x004E;
constexpr UINT WM_CONTEXTMENU = 0x007B;      // wParam: the window, lParam: the screen point (-1, -1 from the keyboard)
constexpr UINT WM_KEYDOWN = 0x0100;         // (*) wParam VK_*, lParam: repeat count, bit 30
constexpr UINT WM_KEYUP = 0x0101;           // (*)
constexpr UINT WM_CHAR = 0x0102;            // (*) wParam: the Unicode code point
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_COMMAND = 0x0111;         // wParam: MAKEWPARAM(id, code), lParam: control
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_TIMER = 0x0113;           // (*) wParam: the timer id
constexpr UINT WM_HSCROLL = 0x0114;
constexpr UINT WM_VSCROLL = 0x0115;
constexpr UINT WM_MOUSEMOVE = 0x0200;       // (*) wParam MK_*, lParam: client x, y
constexpr UINT WM_LBUTTONDOWN = 0x0201;     // (*)
constexpr UINT WM_LBUTTONUP = 0x0202;       // (*)
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;   // (*)
constexpr UINT WM_RBUTTONDOWN = 0x0204;     // (*)
constexpr UINT WM_RBUTTONUP = 0x0205;       // (*)
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;   // (*)
constexpr UINT WM_MBUTTONDOWN = 0x0207;     // (*)
constexpr UINT WM_MBUTTONUP = 0x0208;       // (*)
constexpr UINT WM_MBUTTONDBLCLK = 0x0209;   // (*)
constexpr UINT WM_MOUSEWHEEL = 0x020A;      // (*) wParam: MK_* | delta << 16, lParam: screen x, y
constexpr UINT WM_CAPTURECHANGED = 0x0215;  // (*) lParam: the window that gets the capture
constexpr UINT WM_MOUSELEAVE = 0x02A3;      // (*) once after TrackMouseLeave
constexpr UINT WM_CUT = 0x0300;             // edits: cut the selection to the clipboard
constexpr UINT WM_COPY = 0x0301;
constexpr UINT WM_PASTE = 0x0302;
constexpr UINT WM_CLEAR = 0x0303;           // edits: delete the selection
// The volume mixer to the window that opened it: wParam the mixer handle,
// lParam the id of the line (the default device changed) or control.
constexpr UINT MM_MIXM_LINE_CHANGE = 0x03D0;
constexpr UINT MM_MIXM_CONTROL_CHANGE = 0x03D1;
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;

// ---- button messages and notifications -----------------------------------------
constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr UINT BM_GETSTATE = 0x00F2;
constexpr UINT BM_SETSTATE = 0x00F3;
constexpr UINT BM_SETSTYLE = 0x00F4;
constexpr UINT BM_CLICK = 0x00F5;
constexpr UINT BN_CLICKED = 0;
constexpr UINT BN_DOUBLECLICKED = 5;
constexpr WPARAM BST_UNCHECKED = 0;
constexpr WPARAM BST_CHECKED = 1;

// ---- WM_SIZE types -------------------------------------------------------------------
constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SIZE_MAXIMIZED = 2;

// ---- mouse key flags (wParam of the mouse messages) ------------------------------------
constexpr UINT MK_LBUTTON = 0x0001;
constexpr UINT MK_RBUTTON = 0x0002;
constexpr UINT MK_SHIFT = 0x0004;
constexpr UINT MK_CONTROL = 0x0008;
constexpr UINT MK_MBUTTON = 0x0010;
constexpr int WHEEL_DELTA = 120;

// ---- virtual-key codes ------------------------------------------------------------------
// Letters and digits are their upper-case ASCII codes ('A'..'Z', '0'..'9').
constexpr UINT VK_LBUTTON = 0x01;
constexpr UINT VK_RBUTTON = 0x02;
constexpr UINT VK_MBUTTON = 0x04;
constexpr UINT VK_BACK = 0x08;
constexpr UINT VK_TAB = 0x09;
constexpr UINT VK_RETURN = 0x0D;
constexpr UINT VK_SHIFT = 0x10;
constexpr UINT VK_CONTROL = 0x11;
constexpr UINT VK_MENU = 0x12;
constexpr UINT VK_PAUSE = 0x13;
constexpr UINT VK_CAPITAL = 0x14;
constexpr UINT VK_ESCAPE = 0x1B;
constexpr UINT VK_SPACE = 0x20;
constexpr UINT VK_PRIOR = 0x21;
constexpr UINT VK_NEXT = 0x22;
constexpr UINT VK_END = 0x23;
constexpr UINT VK_HOME = 0x24;
constexpr UINT VK_LEFT = 0x25;
constexpr UINT VK_UP = 0x26;
constexpr UINT VK_RIGHT = 0x27;
constexpr UINT VK_DOWN = 0x28;
constexpr UINT VK_SNAPSHOT = 0x2C;
constexpr UINT VK_INSERT = 0x2D;
constexpr UINT VK_DELETE = 0x2E;
constexpr UINT VK_NUMPAD0 = 0x60;  // .. VK_NUMPAD9 = 0x69
constexpr UINT VK_MULTIPLY = 0x6A;
constexpr UINT VK_ADD = 0x6B;
constexpr UINT VK_SUBTRACT = 0x6D;
constexpr UINT VK_DECIMAL = 0x6E;
constexpr UINT VK_DIVIDE = 0x6F;
constexpr UINT VK_F1 = 0x70;  // .. VK_F24 = 0x87
constexpr UINT VK_F4 = 0x73;
constexpr UINT VK_F5 = 0x74;
constexpr UINT VK_F24 = 0x87;
constexpr UINT VK_NUMLOCK = 0x90;
constexpr UINT VK_SCROLL = 0x91;
constexpr UINT VK_OEM_1 = 0xBA;      // ';:'
constexpr UINT VK_OEM_PLUS = 0xBB;   // '=+'
constexpr UINT VK_OEM_COMMA = 0xBC;
constexpr UINT VK_OEM_MINUS = 0xBD;
constexpr UINT VK_OEM_PERIOD = 0xBE;
constexpr UINT VK_OEM_2 = 0xBF;      // '/?'
constexpr UINT VK_OEM_3 = 0xC0;      // '`~'
constexpr UINT VK_OEM_4 = 0xDB;      // '[{'
constexpr UINT VK_OEM_5 = 0xDC;      // '\|'
constexpr UINT VK_OEM_6 = 0xDD;      // ']}'
constexpr UINT VK_OEM_7 = 0xDE;      // quote

// ---- window styles -----------------------------------------------------------------------
// WS_CHILD makes a child window placed in its parent's client coordinates;
// without it the window is top level (WS_POPUP: no frame), owned by the
// parent when one is given, and placed in screen coordinates.
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_MAXIMIZE = 0x01000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000;

// Button styles (the low bits of a button's style; the window layer stores
// them, the button classes read them).
constexpr DWORD BS_PUSHBUTTON = 0x0;
constexpr DWORD BS_DEFPUSHBUTTON = 0x1;
constexpr DWORD BS_CHECKBOX = 0x2;
constexpr DWORD BS_AUTOCHECKBOX = 0x3;
constexpr DWORD BS_RADIOBUTTON = 0x4;
constexpr DWORD BS_AUTORADIOBUTTON = 0x9;
constexpr DWORD BS_OWNERDRAW = 0xB;
constexpr DWORD BS_TYPEMASK = 0xF;

// ---- ShowWindow commands ----------------------------------------------------------------------
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;

// ---- SetWindowPos ----------------------------------------------------------------------------
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOREDRAW = 0x0008;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;
// insert-after values: a window handle, or one of these.
inline const HWND HWND_TOP = nullptr;
inline const HWND HWND_BOTTOM = reinterpret_cast<HWND>(1);

// ---- cursors (SetCursor of the window layer) ----------------------------------------------------
constexpr int IDC_ARROW = 32512;
constexpr int IDC_IBEAM = 32513;
constexpr int IDC_WAIT = 32514;
constexpr int IDC_CROSS = 32515;
constexpr int IDC_SIZEWE = 32644;
constexpr int IDC_SIZENS = 32645;
constexpr int IDC_HAND = 32649;
// The program's own cursors: a picture that can be dragged (an open hand)
// and one being dragged (a closed hand).
constexpr int IDC_DRAG_POSSIBLE = 266;
constexpr int IDC_DRAGGING = 267;

// ---- packing helpers ----------------------------------------------------------------------------
constexpr WPARAM MAKEWPARAM(WORD low, WORD high) { return static_cast<WPARAM>(MAKELONG(low, high)); }
constexpr LPARAM MAKELPARAM(WORD low, WORD high) { return static_cast<LPARAM>(MAKELONG(low, high)); }
// Signed coordinates packed in an lParam.
constexpr int GET_X_LPARAM(LPARAM lp) { return static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(lp))); }
constexpr int GET_Y_LPARAM(LPARAM lp) { return static_cast<SHORT>(HIWORD(static_cast<DWORD_PTR>(lp))); }
constexpr LPARAM MakePointLParam(int x, int y) {
  return MAKELPARAM(static_cast<WORD>(static_cast<SHORT>(x)), static_cast<WORD>(static_cast<SHORT>(y)));
}
constexpr short GET_WHEEL_DELTA_WPARAM(WPARAM wp) { return static_cast<SHORT>(HIWORD(wp)); }
constexpr UINT GET_KEYSTATE_WPARAM(WPARAM wp) { return LOWORD(wp); }

// ---- system events ----------------------------------------------------------------------------
// Sent to the main window by platform/session's event sources (never
// generated by the window layer itself).
constexpr UINT WM_QUERYENDSESSION = 0x0011;  // the session ends; FALSE asks to keep it
constexpr UINT WM_ENDSESSION = 0x0016;
constexpr UINT WM_ACTIVATEAPP = 0x001C;      // wParam: TRUE when the program becomes active, FALSE when it stops
constexpr UINT WM_DISPLAYCHANGE = 0x007E;    // wParam: bits per pixel, lParam: width, height
constexpr UINT WM_INPUT = 0x00FF;
constexpr UINT WM_POWERBROADCAST = 0x0218;   // wParam PBT_*
constexpr UINT WM_DEVICECHANGE = 0x0219;     // wParam DBT_*, lParam: a DEV_BROADCAST_HDR* or 0
constexpr UINT WM_WTSSESSION_CHANGE = 0x02B1;  // wParam WTS_*, lParam: the session id
constexpr UINT WM_APPCOMMAND = 0x0319;       // wParam: window, lParam: command, device, keys

// WM_QUERYENDSESSION / WM_ENDSESSION lParam bits.
constexpr LPARAM ENDSESSION_CLOSEAPP = 0x00000001;
constexpr LPARAM ENDSESSION_CRITICAL = 0x40000000;
constexpr LPARAM ENDSESSION_LOGOFF = static_cast<LPARAM>(0x80000000u);

// WM_DEVICECHANGE events and the broadcast records they point at. A record
// lives only for the call that carries it.
constexpr WPARAM DBT_DEVNODES_CHANGED = 0x0007;
constexpr WPARAM DBT_DEVICEARRIVAL = 0x8000;
constexpr WPARAM DBT_DEVICEREMOVECOMPLETE = 0x8004;
constexpr DWORD DBT_DEVTYP_VOLUME = 0x00000002;
constexpr WORD DBTF_MEDIA = 0x0001;  // a disc went in or came out, the drive stays
constexpr WORD DBTF_NET = 0x0002;    // a network drive

struct DEV_BROADCAST_HDR {
  DWORD dbch_size = 0;
  DWORD dbch_devicetype = 0;
  DWORD dbch_reserved = 0;
};
// dbcv_unitmask: bit 0 drive A:, bit 1 B:, ... (0 for a drive without a letter).
struct DEV_BROADCAST_VOLUME {
  DWORD dbcv_size = sizeof(DEV_BROADCAST_VOLUME);
  DWORD dbcv_devicetype = DBT_DEVTYP_VOLUME;
  DWORD dbcv_reserved = 0;
  DWORD dbcv_unitmask = 0;
  WORD dbcv_flags = 0;
};

// WM_POWERBROADCAST events; the answer that refuses a suspend query.
constexpr WPARAM PBT_APMQUERYSUSPEND = 0x0000;
constexpr WPARAM PBT_APMSUSPEND = 0x0004;
constexpr WPARAM PBT_APMRESUMESUSPEND = 0x0007;
constexpr WPARAM PBT_APMRESUMEAUTOMATIC = 0x0012;
constexpr LRESULT BROADCAST_QUERY_DENY = 0x424D5144;

// WM_WTSSESSION_CHANGE events.
constexpr WPARAM WTS_CONSOLE_CONNECT = 0x1;
constexpr WPARAM WTS_CONSOLE_DISCONNECT = 0x2;
constexpr WPARAM WTS_REMOTE_CONNECT = 0x3;
constexpr WPARAM WTS_REMOTE_DISCONNECT = 0x4;
constexpr WPARAM WTS_SESSION_LOGON = 0x5;
constexpr WPARAM WTS_SESSION_LOGOFF = 0x6;
constexpr WPARAM WTS_SESSION_LOCK = 0x7;
constexpr WPARAM WTS_SESSION_UNLOCK = 0x8;
constexpr DWORD NOTIFY_FOR_THIS_SESSION = 0;

// WM_APPCOMMAND commands and the packing of its lParam: the high word holds
// the command and the device (FAPPCOMMAND_*), the low word the MK_* keys.
constexpr short APPCOMMAND_VOLUME_MUTE = 8;
constexpr short APPCOMMAND_VOLUME_DOWN = 9;
constexpr short APPCOMMAND_VOLUME_UP = 10;
constexpr short APPCOMMAND_MEDIA_NEXTTRACK = 11;
constexpr short APPCOMMAND_MEDIA_PREVIOUSTRACK = 12;
constexpr short APPCOMMAND_MEDIA_STOP = 13;
constexpr short APPCOMMAND_MEDIA_PLAY_PAUSE = 14;
constexpr short APPCOMMAND_MEDIA_PLAY = 46;
constexpr short APPCOMMAND_MEDIA_PAUSE = 47;
constexpr short APPCOMMAND_MEDIA_RECORD = 48;
constexpr short APPCOMMAND_MEDIA_FAST_FORWARD = 49;
constexpr short APPCOMMAND_MEDIA_REWIND = 50;
constexpr short APPCOMMAND_MEDIA_CHANNEL_UP = 51;
constexpr short APPCOMMAND_MEDIA_CHANNEL_DOWN = 52;
constexpr WORD FAPPCOMMAND_KEY = 0x0000;
constexpr WORD FAPPCOMMAND_OEM = 0x1000;
constexpr WORD FAPPCOMMAND_MOUSE = 0x8000;
constexpr WORD FAPPCOMMAND_MASK = 0xF000;
constexpr LPARAM MakeAppCommandLParam(short command, WORD device, WORD keys) {
  return MAKELPARAM(keys, static_cast<WORD>((static_cast<WORD>(command) & ~FAPPCOMMAND_MASK) | device));
}
constexpr short GET_APPCOMMAND_LPARAM(LPARAM lp) {
  return static_cast<short>(HIWORD(static_cast<DWORD_PTR>(lp)) & ~FAPPCOMMAND_MASK);
}
constexpr WORD GET_DEVICE_LPARAM(LPARAM lp) {
  return static_cast<WORD>(HIWORD(static_cast<DWORD_PTR>(lp)) & FAPPCOMMAND_MASK);
}
constexpr WORD GET_KEYSTATE_LPARAM(LPARAM lp) { return LOWORD(static_cast<DWORD_PTR>(lp)); }
