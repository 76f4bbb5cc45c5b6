#include "app/frame/tests/program_mpv_probe.h"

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
#include "burning/manager/views/mpv_views.h"
#include "burning/project/burn_project.h"
#include "burning/project/mpv_document.h"
#include "platform/ui/transfer/drag_drop_driver.h"
#include "platform/ui/transfer/drop_files.h"
#include "skin/pages/graph_button.h"
#include "platform/ui/window/window_qt.h"

namespace fs = std::filesystem;
namespace steps = disc_task_steps;

namespace {

constexpr UINT kMpvTaskCommand = 2106;

std::string Names(CMpvBaseView& view) {
  std::string names;
  for (int row = 0; row < view.GetItemCount(); ++row) names += (row ? "; " : "") + view.GetItemText(row, 0);
  return names;
}

// Drops `paths` on the view shown for `category`; the answer of the drag-over.
DWORD DropOnCategory(CBurnManagerWnd& wnd, int category, const std::vector<std::string>& paths) {
  wnd.GetTree().SelectCategory(category);
  CMpvBaseView* view = wnd.GetMpvViews().ViewOf(category);
  if (!view || wnd.GetShownView() != view) return 0xFFFF;
  return steps::DropFiles(view, paths);
}

}  // namespace

bool ProbeMpvTask(CMainApp& app, CMainFrame& frame) {
  if (!frame.GetTaskArea() || !app.GetBurnManager()) return true;  // no task area or burn manager: nothing to show
  const fs::path folder = fs::temp_directory_path() / ("corvala_mpv_probe_" + std::to_string(::getpid()));
  std::string song;
  std::vector<std::string> pictures;
  if (!steps::MakeMedia(folder, "mpv", &song, &pictures)) return false;
  const std::string notes = (folder / "notes.log").string();
  std::ofstream(notes) << "notes\n";

  // The music category shows the Music module for songs to drag; the
  // module the probe found is shown again at its end, as the roads after
  // it expect.
  const int moduleBefore = app.GetCurrentModule();
  CBurnManagerWnd* wnd = steps::StartTask(frame, kMpvTaskCommand, 195, kBurnKindMpv);
  CBurnProject* project = wnd ? wnd->GetProject() : nullptr;
  auto* document = project ? dynamic_cast<CMpvDocument*>(project->GetMpvDocument()) : nullptr;
  if (!wnd || !document) {
    std::printf("failed: the MPV task shows no burn manager window (%d) or document (project kind %d, type %d)\n",
                wnd ? 1 : 0, project ? project->GetKind() : -1, app.GetCurrentProjectType());
    return false;
  }
  std::printf("mpv task code %d kind %d categories %d writer %d\n", wnd->GetProjectCode(), project->GetKind(),
              wnd->GetTree().IsCategoryMode() ? 1 : 0, document->GetWriter() ? 1 : 0);

  // Pictures appended to the collection's list, which adds them to the
  // project's document through the program's disc document (photos).
  const int pictureAnswers = steps::AppendPictures(app, pictures);

  // The song dragged from the library's thumbnail view onto the music view.
  app.SetDragRunning(CMainApp::DragKind::kThumbnailView, true);
  const DWORD musicOver = DropOnCategory(*wnd, 3, {song});
  app.SetDragRunning(CMainApp::DragKind::kThumbnailView, false);
  // The text file from the file manager onto the data view.
  const DWORD dataOver = DropOnCategory(*wnd, 5, {notes});
  SettleUntil([&] { return document->GetFileCount() >= 4; });

  wnd->GetTree().SelectCategory(3);
  std::printf("mpv music over %lu rows %s\n", static_cast<unsigned long>(musicOver),
              Names(wnd->GetMpvViews().Music()).c_str());
  wnd->GetTree().SelectCategory(5);
  std::printf("mpv data over %lu rows %s\n", static_cast<unsigned long>(dataOver),
              Names(wnd->GetMpvViews().Data()).c_str());
  std::printf("mpv pictures %d files %d size %llu\n", pictureAnswers, document->GetFileCount(),
              static_cast<unsigned long long>(document->GetSize()));

  std::printf("mpv cancelled type %d\n", steps::CancelTask(app, frame, moduleBefore));
  std::error_code error;
  fs::remove_all(folder, error);
  return true;
}
