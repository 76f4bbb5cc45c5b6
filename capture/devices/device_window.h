#pragma once
// IDeviceWindow: what the Capture module's right pane and device tree ask of
// a device window (web camera, DV camcorder, audio CD, TV tuner, DVD), and
// the makers that build them.
//
// The right pane owns one window per kind. It makes each through the maker
// installed for that kind (SetDeviceWindowMaker); a kind without a maker,
// or whose maker answers null or whose Create fails, has no window, and
// every rule of the pane and the tree skips it.
//
// Every call but Create, GetWindow and GetDesignSize has a default that
// does nothing (or answers false / 0), so a window overrides only the calls
// of its own kind:
// - every kind: ShowLeftButton / HideLeftButton (its own ShowLeft button,
//   placed like the pane's at (10, 0); pressing it sends WM_COMMAND 9830 to
//   the window's parent, the right pane), RegisterFocus;
// - web camera, DV, TV: SetDevice (the name, then the enumerator of the
//   list it was chosen from; the window opens the named device), Stop (the
//   tree stops the other camera window before it shows one);
// - web camera: OnShown (binds to the picture device of the selected
//   camera), IsContinuousSnapshot / StopContinuousSnapshot,
//   RunImageCaptureSettings (the snapshot settings on its record);
// - DV and TV: IsRecording / StopRecording, IsPreviewRunning /
//   StartPreview / StopPreview, ResetMute, ShowVideoWindow, IsDeviceLost
//   (DV: its device stopped answering while in its device-control state);
// - TV: SetStoppedByModuleChange, SetDeviceIndex;
// - audio CD: Hide (hides and stops playback), LoadDisc, StopPlayback;
// - DVD: HidePlayer, Resume, PlayDvdSource;
// - every kind: StopForSession (end of the session), RouteAppCommand (a
//   media key while visible; true when taken), IsFullScreen (a DVD window
//   playing full screen takes the media keys first).
//
// The pane shows, hides and moves a window through GetWindow (hiding the
// audio CD window calls its Hide first); it never shows one below its
// design size. Picture device notices (WM_DEVICE_NOTIFY,
// WM_DEVICE_IMPORTED) are sent to the web camera window's GetWindow.
//
// UI thread only.

#include <functional>
#include <memory>
#include <string>

#include "platform/win/types.h"

class CAVDeviceEnumerator;
class CDeviceCenter;
class CWindow;

// The kinds of device window, in the order the right pane makes them.
enum class DeviceWindowKind : int { kWebCamera = 0, kAudioCD = 1, kDV = 2, kTV = 3, kDVD = 4 };
inline constexpr int kDeviceWindowKinds = 5;

class IDeviceWindow {
 public:
  virtual ~IDeviceWindow() = default;

  // ---- every kind ------------------------------------------------------------------
  // Creates the window as a hidden child of `parent` (WS_CHILD |
  // WS_CLIPCHILDREN) at (0, 0) with its design size; false on failure.
  virtual bool Create(CWindow* parent) = 0;
  // The window (null before Create); the pane shows, hides and moves it.
  virtual CWindow* GetWindow() = 0;
  // The window's skin design size: the pane never makes it smaller.
  virtual SIZE GetDesignSize() const = 0;
  virtual void ShowLeftButton() {}
  virtual void HideLeftButton() {}
  // Registers its controls with the focus manager (while visible).
  virtual void RegisterFocus() {}
  virtual void StopForSession() {}
  virtual bool RouteAppCommand(WPARAM /*wParam*/, LPARAM /*lParam*/) { return false; }
  virtual bool IsFullScreen() const { return false; }

  // ---- camera kinds (web camera, DV, TV) -----------------------------------------
  virtual void SetDevice(const std::string& /*name*/, CAVDeviceEnumerator* /*devices*/) {}
  virtual void Stop() {}
  virtual void OnShown() {}

  // ---- web camera ------------------------------------------------------------------
  virtual bool IsContinuousSnapshot() const { return false; }
  virtual void StopContinuousSnapshot() {}
  virtual void RunImageCaptureSettings() {}

  // ---- DV and TV ---------------------------------------------------------------------
  virtual bool IsRecording() const { return false; }
  virtual void StopRecording() {}
  virtual bool IsPreviewRunning() const { return false; }
  virtual void StartPreview() {}
  virtual void StopPreview() {}
  virtual void ResetMute() {}
  virtual void ShowVideoWindow(bool /*show*/) {}
  virtual bool IsDeviceLost() const { return false; }

  // ---- TV --------------------------------------------------------------------------------
  virtual void SetStoppedByModuleChange() {}
  virtual void SetDeviceIndex(int /*index*/) {}
  // The main frame's timer 102: a typed channel number is tuned.
  virtual void SyncChannel() {}

  // ---- audio CD ----------------------------------------------------------------------
  virtual void Hide() {}
  virtual void LoadDisc() {}
  virtual void StopPlayback() {}

  // ---- DVD ---------------------------------------------------------------------------
  virtual void HidePlayer() {}
  virtual void Resume() {}
  // The tree selected a DVD source (a folder item, else the DVD drive
  // list's current drive): the window shows and plays it.
  virtual void PlayDvdSource(bool /*folder*/) {}
  // The remote's disc-menu key: the disc's root menu; false when the
  // window has nothing to show it on.
  virtual bool ShowDiscMenu() { return false; }
};

// Makes a window of one kind over the device centre (not yet created);
// null when it cannot be made.
using DeviceWindowMaker = std::function<std::unique_ptr<IDeviceWindow>(CDeviceCenter& center)>;

// Installs (or, with an empty maker, removes) the maker of a kind, for the
// right panes made from then on.
void SetDeviceWindowMaker(DeviceWindowKind kind, DeviceWindowMaker maker);
const DeviceWindowMaker& GetDeviceWindowMaker(DeviceWindowKind kind);

// A tree category beyond the two camera categories, built into every
// device tree made from then on (and at once into live ones through
// CDeviceTree::AddCategory): its kind code (0xF3000000, 0xF4000000,
// 0xF6000000), its text's string id and its position: 0.. among the root's
// children (past the end: last), or kCategoryAfterRoot for a top-level item
// after the root (the DVD category).
inline constexpr int kCategoryAfterRoot = -1;
struct DeviceCategory {
  DWORD code = 0;
  UINT stringId = 0;
  int position = 0;
};
void RegisterDeviceCategory(const DeviceCategory& category);
void ClearDeviceCategories();
