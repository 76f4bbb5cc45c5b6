/*
 * Makes three short sound files with ffmpeg, starts the audio CD task through the task area and
 * drops the files on the track list as a drag from the thumbnail view would. It then edits the
 * first title in place, cancels the task from its panel and removes the files. Each step needs the
 * one before it: the drop needs the track list, and the edit needs the dropped rows. Results are
 * printed and not judged here; the probe returns false when a file cannot be made or the track
 * list does not appear.
 */
#include "app/frame/tests/program_audiocd_probe.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <unistd.h>
#include <string>
#include <vector>

#include "app/frame/main_frame.h"
#include "app/frame/tests/driver_settle.h"
#include "app/frame/tests/program_disc_task_steps.h"
#include "app/main_app.h"
#include "app/tasks/common_area.h"
#include "app/tasks/task_area.h"
#include "browser/collection/collection_container.h"
#include "burning/jobs/burn_manager.h"
#include "burning/manager/dialogs/file_info_dlg.h"
#include "burning/manager/dialogs/in_place_edit.h"
#include "burning/manager/views/audio_cd_view.h"
#include "burning/project/burn_node.h"
#include "burning/project/burn_project.h"
#include "platform/ui/transfer/drag_drop_driver.h"
#include "platform/ui/transfer/drop_files.h"
#include "platform/ui/window/window_qt.h"

namespace fs = std::filesystem;

namespace {

// Counts the add-progress dialog's appearances on the screen while files
// are added.
class CAddProgressWatch : public QObject {
 public:
  // A dialog that is hidden and shown again counts twice, so the report reduces the number to 0 or
  // 1.
  int shown = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Widgets' events only: a message posted from another thread is read
    // by its dispatcher first.
    if (!IsWidgetObject(watched)) return false;
    if (event->type() == QEvent::Show) {
      auto* widget = qobject_cast<QWidget*>(watched);
      // Child widgets get Show events too; isWindow leaves the top-level ones, and the cast picks
      // the one dialog class out of them.
      if (widget && widget->isWindow() && dynamic_cast<CFileInfoDlg*>(WindowFromWidget(widget))) ++shown;
    }
    // False passes the event on to its receiver: the watch observes and holds nothing back.
    return false;
  }
};

using disc_task_steps::kAudioCdTaskCommand;

CAudioCDView* FindTrackView(CMainFrame& frame) { return FindShownWindow<CAudioCDView>(frame.GetWidget()); }

// Joins columns 0, 1 and 3 of each row with spaces and the rows with "; ". Column 2 is left out,
// and an empty list gives an empty string.
std::string Rows(CAudioCDView& view) {
  std::string rows;
  for (int row = 0; row < view.GetItemCount(); ++row) {
    rows += (row ? "; " : "") + view.GetItemText(row, 0) + " " + view.GetItemText(row, 1) + " " +
            view.GetItemText(row, 3);
  }
  return rows;
}

}  // namespace

bool ProbeAudioCdTask(CMainApp& app, CMainFrame& frame) {
  auto* area = dynamic_cast<CTaskArea*>(frame.GetTaskArea());
  if (!area || !app.GetBurnManager()) return true;  // no task area or burn manager: nothing to show
  // The process id in the name keeps two drivers running at the same time out of each other's
  // files.
  const fs::path folder = fs::temp_directory_path() / ("corvala_audiocd_probe_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const struct {
    const char* name;
    const char* options;
    int seconds;
  } files[] = {{"first.mp3", "-c:a libmp3lame -b:a 128k", 5}, {"second.mp3", "-c:a libmp3lame -b:a 128k", 7},
               {"third.wav", "-c:a pcm_s16le", 9}};
  std::vector<std::string> paths;
  for (const auto& file : files) {
    const fs::path path = folder / file.name;
    // `-nostdin` keeps ffmpeg off the driver's own input and `-y` overwrites without asking, so
    // the command cannot stop at a question. The lengths of 5, 7 and 9 seconds differ so that rows
    // in the wrong order can be told apart.
    const std::string command = "ffmpeg -nostdin -loglevel error -y -f lavfi -i 'sine=frequency=440:sample_rate=44100:duration=" +
                                std::to_string(file.seconds) + "' -ac 2 " + file.options + " '" + path.string() + "'";
    if (std::system(command.c_str()) != 0) {
      std::printf("failed: audio cd probe could not make %s\n", file.name);
      return false;
    }
    paths.push_back(path.string());
  }

  area->SendMessage(WM_COMMAND, MAKEWPARAM(kAudioCdTaskCommand, 0), 0);
  CCollectionCommonWnd* container = frame.GetCollectionContainer();
  auto* panel = container ? dynamic_cast<CCommonArea*>(container->GetTaskPanel()) : nullptr;
  // Waits for the panel's text as well as the view: the text is kept next as the value before the
  // drop, and an empty one would make the later wait for a change end too early.
  SettleUntil([&] { return FindTrackView(frame) != nullptr && panel && !panel->GetSizeText().empty(); });
  CAudioCDView* view = FindTrackView(frame);
  if (!view || !panel) {
    std::printf("failed: the audio CD task shows no track list\n");
    return false;
  }
  const std::string freeBefore = panel->GetSizeText();

  // Files dragged from the Music module's thumbnail view, which offers
  // them to copy.
  app.SetDragRunning(CMainApp::DragKind::kThumbnailView, true);
  CDragDropDriver driver;
  const std::map<CLIPFORMAT, std::vector<BYTE>> data{{CF_HDROP, BuildDropFiles(paths)}};
  const DWORD over = driver.Enter(view, data, POINT{40, 40}, MK_LBUTTON, DROPEFFECT_COPY);
  CAddProgressWatch progress;
  // A filter on the application sees the events of the widgets in it, so the dialog does not have
  // to exist yet. It is in place for the drop alone.
  qApp->installEventFilter(&progress);
  const DWORD dropped = driver.Drop(POINT{40, 40});
  qApp->removeEventFilter(&progress);
  app.SetDragRunning(CMainApp::DragKind::kThumbnailView, false);
  // The add-progress dialog showed while the files were added and is gone.
  std::printf("audio cd add progress shown %d open %d\n", progress.shown > 0 ? 1 : 0, GetAddProgress() ? 1 : 0);
  SettleUntil([&] { return panel->GetSizeText() != freeBefore; });
  std::printf("audio cd drop over %lu dropped %lu rows %s\n", static_cast<unsigned long>(over),
              static_cast<unsigned long>(dropped), Rows(*view).c_str());
  std::printf("audio cd free before \"%s\" after \"%s\"\n", freeBefore.c_str(), panel->GetSizeText().c_str());

  // The first title edited in place.
  view->SetItemState(-1, 0, LVIS_SELECTED);
  view->SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  if (view->EditSubItem(0, 1, CAudioCDView::kTitleLimit) && view->GetEditor()) {
    view->GetEditor()->SetWindowText("Opening");
    // 0x0D is the Enter key's character, which ends the edit and keeps the new text.
    view->GetEditor()->SendMessage(WM_CHAR, 0x0D, 1);
  }
  CBurnProject* project = app.GetBurnManager()->GetBurnProject();
  // The title is read twice below, from the list and from the project's first node, to show that
  // the edit reached the project. Without a project the kind prints as -1 and the track as empty.
  CBurnNode* root = project ? project->GetRootNode() : nullptr;
  std::printf("audio cd edited \"%s\" track \"%s\" kind %d\n", view->GetItemText(0, 1).c_str(),
              root && root->GetChildCount() > 0 ? root->GetChild(0)->GetName(0).c_str() : "",
              project ? project->GetKind() : -1);

  panel->SendMessage(WM_COMMAND, MAKEWPARAM(ID_TASK_PANEL_CANCEL, BN_CLICKED), 0);
  QApplication::processEvents();
  std::printf("audio cd cancelled type %d\n", app.GetCurrentProjectType());
  std::error_code error;
  // With the error code a folder that cannot be removed raises no exception and does not change
  // the probe's result.
  fs::remove_all(folder, error);
  return true;
}
