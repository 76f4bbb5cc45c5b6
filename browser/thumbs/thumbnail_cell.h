#pragma once
// The cells and group headers of the thumbnail views.
//
// CThumbnailCell holds the media item of one id and one picture of it (a
// display surface, or a memory image in memory mode or when the display
// cannot make a surface) and decides which thumbnail to load: boxes larger
// than 99 pixels want the large thumbnail, smaller boxes use the 96 x 96
// small one only. A drawing never decodes a large thumbnail: a cell of a
// large box shows the small one (or what the host shows in its place: a
// face, the music picture) at once and asks the large-thumbnail loader,
// which reads the stored large thumbnail, or renders it, on its own thread;
// the picture comes back through SetThumbnail. While it waits the cell asks
// again at each drawing that allows requests (the loader drops old
// requests). Without any thumbnail the cell shows a grey placeholder with
// the skin's "Miss" picture. A large picture narrower than the box is
// asked for again once after the box grew, and one wider than 100 in a box
// below 100 is replaced by the small one.
//
// CMediaThumbnailCell is the cell of the library's views: its rectangle, the
// layout of the view's list, the field texts, the hidden-media blend and the
// selection frame. CThumbnailGroupHeader is one group's header band.
//
// UI thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/win/types.h"

class CBaseImage;
class CDDrawDisplay;
class CMediaItem;
class CThumbnailLayout;
class CThumbnailView;
struct CGroupRecord;

class CThumbnailCell {
 public:
  CThumbnailCell(std::unique_ptr<CMediaItem> item, COLORREF background, int inMemory);
  virtual ~CThumbnailCell();
  CThumbnailCell(const CThumbnailCell&) = delete;
  CThumbnailCell& operator=(const CThumbnailCell&) = delete;

  // A late large thumbnail for the media: 1 when the cell took it (the
  // picture is made from it; the image stays the caller's).
  virtual int SetThumbnail(CDDrawDisplay* display, CBaseImage* target, std::int32_t id, CBaseImage* image);
  // Loads the picture for a box (see above); EMyDDrawError when no picture
  // at all can be made.
  virtual bool LoadSurface(CDDrawDisplay* display, bool allowRequest, int boxW, int boxH, bool synchronous);
  virtual void ReleaseSurface();
  virtual void DrawBadges(CBaseImage& /*target*/, const RECT& /*picture*/) {}
  virtual void DrawKindMark(CBaseImage& target, const RECT& picture);
  virtual void DrawOverlay(CBaseImage& /*image*/) {}
  virtual bool EnsureSurface(CDDrawDisplay* display);

  void SetState(int state) { m_state = state; }
  int GetState() const { return m_state; }
  CMediaItem* GetItem() const { return m_item.get(); }
  std::int32_t GetMediaId() const;
  CBaseImage* GetPicture() const { return m_picture.get(); }
  // Whether the cell shows a stand-in for the large picture of its box (the
  // small thumbnail or the placeholder) and wants the loader's picture.
  bool WantsLarge() const { return m_wantsLarge; }
  // Whether the cell has asked the loader and waits for its picture.
  bool IsWaitingForLarge() const { return m_waitingLarge; }
  // The loader had no picture for the media: the cell keeps its stand-in
  // and stops asking.
  void GiveUpLarge() {
    m_wantsLarge = false;
    m_waitingLarge = false;
  }

 protected:
  // The small thumbnail, or what the host shows in place of the large one
  // (nothing when the large thumbnail is the library's), into the item's
  // display image. Never decodes a large thumbnail.
  virtual void FillItemImage(bool large) = 0;
  // Asks the loader for the large picture when no request waits.
  void RequestLarge();
  // Turns an image into the picture (a surface of its size, else a memory
  // image at the display's depth) with the overlay drawn; false when
  // neither can be made.
  bool MakePictureFrom(CDDrawDisplay* display, CBaseImage& image);

  std::unique_ptr<CMediaItem> m_item;
  std::unique_ptr<CBaseImage> m_picture;
  int m_state = 0;
  COLORREF m_background;
  int m_inMemory;
  bool m_wantsLarge = false;
  bool m_waitingLarge = false;
  // The box the picture was chosen for.
  int m_loadedBoxW = 0;
  int m_loadedBoxH = 0;
};

class CMediaThumbnailCell : public CThumbnailCell {
 public:
  // The tag icons and badges of the application's tag icon cache.
  void DrawBadges(CBaseImage& target, const RECT& picture) override;
  CMediaThumbnailCell(std::unique_ptr<CMediaItem> item, CThumbnailView& owner, COLORREF background);
  ~CMediaThumbnailCell() override;

  // The list's id the cell was made for (its item may be missing).
  void SetListId(std::int32_t id) { m_listId = id; }
  std::int32_t GetListId() const { return m_listId; }
  void SetRect(const RECT& rect) { m_rect = rect; }
  const RECT& GetRect() const { return m_rect; }
  void OffsetRect(int dy) {
    m_rect.top -= dy;
    m_rect.bottom -= dy;
  }
  // The picture's rectangle in the target: the box, or (unless boxOnly)
  // the picture fitted into it.
  RECT GetThumbnailRect(bool boxOnly) const;
  bool ContainsPoint(int x, int y) const;
  bool IntersectsRect(const RECT& rect, bool boxOnly) const;

  // Loads when needed and draws picture, texts and state; allowRequest
  // lets a large box ask the loader.
  void Draw(CDDrawDisplay* display, CBaseImage& target, bool textsOff, bool allowRequest);
  int SetThumbnail(CDDrawDisplay* display, CBaseImage* target, std::int32_t id, CBaseImage* image) override;
  void DrawOverlay(CBaseImage& image) override;

 protected:
  void FillItemImage(bool large) override;

 private:
  void DrawContent(CBaseImage& target, const RECT& cell, bool textsOff);
  void DrawPicture(CBaseImage& target, RECT box);
  void DrawFieldTexts(CBaseImage& target, const RECT& cell, bool textsOff);
  void DrawStateFrame(CBaseImage& target);

  RECT m_rect{};
  std::int32_t m_listId = -1;
  CThumbnailLayout& m_layout;
  CThumbnailView& m_owner;
};

class CThumbnailGroupHeader {
 public:
  explicit CThumbnailGroupHeader(const CGroupRecord* group) : m_group(group) {}

  // Draws the band (fill: with its colour), the group's name and, for
  // desktop-search results, their icon.
  void Draw(CBaseImage* target, bool fill, bool desktopSearch, const std::string& searchTitle,
            const std::string& uiFolder);
  // The drawn rectangle clamped to the target; false when nothing shows.
  bool ClipToSurface(const CBaseImage& target, RECT* clamped) const;

  void SetDrawnRect(const RECT& rect) { m_drawn = rect; }
  const RECT& GetDrawnRect() const { return m_drawn; }
  void SetContentRect(const RECT& rect) { m_content = rect; }
  const RECT& GetContentRect() const { return m_content; }
  void SetVisible(bool visible) { m_visible = visible; }
  bool IsVisible() const { return m_visible; }
  void SetTextLimit(int limit) { m_textLimit = limit; }
  int GetTextLimit() const { return m_textLimit; }
  std::int32_t GetKey() const;
  const CGroupRecord* GetGroup() const { return m_group; }

 private:
  RECT m_drawn{};
  RECT m_content{};
  bool m_visible = false;
  int m_textLimit = 0;
  const CGroupRecord* m_group;
};

// The band colour of the group headers, RGB(217, 223, 235).
constexpr COLORREF kGroupHeaderBand = 0x00EBDFD9;
// The selection frame, RGB(255, 208, 43), 3 pixels.
constexpr COLORREF kSelectionFrameColor = 0x002BD0FF;
// The placeholder's grey and side.
constexpr int kPlaceholderSide = 96;
