/*
 * Drives the real frame with the window messages a user's clicks would cause, then reads the
 * outcome from the controls and from drawn pixels, printing one line per look. RunMusicRoadProbe
 * leads the walk and does nothing until ParseMusicRoadProbeOption has stored a piece. It searches
 * in the Photo module, switches to Music, has PrintCells compare the cells with the known
 * pictures, and has ProbeSeekBar play the piece and measure its slider. The order matters: the
 * piece is opened through its visible cell, so the Music view must be filled before the seek look
 * starts.
 */
#include "app/frame/tests/program_music_probe.h"

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/browser_panes.h"
#include "app/frame/library_right_pane.h"
#include "app/frame/main_frame.h"
#include "app/frame/main_menu.h"
#include "app/frame/module_container.h"
#include "app/frame/tests/driver_settle.h"
#include "app/frame/tests/program_probe_report.h"
#include "app/main_app.h"
#include "browser/pane/media_pane.h"
#include "browser/pane/thumbnail_tool_bar.h"
#include "browser/search/search_input_edit.h"
#include "browser/search/search_panel.h"
#include "browser/thumbs/media_item_list.h"
#include "browser/thumbs/thumbnail_cell.h"
#include "browser/thumbs/thumbnail_view.h"
#include "browser/tree/media_tree_view.h"
#include "imaging/model/base_image.h"
#include "library/media_library.h"
#include "library/storage/media_kind.h"
#include "library/storage/media_table.h"
#include "platform/win/module_path.h"
#include "platform/ui/controls/edit.h"
#include "playback/players/dshow_audio_player.h"
#include "skin/controls/graph_scroll_bar.h"
#include "skin/pages/graph_button.h"
#include "viewers/audio/audio_bar_wnd.h"

namespace {

// The piece as given on the command line; empty means the walk was not asked for. ProbeSeekBar
// hands it to FindMedia, so it must be written as the library knows the file.
std::string g_piece;

// Sends the command as a click on the module's button would, with the button's handle as the
// sender, or null when the frame has no such button. The short settle lets the switch take effect
// before the caller asks for panes.
void ClickMusicModule(CMainFrame& frame, UINT command) {
  CGraphButton* button = frame.GetModuleButton(command);
  frame.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(command), BN_CLICKED),
                    reinterpret_cast<LPARAM>(button ? button->GetSafeHwnd() : nullptr));
  Settle(100);
}

// Null when the frame has no container yet or the pane is of another type; RunMusicRoadProbe stops
// on that.
CLibraryRightPane* RightPane(CMainFrame& frame) {
  CModuleContainer* container = frame.GetModuleContainer();
  return container ? dynamic_cast<CLibraryRightPane*>(container->GetPane(ModulePaneId::kLibraryRight)) : nullptr;
}

// The music records the Music module shows (hidden ones apart).
int MusicRecords(CMediaLibrary& library) {
  const CMediaTable* table = library.GetMediaTable();
  int count = 0;
  for (std::int32_t id = 0; id < table->GetRecordCount(); ++id) {
    // Set afresh for each record, so a lookup that leaves it untouched cannot carry the previous
    // record's kind into the count.
    std::int32_t kind = -1;
    if (table->GetRecord(id) == nullptr || table->IsHidden(id)) continue;
    library.GetMediaPathAndKind(id, nullptr, &kind);
    count += kind == kMediaKindAudio ? 1 : 0;
  }
  return count;
}

struct Rgb {
  int r = 0, g = 0, b = 0;
};

// The bytes of a pixel lie blue, green, red, hence the reversed indexes. Works for 24 and 32 bits
// only (x = 10 is byte 30 or byte 40 of its row), which PrintCells checks first; x and y are not
// checked here and must lie inside the image.
Rgb PixelAt(const CImageLock& lock, const CBaseImage& image, int x, int y) {
  const BYTE* p = lock.Bits() + y * image.GetPitch() + x * (image.GetBitsPerPixel() / 8);
  return Rgb{p[2], p[1], p[0]};
}

// Sum of the three channel differences, from 0 to 765. A pixel of 120, 130, 128 against the grey
// 128, 128, 128 gives 8 + 2 + 0 = 10, within the 18 that PrintCells still counts as grey.
int Distance(const Rgb& a, const Rgb& b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }

// Each visible cell's picture on the view's back surface against the music
// picture (scaled to the picture's rectangle) and the missing-file
// placeholder's grey, in percent of its pixels, and its middle's colour.
void PrintCells(CMainApp& app, CThumbnailView& view, CBaseImage* music) {
  // The visible cells are asked for again on each pass, as the list may change while thumbnails
  // arrive. The result is not looked at: when the wait runs out, the cells are measured as they
  // stand.
  SettleUntil(
      [&] {
        for (CMediaThumbnailCell* cell : view.GetVisibleCells()) {
          if (cell->IsWaitingForLarge()) return false;
        }
        return true;
      },
      20000);
  view.Redraw();
  Settle(200);
  view.Redraw();
  CBaseImage* back = view.GetBackSurface();
  if (back == nullptr || back->GetBitsPerPixel() < 24) {
    Failed("no back surface of the music view");
    return;
  }
  CImageLock surface(*back);
  if (!surface) return;
  // Without a usable music picture the cells are still measured; only their matching share stays
  // 0.
  const bool musicShown = music != nullptr && music->GetBitsPerPixel() >= 24;
  std::unique_ptr<CImageLock> picture = musicShown ? std::make_unique<CImageLock>(*music) : nullptr;
  for (CMediaThumbnailCell* cell : view.GetVisibleCells()) {
    std::string path;
    app.GetMediaLibrary()->GetMediaPathAndKind(cell->GetMediaId(), &path, nullptr);
    RECT r = cell->GetThumbnailRect(false);
    // Cut to the surface, since PixelAt would otherwise read outside its memory for a cell
    // scrolled partly out of view.
    r.left = std::max<LONG>(r.left, 0);
    r.top = std::max<LONG>(r.top, 0);
    r.right = std::min<LONG>(r.right, back->GetWidth());
    r.bottom = std::min<LONG>(r.bottom, back->GetHeight());
    const int w = r.right - r.left;
    const int h = r.bottom - r.top;
    // Also keeps the divisions by w, h and pixels below from meeting a zero.
    if (w <= 0 || h <= 0) continue;
    long pixels = 0, matching = 0, grey = 0;
    long sum[3] = {0, 0, 0};
    long middle = 0;
    for (int y = r.top; y < r.bottom; ++y) {
      for (int x = r.left; x < r.right; ++x) {
        const Rgb shown = PixelAt(surface, *back, x, y);
        ++pixels;
        if (Distance(shown, Rgb{128, 128, 128}) <= 18) ++grey;
        if (picture && *picture) {
          // Maps the cell's pixel to the music picture by whole-number scaling: with w = 96 and a
          // picture 192 wide, the last column 95 reads column 190. The result stays below the
          // picture's width because x - r.left is below w.
          const int mx = (x - r.left) * music->GetWidth() / w;
          const int my = (y - r.top) * music->GetHeight() / h;
          if (Distance(shown, PixelAt(*picture, *music, mx, my)) <= 60) ++matching;
        }
        // The middle ninth of the picture, for w = 90 the columns 30 to 59. A side of one pixel
        // has no middle at all, which is why the averages below test `middle` before dividing.
        if (x - r.left >= w / 3 && x - r.left < 2 * w / 3 && y - r.top >= h / 3 && y - r.top < 2 * h / 3) {
          sum[0] += shown.r;
          sum[1] += shown.g;
          sum[2] += shown.b;
          ++middle;
        }
      }
    }
    // Percentages are cut, not rounded: 2 grey pixels of 300 print as 0.
    std::printf("music road cell %s music %ld missing %ld colour %02lX%02lX%02lX\n", PathFileName(path).data(),
                matching * 100 / pixels, grey * 100 / pixels, middle ? sum[0] / middle : 0,
                middle ? sum[1] / middle : 0, middle ? sum[2] / middle : 0);
  }
}

// The bar's pixels along the seek slider's middle row.
std::vector<QColor> SliderRow(CAudioBarWnd& bar) {
  // Lets pending paints run first, so that the grab shows the slider position just set.
  QApplication::processEvents();
  const QImage image = bar.GetWidget()->grab().toImage();
  RECT outer{}, slider{};
  bar.GetWindowRect(&outer);
  bar.GetSeekSlider()->GetWindowRect(&slider);
  // Both rectangles are in screen coordinates, so taking off the bar's top gives a row of the
  // grab: a slider from 710 to 730 in a bar at 700 gives row 20. A row outside the image leaves
  // the result empty, and ProbeSeekBar then finds no track.
  const int y = (slider.top + slider.bottom) / 2 - outer.top;
  std::vector<QColor> row;
  for (int x = 0; x < image.width() && y >= 0 && y < image.height(); ++x) row.push_back(image.pixelColor(x, y));
  return row;
}

int ColourDistance(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// The piece played from its cell, paused after 2 s: where the fill ends on
// the track the bar shows (the track: where the bar at the start and at the
// end differ).
bool ProbeSeekBar(CMainApp& app, CMainFrame& frame, CLibraryRightPane& right, CThumbnailView& view) {
  const std::int32_t id = app.GetMediaLibrary()->FindMedia(g_piece);
  CMediaThumbnailCell* found = nullptr;
  for (CMediaThumbnailCell* cell : view.GetVisibleCells()) {
    if (cell->GetMediaId() == id) found = cell;
  }
  if (found == nullptr) return Failed("the music road's piece has no visible cell");
  const RECT r = found->GetThumbnailRect(false);
  // Double-clicks the middle of the cell's picture, the way a user opens a piece.
  view.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2));
  CAudioBarWnd* bar = right.GetAudioBar();
  if (bar == nullptr) return Failed("no music bar");
  // The player is fetched anew on each pass, as there may be none until the piece has opened.
  // Positions count in milliseconds.
  const bool played = SettleUntil(
      [&] { return bar->GetPlayer() != nullptr && bar->GetPlayer()->GetPosition() >= 2000; }, 30000);
  // WM_APPCOMMAND carries its command in the high word of lParam. Pausing comes before all
  // measuring, so that position, step and pixels belong to the same moment.
  frame.SendMessage(WM_APPCOMMAND, 0, static_cast<LPARAM>(47u << 16));  // pause
  Settle(200);
  CDShowAudioPlayer* player = bar->GetPlayer();
  CGraphScrollBar* slider = bar->GetSeekSlider();
  if (slider == nullptr) return Failed("no seek slider");
  if (!played || player == nullptr) {
    // The bar plays through the sound server: without one nothing moves.
    std::printf("music road seek not played, sound server %d\n", std::getenv("PULSE_SERVER") != nullptr ? 1 : 0);
    // Not playing is accepted only without a sound server; with PULSE_SERVER set it makes the
    // whole probe return false.
    return std::getenv("PULSE_SERVER") == nullptr;
  }
  // Position, length and step are read before the slider is moved by hand below.
  const unsigned position = player->GetPosition();
  const int length = player->GetLength();
  const int step = slider->GetPos();
  const std::vector<QColor> shown = SliderRow(*bar);
  // Drawing the slider at both ends yields an empty and a full bar to compare with; the step read
  // above is then put back.
  slider->SetPos(slider->GetRangeMin(), TRUE);
  const std::vector<QColor> empty = SliderRow(*bar);
  slider->SetPos(slider->GetRangeMax(), TRUE);
  const std::vector<QColor> full = SliderRow(*bar);
  slider->SetPos(step, TRUE);
  int first = -1, last = -1, split = -1;
  for (std::size_t x = 0; x < shown.size() && x < empty.size() && x < full.size(); ++x) {
    // Columns alike in both bars are not track. If columns 10 to 109 differ and the shown bar is
    // nearer the full one up to 59, then first is 10, last 109 and split 59, a fill of 49/99. All
    // three stay -1 when no column differs, and split alone does when nothing is filled.
    if (ColourDistance(empty[x], full[x]) <= 30) continue;
    if (first < 0) first = static_cast<int>(x);
    last = static_cast<int>(x);
    if (ColourDistance(shown[x], full[x]) < ColourDistance(shown[x], empty[x])) split = static_cast<int>(x);
  }
  RECT outer{};
  bar->GetWindowRect(&outer);
  std::printf("music road seek bar width %d track %d-%d filled to %d position %u length %d step %d of %d\n",
              static_cast<int>(outer.right - outer.left), first, last, split, position, length, step, slider->GetRangeMax());
  frame.SendMessage(WM_APPCOMMAND, 0, static_cast<LPARAM>(13u << 16));  // stop
  return true;
}

}  // namespace

// The value must not be null, as it is copied into a string; an empty one leaves the walk switched
// off.
bool ParseMusicRoadProbeOption(const char* name, const char* value) {
  if (std::strcmp(name, "--probe-music-road") != 0) return false;
  g_piece = value;
  return true;
}

bool RunMusicRoadProbe(CMainApp& app, CMainFrame& frame) {
  // Not being asked counts as success, so the driver can call this in every run.
  if (g_piece.empty()) return true;
  CMediaLibrary* library = app.GetMediaLibrary();
  IBrowserPanes* panes = app.GetBrowserPanes();
  auto* tree = panes && panes->GetLeftTreePane() ? dynamic_cast<CMediaTreeView*>(panes->GetLeftTreePane()->GetMediaTreeView())
                                                 : nullptr;
  CLibraryRightPane* right = RightPane(frame);
  if (library == nullptr || tree == nullptr || right == nullptr) return Failed("no library, tree or media pane");
  // A pane as wide as a large screen gives: the bar stretches with it.
  RECT before{};
  // Kept for the last step, which puts the frame back where it was.
  frame.GetWindowRect(&before);
  frame.MoveWindow(0, 0, 1600, 900);
  Settle(100);

  // From a search of the Photo module's pictures, its result shown, to the
  // Music module.
  ClickMusicModule(frame, ID_MODULE_PHOTO);
  CMediaPane* pane = right->GetMediaPane();
  if (pane == nullptr || pane->GetToolBar() == nullptr) return Failed("no media pane tool bar");
  // Presses the tool bar's search button by message; the events are then run before the panel is
  // asked for.
  pane->GetToolBar()->SendMessage(WM_COMMAND, MAKEWPARAM(kToolSearch, BN_CLICKED), 0);
  QApplication::processEvents();
  CSearchPanel* panel = pane->GetSearchPanel();
  if (panel == nullptr) return Failed("no search panel");
  // The order is that of a user: choose the text search, type the pattern, press Return. The timer
  // message is sent by hand so that the search need not wait for its timer.
  panel->SendMessage(WM_COMMAND, MAKEWPARAM(kSearchByText, BN_CLICKED), 0);
  panel->GetEdit()->SetText("*.jpg");
  panel->GetEdit()->SendMessage(WM_CHAR, '\r', 0);
  panel->SendMessage(WM_TIMER, kSearchTimer, 0);
  QApplication::processEvents();
  std::printf("music road photo search source %d items %d\n", library->GetViewSource(),
              pane->GetItemList() ? pane->GetItemList()->GetCount() : -1);
  ClickMusicModule(frame, ID_MODULE_MUSIC);
  // Asked for again after the switch, instead of relying on the pane the Photo module showed.
  pane = right->GetMediaPane();
  CThumbnailView* view = pane ? pane->GetThumbnailView() : nullptr;
  if (view == nullptr) return Failed("no music view");
  // Running out of time is no failure here: the line below then reports 0 cells.
  SettleUntil([&] { return !view->GetVisibleCells().empty(); }, 5000);
  CMediaItemList* list = pane->GetItemList();
  std::printf("music road root selected %d items %d of %d cells %zu\n",
              tree->GetSelectedItem() == tree->GetRootItem() ? 1 : 0, list ? list->GetCount() : -1,
              MusicRecords(*library), view->GetVisibleCells().size());

  // The pictures are judged before the piece is opened, so nothing that playing changes on screen
  // gets into the figures.
  PrintCells(app, *view, panes->GetMusicThumbnail());
  const bool seek = ProbeSeekBar(app, frame, *right, *view);
  // MoveWindow takes a width and height, hence the differences. The seek result is held back until
  // the frame has its old place again.
  frame.MoveWindow(before.left, before.top, before.right - before.left, before.bottom - before.top);
  Settle(100);
  return seek;
}
