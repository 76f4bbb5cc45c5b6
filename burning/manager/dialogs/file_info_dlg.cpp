/*
 * Shows the progress of adding files in one modeless dialog owned by a function-local static.
 * OpenAddProgress replaces that dialog, ShowAddProgressFile is called for a file to show its path
 * and handle waiting messages, and CloseAddProgress ends it. Cancel only records an answer, so the
 * adding code must look at what ShowAddProgressFile returns to learn of it.
 */
#include "burning/manager/dialogs/file_info_dlg.h"

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>

#include "burning/manager/dialogs/path_ellipsis.h"
#include "platform/ui/window/message_filter.h"

namespace {

constexpr SIZE kFileInfoSize{340, 96};

std::unique_ptr<CFileInfoDlg>& AddProgress() {
  static std::unique_ptr<CFileInfoDlg> dialog;
  return dialog;
}

// True for the window or one inside it.
bool IsWithin(HWND hwnd, const CWindow& dialog) {
  for (CWindow* window = CWindow::FromHandle(hwnd); window; window = window->GetParent()) {
    if (window == &dialog) return true;
  }
  return false;
}

// Drops input aimed at widgets outside the dialog while it lives.
class InputGate : public QObject {
 public:
  explicit InputGate(QWidget* dialog) : m_dialog(dialog) {}

 protected:
  // Returning true stops an event before its target gets it. Event types not listed, such as
  // painting and timers, pass untouched.
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
      case QEvent::Wheel:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::ContextMenu: {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || !m_dialog) return true;
        return !(widget == m_dialog || m_dialog->isAncestorOf(widget));
      }
      default: return false;
    }
  }

 private:
  QWidget* m_dialog;
};

}  // namespace

CFileInfoDlg::CFileInfoDlg(CWindow* mainWindow)
    : CDialogBase(IDD_FILE_INFO, "Add files to project", kFileInfoSize), m_mainWindow(mainWindow) {}

CFileInfoDlg::~CFileInfoDlg() { DestroyWindow(); }

BOOL CFileInfoDlg::OnInitDialog() {
  CDialogBase::OnInitDialog();
  AddControl(std::make_unique<CStaticText>(), WS_CHILD | WS_VISIBLE, RECT{16, 8, 324, 40}, IDC_FILE_INFO_ANIMATION, "");
  AddControl(std::make_unique<CStaticText>(), WS_CHILD | WS_VISIBLE, RECT{16, 44, 324, 62}, IDC_FILE_INFO_NAME, "N/A");
  AddControl(std::make_unique<CButton>(), WS_CHILD | WS_VISIBLE, RECT{250, 66, 324, 90}, IDCANCEL, "Cancel");
  // As wide as the client area and 30 pixels taller, centred across the
  // main window's client area and 15 pixels above its middle.
  RECT client{};
  GetClientRect(&client);
  const int width = client.right - client.left;
  const int height = client.bottom - client.top + kExtraHeight;
  RECT over{0, 0, 0, 0};
  if (m_mainWindow && m_mainWindow->GetSafeHwnd()) {
    m_mainWindow->GetClientRect(&over);
    m_mainWindow->ClientToScreen(&over);
  } else {
    // Without a main window, the rectangle becomes the centred dialog's corner with the new size.
    // Both differences below are then 0, and only the 15-pixel lift is applied.
    CenterWindow();
    GetWindowRect(&over);
    over.bottom = over.top + height;
    over.right = over.left + width;
  }
  // With a client area of 340 by 96 the height is 126; over a main window area of 1000 by 700 at
  // 0,0 this gives left 330 and top 287 - 15 = 272.
  const int left = over.left + (over.right - over.left - width) / 2;
  const int top = over.top + (over.bottom - over.top - height) / 2 - kAboveCentre;
  MoveWindow(RECT{left, top, left + width, top + height});
  return TRUE;
}

void CFileInfoDlg::SetFileName(const std::string& path) {
  SetDlgItemText(IDC_FILE_INFO_NAME, CPathEllipsis(path).Shorten(kFileInfoPathBytes, false));
}

// The base class is not called, so the dialog stays up until CloseAddProgress.
void CFileInfoDlg::OnCancel() { m_answer = 3; }

int OpenAddProgress(CWindow* mainWindow) {
  CloseAddProgress();
  AddFlowOkForAllExisting() = false;
  AddFlowOkForAllRefused() = false;
  auto dialog = std::make_unique<CFileInfoDlg>(mainWindow);
  if (!dialog->CreateModeless(mainWindow)) return 0;
  dialog->ShowWindow(SW_SHOW);
  // Stored only once the window exists; after a failed creation the local pointer deletes the
  // object and GetAddProgress stays null.
  AddProgress() = std::move(dialog);
  return 1;
}

void CloseAddProgress() {
  // Moving the pointer out empties the static first, so GetAddProgress already gives null while
  // WM_CLOSE is handled. The object is deleted on return, and its destructor destroys the window
  // if it is still there.
  std::unique_ptr<CFileInfoDlg> dialog = std::move(AddProgress());
  if (dialog && dialog->GetSafeHwnd()) dialog->SendMessage(WM_CLOSE);
}

CFileInfoDlg* GetAddProgress() { return AddProgress().get(); }

bool& AddFlowOkForAllExisting() {
  static bool flag = false;
  return flag;
}

bool& AddFlowOkForAllRefused() {
  static bool flag = false;
  return flag;
}

int ShowAddProgressFile(const std::string& path) {
  CFileInfoDlg* dialog = GetAddProgress();
  if (!dialog || !dialog->GetSafeHwnd()) return -1;
  dialog->SetFileName(path);
  dialog->ShowWindow(SW_SHOW);
  dialog->UpdateWindow();
  // Two filters are needed: the gate sees Qt events, the message filter sees posted messages. Both
  // are in place only for this one pump and must come off before the function returns, since they
  // refer to local variables.
  InputGate gate(dialog->GetWidget());
  qApp->installEventFilter(&gate);
  const int filter = InstallMessageFilter([dialog](const MSG& message) {
    return message.message != WM_PAINT && !IsWithin(message.hwnd, *dialog);
  });
  PumpMessages();
  RemoveMessageFilter(filter);
  qApp->removeEventFilter(&gate);
  // The dialog may have been closed by what was handled.
  dialog = GetAddProgress();
  return dialog ? dialog->GetAnswer() : -1;
}
