#include "app/frame/end_signals.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "app/frame/main_frame.h"
#include "platform/win/trace_file.h"
#include "platform/ui/controls/menu.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/window/window_qt.h"

namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGINT};
constexpr int kRetryMs = 100;

// The write end of the pipe, for the handler; -1 without one.
volatile std::sig_atomic_t g_signalWriteEnd = -1;

extern "C" void OnEndSignal(int signal) {
  const int saved = errno;
  const int fd = g_signalWriteEnd;
  if (fd >= 0) {
    const unsigned char number = static_cast<unsigned char>(signal);
    // A full pipe holds a request already.
    [[maybe_unused]] const ssize_t written = ::write(fd, &number, 1);
  }
  errno = saved;
}

// Ends the modal window as Cancel would.
void EndModalWindow(QWidget* modal) {
  if (auto* dialog = dynamic_cast<CDialogBase*>(WindowFromWidget(modal))) {
    dialog->EndDialog(IDCANCEL);
  } else if (auto* box = qobject_cast<QDialog*>(modal)) {
    box->reject();
  } else {
    modal->close();
  }
}

}  // namespace

struct CEndSignals::State {
  int pipe[2] = {-1, -1};
  struct sigaction previous[2] = {};
  bool installed = false;
  std::unique_ptr<QSocketNotifier> notifier;
  QTimer steps;
  CMainFrame* frame = nullptr;
  bool requested = false;

  void OnReadable() {
    unsigned char numbers[16];
    ssize_t got = 0;
    bool any = false;
    while ((got = ::read(pipe[0], numbers, sizeof numbers)) > 0) any = true;
    if (!any) return;
    if (!requested) WriteTrace(0, "Signal %d: the program ends as its window closes\n", static_cast<int>(numbers[0]));
    requested = true;
    if (frame != nullptr) Start();
  }

  void Start() {
    if (steps.isActive()) return;
    steps.start();
    Step();
  }

  // One step towards the close; the timer repeats it until the window is
  // gone.
  void Step() {
    if (frame == nullptr || frame->GetSafeHwnd() == nullptr) {
      steps.stop();
      return;
    }
    if (IsMenuTracked()) {
      EndMenu();
    } else if (QWidget* popup = QApplication::activePopupWidget()) {
      popup->close();
    } else if (QWidget* modal = QApplication::activeModalWidget()) {
      EndModalWindow(modal);
    } else if (!frame->IsWindowEnabled()) {
      // A window of the program holds the main window disabled while it
      // runs a loop of its own (the start-up wizard): it is closed. A
      // progress window refuses, and its operation runs to its end.
      QWidget* main = frame->GetWidget();
      for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top == main || !top->isVisible()) continue;
        if (CWindow* window = WindowFromWidget(top)) ::PostMessage(window->GetSafeHwnd(), WM_CLOSE, 0, 0);
      }
    } else {
      frame->CloseForEnd();
    }
  }
};

CEndSignals::CEndSignals() : m_state(std::make_unique<State>()) {
  State& state = *m_state;
  if (::pipe2(state.pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    WriteTrace(0, "No pipe for the end signals (errno %d): SIGTERM and SIGINT end the process at once\n", errno);
    state.pipe[0] = state.pipe[1] = -1;
    return;
  }
  state.notifier = std::make_unique<QSocketNotifier>(state.pipe[0], QSocketNotifier::Read);
  QObject::connect(state.notifier.get(), &QSocketNotifier::activated, [&state] { state.OnReadable(); });
  state.steps.setInterval(kRetryMs);
  QObject::connect(&state.steps, &QTimer::timeout, [&state] { state.Step(); });
  g_signalWriteEnd = state.pipe[1];
  struct sigaction action = {};
  action.sa_handler = &OnEndSignal;
  sigemptyset(&action.sa_mask);
  // Calls the signal interrupts go on; a second signal ends the process.
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  for (std::size_t i = 0; i < std::size(kEndSignals); ++i) ::sigaction(kEndSignals[i], &action, &state.previous[i]);
  state.installed = true;
}

CEndSignals::~CEndSignals() {
  State& state = *m_state;
  if (state.installed) {
    for (std::size_t i = 0; i < std::size(kEndSignals); ++i) ::sigaction(kEndSignals[i], &state.previous[i], nullptr);
  }
  g_signalWriteEnd = -1;
  state.steps.stop();
  state.notifier.reset();
  for (int& fd : state.pipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

void CEndSignals::SetFrame(CMainFrame* frame) {
  State& state = *m_state;
  state.frame = frame;
  if (frame == nullptr) {
    state.steps.stop();
    return;
  }
  if (state.requested) state.Start();
}

bool CEndSignals::IsRequested() const { return m_state->requested; }
