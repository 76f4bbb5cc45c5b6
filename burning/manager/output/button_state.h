#pragma once
// Checking and enabling the skinned buttons the controllers are given
// (any of them may be absent).

#include "skin/pages/graph_button.h"

namespace output_buttons {

inline bool Checked(const CGraphButton* button) { return button && button->GetCheck(); }

inline void Check(CGraphButton* button, bool check) {
  if (button) button->SetCheck(check ? TRUE : FALSE);
}

// Enables or disables with redraw.
inline void Enable(CGraphButton* button, bool enable) {
  if (button) button->SetEnabled(enable ? TRUE : FALSE, TRUE);
}

}  // namespace output_buttons
