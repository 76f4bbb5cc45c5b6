#pragma once
// Parts of CMediaTreeView shared by its sources: the entries of the video
// item list and the view's drop target.

#include <cstdint>
#include <memory>

#include "browser/tree/media_tree_view.h"
#include "imaging/model/image_buffer.h"
#include "platform/ui/transfer/ole_drop_target.h"

struct CMediaTreeView::VideoEntry {
  std::unique_ptr<CImageBuffer> thumbnail;
  std::int32_t media = -1;
};

// The view's drop target hands the drag to the view.
class CMediaTreeView::DropTarget : public COleDropTarget {
 public:
  explicit DropTarget(CMediaTreeView& view) : m_view(view) {}
  DWORD OnDragEnter(CWindow*, COleDataObject* data, DWORD keyState, POINT point) override {
    return m_view.OnDragEnter(data, keyState, point);
  }
  DWORD OnDragOver(CWindow*, COleDataObject* data, DWORD keyState, POINT point) override {
    return m_view.OnDragOver(data, keyState, point);
  }
  BOOL OnDrop(CWindow*, COleDataObject* data, DWORD effect, POINT point) override {
    return m_view.OnDrop(data, effect, point);
  }
  void OnDragLeave(CWindow*) override { m_view.OnDragLeave(); }

 private:
  CMediaTreeView& m_view;
};

// The capacity the video item list starts with.
inline constexpr std::size_t kVideoListCapacity = 10;
