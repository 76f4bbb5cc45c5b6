#pragma once
// CDVDTitlePane: the narrow skinned popup (section "DeviceDVDTitlePane")
// that the DVD device window shows at the right edge of its video area. It
// holds CDVDTitleTree, the disc's titles with their chapters read from the
// DVD player control; a double click plays a title or a chapter.
//
// UI thread only.

#include <memory>

#include "platform/ui/controls/tree_ctrl.h"
#include "skin/pages/graph_wnd.h"

class CDravionX;

// The tree's item data: title << 16 for a title, title << 16 | chapter for
// a chapter (both counted from 1).
inline constexpr LPARAM DvdTreeItemData(int title, int chapter) {
  return static_cast<LPARAM>((title << 16) | chapter);
}
inline constexpr COLORREF kDvdTitleTreeBack = 0x9A5D31;
inline constexpr UINT_PTR kDvdTitleTreeInitTimer = 100;

class CDVDTitleTree : public CTreeCtrl {
 public:
  void SetPlayer(CDravionX* player) { m_player = player; }
  CDravionX* GetPlayer() const { return m_player; }
  // Lists the control's titles and their chapters again.
  void Fill();
  // Plays the selected item: its title (unless the disc reported none),
  // then its chapter when it is a chapter item.
  void OnDblClk();
  bool IsSingleTitle() const { return m_singleTitle; }

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  void OnTimer(UINT_PTR id) override;
  BOOL OnNotifyReflect(NMHDR* header, LRESULT* result) override;

 private:
  CDravionX* m_player = nullptr;
  bool m_singleTitle = false;
};

class CDVDTitlePane : public CGraphWnd {
 public:
  static constexpr const char* kSection = "DeviceDVDTitlePane";
  CDVDTitlePane();
  ~CDVDTitlePane() override;

  CDVDTitleTree* GetTree() const { return m_tree.get(); }
  // The pane's design width and height.
  int GetDesignWidth() const;

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  void OnSize(UINT type, int cx, int cy) override;

 private:
  std::unique_ptr<CDVDTitleTree> m_tree;
  RECT m_listRect{};
};
