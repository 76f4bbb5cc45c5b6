#pragma once
// IThumbnailStripOwner: what the thumbnail strip and the browsing bar ask
// of the window that owns them (the picture preview pane, the full-screen
// picture tool window, the picture editor). The strip decides when; the
// owner decides what it means for its own slide show and view.
//
// UI thread only.

#include <cstdint>

class CMediaLibrary;
class CPictureViewWnd;
class CThumbnailStrip;
class CWindow;
class ISlideShowWindow;

enum class StripOwnerKind { kPane, kFullScreen, kEditor };

class IThumbnailStripOwner {
 public:
  virtual ~IThumbnailStripOwner() = default;

  virtual StripOwnerKind GetStripOwnerKind() const = 0;
  // The library the items' ids name (library mode); null without one.
  virtual CMediaLibrary* GetStripLibrary() = 0;
  // The strip's scroll bar follows its first visible item.
  virtual void SetStripScrollPos(int position) = 0;
  // Range and position of the scroll bar again (after a deletion).
  virtual void UpdateStripScrollBar() = 0;
  // Shows an item: a media id in library mode, an index in file mode; -1
  // shows nothing.
  virtual void ShowStripItem(std::int32_t item) = 0;
  // Whether the owner's slide show runs (the strip then drives the show
  // instead of the view).
  virtual bool IsStripSlideShowRunning() const = 0;
  // A click on item `index` while the show runs, before the strip centres
  // it: the show leaves its slide (the pane jumps there and stops; the
  // full-screen window restarts there and stops).
  virtual void SlideShowClicked(int index) = 0;
  // The show starts again at the strip's current item (after a click's
  // centring, a step or a page key that stepped).
  virtual void RestartSlideShowAt(int index) = 0;
  // Whether deleting the current item is allowed now.
  virtual bool CanDeleteStripItem() const = 0;
  // Removes the media from the library (after the user said so); true
  // when it is gone.
  virtual bool DeleteStripMedia(std::int32_t media, bool deleteFiles) = 0;
  // The browsing bar's view: the picture its view buttons act on, null
  // when none.
  virtual CPictureViewWnd* GetBrowseView() = 0;
  // The browsing bar's strip.
  virtual CThumbnailStrip* GetBrowseStrip() = 0;
  // The browsing bar's buttons follow the view and the strip.
  virtual void RefreshBrowseState() = 0;
  // The editor turns its own picture (editor owner only).
  virtual void RotateEditorPicture(bool /*left*/) {}
  // The slide-show window the slide-show bar drives; null when none.
  virtual ISlideShowWindow* GetSlideShowWindow() { return nullptr; }
  // The full-screen tool window stops its auto-hide while the slide-show
  // settings dialog is open (true) and starts it again after.
  virtual void SuspendAutoHide(bool /*suspend*/) {}
};
