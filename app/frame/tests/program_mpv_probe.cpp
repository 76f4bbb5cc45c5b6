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

namespace {

constexpr UINT kMpvTaskCommand = 2106;

CBurnManagerWnd* FindBurnManager(CMainFrame& frame) {
  return FindShownWindow<CBurnManagerWnd>(frame.GetWidget());
}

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
  CDragDropDriver driver;
  const std::map<CLIPFORMAT, std::vector<BYTE>> data{{CF_HDROP, BuildDropFiles(paths)}};
  const DWORD over = driver.Enter(view, data, POINT{40, 40});
  driver.Drop(POINT{40, 40});
  return over;
}

}  // namespace

bool ProbeMpvTask(CMainApp& app, CMainFrame& frame) {
  auto* area = dynamic_cast<CTaskArea*>(frame.GetTaskArea());
  if (!area || !app.GetBurnManager()) return true;  // no task area or burn manager: nothing to show
  const fs::path folder = fs::temp_directory_path() / ("corvala_mpv_probe_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const std::string song = (folder / "song.mp3").string();
  const std::string command =
      "ffmpeg -nostdin -loglevel error -y -f lavfi -i 'sine=frequency=440:sample_rate=44100:duration=3' -ac 2 "
      "-c:a libmp3lame -b:a 128k '" + song + "'";
  if (std::system(command.c_str()) != 0) {
    std::printf("failed: mpv probe could not make song.mp3\n");
    return false;
  }
  const std::string notes = (folder / "notes.log").string();
  std::ofstream(notes) << "notes\n";
  std::vector<std::string> pictures;
  for (const char* name : {"beach.jpg", "hills.jpg"}) {
    pictures.push_back((folder / name).string());
    std::ofstream(pictures.back(), std::ios::binary) << std::string("\xFF\xD8\xFF\xE0", 4) << std::string(3000, 'p');
  }

  // The music category shows the Music module for songs to drag; the
  // module the probe found is shown again at its end, as the roads after
  // it expect.
  const int moduleBefore = app.GetCurrentModule();
  area->SendMessage(WM_COMMAND, MAKEWPARAM(kMpvTaskCommand, 0), 0);
  SettleUntil([&] {
    CBurnManagerWnd* shown = FindBurnManager(frame);
    return shown && shown->GetProjectCode() == 195 && shown->GetProject() &&
           shown->GetProject()->GetKind() == kBurnKindMpv;
  });
  CBurnManagerWnd* wnd = FindBurnManager(frame);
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
  int pictureAnswers = 0;
  if (CCollectionManager* collection = app.GetCollectionManager()) {
    for (const std::string& picture : pictures) {
      CCollectionItem item;
      item.SetPath(picture);
      item.kind = kCollectionKindPicture;
      pictureAnswers += collection->GetFirstList().Append(item, false);
    }
  }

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

  if (CCollectionCommonWnd* container = frame.GetCollectionContainer()) {
    if (auto* panel = dynamic_cast<CCommonArea*>(container->GetTaskPanel())) {
      panel->SendMessage(WM_COMMAND, MAKEWPARAM(ID_TASK_PANEL_CANCEL, BN_CLICKED), 0);
    }
  }
  QApplication::processEvents();
  std::printf("mpv cancelled type %d\n", app.GetCurrentProjectType());
  if (moduleBefore >= 0 && app.GetCurrentModule() != moduleBefore) {
    const UINT command = ID_MODULE_PHOTO + static_cast<UINT>(moduleBefore);
    CGraphButton* button = frame.GetModuleButton(command);
    frame.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(command), BN_CLICKED),
                      reinterpret_cast<LPARAM>(button != nullptr ? button->GetSafeHwnd() : nullptr));
    QApplication::processEvents();
  }
  std::error_code error;
  fs::remove_all(folder, error);
  return true;
}
