#pragma once
// CTagTreePane: the tag strip above the tag tree (skin section "TagContr"):
// AddField (180), AddTag (181), Delete (182), EditTag (183), Attach (184,
// enabled while a tag is current and the right pane has a media) and
// CloseLeftTree (185). The first five run the tag tree's commands 100-104.
//
// InstallTagPaneMaker hands the left tree pane a maker of the strip and
// the tree for its tag mode.
//
// UI thread only.

#include "skin/pages/graph_wnd.h"

class CTagTreeView;
class IBrowserHost;

constexpr UINT ID_TAGSTRIP_ADD_FIELD = 180;
constexpr UINT ID_TAGSTRIP_ADD_TAG = 181;
constexpr UINT ID_TAGSTRIP_DELETE = 182;
constexpr UINT ID_TAGSTRIP_EDIT = 183;
constexpr UINT ID_TAGSTRIP_ATTACH = 184;
constexpr UINT ID_TAGSTRIP_CLOSE = 185;
constexpr char kTagStripSection[] = "TagContr";

class CTagTreePane : public CGraphWnd {
 public:
  explicit CTagTreePane(IBrowserHost& host);
  ~CTagTreePane() override;

  void SetTagTreeView(CTagTreeView* view) { m_view = view; }
  void EnableAttach(BOOL enable);
  bool IsAttachEnabled() const;
  // AddField, AddTag, EditTag, Delete, Attach, CloseLeftTree, in this order.
  void RegisterFocus() override;

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  IBrowserHost& m_host;
  CTagTreeView* m_view = nullptr;
};

// Makes the left tree pane's tag mode show this strip and the tag tree.
void InstallTagPaneMaker();
