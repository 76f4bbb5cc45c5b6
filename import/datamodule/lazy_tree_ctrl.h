#pragma once
// CLazyTreeCtrl: a tree control whose items get their children when they
// are first expanded. An expansion of an item without children inserts a
// "Loading..." child so that the item can open, and removes it again
// before the children are filled; both happen while drawing is off, so the
// placeholder is never painted. While the children are filled the control
// erases its background with a snapshot of itself taken just before, so
// that the tree does not flicker. What the children are is the derived
// class's PopulateChildren.
//
// UI thread only.

#include <memory>
#include <string>

#include "platform/ui/controls/tree_ctrl.h"

class CBitmap;
class CDC;

class CLazyTreeCtrl : public CTreeCtrl {
 public:
  CLazyTreeCtrl();
  ~CLazyTreeCtrl() override;

  // Whether an item that already has children is emptied and loaded again
  // when it is expanded; also asked after every collapse (the answer is not
  // used then). FALSE here.
  virtual BOOL ShouldReloadChildren(HTREEITEM item);
  // Fills the item's children. TRUE: the item's children flag follows what
  // was found (no child: no button); FALSE: an item that got no child
  // closes again and keeps its button, so that it can be tried again.
  virtual BOOL PopulateChildren(HTREEITEM item) = 0;
  // Deletes every child of the item.
  virtual void DeleteChildren(HTREEITEM item);

  void ResetLoadCount(int done, int count) {
    m_loadDone = done;
    m_loadCount = count;
  }
  void CountLoadedChild(int n) { m_loadCount += n; }
  int GetLoadCount() const { return m_loadCount; }
  int GetLoadDone() const { return m_loadDone; }

  // True from a collapse's TVN_ITEMEXPANDING to its TVN_ITEMEXPANDED.
  bool IsCollapsing() const { return m_collapsing; }
  bool HasBackgroundSnapshot() const { return m_snapshotValid; }
  const std::string& GetPlaceholderText() const { return m_placeholderText; }

 protected:
  BOOL OnNotifyReflect(NMHDR* header, LRESULT* result) override;
  BOOL OnEraseBkgnd(CDC& dc) override;

  LRESULT OnItemExpanding(const NMTREEVIEW& notice);
  LRESULT OnItemExpanded(const NMTREEVIEW& notice);
  void BeginChildLoad(HTREEITEM item);
  void EndChildLoad(HTREEITEM item);
  // Draws the client area into the snapshot; it is drawn once the load
  // starts (EndChildLoad) until the load ends.
  void CaptureBackground();
  void ReleaseBackground();

 private:
  std::string m_placeholderText = "Loading...";
  HTREEITEM m_placeholder = nullptr;
  HTREEITEM m_loadingItem = nullptr;
  bool m_collapsing = false;
  std::unique_ptr<CDC> m_snapshotDC;
  std::unique_ptr<CBitmap> m_snapshot;
  CBitmap* m_snapshotOld = nullptr;
  int m_snapshotWidth = 0;
  int m_snapshotHeight = 0;
  bool m_snapshotValid = false;
  int m_loadDone = 0;
  int m_loadCount = 0;
};
