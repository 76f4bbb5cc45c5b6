/*
 * Drives a full-screen slide show from inside its own modal loop and measures what it does.
 * ProbeSlideShowWithMusic selects the first picture and sends F2, a call that comes back once the
 * show has ended. Meanwhile a timer calls Tick, a state machine that does one step's work per tick
 * and returns, so the window and dialogs can react in between. Tick keeps its step, deadline and
 * measurements in one ShowRun on the caller's stack. When F2 returns, the caller stops the timer
 * and then turns those measurements into report lines, with a failed step reported last.
 */
#include "app/frame/tests/program_slideshow_probe.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/frame/library_right_pane.h"
#include "app/frame/main_frame.h"
#include "app/frame/main_menu.h"
#include "app/frame/module_container.h"
#include "app/frame/tests/driver_settle.h"
#include "app/frame/tests/program_probe_report.h"
#include "app/main_app.h"
#include "browser/pane/media_pane.h"
#include "browser/thumbs/thumbnail_view.h"
#include "library/media_library.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/controls/list_box.h"
#include "platform/ui/window/window_qt.h"
#include "skin/pages/graph_button.h"
#include "storyboard/model/music_list.h"
#include "viewers/picture/full_screen_presenter.h"
#include "viewers/picture/picture_tool_bars.h"
#include "viewers/slideshow/enjoy_setting_dialog.h"
#include "viewers/slideshow/slide_show_driver.h"
#include "viewers/slideshow/slide_show_wnd.h"

namespace {

// The media kind that counts as a picture, both when the run is searched for and when the shown
// items are counted afterwards.
constexpr int kPictureKind = 0;
constexpr int kProbeTickMs = 50;
// How long a window or a dialog may take to show before the step fails.
constexpr int kShowBoundMs = 15000;
// What the window shows is sampled this often while the show runs.
constexpr int kGrabEveryMs = 500;

// The first index of a run of `count` pictures in the node's list (the
// longest run's start when none is that long), and that run's length.
int FirstPictureRun(CMediaLibrary& library, const std::vector<std::int32_t>& ids, int count, int* length) {
  // Stays -1 when the list is empty or holds no picture, since a run of length 0 does not beat
  // bestLength; the caller takes a negative index as failure.
  int bestStart = -1;
  int bestLength = 0;
  int start = 0;
  // Goes one past the last id, so that the end of the list closes a run just as a non-picture
  // does. With kinds P P V P P P and count 3, i = 2 records length 2 at 0, and i = 6 records
  // length 3 at 3, so 3 is returned.
  for (int i = 0; i <= static_cast<int>(ids.size()); ++i) {
    const bool picture =
        i < static_cast<int>(ids.size()) && library.GetMediaKind(ids[static_cast<std::size_t>(i)]) == kPictureKind;
    if (picture) continue;
    if (i - start > bestLength) {
      bestLength = i - start;
      bestStart = start;
    }
    // Stops at the first run that is long enough, so a longer one further on is not preferred:
    // with count 2 the list above gives index 0.
    if (bestLength >= count) break;
    start = i + 1;
  }
  *length = std::min(bestLength, count);
  return bestStart;
}

// The show's window and the tool window of the running full-screen show.
struct ShownWindows {
  CSlideShowWnd* show = nullptr;
  CPreviewPictureFullScreenWnd* tool = nullptr;
};

// Looks the windows up afresh on each call, since they can go away between ticks. A show that is
// hidden or not playing is left null, so callers treat it like one that is not there.
ShownWindows FindShow() {
  ShownWindows found;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    CWindow* window = WindowFromWidget(widget);
    if (auto* s = dynamic_cast<CSlideShowWnd*>(window); s && s->IsWindowVisible() && s->IsPlaying()) found.show = s;
    if (auto* t = dynamic_cast<CPreviewPictureFullScreenWnd*>(window); t && t->IsWindowVisible()) found.tool = t;
  }
  return found;
}

// Unlike FindShow, this ignores visibility and playing, so a show window that was hidden but not
// destroyed still counts as left over.
bool AnyShowWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (dynamic_cast<CSlideShowWnd*>(WindowFromWidget(widget)) != nullptr) return true;
  }
  return false;
}

// A small copy of what the window shows: two samples that differ mean the
// picture on the screen changed.
QImage Glimpse(CWindow* window) {
  if (window == nullptr || window->GetWidget() == nullptr) return {};
  const QImage shown = window->GetWidget()->grab().toImage();
  if (shown.isNull()) return {};
  // Shrinking to 32 by 24 averages out small details and makes samples comparable whatever the
  // window's size. Differs reads the rows as QRgb, which needs this 32-bit format.
  return shown.scaled(32, 24, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
}

// Whether two glimpses differ by more than noise (the sum of absolute
// channel differences above one grey step per pixel on average).
bool Differs(const QImage& a, const QImage& b) {
  // Two null samples count as equal; a null one against a real one, or two of different sizes,
  // count as a change.
  if (a.isNull() || b.isNull() || a.size() != b.size()) return !a.isNull() || !b.isNull();
  long long sum = 0;
  for (int y = 0; y < a.height(); ++y) {
    const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) {
      sum += std::abs(qRed(p[x]) - qRed(q[x])) + std::abs(qGreen(p[x]) - qGreen(q[x])) +
             std::abs(qBlue(p[x]) - qBlue(q[x]));
    }
  }
  // Three channels times one step for each pixel: at 32 by 24 the sum must exceed 2304. A single
  // pixel going from black to white adds 765 and stays below that.
  return sum > 3LL * a.width() * a.height();
}

// The names typed into the open-file dialog: bare names when every file is
// in the first one's folder, else full paths; quoted when more than one.
QString TypedNames(const std::vector<std::string>& files, QString* folder) {
  *folder = QFileInfo(QString::fromStdString(files.front())).absolutePath();
  bool oneFolder = true;
  for (const std::string& file : files) {
    oneFolder = oneFolder && QFileInfo(QString::fromStdString(file)).absolutePath() == *folder;
  }
  QStringList names;
  for (const std::string& file : files) {
    const QFileInfo info(QString::fromStdString(file));
    names << (oneFolder ? info.fileName() : info.absoluteFilePath());
  }
  if (names.size() == 1) return names.front();
  return "\"" + names.join("\" \"") + "\"";
}

// What the driver saw, step by step.
struct ShowRun {
  // The steps run in this order. kLeft means that the show ran its time and was sent Esc; kDone is
  // reached through giveUp, with failure set.
  enum Step { kWaitShow, kWaitDialog, kWaitFiles, kWaitImported, kWaitClosed, kRunning, kLeft, kDone };
  Step step = kWaitShow;
  QElapsedTimer clock;
  qint64 stepStart = 0;
  int fileTries = 0;
  // The dialog's answers.
  std::string timeTyped;
  int listed = -1;
  // The running show.
  qint64 runStart = 0;
  qint64 lastGrab = -1;
  std::vector<std::int32_t> items;
  // Indexes into items, one entry per change of picture: an index seen on many ticks in a row is
  // stored once, but one that comes back later is stored again.
  std::vector<int> shownOrder;
  int maxFilesOpened = 0;
  bool musicPlaying = false;
  int musicPlayList = 0;
  QImage lastGlimpse;
  int glimpses = 0;
  // How many glimpses differed from the one before. The first glimpse has nothing to be compared
  // with, so the most this can reach is glimpses - 1.
  int changes = 0;
  std::string failure;
};

// Changes the step and restarts its time limit together; setting run.step alone would let the new
// step inherit the old one's elapsed time.
void Advance(ShowRun& run, ShowRun::Step step) {
  run.step = step;
  run.stepStart = run.clock.elapsed();
}

// One tick of the walk; runs inside the presentation's modal loop and the
// dialogs' own loops. Every action that opens a modal loop is posted, so
// that the loop runs outside this tick.
void Tick(ShowRun& run, const SlideShowProbeOptions& options, CMainFrame& frame) {
  const qint64 now = run.clock.elapsed();
  // Unwinds whatever is open so that the F2 call in ProbeSlideShowWithMusic can return: first the
  // modal windows from the top down, then the show by Esc, then the frame's modal loop if it still
  // runs. Without this a failed step would leave the probe waiting inside the show.
  const auto giveUp = [&](const char* what) {
    run.failure = what;
    // Dialogs can be stacked, such as the file dialog over the settings, so several may need
    // closing. The bound keeps a window that stays modal from holding the tick forever.
    for (int i = 0; i < 8; ++i) {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr) break;
      if (auto* dialog = qobject_cast<QDialog*>(modal)) {
        dialog->reject();
      } else {
        modal->close();
      }
    }
    const ShownWindows shown = FindShow();
    if (shown.show != nullptr) shown.show->SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
    if (frame.IsInModalLoop()) frame.EndModalLoop(0);
    Advance(run, ShowRun::kDone);
  };
  // Measured from the start of the current step, so each waiting step gets its own 15 seconds.
  const bool late = now - run.stepStart > kShowBoundMs;
  QWidget* modal = QApplication::activeModalWidget();
  auto* dialog = dynamic_cast<CEnjoySettingDialog*>(WindowFromWidget(modal));
  switch (run.step) {
    case ShowRun::kWaitShow: {
      const ShownWindows shown = FindShow();
      if (shown.show == nullptr || shown.tool == nullptr || shown.tool->GetEnjoyTool() == nullptr) {
        if (late) giveUp("no full-screen slide show");
        return;
      }
      // Copied now because the report maps the indexes in shownOrder back to media ids after the
      // show has ended.
      run.items = shown.show->GetItems();
      std::printf("slide show full screen 1 items %d playing %d\n", static_cast<int>(run.items.size()),
                  shown.show->IsPlaying() ? 1 : 0);
      // The slide-show bar's Setting, as its button sends it.
      shown.tool->GetEnjoyTool()->PostMessage(WM_COMMAND, MAKEWPARAM(kEnjoySetting, BN_CLICKED), 0);
      Advance(run, ShowRun::kWaitDialog);
      return;
    }
    case ShowRun::kWaitDialog: {
      if (dialog == nullptr || !modal->isVisible()) {
        if (late) giveUp("no slide-show settings dialog");
        return;
      }
      // The picture time in whole seconds, so that the pictures pass in
      // the show's time.
      const int seconds = std::max(1, options.seconds / std::max(1, options.pictures));
      run.timeTyped = std::to_string(seconds);
      dialog->GetTimeEdit()->SetText(run.timeTyped);
      std::printf("slide show settings dialog \"%s\" music listed %d\n", modal->windowTitle().toStdString().c_str(),
                  dialog->GetMusicList()->GetCount());
      dialog->PostMessage(WM_COMMAND, MAKEWPARAM(kEnjoyImport, BN_CLICKED), 0);
      Advance(run, ShowRun::kWaitFiles);
      return;
    }
    case ShowRun::kWaitFiles: {
      auto* files = qobject_cast<QFileDialog*>(modal);
      if (files == nullptr || !files->isVisible()) {
        if (late) giveUp("no open-file dialog for the music");
        return;
      }
      QString folder;
      const QString typed = TypedNames(options.music, &folder);
      QStringList wanted;
      for (const std::string& file : options.music) wanted << QFileInfo(QString::fromStdString(file)).absoluteFilePath();
      // Both lists are sorted because the order in which the dialog reports its selection does not
      // matter here.
      QStringList chosen = files->selectedFiles();
      std::sort(chosen.begin(), chosen.end());
      std::sort(wanted.begin(), wanted.end());
      ++run.fileTries;
      // Accepts once the dialog reports exactly the wanted files. After 60 ticks without a match,
      // about 3 seconds, it accepts anyway, and the next step shows how many files arrived.
      if (chosen == wanted || run.fileTries > 60) {
        // QFileDialog declares accept as protected, while QDialog has it public; the call is
        // virtual, so the file dialog's own version still runs.
        static_cast<QDialog*>(files)->accept();
        Advance(run, ShowRun::kWaitImported);
      } else if (run.fileTries == 1) {
        // The folder is set on a tick of its own, before the names, since bare names are resolved
        // against the dialog's current directory.
        files->setDirectory(folder);
      } else if (auto* name = files->findChild<QLineEdit*>("fileNameEdit")) {
        // A visible dialog whose name box has the focus takes typed names.
        if (name->text() != typed) name->setText(typed);
      } else {
        files->selectFile(typed);
      }
      return;
    }
    case ShowRun::kWaitImported: {
      if (dialog == nullptr) {
        if (late) giveUp("the settings dialog did not come back");
        return;
      }
      const int listed = dialog->GetMusicList()->GetCount();
      // The import may fill the list over several ticks. Running late is no failure here: the walk
      // goes on with what is listed, and the printed count tells how much that was.
      if (listed < static_cast<int>(options.music.size()) && !late) return;
      run.listed = listed;
      std::string names;
      for (int i = 0; i < listed; ++i) names += (i > 0 ? "," : "") + dialog->GetMusicList()->GetText(i);
      std::printf("slide show music imported %d names %s time %s\n", listed, names.c_str(),
                  dialog->GetTimeEdit()->GetText().c_str());
      dialog->PostMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
      Advance(run, ShowRun::kWaitClosed);
      return;
    }
    case ShowRun::kWaitClosed: {
      const ShownWindows shown = FindShow();
      // FindShow wants a playing show, so this also waits until the show has resumed after the
      // dialog.
      if (dialog != nullptr || shown.show == nullptr) {
        if (late) giveUp("the show did not go on after the settings dialog");
        return;
      }
      CSlideShowDriver* driver = shown.show->GetDriver();
      std::printf("slide show settings closed picture time %d music thread %d play list %d\n",
                  driver->GetPictureDuration(), driver->IsMusicThreadRunning() ? 1 : 0,
                  static_cast<int>(driver->GetPlayList().size()));
      // The show's time counts from here, so the seconds spent in the dialogs do not shorten it.
      // The glimpse taken now is the baseline for the first comparison.
      run.runStart = now;
      run.lastGlimpse = Glimpse(shown.show);
      run.glimpses = 1;
      run.lastGrab = now;
      Advance(run, ShowRun::kRunning);
      return;
    }
    case ShowRun::kRunning: {
      const ShownWindows shown = FindShow();
      // No waiting here: a show that is gone, hidden or no longer playing fails the step on the
      // first tick that sees it.
      if (shown.show == nullptr) {
        giveUp("the show ended by itself");
        return;
      }
      CSlideShowDriver* driver = shown.show->GetDriver();
      const int index = driver->GetCurrentIndex();
      // Ticks come every 50 ms and a picture is set to stay at least a second, so looking at the
      // current index on each tick is enough to follow the order. A negative index is not
      // recorded.
      if (index >= 0 && (run.shownOrder.empty() || run.shownOrder.back() != index)) run.shownOrder.push_back(index);
      run.maxFilesOpened = std::max(run.maxFilesOpened, driver->GetMusicFilesOpened());
      // Latched: one tick with the music thread running and its control at 0 is enough, even if
      // the music stops before the show does.
      if (driver->IsMusicThreadRunning() && driver->GetMusicControl() == 0) run.musicPlaying = true;
      run.musicPlayList = static_cast<int>(driver->GetPlayList().size());
      if (now - run.lastGrab >= kGrabEveryMs) {
        const QImage glimpse = Glimpse(shown.show);
        ++run.glimpses;
        if (Differs(glimpse, run.lastGlimpse)) ++run.changes;
        run.lastGlimpse = glimpse;
        run.lastGrab = now;
      }
      if (now - run.runStart < static_cast<qint64>(options.seconds) * 1000) return;
      // Esc leaves full screen.
      shown.show->SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
      Advance(run, ShowRun::kLeft);
      return;
    }
    case ShowRun::kLeft:
    case ShowRun::kDone:
      return;
  }
}

// Condenses the saved list so that its declared total can be compared with its entries: a
// "Total=2" line and two "Path=" lines give "total 2 paths 2". Without a Total line the total
// reads -1, and a file that cannot be opened gives "missing".
std::string MusicListSummary(const std::string& file) {
  std::ifstream in(file);
  if (!in) return "missing";
  int total = -1;
  int paths = 0;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("Total=", 0) == 0) total = std::atoi(line.c_str() + 6);
    if (line.rfind("Path=", 0) == 0) ++paths;
  }
  return "total " + std::to_string(total) + " paths " + std::to_string(paths);
}

}  // namespace

// Music files add up in the order given, while a repeated number replaces the earlier one. Text
// that is not a number reads as 0 through atoi and is raised to 1, as are negative values.
bool ParseSlideShowProbeOption(const char* name, const char* value, SlideShowProbeOptions* options) {
  if (std::strcmp(name, "--slide-show-music") == 0) {
    options->music.emplace_back(value);
  } else if (std::strcmp(name, "--slide-show-pictures") == 0) {
    options->pictures = std::max(1, std::atoi(value));
  } else if (std::strcmp(name, "--slide-show-seconds") == 0) {
    options->seconds = std::max(1, std::atoi(value));
  } else {
    return false;
  }
  return true;
}

bool ProbeSlideShowWithMusic(CMainApp& app, CMainFrame& frame, const SlideShowProbeOptions& options) {
  // Without music the probe is not asked for, which counts as success and prints nothing.
  if (options.music.empty()) return true;
  QElapsedTimer stepClock;
  stepClock.start();
  // The Photo module's library view.
  if (CGraphButton* button = frame.GetModuleButton(ID_MODULE_PHOTO)) {
    frame.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ID_MODULE_PHOTO), BN_CLICKED),
                      reinterpret_cast<LPARAM>(button->GetSafeHwnd()));
  }
  Settle(50);
  CModuleContainer* container = frame.GetModuleContainer();
  auto* right = container ? dynamic_cast<CLibraryRightPane*>(container->GetPane(ModulePaneId::kLibraryRight)) : nullptr;
  CMediaPane* pane = right ? right->GetMediaPane() : nullptr;
  CThumbnailView* view = pane ? pane->GetThumbnailView() : nullptr;
  CMediaLibrary* library = app.GetMediaLibrary();
  if (view == nullptr || library == nullptr) return Failed("no library view for the slide show");
  // The first of a run of pictures of the node, selected as a click does.
  const std::vector<std::int32_t> ids = app.GetCurrentNodeMediaIds();
  int run = 0;
  // A run shorter than asked for is still used; the printed line gives its real length, and only a
  // node without pictures fails.
  const int first = FirstPictureRun(*library, ids, options.pictures, &run);
  std::printf("slide show node items %d pictures in a row %d from %d\n", static_cast<int>(ids.size()), run, first);
  if (first < 0 || view->SelectMedia(ids[static_cast<std::size_t>(first)], 1) == 0) {
    return Failed("no picture to start the slide show at");
  }
  Settle(50);

  ShowRun seen;
  seen.clock.start();
  auto* timer = new QTimer;
  timer->setInterval(kProbeTickMs);
  // The lambda holds references to locals, so the timer must be stopped and deleted before this
  // function returns. It has to run before F2 is sent, because nothing after that call executes
  // until the show is over.
  QObject::connect(timer, &QTimer::timeout, [&seen, &options, &frame] { Tick(seen, options, frame); });
  timer->start();
  // F2: the full-screen show at once; its loop runs until Esc.
  view->SetFocus();
  view->SendMessage(WM_KEYDOWN, VK_F1 + 1, 0);
  timer->stop();
  delete timer;
  // Covers an F2 that came back with the walk unfinished and no reason noted, for example when no
  // show was opened at all.
  if (seen.step != ShowRun::kLeft && seen.failure.empty()) seen.failure = "the slide show did not run";
  Settle(100);

  // The pictures the show passed, in order, by name.
  std::string names;
  int pictures = 0;
  std::set<std::int32_t> distinct;
  for (const int index : seen.shownOrder) {
    // Skips indexes outside the items copied at the start, which also covers a walk that failed
    // before the copy was made.
    if (index < 0 || index >= static_cast<int>(seen.items.size())) continue;
    const std::int32_t id = seen.items[static_cast<std::size_t>(index)];
    std::string path;
    std::int32_t kind = -1;
    library->GetMediaPathAndKind(id, &path, &kind);
    // A picture shown twice counts once here but appears twice in the names. The kind starts at
    // -1, so an item whose kind is not filled in is not counted as a picture.
    if (kind == kPictureKind && distinct.insert(id).second) ++pictures;
    names += (names.empty() ? "" : ",") + std::filesystem::path(path).filename().string();
  }
  std::printf("slide show shown pictures %d advanced %d names %s\n", pictures,
              seen.shownOrder.empty() ? 0 : static_cast<int>(seen.shownOrder.size()) - 1, names.c_str());
  std::printf("slide show window changed %d of %d glimpses\n", seen.changes, std::max(0, seen.glimpses - 1));
  std::printf("slide show music playing %d files opened %d play list %d\n", seen.musicPlaying ? 1 : 0,
              seen.maxFilesOpened, seen.musicPlayList);
  std::printf("slide show music list file %s\n",
              MusicListSummary(AudioAlbumPath(app.GetUserDataFolder())).c_str());
  std::printf("slide show closed %d loop %d windows left %d\n", seen.step == ShowRun::kLeft ? 1 : 0,
              frame.IsInModalLoop() ? 1 : 0, AnyShowWindow() ? 1 : 0);
  std::printf("slide show step took %lld ms\n", static_cast<long long>(stepClock.elapsed()));
  // Comes after the report lines, so a failed run still prints what was measured up to the
  // failure.
  if (!seen.failure.empty()) return Failed(seen.failure.c_str());
  return true;
}
