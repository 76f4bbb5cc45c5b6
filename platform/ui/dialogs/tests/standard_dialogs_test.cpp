// The standard dialogs: the message box behind MessageBox (buttons, answers,
// icons, default and escape buttons, owner, calls from worker threads) and
// the open-file dialog (filters, folder, single and multiple selection, the
// file limit, cancel). Modal dialogs are answered by a ModalDriver.

#include "platform/ui/dialogs/standard_dialogs.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"
#include "testing/ui/modal_driver.h"
#include "testing/ui/real_mouse.h"
#include "platform/ui/window/window.h"
#include "platform/win/message_box.h"
#include "testing/test_support.h"

namespace {

// Installs the standard message box for the life of the object.
class ScopedStandardDialogs {
 public:
  // The member initialiser runs before the body, so the handler in force is saved, and cleared,
  // before InstallStandardDialogs puts its own in place. Swapping the two would save the new
  // handler as the previous one.
  ScopedStandardDialogs() : m_previous(SetMessageBoxHandler(nullptr)) { InstallStandardDialogs(); }
  ~ScopedStandardDialogs() { SetMessageBoxHandler(m_previous); }
  // A copy would put the saved handler back a second time, when its own life ends.
  ScopedStandardDialogs(const ScopedStandardDialogs&) = delete;
  ScopedStandardDialogs& operator=(const ScopedStandardDialogs&) = delete;

 private:
  MessageBoxHandler m_previous;
};

// Reads the MessageBox id that the box keeps on each button as the dynamic property "buttonId". A
// null button gives -1, and a button without the property gives 0, which is what toInt returns for
// an invalid QVariant; neither value is an id in kBoxCases.
int ButtonId(const QAbstractButton* button) {
  return button ? button->property("buttonId").toInt() : -1;
}

// Finds a button by its answer, not by its label or place, so the tests depend on neither
// translation nor the platform's button order. Null when the box has no such button.
QAbstractButton* ButtonWithId(QMessageBox& box, int id) {
  for (QAbstractButton* button : box.buttons()) {
    if (ButtonId(button) == id) return button;
  }
  return nullptr;
}

// What a box of one type must offer.
struct BoxCase {
  UINT type;
  // The MB_DEFBUTTONn flags count along this order: for MB_ABORTRETRYIGNORE with MB_DEFBUTTON2 the
  // second entry, IDRETRY, is the default.
  std::vector<int> ids;  // in the buttons' order
  int defaultId;
  // The answer when the box is closed without a choice: Cancel where there is one, No for yes/no,
  // Abort for abort/retry/ignore, and OK when it stands alone.
  int escapeId;
};

// Shared by the test that clicks each button and the one that closes the box, so a new row is
// checked both ways.
const BoxCase kBoxCases[] = {
    {MB_OK, {IDOK}, IDOK, IDOK},
    {MB_OKCANCEL, {IDOK, IDCANCEL}, IDOK, IDCANCEL},
    {MB_OKCANCEL | MB_DEFBUTTON2, {IDOK, IDCANCEL}, IDCANCEL, IDCANCEL},
    {MB_YESNO, {IDYES, IDNO}, IDYES, IDNO},
    {MB_YESNO | MB_DEFBUTTON2, {IDYES, IDNO}, IDNO, IDNO},
    {MB_YESNOCANCEL | MB_DEFBUTTON3, {IDYES, IDNO, IDCANCEL}, IDCANCEL, IDCANCEL},
    {MB_RETRYCANCEL, {IDRETRY, IDCANCEL}, IDRETRY, IDCANCEL},
    {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, {IDABORT, IDRETRY, IDIGNORE}, IDRETRY, IDABORT},
    {MB_CANCELTRYCONTINUE, {IDCANCEL, IDTRYAGAIN, IDCONTINUE}, IDCANCEL, IDCANCEL},
    {MB_YESNO | MB_DEFBUTTON4, {IDYES, IDNO}, IDYES, IDNO},  // no fourth button: the first
};

// The Qt button a design button must be (NoButton: a button of our own).
QMessageBox::StandardButton StandardButtonOf(int id) {
  // IDTRYAGAIN and IDCONTINUE have no counterpart among Qt's standard buttons and fall to the
  // default. NoButton is also what QMessageBox::standardButton gives for a custom button, so the
  // two sides compare equal.
  switch (id) {
    case IDOK:
      return QMessageBox::Ok;
    case IDCANCEL:
      return QMessageBox::Cancel;
    case IDABORT:
      return QMessageBox::Abort;
    case IDRETRY:
      return QMessageBox::Retry;
    case IDIGNORE:
      return QMessageBox::Ignore;
    case IDYES:
      return QMessageBox::Yes;
    case IDNO:
      return QMessageBox::No;
    default:
      return QMessageBox::NoButton;
  }
}

// Shows a fresh box for each id of each type, since a click ends the box. The callback records
// what the box offers before it clicks, and the checks run once MessageBox has returned.
TEST(StandardMessageBox, EveryButtonOfEveryTypeAnswersWithItsId) {
  ScopedStandardDialogs dialogs;
  for (const BoxCase& c : kBoxCases) {
    SCOPED_TRACE(testing::Message() << "type 0x" << std::hex << c.type);
    for (int clicked : c.ids) {
      std::vector<int> shown;
      int defaultId = -1;
      int escapeId = -1;
      std::vector<QMessageBox::StandardButton> kinds;
      // The driver must exist before MessageBox is called: that call blocks in the box's modal
      // loop, and the callback is what ends it.
      ModalDriver<QMessageBox> driver([&](QMessageBox& box) {
        for (QAbstractButton* button : box.buttons()) {
          shown.push_back(ButtonId(button));
          kinds.push_back(box.standardButton(button));
        }
        // Read before the click, while the box is still up and its buttons can be asked about.
        defaultId = ButtonId(box.defaultButton());
        escapeId = ButtonId(box.escapeButton());
        if (QAbstractButton* button = ButtonWithId(box, clicked)) button->click();
      });
      EXPECT_EQ(MessageBox(nullptr, "Question", "Caption", c.type), clicked);
      ASSERT_TRUE(driver.Acted());

      // QMessageBox arranges its buttons by role in the platform's own order, so both lists are
      // sorted and only the set of ids is compared.
      std::vector<int> expected = c.ids;
      std::sort(expected.begin(), expected.end());
      std::vector<int> sortedShown = shown;
      std::sort(sortedShown.begin(), sortedShown.end());
      EXPECT_EQ(sortedShown, expected);
      // `shown` and `kinds` are filled together in one loop, so the same index means the same
      // button. That is why the sorting is done on a copy of `shown`.
      for (size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(kinds[i], StandardButtonOf(shown[i])) << shown[i];
      EXPECT_EQ(defaultId, c.defaultId);
      EXPECT_EQ(escapeId, c.escapeId);
    }
  }
}

// A mouse click at the centre of a button, given as window-system input at
// the box's own size, answers with that button; the button lies wholly
// inside the box. `owner`, when given, is the box's owner.
struct ClickedBox {
  int answer = 0;
  bool acted = false;
  bool inside = false;
  bool closedByClick = false;
};

// Shows a box, clicks one button with the mouse and reports what happened, leaving the checks to
// the caller. If the button is missing, the callback returns early and `inside` and
// `closedByClick` stay false.
ClickedBox ClickBoxButton(HWND owner, UINT type, int id) {
  ClickedBox result;
  ModalDriver<QMessageBox> driver([&](QMessageBox& box) {
    QAbstractButton* button = ButtonWithId(box, id);
    if (button == nullptr) return;
    // The button's position is relative to its parent widget, so it is mapped to the box's
    // coordinates before it is compared with the box's rectangle.
    const QRect area(button->mapTo(&box, QPoint(0, 0)), button->size());
    result.inside = box.rect().contains(area) && button->isVisible() && button->isEnabled();
    ClickWidgetCentre(*button);
    // Taken before the fallback below, because reject hides the box too and would make a lost
    // click look like a good one.
    result.closedByClick = !box.isVisible();
    // A click that went elsewhere leaves the box: it goes, and the case fails.
    if (!result.closedByClick) box.reject();
  });
  // The callback writes into `result` while this call blocks, so by the time it returns the other
  // fields are filled in.
  result.answer = MessageBox(owner, "The movie is on the disc.", "Caption", type);
  result.acted = driver.Acted();
  return result;
}

TEST(StandardMessageBox, EveryButtonTakesAMouseClickAtItsCentreWithAndWithoutIcons) {
  ScopedStandardDialogs dialogs;
  const struct {
    UINT buttons;
    std::vector<int> ids;
  } kinds[] = {
      {MB_OK, {IDOK}},
      {MB_OKCANCEL, {IDOK, IDCANCEL}},
      {MB_YESNO, {IDYES, IDNO}},
      {MB_YESNOCANCEL, {IDYES, IDNO, IDCANCEL}},
  };
  for (const auto& kind : kinds) {
    // Zero stands for a box without an icon. An icon changes the layout and so moves the buttons,
    // which is why each type is clicked with each icon.
    for (UINT icon : {0u, MB_ICONHAND, MB_ICONQUESTION, MB_ICONEXCLAMATION, MB_ICONASTERISK}) {
      for (int id : kind.ids) {
        // Button and icon flags use separate bits of the type, so they combine with a plain OR:
        // MB_YESNO is 0x4 and MB_ICONQUESTION 0x20, traced as 0x24.
        SCOPED_TRACE(testing::Message() << "type 0x" << std::hex << (kind.buttons | icon) << " button " << std::dec
                                        << id);
        const ClickedBox box = ClickBoxButton(nullptr, kind.buttons | icon, id);
        ASSERT_TRUE(box.acted);
        EXPECT_TRUE(box.inside);
        EXPECT_TRUE(box.closedByClick);
        EXPECT_EQ(box.answer, id);
      }
    }
  }
}

// A window holding the mouse (a pressed button, a progress window) does
// not keep it from a box shown meanwhile: the box takes the click, and the
// hold ends, as the box's showing cancels the mouse capture of the thread.
TEST(StandardMessageBox, ABoxShownWhileAWindowHoldsTheMouseTakesTheClick) {
  ScopedStandardDialogs dialogs;
  CWindow owner;
  ASSERT_TRUE(owner.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 300, 200}));
  CWindow holder;
  // A second window lying over the owner. It holds the mouse but does not own the box, so the hold
  // has to end for the whole thread and not just for the owner.
  ASSERT_TRUE(holder.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{40, 40, 240, 140}));
  for (const auto& [type, id] : {std::pair{UINT(MB_OK), IDOK}, std::pair{UINT(MB_YESNO | MB_ICONQUESTION), IDNO}}) {
    SCOPED_TRACE(testing::Message() << "type 0x" << std::hex << type);
    // Taken again on each pass, because showing the previous box ended the hold.
    holder.SetCapture();
    // Without this check the last one in the loop would also pass if the capture had never been
    // taken.
    ASSERT_EQ(GetCapture(), &holder);
    const ClickedBox box = ClickBoxButton(owner.GetSafeHwnd(), type, id);
    ASSERT_TRUE(box.acted);
    EXPECT_TRUE(box.closedByClick);
    EXPECT_EQ(box.answer, id);
    EXPECT_EQ(GetCapture(), nullptr);
  }
}

// Tries the two ways to leave a box without choosing: close, as from the window frame, and reject,
// as from Escape. QMessageBox ignores both when it knows no escape button, so each type needs one;
// for MB_YESNO the answer is IDNO.
TEST(StandardMessageBox, ClosingOrRejectingAnswersWithTheCautiousButton) {
  ScopedStandardDialogs dialogs;
  for (const BoxCase& c : kBoxCases) {
    SCOPED_TRACE(testing::Message() << "type 0x" << std::hex << c.type);
    ModalDriver<QMessageBox> closer([](QMessageBox& box) { box.close(); });
    EXPECT_EQ(MessageBox(nullptr, "Close me", "Caption", c.type), c.escapeId);
    ASSERT_TRUE(closer.Acted());

    ModalDriver<QMessageBox> rejecter([](QMessageBox& box) { box.reject(); });
    EXPECT_EQ(MessageBox(nullptr, "Reject me", "Caption", c.type), c.escapeId);
    ASSERT_TRUE(rejecter.Acted());
  }
}

TEST(StandardMessageBox, ShowsTextCaptionAndIcon) {
  ScopedStandardDialogs dialogs;
  const struct {
    UINT type;
    QMessageBox::Icon icon;
  } cases[] = {
      {MB_OK, QMessageBox::NoIcon},
      {MB_OK | MB_ICONHAND, QMessageBox::Critical},
      {MB_YESNO | MB_ICONQUESTION, QMessageBox::Question},
      {MB_OKCANCEL | MB_ICONEXCLAMATION, QMessageBox::Warning},
      {MB_OK | MB_ICONASTERISK, QMessageBox::Information},
      {MB_OK | 0x80, QMessageBox::NoIcon},  // a user icon: none of ours
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "type 0x" << std::hex << c.type);
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString text;
    QString title;
    // Starts as a value the box must not have, so the PlainText check below proves that the box
    // was read and had its format set.
    Qt::TextFormat format = Qt::AutoText;
    ModalDriver<QMessageBox> driver([&](QMessageBox& box) {
      icon = box.icon();
      text = box.text();
      title = box.windowTitle();
      format = box.textFormat();
      box.reject();
    });
    // The escapes are the UTF-8 bytes of an accented e. A hex escape runs on through any hex
    // digits after it, so these literals work because a t, a dot or the closing quote follows; an
    // a to f there would be swallowed.
    MessageBox(nullptr, "Delete <b>\xC3\xA9t\xC3\xA9.jpg</b>?", "Caf\xC3\xA9", c.type);
    ASSERT_TRUE(driver.Acted());
    EXPECT_EQ(icon, c.icon);
    EXPECT_EQ(text, QString::fromUtf8("Delete <b>\xC3\xA9t\xC3\xA9.jpg</b>?"));
    EXPECT_EQ(format, Qt::PlainText);  // file names with '<' show as they are
    EXPECT_EQ(title, QString::fromUtf8("Caf\xC3\xA9"));
  }
}

// A box with a short text and a long title is wide enough for the window
// manager to write the whole title in its frame beside the frame's buttons.
TEST(StandardMessageBox, IsAsWideAsItsTitleNeeds) {
  ScopedStandardDialogs dialogs;
  // Much longer than either text below, so a box sized by its text alone would come out too
  // narrow.
  const std::string title = "Tervel ZUZ OdaDuv RodEdu Reriro Program Title";
  for (const char* text : {"Encoding Complete.", "OK"}) {
    SCOPED_TRACE(text);
    int width = 0;
    int needed = 0;
    ModalDriver<QMessageBox> driver([&](QMessageBox& box) {
      width = box.width();
      // The font Qt gives to the title bars of its MDI subwindows, made bold, serves as the
      // measure of the title. It is asked for in the callback, where the box's own title can be
      // measured with it.
      QFont font = QApplication::font("QMdiSubWindowTitleBar");
      font.setBold(true);
      // The title's width in pixels plus 100 for the frame's buttons and margins.
      needed = QFontMetrics(font).horizontalAdvance(box.windowTitle()) + 100;
      box.reject();
    });
    MessageBox(nullptr, text, title.c_str(), MB_OK | MB_ICONASTERISK);
    ASSERT_TRUE(driver.Acted());
    EXPECT_GE(width, needed);
  }
}

// A box asked for without a caption takes the one given at installation;
// a caption of its own stays.
TEST(StandardMessageBox, AnUntitledBoxTakesTheInstalledCaption) {
  const struct {
    const char* installed;
    const char* asked;
    const char* shown;
  } cases[] = {
      {"Program", "", "Program"},
      {"Program", "Own", "Own"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "installed \"" << c.installed << "\" asked \"" << c.asked << "\"");
    // Each pass installs a different caption, so the test saves and restores the handler itself
    // instead of using ScopedStandardDialogs.
    const MessageBoxHandler previous = InstallStandardDialogs(c.installed);
    // A value no case expects, so that an empty title read from the box can be told from a title
    // never read.
    QString title = QStringLiteral("unset");
    ModalDriver<QMessageBox> driver([&](QMessageBox& box) {
      title = box.windowTitle();
      box.reject();
    });
    MessageBox(nullptr, "text", c.asked, MB_OK);
    // Restored before the ASSERT, which leaves the test on failure and would otherwise leave this
    // caption's handler installed for the tests that follow.
    SetMessageBoxHandler(previous);
    ASSERT_TRUE(driver.Acted());
    EXPECT_EQ(title.toStdString(), c.shown);
  }
}

// The first half passes a child window's handle and expects the top-level widget around it, the
// step OwnerWidget makes with QWidget::window(). The second half passes a handle that no longer
// names a window.
TEST(StandardMessageBox, IsOwnedByTheTopLevelWidgetOfTheOwnerWindow) {
  ScopedStandardDialogs dialogs;
  CWindow top;
  ASSERT_TRUE(top.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 200, 100}));
  CWindow child;
  ASSERT_TRUE(child.Create(&top, WS_CHILD | WS_VISIBLE, RECT{10, 10, 50, 50}));

  QWidget* parent = nullptr;
  ModalDriver<QMessageBox> owned([&](QMessageBox& box) {
    parent = box.parentWidget();
    box.reject();
  });
  MessageBox(child.GetSafeHwnd(), "Owned", "Caption", MB_OK);
  ASSERT_TRUE(owned.Acted());
  EXPECT_EQ(parent, top.GetWidget());

  // A handle whose window is gone: the box still shows, without an owner.
  CWindow gone;
  ASSERT_TRUE(gone.Create(nullptr, WS_POPUP, RECT{0, 0, 10, 10}));
  // Copied before the window is destroyed, so that the call below gets the old handle value and
  // not whatever the object reports afterwards.
  const HWND goneHandle = gone.GetSafeHwnd();
  gone.DestroyWindow();
  // Set to a real widget first, so that the null found at the end must have come from the box.
  parent = top.GetWidget();
  ModalDriver<QMessageBox> ownerless([&](QMessageBox& box) {
    parent = box.parentWidget();
    box.accept();
  });
  EXPECT_EQ(MessageBox(goneHandle, "Ownerless", "Caption", MB_OK), IDOK);
  ASSERT_TRUE(ownerless.Acted());
  EXPECT_EQ(parent, nullptr);
}

// Destroys the owner from inside the box's own modal loop. The box is parented to the owner's
// widget, and Qt deletes children with their parent, so the box can vanish before the call
// returns; the answer must then be the escape button's id, IDNO for MB_YESNO.
TEST(StandardMessageBox, OwnerDestroyedWhileShowingAnswersWithTheCautiousButton) {
  ScopedStandardDialogs dialogs;
  CWindow owner;
  ASSERT_TRUE(owner.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 200, 100}));
  ModalDriver<QMessageBox> driver([&](QMessageBox&) { owner.DestroyWindow(); });
  EXPECT_EQ(MessageBox(owner.GetSafeHwnd(), "Going", "Caption", MB_YESNO), IDNO);
  ASSERT_TRUE(driver.Acted());
  EXPECT_FALSE(IsWindow(owner.GetSafeHwnd()));
}

// The test body runs on the UI thread and the worker makes the blocking call. The worker waits
// until the box has been answered here, so this thread has to keep handling events and must not
// join first.
TEST(StandardMessageBox, CallFromAWorkerThreadShowsOnTheUiThreadAndReturnsTheAnswer) {
  ScopedStandardDialogs dialogs;
  // Atomic, like `answer` and `finished` below, as more than one thread may touch these values.
  std::atomic<bool> onUiThread{false};
  ModalDriver<QMessageBox> driver([&](QMessageBox& box) {
    // Two separate facts: the box object belongs to the UI thread, and the code handling it runs
    // there too.
    onUiThread = box.thread() == QApplication::instance()->thread() &&
                 QThread::currentThread() == QApplication::instance()->thread();
    ButtonWithId(box, IDNO)->click();
  });
  std::atomic<int> answer{-1};
  std::atomic<bool> finished{false};
  std::thread worker([&] {
    answer = MessageBox(nullptr, "From a worker", "Worker", MB_YESNO | MB_ICONQUESTION);
    // Set after the answer is stored, so once the pump sees it the answer is there to read.
    finished = true;
  });
  // Joining here instead would deadlock: the worker waits for the UI thread to run its call, and
  // the UI thread would be waiting for the worker.
  const bool done = PumpUntil([&] { return finished.load(); });
  if (!done) {
    // Release the worker before failing so that the test binary can end.
    PumpUntil([&] { return finished.load(); });
  }
  worker.join();
  EXPECT_TRUE(done);
  EXPECT_TRUE(driver.Acted());
  EXPECT_TRUE(onUiThread);
  EXPECT_EQ(answer, IDNO);
}

// ---- open-file dialog -------------------------------------------------------------------------

// The dialog's accept as the OK button calls it (protected in QFileDialog).
void Accept(QFileDialog& dialog) { static_cast<QDialog&>(dialog).accept(); }

class OpenFileDialogTest : public ::testing::Test {
 protected:
  // Gives each test a folder with the same four files. The path is made canonical because a
  // temporary folder may be reached through a symbolic link, and the tests compare whole path
  // strings. The files have to exist, as the open dialog accepts only existing ones.
  void SetUp() override {
    m_dir = std::filesystem::canonical(corvala::testing::MakeTempDir("open-dialog")).string();
    for (const char* name : {"a.jpg", "b.png", "c.jpg", "notes.txt"}) std::ofstream(Path(name)) << "x";
  }
  // Joins with a forward slash, the separator Qt uses in the paths it reports.
  std::string Path(const std::string& name) const { return m_dir + "/" + name; }

  std::string m_dir;
};

TEST_F(OpenFileDialogTest, SingleSelectionWithFiltersAndFolder) {
  OpenFileNameOptions options;
  options.initialFolder = m_dir;
  // The entry without patterns could match no file and is left out, so three entries give two
  // filters in the dialog.
  options.filters = {{"Pictures", {"*.jpg", "*.png"}}, {"Nothing", {}}, {"Text", {"*.txt"}}};
  options.title = "Pick one";

  QStringList filters;
  QString title;
  QString folder;
  // Starts as a mode the open dialog must not use, so the later check shows that the value came
  // from the dialog.
  QFileDialog::FileMode mode = QFileDialog::Directory;
  bool detailsHidden = false;
  ModalDriver<QFileDialog> driver([&](QFileDialog& dialog) {
    filters = dialog.nameFilters();
    title = dialog.windowTitle();
    folder = dialog.directory().absolutePath();
    mode = dialog.fileMode();
    detailsHidden = dialog.testOption(QFileDialog::HideNameFilterDetails);
    // A bare name is taken relative to the dialog's folder, so this also depends on initialFolder
    // having been applied.
    dialog.selectFile("b.png");
    Accept(dialog);
  });
  // The result must replace what the caller had in the vector, not be added to it.
  std::vector<std::string> paths{"stale"};
  EXPECT_TRUE(ShowOpenFileNameDialog(options, paths));
  ASSERT_TRUE(driver.Acted());
  EXPECT_EQ(paths, std::vector<std::string>{Path("b.png")});
  // Each filter is the name followed by its patterns in brackets, parted by spaces. The full text
  // stays in the list; HideNameFilterDetails affects just how it is displayed.
  EXPECT_EQ(filters, (QStringList{"Pictures (*.jpg *.png)", "Text (*.txt)"}));
  EXPECT_EQ(title.toStdString(), "Pick one");
  EXPECT_EQ(folder.toStdString(), m_dir);
  EXPECT_EQ(mode, QFileDialog::ExistingFile);
  EXPECT_TRUE(detailsHidden);
}

TEST_F(OpenFileDialogTest, MultipleSelectionGivesEveryChosenFile) {
  OpenFileNameOptions options;
  options.initialFolder = m_dir;
  options.filters = {{"Pictures", {"*.jpg", "*.png"}}};
  options.multiSelect = true;
  // Above the two files chosen, so the limit plays no part here.
  options.maxFiles = 5;

  QFileDialog::FileMode mode = QFileDialog::Directory;
  ModalDriver<QFileDialog> driver([&](QFileDialog& dialog) {
    mode = dialog.fileMode();
    // In multiple-file mode the name box takes several names, each in double quotes, so one call
    // selects two files.
    dialog.selectFile("\"c.jpg\" \"a.jpg\"");
    Accept(dialog);
  });
  std::vector<std::string> paths;
  EXPECT_TRUE(ShowOpenFileNameDialog(options, paths));
  ASSERT_TRUE(driver.Acted());
  EXPECT_EQ(mode, QFileDialog::ExistingFiles);
  // Sorted because the order in which the dialog returns the files is not part of what is tested.
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{Path("a.jpg"), Path("c.jpg")}));
}

TEST_F(OpenFileDialogTest, MoreFilesThanAllowedAreRefusedAndTheDialogStaysOpen) {
  OpenFileNameOptions options;
  options.initialFolder = m_dir;
  options.multiSelect = true;
  options.maxFiles = 2;

  QString warning;
  bool stillOpen = false;
  // The warning is a message box opened from inside the file dialog's accept, so it needs a driver
  // of its own, in place before the file dialog is shown. Without an answer to it, Accept would
  // not return.
  ModalDriver<QMessageBox> warningDriver([&](QMessageBox& box) {
    warning = box.text();
    box.accept();
  });
  ModalDriver<QFileDialog> driver([&](QFileDialog& dialog) {
    dialog.selectFile("\"a.jpg\" \"b.png\" \"c.jpg\"");
    Accept(dialog);  // refused: the warning shows and is answered
    // The refusing Accept has returned by now, with its warning answered, so this shows whether
    // the dialog outlived the refusal.
    stillOpen = dialog.isVisible();
    // Exactly as many files as maxFiles allows: three were refused, two go through.
    dialog.selectFile("\"a.jpg\" \"b.png\"");
    Accept(dialog);
  });
  std::vector<std::string> paths;
  EXPECT_TRUE(ShowOpenFileNameDialog(options, paths));
  ASSERT_TRUE(driver.Acted());
  ASSERT_TRUE(warningDriver.Acted());
  EXPECT_TRUE(stillOpen);
  // The warning has to tell the user the limit, here 2.
  EXPECT_TRUE(warning.contains("2"));
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{Path("a.jpg"), Path("b.png")}));
}

// A file is selected before the cancel, so the test also shows that a pending selection does not
// leak out. The caller's old contents are cleared as well.
TEST_F(OpenFileDialogTest, CancelGivesNoPaths) {
  OpenFileNameOptions options;
  options.initialFolder = m_dir;
  options.multiSelect = true;
  options.maxFiles = 3;
  ModalDriver<QFileDialog> driver([](QFileDialog& dialog) {
    dialog.selectFile("a.jpg");
    dialog.reject();
  });
  std::vector<std::string> paths{"stale"};
  EXPECT_FALSE(ShowOpenFileNameDialog(options, paths));
  ASSERT_TRUE(driver.Acted());
  EXPECT_TRUE(paths.empty());
}

// A limit of one overrides multiSelect: the dialog opens in ExistingFile mode, so a second file
// cannot be chosen and no limit warning is needed.
TEST_F(OpenFileDialogTest, MultiSelectWithALimitOfOneIsASingleSelection) {
  OpenFileNameOptions options;
  options.initialFolder = m_dir;
  options.multiSelect = true;
  options.maxFiles = 1;
  QFileDialog::FileMode mode = QFileDialog::Directory;
  ModalDriver<QFileDialog> driver([&](QFileDialog& dialog) {
    mode = dialog.fileMode();
    dialog.selectFile("notes.txt");
    Accept(dialog);
  });
  std::vector<std::string> paths;
  EXPECT_TRUE(ShowOpenFileNameDialog(options, paths));
  ASSERT_TRUE(driver.Acted());
  EXPECT_EQ(mode, QFileDialog::ExistingFile);
  EXPECT_EQ(paths, std::vector<std::string>{Path("notes.txt")});
}

TEST_F(OpenFileDialogTest, CallFromAWorkerThreadReturnsTheSelection) {
  OpenFileNameOptions options;
  options.initialFolder = m_dir;
  ModalDriver<QFileDialog> driver([](QFileDialog& dialog) {
    dialog.selectFile("c.jpg");
    Accept(dialog);
  });
  // Declared before the worker, which fills it by reference, and read here only after the join. It
  // therefore needs no lock, although it is a plain vector.
  std::vector<std::string> paths;
  std::atomic<bool> accepted{false};
  std::atomic<bool> finished{false};
  std::thread worker([&] {
    accepted = ShowOpenFileNameDialog(options, paths);
    finished = true;
  });
  // As with the message box, this thread must handle events while the worker waits, since the
  // dialog runs here.
  const bool done = PumpUntil([&] { return finished.load(); });
  if (!done) PumpUntil([&] { return finished.load(); });
  worker.join();
  EXPECT_TRUE(done);
  EXPECT_TRUE(driver.Acted());
  EXPECT_TRUE(accepted);
  EXPECT_EQ(paths, std::vector<std::string>{Path("c.jpg")});
}

}  // namespace

namespace {

// Accepts one folder, then cancels a second chooser. Unlike the open and save dialogs, which clear
// the caller's result on cancel, this one leaves the folder as it was.
TEST(BrowseForFolder, AcceptGivesTheFolderAndCancelKeepsTheOldOne) {
  const std::filesystem::path root = corvala::testing::MakeTempDir("browse");
  const std::filesystem::path target = root / "target";
  std::filesystem::create_directories(target);
  std::string folder = "unchanged";
  {
    ModalDriver<QFileDialog> driver([&](QFileDialog& dialog) {
      EXPECT_EQ(dialog.windowTitle().toStdString(), "Please select a folder");
      dialog.selectFile(QString::fromStdString(target.string()));
      // QDialog declares accept public and virtual, so calling it through the base still runs
      // QFileDialog's own version.
      static_cast<QDialog&>(dialog).accept();
    });
    EXPECT_TRUE(ShowBrowseForFolderDialog(nullptr, "Please select a folder", root.string(), folder));
    EXPECT_TRUE(driver.Acted());
  }
  EXPECT_EQ(std::filesystem::path(folder), target);
  {
    ModalDriver<QFileDialog> driver([](QFileDialog& dialog) { dialog.reject(); });
    // `folder` still holds the target from the first round, which is what the last check expects
    // to find unchanged.
    EXPECT_FALSE(ShowBrowseForFolderDialog(nullptr, "Title", root.string(), folder));
  }
  EXPECT_EQ(std::filesystem::path(folder), target);
}

// The folder chooser as the user works it: its Open button, a click on a
// folder in the list, a name typed into the name box, a folder entered.
struct ChooserHands {
  // A reference to the dialog being driven, so the object must not outlive the driver's callback.
  QFileDialog& dialog;

  // Reaches the button through the object names inside Qt's own file dialog. A native dialog has
  // no such child widgets, and null is returned then.
  QPushButton* Ok() const {
    auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    return buttons ? buttons->button(QDialogButtonBox::Open) : nullptr;
  }
  // Selects a folder's row as a click would. Returns false when the list or its file system model
  // is not found, or when the folder does not turn up in time.
  bool Click(const std::filesystem::path& folder) const {
    auto* list = dialog.findChild<QListView*>(QStringLiteral("listView"));
    auto* model = list ? qobject_cast<QFileSystemModel*>(list->model()) : nullptr;
    if (model == nullptr) return false;
    const QString path = QString::fromStdString(folder.string());
    // The folder's list is read in the background.
    if (!PumpUntil([&] { return model->index(path).isValid(); })) return false;
    // The index is looked up again instead of being kept from the wait, because a model index may
    // go stale as rows are added. Going through the selection model raises the signals the dialog
    // reacts to.
    list->selectionModel()->setCurrentIndex(model->index(path),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    return true;
  }
  void Type(const std::string& name) const {
    if (auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
      // setText raises textChanged but not textEdited, so a check of the typed name has to listen
      // to the former to notice this.
      edit->setText(QString::fromStdString(name));
    }
  }
  // Moves the dialog into the folder, which then becomes the choice itself until something in it
  // is picked.
  void Enter(const std::filesystem::path& folder) const {
    dialog.setDirectory(QString::fromStdString(folder.string()));
  }
};

// Walks one dialog through clicking, typing and entering folders, and checks the Open button after
// each step. Failed steps are collected by name in `wrong` and compared with an empty list at the
// end, so one run reports them all.
TEST(BrowseForFolder, OkIsGreyedForFoldersTheFilterRefuses) {
  const std::filesystem::path root = corvala::testing::MakeTempDir("browse_filter");
  const std::filesystem::path fixed = root / "fixed";
  const std::filesystem::path optical = root / "optical";
  std::filesystem::create_directories(fixed / "inner");
  std::filesystem::create_directories(optical / "VIDEO_TS");
  // As the drive model answers for a disc mounted at "optical".
  const FolderChoiceFilter notOnTheDisc = [&](const std::string& folder) {
    // A prefix test, true for folders that may be chosen. The disc's own folder and its VIDEO_TS
    // both begin with the disc's path and are refused; the root is shorter, so it compares unequal
    // and is allowed.
    const std::string disc = optical.string();
    return folder.compare(0, disc.size(), disc) != 0;
  };
  std::string folder = "unchanged";
  std::vector<std::string> wrong;
  ModalDriver<QFileDialog> driver([&](QFileDialog& dialog) {
    const ChooserHands hands{dialog};
    QPushButton* ok = hands.Ok();
    ASSERT_NE(ok, nullptr);
    const auto expect = [&](const char* step, bool enabled) {
      // Lets queued signals and updates run first, so the button is read in its settled state.
      PumpPending();
      if (ok->isEnabled() != enabled) wrong.push_back(std::string(step) + (enabled ? ": greyed" : ": enabled"));
    };
    expect("opened on the hard disc", true);
    if (!hands.Click(optical)) wrong.push_back("the disc's folder not listed");
    expect("the disc's folder clicked", false);
    // Enter on it does not take it either.
    static_cast<QDialog&>(dialog).accept();
    // A greyed button does not stop accept from being called directly, so the refusal has to hold
    // there too, with the dialog left open.
    if (!dialog.isVisible()) wrong.push_back("the disc's folder accepted");
    if (!hands.Click(fixed)) wrong.push_back("the hard disc's folder not listed");
    expect("a hard disc folder clicked", true);
    // The typed name is relative to the folder on show, still the root, and so means the disc.
    hands.Type("optical");
    expect("the disc's folder typed", false);
    hands.Type("fixed");
    expect("a hard disc folder typed", true);
    hands.Enter(optical);
    // Nothing is picked here: the folder just entered is itself the choice, and the filter must
    // judge it as well.
    expect("the disc entered", false);
    if (!hands.Click(optical / "VIDEO_TS")) wrong.push_back("the disc's VIDEO_TS not listed");
    expect("a folder on the disc clicked", false);
    // The list shows one folder's contents, so "fixed" has to be entered before "inner" can be
    // clicked.
    hands.Enter(fixed);
    if (!hands.Click(fixed / "inner")) wrong.push_back("the inner folder not listed");
    expect("back on the hard disc", true);
    static_cast<QDialog&>(dialog).accept();
  });
  EXPECT_TRUE(ShowBrowseForFolderDialog(nullptr, "Open One DVD Folder From Hard Disc", root.string(), folder,
                                        notOnTheDisc));
  EXPECT_TRUE(driver.Acted());
  EXPECT_EQ(wrong, std::vector<std::string>{});
  EXPECT_EQ(std::filesystem::path(folder), fixed / "inner");
}

// Takes over the folder and files of the open dialog's fixture under a suite name of its own.
class SaveFileDialogTest : public OpenFileDialogTest {};

TEST_F(SaveFileDialogTest, TitleNameExtensionAndFiltersAndNoOverwritePrompt) {
  SaveFileNameOptions options;
  options.title = "Export to file";
  options.initialFolder = m_dir;
  options.initialName = "untitled";
  options.defaultExtension = "jpg";
  options.filters = {{"*.jpg", {"*.jpg"}}, {"*.bmp", {"*.bmp"}}, {"*.png", {"*.png"}}};
  // Counted from 1, so 2 picks the "*.bmp" entry, as the check on the selected filter confirms.
  options.filterIndex = 2;

  QString title, name, suffix, filter;
  bool confirms = true;
  QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
  ModalDriver<QFileDialog> driver([&](QFileDialog& dialog) {
    title = dialog.windowTitle();
    suffix = dialog.defaultSuffix();
    filter = dialog.selectedNameFilter();
    confirms = !dialog.testOption(QFileDialog::DontConfirmOverwrite);
    mode = dialog.acceptMode();
    // Read before selectFile replaces the proposed name. value(0) gives an empty string, not a
    // crash, if nothing is proposed.
    name = QFileInfo(dialog.selectedFiles().value(0)).fileName();
    dialog.selectFile("a.jpg");  // an existing file: no question
    Accept(dialog);
  });
  std::string path = "stale";
  EXPECT_TRUE(ShowSaveFileNameDialog(options, path));
  ASSERT_TRUE(driver.Acted());
  EXPECT_EQ(path, Path("a.jpg"));
  EXPECT_EQ(title, "Export to file");
  // The extension comes from defaultExtension, even though the selected filter is "*.bmp".
  EXPECT_EQ(name, "untitled.jpg");
  EXPECT_EQ(suffix, "jpg");
  EXPECT_TRUE(filter.startsWith("*.bmp")) << filter.toStdString();
  EXPECT_FALSE(confirms);
  EXPECT_EQ(mode, QFileDialog::AcceptSave);
}

TEST_F(SaveFileDialogTest, TheFilterInUseComesBack) {
  SaveFileNameOptions options;
  options.initialFolder = m_dir;
  // An entry without patterns is not shown and keeps its number.
  options.filters = {{"Text (*.txt)", {"*.txt"}}, {"none", {}}, {"Page (*.html)", {"*.html"}}};
  options.filterIndex = 1;
  int chosen = -1;
  // The dialog writes the number through this pointer, so `chosen` has to live until the call
  // returns.
  options.chosenFilter = &chosen;
  ModalDriver<QFileDialog> driver([](QFileDialog& dialog) {
    // The second filter on show is the third entry of options.filters, because the one without
    // patterns is hidden.
    dialog.selectNameFilter(dialog.nameFilters().value(1));
    dialog.selectFile("page.html");
    Accept(dialog);
  });
  std::string path;
  EXPECT_TRUE(ShowSaveFileNameDialog(options, path));
  ASSERT_TRUE(driver.Acted());
  // The number counts the caller's entries from 1, hidden ones included: "Page" is 3, not 2.
  EXPECT_EQ(chosen, 3);
  EXPECT_EQ(path, Path("page.html"));

  ModalDriver<QFileDialog> cancel([](QFileDialog& dialog) { dialog.reject(); });
  // Reset so that the check after the cancel proves that a cancelled dialog writes no number.
  chosen = -1;
  EXPECT_FALSE(ShowSaveFileNameDialog(options, path));
  EXPECT_EQ(chosen, -1);
}

TEST_F(SaveFileDialogTest, ANewNameGetsTheExtensionAndAMissingFolderKeepsTheDialogOpen) {
  SaveFileNameOptions options;
  options.initialFolder = m_dir;
  options.defaultExtension = "jpg";
  bool stillOpen = false;
  ModalDriver<QMessageBox> warningDriver([](QMessageBox& box) { box.accept(); });
  ModalDriver<QFileDialog> driver([&](QFileDialog& dialog) {
    // The folder "nowhere" does not exist, so this Accept is refused with a message box, which
    // warningDriver answers before Accept returns.
    dialog.selectFile(QString::fromStdString(Path("nowhere/new")));
    Accept(dialog);
    stillOpen = dialog.isVisible();
    // A bare name goes to the dialog's folder. With defaultExtension "jpg" it comes back as
    // "new.jpg", though no such file exists yet.
    dialog.selectFile("new");
    Accept(dialog);
  });
  std::string path;
  EXPECT_TRUE(ShowSaveFileNameDialog(options, path));
  ASSERT_TRUE(driver.Acted());
  EXPECT_TRUE(warningDriver.Acted());
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(path, Path("new.jpg"));

  ModalDriver<QFileDialog> cancel([](QFileDialog& dialog) { dialog.reject(); });
  // Cancelling has to clear the caller's path, not leave the old value to be mistaken for a
  // choice.
  path = "stale";
  EXPECT_FALSE(ShowSaveFileNameDialog(options, path));
  EXPECT_TRUE(path.empty());
}

}  // namespace

// ---- colour chooser ----------------------------------------------------------------------

TEST(ChooseColorTest, StartColourAndCustomColoursGoInAndComeBack) {
  struct Case {
    bool accept;
    BOOL result;
    COLORREF colour;  // after the call
  };
  // Red in the low byte: 0x0000FF is red, shown to the dialog as such.
  const Case cases[] = {{true, TRUE, 0x00FF8000}, {false, FALSE, 0x000000FF}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.accept);
    COLORREF custom[kCustomColorCount];
    for (int i = 0; i < kCustomColorCount; ++i) custom[i] = 0xFFFFFF;
    // With red in the low byte this is red 0x56, green 0x34 and blue 0x12, three different values,
    // so swapped channels would show.
    custom[3] = 0x00123456;
    CHOOSECOLOR choose;
    choose.rgbResult = 0x000000FF;
    choose.lpCustColors = custom;
    // CC_RGBINIT makes rgbResult the start colour; the same field carries the answer back.
    choose.Flags = CC_RGBINIT | CC_ANYCOLOR;
    QColor start;
    QColor customThree;
    ModalDriver<QColorDialog> driver([&](QColorDialog& dialog) {
      start = dialog.currentColor();
      // Qt keeps its custom colours in one static table shared by all colour dialogs, so they are
      // read through the class and not through this dialog.
      customThree = QColorDialog::customColor(3);
      QColorDialog::setCustomColor(5, QColor(1, 2, 3));
      // Red 0, green 0x80 and blue 0xFF become 0x00FF8000 when accepted; when rejected the start
      // colour stays in rgbResult.
      dialog.setCurrentColor(QColor(0, 0x80, 0xFF));
      if (c.accept) {
        dialog.accept();
      } else {
        dialog.reject();
      }
    });
    EXPECT_EQ(ChooseColor(&choose), c.result);
    ASSERT_TRUE(driver.Acted());
    EXPECT_EQ(start, QColor(255, 0, 0));
    EXPECT_EQ(customThree, QColor(0x56, 0x34, 0x12));
    EXPECT_EQ(choose.rgbResult, c.colour);
    // Checked for both cases: an edited custom colour comes back even when the dialog is
    // cancelled. Red 1, green 2 and blue 3 pack to 0x00030201.
    EXPECT_EQ(custom[5], 0x00030201u);
    EXPECT_EQ(custom[0], 0x00FFFFFFu);
  }
}

TEST(ChooseColorTest, APlacedDialogOpensAtItsPoint) {
  CHOOSECOLOR choose;
  // topLeft takes effect together with this flag, which asks for the dialog to open at that point.
  choose.placed = true;
  choose.topLeft = POINT{120, 90};
  QPoint shownAt;
  ModalDriver<QColorDialog> driver([&](QColorDialog& dialog) {
    shownAt = dialog.pos();
    dialog.reject();
  });
  EXPECT_EQ(ChooseColor(&choose), FALSE);
  ASSERT_TRUE(driver.Acted());
  EXPECT_EQ(shownAt, QPoint(120, 90));
}

// An installed handler replaces the dialog entirely, so no ModalDriver is needed here.
TEST(ChooseColorTest, AnInstalledHandlerAnswersInsteadOfTheDialog) {
  int calls = 0;
  ChooseColorHandler previous = SetChooseColorHandler([&](CHOOSECOLOR& choose) {
    ++calls;
    choose.rgbResult = 0x00010203;
    return TRUE;
  });
  CHOOSECOLOR choose;
  EXPECT_EQ(ChooseColor(&choose), TRUE);
  EXPECT_EQ(choose.rgbResult, 0x00010203u);
  // A null request is turned down before the handler is reached, so the count stays at 1 and the
  // handler may take its argument by reference.
  EXPECT_EQ(ChooseColor(nullptr), FALSE);
  EXPECT_EQ(calls, 1);
  // The handler refers to the local `calls`, so it must be taken out before the test ends.
  SetChooseColorHandler(previous);
}
