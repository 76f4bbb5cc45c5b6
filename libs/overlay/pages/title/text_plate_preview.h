#pragma once
// The title's position preview: the text box (Pos_X, Pos_Y, Width,
// Height) over the frame, hidden while `Enable_Pos_Change` is 0; a dragged
// box moves the text (its size follows the text, not the drag), reported
// as PropertiesUpdated (15105). A double click opens an in-place edit over
// the preview less a sixth of its width and height on each side, filled
// with the text; Enter or leaving it sends the text back
// (WM_PREVIEW_TEXT_ENTERED), which becomes the effect's `TextInput`.
//
// UI thread only.

#include <memory>
#include <string>

#include "idl/orlenth.h"
#include "libs/overlay/pages/notify_edit.h"
#include "libs/overlay/pages/position_preview.h"

namespace overlay {

class CTextPlatePreview : public CPositionPreview {
 public:
  static constexpr unsigned kChangedInPreview = 15105;
  static constexpr UINT kInPlaceEdit = 15250;

  // `plate` is not held: the effect owns the preview.
  explicit CTextPlatePreview(ITextPlate* plate);
  ~CTextPlatePreview() override;

  TrackRect GetTrackRect() override;
  void SetTrackRect(const TrackRect& rect) override;
  void OnDoubleClick(UINT flags, int x, int y) override;
  void OnTextEntered(const std::string& text) override;

  // The in-place edit while it is open, else null.
  CNotifyEdit* InPlaceEdit() const { return edit_.get(); }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void CloseEdit(bool take);

  ITextPlate* plate_;
  std::unique_ptr<CNotifyEdit> edit_;
  bool closing_ = false;
};

}  // namespace overlay
