/*
 * Drives the library as a user would and prints what can be seen: the tree's view menu with its
 * date, folder and normal views, five steps through the pictures, a rotation and a video snapshot.
 * ProbeBrowseByDate works on the main frame by itself, while the other three probes work on a
 * preview page that the caller has already opened and do nothing unless the probe was enabled.
 * Menus and dialogs run their own event loops, so they are answered from timers started before
 * they open. The picture checks compare colours at a few points within a tolerance, because JPEG
 * and scaling change the exact values.
 */
#include "app/frame/tests/program_browse_probe.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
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
#include "app/main_app.h"
#include "browser/pane/media_pane.h"
#include "browser/thumbs/media_item_list.h"
#include "browser/tree/album_strip.h"
#include "browser/tree/left_tree_pane.h"
#include "browser/tree/media_tree_menus.h"
#include "browser/tree/media_tree_view.h"
#include "imaging/codecs/image_files.h"
#include "imaging/model/base_image.h"
#include "library/media_library.h"
#include "library/storage/media_file_info.h"
#include "library/storage/media_table.h"
#include "library/tree/media_tree.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/controls/menu.h"
#include "platform/ui/window/window_qt.h"
#include "playback/players/haldor_video_player.h"
#include "viewers/picture/picture_tool_bars.h"
#include "viewers/picture/picture_view_wnd.h"
#include "viewers/picture/preview_picture_wnd.h"
#include "viewers/picture/thumbnail_strip.h"
#include "viewers/video/preview_video_wnd.h"
#include "viewers/video/snapshot_dialog.h"
#include "viewers/video/video_hand_over.h"

namespace {

// Off until EnableBrowseProbe turns it on. The picture and video steps look at it;
// ProbeBrowseByDate does not.
bool g_enabled = false;

// "/a/b/c.jpg" gives "c.jpg", so the printed lines do not depend on the folder the files lie in.
std::string FileNameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// An id without a path prints as "none" instead of ending the report.
std::string NameOf(CMediaLibrary& library, std::int32_t media) {
  const std::string* path = library.GetMediaPath(media);
  return path != nullptr ? FileNameOf(*path) : std::string("none");
}

// The file names the media pane shows, in its order.
std::string PaneNames(CMediaLibrary& library, CMediaPane& pane) {
  // A missing list and an empty one both give "-", so the printed field is never blank.
  std::string names;
  CMediaItemList* list = pane.GetItemList();
  for (int i = 0; list != nullptr && i < list->GetCount(); ++i) {
    names += (names.empty() ? "" : ",") + NameOf(library, list->GetAt(i));
  }
  return names.empty() ? "-" : names;
}

// The texts of an item's children, each in double quotes.
std::string ChildTexts(CMediaTreeView& view, HTREEITEM parent) {
  std::string texts;
  for (HTREEITEM item = view.GetChildItem(parent); item; item = view.GetNextSiblingItem(item)) {
    texts += (texts.empty() ? "\"" : " \"") + view.GetItemText(item) + "\"";
  }
  return texts;
}

// Counts direct children, not the levels below them.
int ChildCount(CMediaTreeView& view, HTREEITEM parent) {
  int count = 0;
  for (HTREEITEM item = view.GetChildItem(parent); item; item = view.GetNextSiblingItem(item)) ++count;
  return count;
}

// Sends the key to the innermost open menu. The depth is an index that is negative while no menu
// is open; it is raised to 0 then, and a missing menu window ends the call. The event is delivered
// before the function returns.
void MenuKey(int key) {
  CWindow* menu = GetMenuWindow(std::max(GetMenuDepth(), 0));
  if (menu == nullptr || menu->GetWidget() == nullptr) return;
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QCoreApplication::sendEvent(menu->GetWidget(), &press);
}

// Opens the menu with `open` and walks it with the keys as a user does:
// down to the submenu entry at position `submenu` (-1: the entry is in the
// first menu), right into it, down to the entry `id`, Enter. False when
// the entry was not reached.
bool ChooseFromMenu(const std::function<void()>& open, int submenu, UINT id) {
  // `open` does not return until the menu is closed, so the keys have to come from the timer,
  // whose handler runs inside the menu's own event loop.
  bool chosen = false;
  int steps = 0;
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    const int depth = GetMenuDepth();
    // Ticks before the menu appears are not counted against the limit below.
    if (depth < 0) return;
    // Each tick sends one key at most. After 80 ticks without reaching the entry the menu is
    // closed, so that `open` returns and the run cannot hang on a menu lacking the entry.
    if (++steps > 80) {
      poll.stop();
      EndMenu();
      return;
    }
    // The wanted entry lies in menu 0 or, with a submenu, in menu 1. With `submenu` 2 the key is
    // Down until position 2 is highlighted, then Right; once the depth is 1 the search for `id`
    // goes on inside the submenu.
    const int level = submenu < 0 ? 0 : 1;
    CMenu* menu = GetTrackedMenu(std::min(depth, level));
    const int highlight = GetMenuHighlight(std::min(depth, level));
    if (menu == nullptr) return;
    if (depth < level) {
      // The highlighted entry must really have a submenu, since Right is meant to open one here.
      const bool onSubmenu = highlight == submenu && menu->GetSubMenu(highlight) != nullptr;
      MenuKey(onSubmenu ? Qt::Key_Right : Qt::Key_Down);
      return;
    }
    // The highlight is negative while no entry is selected, and such a position must not be used
    // to look up an id.
    if (highlight >= 0 && menu->GetMenuItemID(highlight) == id) {
      // The timer stops before Enter is sent, so that no later tick sends a key to whatever the
      // chosen command opens.
      poll.stop();
      chosen = true;
      MenuKey(Qt::Key_Return);
      return;
    }
    MenuKey(Qt::Key_Down);
  });
  poll.start();
  open();
  // Needed for the case in which no menu opened at all and the timer is still running.
  poll.stop();
  QApplication::processEvents();
  return chosen;
}

// Null when the container, its right library pane or that pane's media pane is missing, or when
// the right pane is of another class.
CMediaPane* PhotoMediaPane(CMainFrame& frame) {
  CModuleContainer* container = frame.GetModuleContainer();
  auto* right = container ? dynamic_cast<CLibraryRightPane*>(container->GetPane(ModulePaneId::kLibraryRight)) : nullptr;
  return right ? right->GetMediaPane() : nullptr;
}

// A click on the item's text, as the mouse does it.
bool ClickTreeItem(CMediaTreeView& view, HTREEITEM item) {
  // The item is scrolled into view and the events are processed before its parts are read, so that
  // the click goes to where the item is now.
  view.EnsureVisible(item);
  QApplication::processEvents();
  CMediaTreeView::ItemParts parts;
  if (!view.GetItemParts(item, &parts)) return false;
  // Within the part of the text that the window shows.
  RECT client{};
  view.GetClientRect(&client);
  // Takes the middle of the text, or of its part up to the window's right edge when that lies
  // further left. Text from 40 to 400 in a window 200 wide gives min(220, 120) = 120, which is
  // inside the window.
  const LONG x = std::min((parts.text.left + parts.text.right) / 2, (parts.text.left + client.right) / 2);
  const LPARAM at = MAKELPARAM(x, (parts.text.top + parts.text.bottom) / 2);
  view.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
  view.SendMessage(WM_LBUTTONUP, 0, at);
  QApplication::processEvents();
  // The click counts as done when the tree reports the item as selected, not when the messages
  // were merely sent.
  return view.GetSelectedItem() == item;
}

// 0x0 stands for a picture that could not be read, so a failure shows in the report as a size.
struct Size {
  int width = 0;
  int height = 0;
  std::string Text() const { return std::to_string(width) + "x" + std::to_string(height); }
};

// The file's size as the program's own reader decodes it.
std::unique_ptr<CBaseImage> ReadWhole(const std::string& path) {
  return LoadImageFile(path.c_str(), -1, -1, 0, 32, false);
}

Size SizeOf(const CBaseImage* image) { return image ? Size{image->GetWidth(), image->GetHeight()} : Size{}; }

// The mean colour of an 8 x 8 block of a 32-bit image at (x, y).
std::array<int, 3> BlockColour(CBaseImage& image, int x, int y) {
  // Averages 64 samples from x - 4 to x + 3 and y - 4 to y + 3, which evens out the noise of JPEG.
  // Positions outside the picture are moved to its edge, so the count stays 64: at x = 1 the
  // columns read are 0, 0, 0, 0, 1, 2, 3 and 4.
  std::array<int, 3> sum{0, 0, 0};
  // The lock has to last as long as `bits` is read. Without pixels the result is three zeros.
  CImageLock lock(image);
  const BYTE* bits = lock.Bits();
  if (bits == nullptr) return sum;
  const int bytes = image.GetBitsPerPixel() / 8;
  int n = 0;
  for (int dy = -4; dy < 4; ++dy) {
    for (int dx = -4; dx < 4; ++dx) {
      const int px = std::clamp(x + dx, 0, image.GetWidth() - 1);
      const int py = std::clamp(y + dy, 0, image.GetHeight() - 1);
      // Rows are stepped by the pitch, which may be larger than the width times the bytes of a
      // pixel, and the offset is worked out in 64 bits so that a large picture does not overflow
      // it.
      const BYTE* p = bits + static_cast<std::int64_t>(py) * image.GetPitch() + px * bytes;
      for (int c = 0; c < 3; ++c) sum[static_cast<std::size_t>(c)] += p[c];
      ++n;
    }
  }
  for (int& c : sum) c /= n;
  return sum;
}

// Whether `after` is `before` turned a quarter clockwise: the point (x, y)
// of the picture before lies at (h - 1 - y, x) after, within the JPEG's
// loss, at several points.
bool TurnedClockwise(CBaseImage& before, CBaseImage& after) {
  const int w = before.GetWidth();
  const int h = before.GetHeight();
  // Width and height must have changed places. A square picture passes this test turned or not,
  // and the points below decide.
  if (after.GetWidth() != h || after.GetHeight() != w) return false;
  const int points[][2] = {{w / 5, h / 5}, {w * 4 / 5, h / 5}, {w / 5, h * 4 / 5}, {w * 3 / 5, h / 2}, {w / 3, h * 2 / 3}};
  for (const auto& point : points) {
    const std::array<int, 3> a = BlockColour(before, point[0], point[1]);
    // In a 400 x 300 picture the point (80, 60) is looked for at (300 - 1 - 60, 80) = (239, 80) of
    // the turned one, which is 300 x 400.
    const std::array<int, 3> b = BlockColour(after, h - 1 - point[1], point[0]);
    for (int c = 0; c < 3; ++c) {
      // Saving the turned picture as JPEG shifts colours a little, so up to 24 per channel is
      // accepted. One channel beyond that at one point is enough to refuse.
      if (std::abs(a[static_cast<std::size_t>(c)] - b[static_cast<std::size_t>(c)]) > 24) return false;
    }
  }
  return true;
}

// Whether the view's window shows the file's picture in its display
// rectangle: at several points the colour on the screen is the file's
// there, within the loss of scaling.
bool ViewShowsPicture(CPictureViewWnd& view, CBaseImage& file) {
  const QImage shown = view.GetWidget()->grab().toImage();
  const RECT& d = view.GetDisplayRect();
  const int dw = static_cast<int>(d.right - d.left);
  const int dh = static_cast<int>(d.bottom - d.top);
  // An empty display rectangle has no points to compare, so it counts as not showing the picture.
  if (shown.isNull() || dw <= 0 || dh <= 0) return false;
  const int w = file.GetWidth();
  const int h = file.GetHeight();
  const int points[][2] = {{w / 5, h / 5}, {w * 4 / 5, h / 5}, {w / 5, h * 4 / 5}, {w * 3 / 5, h / 2}, {w / 3, h * 2 / 3}};
  for (const auto& point : points) {
    const std::array<int, 3> want = BlockColour(file, point[0], point[1]);
    // Scales the point from the file into the display rectangle. With a file 400 wide shown 200
    // wide from x = 10, the file's x = 80 lies at 10 + 80 * 200 / 400 = 50.
    const int x = static_cast<int>(d.left) + point[0] * dw / w;
    const int y = static_cast<int>(d.top) + point[1] * dh / h;
    // The display rectangle can reach beyond the window; a point that is not on the screen cannot
    // be confirmed and gives false.
    if (x < 0 || y < 0 || x >= shown.width() || y >= shown.height()) return false;
    // One screen pixel is compared with the mean of a block in the file, so the limit of 40 is
    // wider than the 24 used between two files.
    const QColor c = shown.pixelColor(x, y);
    // BlockColour reads the 32-bit picture's bytes as blue, green, red.
    if (std::abs(c.blue() - want[0]) > 40 || std::abs(c.green() - want[1]) > 40 || std::abs(c.red() - want[2]) > 40)
      return false;
  }
  return true;
}

}  // namespace

void EnableBrowseProbe(bool enabled) { g_enabled = enabled; }
bool IsBrowseProbeEnabled() { return g_enabled; }

bool ProbeBrowseByDate(CMainApp& app, CMainFrame& frame) {
  IBrowserPanes* panes = app.GetBrowserPanes();
  // Each step of this chain may yield null. All the windows are checked together below, before the
  // first one is used.
  auto* left = panes ? dynamic_cast<CLeftTreePane*>(panes->GetLeftTreePane()) : nullptr;
  auto* view = left ? dynamic_cast<CMediaTreeView*>(left->GetMediaTreeView()) : nullptr;
  CAlbumStrip* strip = left ? left->GetAlbumStrip() : nullptr;
  CMediaPane* pane = PhotoMediaPane(frame);
  CMediaLibrary* library = app.GetMediaLibrary();
  if (view == nullptr || strip == nullptr || pane == nullptr || library == nullptr) {
    Failed("no media tree, album strip or media pane to browse");
    return false;
  }
  std::printf("browse tree before root \"%s\" groups %s\n", view->GetItemText(view->GetRootItem()).c_str(),
              ChildTexts(*view, view->GetRootItem()).c_str());
  // The Browse button above the tree opens the view menu under it.
  const auto openViewMenu = [strip] {
    // The command carries the button's handle, as a real click does, which tells the handler which
    // button the menu belongs to.
    CWindow* button = strip->GetLayout().FindButton("Browse");
    strip->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ID_ALBUM_BROWSE), BN_CLICKED),
                       reinterpret_cast<LPARAM>(button ? button->GetSafeHwnd() : nullptr));
  };
  // The menu's "Calendar" entry, whose submenu holds "List".
  int calendar = -1;
  // The submenu's position is looked up by the id it contains, so the probe does not depend on the
  // order of the menu. If no row holds the entry, -1 remains and it is searched for in the first
  // menu.
  const std::vector<TreeMenuRow> rows = view->ViewMenuRows();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (const TreeMenuRow& sub : rows[i].sub) {
      if (sub.id == ID_VIEW_LIST) calendar = static_cast<int>(i);
    }
  }
  const bool listChosen = ChooseFromMenu(openViewMenu, calendar, ID_VIEW_LIST);
  Settle(50);
  // The change of view refills the tree, so the root is asked for again here and after the folder
  // view instead of keeping an old handle.
  HTREEITEM root = view->GetRootItem();
  CMediaTree* tree = view->GetLibraryTree();
  std::printf("browse date view chosen %d mode %d groups %d %s\n", listChosen ? 1 : 0,
              tree ? tree->GetViewMode() : -1, ChildCount(*view, root), ChildTexts(*view, root).c_str());
  // The fifth day: its pictures alone in the pane.
  HTREEITEM day = view->GetChildItem(root);
  // Four steps from the first child lead to the fifth. With fewer groups the walk ends at null,
  // which is reported as a failure.
  for (int i = 0; i < 4 && day; ++i) day = view->GetNextSiblingItem(day);
  if (day == nullptr) {
    Failed("the date view has fewer than five groups");
    return false;
  }
  const bool selected = ClickTreeItem(*view, day);
  Settle(50);
  std::printf("browse date view day \"%s\" selected %d shows %s\n", view->GetItemText(day).c_str(), selected ? 1 : 0,
              PaneNames(*library, *pane).c_str());
  // Back to the folder view: the menu's Folder entry.
  const bool folderChosen = ChooseFromMenu(openViewMenu, -1, ID_VIEW_FOLDER);
  Settle(50);
  root = view->GetRootItem();
  std::printf("browse folder view chosen %d groups %s\n", folderChosen ? 1 : 0, ChildTexts(*view, root).c_str());
  // The folder that holds the pictures, found down the first branch.
  HTREEITEM folder = view->GetChildItem(root);
  // Goes down while a folder has exactly one child and stops at a leaf or at the first branching.
  // With a > b > c, each the single child of the one before, it ends at c; an `a` with two
  // children is itself the result. Each folder is expanded first, so that its child is in view for
  // the click.
  while (folder && view->GetChildItem(folder) && ChildCount(*view, folder) == 1) {
    view->Expand(folder, TVE_EXPAND);
    folder = view->GetChildItem(folder);
  }
  const bool folderSelected = folder != nullptr && ClickTreeItem(*view, folder);
  Settle(50);
  std::printf("browse folder view folder \"%s\" selected %d count %d\n",
              folder ? view->GetItemText(folder).c_str() : "", folderSelected ? 1 : 0,
              pane->GetItemList() ? pane->GetItemList()->GetCount() : -1);
  // The menu's Normal entry: the tree as the program started with it, for
  // the steps that follow.
  const bool normalChosen = ChooseFromMenu(openViewMenu, -1, ID_VIEW_NORMAL);
  Settle(50);
  std::printf("browse normal view chosen %d root \"%s\" groups %s count %d\n", normalChosen ? 1 : 0,
              view->GetItemText(view->GetRootItem()).c_str(), ChildTexts(*view, view->GetRootItem()).c_str(),
              pane->GetItemList() ? pane->GetItemList()->GetCount() : -1);
  // The click on the folder is printed but does not count here; the click on the day does.
  return listChosen && folderChosen && normalChosen && selected;
}

void ProbePictureNextFive(CMainApp& app, CMediaPane& pane, CPreviewPictureWnd& page, int first) {
  if (!g_enabled) return;
  CMediaLibrary& library = *app.GetMediaLibrary();
  CThumbnailStrip& strip = *page.GetStrip();
  CMediaItemList* list = pane.GetItemList();
  // The pane's index of the picture the page opened on.
  int paneFirst = -1;
  for (int i = 0; list != nullptr && i < list->GetCount(); ++i) {
    // If the opened picture is not in the pane's list, the index stays -1 and the order is
    // reported as wrong.
    if (list->GetAt(i) == strip.GetId(first)) paneFirst = i;
  }
  // The caller has already pressed Next once: the page was opened on `first` and now shows the
  // second picture. That is why `changed` starts at 1 and the loop at press 2.
  std::vector<std::int32_t> shown{strip.GetId(first), page.GetView()->GetMediaId()};
  QImage previous = page.GetView()->GetWidget()->grab().toImage();
  int changed = 1;
  for (int press = 2; press <= 5; ++press) {
    page.GetBrowseTool()->SendMessage(WM_COMMAND, MAKEWPARAM(kBrowseNext, BN_CLICKED), 0);
    Settle(50);
    shown.push_back(page.GetView()->GetMediaId());
    const QImage now = page.GetView()->GetWidget()->grab().toImage();
    // A press counts as a change when the media id and the pixels in the window both differ from
    // those before it, so an id that moves on without a repaint is not counted.
    if (now != previous && shown[shown.size() - 1] != shown[shown.size() - 2]) ++changed;
    previous = now;
  }
  // In the pane's order: the k-th press shows the pane's item k after the
  // one opened.
  bool inOrder = paneFirst >= 0;
  std::string names;
  // `shown` holds six ids, the opened picture and the five after it. If the picture was opened at
  // index 3 of the pane, the fifth press has to show the item at index 8.
  for (std::size_t k = 0; k < shown.size(); ++k) {
    const int at = paneFirst + static_cast<int>(k);
    if (list == nullptr || at >= list->GetCount() || list->GetAt(at) != shown[k]) inOrder = false;
    names += (k == 0 ? "" : ",") + NameOf(library, shown[k]);
  }
  // The strip's step is its current position less the starting one, so it is 5 when the strip has
  // followed all five presses.
  std::printf("next picture five presses %d changed %d in pane order %d strip step %d shows %s\n",
              static_cast<int>(shown.size()) - 1, changed, inOrder ? 1 : 0, strip.GetCurrent() - first, names.c_str());
}

void ProbePictureRotate(CMainApp& app, CPreviewPictureWnd& page) {
  if (!g_enabled) return;
  CMediaLibrary& library = *app.GetMediaLibrary();
  CPictureViewWnd& view = *page.GetView();
  const std::int32_t media = view.GetMediaId();
  const std::string* known = library.GetMediaPath(media);
  if (known == nullptr) {
    Failed("no picture to rotate");
    return;
  }
  // The path is copied because the pointer belongs to the library, whose record of this picture is
  // about to change.
  const std::string path = *known;
  // The three helpers ask again at each call, so the same ones give the values before and after
  // the rotation.
  const auto record = [&] {
    const CMediaFileInfo* info = library.GetFileInfo(media);
    return info ? Size{info->m_width, info->m_height} : Size{};
  };
  const auto thumbnail = [&] {
    std::unique_ptr<CBaseImage> image = library.GetThumbnailImage(media);
    return SizeOf(image.get());
  };
  const auto shownSize = [&] {
    const RECT& d = view.GetDisplayRect();
    return Size{static_cast<int>(d.right - d.left), static_cast<int>(d.bottom - d.top)};
  };
  // All the old values are taken before the command is sent, because the rotation rewrites the
  // file under the same path.
  std::unique_ptr<CBaseImage> fileBefore = ReadWhole(path);
  const Size recordBefore = record();
  const Size thumbBefore = thumbnail();
  const Size pictureBefore{view.GetPictureWidth(), view.GetPictureHeight()};
  const Size shownBefore = shownSize();
  page.GetBrowseTool()->SendMessage(WM_COMMAND, MAKEWPARAM(kBrowseRotateRight, BN_CLICKED), 0);
  Settle(100);
  std::unique_ptr<CBaseImage> fileAfter = ReadWhole(path);
  // Compares the two decoded files and not the view, so it tells whether the turn was really
  // written. If either cannot be read, the answer is 0.
  const bool clockwise = fileBefore && fileAfter && TurnedClockwise(*fileBefore, *fileAfter);
  // The window is compared with the file as it is now, which shows that the view has moved on from
  // the old picture.
  const bool viewShows = fileAfter && ViewShowsPicture(view, *fileAfter);
  // Finding the path under the old id shows that the picture kept its record and was not added as
  // a new one.
  std::printf("rotate picture %s file %s to %s clockwise %d record %s to %s thumbnail %s to %s view %s to %s shown %s "
              "to %s turned picture shown %d same media %d\n",
              FileNameOf(path).c_str(), SizeOf(fileBefore.get()).Text().c_str(), SizeOf(fileAfter.get()).Text().c_str(),
              clockwise ? 1 : 0, recordBefore.Text().c_str(), record().Text().c_str(), thumbBefore.Text().c_str(),
              thumbnail().Text().c_str(), pictureBefore.Text().c_str(),
              Size{view.GetPictureWidth(), view.GetPictureHeight()}.Text().c_str(), shownBefore.Text().c_str(),
              shownSize().Text().c_str(), viewShows ? 1 : 0, library.FindMedia(path) == media ? 1 : 0);
  // The path for the test to read back.
  std::printf("rotate picture path %s\n", path.c_str());
}

void ProbeVideoSnapshot(CMainApp& app, CPreviewVideoWnd& page) {
  if (!g_enabled) return;
  CMediaLibrary& library = *app.GetMediaLibrary();
  const auto position = [&] { return page.GetPlayer() != nullptr ? page.GetPlayer()->GetPosition() : 0u; };
  // Lets the video run until its position reaches 5000. It stops earlier when playing ends, and
  // after 3000 waits at the latest, so a stalled video cannot hold the run. Without a player the
  // position reads as 0.
  for (int i = 0; i < 3000 && position() < 5000 && page.GetPlayState() == kVideoPlaying; ++i) Settle(10);
  std::printf("video played to %u playing %d\n", position(), page.GetPlayState() == kVideoPlaying ? 1 : 0);
  const CAppSettings* settings = app.GetSettings();
  const std::string folder = settings ? settings->CapturePicPath : std::string();
  // The snapshot's file name is not known beforehand: the file is found as the entry that was not
  // in this set.
  std::set<std::string> before;
  std::error_code error;
  // With the error code a folder that does not exist gives an empty set instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) before.insert(entry.path().string());
  const int records = library.GetMediaTable()->GetCount();
  // The dialog as a user answers it: the folder and the original size as
  // offered, OK.
  bool answered = false;
  bool keepSize = false;
  std::string offered;
  QTimer poll;
  poll.setInterval(20);
  // The page's command does not return while the dialog is open, so the dialog is found and
  // answered from this timer, among the top-level windows.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* dialog = dynamic_cast<CSnapshotDialog*>(WindowFromWidget(widget));
      // Windows of other kinds, and a snapshot dialog that is not yet visible or not modal, are
      // passed over; a later tick looks again.
      if (dialog == nullptr || !dialog->IsModal() || !dialog->IsWindowVisible()) continue;
      // Stopped before OK is sent, so that the dialog is answered once. The check box and the
      // folder are read before that too, while the dialog is still open.
      poll.stop();
      answered = true;
      CButton* keep = dialog->GetButton(kSnapshotKeepSize);
      keepSize = keep != nullptr && keep->GetCheck() != FALSE;
      if (CEdit* edit = dialog->GetEdit(kSnapshotFolderEdit)) offered = edit->GetText();
      dialog->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
      return;
    }
  });
  poll.start();
  page.SendMessage(WM_COMMAND, MAKEWPARAM(kVideoPageSnapShot, BN_CLICKED), 0);
  // Needed for the case in which no dialog came and the timer is still running.
  poll.stop();
  Settle(100);
  std::string written;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    // If several files are new, the last one met is taken.
    if (before.count(entry.path().string()) == 0) written = entry.path().string();
  }
  // Decoding the new file shows that it is a readable picture. Its size prints as 0x0 when there
  // is no file or it cannot be read.
  std::unique_ptr<CBaseImage> picture = written.empty() ? nullptr : ReadWhole(written);
  const std::int32_t media = written.empty() ? -1 : library.FindMedia(written);
  // The number of records is printed as a signed difference, so one added entry reads as +1.
  std::printf("video snapshot dialog %d keep size %d folder offered %d file %d size %s media %d records %+d\n",
              answered ? 1 : 0, keepSize ? 1 : 0, offered == folder ? 1 : 0, written.empty() ? 0 : 1,
              SizeOf(picture.get()).Text().c_str(), media >= 0 ? 1 : 0,
              library.GetMediaTable()->GetCount() - records);
  std::printf("video snapshot path %s\n", written.empty() ? "-" : written.c_str());
}
