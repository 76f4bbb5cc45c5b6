// The edit box, one-line and multi-line: the widget and behaviour each
// style bit gives, the window text with "\r\n" line ends, the limit across
// lines, the selection counted as in the window text, EN_CHANGE to the
// parent, the key path a subclass sees, and Enter in a dialog.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>

#include <string>
#include <vector>

#include "platform/ui/controls/edit.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/window/messages.h"
#include "platform/ui/window/window.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"

namespace {

constexpr UINT kEditTestId = 31;

class EditNoticeParent : public CWindow {
 public:
  std::vector<WPARAM> commands;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_COMMAND) commands.push_back(wParam);
    return CWindow::WindowProc(message, wParam, lParam);
  }
};

// An edit box whose subclass sees keys and characters and may drop some.
class FilteringEdit : public CEdit {
 public:
  std::vector<UINT> chars;
  UINT dropped = 0;

 protected:
  void OnChar(UINT ch, UINT repeat, UINT flags) override {
    chars.push_back(ch);
    if (ch == dropped) return;
    CEdit::OnChar(ch, repeat, flags);
  }
};

// Presses a key (with its text) on the box's widget as the keyboard would.
void PressEditKey(CWindow& edit, int key, const QString& text = QString()) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QCoreApplication::sendEvent(edit.GetWidget(), &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QCoreApplication::sendEvent(edit.GetWidget(), &release);
}

void TypeEditText(CWindow& edit, const std::string& text) {
  for (char ch : text) {
    if (ch == '\n') {
      PressEditKey(edit, Qt::Key_Return, QStringLiteral("\r"));
    } else {
      PressEditKey(edit, Qt::Key_unknown, QString(QLatin1Char(ch)));
    }
  }
}

TEST(EditTest, StyleBitsChooseTheWidgetAndItsBehaviour) {
  EditNoticeParent parent;
  ASSERT_TRUE(parent.Create(nullptr, WS_POPUP, RECT{0, 0, 300, 200}));
  struct Case {
    const char* name;
    DWORD style;
    bool multiLine;
    bool readOnly;
    bool verticalBar;
    bool horizontalBar;
    bool wraps;
    Qt::Alignment alignment;
  };
  const Case cases[] = {
      {"one line", 0, false, false, false, false, false, Qt::AlignLeft},
      {"one line, read-only, centred", ES_READONLY | ES_CENTER, false, true, false, false, false, Qt::AlignHCenter},
      {"multi-line", ES_MULTILINE, true, false, false, false, true, Qt::AlignLeft},
      {"multi-line with a vertical bar", ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL, true, false, true, false, true,
       Qt::AlignLeft},
      {"multi-line scrolling sideways", ES_MULTILINE | ES_AUTOHSCROLL, true, false, false, false, false, Qt::AlignLeft},
      {"multi-line with both bars", ES_MULTILINE | WS_VSCROLL | WS_HSCROLL, true, false, true, true, false,
       Qt::AlignLeft},
      {"multi-line read-only, right", ES_MULTILINE | ES_READONLY | ES_RIGHT, true, true, false, false, true,
       Qt::AlignRight},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CEdit edit;
    ASSERT_TRUE(edit.Create(&parent, WS_CHILD | WS_VISIBLE | c.style, RECT{0, 0, 200, 80}, kEditTestId));
    EXPECT_EQ(edit.IsMultiLine(), c.multiLine);
    if (c.multiLine) {
      auto* box = dynamic_cast<QPlainTextEdit*>(edit.GetWidget());
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->isReadOnly(), c.readOnly);
      EXPECT_EQ(box->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn, c.verticalBar);
      EXPECT_EQ(box->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn, c.horizontalBar);
      EXPECT_EQ(box->lineWrapMode() == QPlainTextEdit::WidgetWidth, c.wraps);
      EXPECT_EQ(box->document()->defaultTextOption().alignment() & Qt::AlignHorizontal_Mask, c.alignment);
    } else {
      auto* line = dynamic_cast<QLineEdit*>(edit.GetWidget());
      ASSERT_NE(line, nullptr);
      EXPECT_EQ(line->isReadOnly(), c.readOnly);
      EXPECT_EQ(line->alignment() & Qt::AlignHorizontal_Mask, c.alignment);
    }
    // Enter types a line end only in a multi-line box.
    if (!c.readOnly) {
      TypeEditText(edit, "a\nb");
      EXPECT_EQ(edit.GetText(), c.multiLine ? "a\r\nb" : "ab");
    }
  }
}

TEST(EditTest, MultiLineTextKeepsCarriageReturnLineEnds) {
  EditNoticeParent parent;
  ASSERT_TRUE(parent.Create(nullptr, WS_POPUP, RECT{0, 0, 300, 200}));
  struct Case {
    const char* given;
    const char* text;
    const char* shown;
  };
  const Case cases[] = {
      {"one\r\ntwo", "one\r\ntwo", "one\ntwo"},
      {"one\ntwo\n", "one\r\ntwo\r\n", "one\ntwo\n"},
      {"a\rb\r\n\r\nc", "a\r\nb\r\n\r\nc", "a\nb\n\nc"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    // Given as the window is made and after.
    CEdit before;
    ASSERT_TRUE(
        before.Create(&parent, WS_CHILD | WS_VISIBLE | ES_MULTILINE, RECT{0, 0, 200, 80}, kEditTestId, c.given));
    EXPECT_EQ(before.GetText(), c.text);
    CEdit after;
    ASSERT_TRUE(after.Create(&parent, WS_CHILD | WS_VISIBLE | ES_MULTILINE, RECT{0, 0, 200, 80}, kEditTestId));
    after.SetText(c.given);
    EXPECT_EQ(after.GetText(), c.text);
    EXPECT_EQ(static_cast<QPlainTextEdit*>(after.GetWidget())->toPlainText(), QString::fromUtf8(c.shown));
    // What it gives back it takes unchanged.
    after.SetText(after.GetText());
    EXPECT_EQ(after.GetText(), c.text);
  }
}

TEST(EditTest, TheWindowTextGivenToABoxIsTheTextItShows) {
  EditNoticeParent parent;
  ASSERT_TRUE(parent.Create(nullptr, WS_POPUP, RECT{0, 0, 300, 200}));
  CEdit line;
  ASSERT_TRUE(line.Create(&parent, WS_CHILD | WS_VISIBLE, RECT{0, 0, 200, 22}, kEditTestId));
  // Through the window's own call, as a page or dialog sets a control's
  // text without knowing its kind.
  static_cast<CWindow&>(line).SetWindowText("My CD");
  EXPECT_EQ(line.GetText(), "My CD");
  EXPECT_EQ(static_cast<QLineEdit*>(line.GetWidget())->text(), QStringLiteral("My CD"));
  CEdit box;
  ASSERT_TRUE(box.Create(&parent, WS_CHILD | WS_VISIBLE | ES_MULTILINE, RECT{0, 30, 200, 110}, kEditTestId));
  static_cast<CWindow&>(box).SetWindowText("one\r\ntwo");
  EXPECT_EQ(box.GetText(), "one\r\ntwo");
  EXPECT_EQ(static_cast<QPlainTextEdit*>(box.GetWidget())->toPlainText(), QStringLiteral("one\ntwo"));
}

TEST(EditTest, MultiLineSelectionCountsLineEndsAsTwoCharacters) {
  EditNoticeParent parent;
  ASSERT_TRUE(parent.Create(nullptr, WS_POPUP, RECT{0, 0, 300, 200}));
  CEdit edit;
  ASSERT_TRUE(edit.Create(&parent, WS_CHILD | WS_VISIBLE | ES_MULTILINE, RECT{0, 0, 200, 80}, kEditTestId));
  edit.SetText("ab\r\ncd");
  edit.SendMessage(EM_SETSEL, 4, 6);
  auto* box = static_cast<QPlainTextEdit*>(edit.GetWidget());
  EXPECT_EQ(box->textCursor().selectedText(), QStringLiteral("cd"));
  const LRESULT sel = edit.SendMessage(EM_GETSEL);
  EXPECT_EQ(LOWORD(sel), 4);
  EXPECT_EQ(HIWORD(sel), 6);
  // 0, -1 selects everything; the cut leaves nothing.
  edit.SetSel(0, -1);
  int start = -1;
  int end = -1;
  edit.GetSel(&start, &end);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 6);
  edit.SendMessage(WM_CLEAR);
  EXPECT_EQ(edit.GetText(), "");
}

TEST(EditTest, MultiLineLimitCountsEveryLine) {
  EditNoticeParent parent;
  ASSERT_TRUE(parent.Create(nullptr, WS_POPUP, RECT{0, 0, 300, 200}));
  CEdit edit;
  ASSERT_TRUE(edit.Create(&parent, WS_CHILD | WS_VISIBLE | ES_MULTILINE, RECT{0, 0, 200, 80}, kEditTestId));
  edit.SendMessage(EM_LIMITTEXT, 6);
  // "ab" + line end + "cd" is six characters of the window text; what
  // follows is refused, a line end among it too.
  TypeEditText(edit, "ab\ncd\nef");
  EXPECT_EQ(edit.GetText(), "ab\r\ncd");
  // A line end needs two places: with one left it is refused, a letter not.
  edit.SetText("abcd");
  edit.SetSel(-1, -1);
  edit.SendMessage(EM_SETSEL, 4, 4);
  TypeEditText(edit, "x\n");
  EXPECT_EQ(edit.GetText(), "abcdx");
  // Typing over a selection makes room.
  edit.SendMessage(EM_SETSEL, 0, 3);
  TypeEditText(edit, "\n");
  EXPECT_EQ(edit.GetText(), "\r\ndx");
}

TEST(EditTest, ChangesOfEitherKindArePostedAsEnChange) {
  EditNoticeParent parent;
  ASSERT_TRUE(parent.Create(nullptr, WS_POPUP, RECT{0, 0, 300, 200}));
  for (DWORD style : {DWORD{0}, ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL}) {
    SCOPED_TRACE(style);
    parent.commands.clear();
    CEdit edit;
    ASSERT_TRUE(edit.Create(&parent, WS_CHILD | WS_VISIBLE | style, RECT{0, 0, 200, 80}, kEditTestId));
    // Neither the making nor a new font or colour is a change.
    LOGFONT font{};
    font.lfHeight = -15;
    edit.SetEditFont(font);
    edit.SetColors(RGB(10, 20, 30), RGB(200, 210, 220));
    PumpPending();
    EXPECT_TRUE(parent.commands.empty());
    TypeEditText(edit, "q");
    edit.SetText("set");
    PumpPending();
    const WPARAM change = MAKEWPARAM(kEditTestId, EN_CHANGE);
    EXPECT_EQ(parent.commands, (std::vector<WPARAM>{change, change}));
  }
}

TEST(EditTest, MultiLineKeysPassTheSubclassAndNumberFilter) {
  EditNoticeParent parent;
  ASSERT_TRUE(parent.Create(nullptr, WS_POPUP, RECT{0, 0, 300, 200}));
  FilteringEdit edit;
  edit.dropped = 'x';
  ASSERT_TRUE(edit.Create(&parent, WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_NUMBER, RECT{0, 0, 200, 80},
                          kEditTestId));
  TypeEditText(edit, "1x2a\n3");
  EXPECT_EQ(edit.chars, (std::vector<UINT>{'1', 'x', '2', 'a', '\r', '3'}));
  EXPECT_EQ(edit.GetText(), "12\r\n3");
  // Characters sent by code are typed as well, 0x0D as a line end.
  edit.SendMessage(WM_CHAR, 0x0D, 1);
  edit.SendMessage(WM_CHAR, '4', 1);
  EXPECT_EQ(edit.GetText(), "12\r\n3\r\n4");
}

// A dialog that records the keys reaching it, with one multi-line box.
class EnterTestDialog : public CDialogBase {
 public:
  explicit EnterTestDialog(DWORD editStyle) : CDialogBase(1, "Enter", SIZE{300, 200}), m_editStyle(editStyle) {}
  CEdit* edit = nullptr;
  std::vector<UINT> keys;

 protected:
  BOOL OnInitDialog() override {
    edit = AddControl(std::make_unique<CEdit>(), ES_MULTILINE | m_editStyle, RECT{10, 10, 200, 100}, kEditTestId, "");
    return CDialogBase::OnInitDialog();
  }
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override {
    keys.push_back(vk);
    CDialogBase::OnKeyDown(vk, repeat, flags);
  }

 private:
  DWORD m_editStyle;
};

TEST(EditTest, EnterInADialogGoesToTheDialogUnlessTheBoxWantsIt) {
  for (bool wantsReturn : {false, true}) {
    SCOPED_TRACE(wantsReturn);
    EnterTestDialog dialog(wantsReturn ? ES_WANTRETURN : 0);
    ASSERT_TRUE(dialog.CreateModeless());
    ASSERT_NE(dialog.edit, nullptr);
    TypeEditText(*dialog.edit, "a\nb");
    EXPECT_EQ(dialog.edit->GetText(), wantsReturn ? "a\r\nb" : "ab");
    EXPECT_EQ(dialog.keys, wantsReturn ? std::vector<UINT>{} : std::vector<UINT>{VK_RETURN});
    dialog.EndDialog(IDCANCEL);
  }
}

}  // namespace
