// The theme list's label editing, driven by keys on the widgets as the
// keyboard would: F2 opens an edit with the template's name, typing and
// Enter (or the focus leaving) keep the text as the item's text, Escape
// drops it; the template files keep their names, and a view without
// LVS_EDITLABELS opens no edit.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>
#include <gtest/gtest.h>

#include "platform/ui/controls/edit.h"
#include "platform/ui/controls/list_view_types.h"
#include "platform/ui/window/messages.h"
#include "storyboard/dvd/menu_theme_list.h"
#include "storyboard/dvd/theme_list_view.h"
#include "testing/test_support.h"
#include "testing/ui/event_loop.h"

namespace {

namespace fs = std::filesystem;

void PressThemeKey(CWindow& window, int key, const QString& text = QString()) {
    // The press may end the window (Enter in a label edit).
    QPointer<QWidget> widget(window.GetWidget());
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(widget, &press);
    if (widget.isNull()) return;
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(widget, &release);
}

void TypeThemeText(CWindow& window, const std::string& text) {
    for (char ch : text) PressThemeKey(window, Qt::Key_unknown, QString(QLatin1Char(ch)));
}

class ThemeLabelTest : public ::testing::Test {
 protected:
    void SetUp() override {
        m_root = corvala::testing::MakeTempDir("theme_labels");
        fs::create_directories(m_root / "wedding");
        for (const char* name : {"Roses.qmt", "Lace.qmt"}) std::ofstream(m_root / "wedding" / name) << "template";
        m_list.ScanFolders(m_root.string());
        m_list.ScanTemplates("wedding");
        ASSERT_EQ(m_list.GetTemplateCount(), 2);
        ASSERT_TRUE(m_parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 420, 300}));
        // Focus moves only within the active window.
        m_parent.GetWidget()->activateWindow();
        ASSERT_TRUE(PumpUntil([this] { return QApplication::activeWindow() == m_parent.GetWidget(); }));
    }
    void TearDown() override {
        m_view.reset();
        m_parent.DestroyWindow();
        fs::remove_all(m_root);
    }
    void MakeView(DWORD style) {
        m_view = std::make_unique<CThemeListView>();
        ASSERT_TRUE(m_view->Create(&m_parent, style, RECT{0, 0, 400, 260}, CThemeListView::kControlId));
        m_view->SetThemes(&m_list, nullptr);
        m_view->Refill();
        m_view->SetFocus();
    }
    // The files of the category, by name.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_root / "wedding")) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path m_root;
    CMenuThemeList m_list;
    CWindow m_parent;
    std::unique_ptr<CThemeListView> m_view;
};

TEST_F(ThemeLabelTest, F2EditsTheChosenLabelAndTheFileKeepsItsName) {
    struct Case {
        const char* name;
        std::function<void(CThemeListView&, CEdit&)> end;
        bool kept;
    };
    const std::vector<Case> cases = {
        {"Enter",
         [](CThemeListView&, CEdit& edit) { PressThemeKey(edit, Qt::Key_Return, QStringLiteral("\r")); },
         true},
        {"Escape", [](CThemeListView&, CEdit& edit) { PressThemeKey(edit, Qt::Key_Escape); }, false},
        {"the focus leaving",
         [](CThemeListView& view, CEdit&) {
             view.SetFocus();
             PumpUntil([&view] { return !view.IsEditingLabel(); });
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeView(CThemeListView::kStyle);
        ASSERT_TRUE(CThemeListView::kStyle & LVS_EDITLABELS);
        std::string name;
        ASSERT_TRUE(m_list.GetTemplateName(1, &name));
        EXPECT_EQ(m_view->GetItemText(1), name);
        PressThemeKey(*m_view, Qt::Key_Right);
        ASSERT_EQ(m_view->GetSelected(), 1);
        PressThemeKey(*m_view, Qt::Key_F2);
        ASSERT_TRUE(m_view->IsEditingLabel());
        CEdit* edit = static_cast<CEdit*>(CWindow::FromHandle(
            reinterpret_cast<HWND>(m_view->SendMessage(LVM_EDITLABEL, 1))));
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->GetText(), name);
        // The edit lies over the foot of the item's cell.
        RECT cell = m_view->GetItemRect(1);
        RECT place{};
        edit->GetWindowRect(&place);
        m_view->ScreenToClient(&place);
        EXPECT_GE(place.left, cell.left);
        EXPECT_LE(place.right, cell.right);
        EXPECT_EQ(place.bottom, cell.bottom);
        // Typing replaces the selected name.
        TypeThemeText(*edit, "Garden party");
        EXPECT_EQ(edit->GetText(), "Garden party");
        c.end(*m_view, *edit);
        EXPECT_FALSE(m_view->IsEditingLabel());
        EXPECT_EQ(m_view->GetItemText(1), c.kept ? "Garden party" : name);
        EXPECT_EQ(m_view->GetItemText(0), m_list.GetTemplateName(0, &name) ? name : "");
        EXPECT_EQ(Files(), (std::vector<std::string>{"Lace.qmt", "Roses.qmt"}));
        EXPECT_EQ(m_view->GetSelected(), 1);
        // Filling the view again gives the templates' names back.
        m_view->Refill();
        ASSERT_TRUE(m_list.GetTemplateName(1, &name));
        EXPECT_EQ(m_view->GetItemText(1), name);
    }
}

TEST_F(ThemeLabelTest, WithoutTheStyleNoLabelIsEdited) {
    MakeView(CThemeListView::kStyle & ~LVS_EDITLABELS);
    PressThemeKey(*m_view, Qt::Key_F2);
    EXPECT_FALSE(m_view->IsEditingLabel());
    EXPECT_EQ(m_view->SendMessage(LVM_EDITLABEL, 0), 0);
}

}  // namespace
