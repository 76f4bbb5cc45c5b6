#pragma once
// The thumbnail view's drop target: hands each call of a drag to the view
// (for the view's own files only).

#include "browser/thumbs/thumbnail_view.h"
#include "platform/ui/transfer/ole_drop_target.h"

class CThumbnailView::DropTarget : public COleDropTarget {
 public:
  explicit DropTarget(CThumbnailView& view) : m_view(view) {}
  DWORD OnDragEnter(CWindow*, COleDataObject* data, DWORD, POINT point) override {
    return m_view.DragEnter(data, point);
  }
  DWORD OnDragOver(CWindow*, COleDataObject* data, DWORD, POINT point) override {
    return m_view.DragOver(data, point);
  }
  BOOL OnDrop(CWindow*, COleDataObject* data, DWORD, POINT point) override { return m_view.Drop(data, point); }
  void OnDragLeave(CWindow*) override { m_view.DragLeave(); }
  // The view scrolls by its own timer rule; the framework never does.
  DWORD OnDragScroll(CWindow*, DWORD, POINT point) override {
    m_view.DragScroll(point);
    return DROPEFFECT_NONE;
  }

 private:
  CThumbnailView& m_view;
};

