/*
 * Drives the running Photo module through its tag features by sending the windows the same
 * commands and mouse messages a user would cause, printing one line of results per step for a test
 * to read. The steps build on each other: the two pictures marked first receive the new tag, and
 * the ids found to carry it then decide which thumbnails should show its icon. The field index and
 * the tag's value, both looked up once, are reused by the icon, tree and categorize steps. Events
 * are processed after the commands so that posted work is done before results are read.
 */
#include "app/frame/tests/program_tag_probe.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/browser_panes.h"
#include "app/frame/library_right_pane.h"
#include "app/frame/main_frame.h"
#include "app/frame/module_container.h"
#include "app/frame/tests/driver_settle.h"
#include "app/frame/tests/program_probe_report.h"
#include "app/main_app.h"
#include "browser/dialogs/tag_dialogs.h"
#include "browser/pane/media_pane.h"
#include "browser/pane/thumbnail_tool_bar.h"
#include "browser/search/search_input_edit.h"
#include "browser/search/search_panel.h"
#include "browser/tags/tag_icon_cache.h"
#include "browser/tags/tag_tree_pane.h"
#include "browser/tags/tag_tree_view.h"
#include "browser/thumbs/media_item_list.h"
#include "browser/thumbs/thumbnail_cell.h"
#include "browser/thumbs/thumbnail_view.h"
#include "browser/tree/browser_host.h"
#include "browser/tree/left_tree_pane.h"
#include "browser/tree/media_tree_menus.h"
#include "browser/tree/media_tree_view.h"
#include "imaging/display/color_key.h"
#include "imaging/model/base_image.h"
#include "imaging/model/image_buffer.h"
#include "library/media_library.h"
#include "library/storage/media_table.h"
#include "library/storage/tag_table.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/window/window_qt.h"
#include "platform/win/module_path.h"
#include "skin/pages/graph_layout.h"
#include "testing/ui/modal_driver.h"

namespace {

// Typed into the tag editor, looked up in the tag table and searched for as text. The program test
// expects the group "Zebra(2)", so the two must change together.
constexpr char kNewTag[] = "Zebra";


// The file names of the ids, sorted.
std::string Names(CMediaLibrary& library, const std::vector<std::int32_t>& ids) {
  std::vector<std::string> names;
  for (const std::int32_t id : ids) {
    std::string path;
    library.GetMediaPathAndKind(id, &path, nullptr);
    names.emplace_back(PathFileName(path));
  }
  // Sorting makes the text independent of the view's order, so the test can compare the tagged
  // pictures with each search result as plain strings.
  std::sort(names.begin(), names.end());
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ",") + name;
  return text.empty() ? "-" : text;
}

// Ids in the order the pane lists them; a pane without a list gives none.
std::vector<std::int32_t> ShownIds(CMediaPane& pane) {
  std::vector<std::int32_t> ids;
  CMediaItemList* list = pane.GetItemList();
  for (int i = 0; list && i < list->GetCount(); ++i) ids.push_back(list->GetAt(i));
  return ids;
}

// Looks only at `first` and its following siblings, never at children, and needs the whole text to
// match.
HTREEITEM ItemByText(CTreeCtrl& tree, HTREEITEM first, const std::string& text) {
  for (HTREEITEM item = first; item; item = tree.GetNextSiblingItem(item)) {
    if (tree.GetItemText(item) == text) return item;
  }
  return nullptr;
}

std::string ChildTexts(CTreeCtrl& tree, HTREEITEM parent) {
  std::string text;
  for (HTREEITEM item = tree.GetChildItem(parent); item; item = tree.GetNextSiblingItem(item)) {
    text += (text.empty() ? "" : ",") + tree.GetItemText(item);
  }
  return text;
}

}  // namespace

// Whether the icon lies on the surface with its top-left at (x, y): every
// pixel of it but its key colour, within a small error.
bool TagIconShownAt(CBaseImage& surface, CBaseImage& icon, int x, int y) {
  // The comparison below reads three colour bytes per pixel, so shallower images are turned down.
  if (icon.GetBitsPerPixel() < 24 || surface.GetBitsPerPixel() < 24) return false;
  const DWORD key = GuessBackgroundColor(icon);
  CImageLock to(surface);
  CImageLock from(icon);
  if (!to || !from) return false;
  int shown = 0;
  int total = 0;
  for (int iy = 0; iy < icon.GetHeight(); ++iy) {
    for (int ix = 0; ix < icon.GetWidth(); ++ix) {
      const BYTE* s = from.Bits() + iy * icon.GetPitch() + ix * icon.GetBytesPerPixel();
      // Key-coloured pixels are transparent and say nothing about the surface. The key is compared
      // with the first byte as its lowest, so any fourth byte is ignored.
      if (static_cast<DWORD>(s[0] | (s[1] << 8) | (s[2] << 16)) == key) continue;
      const int sx = x + ix;
      const int sy = y + iy;
      // One visible icon pixel off the surface rules the position out, while key-coloured pixels
      // may hang over the edge.
      if (sx < 0 || sy < 0 || sx >= surface.GetWidth() || sy >= surface.GetHeight()) return false;
      const BYTE* t = to.Bits() + sy * surface.GetPitch() + sx * surface.GetBytesPerPixel();
      ++total;
      if (std::abs(s[0] - t[0]) <= 8 && std::abs(s[1] - t[1]) <= 8 && std::abs(s[2] - t[2]) <= 8) ++shown;
    }
  }
  // Nine in ten compared pixels are enough: of 200, 180 pass (1800 >= 1800) and 179 do not. An
  // icon that is all key colour compares nothing and counts as not shown.
  return total > 0 && shown * 10 >= total * 9;
}

bool ProbeTags(CMainApp& app, CMainFrame& frame) {
  frame.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ID_MODULE_PHOTO), BN_CLICKED), 0);
  QApplication::processEvents();
  CModuleContainer* container = frame.GetModuleContainer();
  auto* right = container ? dynamic_cast<CLibraryRightPane*>(container->GetPane(ModulePaneId::kLibraryRight)) : nullptr;
  CMediaPane* pane = right ? right->GetMediaPane() : nullptr;
  IBrowserPanes* panes = app.GetBrowserPanes();
  auto* left = panes ? dynamic_cast<CLeftTreePane*>(panes->GetLeftTreePane()) : nullptr;
  CMediaLibrary* library = app.GetMediaLibrary();
  CThumbnailView* view = pane ? pane->GetThumbnailView() : nullptr;
  CMediaItemList* list = pane ? pane->GetItemList() : nullptr;
  // Each lookup above yields null when the one before it did, so one check covers the chain. Three
  // pictures are the least that leave one untagged beside the two chosen.
  if (!pane || !left || !library || !view || !list || list->GetCount() < 3) return Failed("no Photo module to tag in");
  CTagTable* tags = library->GetTagTable();
  const int people = tags->GetFieldIndexBySlot(kSlotPeople);

  // Two pictures selected.
  list->ClearMarks();
  // The ids are copied because the list's contents change with the later searches and modes.
  const std::vector<std::int32_t> chosen{list->GetAt(0), list->GetAt(1)};
  for (const std::int32_t id : chosen) list->SetMark(id, true);
  // The marks were set on the list directly, so the view has to be told.
  view->NotifySelectionChanged(0);

  // Tag mode; a new tag under People through the strip's Add Tag.
  left->SendMessage(WM_COMMAND, ID_LEFT_TREE_TAG, 0);
  auto* tree = dynamic_cast<CTagTreeView*>(left->GetTagTree());
  auto* strip = dynamic_cast<CTagTreePane*>(left->GetTagStrip());
  // The tree may fill after it appears; the wait is bounded at 200 rounds and skipped when there
  // is no tree.
  for (int i = 0; i < 200 && tree && !tree->IsInitialised(); ++i) Settle(10);
  if (!tree || !strip || !tree->IsInitialised()) return Failed("no tag tree");
  HTREEITEM peopleItem = ItemByText(*tree, tree->GetRootItem(), "People");
  if (!peopleItem) return Failed("no People in the tag tree");
  tree->SelectItem(peopleItem);
  {
    // Must exist before Add Tag is sent: the dialog is modal and would hold that call until
    // something answers it. Any other dialog is rejected so it cannot block the walk.
    ModalDriver<QDialog> editor([](QDialog& dialog) {
      auto* tagEditor = dynamic_cast<CTagEditorDlg*>(WindowFromWidget(&dialog));
      if (!tagEditor) {
        dialog.reject();
        return;
      }
      tagEditor->GetNameEdit()->SetText(kNewTag);
      tagEditor->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
      // A refused name keeps the dialog open: it is cancelled then.
      if (dialog.isVisible()) dialog.reject();
    });
    strip->SendMessage(WM_COMMAND, MAKEWPARAM(ID_TAGSTRIP_ADD_TAG, BN_CLICKED), 0);
    QApplication::processEvents();
  }
  const int zebra = tags->FindTagValue(people, kNewTag, -1);
  HTREEITEM zebraItem = tree->FindTagItem(people, zebra);
  std::printf("tag added %d item %d\n", zebra >= 0 ? 1 : 0, zebraItem ? 1 : 0);
  if (zebra < 0 || !zebraItem) return Failed("the new tag was not added");

  // The new tag chosen and attached with the strip's Attach button, clicked
  // as the mouse clicks it.
  tree->SelectItem(zebraItem);
  QApplication::processEvents();
  CWindow* attach = strip->GetLayout().FindButton("Attach");
  // Read before the click, which could itself change the button's state.
  const bool enabled = strip->IsAttachEnabled();
  if (attach && enabled) {
    attach->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    attach->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    QApplication::processEvents();
  }
  std::vector<std::int32_t> tagged;
  // Scans the whole media table instead of only the chosen ids, so a tag that landed on a wrong
  // picture shows up too. Rows without a record are skipped.
  for (std::int32_t media = 0; media < library->GetMediaTable()->GetRecordCount(); ++media) {
    if (library->GetMediaTable()->GetRecord(media) && library->GetMediaTable()->GetFieldValue(media, people) == zebra) {
      tagged.push_back(media);
    }
  }
  std::printf("tag attach enabled %d tagged %s of %s\n", enabled ? 1 : 0, Names(*library, tagged).c_str(),
              Names(*library, chosen).c_str());

  // Album mode: the root's pictures with the tag's icon on the tagged ones.
  left->SendMessage(WM_COMMAND, ID_LEFT_TREE_ALBUM, 0);
  QApplication::processEvents();
  view = pane->GetThumbnailView();
  CTagIconCache* icons = view ? view->GetHost().GetTagIconCache() : nullptr;
  if (!view || !icons) return Failed("no thumbnail view or tag icons");
  view->Redraw();
  // The pause between the two redraws gives work started by the first time to reach the surface
  // that is read next.
  Settle(300);
  view->Redraw();
  CBaseImage* back = view->GetBackSurface();
  int taggedCells = 0, taggedIcons = 0, otherCells = 0, otherIcons = 0;
  for (CMediaThumbnailCell* cell : view->GetVisibleCells()) {
    if (!back) break;
    const RECT picture = cell->GetThumbnailRect(false);
    bool shown = false;
    // The cell may have drawn either form of the icon, so a match with one of them counts.
    for (const bool dimmed : {false, true}) {
      TagIcon icon = icons->GetFieldValueIcon(people, zebra, dimmed);
      if (icon.image) {
        // The icon is looked for 2 pixels in from the picture's left and bottom edges: with the
        // bottom at 120 and a 16-pixel icon, its top is at 102. Once found, the comparison is
        // skipped but the loop goes on.
        shown = shown ||
                TagIconShownAt(*back, *icon.image, picture.left + 2, picture.bottom - icon.image->GetHeight() - 2);
      }
      // An owned image belongs to this caller and is freed on both passes; others stay with the
      // cache.
      if (icon.owned) delete icon.image;
    }
    const bool isTagged = std::find(tagged.begin(), tagged.end(), cell->GetMediaId()) != tagged.end();
    (isTagged ? taggedCells : otherCells) += 1;
    (isTagged ? taggedIcons : otherIcons) += shown ? 1 : 0;
  }
  std::printf("tag icons on %d of %d tagged cells, %d of %d others\n", taggedIcons, taggedCells, otherIcons,
              otherCells);

  // A text search for the tag's name.
  pane->GetToolBar()->SendMessage(WM_COMMAND, MAKEWPARAM(kToolSearch, BN_CLICKED), 0);
  QApplication::processEvents();
  if (CSearchPanel* panel = pane->GetSearchPanel()) {
    panel->SendMessage(WM_COMMAND, MAKEWPARAM(kSearchByText, BN_CLICKED), 0);
    panel->GetEdit()->SetText(kNewTag);
    panel->GetEdit()->SendMessage(WM_CHAR, '\r', 0);
    // Sends the search timer's message by hand, so the search does not depend on real time
    // passing.
    panel->SendMessage(WM_TIMER, kSearchTimer, 0);
    QApplication::processEvents();
    std::printf("tag text search source %d names %s\n", library->GetViewSource(),
                Names(*library, ShownIds(*pane)).c_str());
    panel->SendMessage(WM_COMMAND, MAKEWPARAM(kSearchClose, BN_CLICKED), 0);
    QApplication::processEvents();
  } else {
    Failed("no search panel");
  }

  // A double click on the tag's label in the tag tree.
  left->SendMessage(WM_COMMAND, ID_LEFT_TREE_TAG, 0);
  QApplication::processEvents();
  // Looked up again, since the tree was left for album mode after the first handle was taken.
  zebraItem = tree->FindTagItem(people, zebra);
  RECT label{};
  // TRUE asks for the rectangle of the text alone, so the double click lands on the label and not
  // beside it. The call fails for an item that is not visible.
  if (zebraItem && tree->GetItemRect(zebraItem, &label, TRUE)) {
    const LPARAM at = MAKELPARAM((label.left + label.right) / 2, (label.top + label.bottom) / 2);
    tree->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    QApplication::processEvents();
    std::printf("tag double click source %d names %s\n", library->GetViewSource(),
                Names(*library, ShownIds(*pane)).c_str());
  } else {
    Failed("the tag's item is not shown");
  }

  // The whole tree categorized by People.
  left->SendMessage(WM_COMMAND, ID_LEFT_TREE_ALBUM, 0);
  QApplication::processEvents();
  auto* media = dynamic_cast<CMediaTreeView*>(left->GetMediaTreeView());
  if (!media) return Failed("no media tree");
  // Categorize commands are numbered by field: the field's index is added to the first id, so
  // index 2 would send ID_CATEGORIZE_FIRST + 2.
  media->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ID_CATEGORIZE_FIRST + people), 0), 0);
  QApplication::processEvents();
  std::printf("tag people groups %s\n", ChildTexts(*media, media->GetRootItem()).c_str());

  // Back in tag mode the tag checked by the double click selects the
  // pictures the right pane shows again.
  left->SendMessage(WM_COMMAND, ID_LEFT_TREE_TAG, 0);
  QApplication::processEvents();
  std::printf("tag mode again source %d names %s\n", library->GetViewSource(),
              Names(*library, ShownIds(*pane)).c_str());
  // Leaves the left pane in album mode for whatever the driver does next.
  left->SendMessage(WM_COMMAND, ID_LEFT_TREE_ALBUM, 0);
  QApplication::processEvents();
  return true;
}
