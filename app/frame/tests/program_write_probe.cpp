#include "app/frame/tests/program_write_probe.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "app/frame/main_frame.h"
#include "app/frame/tests/driver_settle.h"
#include "app/frame/tests/program_disc_task_steps.h"
#include "app/frame/library_right_pane.h"
#include "app/frame/module_container.h"
#include "app/main_app.h"
#include "app/tasks/common_area.h"
#include "browser/collection/collection_container.h"
#include "browser/thumbs/media_item_list.h"
#include "browser/pane/media_pane.h"
#include "browser/thumbs/thumbnail_cell.h"
#include "browser/thumbs/thumbnail_view.h"
#include "import/detect/media_detect_manager.h"
#include "import/files/file_importer.h"
#include "library/media_library.h"
#include "burning/jobs/burn_manager.h"
#include "burning/manager/output/burning_status_dlg.h"
#include "burning/manager/output/write_option_ctrl.h"
#include "burning/manager/views/audio_cd_view.h"
#include "burning/manager/views/data_cd_view.h"
#include "burning/pages/file_date_page.h"
#include "burning/pages/file_system_page.h"
#include "burning/pages/write_pages.h"
#include "burning/project/burn_node.h"
#include "burning/project/burn_project.h"
#include "platform/ui/controls/date_time_picker.h"
#include "platform/ui/transfer/drag_drop_driver.h"
#include "platform/ui/window/window_qt.h"
#include "platform/win/message_box.h"
#include "skin/controls/graph_combo.h"
#include "skin/controls/graph_edit.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/graph_layout.h"
#include "testing/ui/real_mouse.h"

namespace fs = std::filesystem;

namespace {

using disc_task_steps::kAudioCdTaskCommand;
using disc_task_steps::kDataTaskCommand;
using disc_task_steps::kMp3TaskCommand;

bool MakeTone(const fs::path& path, int seconds, const char* codec) {
  const std::string command = "ffmpeg -nostdin -loglevel error -y -f lavfi -i 'sine=frequency=" +
                              std::to_string(300 + 100 * seconds) + ":sample_rate=44100:duration=" +
                              std::to_string(seconds) + "' -ac 2 " + codec + " '" + path.string() + "'";
  return std::system(command.c_str()) == 0;
}

// Starts the task and drops the files on the view its burn manager window
// shows; the write page the panel's OK opens (null when none).
CWritePage* OpenWritePage(CMainApp& app, CMainFrame& frame, UINT command, int type, int kind, const std::vector<std::string>& files) {
  CBurnManagerWnd* manager = disc_task_steps::StartTask(frame, command, type, kind);
  if (!manager) return nullptr;
  CWindow* view = type == 33 ? static_cast<CWindow*>(FindShownWindow<CAudioCDView>(frame.GetWidget()))
                             : static_cast<CWindow*>(FindShownWindow<CDataCDView>(frame.GetWidget()));
  if (!view) return nullptr;
  // The files come as a drag from the library's view.
  app.SetDragRunning(CMainApp::DragKind::kThumbnailView, true);
  disc_task_steps::DropFiles(view, files);
  app.SetDragRunning(CMainApp::DragKind::kThumbnailView, false);
  QApplication::processEvents();
  CCollectionCommonWnd* container = frame.GetCollectionContainer();
  auto* panel = container ? dynamic_cast<CCommonArea*>(container->GetTaskPanel()) : nullptr;
  if (!panel) return nullptr;
  panel->OnOK();
  QApplication::processEvents();
  return dynamic_cast<CWritePage*>(CWindow::FromHandle(panel->GetCurrentTaskPage()));
}

// The audio CD filled from the library as a user fills it: the files
// imported into the library, the Music module shown, the audio CD task
// started; the first of the two files dragged from the Music module's
// thumbnail view onto the track list, the second clicked there and added
// with the title bar's Add File button, clicked. Prints "write road audio library ..."
// with the rows after each; the write page the panel's OK opens (null when
// a step cannot run, with a "failed:" line).
CWritePage* OpenAudioCdFromLibrary(CMainApp& app, CMainFrame& frame, const std::vector<std::string>& files) {
  CMediaLibrary* library = app.GetMediaLibrary();
  if (!library || files.size() != 2) return nullptr;
  frame.OnDropFiles(files);
  // Until the library holds both (a later sitting finds them there already).
  SettleUntil(
      [&] {
        CMediaDetectManager* detect = app.GetMediaDetectManager();
        for (const std::string& file : files) {
          if (library->FindMedia(file) < 0) return false;
        }
        return detect && !detect->HasWorkers() && !frame.GetFileImporter().IsScanActive();
      },
      60000);
  CGraphButton* music = frame.GetModuleButton(ID_MODULE_MUSIC);
  frame.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ID_MODULE_MUSIC), BN_CLICKED),
                    reinterpret_cast<LPARAM>(music ? music->GetSafeHwnd() : nullptr));
  CBurnManagerWnd* manager = disc_task_steps::StartTask(frame, kAudioCdTaskCommand, 33, kBurnKindAudioCd);
  CAudioCDView* tracks = manager ? FindShownWindow<CAudioCDView>(frame.GetWidget()) : nullptr;
  CModuleContainer* modules = frame.GetModuleContainer();
  auto* right = modules ? dynamic_cast<CLibraryRightPane*>(modules->GetPane(ModulePaneId::kLibraryRight)) : nullptr;
  CMediaPane* pane = right ? right->GetMediaPane() : nullptr;
  CThumbnailView* view = pane ? pane->GetThumbnailView() : nullptr;
  CMediaItemList* items = pane ? pane->GetItemList() : nullptr;
  if (!tracks || !view || !items) {
    std::printf("failed: the audio CD task shows no track list beside the Music module's view\n");
    return nullptr;
  }
  SettleUntil([&] { return view->GetVisibleCells().size() >= files.size(); }, 10000);
  // The cell showing a file, null when none does.
  const auto cellOf = [&](const std::string& file) -> CMediaThumbnailCell* {
    for (CMediaThumbnailCell* cell : view->GetVisibleCells()) {
      std::string path;
      if (library->GetMediaPathAndKind(cell->GetMediaId(), &path, nullptr) >= 0 && path == file) return cell;
    }
    return nullptr;
  };
  // The cell showing a file wholly inside the view, the view scrolled down
  // from its top a line at a time, as its scroll bar's arrow does, until it
  // is: the view lays out a row beyond its page, and a click there lands on
  // whatever lies below the view (the audio bar, whose buttons move the
  // selection). Null when no position shows it.
  const auto shownCellOf = [&](const std::string& file) -> CMediaThumbnailCell* {
    RECT client{};
    view->GetClientRect(&client);
    view->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_TOP, 0), 0);
    QApplication::processEvents();
    for (int line = 0; line < 256; ++line) {
      if (CMediaThumbnailCell* cell = cellOf(file)) {
        const RECT box = cell->GetThumbnailRect(false);
        if (box.top >= client.top && box.bottom <= client.bottom) return cell;
      }
      const int before = view->GetVerticalPosition();
      view->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), 0);
      QApplication::processEvents();
      if (view->GetVerticalPosition() == before) break;
    }
    return nullptr;
  };
  CMediaThumbnailCell* first = shownCellOf(files[0]);
  if (!first) {
    std::printf("failed: the Music module shows no cell of %s\n", files[0].c_str());
    return nullptr;
  }
  // The thumbnail clicked, then dragged.
  const RECT cell = first->GetThumbnailRect(false);
  ClickWidgetAt(*view->GetWidget(), QPoint((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2));
  QApplication::processEvents();
  RECT target{};
  tracks->GetClientRect(&target);
  const POINT at{target.right / 2, target.bottom / 2};
  {
    CDragDropDriver drags;
    drags.SetScript({{CDragDropDriver::StepKind::kEnter, tracks, at}, {CDragDropDriver::StepKind::kDrop, nullptr, at}});
    view->BeginDrag((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
    QApplication::processEvents();
    std::printf("write road audio library drag allowed %lu rows %d\n", static_cast<unsigned long>(drags.GetLastAllowed()),
                tracks->GetItemCount());
  }
  // The second one clicked in the view, then Add File clicked.
  if (CMediaThumbnailCell* second = shownCellOf(files[1])) {
    const RECT box = second->GetThumbnailRect(false);
    ClickWidgetAt(*view->GetWidget(), QPoint((box.left + box.right) / 2, (box.top + box.bottom) / 2));
    QApplication::processEvents();
  }
  std::printf("write road audio library selected %d\n", items->CountSelected());
  CCollectionCommonWnd* container = frame.GetCollectionContainer();
  CWindow* add = container && container->GetTitleBar() ? container->GetTitleBar()->GetLayout().FindButton("AddFile")
                                                       : nullptr;
  const bool clicked = add && add->IsWindowEnabled() && ClickWidgetCentre(*add->GetWidget());
  SettleUntil([&] { return tracks->GetItemCount() >= 2; }, 10000);
  std::printf("write road audio library add clicked %d rows %d\n", clicked ? 1 : 0, tracks->GetItemCount());
  auto* panel = container ? dynamic_cast<CCommonArea*>(container->GetTaskPanel()) : nullptr;
  if (!panel) return nullptr;
  panel->OnOK();
  QApplication::processEvents();
  return dynamic_cast<CWritePage*>(CWindow::FromHandle(panel->GetCurrentTaskPage()));
}

// Chooses the recorder whose entry starts with `name` in the page's
// recorder combo, as a user does; false when there is none.
bool ChooseRecorder(CWritePage& page, const std::string& name) {
  CGraphCombo* recorders = page.GetCombo(2);
  for (int i = 0; recorders && i < recorders->GetCount(); ++i) {
    if (recorders->GetLBText(i).rfind(name, 0) != 0) continue;
    recorders->SetCurSel(i);
    page.SendMessage(WM_COMMAND, MAKEWPARAM(page.GetKind().recorderCombo, CBN_SELCHANGE), 0);
    return true;
  }
  return false;
}

// Presses Burn: every box answered (No to questions), the status dialog
// closed once it ended; a modal window still open after a generous bound
// is closed so that the probe fails instead of hanging. The status at the
// end ("Finished"), else the boxes shown.
std::string PressBurn(CWritePage& page) {
  std::string status;
  std::vector<std::string> boxes;
  QObject alive;
  MessageBoxHandler previous = SetMessageBoxHandler([&](HWND, const std::string& text, const std::string&, UINT type) {
    boxes.push_back(text);
    if ((type & MB_YESNO) == MB_YESNO) return IDNO;
    QTimer::singleShot(0, &alive, [&status] {
      auto* dialog = dynamic_cast<CBurningStatusDlg*>(WindowFromWidget(QApplication::activeModalWidget()));
      if (!dialog) return;
      status = dialog->GetResultText();
      dialog->PostMessage(WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
    });
    return IDOK;
  });
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [&boxes] {
    boxes.push_back("timed out");
    for (int i = 0; i < 8 && QApplication::activeModalWidget(); ++i) QApplication::activeModalWidget()->close();
  });
  watchdog.start(60000);
  page.SendMessage(WM_COMMAND, MAKEWPARAM(page.GetKind().output, 0), 0);
  watchdog.stop();
  SetMessageBoxHandler(previous);
  if (status.empty()) {
    for (const std::string& box : boxes) status += "box: " + box + "; ";
  }
  return status;
}

// Burn on the image recorder to `image` plus the extension the file
// dialog offers (iso or cue), typed into the dialog.
std::string BurnToImage(CWritePage& page, const std::string& image, std::string* written) {
  CWriteOptionCtrl* options = page.GetWriteOptionCtrl();
  if (!options || !ChooseRecorder(page, "Image Recorder")) return "no image recorder";
  options->SetImageFileChooser([image, written](const std::string&, const std::string&, const std::string& extension,
                                               std::string* out) {
    *out = image + "." + extension;
    *written = *out;
    return true;
  });
  return PressBurn(page);
}

// Burn on a pseudo-drive (a libburn stdio: drive) of that letter; empty
// when there is no such drive.
std::string BurnToDrive(CWritePage& page, const std::string& letter) {
  if (!ChooseRecorder(page, letter)) return {};
  return PressBurn(page);
}

// Cancel on the write page: the task ends once the command has returned.
int CancelFromPage(CMainApp& app, CWritePage& page) {
  page.SendMessage(WM_COMMAND, MAKEWPARAM(page.GetKind().cancel, 0), 0);
  SettleUntil([&] { return app.GetCurrentProjectType() == -1; });
  return app.GetCurrentProjectType();
}

}  // namespace

bool ProbeWriteRoad(CMainApp& app, CMainFrame& frame, const std::string& folderName) {
  if (!app.GetBurnManager() || folderName.empty()) return true;
  const fs::path folder(folderName);
  const fs::path source = folder / "source";
  fs::create_directories(source / "Photos");
  std::ofstream(source / "notes.txt") << "written by the write page road\n";
  std::ofstream(source / "Photos" / "a_rather_long_name.jpg", std::ios::binary) << std::string(40000, 'p');
  std::vector<std::string> tones;
  for (int seconds : {3, 4}) {
    const fs::path tone = folder / ("tone" + std::to_string(seconds) + ".mp3");
    if (!MakeTone(tone, seconds, "-c:a libmp3lame -b:a 128k")) {
      std::printf("failed: the write road could not make %s\n", tone.string().c_str());
      return false;
    }
    tones.push_back(tone.string());
  }

  // The data disc: ISO 9660 only, a label, a specified date.
  CWritePage* page = OpenWritePage(app, frame, kDataTaskCommand, 37, kBurnKindData, {source.string()});
  if (!page || !page->GetFileSystemPage() || !page->GetDatePage()) {
    std::printf("failed: the data task shows no write page\n");
    return false;
  }
  CFileSystemPage* fileSystem = page->GetFileSystemPage();
  fileSystem->GetLabelEdit()->SetText("ROAD_DATA");
  fileSystem->SendMessage(WM_COMMAND, MAKEWPARAM(fileSystem->GetIds().joliet, 0), 0);
  CFileDatePage* date = page->GetDatePage();
  date->SendMessage(WM_COMMAND, MAKEWPARAM(date->GetIds().specified, 0), 0);
  SYSTEMTIME when{};
  when.wYear = 2005;
  when.wMonth = 6;
  when.wDay = 30;
  when.wHour = 14;
  when.wMinute = 5;
  when.wSecond = 9;
  date->GetDatePicker()->SetTime(when);
  date->GetTimePicker()->SetTime(when);
  std::string image;
  std::string status = BurnToImage(*page, (folder / "data").string(), &image);
  std::printf("write road data page %s burn \"%s\" image %s\n", page->GetLayout().GetSectionName().c_str(),
              status.c_str(), image.c_str());
  if (const char* disc = std::getenv("CORVALA_WRITE_ROAD_DATA_DISC")) {
    std::printf("write road data drive burn \"%s\" disc %s\n", BurnToDrive(*page, "Z:").c_str(), disc);
  }
  std::printf("write road data cancelled type %d\n", CancelFromPage(app, *page));

  // The MP3 disc of MP3 files.
  page = OpenWritePage(app, frame, kMp3TaskCommand, 34, kBurnKindMp3, tones);
  if (!page) {
    std::printf("failed: the MP3 task shows no write page\n");
    return false;
  }
  status = BurnToImage(*page, (folder / "mp3").string(), &image);
  std::printf("write road mp3 page %s burn \"%s\" image %s\n", page->GetLayout().GetSectionName().c_str(),
              status.c_str(), image.c_str());
  if (const char* disc = std::getenv("CORVALA_WRITE_ROAD_MP3_DISC")) {
    std::printf("write road mp3 drive burn \"%s\" disc %s\n", BurnToDrive(*page, "Y:").c_str(), disc);
  }
  std::printf("write road mp3 cancelled type %d\n", CancelFromPage(app, *page));

  // The audio CD of a 48 kHz stereo MP3 (a film's sound) and a
  // 22,050 Hz mono WAV (a voice recording), filled from the library.
  const fs::path film = folder / "film48k.mp3";
  const fs::path voice = folder / "voice22k.wav";
  const std::string makeFilm = "ffmpeg -nostdin -loglevel error -y -f lavfi -i 'sine=frequency=1000:sample_rate=48000:"
                               "duration=3' -ac 2 -c:a libmp3lame -b:a 192k '" + film.string() + "'";
  const std::string makeVoice = "ffmpeg -nostdin -loglevel error -y -f lavfi -i 'sine=frequency=440:sample_rate=22050:"
                                "duration=2' -ac 1 -c:a pcm_s16le '" + voice.string() + "'";
  if (std::system(makeFilm.c_str()) != 0 || std::system(makeVoice.c_str()) != 0) {
    std::printf("failed: the write road could not make the audio CD's sources\n");
    return false;
  }
  page = OpenAudioCdFromLibrary(app, frame, {film.string(), voice.string()});
  if (!page) {
    std::printf("failed: the audio CD task shows no write page\n");
    return false;
  }
  CBurnProject* project = app.GetBurnManager()->GetBurnProject();
  const int tracks = project && project->GetRootNode() ? project->GetRootNode()->GetChildCount() : -1;
  status = BurnToImage(*page, (folder / "audio").string(), &image);
  std::printf("write road audio page %s tracks %d burn \"%s\" image %s sources %s %s\n",
              page->GetLayout().GetSectionName().c_str(), tracks, status.c_str(), image.c_str(), film.string().c_str(),
              voice.string().c_str());
  if (const char* disc = std::getenv("CORVALA_WRITE_ROAD_AUDIO_DISC")) {
    // As far as the engine writes audio to a stdio: drive; a refusal
    // leaves the project as it was.
    status = BurnToDrive(*page, "X:");
    const int after = project && project->GetRootNode() ? project->GetRootNode()->GetChildCount() : -1;
    std::printf("write road audio drive burn \"%s\" tracks after %d disc %s\n", status.c_str(), after, disc);
  }
  std::printf("write road audio cancelled type %d\n", CancelFromPage(app, *page));
  return true;
}
