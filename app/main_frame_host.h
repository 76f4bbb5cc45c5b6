#pragma once
// What start-up and the application object need of the main window. The
// window side of the program makes the main window through the factory;
// tests give a fake one.

#include <memory>
#include <string>

#include "platform/win/types.h"

class CBaseImage;
class IBrowserPanes;
class CTagIconCache;

class IMainFrame {
 public:
  virtual ~IMainFrame() = default;
  // Creates the window with the rectangle and style; false when it could
  // not be created.
  virtual bool Create(const RECT& rect, DWORD style) = 0;
  // The window's handle; null before Create.
  virtual HWND GetHwnd() const = 0;
  // The first showing: maximised, updated, raised over every other window,
  // activated, then back among the ordinary windows.
  virtual void ShowAtStart() = 0;
  // Task mode on or off.
  virtual void BeginTaskMode() = 0;
  virtual void EndTaskMode() = 0;
  // Whether the menu bar answers its Alt-letter keys.
  virtual void SetMenuHotKeys(bool enabled) = 0;
  // Hands a scan report of the media library to the left tree pane's scan
  // window; false when the module container or the pane does not exist.
  virtual bool ReportScan(int a, int b, int c, CBaseImage* image, const std::string& text, int flag) = 0;
  // The library browser's panes of the window's module container; null
  // while there are none.
  virtual IBrowserPanes* GetBrowserPanes() { return nullptr; }
  // The program's tag icons and badges; null without a window side.
  virtual CTagIconCache* GetTagIconCache() { return nullptr; }
  // For a second instance: a minimised window is restored, any other raised;
  // then it is activated.
  virtual void ActivateFromSecondInstance() {}
  // Whether the window has an owner window (a modal window of the program
  // runs over it).
  virtual bool HasOwnerWindow() const { return false; }

  // ---- the system events ------------------------------------------------------------
  // The program's busy flag changed (a disc is written): the window keeps
  // the system from suspending while it is set.
  virtual void OnBusyChanged(bool /*busy*/) {}
};

class IMainFrameFactory {
 public:
  virtual ~IMainFrameFactory() = default;
  // A new main window object for the skin section (not yet created); null
  // when none can be made.
  virtual std::unique_ptr<IMainFrame> CreateMainFrame(const std::string& skinSection) = 0;
};
