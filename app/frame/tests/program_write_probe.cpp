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
#include "app/main_app.h"
#include "app/tasks/common_area.h"
#include "browser/collection/collection_container.h"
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
#include "platform/ui/window/window_qt.h"
#include "platform/win/message_box.h"
#include "skin/controls/graph_combo.h"
#include "skin/controls/graph_edit.h"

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

  // The audio CD of the two tones.
  page = OpenWritePage(app, frame, kAudioCdTaskCommand, 33, kBurnKindAudioCd, tones);
  if (!page) {
    std::printf("failed: the audio CD task shows no write page\n");
    return false;
  }
  CBurnProject* project = app.GetBurnManager()->GetBurnProject();
  const int tracks = project && project->GetRootNode() ? project->GetRootNode()->GetChildCount() : -1;
  status = BurnToImage(*page, (folder / "audio").string(), &image);
  std::printf("write road audio page %s tracks %d burn \"%s\" image %s sources %s %s\n",
              page->GetLayout().GetSectionName().c_str(), tracks, status.c_str(), image.c_str(), tones[0].c_str(),
              tones[1].c_str());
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
