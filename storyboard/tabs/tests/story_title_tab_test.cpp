// The title tab offscreen on the packed default skin over a project of
// pictures, the real strip commands and a recording preview: creation, the
// type switches keeping the texts, the font size kept in range, loaded
// titles, Add for each Add To with the project checked, the live text
// update on the next tick, the colour dialog answered, and the stored
// choices across tabs.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QWidget>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/ui/dialogs/standard_dialogs.h"
#include "platform/ui/window/messages.h"
#include "platform/win/message_box.h"
#include "playback/engine/still_element.h"
#include "playback/engine/transition_clip.h"
#include "playback/titles/clip_title.h"
#include "skin/controls/graph_combo.h"
#include "skin/controls/graph_edit.h"
#include "skin/grid/grid_ctrl.h"
#include "skin/pages/focus_manager.h"
#include "storyboard/strip/tests/strip_test_support.h"
#include "storyboard/tabs/story_title_tab.h"
#include "storyboard/tabs/tests/tab_test_support.h"
#include "storyboard/editor/number_edit.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"

namespace {

using strip_test::StripFixture;
using tab_test::PlayAt;

// Types a text into a box as the keyboard would, "\n" as Enter.
void TypeIntoTitleEdit(CWindow& edit, const std::string& text) {
    for (char ch : text) {
        const bool enter = ch == '\n';
        const int key = enter ? Qt::Key_Return : Qt::Key_unknown;
        const QString typed = enter ? QStringLiteral("\r") : QString(QLatin1Char(ch));
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, typed);
        QCoreApplication::sendEvent(edit.GetWidget(), &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, typed);
        QCoreApplication::sendEvent(edit.GetWidget(), &release);
    }
}

class TitleTabTest : public ::testing::Test {
 protected:
    void SetUp() override {
        tab_test::UseProgramSkin();
        m_settings = tab_test::FreshSettings("SBProjSetting_title.cfg");
        m_previousBeep = SetMessageBeepHandler([this](UINT) { ++m_beeps; });
        ASSERT_TRUE(m_parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 400, 300}));
    }
    void TearDown() override {
        m_tab.reset();
        m_parent.DestroyWindow();
        SetMessageBeepHandler(m_previousBeep);
        SetGraphToolTipControl(nullptr, {});
    }

    void MakeProject(const std::vector<int>& durations) {
        m_tab.reset();
        m_strip = std::make_unique<StripFixture>(durations);
        m_strip->control.SetSettings(m_settings.get());
    }
    CStoryTitleTab& Tab() {
        m_tab.reset();
        StoryTabContext context;
        context.project = &m_strip->project;
        context.settings = m_settings.get();
        context.strip = &m_strip->control;
        context.preview = &m_strip->preview;
        context.redrawPreview = [this] { ++m_previewRedraws; };
        m_tab = std::make_unique<CStoryTitleTab>(context);
        EXPECT_TRUE(m_tab->Create(&m_parent, WS_CHILD | WS_VISIBLE, nullptr));
        PumpPending();
        return *m_tab;
    }
    void Choose(CGraphCombo* combo, int index) {
        ASSERT_NE(combo, nullptr);
        combo->SetCurSel(index);
        m_tab->SendMessage(WM_COMMAND, MAKEWPARAM(combo->GetDlgCtrlID(), CBN_SELCHANGE),
                           reinterpret_cast<LPARAM>(combo->GetSafeHwnd()));
    }
    void Command(int id) { m_tab->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    // The edits' change notices arrive, then the text tick runs.
    void Tick() {
        PumpPending();
        m_tab->SendMessage(WM_TIMER, CStoryTitleTab::kTextTimer, 0);
    }
    // A title on a clip: style, lines, size.
    void GiveTitle(int clip, int style, std::vector<std::string> lines, float size = 30.0f) {
        auto title = std::make_unique<CClipTitle>(style);
        for (std::size_t i = 0; i < lines.size(); ++i) title->SetTextLine(lines[i].c_str(), static_cast<int>(i));
        title->SetFontSize(size);
        title->SetTextColor(0x00FF00);
        title->SetBackColor(0x0000FF);
        title->SetFontStyle(3);
        title->SetAlignment(2);
        ASSERT_GE(m_strip->project.SetClipTitle(clip, std::move(title)), 0);
    }
    CClipTitle* TitleOf(int clip) {
        return dynamic_cast<CClipTitle*>(m_strip->project.GetElementTitle(clip));
    }
    static std::string Line(CClipTitle* title, int index) {
        const char* text = title != nullptr ? title->GetTextLine(index) : nullptr;
        return text != nullptr ? text : "";
    }
    bool AddEnabled() {
        CGraphButton* add = m_tab->GetButton("Add");
        return add != nullptr && add->IsWindowEnabled();
    }

    std::unique_ptr<CProjectSettings> m_settings;
    std::unique_ptr<StripFixture> m_strip;
    CWindow m_parent;
    std::unique_ptr<CStoryTitleTab> m_tab;
    MessageBeepHandler m_previousBeep;
    int m_beeps = 0;
    int m_previewRedraws = 0;
};

TEST_F(TitleTabTest, CreationOnAnEmptyProjectStartsAtTheBeginning) {
    MakeProject({});
    CStoryTitleTab& tab = Tab();
    EXPECT_EQ(tab.GetAddTo(), CStoryTitleTab::kAddAtBeginning);
    ASSERT_NE(tab.GetAddToCombo(), nullptr);
    EXPECT_EQ(tab.GetAddToCombo()->GetLBText(tab.GetAddToCombo()->GetCurSel()), "At the Beginning of Collection");
    EXPECT_EQ(tab.GetAddToCombo()->GetCount(), 5);
    EXPECT_EQ(tab.GetTypeCombo()->GetLBText(2), "Film Tail, Multi-Line");
    EXPECT_EQ(tab.GetType(), 0);
    EXPECT_EQ(tab.GetEffectCombo()->GetCount(), 18);
    EXPECT_EQ(tab.GetEffectCombo()->GetLBText(0), "Static title at bottom");
    EXPECT_EQ(tab.GetStyle(), 8);
    ASSERT_NE(tab.GetLineEdit(0), nullptr);
    EXPECT_EQ(tab.GetLineEdit(1), nullptr);
    EXPECT_EQ(tab.GetGrid(), nullptr);
    EXPECT_EQ(tab.GetFontSize(), 26);
    EXPECT_EQ(tab.GetSizeEdit()->GetText(), "26");
    EXPECT_EQ(tab.GetTextColour(), 0xFFFFFFu);
    EXPECT_EQ(tab.GetBackColour(), 0xFF0000u);
    EXPECT_EQ(tab.GetAlignment(), 1);
    EXPECT_TRUE(tab.GetButton("AlignCenter")->GetCheck());
    // The fonts: scalable families under their own names, sorted.
    const std::vector<std::string>& fonts = tab.GetFontList();
    EXPECT_NE(std::find(fonts.begin(), fonts.end(), "DejaVu Sans"), fonts.end());
    EXPECT_TRUE(std::is_sorted(fonts.begin(), fonts.end()));
    EXPECT_EQ(tab.GetFontCombo()->GetCount(), static_cast<int>(fonts.size()));
}

TEST_F(TitleTabTest, TheLabelsArePainted) {
    MakeProject({5000});
    CStoryTitleTab& tab = Tab();
    tab.Invalidate(TRUE);
    PumpPending();
    const QImage shown = tab.GetWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (const char* out = std::getenv("TABS_SHOT")) shown.save(QString(out) + "title.png");
    for (const char* name : {"Rect_Title", "Rect_AddTo", "Rect_Type", "Rect_TitleEffect", "Rect_Font", "Rect_FontSize"}) {
        RECT rect{};
        ASSERT_TRUE(tab.GetLayout().FindRect(name, &rect)) << name;
        int dark = 0;
        for (int y = rect.top; y < rect.bottom; ++y) {
            for (int x = rect.left; x < rect.right; ++x) dark += qGray(shown.pixel(x, y)) < 80 ? 1 : 0;
        }
        EXPECT_GT(dark, 5) << name;
    }
}

TEST_F(TitleTabTest, TypeSwitchesKeepTheTexts) {
    MakeProject({5000, 5000});
    CStoryTitleTab& tab = Tab();
    tab.GetLineEdit(0)->SetText("Opening words");
    // To two lines: the first line stays, a second edit below it.
    Choose(tab.GetTypeCombo(), 1);
    ASSERT_NE(tab.GetLineEdit(1), nullptr);
    EXPECT_EQ(tab.GetLineEdit(0)->GetText(), "Opening words");
    EXPECT_EQ(tab.GetEffectCombo()->GetCount(), 8);
    EXPECT_EQ(tab.GetStyle(), 20);
    tab.GetLineEdit(1)->SetText("Second line");
    // To the credits: line 0 takes the first line of the first text.
    Choose(tab.GetTypeCombo(), 2);
    ASSERT_NE(tab.GetGrid(), nullptr);
    EXPECT_EQ(tab.GetLineEdit(0), nullptr);
    EXPECT_EQ(tab.GetGrid()->GetRowCount(), 52);
    EXPECT_EQ(tab.GetGrid()->GetRowHeight(0), 0);
    EXPECT_EQ(tab.GetGrid()->GetItemText(1, 0), "Opening words");
    EXPECT_EQ(tab.GetStyle(), 26);
    tab.GetGrid()->SetItemText(2, 1, "line two");
    // Back to one line: the first text is kept.
    Choose(tab.GetTypeCombo(), 0);
    EXPECT_EQ(tab.GetLineEdit(0)->GetText(), "Opening words");
    EXPECT_EQ(tab.GetLine(2), "line two");
    // And back to two lines: the second text too.
    Choose(tab.GetTypeCombo(), 1);
    EXPECT_EQ(tab.GetLineEdit(1)->GetText(), "Second line");

    // From the credits with an empty first text: line 0 fills line edit 1.
    m_tab.reset();
    MakeProject({5000});
    CStoryTitleTab& fresh = Tab();
    Choose(fresh.GetTypeCombo(), 2);
    fresh.GetGrid()->SetItemText(1, 0, "The End");
    Choose(fresh.GetTypeCombo(), 0);
    EXPECT_EQ(fresh.GetLineEdit(0)->GetText(), "The End");
}

TEST_F(TitleTabTest, TheFontSizeStaysInRange) {
    MakeProject({5000});
    CStoryTitleTab& tab = Tab();
    CNumberEdit* size = tab.GetSizeEdit();
    // Typed.
    size->SetText("150");
    EXPECT_TRUE(size->Validate());
    EXPECT_EQ(tab.GetFontSize(), 150);
    size->SetText("250");
    EXPECT_FALSE(size->Validate());
    EXPECT_EQ(size->GetText(), "150");
    size->SetText("");
    EXPECT_FALSE(size->Validate());
    EXPECT_EQ(size->GetText(), "150");
    size->SetText("0");
    EXPECT_FALSE(size->Validate());
    EXPECT_EQ(tab.GetFontSize(), 150);
    // Stepped.
    size->SetText("199");
    size->Validate();
    Command(CStoryTitleTab::kSizeUp);
    Command(CStoryTitleTab::kSizeUp);
    EXPECT_EQ(tab.GetFontSize(), 200);
    EXPECT_EQ(size->GetText(), "200");
    size->SetText("2");
    size->Validate();
    for (int i = 0; i < 3; ++i) Command(CStoryTitleTab::kSizeDown);
    EXPECT_EQ(tab.GetFontSize(), 1);
    // Loaded from a title.
    GiveTitle(0, 8, {"Big"}, 400.0f);
    EXPECT_TRUE(tab.LoadClipTitle(0));
    EXPECT_EQ(tab.GetFontSize(), 200);
}

TEST_F(TitleTabTest, ALoadedTitleShowsItsTypeEffectAndLooks) {
    MakeProject({5000, 5000});
    GiveTitle(1, 21, {"Upper", "Lower"});
    CStoryTitleTab& tab = Tab();
    EXPECT_FALSE(tab.LoadClipTitle(0));
    EXPECT_EQ(tab.GetCurrentTitleClip(), -1);
    EXPECT_TRUE(AddEnabled());
    ASSERT_TRUE(tab.LoadClipTitle(1));
    EXPECT_EQ(tab.GetCurrentTitleClip(), 1);
    EXPECT_EQ(tab.GetAddTo(), CStoryTitleTab::kAddToCurrent);
    EXPECT_FALSE(AddEnabled());
    EXPECT_EQ(tab.GetType(), 1);
    EXPECT_EQ(tab.GetTypeCombo()->GetCurSel(), 1);
    EXPECT_EQ(tab.GetEffectIndex(), 1);
    EXPECT_EQ(tab.GetEffectCombo()->GetLBText(tab.GetEffectCombo()->GetCurSel()),
              "Fly in and fade out asynchronously");
    EXPECT_EQ(tab.GetLineEdit(0)->GetText(), "Upper");
    EXPECT_EQ(tab.GetLineEdit(1)->GetText(), "Lower");
    EXPECT_EQ(tab.GetTextColour(), 0x00FF00u);
    EXPECT_EQ(tab.GetBackColour(), 0x0000FFu);
    EXPECT_EQ(tab.GetFontStyle(), 3);
    EXPECT_TRUE(tab.GetButton("Bold")->GetCheck());
    EXPECT_TRUE(tab.GetButton("Italic")->GetCheck());
    EXPECT_FALSE(tab.GetButton("Underline")->GetCheck());
    EXPECT_EQ(tab.GetAlignment(), 2);
    EXPECT_TRUE(tab.GetButton("AlignRight")->GetCheck());
    EXPECT_FALSE(tab.GetButton("AlignCenter")->GetCheck());
    EXPECT_EQ(tab.GetFontSize(), 30);

    // A credit title of more lines and longer lines than the tab holds.
    std::vector<std::string> lines(120, std::string(400, 'c'));
    lines[0] = "Credits";
    GiveTitle(0, 30, lines);
    ASSERT_TRUE(tab.LoadClipTitle(0));
    EXPECT_EQ(tab.GetType(), 2);
    EXPECT_EQ(tab.GetEffectIndex(), 4);
    EXPECT_EQ(tab.GetLine(0), "Credits");
    EXPECT_EQ(tab.GetLine(100).size(), kTitleLineBytes);
    EXPECT_EQ(tab.GetGrid()->GetItemText(1, 0), "Credits");
    EXPECT_EQ(tab.GetGrid()->GetItemText(51, 1).size(), static_cast<std::size_t>(kTitleCellLimit));
}

TEST_F(TitleTabTest, AddToTheCurrentClipTitlesThePlayPositionsClip) {
    MakeProject({5000, 5000, 5000});
    CStoryTitleTab& tab = Tab();
    ASSERT_EQ(tab.GetAddTo(), CStoryTitleTab::kAddToCurrent);
    tab.GetLineEdit(0)->SetText("Nothing played");
    Command(CStoryTitleTab::kAdd);
    EXPECT_EQ(m_beeps, 1);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(TitleOf(i), nullptr);

    PlayAt(m_strip->project, 6000);
    tab.GetLineEdit(0)->SetText("Hello");
    PumpPending();
    Command(CStoryTitleTab::kAdd);
    EXPECT_EQ(m_beeps, 1);
    ASSERT_NE(TitleOf(1), nullptr);
    EXPECT_EQ(Line(TitleOf(1), 0), "Hello");
    EXPECT_EQ(TitleOf(1)->GetStyle(), 8);
    EXPECT_EQ(TitleOf(1)->GetTextColor(), 0xFFFFFFu);
    EXPECT_FALSE(AddEnabled());
    EXPECT_GE(m_strip->preview.stops, 1);
    ASSERT_FALSE(m_strip->preview.seeks.empty());
    EXPECT_EQ(m_strip->preview.seeks.back(), m_strip->project.GetClip(1)->start);
    EXPECT_EQ(m_strip->project.GetSelectionFlag(1, CStoryProject::kSelectClip), 1);
    // The text typed before Add is in the title: the next tick neither
    // applies it again nor stops the preview played since.
    const int stops = m_strip->preview.stops;
    const std::size_t seeks = m_strip->preview.seeks.size();
    m_strip->preview.state = 1;
    Tick();
    EXPECT_EQ(m_strip->preview.stops, stops);
    EXPECT_EQ(m_strip->preview.seeks.size(), seeks);
    EXPECT_EQ(Line(TitleOf(1), 0), "Hello");
    m_strip->preview.state = 2;

    // An empty credits grid reads no text: a beep and nothing placed.
    Choose(tab.GetTypeCombo(), 2);
    for (int row = 1; row < 52; ++row) {
        tab.GetGrid()->SetItemText(row, 0, "");
        tab.GetGrid()->SetItemText(row, 1, "");
    }
    PlayAt(m_strip->project, 100);
    Command(CStoryTitleTab::kAdd);
    EXPECT_EQ(m_beeps, 2);
    EXPECT_EQ(TitleOf(0), nullptr);
}

TEST_F(TitleTabTest, AddACardAtEachPlace) {
    struct Case {
        const char* name;
        int addTo;
        int playMs;  // -1 nothing played
        int cardAt;
    };
    const Case cases[] = {
        {"at the beginning", CStoryTitleTab::kAddAtBeginning, 6000, 0},
        {"at the end", CStoryTitleTab::kAddAtEnd, 6000, 3},
        {"before the current clip", CStoryTitleTab::kAddBefore, 6000, 1},
        {"after the current clip", CStoryTitleTab::kAddAfter, 6000, 2},
        {"before, nothing played", CStoryTitleTab::kAddBefore, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeProject({5000, 5000, 5000});
        // Transitions into clips 1 and 2 and out of the last clip.
        for (int before : {1, 2, 3}) {
            auto transition = std::make_unique<CTransitionClip>(20);
            transition->duration = 1000;
            ASSERT_GE(m_strip->project.InsertTransition(std::move(transition), before), 0);
        }
        if (c.playMs >= 0) PlayAt(m_strip->project, c.playMs);
        CStoryTitleTab& tab = Tab();
        Choose(tab.GetAddToCombo(), c.addTo);
        tab.GetLineEdit(0)->SetText("Card");
        const int redraws = m_previewRedraws;
        // The transition at the card's place, before the card goes in.
        CTimelineElement* neighbour = m_strip->project.GetClip(c.cardAt == 3 ? 2 : c.cardAt);
        const bool hadTransition = (c.cardAt == 3 ? neighbour->outTransition : neighbour->inTransition) >= 0;
        const int transitionsBefore = strip_test::TransitionCount(m_strip->project);
        m_strip->project.ClearChanged();
        Command(CStoryTitleTab::kAdd);
        EXPECT_TRUE(m_strip->project.IsChanged());
        ASSERT_EQ(m_strip->project.GetClipCount(), 4);
        auto* card = dynamic_cast<CTextClip*>(m_strip->project.GetClip(c.cardAt));
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->duration, 3000);
        EXPECT_NE(card->GetBackgroundPath().find("textclip.UI"), std::string::npos);
        EXPECT_EQ(Line(TitleOf(c.cardAt), 0), "Card");
        EXPECT_EQ(strip_test::TransitionCount(m_strip->project), transitionsBefore - (hadTransition ? 1 : 0));
        if (c.cardAt == 3) {
            EXPECT_LT(m_strip->project.GetClip(2)->outTransition, 0);
        }
        // Add To shows the current clip and Add is disabled.
        EXPECT_EQ(tab.GetAddTo(), CStoryTitleTab::kAddToCurrent);
        EXPECT_EQ(tab.GetAddToCombo()->GetLBText(tab.GetAddToCombo()->GetCurSel()), "The Current Clip");
        EXPECT_FALSE(AddEnabled());
        EXPECT_EQ(m_previewRedraws, redraws + 1);
        EXPECT_EQ(m_strip->preview.seeks.back(), m_strip->project.GetClip(c.cardAt)->start);
        EXPECT_EQ(m_strip->project.GetSelectionFlag(c.cardAt, CStoryProject::kSelectClip), 1);
        m_tab.reset();
    }
}

TEST_F(TitleTabTest, TypedTextReachesTheTitleOnTheNextTick) {
    MakeProject({5000, 5000});
    GiveTitle(0, 8, {"Old words"});
    PlayAt(m_strip->project, 100);
    CStoryTitleTab& tab = Tab();
    ASSERT_TRUE(tab.LoadClipTitle(0));
    const int stops = m_strip->preview.stops;
    tab.GetLineEdit(0)->SetText("New words");
    EXPECT_EQ(Line(TitleOf(0), 0), "Old words");
    Tick();
    EXPECT_EQ(Line(TitleOf(0), 0), "New words");
    EXPECT_EQ(m_strip->preview.stops, stops + 1);
    EXPECT_EQ(m_strip->preview.seeks.back(), 0);
    // No change since: the next tick leaves the title alone.
    TitleOf(0)->SetTextLine("Set elsewhere", 0);
    Tick();
    EXPECT_EQ(Line(TitleOf(0), 0), "Set elsewhere");

    // The choices apply at once.
    Command(CStoryTitleTab::kUnderline);
    EXPECT_EQ(TitleOf(0)->GetFontStyle(), 3 | 4);
    Command(CStoryTitleTab::kAlignLeft);
    EXPECT_EQ(TitleOf(0)->GetAlignment(), 0);
    Command(CStoryTitleTab::kSizeUp);
    EXPECT_EQ(TitleOf(0)->GetFontSize(), 31.0f);
    Choose(tab.GetEffectCombo(), 3);
    EXPECT_EQ(TitleOf(0)->GetStyle(), 13);

    // A grid cell changed on the credits: only that line, on the tick.
    Choose(tab.GetTypeCombo(), 2);
    EXPECT_EQ(TitleOf(0)->GetStyle(), 26);
    tab.GetGrid()->SetItemText(3, 0, "Third line");
    tab.SendMessage(CStoryTitleTab::kGridCellChanged, 3, 0);
    // The same message number with parameters naming no cell is not the grid's.
    tab.SendMessage(CStoryTitleTab::kGridCellChanged, 0x12345678, 0x7FFF0000);
    EXPECT_EQ(Line(TitleOf(0), 3), "");
    Tick();
    EXPECT_EQ(Line(TitleOf(0), 3), "Third line");

    // With Add To elsewhere nothing is applied.
    Choose(tab.GetAddToCombo(), CStoryTitleTab::kAddAtEnd);
    tab.GetGrid()->SetItemText(3, 0, "Ignored");
    tab.SendMessage(CStoryTitleTab::kGridCellChanged, 3, 0);
    Tick();
    EXPECT_EQ(Line(TitleOf(0), 3), "Third line");
}

TEST_F(TitleTabTest, LinesTypedIntoTheLineEditsReachTheTitle) {
    MakeProject({5000, 5000});
    GiveTitle(0, 8, {"Old words"});
    PlayAt(m_strip->project, 100);
    CStoryTitleTab& tab = Tab();
    ASSERT_TRUE(tab.LoadClipTitle(0));
    CGraphEdit* upper = tab.GetLineEdit(0);
    ASSERT_NE(upper, nullptr);
    const DWORD multiLine = WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL;
    EXPECT_TRUE(upper->IsMultiLine());
    EXPECT_EQ(upper->GetStyle() & multiLine, multiLine);

    // Enter breaks the line; the text with its line end is the title's line.
    upper->SetSel(0, -1);
    TypeIntoTitleEdit(*upper, "First\nSecond");
    EXPECT_EQ(upper->GetText(), "First\r\nSecond");
    Tick();
    EXPECT_EQ(Line(TitleOf(0), 0), "First\r\nSecond");

    // Two lines: each box is multi-line, the lower one gives line 1.
    Choose(tab.GetTypeCombo(), 1);
    CGraphEdit* lower = tab.GetLineEdit(1);
    ASSERT_NE(lower, nullptr);
    EXPECT_TRUE(tab.GetLineEdit(0)->IsMultiLine());
    EXPECT_TRUE(lower->IsMultiLine());
    EXPECT_EQ(tab.GetLineEdit(0)->GetText(), "First\r\nSecond");
    TypeIntoTitleEdit(*lower, "Lower\npart");
    Tick();
    EXPECT_EQ(Line(TitleOf(0), 1), "Lower\r\npart");
    EXPECT_EQ(Line(TitleOf(0), 0), "First\r\nSecond");
}

TEST_F(TitleTabTest, TheColourDialogIsAnswered) {
    MakeProject({5000});
    GiveTitle(0, 8, {"Colours"});
    PlayAt(m_strip->project, 100);
    std::vector<COLORREF> customIn;
    COLORREF start = 0;
    POINT placedAt{-1, -1};
    const ChooseColorHandler previous = SetChooseColorHandler([&](CHOOSECOLOR& choose) {
        start = choose.rgbResult;
        if (choose.placed) placedAt = choose.topLeft;
        customIn.assign(choose.lpCustColors, choose.lpCustColors + kCustomColorCount);
        choose.lpCustColors[0] = 0x112233;
        choose.rgbResult = 0x00C0FF;
        return TRUE;
    });
    CStoryTitleTab& tab = Tab();
    ASSERT_TRUE(tab.LoadClipTitle(0));
    Command(CStoryTitleTab::kTextColour);
    EXPECT_EQ(start, 0x00FF00u);
    // Placed at the bottom-left corner of the text colour's swatch.
    RECT swatch{};
    ASSERT_TRUE(tab.GetLayout().FindRect("Rect_ForeColorArea", &swatch));
    POINT corner{swatch.left, swatch.bottom};
    tab.ClientToScreen(&corner);
    EXPECT_EQ(placedAt.x, corner.x);
    EXPECT_EQ(placedAt.y, corner.y);
    EXPECT_EQ(customIn, std::vector<COLORREF>(kCustomColorCount, 0xFFFFFF));
    EXPECT_EQ(tab.GetTextColour(), 0x00C0FFu);
    EXPECT_EQ(TitleOf(0)->GetTextColor(), 0x00C0FFu);
    // The custom colours the dialog left come back next time.
    Command(CStoryTitleTab::kBackColour);
    EXPECT_EQ(customIn[0], 0x112233u);
    EXPECT_EQ(TitleOf(0)->GetBackColor(), 0x00C0FFu);
    // Cancelled: the colour stays.
    SetChooseColorHandler([](CHOOSECOLOR&) { return FALSE; });
    Command(CStoryTitleTab::kTextColour);
    EXPECT_EQ(tab.GetTextColour(), 0x00C0FFu);
    SetChooseColorHandler(previous);
}

TEST_F(TitleTabTest, AddFollowsTheClipAndTheChoice) {
    MakeProject({5000, 5000});
    GiveTitle(0, 8, {"Titled"});
    PlayAt(m_strip->project, 100);
    CStoryTitleTab& tab = Tab();
    // The play position's clip has a title: Add To the current clip is
    // disabled, another place enabled.
    Choose(tab.GetAddToCombo(), CStoryTitleTab::kAddBefore);
    EXPECT_TRUE(AddEnabled());
    Choose(tab.GetAddToCombo(), CStoryTitleTab::kAddToCurrent);
    EXPECT_FALSE(AddEnabled());
    // The strip enables and disables it; another place keeps it enabled.
    tab.EnableAdd(true);
    EXPECT_TRUE(AddEnabled());
    tab.EnableAdd(false);
    EXPECT_FALSE(AddEnabled());
    Choose(tab.GetAddToCombo(), CStoryTitleTab::kAddAtEnd);
    tab.EnableAdd(false);
    EXPECT_TRUE(AddEnabled());
}

TEST_F(TitleTabTest, TheFocusRingFollowsTheControls) {
    MakeProject({5000});
    CStoryTitleTab& tab = Tab();
    tab.RegisterFocus();
    CGraphFocusManager& focus = GetGraphFocusManager();
    ASSERT_TRUE(focus.SetFocusControl(&tab, tab.GetAddToCombo()));
    std::vector<CWindow*> order;
    for (int i = 0; i < 17; ++i) {
        order.push_back(focus.GetFocusControl());
        focus.FocusNext(FALSE);
    }
    const std::vector<CWindow*> expected = {
        tab.GetAddToCombo(),          tab.GetTypeCombo(),          tab.GetEffectCombo(),
        tab.GetFontCombo(),           tab.GetSizeEdit(),           tab.GetButton("FontSizeAdd"),
        tab.GetButton("FontSizeMinus"), tab.GetButton("Bold"),     tab.GetButton("Italic"),
        tab.GetButton("Underline"),   tab.GetButton("AlignLeft"),  tab.GetButton("AlignCenter"),
        tab.GetButton("AlignRight"),  tab.GetButton("ForeColor"),  tab.GetButton("BkColor"),
        tab.GetLineEdit(0),           tab.GetButton("Add"),
    };
    EXPECT_EQ(order, expected);
}

TEST_F(TitleTabTest, TheChoicesAreStoredAcrossTabs) {
    MakeProject({5000, 5000});
    {
        CStoryTitleTab& tab = Tab();
        Choose(tab.GetTypeCombo(), 2);
        Choose(tab.GetEffectCombo(), 4);
        Choose(tab.GetAddToCombo(), CStoryTitleTab::kAddAfter);
        Command(CStoryTitleTab::kSizeUp);
        m_tab.reset();
    }
    std::ifstream in(m_settings->GetPath());
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("CurrEffectType=2"), std::string::npos);
    EXPECT_NE(text.str().find("CurrEffectListId=4"), std::string::npos);
    EXPECT_NE(text.str().find("CurrAddToId=4"), std::string::npos);
    EXPECT_NE(text.str().find("FontSize=27"), std::string::npos);
    EXPECT_NE(text.str().find("TextBackColor=255,0,0"), std::string::npos);
    CStoryTitleTab& again = Tab();
    EXPECT_EQ(again.GetType(), 2);
    EXPECT_EQ(again.GetEffectIndex(), 4);
    EXPECT_EQ(again.GetStyle(), 30);
    EXPECT_EQ(again.GetAddTo(), CStoryTitleTab::kAddAfter);
    EXPECT_EQ(again.GetFontSize(), 27);
    ASSERT_NE(again.GetGrid(), nullptr);
}

}  // namespace
