/*
 * Stages the disc task probes share, driven through window messages and simulated drags as a user
 * would cause them. A probe makes its media, starts a task and gets its burn manager window, fills
 * the project through the collection or a file drop, then cancels. Nothing is kept between calls:
 * each step finds its windows again from the frame or the application. Failures come back as null,
 * false or a count, and what the repeated drop saw is printed for the test to read.
 */
#include "app/frame/tests/program_disc_task_steps.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>

#include "app/frame/main_frame.h"
#include "app/frame/tests/driver_settle.h"
#include "app/main_app.h"
#include "app/tasks/common_area.h"
#include "app/tasks/task_area.h"
#include "browser/collection/collection_container.h"
#include "browser/collection/collection_item.h"
#include "browser/collection/collection_list.h"
#include "browser/collection/collection_manager.h"
#include "burning/manager/dialogs/file_existed_info_dlg.h"
#include "burning/manager/views/burn_manager_wnd.h"
#include "burning/manager/views/data_cd_view.h"
#include "burning/manager/views/directory_tree.h"
#include "burning/project/burn_node.h"
#include "burning/project/burn_project.h"
#include "platform/ui/transfer/drag_drop_driver.h"
#include "platform/ui/transfer/drop_files.h"
#include "skin/pages/graph_button.h"

namespace fs = std::filesystem;

namespace disc_task_steps {

bool MakeMedia(const fs::path& folder, const char* probe, std::string* song, std::vector<std::string>* pictures) {
  fs::create_directories(folder);
  *song = (folder / "song.mp3").string();
  // The path stands between single quotes for the shell, so `folder` must not contain an
  // apostrophe.
  const std::string command =
      "ffmpeg -nostdin -loglevel error -y -f lavfi -i 'sine=frequency=440:sample_rate=44100:duration=3' -ac 2 "
      "-c:a libmp3lame -b:a 128k '" + *song + "'";
  if (std::system(command.c_str()) != 0) {
    std::printf("failed: %s probe could not make song.mp3\n", probe);
    return false;
  }
  pictures->clear();
  for (const char* name : {"beach.jpg", "hills.jpg"}) {
    pictures->push_back((folder / name).string());
    // Only the first four bytes are JPEG; the rest is filler, 3004 bytes in all, so these files
    // suit steps that never decode them. The temporary stream closes at the end of the statement,
    // so the file is complete before its path is used.
    std::ofstream(pictures->back(), std::ios::binary) << std::string("\xFF\xD8\xFF\xE0", 4) << std::string(3000, 'p');
  }
  return true;
}

CBurnManagerWnd* StartTask(CMainFrame& frame, UINT command, int code, int kind) {
  auto* area = dynamic_cast<CTaskArea*>(frame.GetTaskArea());
  if (!area) return nullptr;
  area->SendMessage(WM_COMMAND, MAKEWPARAM(command, 0), 0);
  // Looks the window up afresh on each call. Code and kind must both match, so a burn manager
  // window still showing another project is not taken for the new task's.
  const auto shown = [&]() -> CBurnManagerWnd* {
    CBurnManagerWnd* wnd = FindShownWindow<CBurnManagerWnd>(frame.GetWidget());
    return wnd && wnd->GetProjectCode() == code && wnd->GetProject() && wnd->GetProject()->GetKind() == kind ? wnd
                                                                                                          : nullptr;
  };
  SettleUntil([&] { return shown() != nullptr; });
  // Asked again instead of relying on the wait's result: if the wait ran out, this gives null.
  return shown();
}

int AppendPictures(CMainApp& app, const std::vector<std::string>& pictures) {
  int taken = 0;
  if (CCollectionManager* collection = app.GetCollectionManager()) {
    for (const std::string& picture : pictures) {
      CCollectionItem item;
      item.SetPath(picture);
      item.kind = kCollectionKindPicture;
      taken += collection->GetFirstList().Append(item, false);
    }
  }
  return taken;
}

DWORD DropFiles(CWindow* view, const std::vector<std::string>& paths) {
  CDragDropDriver driver;
  const std::map<CLIPFORMAT, std::vector<BYTE>> data{{CF_HDROP, BuildDropFiles(paths)}};
  // The drag-over answer is kept before the drop, which follows whatever that answer was.
  const DWORD over = driver.Enter(view, data, POINT{40, 40});
  driver.Drop(POINT{40, 40});
  return over;
}

bool DropExistingFile(CBurnManagerWnd& wnd, const std::string& file) {
  CBurnProject* project = wnd.GetProject();
  CBurnNode* root = project ? project->GetRootNode() : nullptr;
  if (!root) return false;
  CDirectoryTree& tree = wnd.GetTree();
  tree.SelectItem(tree.GetRootNodeItem());
  CDataCDView& list = wnd.GetDataView();
  const std::string name = fs::path(file).filename().string();
  // The first folder row and the file of that name in its folder.
  CBurnNode* folder = nullptr;
  for (int row = 0; row < list.GetItemCount() && !folder; ++row) {
    auto* node = reinterpret_cast<CBurnNode*>(list.GetItemData(row));
    if (node && (node->GetFlags() & kNodeFolder)) folder = node;
  }
  // Counts by name in the project's own nodes, not in the list's rows; without a folder it gives
  // 0, which the check below turns into a failure.
  auto copies = [&] {
    int count = 0;
    for (unsigned i = 0; folder && i < folder->GetChildCount(); ++i) count += folder->GetChild(i)->GetName(0) == name;
    return count;
  };
  if (!folder || copies() != 1) {
    std::printf("failed: the data task's list has no folder row holding %s\n", name.c_str());
    return false;
  }
  const unsigned childrenBefore = folder->GetChildCount();
  // Dragged from the file manager onto the folder's row.
  auto dropOnFolder = [&] {
    // The row is searched for again at each drop because selecting in the tree can refill the
    // list. If the folder has no row, nothing is dropped and `pressed` stays as it was.
    int row = -1;
    for (int i = 0; i < list.GetItemCount(); ++i) {
      if (reinterpret_cast<CBurnNode*>(list.GetItemData(i)) == folder) row = i;
    }
    RECT rect{};
    if (row < 0 || !list.GetItemRect(row, &rect)) return;
    const POINT point{40, (rect.top + rect.bottom) / 2};
    CDragDropDriver driver;
    driver.Enter(&list, {{CF_HDROP, BuildDropFiles({file})}}, point);
    driver.Drop(point);
  };

  // Each dialog is answered once with the next button, as the user does.
  std::vector<UINT> buttons = {IDC_FILE_EXISTED_NO, IDOK};
  // Both the index of the next button and the count of dialogs answered: 0 presses No, 1 presses
  // OK, and at 2 the timer leaves further dialogs alone.
  std::size_t pressed = 0;
  std::string shownName;
  QTimer answer;
  answer.setInterval(10);
  QObject::connect(&answer, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    auto* dialog = dynamic_cast<CFileExistedInfoDlg*>(WindowFromWidget(modal));
    // The timer fires every 10 ms, so the mark on the dialog keeps a second tick from spending the
    // next button on one that is still closing.
    if (!dialog || modal->property("answered").toBool() || pressed >= buttons.size()) return;
    modal->setProperty("answered", true);
    if (shownName.empty()) shownName = dialog->GetDlgItemText(IDC_FILE_EXISTED_NAME);
    // Posted, so this tick returns before the dialog handles the button and ends its loop.
    dialog->PostMessage(WM_COMMAND, MAKEWPARAM(buttons[pressed++], 0), 0);
  });
  answer.start();
  // The node is remembered by address: after No, a count of one would look the same whether the
  // file was kept or replaced.
  CBurnNode* original = nullptr;
  for (unsigned i = 0; i < folder->GetChildCount(); ++i) {
    if (folder->GetChild(i)->GetName(0) == name) original = folder->GetChild(i);
  }
  // No: the folder keeps its own file.
  dropOnFolder();
  const std::size_t afterNo = pressed;
  bool kept = copies() == 1;
  for (unsigned i = 0; kept && i < folder->GetChildCount(); ++i) {
    if (folder->GetChild(i)->GetName(0) == name) kept = folder->GetChild(i) == original;
  }
  // Yes: the file is replaced, still once in the folder. The drop shows
  // the folder: drop on it again from its parent.
  tree.SelectItem(tree.GetRootNodeItem());
  dropOnFolder();
  answer.stop();
  // `pressed` runs on across both drops, so one dialog for each prints "1 then 2".
  std::printf("data task drop again dialogs %zu then %zu name %d no keeps %d yes holds one %d children %d\n", afterNo,
              pressed, shownName.find(name) != std::string::npos ? 1 : 0, kept ? 1 : 0, copies() == 1 ? 1 : 0,
              folder->GetChildCount() == childrenBefore ? 1 : 0);
  // True means only that both drops were tried; whether they went right is in the printed line.
  return true;
}

int CancelTask(CMainApp& app, CMainFrame& frame, int moduleBefore) {
  if (CCollectionCommonWnd* container = frame.GetCollectionContainer()) {
    if (auto* panel = dynamic_cast<CCommonArea*>(container->GetTaskPanel())) {
      panel->SendMessage(WM_COMMAND, MAKEWPARAM(ID_TASK_PANEL_CANCEL, BN_CLICKED), 0);
    }
  }
  QApplication::processEvents();
  // Read before the module switch below, so the value returned reflects the cancel alone.
  const int type = app.GetCurrentProjectType();
  // A negative `moduleBefore` means there is no module to restore.
  if (moduleBefore >= 0 && app.GetCurrentModule() != moduleBefore) {
    // Relies on the module commands following ID_MODULE_PHOTO in module number order: module 0
    // gives ID_MODULE_PHOTO itself, module 2 the command two above it.
    const UINT command = ID_MODULE_PHOTO + static_cast<UINT>(moduleBefore);
    CGraphButton* button = frame.GetModuleButton(command);
    frame.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(command), BN_CLICKED),
                      reinterpret_cast<LPARAM>(button != nullptr ? button->GetSafeHwnd() : nullptr));
    QApplication::processEvents();
  }
  return type;
}

}  // namespace disc_task_steps
