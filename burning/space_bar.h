#pragma once
// CSpaceBar: the disc space gauge of the disc task panel (control 5502) and
// the write pages. Its owner feeds it the project size, the capacity of the
// chosen disc type and, for a data project spread over several discs, the
// disc count, the per-disc capacity and the size that falls on the last
// disc; the bar only draws. The full width stands for the scale: the
// capacity x 1.05 with overburn (the part above the capacity then drawn as
// out of space, the capacity marked), else x 1.02.
//
// Pictures "New_Content.bmp", "Out_of_Space.bmp", "Short_line.bmp" and
// "Space_Bar_Bk.bmp" from the skin folder; a picture that does not load is
// replaced by its colour (white for the background).
//
// UI thread only.

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/gdi/gdi_types.h"
#include "platform/ui/window/window.h"

class CBaseImage;
class CBitmap;
class CFont;

inline constexpr UINT kSpaceBarId = 5502;

inline constexpr COLORREF kSpaceBarUsedColour = RGB(128, 128, 255);
inline constexpr COLORREF kSpaceBarOverColour = RGB(192, 0, 0);
inline constexpr COLORREF kSpaceBarMarkerColour = RGB(0, 0, 0);
inline constexpr COLORREF kSpaceBarBackColour = RGB(255, 255, 255);

class CSpaceBar : public CWindow {
 public:
  CSpaceBar();
  ~CSpaceBar() override;

  // Loads the four pictures from the folder ("/" appended when missing).
  void LoadBitmaps(std::string_view folder);
  // The label font from the client height (call once the window exists).
  void InitLabelFont();
  // Capacity and scale; reads the overburn flag, so the owner sets that
  // first. Does not repaint.
  void SetCapacity(int capacity);
  void SetUsedSize(int used) { m_used = used; }
  // 1 when the owner counts megabytes, 0 when minutes (kept for it).
  void SetUnitFlag(int flag) { m_unitFlag = flag; }
  void SetDiscCount(unsigned count) { m_discCount = count; }
  void SetDiscCapacity(int capacity) { m_discCapacity = capacity; }
  void SetOverburn(bool overburn) { m_overburn = overburn; }
  // Stores the texts and the last disc's size and repaints; false (nothing
  // kept) while the window does not exist.
  bool SetTexts(std::string_view caption, std::string_view freeText, float lastDiscSize);
  int IsEmpty() const { return 0; }

  int GetUnitFlag() const { return m_unitFlag; }
  int GetCapacity() const { return m_capacity; }
  int GetScale() const { return m_scale; }
  int GetUsedSize() const { return m_used; }
  unsigned GetDiscCount() const { return m_discCount; }
  int GetDiscCapacity() const { return m_discCapacity; }
  float GetLastDiscSize() const { return m_lastDiscSize; }
  bool GetOverburn() const { return m_overburn; }
  const std::string& GetCaption() const { return m_caption; }
  const std::string& GetText() const { return m_freeText; }
  const LOGFONT& GetLabelFont() const { return m_labelFont; }
  bool HasPictures() const { return m_usedImage || m_overImage || m_lineImage || m_backImage; }

  // The label of disc `index` (1 for the first) of `count` discs; empty
  // when that disc carries none.
  static std::string DiscLabel(unsigned index, unsigned count);

 protected:
  void OnPaint(CDC& dc) override;
  BOOL OnEraseBkgnd(CDC& dc) override;
  void OnSize(UINT type, int cx, int cy) override;

 private:
  // Fills [left, right) over the full height with the picture (one stretched
  // column at a time) or the colour; for several discs it adds the separator
  // and the label.
  void FillSegment(CDC& dc, const RECT& client, int left, int right, CBaseImage* image, COLORREF colour,
                   bool lastDisc);
  void DrawLabel(CDC& dc, const RECT& box);
  void FillColumns(CDC& dc, CBaseImage& image, int left, int right, const RECT& client);

  // A picture stretched into one column of the bar's height.
  struct ColumnCache {
    std::unique_ptr<CDC> dc;
    std::unique_ptr<CBitmap> bitmap;
    int height = 0;
  };

  std::unique_ptr<CBaseImage> m_usedImage;
  std::unique_ptr<CBaseImage> m_overImage;
  std::unique_ptr<CBaseImage> m_lineImage;
  std::unique_ptr<CBaseImage> m_backImage;
  int m_unitFlag = 1;
  int m_capacity = 4700;
  int m_scale = 5000;
  int m_used = 0;
  unsigned m_discCount = 1;
  int m_discCapacity = 0;
  float m_lastDiscSize = 0;
  std::string m_caption;
  std::string m_freeText;
  bool m_overburn = false;
  unsigned m_discCounter = 0;
  COLORREF m_markerColour = kSpaceBarMarkerColour;
  COLORREF m_usedColour = kSpaceBarUsedColour;
  COLORREF m_overColour = kSpaceBarOverColour;
  COLORREF m_backColour = kSpaceBarBackColour;
  LOGFONT m_labelFont{};
  // The label font made from it (height -11), made at the first label.
  std::unique_ptr<CFont> m_font;
  std::map<const CBaseImage*, ColumnCache> m_columns;
};
