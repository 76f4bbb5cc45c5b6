#pragma once
// What the main frame's menu and its system-event handlers ask of the
// panes of the module container, beyond CModulePane:
// - IMediaPaneMenu: the library's media pane (its selection rules, the
//   commands of the Edit and View menus, its audio bar);
// - ICaptureDevices: the Capture module's device windows (web camera,
//   audio CD, DV camcorder, TV tuner, DVD) and its device tree;
// - IPreviewPage: a single page that plays a preview (video or picture).
// A pane hands them out through CModulePane; a pane without them (or a
// module whose pane is not built yet) answers null and the frame skips it.
//
// UI thread only.

#include "platform/win/types.h"

class IMediaPaneMenu {
 public:
  virtual ~IMediaPaneMenu() = default;

  // ---- rules ---------------------------------------------------------------------
  // At least one selected item.
  virtual bool HasSelection() const = 0;
  // A selection whose first item is a media of the library (not a video
  // scene).
  virtual bool HasValidSelection() const = 0;
  // Not busy and something selected.
  virtual bool CanPreviewSelection() const = 0;
  virtual bool CanMoveToNewAlbum() const = 0;
  // -1 without a view.
  virtual int GetSelectionCount() const = 0;
  // Whether the item list holds an item at index 0.
  virtual bool HasFirstItem() const = 0;
  // The library's sort mode minus 1 (-1: by group).
  virtual int GetSortIndex() const = 0;
  // The layout shown (0 thumbnails, 1 with captions, 4 details, others);
  // -1 without a layout.
  virtual int GetCurrentLayout() const = 0;

  // ---- commands ------------------------------------------------------------------
  virtual void MoveSelectionToNewAlbum() = 0;
  virtual void UpdateThumbnails() = 0;
  // The selected media open (the preview).
  virtual void OpenSelection() = 0;
  // The property sheet of the selection.
  virtual void ShowProperties() = 0;
  // View mode 0, 1 or 4.
  virtual void SetViewMode(int mode) = 0;
  // A sort command of the pane's Sort menu (3000-3007).
  virtual void SortBy(UINT command) = 0;
  // A key message to the thumbnail view (as if typed there).
  virtual void SendKeyToView(UINT vk) = 0;
  // The files of the view's visible cells looked at again; the view redraws
  // when one of them came or went.
  virtual void RefreshIfDirty() = 0;

  // ---- the audio bar (the Music module) ------------------------------------------
  // Its player stops; nothing without an audio bar.
  virtual void StopAudioBar() = 0;
  // A media key to the audio bar; false without one.
  virtual bool SendAppCommandToAudioBar(WPARAM wParam, LPARAM lParam) = 0;
};

class ICaptureDevices {
 public:
  virtual ~ICaptureDevices() = default;

  // ---- windows and states --------------------------------------------------------
  virtual bool HasWebCamera() const = 0;
  virtual bool HasCamcorder() const = 0;
  // The web camera takes snapshots continuously; the camcorder records.
  virtual bool IsContinuousSnapshot() const = 0;
  virtual bool IsCamcorderRecording() const = 0;

  // ---- the frame's timers and system events --------------------------------------
  // The device tree is built again (device arrival or removal).
  virtual void RebuildDeviceTree() = 0;
  // The TV tuner window brings its channel selection in step while it is
  // in its tuner state.
  virtual void SyncTunerChannel() = 0;
  // The end of the session or a session change: the audio CD playback
  // stops, the DV camcorder stops completely, the TV tuner (tvSupport) is
  // marked stopping and stops completely, a DVD playing full screen leaves
  // full screen and stops.
  virtual void StopForSession(bool tvSupport) = 0;
  // A media key: the DVD's full-screen playback when visible, else the TV
  // tuner's capture video window, else the camcorder's video window, else
  // the audio CD window; false when no device window is visible to take
  // it.
  virtual bool RouteAppCommand(WPARAM wParam, LPARAM lParam) = 0;

  // ---- Tool menu -----------------------------------------------------------------
  // The capture settings sheet (32926) and the snapshot settings (32927).
  virtual void RunVideoCaptureSettings() = 0;
  virtual void RunImageCaptureSettings() = 0;

  // ---- picture device notices ------------------------------------------------------
  // A message for the web camera window (WM_DEVICE_NOTIFY,
  // WM_DEVICE_IMPORTED); 0 without one.
  virtual LRESULT SendToWebCamera(UINT /*message*/, WPARAM /*wParam*/, LPARAM /*lParam*/) { return 0; }
  // A session change: the device tree selects its root and forgets the
  // current device.
  virtual void ResetDeviceTree() {}
};

class IPreviewPage {
 public:
  virtual ~IPreviewPage() = default;
  // The preview's player stops.
  virtual void StopPreview() = 0;
};
