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

namespace {

constexpr UINT kHighMatTaskCommand = 2107;

CBurnManagerWnd* FindBurnManager(CMainFrame& frame) {
  if (!frame.GetWidget()) return nullptr;
  for (QWidget* widget : frame.GetWidget()->findChildren<QWidget*>()) {
    if (auto* wnd = dynamic_cast<CBurnManagerWnd*>(WindowFromWidget(widget)); wnd && wnd->IsWindowVisible()) {
      return wnd;
    }
  }
  return nullptr;
}

template <class Done>
void Settle(Done done) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < 5000) {
    QTimer::singleShot(20, [] {});
    QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
}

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
  CDragDropDriver driver;
  const std::map<CLIPFORMAT, std::vector<BYTE>> data{{CF_HDROP, BuildDropFiles(paths)}};
  const DWORD over = driver.Enter(view, data, POINT{40, 40});
  driver.Drop(POINT{40, 40});
  return over;
}

}  // namespace

bool ProbeHighMatTask(CMainApp& app, CMainFrame& frame) {
  auto* area = dynamic_cast<CTaskArea*>(frame.GetTaskArea());
  if (!area || !app.GetBurnManager()) return true;  // no task area or burn manager: nothing to show
  const fs::path folder = fs::temp_directory_path() / ("corvala_highmat_probe_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const std::string song = (folder / "song.mp3").string();
  const std::string command =
      "ffmpeg -nostdin -loglevel error -y -f lavfi -i 'sine=frequency=440:sample_rate=44100:duration=3' -ac 2 "
      "-c:a libmp3lame -b:a 128k '" + song + "'";
  if (std::system(command.c_str()) != 0) {
    std::printf("failed: highmat probe could not make song.mp3\n");
    return false;
  }
  std::vector<std::string> pictures;
  for (const char* name : {"beach.jpg", "hills.jpg"}) {
    pictures.push_back((folder / name).string());
    std::ofstream(pictures.back(), std::ios::binary) << std::string("\xFF\xD8\xFF\xE0", 4) << std::string(3000, 'p');
  }

  // The music category shows the Music module for songs to drag; the
  // module the probe found is shown again at its end, as the roads after
  // it expect.
  const int moduleBefore = app.GetCurrentModule();
  area->SendMessage(WM_COMMAND, MAKEWPARAM(kHighMatTaskCommand, 0), 0);
  Settle([&] {
    CBurnManagerWnd* shown = FindBurnManager(frame);
    return shown && shown->GetProjectCode() == 196 && shown->GetProject() &&
           shown->GetProject()->GetKind() == kBurnKindHighMat;
  });
  CBurnManagerWnd* wnd = FindBurnManager(frame);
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
  const DWORD musicOver = DropOnMusic(*wnd, {song});
  app.SetDragRunning(CMainApp::DragKind::kThumbnailView, false);
  Settle([&] { return document->GetFileCount() >= 3; });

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

  if (CCollectionCommonWnd* container = frame.GetCollectionContainer()) {
    if (auto* panel = dynamic_cast<CCommonArea*>(container->GetTaskPanel())) {
      panel->SendMessage(WM_COMMAND, MAKEWPARAM(ID_TASK_PANEL_CANCEL, BN_CLICKED), 0);
    }
  }
  QApplication::processEvents();
  std::printf("highmat cancelled type %d\n", app.GetCurrentProjectType());
  if (moduleBefore >= 0 && app.GetCurrentModule() != moduleBefore) {
    const UINT command = ID_MODULE_PHOTO + static_cast<UINT>(moduleBefore);
    CGraphButton* button = frame.GetModuleButton(command);
    frame.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(command), BN_CLICKED),
                      reinterpret_cast<LPARAM>(button != nullptr ? button->GetSafeHwnd() : nullptr));
    QApplication::processEvents();
  }
  std::error_code error;
  fs::remove_all(folder, error);
  return filled;
}
