/*
 * Accepts a media item dragged from the thumbnail view, shows it and asks the parent to search.
 * The drag data serves as a check; the item itself comes from the current selection in the item
 * list, looked up in the library. AnswerDrag decides for hovering and for the drop alike, and
 * TakeDrop replaces m_item, repaints and posts the search command. OnPaint chooses between the
 * hint and the thumbnail by whether m_item is set.
 */
#include "browser/search/search_by_picture_view.h"

#include "browser/search/search_panel.h"
#include "browser/thumbs/media_item_list.h"
#include "browser/tree/browser_host.h"
#include "imaging/display/font_text.h"
#include "imaging/display/gdi_bridge.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_convert.h"
#include "imaging/model/image_geometry.h"
#include "library/items/media_item.h"
#include "library/media_library.h"
#include "library/storage/media_kind.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/font.h"
#include "platform/ui/transfer/ole_drop_target.h"
#include "platform/ui/window/virtual_keys.h"
#include "skin/pages/skin_resources.h"

// Passes drag events on to the view. It keeps a plain reference, so the view must release it
// before it goes away itself.
class CSearchByPictureView::DropTarget : public COleDropTarget {
 public:
  explicit DropTarget(CSearchByPictureView& view) : m_view(view) {}
  DWORD OnDragEnter(CWindow*, COleDataObject* data, DWORD, POINT) override { return m_view.AnswerDrag(data); }
  DWORD OnDragOver(CWindow*, COleDataObject* data, DWORD, POINT) override { return m_view.AnswerDrag(data); }
  BOOL OnDrop(CWindow*, COleDataObject* data, DWORD, POINT) override {
    // Takes the focus so that the Delete key reaches OnKeyDown. This happens before the drop is
    // judged, so a refused drop moves the focus too.
    m_view.SetFocus();
    return m_view.TakeDrop(data) ? TRUE : FALSE;
  }

 private:
  CSearchByPictureView& m_view;
};

CSearchByPictureView::CSearchByPictureView(IBrowserHost& host, ItemListSource items)
    : m_host(host), m_items(std::move(items)) {}

CSearchByPictureView::~CSearchByPictureView() {
  m_dropTarget.reset();
  // Destroying the window here, and not in the base destructor, lets the OnDestroy override of
  // this class still run. It resets the drop target again, which does nothing on an empty pointer.
  DestroyWindow();
}

int CSearchByPictureView::OnCreate(const CREATESTRUCT& create) {
  const int result = CWindow::OnCreate(create);
  if (result == -1) return result;
  m_dragImage = LoadSkinImage("search_drag");
  m_dropTarget = std::make_unique<DropTarget>(*this);
  // Registration is tied to the window, so it waits until creation has succeeded.
  m_dropTarget->Register(this);
  return result;
}

void CSearchByPictureView::OnDestroy() {
  m_dropTarget.reset();
  CWindow::OnDestroy();
}

void CSearchByPictureView::ClearItem() {
  m_item.reset();
  if (GetSafeHwnd() != nullptr) {
    Invalidate();
    // Paints at once instead of waiting for the next paint message.
    UpdateWindow();
  }
}

std::int32_t CSearchByPictureView::GetFirstValidId() const {
  CMediaItemList* list = m_items ? m_items() : nullptr;
  CMediaLibrary* library = m_host.GetMediaLibrary();
  if (list == nullptr || library == nullptr) return -1;
  for (int i = 0; i < list->GetCount(); ++i) {
    if (!list->IsSelectedAt(i)) continue;
    const std::int32_t id = list->GetAt(i);
    // Creating an item tests whether the library still holds the id; the item is dropped again at
    // once. If ids 7 and 9 are selected and 7 is gone, the result is 9.
    if (library->CreateItem(id) != nullptr) return id;
  }
  return -1;
}

bool CSearchByPictureView::DropConditionsHold(COleDataObject* data) const {
  // CF_HDROP alone would also admit files dragged from other programs; the flag limits this to
  // thumbnail drags.
  return data != nullptr && data->IsDataAvailable(CF_HDROP) && m_host.IsDragFlagSet(BrowserDragKind::kThumbnailView);
}

DWORD CSearchByPictureView::AnswerDrag(COleDataObject* data) const {
  if (!DropConditionsHold(data)) return DROPEFFECT_NONE;
  const std::int32_t id = GetFirstValidId();
  if (id == -1) return DROPEFFECT_NONE;
  CMediaLibrary* library = m_host.GetMediaLibrary();
  std::unique_ptr<CMediaItem> item = library != nullptr ? library->CreateItem(id) : nullptr;
  if (!item) return DROPEFFECT_NONE;
  const int kind = item->GetKind();
  // Only the first valid item is judged. If that is audio, the drag is refused even when a picture
  // is selected after it.
  return kind != kMediaKindAudio && kind != kMediaKindNone ? DROPEFFECT_MOVE : DROPEFFECT_NONE;
}

bool CSearchByPictureView::TakeDrop(COleDataObject* data) {
  // The same test as the drag answer: a drop that the answer refused is not
  // taken either (the drag loop already keeps it from arriving).
  if (AnswerDrag(data) == DROPEFFECT_NONE) return false;
  // Not null here, because AnswerDrag refuses when there is no library.
  CMediaLibrary* library = m_host.GetMediaLibrary();
  m_item.reset();
  m_item = library->CreateItem(GetFirstValidId());
  if (!m_item) return false;
  Invalidate();
  UpdateWindow();
  // Posted, not sent, so the drop returns before the parent starts the search.
  if (CWindow* parent = GetParent()) parent->PostMessage(WM_COMMAND, MAKEWPARAM(kSearchDoSearch, 0), 0);
  return true;
}

void CSearchByPictureView::OnKeyDown(UINT vk, UINT /*repeat*/, UINT /*flags*/) {
  if (vk == VK_DELETE) ClearItem();
}

void CSearchByPictureView::OnPaint(CDC& dc) {
  RECT client{};
  GetClientRect(&client);
  const int width = client.right - client.left;
  const int height = client.bottom - client.top;
  // FillDCRect takes 0x00RRGGBB; the colour is a COLORREF (0x00BBGGRR).
  const DWORD back = SwapRedBlue(kBackground);
  if (!m_item) {
    FillDCRect(dc, 0, 0, width, height, back);
    if (m_dragImage) DrawImageToDC(m_dragImage.get(), dc, 0, 0, nullptr);
    LOGFONT logFont{};
    InitLogFont(&logFont, -10, FW_NORMAL, DEFAULT_CHARSET, 0, 0, 6, 0, nullptr);
    std::unique_ptr<CFont> font = CFont::CreateFontIndirect(logFont);
    // The old font is kept so that it can be selected back before the new one is destroyed at the
    // return.
    CFont* old = font ? dc.SelectObject(font.get()) : nullptr;
    dc.SetBkMode(TRANSPARENT);
    // SetTextColor takes a COLORREF, so this colour needs no swap, unlike the background.
    dc.SetTextColor(kTextColour);
    // The text begins right of the 45-pixel strip. Lowering the top by 10 moves the vertically
    // centred line down by 5.
    RECT text{client.left + kStripWidth, client.top + 10, client.right, client.bottom};
    dc.DrawText(LoadSkinText(kSearchDragTextId), &text, DT_VCENTER | DT_SINGLELINE | DT_LEFT);
    if (old != nullptr) dc.SelectObject(old);
    return;
  }
  // The thumbnail is loaded when first painted, and tried again at later paints while there is
  // none.
  if (m_item->GetThumbnail() == nullptr) m_host.LoadItemThumbnail(*m_item);
  CBaseImage* image = m_item->GetThumbnail();
  if (image == nullptr) return;
  FillDCRect(dc, 0, 0, width, height, back);
  RECT fitted{};
  // Fits into the width without the strip, then shifts right by it. In a client 145 wide, a result
  // from 0 to 100 ends up from 45 to 145.
  FitSizeCentered(image->GetWidth(), image->GetHeight(), width - kStripWidth, height, &fitted);
  fitted.left += kStripWidth;
  fitted.right += kStripWidth;
  // A view no wider than the strip leaves no room, and the thumbnail is skipped.
  if (fitted.right > fitted.left && fitted.bottom > fitted.top) StretchImageToDC(*image, dc, fitted);
  if (m_dragImage) {
    // The strip is stretched to 45 pixels wide at the picture's own height, whereas the empty view
    // draws it unscaled.
    const RECT strip{0, 0, kStripWidth, m_dragImage->GetHeight()};
    StretchImageToDC(*m_dragImage, dc, strip);
  }
}
