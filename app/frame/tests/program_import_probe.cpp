/*
 * Runs a folder import through the main window's own commands and prints what the library holds
 * before and after filtering by that folder. The option parser fills g_folder, and the run
 * succeeds at once while it is empty, so parsing comes first. The driver that answers the file
 * dialog is set up before the import command is sent, because SendMessage returns only when the
 * command has been handled. The records are counted after that.
 */
#include "app/frame/tests/program_import_probe.h"

#include <QFileDialog>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/frame/library_left_pane.h"
#include "app/frame/library_right_pane.h"
#include "app/frame/main_frame.h"
#include "app/frame/main_menu.h"
#include "app/frame/module_container.h"
#include "app/frame/scan_show_window.h"
#include "app/frame/tests/driver_settle.h"
#include "app/frame/tests/program_probe_report.h"
#include "app/main_app.h"
#include "browser/pane/media_pane.h"
#include "browser/thumbs/media_item_list.h"
#include "import/files/import_file_dialog.h"
#include "library/media_library.h"
#include "library/storage/media_kind.h"
#include "library/storage/media_table.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/window/window_qt.h"
#include "skin/pages/graph_button.h"
#include "testing/ui/modal_driver.h"

namespace {

std::string g_folder;

// Records by kind (picture, video, music, document), of every file or of
// those below `below` alone; hidden records apart.
std::array<int, 4> RecordsByKind(CMediaLibrary& library, const std::string& below) {
  std::array<int, 4> counts{};
  const CMediaTable* table = library.GetMediaTable();
  for (std::int32_t id = 0; id < table->GetRecordCount(); ++id) {
    if (table->GetRecord(id) == nullptr || table->IsHidden(id)) continue;
    std::string path;
    std::int32_t kind = -1;
    library.GetMediaPathAndKind(id, &path, &kind);
    // The added slash keeps siblings out: for "/a/pics", "/a/pics/x.jpg" counts and
    // "/a/pics2/x.jpg" does not. Searching backwards from position 0 can only match at the start.
    if (!below.empty() && path.rfind(below + "/", 0) != 0) continue;
    switch (kind) {
      case kMediaKindPicture: ++counts[0]; break;
      case kMediaKindVideo: ++counts[1]; break;
      case kMediaKindAudio: ++counts[2]; break;
      case kMediaKindDocument: ++counts[3]; break;
      // Other kinds, and a kind still at -1, are counted nowhere, so the four counts may add up to
      // less than the visible records.
      default: break;
    }
  }
  return counts;
}

}  // namespace

bool ParseImportProbeOption(const char* name, const char* value) {
  if (std::strcmp(name, "--probe-import") != 0) return false;
  g_folder = value;
  return true;
}

bool RunImportProbe(CMainApp& app, CMainFrame& frame) {
  if (g_folder.empty()) return true;
  CMediaLibrary* library = app.GetMediaLibrary();
  CModuleContainer* container = frame.GetModuleContainer();
  auto* left = container ? dynamic_cast<CLibraryLeftPane*>(container->GetPane(ModulePaneId::kLibraryLeft)) : nullptr;
  auto* right = container ? dynamic_cast<CLibraryRightPane*>(container->GetPane(ModulePaneId::kLibraryRight)) : nullptr;
  CScanShowWindowFactory* panels = left ? left->GetScanWindows() : nullptr;
  // A missing left pane is caught here too, since panels is then null.
  if (library == nullptr || panels == nullptr || right == nullptr) return Failed("no library or library panes");
  CGraphButton* music = frame.GetModuleButton(ID_MODULE_MUSIC);
  frame.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ID_MODULE_MUSIC), BN_CLICKED),
                    reinterpret_cast<LPARAM>(music ? music->GetSafeHwnd() : nullptr));
  Settle(100);

  const std::filesystem::path folder(g_folder);
  const int panelsBefore = panels->GetPanelsCreated();
  bool taken = false;
  ModalDriver<QFileDialog> driver([&](QFileDialog& widget) {
    auto* dialog = dynamic_cast<CImportFileDialog*>(WindowFromWidget(&widget));
    if (dialog == nullptr) return;
    // The parent is opened so that the folder itself is an item to select: for "/a/pics" the
    // dialog shows "/a" and the item is "pics".
    dialog->SetFolderPath(folder.parent_path().string());
    const std::string name = folder.filename().string();
    SettleUntil([&] { return dialog->IsFolderLoaded() && dialog->FindListItem(name) >= 0; }, 10000);
    // This also covers a wait that ran out: without a selection or an enabled button the dialog is
    // cancelled, and taken stays false, which makes the run return false.
    if (!dialog->SelectListItems({name}) || !dialog->GetGetMediaButton()->IsWindowEnabled()) {
      dialog->ClickCancel();
      return;
    }
    taken = true;
    dialog->GetGetMediaButton()->Click();
  });
  frame.SendMessage(WM_COMMAND, ID_FILE_IMPORT, 0);
  Settle(200);
  const std::array<int, 4> imported = RecordsByKind(*library, folder.string());
  std::printf("import folder dialog %d taken %d pictures %d videos %d music %d documents %d progress %d\n",
              driver.Acted() ? 1 : 0, taken ? 1 : 0, imported[0], imported[1], imported[2], imported[3],
              panels->GetPanelsCreated() > panelsBefore ? 1 : 0);
  // An empty prefix switches the folder test off, so this counts the whole library; all[2], its
  // music, is the number the root list is printed against.
  const std::array<int, 4> all = RecordsByKind(*library, {});
  std::printf("import library pictures %d videos %d music %d documents %d\n", all[0], all[1], all[2], all[3]);
  CMediaPane* pane = right->GetMediaPane();
  CMediaItemList* list = pane ? pane->GetItemList() : nullptr;
  std::printf("import music root items %d of %d\n", list ? list->GetCount() : -1, all[2]);
  return driver.Acted() && taken;
}
