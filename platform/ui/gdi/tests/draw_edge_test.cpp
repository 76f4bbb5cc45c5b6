// DrawEdge: which rings, which colours, which sides.
#include <gtest/gtest.h>

#include "platform/ui/gdi/draw_edge.h"
#include "platform/ui/gdi/system_colours.h"
#include "testing/ui/canvas.h"

namespace {

TEST(DrawEdge, RingsAndSides) {
  struct Case {
    UINT edge;
    UINT flags;
    // Colours expected on the outer ring's top and left, on its bottom and right, and one pixel
    // further in at the top.
    COLORREF outerTopLeft, outerBottomRight, innerTopLeft;
  };
  const COLORREF bg = RGB(1, 2, 3);
  // The first two edges have a single ring, so the pixel further in must still be the background.
  const Case cases[] = {
      {BDR_SUNKENINNER, BF_RECT, GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DLIGHT), bg},
      {BDR_RAISEDINNER, BF_RECT, GetSysColor(COLOR_3DHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW), bg},
      {EDGE_SUNKEN, BF_RECT, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_3DHIGHLIGHT),
       GetSysColor(COLOR_3DDKSHADOW)},
      {EDGE_RAISED, BF_RECT, GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_3DDKSHADOW),
       GetSysColor(COLOR_3DHIGHLIGHT)},
  };
  for (const Case& c : cases) {
    Canvas canvas(20, 20, 24);
    canvas.Clear(bg);
    RECT r{2, 2, 12, 12};
    ASSERT_TRUE(DrawEdge(*canvas.dc, &r, c.edge, c.flags | BF_ADJUST));
    // The samples sit at 5, away from the corners where two sides of different colour meet. The
    // rectangle ends at 12, so its last row and column are 11.
    EXPECT_EQ(canvas.At(5, 2), c.outerTopLeft) << c.edge;
    EXPECT_EQ(canvas.At(2, 5), c.outerTopLeft) << c.edge;
    EXPECT_EQ(canvas.At(5, 11), c.outerBottomRight) << c.edge;
    EXPECT_EQ(canvas.At(11, 5), c.outerBottomRight) << c.edge;
    EXPECT_EQ(canvas.At(5, 3), c.innerTopLeft) << c.edge;
    EXPECT_EQ(canvas.At(12, 5), bg) << c.edge;
    // Bits 1 and 2 choose the outer ring, 4 and 8 the inner one; an edge with a bit from each
    // group has two rings. BF_ADJUST then shrinks the rectangle by one pixel a ring, from 2..12 to
    // 4..10.
    const int rings = (c.edge & 3) && (c.edge & 12) ? 2 : 1;
    EXPECT_EQ(r.left, 2 + rings);
    EXPECT_EQ(r.bottom, 12 - rings);
  }
  // Only the sides asked for.
  Canvas canvas(20, 20, 24);
  canvas.Clear(bg);
  RECT r{2, 2, 12, 12};
  DrawEdge(*canvas.dc, &r, BDR_SUNKENINNER, BF_TOP);
  EXPECT_EQ(canvas.At(5, 2), GetSysColor(COLOR_3DDKSHADOW));
  EXPECT_EQ(canvas.At(2, 5), bg);
  EXPECT_EQ(r.left, 2);  // no BF_ADJUST
  EXPECT_FALSE(DrawEdge(*canvas.dc, nullptr, BDR_SUNKENINNER, BF_RECT));
}

}  // namespace
