#pragma once
// CThumbnailStrip: the one-row strip of small thumbnails under a large
// picture. It shows a window of the items of its list, marks the current
// one, lets the user step, page, click and delete, and tells its owner
// (IThumbnailStripOwner) which item to show. Library mode holds media ids
// (thumbnails from the library's cache); file mode holds file paths (each
// visible file loaded when the strip paints).
//
// UI thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/window/window.h"
#include "viewers/picture/strip_layout.h"
#include "viewers/picture/strip_owner.h"

class CBaseImage;
class CGraphScrollBar;
class CImageBuffer;

// The selection frame's colour (0x00BBGGRR): red 255, green 208, blue 43.
inline constexpr COLORREF kStripSelectionColour = RGB(255, 208, 43);
// The delete prompt (formatted with the count 1).
inline constexpr UINT kStripDeletePromptText = 24467;

// The keys the windows around the strip hand on to it: paging, stepping
// and Delete.
inline constexpr bool IsStripKey(UINT vk) {
  return vk == VK_PRIOR || vk == VK_NEXT || vk == VK_LEFT || vk == VK_RIGHT || vk == VK_UP || vk == VK_DOWN ||
         vk == VK_DELETE;
}

struct StripItem {
  std::int32_t id = -1;  // a media id (library mode) or the file number
  bool selected = false;
  std::string path;  // file mode only
};

class CThumbnailStrip : public CWindow {
 public:
  CThumbnailStrip();
  ~CThumbnailStrip() override;

  // Must be set before the window is made; the owner outlives the strip.
  void SetOwner(IThumbnailStripOwner* owner) { m_owner = owner; }
  void SetLibraryMode(bool library) { m_libraryMode = library; }
  bool IsLibraryMode() const { return m_libraryMode; }

  // One item per id in order; the one equal to `selected` is marked and
  // made current.
  void AddMediaIds(const std::vector<std::int32_t>& ids, std::int32_t selected);
  // A file item numbered by the strip's counter; with the flag it is marked
  // and made current. Nothing for a null path.
  void AddFile(const char* path, bool selected);
  // -1 for a null item or a position outside 0..count.
  int InsertItem(std::unique_ptr<StripItem> item, int position);
  int RemoveAt(int index);
  // No items, none current.
  void Clear();
  // The slots again for the window's size and the items (after refilling).
  void Relayout() { Layout(); }
  int GetCount() const { return static_cast<int>(m_items.size()); }
  const StripItem* ItemAt(int index) const;
  // -1 = the current item; -1 when there is no such item.
  std::int32_t GetId(int index) const;
  const char* GetPath(int index) const;
  std::int32_t GetPrevId() const;
  std::int32_t GetNextId() const;
  void GetNavState(bool* previous, bool* next) const;
  void SetSelected(int from, int to, bool flag);
  void Select(int index);
  void SelectIndex(int index);
  void SetFirstVisible(int index);
  void EnsureCurrentVisible();
  // The strip's background (owned); the back buffer takes its size.
  void SetBackground(std::unique_ptr<CBaseImage> image);

  virtual void Step(bool previous);
  virtual void Page(bool up);
  // 1 when the user answered, -1 when nothing was done.
  virtual int DeleteCurrent();

  int GetCurrent() const { return m_current; }
  void SetCurrent(int index) { m_current = index; }
  int GetFirstVisible() const { return m_firstVisible; }
  int GetVisibleCount() const { return m_layout.visibleCount; }
  const StripLayout& GetLayout() const { return m_layout; }
  RECT GetSlotRect(int slot) const { return StripSlotRect(m_layout, slot); }
  // The item under the client point, -1 when none.
  int HitTest(POINT point) const;
  // The slide's pause per 5-pixel step in ms (10); tests set 0.
  void SetSlidePause(int ms) { m_slidePause = ms; }
  // How many frames the last slide drew.
  int GetLastSlideFrames() const { return m_lastSlideFrames; }

 protected:
  // Drawn over the items in the back buffer before it goes to the window
  // (a derived strip's marks); nothing here.
  virtual void DrawOverlay(CBaseImage& /*backBuffer*/) {}
  IThumbnailStripOwner* GetOwner() const { return m_owner; }

  int OnCreate(const CREATESTRUCT& create) override;
  void OnPaint(CDC& dc) override;
  BOOL OnEraseBkgnd(CDC& dc) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnLButtonDown(UINT flags, POINT point) override;
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
  void OnSetFocus(CWindow* oldFocus) override;

 private:
  void Layout();
  void UnmarkAll();
  void Centre();
  void AnimateScroll(bool forward, int n);
  // The item's picture fitted into the slot, with its badge and frame.
  void DrawItem(CBaseImage& target, int item, const RECT& slot, bool forSlide);
  void ShowCurrent();
  CMediaLibrary* Library() const;
  StripOwnerKind OwnerKind() const;
  bool SlideShowRuns() const;

  IThumbnailStripOwner* m_owner = nullptr;
  StripLayout m_layout;
  std::unique_ptr<CBaseImage> m_background;
  std::unique_ptr<CImageBuffer> m_backBuffer;
  std::unique_ptr<CImageBuffer> m_missingBadge;
  std::vector<std::unique_ptr<StripItem>> m_items;
  std::int32_t m_fileCounter = 0;
  int m_current = -1;
  int m_firstVisible = 0;
  bool m_libraryMode = true;
  int m_slidePause = 10;
  int m_lastSlideFrames = 0;
  // While the strip slides: the wide picture and its left edge.
  CBaseImage* m_slideFrame = nullptr;
  int m_slideX = 0;
};

// Fits a strip's scroll bar to it: the range covers the items that do not
// show (count - visible), a page is the visible count and the position the
// first visible item; at 0 and disabled when every item shows.
void FitStripScrollBar(CGraphScrollBar& bar, const CThumbnailStrip& strip);
