#pragma once
// CDeviceTree: the Capture module's tree of devices. A root "My Device"
// holds the categories "My Digital Camera" (its items open the web camera
// window) and "My DV or WebCam" (the DV camcorder window), both filled with
// the same capture devices; further categories (TV, audio CD, DVD) come in
// through AddCategory. Every item carries its kind code (device_center.h)
// as its item data.
//
// The tree fills itself from a one-shot timer 100 (1 ms) after creation;
// Rebuild brings the camera categories in step after a device change,
// keeping the shown device's item. Selecting a device item shows its window
// in the right pane through the device centre; leaving a device that
// records first asks the user (OK / Cancel). Every row is drawn here: the
// expand glyph, the kind's icon and the text (white on RGB(8, 77, 132) when
// selected, else black), over the tree's background colour.
//
// UI thread only.

#include <array>
#include <memory>
#include <string>

#include "capture/devices/device_window.h"
#include "platform/ui/controls/tree_ctrl.h"
#include "platform/ui/gdi/gdi_types.h"

class CBaseImage;
class CDeviceCenter;
class CImageBuffer;

// The tree's string ids.
inline constexpr UINT IDS_DEVICE_ROOT = 12335;
inline constexpr UINT IDS_DEVICE_WEB_CAMERAS = 12336;
inline constexpr UINT IDS_DEVICE_DV_CAMCORDERS = 12337;
inline constexpr UINT IDS_DEVICE_STOP_RECORDING = 24438;
inline constexpr UINT IDS_DEVICE_STOP_SNAPSHOT = 24461;

// The current device code.
inline constexpr int kDeviceNone = 200;
inline constexpr int kDeviceWebCamera = 201;
inline constexpr int kDeviceDV = 202;
inline constexpr int kDeviceTV = 203;
inline constexpr int kDeviceAudioCD = 204;
inline constexpr int kDeviceDVD = 205;

inline constexpr UINT_PTR kDeviceTreeFillTimer = 100;
inline constexpr int kDeviceTreeItemHeight = 24;
inline constexpr COLORREF kDeviceTreeSelectionFill = RGB(8, 77, 132);

class CDeviceTree : public CTreeCtrl {
 public:
  // The parts of one row (GetItemBoxes).
  struct ItemBoxes {
    RECT row{};
    RECT glyph{};
    RECT icon{};
    RECT text{};
  };

  CDeviceTree(COLORREF background, CDeviceCenter* center);
  ~CDeviceTree() override;

  // ---- what the frame and the panes call ----------------------------------------
  // The camera categories again after a device change: the current device's
  // item stays, lost ones go, a window without a device left is hidden.
  // The DVD category's drives again too: a drive whose disc plays now
  // appears (and plays at once when the category itself was selected), a
  // selected drive that still plays keeps its item. Nothing without the
  // window, the centre, its right pane or a selection.
  void Rebuild();
  // The root selected; no current device.
  void ResetSelection();
  // Selects the DVD category unless a DVD item is selected; before the
  // tree is filled, once it is. The category selects its first drive.
  void SelectDVDCategory();
  // The DVD category's drive items (0xF6000001 + i) from the refreshed DVD
  // drive list (the drives whose disc plays), before the folder item; the
  // selected drive item stays when its drive is still listed. The first
  // drive item, null when none.
  HTREEITEM RefillDVDDrives();
  // Under the DVD category: the folder item (0xF6000130) replaces any
  // earlier one and is selected.
  void AddDVDFolderItem(const std::string& text);
  // Deletes the selected item unless it is the DVD category.
  void DeleteSelectedDVDItem();
  // Adds a category item now (the tree's builder adds every registered
  // one); see DeviceCategory for the position. Null when it cannot be made.
  HTREEITEM AddCategory(DWORD code, UINT stringId, int position);

  // ---- state ---------------------------------------------------------------------
  const std::string& GetCurrentDeviceName() const { return m_currentName; }
  int GetCurrentDeviceCode() const { return m_currentCode; }
  HTREEITEM GetCurrentDeviceItem() const { return m_currentItem; }
  HTREEITEM GetPreviousDeviceItem() const { return m_previousItem; }
  bool HasDVDFolderItem() const { return m_dvdFolderItem; }
  // The first child of the root in the kind's range; null when none.
  HTREEITEM FindCategory(DWORD code) const;
  // The top-level item after the root; null when none.
  HTREEITEM GetDVDCategory() const;
  ItemBoxes GetItemBoxes(HTREEITEM item) const;
  int GetItemLevel(HTREEITEM item) const;
  COLORREF GetBackground() const { return m_background; }
  const LOGFONT& GetFont() const { return m_font; }

  // The fill that timer 100 runs (tests call it directly).
  void OnInitialUpdate();

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  void OnTimer(UINT_PTR id) override;
  BOOL OnNotifyReflect(NMHDR* header, LRESULT* result) override;
  void OnLButtonDown(UINT flags, POINT point) override;
  BOOL OnEraseBkgnd(CDC& dc) override;
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
  void OnSetFocus(CWindow* oldFocus) override;

 private:
  enum Picture : int {
    kExpanded = 0,
    kCollapsed,
    kWebCameraIcon,
    kDVIcon,
    kTVIcon,
    kOtherIcon,
    kAudioCDIcon,
    kDVDIcon,
    kDefaultIcon,
    kPictureCount
  };

  void BuildCategories();
  void FillWebCameras();
  void FillDVCamcorders();
  // Deletes the children of the category, enumerates and appends the
  // video devices' names with codes `code` + 1 + i; false when the
  // enumeration failed.
  bool RefillCategory(HTREEITEM category, DWORD code);
  void AppendVideoNames(HTREEITEM category, DWORD code, int count, int skip, DWORD firstCode);
  void DeleteChildren(HTREEITEM item);
  void OnSelChanged();
  void SelectWebCamera(HTREEITEM item);
  void SelectDV(HTREEITEM item);
  void SelectTV(HTREEITEM item);
  void SelectAudioCD(HTREEITEM item);
  // The audio CD category without a drive whose disc is listed: the audio
  // CD window, which tells why there is nothing.
  void SelectAudioCDCategory(HTREEITEM category);
  // A device category without devices: the right pane says that no device
  // was found.
  void ShowNoDeviceFor(HTREEITEM category);
  void SelectDVD(HTREEITEM item);
  void RefillTV(HTREEITEM category);
  void RefillAudioCD(HTREEITEM category);
  int FindTVIndex() const;
  // Whether the change to `item` may go on (see the class comment);
  // `sameDeviceCheck`: a DV or TV item, refused without a question when it
  // names the device that records.
  bool ConfirmDeviceChange(bool sameDeviceCheck, HTREEITEM item);
  void RefreshCameraLists();
  // One camera category's refresh: `count` devices, the window of `kind`,
  // the current device code that owns it.
  void RefreshCategory(HTREEITEM category, DWORD code, int count, DeviceWindowKind kind, int ownerCode);
  IDeviceWindow* Window(DeviceWindowKind kind) const;
  // Selects without running the selection rules.
  void SelectQuietly(HTREEITEM item);
  void DrawItem(CDC& dc, HTREEITEM item);
  CBaseImage* PictureOf(int which);
  int IconOf(DWORD code) const;
  std::string NameAt(int index, bool tv) const;

  CDeviceCenter* m_center;
  COLORREF m_background;
  LOGFONT m_font{};
  bool m_suppress = false;
  std::string m_currentName;
  int m_currentCode = kDeviceNone;
  HTREEITEM m_currentItem = nullptr;
  HTREEITEM m_previousItem = nullptr;
  bool m_dvdFolderItem = false;
  bool m_dvdCategoryPending = false;
  int m_videoCount = 0;
  bool m_picturesLoaded = false;
  std::array<std::unique_ptr<CImageBuffer>, kPictureCount> m_pictures;
};
