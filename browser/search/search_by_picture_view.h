#pragma once
// CSearchByPictureView: the search panel's drop area for a picture query.
// It accepts only a drag of the library's thumbnail view (the data offers
// CF_HDROP and the process-wide thumbnail drag flag is set) whose first
// selected media still in the library is not audio and not of kind 255;
// the dropped media is kept and shown, and the panel is told to search at
// once (command 703 posted to the parent). Delete empties the area.
//
// Drawing: empty, the "search_drag" picture on the background 0xE9F2FB
// (COLORREF) with "Drag image here" (string 15014) beside it; with a media,
// its small thumbnail fitted into the area right of a 45-pixel strip that
// shows "search_drag".
//
// UI thread only.

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/ui/window/window.h"

class CImageBuffer;
class CMediaItem;
class CMediaItemList;
class COleDataObject;
class IBrowserHost;

class CSearchByPictureView : public CWindow {
 public:
  // The media pane's item list, read at each drag (null: none).
  using ItemListSource = std::function<CMediaItemList*()>;

  static constexpr COLORREF kBackground = 0xE9F2FB;
  static constexpr COLORREF kTextColour = 0xA07A52;
  static constexpr int kStripWidth = 45;

  CSearchByPictureView(IBrowserHost& host, ItemListSource items);
  ~CSearchByPictureView() override;

  CMediaItem* GetItem() const { return m_item.get(); }
  void ClearItem();
  // The first selected media of the item list that the library still holds;
  // -1 none.
  std::int32_t GetFirstValidId() const;
  // The answer to a drag over the view (DROPEFFECT_MOVE or _NONE).
  DWORD AnswerDrag(COleDataObject* data) const;
  // Takes the dragged media; false when the drop is refused.
  bool TakeDrop(COleDataObject* data);

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  void OnDestroy() override;
  void OnPaint(CDC& dc) override;
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;

 private:
  class DropTarget;
  bool DropConditionsHold(COleDataObject* data) const;

  IBrowserHost& m_host;
  ItemListSource m_items;
  std::unique_ptr<CMediaItem> m_item;
  std::unique_ptr<CImageBuffer> m_dragImage;
  std::unique_ptr<DropTarget> m_dropTarget;
};
