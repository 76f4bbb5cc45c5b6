#pragma once
// CCapturedPictureView: the strip of captured pictures under the web
// camera's preview. It shows the entries of its CCapturedPictureList as
// 80 x 80 cells (the picture fitted into the top 60 pixels, the file name
// below it), scrolls vertically by rows, and selects by click, Shift and
// Ctrl clicks, a rubber band (with auto-scroll while the pointer is outside)
// and the keys. All drawing goes into one back buffer of the window's size
// that the display presents in one call and that is cleared afterwards.
//
// The owner (the web camera window) hears of the selection
// (EnableSelectionButtons) and runs its Delete and Preview commands for
// Backspace/Delete and a double click.
//
// UI thread only.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "capture/devices/captured_list_layout.h"
#include "capture/devices/captured_picture_list.h"
#include "platform/ui/window/window.h"

class CBaseImage;
class CDDrawDisplay;
class CImageBuffer;
class CMediaLibrary;
class CWindowScrollBars;

// The auto-scroll timer of the rubber band and its period.
inline constexpr UINT_PTR kCapturedBandTimer = 100;
inline constexpr UINT kCapturedBandTimerMs = 10;
// The thumbnail size of an entry.
inline constexpr int kCapturedThumbWidth = 80;
inline constexpr int kCapturedThumbHeight = 60;
// The frame of a selected entry as DrawImageFrame takes it, and the name's
// colour.
inline constexpr COLORREF kCapturedFrameColour = 0x2BD0FF;
inline constexpr COLORREF kCapturedNameColour = RGB(86, 122, 163);
// The skin picture drawn for an entry without a thumbnail.
inline constexpr char kCapturedPlaceholderPicture[] = "cameraBg";
// "Unknown": the path of an entry still on its way from the camera.
inline constexpr UINT IDS_CAPTURED_UNKNOWN = 13044;

class ICapturedListOwner {
 public:
  virtual ~ICapturedListOwner() = default;
  // Whether some entry is selected (the owner's selection buttons follow).
  virtual void EnableSelectionButtons(bool enable) = 0;
  // The owner's Delete command (Backspace, Delete).
  virtual void RunDeleteCommand() = 0;
  // The owner's Preview command (a double click on an entry).
  virtual void RunPreviewCommand() = 0;
  // The library whose thumbnails stand for its pictures; null: thumbnails
  // are made from the files.
  virtual CMediaLibrary* GetMediaLibrary() { return nullptr; }
};

class CCapturedPictureView : public CWindow {
 public:
  // background: the colour the strip clears to (a COLORREF).
  CCapturedPictureView(ICapturedListOwner* owner, COLORREF background);
  ~CCapturedPictureView() override;

  // Replaces the model by n placeholders ("Unknown", no thumbnail) and
  // shows the top of the list.
  void ResetList(int n);
  // Makes the entry's 80 x 60 thumbnail of the file and stores it with the
  // path; an index at or past the count appends (AppendPicture), a
  // negative one changes nothing.
  void SetPicture(int index, std::string_view path);
  void AppendPicture(std::string_view path);
  void SelectAll();
  void SelectPrevious();
  void SelectNext();
  void SelectRowUp();
  void SelectRowDown();
  bool CanGoPrevious() const;
  bool CanGoNext() const;
  // Removes the selected entries; beeps (MessageBeep(0)) without a
  // selection span.
  void DeleteSelected();
  // Paths of the selected entries in list order (pointers into the entries,
  // valid until the list changes).
  std::vector<const std::string*> GetSelectedPaths() const;
  // Every path in list order; firstSelected: the first selected index, -1
  // none.
  std::vector<std::string> GetAllPaths(int* firstSelected) const;
  // Lays out again at the current position and repaints at once.
  void Refresh();
  void UpdateScrollRange();
  void UpdateOwnerButtons();
  bool EnsureVisible(int index);

  CCapturedPictureList& GetList() { return *m_list; }
  const CCapturedListLayout& GetLayout() const { return m_layout; }
  int GetFocusIndex() const { return m_focus; }
  int GetSelectedCount() const { return m_selectedCount; }
  bool IsBandMoving() const { return m_bandMoved; }
  bool IsAutoScrolling() const { return m_autoScroll; }
  // The back buffer (cleared to the background between paints).
  CBaseImage* GetBackBuffer() const { return m_back.get(); }
  // Draws the visible cells into an image as a paint does.
  void DrawCells(CBaseImage& target);

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  void OnDestroy() override;
  void OnPaint(CDC& dc) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnTimer(UINT_PTR id) override;
  void OnLButtonDown(UINT flags, POINT point) override;
  void OnLButtonUp(UINT flags, POINT point) override;
  void OnLButtonDblClk(UINT flags, POINT point) override;
  void OnMouseMove(UINT flags, POINT point) override;
  BOOL OnMouseWheel(UINT flags, short delta, POINT point) override;
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
  void OnSetFocus(CWindow* oldFocus) override;

 private:
  void Resize(int width, int height);
  void OnVScroll(int code, int track);
  void SyncScrollBar();
  void PaintNow();
  void ClearBack();
  std::unique_ptr<CImageBuffer> MakeThumbnail(std::string_view path);
  void ClearSelection();
  // Selects `index` alone, focuses it and shows it.
  void MoveSingleSelection(int index);
  // The rubber band between the origin and the pointer (view coordinates)
  // over the visible entries.
  void ApplyBand(POINT pointer);

  ICapturedListOwner* m_owner;
  COLORREF m_background;
  std::unique_ptr<CCapturedPictureList> m_list;
  CCapturedListLayout m_layout;
  std::unique_ptr<CImageBuffer> m_placeholder;
  std::unique_ptr<CDDrawDisplay> m_display;
  std::unique_ptr<CBaseImage> m_back;
  std::unique_ptr<CWindowScrollBars> m_bars;
  int m_bandStartIndex = -1;
  POINT m_bandOrigin{};
  POINT m_lastPointer{};
  bool m_bandMoved = false;
  bool m_bandArmed = false;
  int m_focus = -1;
  int m_windowWidth = 0;
  int m_scrollBarWidth = 0;
  int m_selectedCount = 0;
  bool m_autoScroll = false;
};
