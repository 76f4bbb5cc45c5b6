#include "app/frame/tests/program_restart_probe.h"

#include <QApplication>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/app_settings.h"
#include "app/browser_panes.h"
#include "app/frame/library_right_pane.h"
#include "app/frame/main_frame.h"
#include "app/frame/module_container.h"
#include "app/frame/tests/driver_settle.h"
#include "app/frame/tests/program_probe_report.h"
#include "app/frame/tests/program_tag_probe.h"
#include "app/main_app.h"
#include "browser/pane/media_pane.h"
#include "browser/tags/tag_icon_cache.h"
#include "browser/tags/tag_tree_view.h"
#include "browser/thumbs/media_item_list.h"
#include "browser/thumbs/thumbnail_cell.h"
#include "browser/thumbs/thumbnail_view.h"
#include "browser/tree/browser_host.h"
#include "browser/tree/left_tree_pane.h"
#include "imaging/model/base_image.h"
#include "library/media_id.h"
#include "library/media_library.h"
#include "library/storage/media_table.h"
#include "library/storage/tag_table.h"
#include "platform/win/module_path.h"

namespace {

constexpr UINT kToggleTagIcons = 2043;

// Whether the view's cell of the media bears the icon of its People tag
// (dimmed or not) in the row of icons along the picture's bottom edge, in
// the order of their fields.
bool CellShowsTagIcon(CThumbnailView& view, CTagIconCache& icons, CMediaThumbnailCell& cell, int field, int value) {
  CBaseImage* back = view.GetBackSurface();
  if (!back) return false;
  const RECT picture = cell.GetThumbnailRect(false);
  bool shown = false;
  for (const bool dimmed : {false, true}) {
    TagIcon icon = icons.GetFieldValueIcon(field, value, dimmed);
    for (int x = picture.left + 2; icon.image && !shown && x + icon.image->GetWidth() <= picture.right; ++x) {
      shown = TagIconShownAt(*back, *icon.image, x, picture.bottom - icon.image->GetHeight() - 2);
    }
    if (icon.owned) delete icon.image;
  }
  return shown;
}

// The Photo module's pane, with its view, list and the tag icon cache.
struct PhotoPane {
  CMediaPane* pane = nullptr;
  CLeftTreePane* left = nullptr;
};

PhotoPane ShowPhotoModule(CMainApp& app, CMainFrame& frame) {
  frame.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ID_MODULE_PHOTO), BN_CLICKED), 0);
  QApplication::processEvents();
  CModuleContainer* container = frame.GetModuleContainer();
  auto* right = container ? dynamic_cast<CLibraryRightPane*>(container->GetPane(ModulePaneId::kLibraryRight)) : nullptr;
  IBrowserPanes* panes = app.GetBrowserPanes();
  return PhotoPane{right ? right->GetMediaPane() : nullptr,
                   panes ? dynamic_cast<CLeftTreePane*>(panes->GetLeftTreePane()) : nullptr};
}

}  // namespace

bool ProbeStartTagIcons(CMainApp& app, CMainFrame& frame, bool turnOn) {
  CMediaLibrary* library = app.GetMediaLibrary();
  CAppSettings* settings = app.GetSettings();
  if (!library || !settings) return Failed("no library or settings after the start");
  CMediaTable& table = *library->GetMediaTable();
  const int people = library->GetTagTable()->GetFieldIndexBySlot(kSlotPeople);
  std::vector<std::int32_t> tagged;
  for (int index = 0; people >= 0 && index < table.GetCount(); ++index) {
    const std::int32_t value = table.GetRecord(index) && table.GetPath(index) ? table.GetFieldValue(index, people) : -1;
    if (value >= 0 && value != kNoValue) tagged.push_back(index);
  }
  const PhotoPane photo = ShowPhotoModule(app, frame);
  if (!photo.pane || !photo.pane->GetThumbnailView()) return Failed("no Photo module after the start");
  const int layout = photo.pane->GetCurrentLayout();
  // Each thumbnail layout of the pane, the tree as the start left it: every
  // tagged picture scrolled into view bears its tag's icon.
  for (const UINT command : {kLayoutThumbnailOnly, kLayoutWithCaption}) {
    photo.pane->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(command), 0), 0);
    QApplication::processEvents();
    CThumbnailView* view = photo.pane->GetThumbnailView();
    CTagIconCache* icons = view ? view->GetHost().GetTagIconCache() : nullptr;
    if (!view || !icons) return Failed("no thumbnail view or tag icons after the start");
    int listed = 0;
    int shown = 0;
    for (const std::int32_t media : tagged) {
      if (photo.pane->GetItemList()->IndexOf(media) < 0) continue;
      ++listed;
      view->ShowMedia(media, 0);
      Settle(100);
      view->Redraw();
      for (CMediaThumbnailCell* cell : view->GetVisibleCells()) {
        if (cell->GetMediaId() != media) continue;
        shown += CellShowsTagIcon(*view, *icons, *cell, people, table.GetFieldValue(media, people)) ? 1 : 0;
      }
    }
    std::printf("start tag icons setting %d layout %d on %d of %d tagged pictures listed of %d\n",
                settings->ShowTagIcons, photo.pane->GetCurrentLayout(), shown, listed,
                static_cast<int>(tagged.size()));
  }
  // The layout the start found, again.
  const UINT commands[] = {kLayoutThumbnailOnly, kLayoutWithCaption, 0, 0, kLayoutDetailView};
  if (layout >= 0 && layout <= 4 && commands[layout] != 0) {
    photo.pane->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(commands[layout]), 0), 0);
    QApplication::processEvents();
  }
  // "Show All Tag Icons" from the view's background menu.
  CThumbnailView* view = photo.pane->GetThumbnailView();
  if (turnOn && view && !view->GetHost().AreTagIconsShown()) {
    view->SendMessage(WM_COMMAND, MAKEWPARAM(kToggleTagIcons, 0), 0);
    QApplication::processEvents();
    std::printf("start tag icons turned on setting %d\n", settings->ShowTagIcons);
  }
  return true;
}

bool ProbeRestart(CMainApp& app, CMainFrame& frame) {
  CMediaLibrary* library = app.GetMediaLibrary();
  CAppSettings* settings = app.GetSettings();
  if (!library || !settings) return Failed("no library or settings after the start");
  CMediaTable& table = *library->GetMediaTable();
  CTagTable& tags = *library->GetTagTable();

  // Every record names a file of its own: a file that came back as a second
  // record would count once among the files.
  std::set<std::string> files;
  int records = 0;
  for (int index = 0; index < table.GetCount(); ++index) {
    const std::string* path = table.GetRecord(index) ? table.GetPath(index) : nullptr;
    if (!path) continue;
    ++records;
    files.insert(*path);
  }
  std::printf("restart records %d files %d\n", records, static_cast<int>(files.size()));

  // The People tags and the pictures that carry them, by file name.
  const int people = tags.GetFieldIndexBySlot(kSlotPeople);
  std::map<std::int32_t, std::vector<std::string>> tagged;
  for (int index = 0; people >= 0 && index < table.GetCount(); ++index) {
    const std::string* path = table.GetRecord(index) ? table.GetPath(index) : nullptr;
    const std::int32_t value = path ? table.GetFieldValue(index, people) : -1;
    if (value < 0 || value == kNoValue) continue;
    tagged[value].emplace_back(PathFileName(*path));
  }
  for (auto& [value, names] : tagged) {
    std::sort(names.begin(), names.end());
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ",") + name;
    const std::string* tag = tags.GetTagValueName(people, value);
    std::printf("restart tag People/%s media %s\n", tag ? tag->c_str() : "?", text.c_str());
  }

  // The Photo module: the thumbnail view's setting as the start read it.
  frame.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ID_MODULE_PHOTO), BN_CLICKED), 0);
  QApplication::processEvents();
  CModuleContainer* container = frame.GetModuleContainer();
  auto* right = container ? dynamic_cast<CLibraryRightPane*>(container->GetPane(ModulePaneId::kLibraryRight)) : nullptr;
  CMediaPane* pane = right ? right->GetMediaPane() : nullptr;
  IBrowserPanes* panes = app.GetBrowserPanes();
  auto* left = panes ? dynamic_cast<CLeftTreePane*>(panes->GetLeftTreePane()) : nullptr;
  if (!pane || !pane->GetThumbnailView() || !left) return Failed("no Photo module after the start");
  std::printf("restart setting tag icons %d view shows them %d\n", settings->ShowTagIcons,
              pane->GetThumbnailView()->GetHost().AreTagIconsShown() ? 1 : 0);
  // The pane's layout as the runs before left it.
  const int layout = pane->GetCurrentLayout();
  std::printf("restart layout %d\n", layout);

  // Tag mode: the tags are items of the tag tree.
  left->SendMessage(WM_COMMAND, ID_LEFT_TREE_TAG, 0);
  auto* tree = dynamic_cast<CTagTreeView*>(left->GetTagTree());
  for (int i = 0; i < 200 && tree && !tree->IsInitialised(); ++i) Settle(10);
  int items = 0;
  for (const auto& entry : tagged) items += tree && tree->FindTagItem(people, entry.first) ? 1 : 0;
  std::printf("restart tag tree items %d of %d\n", items, static_cast<int>(tagged.size()));

  // A double click on the first tag shows its pictures; in the layout of
  // thumbnails with captions each cell bears the tag's icon (with the
  // setting off only the first field's icons would be drawn).
  HTREEITEM item = tree && !tagged.empty() ? tree->FindTagItem(people, tagged.begin()->first) : nullptr;
  RECT label{};
  if (item && tree->GetItemRect(item, &label, TRUE)) {
    tree->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON,
                      MAKELPARAM((label.left + label.right) / 2, (label.top + label.bottom) / 2));
    QApplication::processEvents();
  }
  pane->SendMessage(WM_COMMAND, MAKEWPARAM(kLayoutWithCaption, 0), 0);
  QApplication::processEvents();
  CThumbnailView* view = pane->GetThumbnailView();
  CTagIconCache* icons = view ? view->GetHost().GetTagIconCache() : nullptr;
  if (!view || !icons) return Failed("no thumbnail view or tag icons after the start");
  view->Redraw();
  Settle(300);
  view->Redraw();
  int cells = 0;
  int taggedCells = 0;
  int taggedIcons = 0;
  for (CMediaThumbnailCell* cell : view->GetVisibleCells()) {
    ++cells;
    const std::int32_t media = cell->GetMediaId();
    const std::int32_t value = people >= 0 ? table.GetFieldValue(RecordIndexOf(media), people) : -1;
    if (value < 0 || value == kNoValue) continue;
    ++taggedCells;
    taggedIcons += CellShowsTagIcon(*view, *icons, *cell, people, value) ? 1 : 0;
  }
  std::printf("restart tag icons on %d of %d tagged cells of %d\n", taggedIcons, taggedCells, cells);
  // The layout the start found, again.
  const UINT commands[] = {kLayoutThumbnailOnly, kLayoutWithCaption, 0, 0, kLayoutDetailView};
  if (layout >= 0 && layout <= 4 && commands[layout] != 0) {
    pane->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(commands[layout]), 0), 0);
    QApplication::processEvents();
  }
  left->SendMessage(WM_COMMAND, ID_LEFT_TREE_ALBUM, 0);
  QApplication::processEvents();
  return true;
}
