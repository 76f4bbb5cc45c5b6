#pragma once
// CHorSplitWnd: the horizontal split bar of the skin section "HorSplit"
// (one group "Split"), between a pane above and a pane below, as the web
// camera window lays its preview over its strip of captured pictures.
// Destroyed with DestroyWindow and deleted by its owner.
//
// UI thread only.

#include "skin/controls/graph_split_wnd.h"

// The control table of the section "HorSplit".
extern const GraphControlRow kHorSplitControls[];

class CHorSplitWnd : public CGraphSplitWnd {
 public:
  // The parent's client size is the bar's parent size; EMyUIError when the
  // section's package cannot be opened.
  explicit CHorSplitWnd(CWindow* parent);
  ~CHorSplitWnd() override;
};
