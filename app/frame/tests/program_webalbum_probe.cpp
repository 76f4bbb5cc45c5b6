/*
 * Walks the web album task through the program's own windows, by a file drop and command messages,
 * and prints what each step gave. The option parser leaves the folder in a file-level string, so
 * it has to run before the probe; while that string is empty the probe does nothing and succeeds.
 * The probe waits for library ids of the media, then passes the same ids to one MakeAlbum call per
 * layout. A recording launcher replaces the shell's for those calls, and a new entry in its list
 * is the sign that an album is done.
 */
#include "app/frame/tests/program_webalbum_probe.h"

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

#include "app/frame/main_frame.h"
#include "app/frame/tests/program_probe_report.h"
#include "app/main_app.h"
#include "app/tasks/common_area.h"
#include "browser/collection/collection_container.h"
#include "browser/collection/collection_item.h"
#include "browser/collection/collection_list.h"
#include "browser/collection/collection_thumbnail_view.h"
#include "export/webalbum/web_album_preview.h"
#include "export/webalbum/web_page_wnd.h"
#include "library/media_library.h"
#include "library/storage/media_kind.h"
#include "library/storage/media_table.h"
#include "platform/shell/shell_launcher.h"
#include "print/album/album_host.h"
#include "print/album/album_page_list.h"
#include "print/album/album_template_set.h"
#include "skin/controls/graph_edit.h"
#include "testing/recording_launcher.h"

namespace {

std::string g_webAlbumFolder;

// Tests the condition before the clock, so one that already holds returns true without handling
// any event. The bound is checked only between rounds, so a slow event handler can overrun it.
bool PumpUntil(const std::function<bool()>& done, int boundMs) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > boundMs) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

std::vector<std::string> MediaFiles() {
  std::vector<std::string> files;
  std::error_code error;
  // With the error code overload, a folder that cannot be opened gives an empty list instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(g_webAlbumFolder) / "media", error)) {
    if (entry.is_regular_file()) files.push_back(entry.path().string());
  }
  // Directory order is unspecified; sorting keeps the order of the ids, and so of the collection,
  // the same from run to run.
  std::sort(files.begin(), files.end());
  return files;
}

// One album of the layout of template `index`; false when a step failed.
bool MakeAlbum(CMainApp& app, CMainFrame& frame, const std::vector<std::int32_t>& ids, int index,
               CRecordingLauncher& launcher) {
  app.SetCurrentProjectType(kProjectTypeWebAlbum);
  app.SetTaskMode(true);
  CCollectionCommonWnd* container = frame.GetCollectionContainer();
  if (!container || !container->GetBody()) return Failed("no collection container for the web album");
  // The result is ignored: after a timeout the pass goes on, and only a missing view or list ends
  // it.
  PumpUntil([&] { return container->GetBody()->GetContent() == container->GetBody()->GetThumbnailView(); }, 5000);
  CCollectionThumbnailView* view = container->GetBody()->GetThumbnailView();
  CCollectionList* collection = view ? view->GetCurrentList() : nullptr;
  if (!collection) return Failed("no collection list for the web album");
  collection->Clear();
  CMediaTable* table = app.GetMediaLibrary()->GetMediaTable();
  for (std::int32_t id : ids) {
    CCollectionItem item;
    item.libraryId = id;
    item.kind = table->GetKind(id) == kMediaKindVideo ? kCollectionKindVideo : kCollectionKindPicture;
    collection->Append(item, false);
  }
  auto* panel = dynamic_cast<CCommonArea*>(container->GetTaskPanel());
  if (!panel) return Failed("no task panel for the web album");
  panel->OnOK();
  QApplication::processEvents();
  auto* page = dynamic_cast<CWebPageWnd*>(CWindow::FromHandle(panel->GetCurrentTaskPage()));
  if (!page) return Failed("the web album view did not open");
  // Template commands are numbered consecutively, so index 2 sends kWebTemplateFirst + 2.
  page->SendMessage(WM_COMMAND, MAKEWPARAM(kWebTemplateFirst + index, 0), 0);
  const CWebTemplate* chosen = page->GetCurrentWebTemplate();
  if (page->GetTitleEdit()) {
    page->GetTitleEdit()->SetText("Layout " + std::to_string(index));
    page->OnTitleEdited();
  }
  // Taken before Output because the launcher is shared by all passes: with one album already
  // recorded, this pass waits for a second entry.
  const std::size_t before = launcher.opened.size();
  const int pages = page->GetPreview() && page->GetPreview()->GetPageList()
                        ? page->GetPreview()->GetPageList()->GetPageCount()
                        : -1;
  page->SendMessage(WM_COMMAND, MAKEWPARAM(kWebOutput, BN_CLICKED), 0);
  const bool opened = PumpUntil([&] { return launcher.opened.size() > before; }, 120000);
  // Gives the generator up to ten seconds to go away before Cancel is sent to the page.
  PumpUntil([&] { return page->GetGenerator() == nullptr; }, 10000);
  const std::string entry = opened ? launcher.opened.back() : std::string();
  std::error_code error;
  std::printf("web album layout %d type %d pages %d size \"%s\" opened %d entry \"%s\" exists %d\n", index,
              chosen ? chosen->type : -1, pages, page->GetSizeText().c_str(), opened ? 1 : 0,
              std::filesystem::path(entry).lexically_relative(g_webAlbumFolder).string().c_str(),
              !entry.empty() && std::filesystem::exists(entry, error) ? 1 : 0);
  page->SendMessage(WM_COMMAND, MAKEWPARAM(kWebCancel, BN_CLICKED), 0);
  QApplication::processEvents();
  app.SetTaskMode(false);
  // Only the launcher request decides the result; whether the entry file exists is just printed.
  return opened;
}

}  // namespace

bool ParseWebAlbumProbeOption(const char* name, const char* value) {
  if (std::strcmp(name, "--probe-web-album") != 0) return false;
  g_webAlbumFolder = value;
  return true;
}

bool RunWebAlbumProbe(CMainApp& app, CMainFrame& frame) {
  if (g_webAlbumFolder.empty()) return true;
  CMediaLibrary* library = app.GetMediaLibrary();
  if (!library) return Failed("no library for the web album");
  const std::vector<std::string> files = MediaFiles();
  frame.OnDropFiles(files);
  std::vector<std::int32_t> ids;
  PumpUntil(
      [&] {
        // Every round looks up all files again, so the list must restart: with three files, two
        // found and then three would make five, never equal to three.
        ids.clear();
        for (const std::string& file : files) {
          const std::int32_t id = library->GetMediaTable()->FindByPath(file);
          if (id >= 0) ids.push_back(id);
        }
        return ids.size() == files.size();
      },
      30000);
  int videos = 0;
  for (std::int32_t id : ids) videos += library->GetMediaTable()->GetKind(id) == kMediaKindVideo ? 1 : 0;
  std::printf("web album media %zu videos %d\n", ids.size(), videos);
  if (ids.size() != files.size()) return Failed("the web album's media did not join the library");
  CRecordingLauncher launcher;
  IShellLauncher* previous = SetShellLauncher(&launcher);
  bool ok = true;
  // MakeAlbum stands left of the && so that a failed layout does not skip the later ones.
  for (int index = 0; index < 3; ++index) ok = MakeAlbum(app, frame, ids, index, launcher) && ok;
  // The launcher is a local object, so the previous one must be back before this function returns.
  SetShellLauncher(previous);
  return ok;
}
