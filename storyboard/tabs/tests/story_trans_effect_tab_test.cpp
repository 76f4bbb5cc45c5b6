// The effect and transition tabs offscreen on the packed default skin over
// a project of pictures, the real strip commands and a recording preview:
// creation (the grid, the first item selected, the samples, Repeat from the
// settings), Repeat kept in the settings file, Add with and without Repeat
// and with nothing selected, the Add rule, the double click at the play
// position, SelectEffect / SelectTransition, the package thumbnail and
// where a transition may stand.

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include <filesystem>
#include <memory>
#include <vector>

#include "browser/dialogs/clips/clip_package.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_fill.h"
#include "playback/effects/clip_effect.h"
#include "playback/engine/still_element.h"
#include "playback/engine/transition_clip.h"
#include "playback/engine/video_clip.h"
#include "resources/strings/string_table.h"
#include "skin/package/wui_package.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/skin_resources.h"
#include "storyboard/model/project_settings.h"
#include "storyboard/strip/tests/strip_test_support.h"
#include "storyboard/tabs/story_effect_tab.h"
#include "storyboard/tabs/story_transition_tab.h"
#include "storyboard/tabs/tests/tab_test_support.h"
#include "storyboard/thumblist/thumb_list_view.h"
#include "testing/build_paths.h"
#include "testing/test_support.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"

namespace {

using strip_test::StripFixture;
using tab_test::PlayAt;

// One entry per clip in strip order. A clip without an effect gives -1, because the cast of a null
// pointer is null too, and so does an effect that is not a CClipEffect.
std::vector<int> EffectTypes(CStoryProject& project) {
    std::vector<int> types;
    for (int i = 0; i < project.GetClipCount(); ++i) {
        auto* effect = dynamic_cast<CClipEffect*>(project.GetClip(i)->GetEffect());
        types.push_back(effect != nullptr ? effect->GetType() : -1);
    }
    return types;
}

// Reads indexes upward until the project returns null, so the length of the result is also the
// number of transitions. Places without a transition leave no entry, unlike the -1 of EffectTypes.
std::vector<int> TransitionTypes(CStoryProject& project) {
    std::vector<int> types;
    for (int t = 0; project.GetTransition(t) != nullptr; ++t) {
        types.push_back(dynamic_cast<CTransitionClip*>(project.GetTransition(t))->GetType());
    }
    return types;
}

// Order in a test: change the settings, call MakeProject, then make a tab. The tabs work through
// raw pointers into m_settings and m_strip, so a tab has to go before either of those is replaced.
class TransEffectTabTest : public ::testing::Test {
 protected:
    // The skin and its strings are set before any tab is built from them. The path is kept apart
    // from the record, so that a test can open a second record over the same file.
    void SetUp() override {
        tab_test::UseProgramSkin();
        m_settings = tab_test::FreshSettings("SBProjSetting.cfg");
        m_settingsPath = m_settings->GetPath();
        ASSERT_TRUE(m_parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 400, 300}));
    }
    // The tabs are children of m_parent and point into the strip and settings, so they go first.
    // The last call takes back the text loader that UseProgramSkin gave to the tooltips.
    void TearDown() override {
        m_effects.reset();
        m_transitions.reset();
        m_parent.DestroyWindow();
        SetGraphToolTipControl(nullptr, {});
    }

    // Makes one clip per duration, in milliseconds. The strip control and the tabs share one
    // settings record. A second call destroys the previous project, so a tab over it must be reset
    // first.
    void MakeProject(const std::vector<int>& durations) {
        m_strip = std::make_unique<StripFixture>(durations);
        m_strip->control.SetSettings(m_settings.get());
    }
    // Dereferences m_strip, so MakeProject must have run. The strip refresh is replaced by a
    // counter, which lets a test see how often a tab asked for one.
    StoryTabContext Context() {
        StoryTabContext context;
        context.project = &m_strip->project;
        context.settings = m_settings.get();
        context.strip = &m_strip->control;
        context.preview = &m_strip->preview;
        context.refreshStrip = [this] { ++m_refreshes; };
        return context;
    }
    // Builds a new tab in place of the previous one. Queued messages are pumped so that creation
    // has settled before the checks. EXPECT is used because ASSERT cannot return from a function
    // that has a result.
    CStoryEffectTab& EffectTab() {
        m_effects = std::make_unique<CStoryEffectTab>(Context());
        EXPECT_TRUE(m_effects->Create(&m_parent, WS_CHILD | WS_VISIBLE, nullptr));
        PumpPending();
        return *m_effects;
    }
    // Held apart from the effect tab, so both can be open on the same parent and settings at once.
    CStoryTransitionTab& TransitionTab() {
        m_transitions = std::make_unique<CStoryTransitionTab>(Context());
        EXPECT_TRUE(m_transitions->Create(&m_parent, WS_CHILD | WS_VISIBLE, nullptr));
        PumpPending();
        return *m_transitions;
    }
    // Sends the notification a clicked button would send. SendMessage returns after the handler
    // has run, so the outcome can be checked on the next line. It goes straight to the tab and
    // does not depend on the button being enabled.
    static void Command(CWindow& tab, int id) { tab.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    // Selects exactly the listed items of the tab's grid.
    static void Select(CStoryTransEffectTab& tab, const std::vector<int>& items) {
        CThumbGridControl& grid = tab.GetList()->Grid();
        // Replaces the selection, including the first item selected at creation. The list must not
        // be empty, since front() is read unchecked.
        grid.SelectItem(items.front());
        for (std::size_t i = 1; i < items.size(); ++i) {
            // Scroll first and read the rectangle afterwards, since the click below needs the
            // item's place in the scrolled grid.
            grid.Layout().EnsureVisible(items[i]);
            const RECT r = grid.Layout().ItemRect(items[i], false);
            // The last argument is the Ctrl key: the item joins the selection instead of replacing
            // it.
            grid.ButtonDown((r.left + r.right) / 2, (r.top + r.bottom) / 2, false, true);
            grid.ButtonUp((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        }
    }

    std::string m_settingsPath;
    std::unique_ptr<CProjectSettings> m_settings;
    std::unique_ptr<StripFixture> m_strip;
    CWindow m_parent;
    std::unique_ptr<CStoryEffectTab> m_effects;
    std::unique_ptr<CStoryTransitionTab> m_transitions;
    // Runs on through the whole test, over several tabs, so a loop has to compare it with the
    // value before its own command.
    int m_refreshes = 0;
};

TEST_F(TransEffectTabTest, CreationFillsTheGridSelectsTheFirstItemAndFocusesIt) {
    MakeProject({5000, 5000});
    CStoryEffectTab& effects = EffectTab();
    ASSERT_NE(effects.GetList(), nullptr);
    EXPECT_EQ(effects.GetList()->Items().GetCount(), 23);
    EXPECT_EQ(effects.GetList()->Items().GetItem(0)->label, "Run In");
    EXPECT_EQ(effects.GetList()->Items().GetItem(21)->label, "Sepia Tone");
    EXPECT_EQ(effects.GetList()->Items().GetItem(22)->label, "Sharpen");
    EXPECT_EQ(effects.GetList()->Grid().GetSelectedCount(), 1);
    EXPECT_EQ(effects.GetList()->Grid().GetAnchor(), 0);
    EXPECT_EQ(GetFocus(), effects.GetList());
    ASSERT_NE(effects.GetSampleA(), nullptr);
    EXPECT_EQ(effects.GetSampleA()->GetWidth(), 320);
    // An effect is shown on one picture, while a transition needs the two it runs between; the
    // transition tab below does have a sample B.
    EXPECT_EQ(effects.GetSampleB(), nullptr);
    EXPECT_EQ(effects.GetRepeat(), 0);
    ASSERT_NE(effects.GetRepeatButton(), nullptr);
    EXPECT_EQ(effects.GetRepeatButton()->GetCaption(), "Repeat");
    EXPECT_EQ(effects.GetAddButton()->GetCaption(), "Add");
    // The grid stretches with the tab and keeps its margins.
    const RECT before = ChildRectInParent(effects.GetList());
    const RECT page = ChildRectInParent(&effects);
    // The growth of 100 by 60 must reach the grid in full, which keeps the right and bottom
    // margins, while its left edge stays where it was.
    effects.MoveWindow(0, 0, page.Width() + 100, page.Height() + 60, TRUE);
    const RECT after = ChildRectInParent(effects.GetList());
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.Width(), before.Width() + 100);
    EXPECT_EQ(after.Height(), before.Height() + 60);

    CStoryTransitionTab& transitions = TransitionTab();
    ASSERT_NE(transitions.GetList(), nullptr);
    EXPECT_EQ(transitions.GetList()->Items().GetCount(), 59);
    EXPECT_EQ(transitions.GetList()->Items().GetItem(0)->label, "Wipe Wide Up");
    EXPECT_EQ(transitions.GetList()->Items().GetItem(58)->label, "Lens From Top And Bottom");
    EXPECT_EQ(transitions.GetList()->Grid().GetAnchor(), 0);
    ASSERT_NE(transitions.GetSampleB(), nullptr);
    EXPECT_EQ(transitions.GetSampleB()->GetHeight(), 240);
}

// Dark pixels of the shown tab inside a rectangle (the heading's text).
int DarkPixels(const QImage& shown, const RECT& r) {
    int dark = 0;
    // The loops stop at the image's edge as well as the rectangle's, so a title area wider than
    // the grabbed picture reads no pixel outside it.
    for (int y = r.top; y < r.bottom && y < shown.height(); ++y) {
        for (int x = r.left; x < r.right && x < shown.width(); ++x) {
            // qGray runs from 0 to 255. Below 60 is near black: 0x111111 gives 17 and counts, the
            // grid background 0xE2E8ED gives 230 and does not.
            if (qGray(shown.pixel(x, y)) < 60) ++dark;
        }
    }
    return dark;
}

TEST_F(TransEffectTabTest, TheHeadingAndTheGridArePainted) {
    MakeProject({5000});
    for (int which = 0; which < 2; ++which) {
        // Both branches are cast to the common base, as the conditional operator needs one type
        // for its result.
        CStoryTransEffectTab& tab = which == 0 ? static_cast<CStoryTransEffectTab&>(EffectTab())
                                               : static_cast<CStoryTransEffectTab&>(TransitionTab());
        tab.Invalidate(TRUE);
        PumpPending();
        // RGB32 has no transparency, so the colour comparison below is with an opaque pixel.
        const QImage shown = tab.GetWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // With TABS_SHOT set, the pictures are also saved: its value is the start of the path, and
        // 0.png or 1.png is appended.
        if (const char* out = std::getenv("TABS_SHOT")) shown.save(QString(out) + QString::number(which) + ".png");
        RECT title{};
        ASSERT_TRUE(tab.GetLayout().FindRect("Rect_Title", &title));
        EXPECT_GT(DarkPixels(shown, title), 20) << which;
        // The grid shows its background inside its place.
        const RECT list = ChildRectInParent(tab.GetList());
        // A point near the lower right corner, 30 pixels in and 4 up, where background is expected
        // rather than a thumbnail.
        const QColor inside = shown.pixelColor(list.right - 30, list.bottom - 4);
        EXPECT_EQ(inside, QColor(0xE2, 0xE8, 0xED)) << which;
    }
}

TEST_F(TransEffectTabTest, RepeatIsReadFromAndWrittenToTheSettingsFile) {
    MakeProject({5000, 5000});
    // Set before the tabs exist, because a tab takes its Repeat state from the record when it is
    // made. The effect flag stays at its default, which shows that the two are separate.
    m_settings->TransitionRepeat = true;
    CStoryEffectTab& effects = EffectTab();
    CStoryTransitionTab& transitions = TransitionTab();
    EXPECT_EQ(effects.GetRepeat(), 0);
    EXPECT_EQ(transitions.GetRepeat(), 1);
    EXPECT_TRUE(transitions.GetRepeatButton()->GetCheck());
    // Every toggle lands in the record at once.
    Command(effects, CStoryEffectTab::kRepeatId);
    EXPECT_EQ(effects.GetRepeat(), 1);
    EXPECT_TRUE(effects.GetRepeatButton()->GetCheck());
    EXPECT_TRUE(m_settings->EffectRepeat);
    Command(transitions, CStoryTransitionTab::kRepeatId);
    EXPECT_FALSE(m_settings->TransitionRepeat);
    EXPECT_EQ(transitions.GetRepeat(), 0);
    // The editor writes the file when it closes; a new editor reads it.
    ASSERT_EQ(m_settings->Save(), 1);
    // Both tabs point at the old record, so they go before it is replaced.
    m_effects.reset();
    m_transitions.reset();
    // A new record over the same path: the values checked below can only have come through the
    // file.
    m_settings = std::make_unique<CProjectSettings>(m_settingsPath);
    m_settings->Load();
    CStoryEffectTab& again = EffectTab();
    EXPECT_EQ(again.GetRepeat(), 1);
    EXPECT_TRUE(again.GetRepeatButton()->GetCheck());
    EXPECT_EQ(TransitionTab().GetRepeat(), 0);
}

TEST_F(TransEffectTabTest, AddPutsTheSelectionFromThePlayPositionOrEverywhere) {
    // The items are selected in the given order, and the types are expected per clip, with -1 for
    // a clip left alone.
    struct Case {
        const char* name;
        bool repeat;
        int playMs;  // -1: nothing played
        std::vector<int> items;
        std::vector<int> types;
    };
    // With clips of 5000 ms, 6000 falls in clip 1, so {5, 6} gives 5, 6, 5 on clips 1 to 3 and
    // leaves clip 0 at -1; 16000 falls in clip 3, which takes just the 5. Repeat starts at clip 0
    // whatever the play position.
    const Case cases[] = {
        // The clips from there on, the list's types in turn.
        {"nothing played: from clip 0", false, -1, {21}, {21, 21, 21, 21}},
        {"from the play position's clip", false, 6000, {5, 6}, {-1, 5, 6, 5}},
        {"from the last clip", false, 16000, {5, 6}, {-1, -1, -1, 5}},
        {"repeat: every clip, the list again", true, 6000, {5, 6}, {5, 6, 5, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new project for each case, so that effects from the case before do not show in the
        // result.
        MakeProject({5000, 5000, 5000, 5000});
        m_settings->EffectRepeat = c.repeat;
        if (c.playMs >= 0) PlayAt(m_strip->project, c.playMs);
        CStoryEffectTab& tab = EffectTab();
        Select(tab, c.items);
        const int refreshes = m_refreshes;
        Command(tab, CStoryEffectTab::kAddId);
        EXPECT_EQ(EffectTypes(m_strip->project), c.types);
        // One refresh for the whole command, however many clips it changed.
        EXPECT_EQ(m_refreshes, refreshes + 1);
        // The tab goes before the next round's MakeProject destroys the project it points to.
        m_effects.reset();
    }
}

TEST_F(TransEffectTabTest, AddWithoutASelectionDoesNothingAndAddFollowsTheSelection) {
    MakeProject({5000, 5000});
    CStoryEffectTab& tab = EffectTab();
    CGraphButton* add = tab.GetAddButton();
    ASSERT_NE(add, nullptr);
    // The only selected item Ctrl-clicked: nothing selected, Add disabled.
    CThumbGridControl& grid = tab.GetList()->Grid();
    // Item 0 was selected when the tab was created, so a Ctrl click on it clears the selection.
    const RECT r = grid.Layout().ItemRect(0, false);
    grid.ButtonDown(r.left + 5, r.top + 5, false, true);
    grid.ButtonUp(r.left + 5, r.top + 5);
    EXPECT_EQ(grid.GetSelectedCount(), 0);
    EXPECT_FALSE(add->IsWindowEnabled());
    // The command reaches the tab although the button is disabled, so the handler itself has to
    // cope with an empty selection: no effect and no refresh.
    Command(tab, CStoryEffectTab::kAddId);
    EXPECT_EQ(EffectTypes(m_strip->project), (std::vector<int>{-1, -1}));
    EXPECT_EQ(m_refreshes, 0);
    grid.SelectItem(3);
    EXPECT_TRUE(add->IsWindowEnabled());
}

TEST_F(TransEffectTabTest, DoubleClickAppliesTheItemAtThePlayPosition) {
    MakeProject({5000, 5000, 5000});
    // 100 ms lies in clip 0, the one clip that should get the effect.
    PlayAt(m_strip->project, 100);
    CStoryEffectTab& effects = EffectTab();
    effects.SelectEffect(21);
    EXPECT_EQ(effects.GetList()->Grid().GetAnchor(), 21);
    // Read after SelectEffect, so that the rectangle fits the grid's scroll position at the time
    // of the click.
    const RECT sepia = effects.GetList()->Grid().Layout().ItemRect(21, false);
    effects.GetList()->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON,
                                   MakePointLParam((sepia.left + sepia.right) / 2, (sepia.top + sepia.bottom) / 2));
    // A double click changes a single clip, where Add without Repeat would go on to the last one.
    EXPECT_EQ(EffectTypes(m_strip->project), (std::vector<int>{21, -1, -1}));
    EXPECT_EQ(m_refreshes, 1);

    // "Fade" double-clicked while clip 1 plays: the transition before it.
    PlayAt(m_strip->project, 6000);
    CStoryTransitionTab& transitions = TransitionTab();
    transitions.SelectTransition(20);
    transitions.GetList()->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MakePointLParam(5, 5));
    EXPECT_EQ(TransitionTypes(m_strip->project), std::vector<int>{20});
    // The project's sole transition, index 0, is the one leading into clip 1.
    EXPECT_EQ(m_strip->project.GetInTransition(m_strip->project.GetClip(1)), 0);
}

TEST_F(TransEffectTabTest, TransitionAddWithAndWithoutRepeat) {
    MakeProject({5000, 5000, 5000, 5000});
    m_settings->TransitionRepeat = true;
    CStoryTransitionTab& tab = TransitionTab();
    Select(tab, {7, 9});
    Command(tab, CStoryTransitionTab::kAddId);
    // Four clips have five places: before each clip and after the last. The two selected types
    // alternate over them, so the fifth place gets 7 again.
    EXPECT_EQ(TransitionTypes(m_strip->project), (std::vector<int>{7, 9, 7, 9, 7}));
    m_transitions.reset();

    MakeProject({5000, 5000, 5000, 5000});
    m_settings->TransitionRepeat = false;
    // 11000 ms falls in clip 2, which runs from 10000 to 15000.
    PlayAt(m_strip->project, 11000);
    CStoryTransitionTab& again = TransitionTab();
    Select(again, {12});
    Command(again, CStoryTransitionTab::kAddId);
    // Without Repeat one transition is placed, before the playing clip; the places after it stay
    // empty.
    EXPECT_EQ(TransitionTypes(m_strip->project), std::vector<int>{12});
    EXPECT_EQ(m_strip->project.GetInTransition(m_strip->project.GetClip(2)), 0);
}

TEST_F(TransEffectTabTest, SelectTransitionScrollsItIntoView) {
    MakeProject({5000});
    CStoryTransitionTab& tab = TransitionTab();
    // Shrinks the grid so that item 20 lies outside the view at scroll position 0 and selecting it
    // has to scroll.
    tab.GetList()->MoveWindow(10, 32, 200, 100, TRUE);
    tab.SelectTransition(20);
    CThumbGridControl& grid = tab.GetList()->Grid();
    EXPECT_EQ(grid.GetSelectedCount(), 1);
    EXPECT_EQ(grid.GetAnchor(), 20);
    EXPECT_EQ(grid.GetSelectedItems().front()->label, "Fade");
    // The visible items run from the first visible index up to, but not including, that index plus
    // the visible count; 20 must lie in that range.
    EXPECT_GE(20, grid.Layout().GetFirstVisible());
    EXPECT_LT(20, grid.Layout().GetFirstVisible() + grid.Layout().GetVisibleCount());
    EXPECT_GT(grid.Layout().GetPosition(), 0);
}

TEST_F(TransEffectTabTest, TransitionThumbnailsComeFromTheirPackageSlot) {
    const std::filesystem::path folder = corvala::testing::TestRoot() / "albumres_tabs";
    std::filesystem::create_directories(folder);
    std::vector<std::unique_ptr<CImageBuffer>> pictures;
    // Plain pointers into the pictures above, which stay the owners and must live until the
    // package is written.
    std::vector<const CBaseImage*> packaged;
    // One picture per transition, 59 in all. Just the last has its own colour, so a thumbnail read
    // from a wrong slot would show 0x111111.
    for (int i = 0; i < 59; ++i) {
        pictures.push_back(strip_test::Solid(66, 50, i == 58 ? 0x3366CC : 0x111111));
        packaged.push_back(pictures.back().get());
    }
    ASSERT_TRUE(WriteClipPackage((folder / "TransRes").string(), packaged));
    // This folder is a program-wide setting. It is set before the tab is made and cleared at the
    // end, so that later tests do not read this package.
    SetClipPackageFolder(folder.string());
    MakeProject({5000});
    CStoryTransitionTab& tab = TransitionTab();
    std::unique_ptr<CThumbListItem> item = tab.MakeTransitionThumbnail(58);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->index, 58);
    ASSERT_NE(item->image, nullptr);
    EXPECT_EQ(GetPixelColor(*item->image, 10, 10), 0x3366CCu);
    // A slot the package does not hold: an item without a picture.
    std::unique_ptr<CThumbListItem> none = tab.MakeTransitionThumbnail(70);
    // The item still carries the index asked for, so a missing picture does not lose which
    // transition it stands for.
    EXPECT_EQ(none->index, 70);
    EXPECT_EQ(none->image, nullptr);
    m_transitions.reset();
    SetClipPackageFolder({});
}

TEST_F(TransEffectTabTest, FocusGoesFromTheGridToRepeatAndAdd) {
    MakeProject({5000});
    CStoryEffectTab& tab = EffectTab();
    CGraphFocusManager& focus = GetGraphFocusManager();
    // Hands the tab's controls to the shared focus manager; the steps below follow the order grid,
    // Repeat, Add.
    tab.RegisterFocus();
    ASSERT_TRUE(focus.SetFocusControl(tab.GetList(), tab.GetList()));
    EXPECT_EQ(focus.GetFocusControl(), tab.GetList());
    // FALSE asks for a step forward.
    focus.FocusNext(FALSE);
    EXPECT_EQ(focus.GetFocusControl(), tab.GetRepeatButton());
    focus.FocusNext(FALSE);
    EXPECT_EQ(focus.GetFocusControl(), tab.GetAddButton());
    m_effects.reset();
}

// Needs neither window nor skin: the rule is a static function of the project and an index.
TEST(StoryTransitionTab, WhereATransitionMayStand) {
    CStoryProject project;
    // The files do not exist and need not, since the rule is asked about kinds of clip and their
    // order, not pictures.
    auto picture = [](int i) {
        auto clip = std::make_unique<CPictureClip>("/no/such/" + std::to_string(i) + ".jpg");
        clip->duration = 5000;
        return clip;
    };
    project.InsertClip(picture(0), 0);
    auto card = std::make_unique<CTextClip>();
    card->duration = 5000;
    project.InsertClip(std::move(card), 1);
    project.InsertClip(picture(2), 2);
    project.InsertClip(picture(3), 3);
    struct Case {
        int index;
        bool allowed;
    };
    // Index i is the place before clip i. The strip is picture, text card, picture, picture, so 1
    // and 2 touch the card and are refused. 0 is the start, 3 lies between two pictures and 4 is
    // the end; -1, which names no clip, is allowed as well.
    const Case cases[] = {{-1, true}, {0, true}, {1, false}, {2, false}, {3, true}, {4, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(CStoryTransitionTab::CanPlaceTransition(project, c.index), c.allowed) << c.index;
    }
}

}  // namespace
