#include "app/frame/tests/program_highmat_probe.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/frame/main_frame.h"
#include "app/frame/tests/driver_settle.h"
#include "app/frame/tests/program_disc_task_steps.h"
#include "app/main_app.h"
#include "app/tasks/common_area.h"
#include "app/tasks/task_area.h"
#include "browser/collection/collection_container.h"
#include "browser/collection/collection_item.h"
#include "browser/collection/collection_list.h"
#include "browser/collection/collection_manager.h"
#include "burning/burn_services.h"
#include "burning/jobs/burn_manager.h"
#include "burning/manager/views/burn_manager_wnd.h"
#include "burning/manager/views/directory_tree.h"
#include "burning/manager/views/highmat_music_view.h"
#include "burning/project/burn_project.h"
#include "burning/project/highmat_document.h"
#include "platform/ui/transfer/drag_drop_driver.h"
#include "platform/ui/transfer/drop_files.h"
#include "skin/pages/graph_button.h"
#include "platform/ui/window/window_qt.h"

namespace fs = std::filesystem;
namespace steps = disc_task_steps;

namespace {

constexpr UINT kHighMatTaskCommand = 2107;

std::string Names(CHighMATMusicView& view) {
  std::string names;
  for (int row = 0; row < view.GetItemCount(); ++row) names += (row ? "; " : "") + view.GetItemText(row, 0);
  return names;
}

// Drops `paths` on the music view of category 3; the answer of the drag-over.
DWORD DropOnMusic(CBurnManagerWnd& wnd, const std::vector<std::string>& paths) {
  wnd.GetTree().SelectCategory(3);
  CHighMATMusicView* view = &wnd.GetHighMatMusicView();
  if (wnd.GetShownView() != view) return 0xFFFF;
  return steps::DropFiles(view, paths);
}

}  // namespace

bool ProbeHighMatTask(CMainApp& app, CMainFrame& frame) {
  if (!frame.GetTaskArea() || !app.GetBurnManager()) return true;  // no task area or burn manager: nothing to show
  const fs::path folder = fs::temp_directory_path() / ("corvala_highmat_probe_" + std::to_string(::getpid()));
  std::string song;
  std::vector<std::string> pictures;
  if (!steps::MakeMedia(folder, "highmat", &song, &pictures)) return false;

  // The music category shows the Music module for songs to drag; the
  // module the probe found is shown again at its end, as the roads after
  // it expect.
  const int moduleBefore = app.GetCurrentModule();
  CBurnManagerWnd* wnd = steps::StartTask(frame, kHighMatTaskCommand, 196, kBurnKindHighMat);
  CBurnProject* project = wnd ? wnd->GetProject() : nullptr;
  auto* document = project ? dynamic_cast<CHighMATDocument*>(project->GetHighMatDocument()) : nullptr;
  if (!wnd || !document) {
    std::printf("failed: the HighMAT task shows no burn manager window (%d) or document (project kind %d, type %d)\n",
                wnd ? 1 : 0, project ? project->GetKind() : -1, app.GetCurrentProjectType());
    return false;
  }
  std::printf("highmat task code %d kind %d categories %d writer %d\n", wnd->GetProjectCode(), project->GetKind(),
              wnd->GetTree().IsCategoryMode() ? 1 : 0, document->GetWriter() ? 1 : 0);

  // Pictures appended to the collection's list, which adds them to the
  // project's document through the program's disc document (photos).
  const int pictureAnswers = steps::AppendPictures(app, pictures);

  // The song dragged from the library's thumbnail view onto the music view.
  app.SetDragRunning(CMainApp::DragKind::kThumbnailView, true);
  const DWORD musicOver = DropOnMusic(*wnd, {song});
  app.SetDragRunning(CMainApp::DragKind::kThumbnailView, false);
  SettleUntil([&] { return document->GetFileCount() >= 3; });

  wnd->GetTree().SelectCategory(3);
  std::printf("highmat music over %lu rows %s\n", static_cast<unsigned long>(musicOver),
              Names(wnd->GetHighMatMusicView()).c_str());
  std::printf("highmat pictures %d audio %u files %d size %llu\n", pictureAnswers,
              document->GetCount(kHighMatAudio), document->GetFileCount(),
              static_cast<unsigned long long>(document->GetSize()));
  // Checked after the window is left as the roads after the probe expect.
  const bool filled = document->GetCount(kHighMatAudio) == 1 && document->GetCount(kHighMatPicture) == 2;
  if (!filled) {
    std::printf("failed: the HighMAT document holds %u pictures and %u songs\n", document->GetCount(kHighMatPicture),
                document->GetCount(kHighMatAudio));
  }

  std::printf("highmat cancelled type %d\n", steps::CancelTask(app, frame, moduleBefore));
  std::error_code error;
  fs::remove_all(folder, error);
  return filled;
}
