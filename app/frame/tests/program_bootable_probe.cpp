/*
 * Runs the bootable CD task twice through the task area, answering its modal dialog first with OK
 * and then with Cancel. StartAndAnswer does one start: it arms the modal driver, sends the task's
 * command, and pumps events until the dialog was answered and closed. After the OK the probe
 * prints the boot settings kept in the project, then ends the task from its panel so that the
 * second start begins afresh. After the Cancel it prints the project type and whether the task
 * area is visible.
 */
#include "app/frame/tests/program_bootable_probe.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <cstdio>
#include <string>

#include "app/frame/main_frame.h"
#include "app/main_app.h"
#include "app/tasks/common_area.h"
#include "app/tasks/task_area.h"
#include "browser/collection/collection_container.h"
#include "burning/jobs/burn_manager.h"
#include "burning/manager/dialogs/bootable_dlg.h"
#include "platform/ui/window/window_qt.h"
#include "skin/controls/graph_combo.h"
#include "testing/ui/modal_driver.h"

namespace {

constexpr UINT kBootableTaskCommand = 2108;

// Starts the bootable task and has the dialog answered with `answer` once
// its floppy listing ran; prints what it showed. False when no dialog came.
bool StartAndAnswer(CMainFrame& frame, INT_PTR answer, std::string* shown) {
  auto* area = dynamic_cast<CTaskArea*>(frame.GetTaskArea());
  if (!area) return false;
  // The driver has to exist before the command is sent: a modal dialog runs its own event loop,
  // and the code after its start waits until it closes.
  ModalDriver<QDialog> driver([&](QDialog& widget) {
    auto* dialog = dynamic_cast<CBootableDlg*>(WindowFromWidget(&widget));
    // Some other dialog came up: it is turned away so that its modal loop cannot hold the run, and
    // `shown` stays as it was.
    if (!dialog) {
      widget.reject();
      return;
    }
    QElapsedTimer clock;
    clock.start();
    // The drive list fills while events are processed, so they are pumped in slices of up to 20
    // ms. After 5 seconds the dialog is answered anyway and the drive prints as empty.
    while (dialog->GetDriveCombo() && dialog->GetDriveCombo()->GetCount() == 0 && clock.elapsed() < 5000) {
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    CGraphCombo* drives = dialog->GetDriveCombo();
    const std::string image = dialog->GetBootImageFile();
    // The path has to end in this tail and be longer than it, which also keeps the subtraction
    // from wrapping. "/opt/BootImg/boot.img" has 21 characters and the tail 17, so the comparison
    // starts at 4.
    const std::string tail = "/BootImg/boot.img";
    *shown = "drives \"" + (drives && drives->GetCount() > 0 ? drives->GetLBText(0) : std::string()) +
             "\" floppy radio " + std::to_string(dialog->GetDlgItem(IDC_BOOT_FROM_FLOPPY)->IsWindowEnabled() ? 1 : 0) +
             " emulation \"" + dialog->GetDlgItemText(IDC_BOOT_EMULATION) + "\" default image " +
             std::to_string(image.size() > tail.size() && image.compare(image.size() - tail.size(), tail.size(), tail) == 0
                                ? 1
                                : 0) +
             " listener " + std::to_string(frame.GetDiscChangeTarget() == dialog->GetSafeHwnd() ? 1 : 0);
    // The answer closes the dialog, so the texts and the disc-change listener had to be read
    // before it.
    dialog->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(answer), BN_CLICKED), 0);
  });
  area->SendMessage(WM_COMMAND, MAKEWPARAM(kBootableTaskCommand, 0), 0);
  // The task's project is made on the collection's layout timer.
  QElapsedTimer clock;
  clock.start();
  // Both conditions are needed: the driver may have acted while the dialog is still closing, and
  // before the dialog appears there is no modal widget either. The wait gives up after 15 seconds.
  while ((!driver.Acted() || QApplication::activeModalWidget()) && clock.elapsed() < 15000) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return driver.Acted();
}

}  // namespace

bool ProbeBootableTask(CMainApp& app, CMainFrame& frame) {
  std::string shown;
  if (!StartAndAnswer(frame, IDOK, &shown)) {
    std::printf("failed: no bootable disc dialog\n");
    return false;
  }
  std::printf("bootable dialog %s\n", shown.c_str());
  CBurnProject* project = app.GetBurnManager() ? app.GetBurnManager()->GetBurnProject() : nullptr;
  if (!project) {
    std::printf("failed: no bootable project\n");
    return false;
  }
  // Read after the dialog has closed, so these are the values its OK left in the project. The
  // listener is expected to be null again by now.
  const CBurnProject::BootParameters boot = project->GetBootParameters();
  std::printf("bootable project kind %d emulation %d segment %#x floppy %d listener cleared %d type %d\n",
              project->GetKind(), boot.emulation, boot.loadSegment, project->IsBootFromFloppy(),
              frame.GetDiscChangeTarget() == nullptr ? 1 : 0, app.GetCurrentProjectType());
  // End the task from its panel, then start it again and cancel the dialog.
  CCollectionCommonWnd* container = frame.GetCollectionContainer();
  // Without a task panel this step is skipped and the second start follows directly.
  if (auto* panel = container ? dynamic_cast<CCommonArea*>(container->GetTaskPanel()) : nullptr) {
    panel->SendMessage(WM_COMMAND, MAKEWPARAM(ID_TASK_PANEL_CANCEL, BN_CLICKED), 0);
    QApplication::processEvents();
  }
  // The second start overwrites `shown`, but its text is not printed.
  if (!StartAndAnswer(frame, IDCANCEL, &shown)) {
    std::printf("failed: no bootable disc dialog at the second start\n");
    return false;
  }
  std::printf("bootable cancelled type %d task area %d\n", app.GetCurrentProjectType(),
              frame.GetTaskArea() && frame.GetTaskArea()->IsWindowVisible() ? 1 : 0);
  return true;
}
