#pragma once
// Message boxes and beeps. The window layer installs the handler that shows
// a real dialog; until then (and in core libraries' tests) the default
// handler writes "caption: text" to stderr and answers with the box's default
// button. Button ids (IDOK, IDYES, ...) are in platform/win/types.h.

#include <functional>
#include <vector>
#include <string>

#include "platform/win/types.h"

// Buttons (the low four bits of the type).
constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
constexpr UINT MB_YESNOCANCEL = 0x00000003;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_RETRYCANCEL = 0x00000005;
constexpr UINT MB_CANCELTRYCONTINUE = 0x00000006;
constexpr UINT MB_TYPEMASK = 0x0000000F;

// Icons.
constexpr UINT MB_ICONHAND = 0x00000010;
constexpr UINT MB_ICONERROR = MB_ICONHAND;
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr UINT MB_ICONASTERISK = 0x00000040;
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr UINT MB_ICONMASK = 0x000000F0;

// Default button.
constexpr UINT MB_DEFBUTTON1 = 0x00000000;
constexpr UINT MB_DEFBUTTON2 = 0x00000100;
constexpr UINT MB_DEFBUTTON3 = 0x00000200;
constexpr UINT MB_DEFBUTTON4 = 0x00000300;
constexpr UINT MB_DEFMASK = 0x00000F00;

// Modality and placement.
constexpr UINT MB_APPLMODAL = 0x00000000;
constexpr UINT MB_SYSTEMMODAL = 0x00001000;
constexpr UINT MB_TASKMODAL = 0x00002000;
constexpr UINT MB_SETFOREGROUND = 0x00010000;
constexpr UINT MB_TOPMOST = 0x00040000;

using MessageBoxHandler = std::function<int(HWND owner, const std::string& text, const std::string& caption, UINT type)>;
using MessageBeepHandler = std::function<void(UINT type)>;

// Shows a message box through the installed handler; returns the id of the
// button that closed it.
int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type);

// Installs a handler (an empty one restores the default) and returns the
// previous one. Safe to call from any thread; a box already showing keeps
// the handler it started with.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

// The ids of the buttons of a box type, in order, and the default one.
std::vector<int> MessageBoxButtons(UINT type);
int MessageBoxDefaultButton(UINT type);

// Plays the sound of a box type (0xFFFFFFFF: a simple beep) through the
// installed beep handler; the default one is silent. Always TRUE.
BOOL MessageBeep(UINT type);
MessageBeepHandler SetMessageBeepHandler(MessageBeepHandler handler);
