// The effect and transition grid without its window: layout tables, the hit
// test, scrolling, the selection gestures, the band with its autoscroll and
// settling, and the animation phase.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "storyboard/thumblist/thumb_grid_control.h"

namespace {

std::unique_ptr<CThumbItemList> MakeList(int count) {
    auto list = std::make_unique<CThumbItemList>();
    for (int i = 0; i < count; ++i) {
        auto item = std::make_unique<CThumbListItem>();
        item->index = i;
        list->Append(std::move(item));
    }
    return list;
}

std::set<int> Selected(const CThumbItemList& list) {
    std::set<int> selected;
    for (int i = 0; i < list.GetCount(); ++i) {
        if (list.IsSelected(i) == 1) selected.insert(i);
    }
    return selected;
}

// The centre of an item's thumbnail in client coordinates.
POINT Centre(const CThumbGridLayout& layout, int position) {
    const RECT r = layout.ItemRect(position, false);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

TEST(ThumbGridLayout, LabelCellsAndColumnsFromTheWidth) {
    struct Case {
        int clientWidth;
        int columns;
        int gap;
    };
    const Case cases[] = {
        {5 + 1 * 105, 1, 5}, {5 + 3 * 105, 3, 5}, {5 + 7 * 105, 7, 5},
        // A remainder of 10 over three columns widens each gap by 3.
        {330, 3, 8},
        // Narrower than one cell: one column, never a division by zero.
        {50, 1, 5}, {1, 1, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clientWidth);
        CThumbGridLayout layout;
        EXPECT_EQ(layout.GetCellWidth(), 100);
        EXPECT_EQ(layout.GetCellHeight(), 74);
        EXPECT_EQ(layout.GetThumbnailWidth(), 66);
        EXPECT_EQ(layout.GetThumbnailHeight(), 50);
        EXPECT_EQ(layout.GetVerticalGap(), 10);
        ASSERT_TRUE(layout.Resize(c.clientWidth + 17, 300, 17, 59));
        EXPECT_EQ(layout.GetClientWidth(), c.clientWidth);
        EXPECT_EQ(layout.GetColumns(), c.columns);
        EXPECT_EQ(layout.GetHorizontalGap(), c.gap);
        EXPECT_EQ(layout.GetRows(), (59 + c.columns - 1) / c.columns);
        EXPECT_EQ(layout.GetScrollMaximum(), layout.GetRows() * 84 - 1);
    }
    CThumbGridLayout layout;
    EXPECT_FALSE(layout.Resize(0, 100, 17, 5));
    EXPECT_FALSE(layout.Resize(100, 0, 17, 5));
}

TEST(ThumbGridLayout, VisibleRangesAndTheFirstRowOffset) {
    struct Case {
        int position;
        int first, count, yOffset;
    };
    // 59 items in three columns, a view 200 high, pitch 84; the last
    // position is 20 * 84 - 1 - 200 + 1 = 1480.
    const Case cases[] = {
        {0, 0, 9, 10}, {1, 0, 9, -1}, {84, 3, 9, 10}, {100, 3, 9, -16},
        {1480, 51, 8, -52}, {5000, 51, 8, -52},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        CThumbGridLayout layout;
        ASSERT_TRUE(layout.Resize(320, 200, 0, 59));
        layout.SetPosition(c.position);
        EXPECT_EQ(layout.GetFirstVisible(), c.first);
        EXPECT_EQ(layout.GetVisibleCount(), c.count);
        EXPECT_EQ(layout.GetYOffset(), c.yOffset);
        // The first visible cell starts at the offset.
        EXPECT_EQ(layout.CellRect(c.first).top, c.yOffset);
    }
}

TEST(ThumbGridLayout, RectanglesAndHitTests) {
    CThumbGridLayout layout;
    ASSERT_TRUE(layout.Resize(320, 200, 0, 7));
    // Item 4: column 1, row 1 of a gap of 5.
    EXPECT_EQ(layout.CellRect(4), (RECT{110, 94, 210, 168}));
    EXPECT_EQ(layout.ItemRect(4, false), (RECT{127, 98, 193, 148}));
    EXPECT_EQ(layout.ItemRect(4, true), (RECT{127, 88, 193, 138}));
    EXPECT_TRUE(layout.ItemRect(7, false).IsEmpty());
    EXPECT_TRUE(layout.ItemRect(-1, true).IsEmpty());
    struct Hit {
        int x, y;
        int item;
    };
    const Hit hits[] = {
        {127, 98, 4},  {192, 147, 4}, {193, 147, -1},
        // In the cell but on its label or margin.
        {115, 98, -1}, {150, 160, -1},
        // Row 2 holds item 6 only.
        {40, 190, 6},  {150, 190, -1},
        {-3, 20, -1},
    };
    for (const Hit& h : hits) {
        SCOPED_TRACE(testing::Message() << h.x << "," << h.y);
        EXPECT_EQ(layout.HitTest(h.x, h.y), h.item);
    }
    // Without labels the whole cell counts.
    CThumbGridLayout plain(false);
    ASSERT_TRUE(plain.Resize(320, 200, 0, 7));
    EXPECT_EQ(plain.GetCellWidth(), 66);
    EXPECT_EQ(plain.GetCellHeight(), 50);
    const RECT cell = plain.CellRect(1);
    EXPECT_EQ(plain.HitTest(cell.left, cell.top), 1);
}

TEST(ThumbGridLayout, ScrollCodes) {
    struct Case {
        int from;
        int code;
        int track;
        int to;
    };
    // Last position 1480, page 200, pitch 84.
    const Case cases[] = {
        {0, kThumbGridLineUp, 0, 0},         {100, kThumbGridLineUp, 0, 16},
        {0, kThumbGridLineDown, 0, 84},      {1450, kThumbGridLineDown, 0, 1480},
        {150, kThumbGridPageUp, 0, 0},       {300, kThumbGridPageUp, 0, 100},
        {0, kThumbGridPageDown, 0, 200},     {1400, kThumbGridPageDown, 0, 1480},
        {300, kThumbGridThumbPosition, 0, 300}, {300, kThumbGridThumbTrack, 777, 777},
        {300, kThumbGridTop, 0, 0},          {300, kThumbGridBottom, 0, 1480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " code " << c.code);
        CThumbGridLayout layout;
        ASSERT_TRUE(layout.Resize(320, 200, 0, 59));
        layout.SetPosition(c.from);
        EXPECT_EQ(layout.Scroll(c.code, c.track), c.to);
    }
    // A grid shorter than the view never scrolls.
    CThumbGridLayout shortGrid;
    ASSERT_TRUE(shortGrid.Resize(320, 500, 0, 4));
    EXPECT_EQ(shortGrid.Scroll(kThumbGridLineDown), 0);
    EXPECT_EQ(shortGrid.Scroll(kThumbGridBottom), 0);
}

TEST(ThumbGridLayout, EnsureVisible) {
    CThumbGridLayout layout;
    ASSERT_TRUE(layout.Resize(320, 200, 0, 59));
    EXPECT_FALSE(layout.EnsureVisible(2));
    // Item 9 (row 3, document top 252 + 4) is below the view.
    EXPECT_TRUE(layout.EnsureVisible(9));
    EXPECT_EQ(layout.GetPosition(), 256);
    EXPECT_FALSE(layout.EnsureVisible(9));
    EXPECT_TRUE(layout.EnsureVisible(0));
    EXPECT_EQ(layout.GetPosition(), 4);
    // The last row cannot come to the top: maximum - page.
    EXPECT_TRUE(layout.EnsureVisible(58));
    EXPECT_EQ(layout.GetPosition(), 1479);
}

TEST(ThumbGrid, PopulateFromTheTable) {
    struct Case {
        int kind;
        int made;
        int firstName;
    };
    const Case cases[] = {{kThumbListKindEffect, 23, 24200}, {kThumbListKindTransition, 59, 24300}, {3, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        std::vector<TransEffectEntry> table;
        for (int i = 0; i < 59; ++i) table.push_back(TransEffectEntry{nullptr, c.firstName + i, 100 + i});
        CThumbItemList list;
        EXPECT_EQ(PopulateThumbList(list, table, c.kind), c.made);
        ASSERT_EQ(list.GetCount(), c.made);
        for (int i = 0; i < c.made; ++i) {
            EXPECT_EQ(list.GetItem(i)->kind, c.kind);
            EXPECT_EQ(list.GetItem(i)->index, 100 + i);
            EXPECT_FALSE(list.GetItem(i)->label.empty()) << i;
        }
    }
    std::vector<TransEffectEntry> table(59);
    table[20] = TransEffectEntry{nullptr, 24320, 20};
    table[0] = TransEffectEntry{nullptr, 24300, 0};
    CThumbItemList list;
    PopulateThumbList(list, table, kThumbListKindTransition);
    EXPECT_EQ(list.GetItem(0)->label, "Wipe Wide Up");
    EXPECT_EQ(list.GetItem(20)->label, "Fade");
    // A short table makes only the rows it has.
    CThumbItemList shortList;
    EXPECT_EQ(PopulateThumbList(shortList, std::vector<TransEffectEntry>(5), kThumbListKindEffect), 5);
}

// A gesture: a click on an item (-1: empty space) with its keys.
struct Click {
    int item;
    bool shift;
    bool ctrl;
};

TEST(ThumbGrid, ClickGestures) {
    struct Case {
        const char* name;
        std::vector<Click> clicks;
        std::set<int> selected;
        int anchor;
        int lastReport;
        bool lastStartsDrag;
    };
    const Case cases[] = {
        // Item 0 starts selected and anchored.
        {"plain click", {{4, false, false}}, {4}, 4, 1, true},
        {"ctrl adds", {{4, false, true}}, {0, 4}, 4, 1, false},
        {"ctrl toggles off", {{4, false, true}, {4, false, true}}, {0}, 4, 1, false},
        {"plain click on a selected item keeps the others",
         {{4, false, true}, {6, false, true}, {4, false, false}}, {0, 4, 6}, 4, 1, true},
        {"the sole selected item ctrl-clicked", {{0, false, false}, {0, false, true}}, {}, -1, 0, false},
        {"shift fills and anchors the larger", {{2, false, false}, {5, true, false}}, {2, 3, 4, 5}, 5, 1, false},
        {"shift backwards", {{5, false, false}, {2, true, false}}, {2, 3, 4, 5}, 5, 1, false},
        {"shift without anchor selects and anchors",
         {{0, false, true}, {3, true, false}}, {3}, 3, 1, false},
        {"shift on the anchor does nothing", {{3, false, false}, {3, true, false}}, {3}, 3, 1, false},
        {"empty space clears", {{4, false, true}, {-1, false, false}}, {}, -1, 0, false},
        {"ctrl on empty space keeps", {{4, false, true}, {-1, false, true}}, {0, 4}, 4, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto list = MakeList(7);
        CThumbGridControl grid(*list);
        std::vector<int> reports;
        grid.SetSelectionCallback([&](int has) { reports.push_back(has); });
        grid.SelectFirst();
        ASSERT_TRUE(grid.Resize(320, 300, 0));
        bool drag = false;
        for (const Click& click : c.clicks) {
            const POINT p = click.item >= 0 ? Centre(grid.Layout(), click.item) : POINT{2, 2};
            drag = grid.ButtonDown(p.x, p.y, click.shift, click.ctrl);
            grid.ButtonUp(p.x, p.y);
        }
        EXPECT_EQ(Selected(*list), c.selected);
        EXPECT_EQ(grid.GetSelectedCount(), static_cast<int>(c.selected.size()));
        EXPECT_EQ(grid.GetAnchor(), c.anchor);
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.back(), c.lastReport);
        EXPECT_EQ(drag, c.lastStartsDrag);
        std::vector<int> carried;
        for (CThumbListItem* item : grid.GetSelectedItems()) carried.push_back(item->index);
        EXPECT_EQ(std::set<int>(carried.begin(), carried.end()), c.selected);
        EXPECT_EQ(carried.size(), c.selected.size());
    }
}

TEST(ThumbGrid, SelectAllAndSelectItem) {
    auto empty = MakeList(0);
    CThumbGridControl none(*empty);
    int calls = 0;
    none.SetSelectionCallback([&](int) { ++calls; });
    none.SelectFirst();
    none.SelectAll();
    EXPECT_EQ(none.GetSelectedCount(), 0);
    EXPECT_EQ(none.GetAnchor(), -1);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(none.GetSelectedItems().empty());

    auto list = MakeList(59);
    CThumbGridControl grid(*list);
    std::vector<int> reports;
    grid.SetSelectionCallback([&](int has) { reports.push_back(has); });
    ASSERT_TRUE(grid.Resize(320, 200, 0));
    grid.SelectAll();
    EXPECT_EQ(grid.GetSelectedCount(), 59);
    EXPECT_EQ(grid.GetAnchor(), 0);
    EXPECT_EQ(grid.GetSelectedItems().size(), 59u);
    grid.SelectItem(40);
    EXPECT_EQ(Selected(*list), std::set<int>{40});
    EXPECT_EQ(grid.GetAnchor(), 40);
    EXPECT_GT(grid.Layout().GetPosition(), 0);
    grid.SelectItem(99);
    EXPECT_TRUE(Selected(*list).empty());
    EXPECT_EQ(reports, (std::vector<int>{1, 1, 0}));
}

TEST(ThumbGrid, RubberBand) {
    auto list = MakeList(12);
    CThumbGridControl grid(*list);
    ASSERT_TRUE(grid.Resize(320, 400, 0));
    grid.SelectFirst();
    // Pressed and released without moving on empty space: nothing selected.
    EXPECT_FALSE(grid.ButtonDown(2, 2, false, false));
    grid.ButtonUp(2, 2);
    EXPECT_TRUE(Selected(*list).empty());
    EXPECT_EQ(grid.GetAnchor(), -1);

    // From the gap above row 0 to the middle of item 4: items 0, 1, 3, 4.
    int last = -1;
    grid.SetSelectionCallback([&](int has) { last = has; });
    grid.ButtonDown(2, 2, false, false);
    EXPECT_TRUE(grid.IsBanding());
    const POINT to = Centre(grid.Layout(), 4);
    EXPECT_FALSE(grid.MouseMove(to.x, to.y));
    EXPECT_EQ(grid.GetBandRect(), (RECT{2, 2, to.x, to.y}));
    EXPECT_EQ(Selected(*list), (std::set<int>{0, 1, 3, 4}));
    EXPECT_EQ(grid.GetAnchor(), 0);
    // Shrinking the band deselects what it leaves.
    const POINT back = Centre(grid.Layout(), 0);
    grid.MouseMove(back.x, back.y);
    EXPECT_EQ(Selected(*list), std::set<int>{0});
    grid.ButtonUp(back.x, back.y);
    EXPECT_FALSE(grid.IsBanding());
    EXPECT_EQ(last, 1);
    EXPECT_EQ(grid.GetSelectedCount(), 1);
}

TEST(ThumbGrid, BandAutoscrollAndSettling) {
    // Three columns, a view of two rows: 59 items need scrolling.
    auto list = MakeList(59);
    CThumbGridControl grid(*list);
    ASSERT_TRUE(grid.Resize(320, 168, 0));
    grid.ButtonDown(2, 2, false, false);
    // Below the view: the autoscroll runs and the view moves a row a move.
    EXPECT_TRUE(grid.MouseMove(300, 200));
    EXPECT_TRUE(grid.IsAutoScrolling());
    EXPECT_EQ(grid.Layout().GetPosition(), 84);
    EXPECT_TRUE(grid.MouseMove(300, 200));
    EXPECT_EQ(grid.Layout().GetPosition(), 168);
    EXPECT_EQ(grid.Layout().GetFirstVisible(), 6);
    // Back inside the view: the autoscroll stops.
    EXPECT_FALSE(grid.MouseMove(300, 100));
    EXPECT_FALSE(grid.IsAutoScrolling());
    grid.ButtonUp(300, 100);
    // The band ran from document (2, 2) to (300, 268): rows 0..3, and the
    // rows scrolled out (items 0..5) are settled as selected.
    std::set<int> expected;
    for (int i = 0; i < 12; ++i) expected.insert(i);
    EXPECT_EQ(Selected(*list), expected);
    EXPECT_EQ(grid.GetSelectedCount(), 12);

    // Scrolling back up during a band settles the items below the view.
    grid.ButtonDown(2, 2, false, false);
    EXPECT_TRUE(grid.MouseMove(2, -5));
    EXPECT_EQ(grid.Layout().GetPosition(), 84);
    grid.ButtonUp(3, 3);
    // The band from document (2, 170) to (3, 87) meets no thumbnail: the
    // rows that scrolled out below are deselected as well.
    EXPECT_TRUE(Selected(*list).count(9) == 0 && Selected(*list).count(10) == 0);
}

TEST(ThumbGrid, AnimationPhase) {
    auto list = MakeList(3);
    CThumbGridControl grid(*list);
    std::vector<int> phases{grid.GetPhase()};
    for (int i = 0; i < 10; ++i) {
        EXPECT_TRUE(grid.Tick(true));
        phases.push_back(grid.GetPhase());
    }
    EXPECT_EQ(phases, (std::vector<int>{0, 0x2000, 0x4000, 0x6000, 0x8000, 0xA000, 0xC000, 0xE000, 0x10000, 0x2000,
                                        0x4000}));
    // Hidden, the timer does nothing.
    EXPECT_FALSE(grid.Tick(false));
    EXPECT_EQ(grid.GetPhase(), 0x4000);
}

}  // namespace
