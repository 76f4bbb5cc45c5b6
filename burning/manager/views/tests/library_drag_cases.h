#pragma once
// The drags a burn view meets from the library and from elsewhere: the
// thumbnail view's drag offers copy only, the media tree's move only, and a
// drag from another program (no library drag running) is refused. Played in
// order, each case drops one file onto the view.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/ui/transfer/drag_drop_driver.h"
#include "platform/ui/transfer/drop_files.h"
#include "platform/ui/transfer/ole_drop_source.h"
#include "platform/win/types.h"

struct LibraryDragCase {
  const char* name;
  bool library;   // a library drag is running
  DWORD allowed;  // the effects the drag offers
  DWORD answer;   // the effect the view answers at enter and at drop
  int rows;       // the view's rows after the drop
};

inline constexpr LibraryDragCase kLibraryDragCases[] = {
    {"thumbnail view", true, DROPEFFECT_COPY, DROPEFFECT_COPY, 1},
    {"media tree", true, DROPEFFECT_MOVE, DROPEFFECT_MOVE, 2},
    {"another program", false, DROPEFFECT_COPY | DROPEFFECT_MOVE, DROPEFFECT_NONE, 2}};

// Drops `file` on `view` as the case's drag does and checks the answers and
// the view's rows (`rows` gives them).
template <typename View>
void DropAsLibraryDrag(View& view, const std::string& file, const LibraryDragCase& c) {
  CDragDropDriver driver;
  const std::map<CLIPFORMAT, std::vector<BYTE>> data{{CF_HDROP, BuildDropFiles({file})}};
  EXPECT_EQ(driver.Enter(&view, data, POINT{40, 40}, MK_LBUTTON, c.allowed), c.answer);
  EXPECT_EQ(driver.Drop(POINT{40, 40}), c.answer);
  EXPECT_EQ(view.GetItemCount(), c.rows);
}
