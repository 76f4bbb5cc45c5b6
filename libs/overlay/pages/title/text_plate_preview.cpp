/*
 * Shows a text plate's box as a draggable rectangle and lets its text be edited in place. The box
 * is read from the plate on each request, so no copy of it is kept here. An edit runs from the
 * double click through its WM_NOTIFY to CloseEdit, which sends the text and posts the message that
 * destroys it.
 */
#include "libs/overlay/pages/title/text_plate_preview.h"

#include "platform/com/bstr.h"
#include "platform/ui/window/messages.h"

namespace overlay {

namespace {

// Posted to close the in-place edit after its own notice has returned.
constexpr UINT WM_CLOSE_IN_PLACE_EDIT = WM_USER + 101;
constexpr int kHiddenEdge = -10;

// The result code is dropped, so a getter that fails without writing reads as 0.
LONG Get(ITextPlate* plate, HRESULT (ITextPlate::*get)(LONG*)) {
  LONG v = 0;
  (plate->*get)(&v);
  return v;
}

}  // namespace

CTextPlatePreview::CTextPlatePreview(ITextPlate* plate) : plate_(plate) {}

CTextPlatePreview::~CTextPlatePreview() { edit_.reset(); }

TrackRect CTextPlatePreview::GetTrackRect() {
  const bool hidden = Get(plate_, &ITextPlate::get_Enable_Pos_Change) == 0;
  SetHidden(hidden);
  if (hidden) return TrackRect{kHiddenEdge, kHiddenEdge, kHiddenEdge, kHiddenEdge};
  const LONG x = Get(plate_, &ITextPlate::get_Pos_X);
  const LONG y = Get(plate_, &ITextPlate::get_Pos_Y);
  // The edges are sums: Pos_X 40 and Width 200 give a right edge of 240.
  return TrackRect{x, y, x + Get(plate_, &ITextPlate::get_Width), y + Get(plate_, &ITextPlate::get_Height)};
}

void CTextPlatePreview::SetTrackRect(const TrackRect& rect) {
  plate_->put_Pos_X(rect.left);
  plate_->put_Pos_Y(rect.top);
  plate_->PropertiesUpdated(kChangedInPreview);
}

void CTextPlatePreview::OnDoubleClick(UINT, int, int) {
  if (edit_) return;
  RECT client{};
  GetClientRect(&client);
  // A client of 600 by 360 gives 100 and 60, so the edit spans (100, 60) to (500, 300).
  const int dx = client.right / 6;
  const int dy = client.bottom / 6;
  edit_ = std::make_unique<CNotifyEdit>();
  if (!edit_->Create(this, WS_CHILD | WS_VISIBLE | WS_BORDER,
                     RECT{client.left + dx, client.top + dy, client.right - dx, client.bottom - dy}, kInPlaceEdit)) {
    // A failed edit must not stay in edit_, or the check at the top would refuse later double
    // clicks.
    edit_.reset();
    return;
  }
  BSTR text = nullptr;
  plate_->get_TextInput(&text);
  edit_->SetWindowText(BstrToUtf8(text));
  SysFreeString(text);
  edit_->SendMessage(EM_SETSEL, 0, 65535);
  edit_->SetFocus();
}

void CTextPlatePreview::OnTextEntered(const std::string& text) {
  CComBSTR value(text);
  plate_->put_TextInput(value.m_str);  // the effect renders and notifies
}

void CTextPlatePreview::CloseEdit(bool take) {
  // Between the post and its handling the edit still exists; closing_ stops a focus loss after
  // Enter from sending the text twice.
  if (!edit_ || closing_) return;
  closing_ = true;
  if (take) {
    const std::string text = edit_->GetWindowText();
    // The pointer is to a local string, which works because SendMessage returns only after the
    // handler has run.
    SendMessage(WM_PREVIEW_TEXT_ENTERED, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  PostMessage(WM_CLOSE_IN_PLACE_EDIT, 0, 0);
}

LRESULT CTextPlatePreview::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NOTIFY) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header->idFrom == kInPlaceEdit && header->code == NM_RETURN) {
      const DWORD key = reinterpret_cast<const NMNOTIFYEDIT*>(lParam)->key;
      if (key == 13 || key == 0) CloseEdit(true);  // Enter, or the focus left
      else if (key == 27) CloseEdit(false);
      return 0;
    }
  }
  if (message == WM_CLOSE_IN_PLACE_EDIT) {
    edit_.reset();
    closing_ = false;
    Invalidate(FALSE);
    return 0;
  }
  return CPositionPreview::WindowProc(message, wParam, lParam);
}

}  // namespace overlay
