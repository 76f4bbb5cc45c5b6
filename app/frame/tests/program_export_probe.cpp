/*
 * Drives the export tasks inside the running program and prints what each one gave. Sample media
 * is made with ffmpeg and added to the library, and the ids gained there feed two backups and a
 * mailing; the optional sharing step works from the file paths instead. A task is started by a
 * command to the task area, and its OK is pressed through a helper that answers the modal dialog
 * from a timer, because the press blocks meanwhile. The steps run in sequence, and each waits for
 * the project type to return to -1 before the next begins.
 */
#include "app/frame/tests/program_export_probe.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "app/frame/main_frame.h"
#include "app/frame/tests/driver_settle.h"
#include "app/main_app.h"
#include "app/tasks/common_area.h"
#include "app/tasks/task_area.h"
#include "app/tasks/task_groups.h"
#include "browser/collection/collection_container.h"
#include "browser/collection/collection_item.h"
#include "browser/collection/collection_list.h"
#include "browser/collection/collection_manager.h"
#include "burning/manager/views/directory_tree.h"
#include "export/backup/dlg_back_up.h"
#include "export/backup/export_bk_wnd.h"
#include "export/sharing/photo_share.h"
#include "export/sharing/send_mail_option_dlg.h"
#include "library/media_library.h"
#include "platform/registry/registry.h"
#include "platform/shell/shell_launcher.h"
#include "platform/ui/window/window_qt.h"
#include "platform/win/message_box.h"
#include "skin/controls/graph_combo.h"
#include "testing/recording_launcher.h"

namespace fs = std::filesystem;

namespace {

constexpr UINT kExportTaskCommand = 2133;

bool Ffmpeg(const std::string& args, const fs::path& out) {
  // With -y a file left by an earlier run is overwritten, and -nostdin keeps ffmpeg from waiting
  // on the terminal. The quotes hold a path with spaces together in the shell.
  const std::string command = "ffmpeg -nostdin -loglevel error -y " + args + " '" + out.string() + "'";
  return std::system(command.c_str()) == 0;
}

void StartTask(CMainFrame& frame, UINT command) {
  // The high word 0 is the notification code of a plain click. If the task area is of another
  // class nothing is sent, and callers notice because the expected state never comes.
  if (auto* area = dynamic_cast<CTaskArea*>(frame.GetTaskArea())) area->SendMessage(WM_COMMAND, MAKEWPARAM(command, 0), 0);
}

CCommonArea* Panel(CMainFrame& frame) {
  CCollectionCommonWnd* container = frame.GetCollectionContainer();
  return container ? dynamic_cast<CCommonArea*>(container->GetTaskPanel()) : nullptr;
}

// The export window of the task `type`, shown; null when none shows.
CExportBkWnd* StartExportTask(CMainApp& app, CMainFrame& frame, UINT command, int type) {
  StartTask(frame, command);
  CExportBkWnd* window = nullptr;
  // The tree's root is awaited along with the window and the project type, because AddOnTab walks
  // the root's children.
  SettleUntil([&] {
    window = FindShownWindow<CExportBkWnd>(frame.GetWidget());
    return window && app.GetCurrentProjectType() == type && window->GetTree()->GetRootItem();
  });
  return window && app.GetCurrentProjectType() == type ? window : nullptr;
}

// Chooses the tab in the window's tree, as a click does, and adds the
// media there.
bool AddOnTab(CExportBkWnd& window, int tab, const std::vector<std::int32_t>& ids) {
  CDirectoryTree& tree = *window.GetTree();
  // Only the root's direct children are searched; the data of each holds its tab number.
  for (HTREEITEM item = tree.GetChildItem(tree.GetRootItem()); item; item = tree.GetNextSiblingItem(item)) {
    if (static_cast<int>(tree.GetItemData(item)) == tab) tree.SelectItem(item);
  }
  // Media must not be added until the window has followed the selection. A tab missing from the
  // tree also ends here with false, unless it is already the current one.
  if (!SettleUntil([&] { return window.GetCurrentTab() == tab; })) return false;
  std::vector<std::int32_t> media = ids;
  // AddItems is given a list that starts with its own length: ids {7, 9} are passed as {2, 7, 9}.
  media.insert(media.begin(), static_cast<std::int32_t>(ids.size()));
  window.AddItems(media);
  return true;
}

// Presses the panel's OK; `answer` runs once on the modal dialog of type T
// when it shows. Message boxes are answered OK and collected; a modal
// window still open after a generous bound is closed so that the probe
// fails instead of hanging.
template <class T>
std::vector<std::string> PressOk(CMainFrame& frame, const std::function<void(T&)>& answer, bool* answered) {
  std::vector<std::string> boxes;
  const MessageBoxHandler previous = SetMessageBoxHandler([&boxes](HWND, const std::string& text, const std::string&,
                                                                   UINT) {
    boxes.push_back(text);
    return IDOK;
  });
  *answered = false;
  // Both timers are started before OnOK, since that call does not return while the modal dialog is
  // open; they fire from the dialog's own event loop.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* widget = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    // A modal dialog of another type gives null here and is left alone, and the poll goes on
    // looking.
    auto* dialog = widget ? dynamic_cast<T*>(WindowFromWidget(widget)) : nullptr;
    if (!dialog || *answered) return;
    *answered = true;
    // Stopped before the answer runs, since answering may process events; with the flag already
    // set, the answer cannot run twice.
    poll.stop();
    answer(*dialog);
  });
  poll.start(20);
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [&boxes] {
    boxes.push_back("timed out");
    // Closing one modal window can uncover another beneath it, hence the loop; the limit of eight
    // ends it even if a window refuses to close.
    for (int i = 0; i < 8 && QApplication::activeModalWidget(); ++i) QApplication::activeModalWidget()->close();
  });
  // The bound is 120000 ms, two minutes for the whole press. The extra "timed out" entry then
  // appears among the printed boxes.
  watchdog.start(120000);
  if (CCommonArea* panel = Panel(frame)) panel->OnOK();
  watchdog.stop();
  poll.stop();
  // Put back before returning, because the handler writes to the local boxes.
  SetMessageBoxHandler(previous);
  return boxes;
}

// Joins {"a", "b"} to "a|b". An empty list gives "-", so the field never vanishes from the printed
// line.
std::string Joined(const std::vector<std::string>& texts) {
  std::string all;
  for (const std::string& text : texts) all += (all.empty() ? "" : "|") + text;
  return all.empty() ? "-" : all;
}

// Picks the first entry that begins with head; when none does, or there is no list, the selection
// stays as it was.
void ChooseSize(CDlgBackUp& dialog, const std::string& head) {
  CGraphCombo* sizes = dialog.GetSizeList();
  for (int i = 0; sizes && i < sizes->GetCount(); ++i) {
    if (sizes->GetLBText(i).rfind(head, 0) != 0) continue;
    sizes->SetCurSel(i);
    // Setting the selection from code sends no notification in Win32, so the dialog is told as if
    // a user had chosen.
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(kBackupSizeCombo, CBN_SELCHANGE), 0);
    return;
  }
}

// One backup run of the export task over the gathered media.
bool RunBackup(CMainApp& app, CMainFrame& frame, const std::vector<std::int32_t>& pictures, std::int32_t song,
               std::int32_t document, const std::function<void(CDlgBackUp&)>& choose, const char* what) {
  CExportBkWnd* window = StartExportTask(app, frame, kExportTaskCommand, kTaskExport);
  if (!window) {
    std::printf("failed: the export task shows no export window\n");
    return false;
  }
  // The chain stops at the first tab that fails, so OK is pressed only with all three kinds of
  // media gathered.
  if (!AddOnTab(*window, CExportBkWnd::kTabPictures, pictures) || !AddOnTab(*window, CExportBkWnd::kTabMusic, {song}) ||
      !AddOnTab(*window, CExportBkWnd::kTabDocuments, {document})) {
    std::printf("failed: the export window's tabs do not follow the tree\n");
    return false;
  }
  const int total = window->GetTotalCount();
  CRecordingLauncher launcher;
  // Openings are recorded instead of reaching the desktop. The launcher is a local object, so the
  // previous one is restored before it goes out of scope.
  IShellLauncher* previousLauncher = SetShellLauncher(&launcher);
  bool answered = false;
  std::string target;
  const std::vector<std::string> boxes = PressOk<CDlgBackUp>(frame, [&](CDlgBackUp& dialog) {
    choose(dialog);
    // Read after the choices are made and before OK, while the dialog still exists.
    target = dialog.GetLocation() == kBackupToImage ? dialog.GetImagePath() : dialog.GetTargetFolder();
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  }, &answered);
  SetShellLauncher(previousLauncher);
  // A task that does not end is not turned into a failure here; the printed type then differs from
  // -1.
  SettleUntil([&] { return app.GetCurrentProjectType() == -1; });
  std::printf("export road %s total %d answered %d target %s opened %s boxes %s type %d\n", what, total,
              answered ? 1 : 0, target.c_str(), Joined(launcher.opened).c_str(), Joined(boxes).c_str(),
              app.GetCurrentProjectType());
  return true;
}

}  // namespace

bool ProbeExportRoad(CMainApp& app, CMainFrame& frame, const std::string& folderName) {
  CMediaLibrary* library = app.GetMediaLibrary();
  // Without a folder or a library there is nothing to run, which counts as success.
  if (folderName.empty() || !library) return true;
  const fs::path source = fs::path(folderName) / "export_source";
  fs::create_directories(source);
  const fs::path wide = source / "wide.jpg";
  const fs::path tall = source / "tall.png";
  const fs::path song = source / "song.mp3";
  const fs::path document = source / "notes.txt";
  // One landscape and one portrait picture, both larger than 800 x 600, so resizing has work to do
  // in either orientation.
  if (!Ffmpeg("-f lavfi -i color=c=red:s=1600x1200 -frames:v 1", wide) ||
      !Ffmpeg("-f lavfi -i color=c=blue:s=1200x1600 -frames:v 1", tall) ||
      !Ffmpeg("-f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 -ac 2 -c:a libmp3lame -b:a 128k", song)) {
    std::printf("failed: the export road could not make its media\n");
    return false;
  }
  // The temporary stream is closed at the end of the statement, so the text is on disk before the
  // library takes the file.
  std::ofstream(document) << "exported by the export road\n";
  std::vector<std::int32_t> ids;
  // The order fixes the indices used below: 0 and 1 are the pictures, 2 the song and 3 the
  // document.
  for (const fs::path& path : {wide, tall, song, document}) {
    CMediaLibrary::CAddMediaArgs args;
    args.path = path.string();
    args.insertNow = true;
    ids.push_back(library->AddMedia(args));
    if (ids.back() < 0) {
      std::printf("failed: the library did not take %s\n", path.string().c_str());
      return false;
    }
  }
  const std::vector<std::int32_t> pictures{ids[0], ids[1]};

  // A folder backup with the pictures resized.
  const fs::path base = fs::path(folderName) / "exports";
  fs::create_directories(base);
  if (!RunBackup(app, frame, pictures, ids[2], ids[3], [&](CDlgBackUp& dialog) {
        // Stands in for the folder picker, and true reports a confirmed choice. The path is
        // captured by value, so the chooser stays valid however long the dialog keeps it.
        dialog.SetFolderChooser([base](HWND, const std::string&, std::string& folder) {
          folder = base.string();
          return true;
        });
        dialog.BrowseFolder();
        dialog.ChooseLocation(kBackupToFolder);
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(kBackupResizeRadio, BN_CLICKED), 0);
        ChooseSize(dialog, "800 x 600");
      }, "folder")) {
    return false;
  }
  // The same media to a disc image.
  const fs::path image = fs::path(folderName) / "export.iso";
  if (!RunBackup(app, frame, pictures, ids[2], ids[3], [&](CDlgBackUp& dialog) {
        dialog.SetImageChooser([image](HWND, const std::string&, std::string& path) {
          path = image.string();
          return true;
        });
        dialog.ChooseLocation(kBackupToImage);
        dialog.BrowseImage();
      }, "image")) {
    return false;
  }

  // The pictures mailed at the medium size.
  CExportBkWnd* window = StartExportTask(app, frame, ID_TASK_EMAIL, kTaskEmail);
  if (!window || !AddOnTab(*window, CExportBkWnd::kTabPictures, pictures)) {
    std::printf("failed: the e-mail task shows no export window\n");
    return false;
  }
  std::vector<std::string> tabs;
  for (HTREEITEM item = window->GetTree()->GetChildItem(window->GetTree()->GetRootItem()); item;
       item = window->GetTree()->GetNextSiblingItem(item)) {
    tabs.push_back(window->GetTree()->GetItemText(item));
  }
  bool answered = false;
  std::string total;
  std::vector<std::string> boxes = PressOk<CSendMailOptionDlg>(frame, [&](CSendMailOptionDlg& dialog) {
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(kMailMediumRadio, BN_CLICKED), 0);
    total = dialog.GetDlgItemText(kMailTotalLabel);
    // One trailing line break is dropped to keep the printed record on a single line.
    if (!total.empty() && total.back() == '\n') total.pop_back();
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  }, &answered);
  SettleUntil([&] { return app.GetCurrentProjectType() == -1; });
  std::printf("export road mail tabs %s answered %d total \"%s\" boxes %s type %d\n", Joined(tabs).c_str(),
              answered ? 1 : 0, total.c_str(), Joined(boxes).c_str(), app.GetCurrentProjectType());

  // The pictures shared with the messenger the environment names.
  if (const char* messenger = std::getenv("CORVALA_EXPORT_ROAD_MESSENGER")) {
    // Written before the task starts, so the messenger is already registered when sharing begins.
    corvala::registry::WriteString(HKEY_LOCAL_MACHINE, kPhotoShareKey, kPhotoShareExeValue, messenger);
    StartTask(frame, ID_TASK_PHOTO_SHARING);
    SettleUntil([&] { return app.GetCurrentProjectType() == kTaskPhotoSharing; });
    int taken = 0;
    if (CCollectionManager* collection = app.GetCollectionManager()) {
      for (const fs::path& path : {wide, tall}) {
        CCollectionItem item;
        item.SetPath(path.string());
        item.kind = kCollectionKindPicture;
        taken += collection->GetFirstList().Append(item, false);
      }
    }
    // The answer does nothing: a backup dialog that did show would stay open until the watchdog
    // closes it.
    boxes = PressOk<CDlgBackUp>(frame, [](CDlgBackUp&) {}, &answered);
    SettleUntil([&] { return app.GetCurrentProjectType() == -1; });
    // The messenger runs detached: its record is awaited before the share
    // folder goes with the program.
    if (const char* record = std::getenv("CORVALA_EXPORT_ROAD_MESSENGER_RECORD")) {
      SettleUntil([record] { return fs::exists(record); }, 30000);
    }
    std::printf("export road share taken %d boxes %s type %d\n", taken, Joined(boxes).c_str(),
                app.GetCurrentProjectType());
  }
  // True means that the steps could run; whether their results are right is judged from the
  // printed lines.
  return true;
}
