// Runs the whole program as main() does, on the program folder given, and
// drives its main window: waits for the deferred start, optionally waits
// for the library to hold a number of media with no scan left running (its
// progress shown in the left tree pane) and
// drops files on the frame, switches to every module by its button,
// optionally takes a screenshot of the screen (with a file of the window's
// key rectangles beside it), and closes the window with its Close button.
// With --serve N it waits, once the frame is ready, until N second
// instances have reached it ("serving" tells the test to start them).
// The start-up wizard is switched off unless --wizard names what to press
// in it (cancel, or recommended); the driver then presses it once the
// wizard shows and prints how often it showed.
// Every message box the program shows is answered with its default button
// and printed ("message box "TITLE" "TEXT" on top 0|1"), from start-up on.
// Arguments after "--" are the program's command line.
// Prints what it saw; exits with 0 when every step held.
//
// With --probe-data FOLDER it browses the Data module down to the folder
// (which holds "open me.txt" and "delete me.txt") and back, opens one file
// and deletes the other (ProbeDataModule).
//
// With --wizard signal it leaves the wizard open to the signal the test
// sends ("awaiting signal over the wizard") and the window to its end.
//
// With --end-by-signal 1 it makes changes that only the session's end
// writes, prints "awaiting signal" and leaves the window to the SIGTERM or
// SIGINT the test sends (ProbeEndBySignal); with 2 it first opens the About
// dialog over the window, which the signal has to end too.
//
// With --menu-refused 1 (a program folder whose task menu package is
// damaged) it presses Create twice, each press answered with the
// interface error and no menu ("create menu refused N of 2").
//
// With --probe-tags 1 it walks through the tags of the Photo module
// (program_tag_probe.h).
//
// With --probe-browse 1 it browses the library tree by date and by folder,
// presses Next five times and Rotate Right on the picture page, and takes a
// snapshot on the video page (program_browse_probe.h).
//
// With --save-story FILE (after --wait-media) it makes a storyboard project
// of the library's media in reverse library order, a text card after the
// first clip, through the collection's project, and saves it to FILE
// ("story saved CLIPS ids ID..."). With --probe-story 1 it prints, as soon
// as the frame is ready, the task, the project's clips, the collection
// view's media ids and the first recent project ("story task ..."), then
// ends the task by its panel's Cancel.
//
// With --slide-show-music FILE (repeatable) it runs a full-screen slide
// show of the library's pictures whose music the settings dialog imports
// (program_slideshow_probe.h).
//
// With --probe-tag-icons 1 it looks, as soon as the library is there, at the
// tag icons on the tagged pictures in both thumbnail layouts, then turns
// "Show All Tag Icons" on (--probe-restart 1 looks the same way first;
// program_restart_probe.h).
//
// With --probe-keys cancel|delete it clicks a thumbnail and walks the
// view's keys with input through the window system (program_keys_probe.h).
//
// With --probe-restart 1 it looks, after the module switches, at what the
// start kept of the runs before: records, tags and the tag-icon setting
// (program_restart_probe.h).
//
// With --story-video FILE and --story-music FILE (the DVD video task,
// with --story-file) the collection gets six pictures and the video and
// the editor's music tab imports the music before the editor is driven;
// with --dvd-story FILE.mws (the DVD video task) the collection loads the
// project, which is written through the output step to the disc image
// writer with a menu before it is exported (program_dvdstory_probe.h).
// With --probe-dvd-output 1 that write also looks at the output page as
// shown and answers the box telling its end with a mouse click
// (program_dvdoutput_probe.h).
//
// With --probe-turned FILE it opens a photo taken on its side on the
// picture page and in the editor, and saves it edited
// (program_pictures_probe.h).
// With --probe-movie 1 (the DVD video task, with --export-file) it prints
// the movie project's layout once the export was written
// (program_movie_probe.h).
//
// With --probe-write FOLDER it writes a data disc, an MP3 disc and an audio
// CD from the task area through the write pages to images in FOLDER
// (program_write_probe.h).
// With --probe-export FOLDER it backs media up through the export task to a
// folder and an image in FOLDER, mails and shares them
// (program_export_probe.h).
// With --probe-import FOLDER it imports the folder through File > Import
// (program_import_probe.h); with --probe-music-road FILE it walks the Music
// module: its root after a search in the Photo module, its cells' pictures
// and the seek slider while FILE plays (program_music_probe.h).
//
// With --message-board FOLDER it switches the message board on over a
// service giving FOLDER's pages and looks at it in the Options sheet
// (program_messageboard_probe.h).
// With --probe-web-album FOLDER it makes a web album of the media of
// FOLDER/media in each layout (program_webalbum_probe.h).
//
// With --probe-pages FOLDER it walks every module and device page at the
// default and the smallest window size, grabbing each from the screen into
// FOLDER (program_pages_probe.h), and closes the window.
//
// With --thumbnail FILE it asks the library's helpers for the thumbnail of
// a file outside the library, as the views do, and prints whether the
// program answered with its missing-file badge (the skin's "Miss"
// picture).
//
//   app_frame_program_driver PROGRAM_FOLDER [--screenshot FILE.png]
//                            [--wait-media N] [--drop FILE]... [--serve N]
//                            [--wizard cancel|recommended] [--task TYPE]
//                            [--thumbnail FILE] [--probe-tags 1] [--probe-dialogs 1] [--probe-frames 1]
//                            [--probe-full-screen 1] [--probe-data FOLDER]
//                            [--save-story FILE.mws] [--probe-story 1]
//                            [--probe-browse 1]
//                            [--slide-show-music FILE]... [--slide-show-pictures N]
//                            [--slide-show-seconds N]
//                            [--probe-restart 1] [--probe-keys cancel|delete] [--probe-tag-icons 1]
//                            [--probe-turned FILE]
//                            [--story-video FILE --story-music FILE] [--dvd-story FILE.mws]
//                            [--probe-movie 1]
//                            [--probe-dvd-output 1]
//                            [-- ARGUMENT...]

#include <QApplication>
#include <QCursor>
#include <QToolTip>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QAbstractButton>
#include <QColor>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QGuiApplication>
#include <QFontMetrics>
#include <QWindow>
#include <cstdio>
#include <functional>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/app_device_import.h"
#include "app/browser_panes.h"
#include "app/frame/library_left_pane.h"
#include "app/frame/main_frame.h"
#include "burning/manager/views/burn_manager_wnd.h"
#include "burning/manager/views/data_cd_view.h"
#include "burning/manager/views/directory_tree.h"
#include "app/frame/main_menu.h"
#include "app/frame/capture_module_panes.h"
#include "app/frame/tests/program_browse_probe.h"
#include "app/frame/tests/program_capture_probe.h"
#include "app/frame/tests/program_disc_task_steps.h"
#include "app/frame/tests/program_tv_probe.h"
#include "app/frame/tests/program_webalbum_probe.h"
#include "app/frame/tests/program_dvd_probe.h"
#include "app/frame/tests/program_dvdoutput_probe.h"
#include "app/frame/tests/program_dvdstory_probe.h"
#include "app/frame/tests/program_movie_probe.h"
#include "app/frame/tests/program_e2e_resources.h"
#include "app/frame/tests/program_pictures_probe.h"
#include "app/frame/tests/program_import_probe.h"
#include "app/frame/tests/program_messageboard_probe.h"
#include "app/frame/tests/program_music_probe.h"
#include "app/frame/tests/program_restart_probe.h"
#include "app/frame/tests/program_keys_probe.h"
#include "app/frame/data_module_panes.h"
#include "app/frame/internet_module_panes.h"
#include "internet/panes/ie_browser_bk_wnd.h"
#include "internet/panes/download_file_list.h"
#include "internet/panes/internet_download_wnd.h"
#include "internet/panes/internet_left_wnd.h"
#include "app/frame/module_container.h"
#include "app/frame/program_run.h"
#include "app/frame/tests/program_tag_probe.h"
#include "app/frame/tests/program_slideshow_probe.h"
#include "app/frame/tests/program_audiocd_probe.h"
#include "app/frame/tests/program_highmat_probe.h"
#include "app/frame/tests/program_mpv_probe.h"
#include "app/frame/tests/program_bootable_probe.h"
#include "app/frame/tests/program_export_probe.h"
#include "app/frame/tests/program_write_probe.h"
#include "app/frame/tests/program_pages_probe.h"
#include "app/frame/scan_show_window.h"
#include "app/app_settings.h"
#include "app/frame/tests/driver_settle.h"
#include "app/main_app.h"
#include "app/frame/library_right_pane.h"
#include "app/tasks/common_area.h"
#include "browser/collection/collection_container.h"
#include "browser/collection/collection_manager.h"
#include "browser/collection/collection_thumbnail_view.h"
#include "playback/engine/still_element.h"
#include "storyboard/model/recent_projects.h"
#include "storyboard/model/story_project.h"
#include "playback/engine/media_clip.h"
#include "storyboard/dvd/dvd_output_wnd.h"
#include "storyboard/dvd/menu_theme_list.h"
#include "storyboard/dvd/theme_list_view.h"
#include "skin/controls/image_static.h"
#include "storyboard/editor/story_strip_view.h"
#include "storyboard/editor/story_tab_makers.h"
#include "storyboard/tabs/story_title_tab.h"
#include "storyboard/tabs/story_transition_tab.h"
#include "storyboard/thumblist/album_drag_token.h"
#include "storyboard/thumblist/thumb_list_view.h"
#include "storyboard/model/thumb_item_list.h"
#include "playback/titles/clip_title.h"
#include "skin/controls/graph_edit.h"
#include "playback/engine/transition_clip.h"
#include "storyboard/editor/storyboard_wnd.h"
#include "storyboard/model/project_settings.h"
#include "storyboard/render/export_tofile_dlg.h"
#include "platform/shell/shell_launcher.h"
#include "storyboard/preview/story_preview_panel.h"
#include "platform/ui/print/print_system.h"
#include "print/album/album_page_list.h"
#include "print/album/album_template.h"
#include "print/views/album_page_list_view.h"
#include "print/window/print_wnd.h"
#include "app/tasks/task_area.h"
#include "burning/disc_size_table.h"
#include "burning/jobs/burn_manager.h"
#include "burning/space_bar.h"
#include "app/tasks/main_app_task_panel.h"
#include "skin/controls/graph_combo.h"
#include "skin/controls/graph_edit.h"
#include "platform/shell/shell_namespace.h"
#include "app/tasks/task_groups.h"
#include "app/tasks/task_menu.h"
#include "app/tasks/task_pages.h"
#include "app/wizard/startup_wizard.h"
#include "app/sheets/options_sheet.h"
#include "app/frame/capture_device_windows.h"
#include "app/frame/capture_web_camera_window.h"
#include "capture/audiocd/audio_cd_host.h"
#include "capture/audiocd/device_audio_wnd.h"
#include "capture/audiocd/rip_audio_dlg.h"
#include "capture/base/capture_settings.h"
#include "capture/camera/dv_camcorder_wnd.h"
#include "capture/camera/import_photo_dlg.h"
#include "capture/devices/file_name_edit.h"
#include "capture/devices/device_right_pane.h"
#include "capture/devices/snapshot_settings_dlg.h"
#include "components/optical/optical_drive_table.h"
#include "platform/win/drive_model.h"
#include "capture/devices/device_center.h"
#include "capture/devices/device_left_pane.h"
#include "capture/devices/device_tree.h"
#include "capture/sheet/capture_settings_sheet.h"
#include "components/capture/av_device_moniker.h"
#include "import/datamodule/folder_change_watcher.h"
#include "import/datamodule/shell_file_list.h"
#include "import/datamodule/shell_file_list_tree.h"
#include "platform/ui/controls/list_ctrl.h"
#include "import/dialogs/detect_set_dlg.h"
#include "import/files/import_file_dialog.h"
#include "imaging/codecs/image_files.h"
#include "imaging/model/image_buffer.h"
#include "library/helpers/library_host.h"
#include "library/helpers/library_pictures.h"
#include "skin/pages/transparent_graph_button.h"
#include "app/wizard/wizard_pages.h"
#include "browser/collection/collection_container.h"
#include "browser/collection/collection_item.h"
#include "browser/collection/collection_list.h"
#include "browser/collection/collection_thumbnail_view.h"
#include "browser/pane/media_pane.h"
#include "playback/players/haldor_video_player.h"
#include "skin/controls/graph_scroll_bar.h"
#include "viewers/audio/audio_bar_wnd.h"
#include "viewers/video/preview_video_wnd.h"
#include "viewers/video/video_full_screen_wnd.h"
#include "viewers/video/video_hand_over.h"
#include "viewers/video/video_play_page.h"
#include "browser/pane/thumbnail_tool_bar.h"
#include "viewers/picture/full_screen_presenter.h"
#include "viewers/picture/picture_tool_bars.h"
#include "viewers/picture/picture_view_wnd.h"
#include "viewers/editor/fix_setting_dialog.h"
#include "viewers/editor/image_edit_view.h"
#include "viewers/editor/image_edit_wnd.h"
#include "viewers/editor/save_paths.h"
#include "viewers/editor/tool_panels.h"
#include "viewers/picture/preview_picture_wnd.h"
#include "viewers/picture/thumbnail_strip.h"
#include "viewers/slideshow/slide_show_wnd.h"
#include "browser/search/search_by_picture_view.h"
#include "browser/search/search_input_edit.h"
#include "browser/search/search_panel.h"
#include "platform/ui/transfer/drag_drop_driver.h"
#include "platform/ui/transfer/drop_files.h"
#include "browser/dialogs/delete_media_dlg.h"
#include "browser/dialogs/properties/media_property_sheet.h"
#include "browser/dialogs/reconnect/media_reconnect_dlg.h"
#include "library/media_library.h"
#include "library/storage/default_fields.h"
#include "library/storage/tag_table.h"
#include "platform/ui/controls/edit.h"
#include "browser/thumbs/media_item_list.h"
#include "browser/thumbs/thumbnail_cell.h"
#include "browser/thumbs/thumbnail_list_view.h"
#include "browser/thumbs/thumbnail_view.h"
#include "imaging/model/base_image.h"
#include "platform/ui/controls/header_ctrl.h"
#include "platform/ui/window/notify.h"
#include "platform/ui/window/window_qt.h"
#include "platform/win/message_box.h"
#include "platform/win/module_path.h"
#include "skin/controls/skin_header_ctrl.h"
#include "import/detect/media_detect_manager.h"
#include "import/files/file_importer.h"
#include "import/files/scan_progress_panel.h"
#include "import/files/scan_show_wnd.h"
#include "library/media_library.h"
#include "library/storage/media_table.h"
#include "browser/tree/left_tree_pane.h"
#include "browser/tree/media_tree_view.h"
#include "browser/tags/tag_tree_pane.h"
#include "browser/tags/tag_tree_view.h"
#include "skin/controls/graph_menu_bar.h"
#include "skin/controls/menu_xp.h"
#include "platform/session/device_change_source.h"
#include "platform/session/system_events.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/graph_layout.h"

namespace {

bool g_failed = false;

void Fail(const char* what) {
  std::printf("failed: %s\n", what);
  std::fflush(stdout);
  g_failed = true;
}


void WriteRect(std::ofstream& out, const char* name, const CWindow* window) {
  if (!window || !window->GetSafeHwnd()) return;
  RECT rect{};
  window->GetWindowRect(&rect);
  out << name << ' ' << rect.left << ' ' << rect.top << ' ' << rect.right << ' ' << rect.bottom << '\n';
}

// While set, a probe answers the message boxes itself.
bool g_probeAnswersBoxes = false;

// Answers every message box the program shows, as a user would: prints
// its title and text, then presses its default button (else the one Escape
// presses).
void AnswerMessageBoxes() {
  auto* timer = new QTimer(qApp);
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (g_probeAnswersBoxes || !box || !box->isVisible() || box->property("answered").toBool()) return;
    box->setProperty("answered", true);
    std::printf("message box \"%s\" \"%s\" on top %d\n", box->windowTitle().toStdString().c_str(),
                box->text().toStdString().c_str(), box->windowFlags().testFlag(Qt::WindowStaysOnTopHint) ? 1 : 0);
    QAbstractButton* button = box->defaultButton();
    if (!button) button = box->escapeButton();
    if (button) {
      button->click();
    } else {
      box->reject();
    }
  });
  timer->start();
}

struct DriverOptions {
  bool probePane = false;
  // The task menu's package is damaged: Create is refused (ProbeRefusedMenu).
  bool menuRefused = false;
  // 1: the window is left to a signal (ProbeEndBySignal); 2: with a modal
  // window open over it.
  int endBySignal = 0;
  bool probeTags = false;
  bool probeDialogs = false;
  bool probeFrames = false;
  bool probeFullScreen = false;
  std::string screenshot;
  int waitMedia = -1;
  std::vector<std::string> drops;
  int serve = 0;
  std::string wizard;
  int task = 0;
  // The print task prints its pictures into this PDF file.
  std::string printPdf;
  std::string thumbnail;
  std::string video;
  std::string music;
  std::string dataFolder;
  // The write pages' road writes its images into this folder.
  std::string writeFolder;
  // The export tasks' road: its media, backups and image in this folder.
  std::string exportFolder;
  // Each address opened in turn (--probe-internet given again).
  std::vector<std::string> internetUrls;
  bool internetHistory = false;
  std::string saveStory;
  bool probeStory = false;
  // What the start kept of the runs before, looked at.
  bool probeRestart = false;
  // The thumbnail view's keys walked; the delete dialog's answer.
  std::string probeKeys;
  // The tag icons the start shows looked at, then "Show All Tag Icons".
  bool probeTagIcons = false;
  // A photo taken on its side, shown and edited (program_pictures_probe.h).
  std::string turnedPicture;
  // The DVD video task's editor saves its project into this file.
  std::string storyFile;
  // The DVD video task's editor exports its movie into this file.
  std::string exportFile;
  // The DVD video task's collection takes this video and its editor this
  // music; the project of this file is written to a disc image.
  std::string storyVideo;
  std::string storyMusic;
  std::string dvdStory;
  // The movie project's layout printed after the disc and the export.
  bool probeMovie = false;
  // A disc image registered as an optical drive at start, and the folder
  // the capture settings point into (audio, video, pictures); with both the
  // Capture module's device windows are driven.
  std::string cdImage;
  // The Capture module without devices, and this DVD folder ("-": none)
  // chosen with "Select source": the test disc's, or any disc's.
  std::string probeCapture;
  // The TV tuner window on CORVALA_EXTRA_TUNERS (program_tv_probe.h).
  bool probeTv = false;
  bool probeCaptureAnyDisc = false;
  std::string captureFolder;
  // A DVD image registered as drive "E:", and the DVD page probed.
  std::string dvdImage;
  // A capture device named "USB Camera" whose pictures come from the picture
  // camera that CORVALA_EXTRA_CAMERAS names (the test's camera folder).
  std::string cameraFolder;
  // The program's memory, descriptors and library size printed before the
  // window is closed.
  bool printResources = false;
  // How long the library may take to get its media.
  int waitSeconds = 60;
  // Browsing by date and folder, the picture page's steps and the video
  // page's snapshot (program_browse_probe.h).
  bool probeBrowse = false;
  // A slide show with music imported through its settings dialog.
  SlideShowProbeOptions slideShow;
};

int g_wizardsShown = 0;
// The options of the run, for the steps inside the task.
const DriverOptions* g_driverOptions = nullptr;

// Presses the wizard's button once it runs (from inside its modal loop).
void AnswerWizard(const std::string& action) {
  auto* timer = new QTimer(qApp);
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, action] {
    CStartupWizard* wizard = CStartupWizard::GetRunning();
    if (!wizard || !wizard->GetFirstPage() || !wizard->GetSafeHwnd()) return;
    ++g_wizardsShown;
    // What the screen shows of the wizard as soon as it runs: the share of
    // black pixels in its rectangle, in percent.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      RECT r{};
      wizard->GetWindowRect(&r);
      const QImage shot = screen->grabWindow(0, r.left, r.top, r.right - r.left, r.bottom - r.top).toImage();
      long black = 0;
      for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) black += QColor(shot.pixel(x, y)).lightness() < 8 ? 1 : 0;
      }
      const long all = static_cast<long>(shot.width()) * shot.height();
      std::printf("wizard first paint black %ld%%\n", all > 0 ? black * 100 / all : 100);
    }
    std::printf("wizard shown next \"%s\"\n", wizard->GetFirstPage()->GetButton("Next")->GetCaption().c_str());
    if (action == "signal") {
      // Left to the signal the test sends.
      std::printf("awaiting signal over the wizard\n");
      timer->stop();
      return;
    }
    const UINT command = action == "recommended" ? ID_WIZARD_NEXT : ID_WIZARD_CANCEL_FIRST;
    wizard->GetFirstPage()->SendMessage(WM_COMMAND, MAKEWPARAM(command, BN_CLICKED), 0);
    timer->stop();
  });
  timer->start();
}

// Until `count` second instances have been handled (bounded by minutes:
// each is a start of the program, slow on a loaded machine).
void Serve(CMainFrame& frame, int count) {
  std::printf("serving\n");
  QElapsedTimer clock;
  clock.start();
  while (frame.GetSecondInstanceCount() < count) {
    if (clock.elapsed() > 300000) {
      Fail("no second instance came");
      return;
    }
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  // The project file request the hand-over posted.
  QApplication::processEvents();
  std::printf("second instances %d pending project \"%s\"\n", frame.GetSecondInstanceCount(),
              frame.GetPendingProjectPath().c_str());
}

// Whether a scan panel was ever on the screen: a panel (the left tree
// pane's or the stand-in's) that became visible with every window around it
// (a panel in a hidden pane gets no show event).
bool g_scanSeen = false;

class CScanPanelWatcher : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Messages posted from other threads go to the message dispatcher, not
    // to a widget, and are this thread's to read only once the dispatcher
    // has taken them: the filter looks at widgets' events alone.
    if (!IsWidgetObject(watched)) return false;
    if (event->type() == QEvent::Show && !g_scanSeen) {
      auto* panel = dynamic_cast<CScanShowWnd*>(WindowFromWidget(watched));
      if (panel && panel->IsWindowVisible()) g_scanSeen = true;
    }
    return false;
  }
};

void WatchScanPanels() {
  auto* watcher = new CScanPanelWatcher;
  watcher->setParent(qApp);
  qApp->installEventFilter(watcher);
}

int MediaCount(CMainApp& app) {
  CMediaLibrary* library = app.GetMediaLibrary();
  return library ? library->GetMediaTable()->GetRecordCount() : -1;
}

// Until the library holds `count` media and detection is idle.
void WaitForMedia(CMainApp& app, CMainFrame& frame, int count, int seconds) {
  QElapsedTimer clock;
  clock.start();
  auto idle = [&] {
    CMediaDetectManager* manager = app.GetMediaDetectManager();
    return MediaCount(app) >= count && manager != nullptr && !manager->HasWorkers() &&
           !frame.GetFileImporter().IsScanActive();
  };
  for (;;) {
    // A worker that has ended may have left its scan messages queued: idle
    // only once they are handled too.
    if (idle()) {
      QApplication::processEvents();
      if (idle()) break;
    }
    if (clock.elapsed() > seconds * 1000LL) {
      // What it holds instead, for the caller to set beside what it expected.
      std::printf("library media %d of %d\n", MediaCount(app), count);
      if (const char* list = std::getenv("CORVALA_DRIVER_MEDIA_LIST")) {
        WriteMediaList(app, (std::string(list) + ".wait").c_str());
      }
      Fail("the library did not get its media");
      return;
    }
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  CMediaDetectManager* manager = app.GetMediaDetectManager();
  std::printf("library media %d watching %d\n", MediaCount(app), manager && manager->IsWatching() ? 1 : 0);
  // What the start's sync left, for the caller to set beside what the last
  // start held.
  if (const char* list = std::getenv("CORVALA_DRIVER_MEDIA_LIST")) {
    WriteMediaList(app, (std::string(list) + ".start").c_str());
  }
  // The sync's progress showed in the library's left tree pane (no
  // stand-in at the bottom of the container) and went at its end.
  CModuleContainer* container = frame.GetModuleContainer();
  auto* left = container ? dynamic_cast<CLibraryLeftPane*>(container->GetPane(ModulePaneId::kLibraryLeft)) : nullptr;
  CScanShowWindowFactory* panels = left ? left->GetScanWindows() : nullptr;
  CLeftTreePane* tree = left ? left->GetTreePane() : nullptr;
  if (!panels || !tree) {
    Fail("no scan panels in the left tree pane");
    return;
  }
  std::printf("scan panel in the left tree pane %d stand-in %d seen by the user %d\n",
              panels->GetPanelsCreated() > 0 ? 1 : 0,
              frame.GetScanProgressPanel() != nullptr && frame.GetScanProgressPanel()->GetPanel() != nullptr ? 1 : 0,
              g_scanSeen ? 1 : 0);
  std::printf("scan panel gone %d\n", panels->GetShownPanel() == nullptr && tree->GetScanWindow() == nullptr &&
                                                 tree->GetScanHeight() == 0
                                             ? 1
                                             : 0);
}

// The file names the media pane's list shows, in order.
std::string ShownNames(CMainApp& app, CMediaPane& pane) {
  std::string names;
  CMediaItemList* list = pane.GetItemList();
  for (int i = 0; list && i < list->GetCount(); ++i) {
    std::string path;
    app.GetMediaLibrary()->GetMediaPathAndKind(list->GetAt(i), &path, nullptr);
    names += (names.empty() ? "" : ",") + std::string(PathFileName(path));
  }
  return names;
}

// The selection in the running program: a click, a Shift-click, a
// Ctrl-click and Ctrl+A on the media pane's view, each followed by the
// selected indexes; after Ctrl+A the visible cells with the selection frame.
std::string SelectedIndexes(CMediaItemList& list) {
  std::string text;
  for (int i = 0; i < list.GetCount(); ++i) {
    if (!list.IsSelectedAt(i)) continue;
    if (!text.empty()) text += ",";
    text += std::to_string(i);
  }
  return text.empty() ? "-" : text;
}

void ProbeSelection(CThumbnailView& view, CMediaItemList& list) {
  const auto click = [&](int index, UINT keys) {
    const int at = index - view.GetFirstVisibleIndex();
    const std::vector<CMediaThumbnailCell*> cells = view.GetVisibleCells();
    if (at < 0 || at >= static_cast<int>(cells.size())) return;
    const RECT r = cells[static_cast<std::size_t>(at)]->GetThumbnailRect(false);
    const LPARAM point = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    view.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON | keys, point);
    view.SendMessage(WM_LBUTTONUP, keys, point);
    QApplication::processEvents();
  };
  click(1, 0);
  std::printf("select click %s anchor %d\n", SelectedIndexes(list).c_str(), view.GetAnchor());
  click(3, MK_SHIFT);
  std::printf("select shift %s anchor %d\n", SelectedIndexes(list).c_str(), view.GetAnchor());
  click(2, MK_CONTROL);
  std::printf("select ctrl %s anchor %d\n", SelectedIndexes(list).c_str(), view.GetAnchor());
  view.SendMessage(WM_CHAR, 1, 0);
  QApplication::processEvents();
  std::printf("select all %s\n", SelectedIndexes(list).c_str());
  // The selection frame: 3 pixels of 0x2BD0FF inside each picture's edge.
  CBaseImage* back = view.GetBackSurface();
  BYTE* bits = nullptr;
  if (!back || FAILED(back->LockBits(&bits)) || !bits) {
    Fail("no back surface for the frames");
    return;
  }
  int framed = 0;
  int cells = 0;
  for (CMediaThumbnailCell* cell : view.GetVisibleCells()) {
    const RECT r = cell->GetThumbnailRect(false);
    if (r.top < 0 || r.bottom > back->GetHeight() || r.right > back->GetWidth()) continue;
    ++cells;
    const BYTE* p = bits + ((r.top + r.bottom) / 2) * back->GetPitch() + (r.left + 1) * back->GetBytesPerPixel();
    if (p[2] == 255 && p[1] == 208 && p[0] == 43) ++framed;
  }
  back->UnlockBits();
  std::printf("select frames %d of %d\n", framed, cells);
}

// Deletes the first media through the delete dialog, answered Yes from a
// timer once it runs: first with the files kept, which the program refuses
// for a media of a watched folder (the message it shows printed), then
// with "Also delete from hard disk" checked. After each, the number of
// media the pane shows.
void ProbeDelete(CMainApp& app, CMediaPane& pane) {
  CMediaItemList* list = pane.GetItemList();
  if (!list || !pane.GetThumbnailView() || list->GetCount() == 0) {
    Fail("no list to delete from");
    return;
  }
  std::vector<std::string> messages;
  const MessageBoxHandler previous = SetMessageBoxHandler([&messages](HWND, const std::string& text,
                                                                      const std::string&, UINT) {
    messages.push_back(text);
    return IDOK;
  });
  for (const bool disk : {false, true}) {
    const std::int32_t media = list->GetAt(0);
    std::string path;
    app.GetMediaLibrary()->GetMediaPathAndKind(media, &path, nullptr);
    list->ClearMarks();
    list->SetMark(media, true);
    pane.GetThumbnailView()->ResetAnchor();
    bool answered = false;
    messages.clear();
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = dynamic_cast<CDeleteMediaDlg*>(WindowFromWidget(widget));
        if (!dialog || !dialog->IsModal()) continue;
        std::printf("delete prompt %s\n", dialog->GetPrompt().c_str());
        answered = true;
        poll.stop();
        dialog->GetDiskCheck()->SetCheck(disk ? TRUE : FALSE);
        dialog->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        return;
      }
    });
    poll.start();
    pane.DeleteSelection();
    poll.stop();
    Settle(300);
    std::error_code error;
    const bool fileKept = std::filesystem::exists(path, error);
    if (disk) {
      std::printf("delete answered %d items %d file kept %d\n", answered ? 1 : 0, pane.GetItemList()->GetCount(),
                  fileKept ? 1 : 0);
    } else {
      std::printf("delete refused \"%s\" items %d file kept %d\n", messages.empty() ? "" : messages.front().c_str(),
                  pane.GetItemList()->GetCount(), fileKept ? 1 : 0);
    }
    list = pane.GetItemList();
    if (!list || list->GetCount() == 0) break;
  }
  SetMessageBoxHandler(previous);
}

// The thumbnail the library's helpers give a file outside the library
// (the views' fetch), compared byte for byte with the skin's missing-file
// badge; and whether the helpers see folder watching as the detection
// manager runs it.
void ProbeHelperThumbnail(CMainApp& app, const std::string& path) {
  CMediaLibrary* library = app.GetMediaLibrary();
  const std::unique_ptr<CBaseImage> thumbnail = library ? GetMediaThumbnail(*library, path.c_str(), 96, 96) : nullptr;
  const std::string badgePath = app.GetUIFolder() + "/Miss.UI";
  const std::unique_ptr<CImageBuffer> badge = LoadBmpFile(badgePath.c_str(), 24, nullptr);
  if (!thumbnail || !badge) {
    std::printf("helper thumbnail %d badge %d\n", thumbnail ? 1 : 0, badge ? 1 : 0);
    return;
  }
  bool same = thumbnail->GetWidth() == badge->GetWidth() && thumbnail->GetHeight() == badge->GetHeight() &&
              thumbnail->GetBitsPerPixel() == badge->GetBitsPerPixel();
  if (same) {
    CImageLock a(*thumbnail);
    CImageLock b(*badge);
    const std::size_t row = static_cast<std::size_t>(badge->GetWidth()) * (badge->GetBitsPerPixel() / 8);
    for (int y = 0; same && a && b && y < badge->GetHeight(); ++y) {
      same = std::memcmp(a.Bits() + y * thumbnail->GetPitch(), b.Bits() + y * badge->GetPitch(), row) == 0;
    }
    same = same && a && b;
  }
  CMediaDetectManager* manager = app.GetMediaDetectManager();
  std::printf("helper thumbnail %dx%d missing badge %d watching %d of %d\n", thumbnail->GetWidth(),
              thumbnail->GetHeight(), same ? 1 : 0, GetLibraryHelperHost().IsWatching() ? 1 : 0,
              manager && manager->IsWatching() ? 1 : 0);
}

// Answers the first modal dialog of type T once it runs.
template <class T>
class CModalAnswer {
 public:
  explicit CModalAnswer(std::function<void(T&)> act) : m_act(std::move(act)) {
    m_poll.setInterval(20);
    QObject::connect(&m_poll, &QTimer::timeout, [this] {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = dynamic_cast<T*>(WindowFromWidget(widget));
        if (!dialog || !dialog->IsModal()) continue;
        m_poll.stop();
        m_answered = true;
        m_act(*dialog);
        return;
      }
    });
    m_poll.start();
  }
  bool Answered() const { return m_answered; }

 private:
  std::function<void(T&)> m_act;
  QTimer m_poll;
  bool m_answered = false;
};

// Properties of the first picture (the view's command 2041): the sheet's
// title and first page, a caption typed on the Caption page and OK; then
// the caption the library holds.
void ProbeProperties(CMainApp& app, CMediaPane& pane) {
  CMediaItemList* list = pane.GetItemList();
  CThumbnailView* view = pane.GetThumbnailView();
  if (!list || !view || list->GetCount() == 0) {
    Fail("no media for the property sheet");
    return;
  }
  list->ClearMarks();
  list->SetMark(list->GetAt(0), true);
  const std::int32_t media = pane.GetFirstSelectedId();
  CModalAnswer<CMediaPropertyInfoSheet> answer([](CMediaPropertyInfoSheet& sheet) {
    // The sheet takes the keys as a shown dialog does.
    for (int i = 0; i < 200 && !sheet.GetWidget()->isActiveWindow(); ++i) Settle(10);
    std::printf("properties sheet active %d\n", sheet.GetWidget()->isActiveWindow() ? 1 : 0);
    CEdit* name = sheet.GetFileInformationPage().GetBox(1345);
    std::printf("properties title \"%s\" pages %d name %s\n", sheet.GetWindowText().c_str(), sheet.GetPageCount(),
                name ? name->GetText().c_str() : "-");
    sheet.SetActivePage(2);
    if (CEdit* caption = sheet.GetCaptionPage().GetBox(1297)) caption->SetText("Seen in the test");
    sheet.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  });
  // The keys are the view's when the sheet opens, and again when it has
  // gone, so that a shortcut typed next reaches the view.
  view->SetFocus();
  Settle(50);
  view->SendMessage(WM_COMMAND, MAKEWPARAM(2041, 0), 0);
  Settle(100);
  std::printf("properties answered %d caption \"%s\"\n", answer.Answered() ? 1 : 0,
              app.GetMediaLibrary()->GetFieldText(media, 268, 0).value_or("").c_str());
  CThumbnailView* after = pane.GetThumbnailView();
  for (int i = 0; i < 200 && (after == nullptr || GetFocus() != after); ++i) Settle(10);
  std::printf("properties closed focus on the view %d\n", after != nullptr && GetFocus() == after ? 1 : 0);
}

// The colour in the middle of the window as shown, and the file name of
// the media, for the picture page's lines.
std::string ShownMiddle(CWindow* window) {
  if (window == nullptr || window->GetWidget() == nullptr) return "none";
  const QImage shown = window->GetWidget()->grab().toImage();
  const QColor c = shown.pixelColor(shown.width() / 2, shown.height() / 2);
  return "rgb " + std::to_string(c.red()) + " " + std::to_string(c.green()) + " " + std::to_string(c.blue());
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string MediaName(CMainApp& app, std::int32_t media) {
  const std::string* path = app.GetMediaLibrary()->GetMediaPath(media);
  return path != nullptr ? std::string(PathFileName(*path)) : std::string("none");
}

// What full screen showed: the picture view over the screen and the tool
// window along its bottom, found among the top-level windows once the
// presentation's loop runs; then Esc on the picture ends it. Should no
// view show, the loop is ended so that the run goes on (and the line
// says so).
struct FullScreenSeen {
  bool view = false;
  bool tool = false;
  std::string picture = "none";
  // With `grabScreen`: the screen itself, as the display server shows it.
  bool grabScreen = false;
  std::string screen = "none";
  RECT toolRect{};
};

void EscapeFullScreenSoon(CMainApp& app, CMainFrame& frame, FullScreenSeen* seen) {
  QTimer::singleShot(100, [&app, &frame, seen] {
    CPictureViewWnd* shown = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      CWindow* window = WindowFromWidget(widget);
      if (auto* view = dynamic_cast<CPictureViewWnd*>(window); view && view->IsFullScreen() && view->IsWindowVisible())
        shown = view;
      if (dynamic_cast<CPreviewPictureFullScreenWnd*>(window) != nullptr && window->IsWindowVisible()) {
        seen->tool = true;
        window->GetWindowRect(&seen->toolRect);
      }
    }
    if (shown == nullptr) {
      frame.EndModalLoop(0);
      return;
    }
    seen->view = true;
    seen->picture = MediaName(app, shown->GetMediaId()) + " " + ShownMiddle(shown);
    if (seen->grabScreen) {
      Settle(300);
      QScreen* screen = QGuiApplication::primaryScreen();
      const QImage shot = screen ? screen->grabWindow(0).toImage() : QImage();
      if (!shot.isNull()) {
        const QColor middle = shot.pixelColor(shot.width() / 2, shot.height() / 2);
        seen->screen = std::to_string(shot.width()) + " x " + std::to_string(shot.height()) + " rgb " +
                       std::to_string(middle.red()) + " " + std::to_string(middle.green()) + " " +
                       std::to_string(middle.blue());
      }
    }
    shown->SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
  });
}

struct SlideShowSeen {
  bool show = false;
  bool tool = false;
  int first = -1;
  int advanced = -1;
};

// Watches a full-screen slide show: once the tool window's strip has moved
// on from where the show started (or a generous bound has passed), Esc on
// the show leaves full screen. Without a show the modal loop is ended.
void LeaveSlideShowWhenItAdvances(CMainFrame& frame, SlideShowSeen* seen) {
  auto* timer = new QTimer;
  auto* clock = new QElapsedTimer;
  clock->start();
  timer->setInterval(50);
  QObject::connect(timer, &QTimer::timeout, [&frame, seen, timer, clock] {
    CSlideShowWnd* show = nullptr;
    CPreviewPictureFullScreenWnd* tool = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      CWindow* window = WindowFromWidget(widget);
      if (auto* s = dynamic_cast<CSlideShowWnd*>(window); s && s->IsWindowVisible() && s->IsPlaying()) show = s;
      if (auto* t = dynamic_cast<CPreviewPictureFullScreenWnd*>(window); t && t->IsWindowVisible()) tool = t;
    }
    const auto finish = [timer, clock] {
      timer->stop();
      timer->deleteLater();
      delete clock;
    };
    if (show == nullptr || tool == nullptr || tool->GetStrip() == nullptr) {
      if (clock->elapsed() > 5000) {
        finish();
        if (frame.IsInModalLoop()) frame.EndModalLoop(0);
      }
      return;
    }
    seen->show = true;
    seen->tool = true;
    const int current = tool->GetStrip()->GetCurrent();
    if (seen->first < 0) seen->first = current;
    if (current == seen->first && clock->elapsed() < 30000) return;
    seen->advanced = current - seen->first;
    finish();
    show->SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
  });
  timer->start();
}

// Under a display server: Full Screen on the preview page of the first
// picture covers the whole screen with it, the tool window along the
// screen's bottom, as a grab of the screen shows; Esc and Back return.
void ProbeFullScreenOnScreen(CMainApp& app, CMainFrame& frame) {
  CModuleContainer* container = frame.GetModuleContainer();
  auto* right = container ? dynamic_cast<CLibraryRightPane*>(container->GetPane(ModulePaneId::kLibraryRight)) : nullptr;
  CMediaPane* pane = right ? right->GetMediaPane() : nullptr;
  CThumbnailView* view = pane ? pane->GetThumbnailView() : nullptr;
  if (!view || view->GetVisibleCells().empty()) {
    Fail("no media to show full screen");
    return;
  }
  const RECT r = view->GetVisibleCells().front()->GetThumbnailRect(false);
  view->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2));
  Settle(50);
  auto* page = dynamic_cast<CPreviewPictureWnd*>(CWindow::FromHandle(frame.GetSinglePage()));
  for (int i = 0; i < 200 && page != nullptr && !page->GetView()->HasPicture(); ++i) Settle(10);
  if (page == nullptr) {
    Fail("no picture page");
    return;
  }
  FullScreenSeen seen;
  seen.grabScreen = true;
  EscapeFullScreenSoon(app, frame, &seen);
  page->SendMessage(WM_COMMAND, MAKEWPARAM(kPreviewFullScreen, BN_CLICKED), 0);
  Settle(100);
  std::printf("on the screen full screen shows %s screen %s tool %ld %ld %ld %ld loop %d\n", seen.picture.c_str(),
              seen.screen.c_str(), static_cast<long>(seen.toolRect.left), static_cast<long>(seen.toolRect.top),
              static_cast<long>(seen.toolRect.right), static_cast<long>(seen.toolRect.bottom),
              frame.IsInModalLoop() ? 1 : 0);
  page->SendMessage(WM_COMMAND, MAKEWPARAM(kPreviewBack, BN_CLICKED), 0);
  Settle(100);
}

// A double click on the first cell opens the picture preview page as the
// frame's single page: the picture large, its neighbours in the strip;
// Next shows the next one; Back returns to the library view. Enter opens
// it again, and the current module's button closes it.
void ProbeOpenPicture(CMainApp& app, CMainFrame& frame, CMediaPane& pane) {
  CThumbnailView* view = pane.GetThumbnailView();
  if (!view || view->GetVisibleCells().empty()) {
    Fail("no media to open");
    return;
  }
  CMediaThumbnailCell* cell = view->GetVisibleCells().front();
  const RECT r = cell->GetThumbnailRect(false);
  view->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2));
  Settle(50);
  auto* page = dynamic_cast<CPreviewPictureWnd*>(CWindow::FromHandle(frame.GetSinglePage()));
  for (int i = 0; i < 200 && page != nullptr && !page->GetView()->HasPicture(); ++i) Settle(10);
  std::printf("open picture page %d visible %d strip %d\n", page ? 1 : 0, page && page->IsWindowVisible() ? 1 : 0,
              page ? page->GetStrip()->GetCount() : -1);
  if (page == nullptr) return;
  const int first = page->GetStrip()->GetCurrent();
  Settle(50);
  std::printf("open picture shows %s %s\n", MediaName(app, page->GetView()->GetMediaId()).c_str(),
              ShownMiddle(page->GetView()).c_str());
  page->GetBrowseTool()->SendMessage(WM_COMMAND, MAKEWPARAM(kBrowseNext, BN_CLICKED), 0);
  Settle(50);
  std::printf("next picture step %d shows %s %s\n", page->GetStrip()->GetCurrent() - first,
              MediaName(app, page->GetView()->GetMediaId()).c_str(), ShownMiddle(page->GetView()).c_str());
  ProbePictureNextFive(app, pane, *page, first);
  // Full Screen: the picture over the screen; Esc comes back to the page
  // at the same picture.
  FullScreenSeen seen;
  EscapeFullScreenSoon(app, frame, &seen);
  page->SendMessage(WM_COMMAND, MAKEWPARAM(kPreviewFullScreen, BN_CLICKED), 0);
  Settle(100);
  std::printf("full screen view %d tool %d shows %s back in the page %d step %d loop %d\n", seen.view ? 1 : 0,
              seen.tool ? 1 : 0, seen.picture.c_str(),
              frame.GetSinglePage() == page->GetSafeHwnd() ? 1 : 0, page->GetStrip()->GetCurrent() - first,
              frame.IsInModalLoop() ? 1 : 0);
  ProbePictureRotate(app, *page);
  page->SendMessage(WM_COMMAND, MAKEWPARAM(kPreviewBack, BN_CLICKED), 0);
  Settle(100);
  std::printf("open picture closed %d by back view visible %d\n", frame.GetSinglePage() == nullptr ? 1 : 0,
              pane.GetThumbnailView() != nullptr && pane.GetThumbnailView()->IsWindowVisible() ? 1 : 0);
  // F2 on the selected picture in the library view starts a full-screen
  // slide show at once; the show moves the tool window's strip along; Esc
  // returns to the view.
  view = pane.GetThumbnailView();
  SlideShowSeen fromView;
  LeaveSlideShowWhenItAdvances(frame, &fromView);
  if (view != nullptr) {
    view->SetFocus();
    view->SendMessage(WM_KEYDOWN, VK_F1 + 1, 0);
  }
  Settle(100);
  std::printf("f2 slide show %d tool %d advanced %d loop %d\n", fromView.show ? 1 : 0, fromView.tool ? 1 : 0,
              fromView.advanced, frame.IsInModalLoop() ? 1 : 0);
  // Enter opens it again; the current module's button closes it.
  view = pane.GetThumbnailView();
  if (view != nullptr) {
    view->SetFocus();
    view->SendMessage(WM_CHAR, 13, 0);  // Enter
  }
  Settle(50);
  const bool reopened = dynamic_cast<CPreviewPictureWnd*>(CWindow::FromHandle(frame.GetSinglePage())) != nullptr;
  if (CGraphButton* button = frame.GetModuleButton(ID_MODULE_PHOTO)) {
    frame.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ID_MODULE_PHOTO), BN_CLICKED),
                      reinterpret_cast<LPARAM>(button->GetSafeHwnd()));
  }
  Settle(50);
  std::printf("open picture again %d closed by the module button %d\n", reopened ? 1 : 0,
              frame.GetSinglePage() == nullptr ? 1 : 0);
}

// The picture preview page's Edit opens the picture editor as the frame's
// single page on the same picture; Effects, Negative and Apply turn the
// picture into its negative on the canvas; OK with the "_fixed" choice
// writes the negative beside the picture and points the library entry at
// it; Back returns to the library view, whose cell shows the negative.
void ProbeEditPicture(CMainApp& app, CMainFrame& frame, CMediaPane& pane) {
  CThumbnailView* view = pane.GetThumbnailView();
  if (!view || view->GetVisibleCells().empty()) {
    Fail("no media to edit");
    return;
  }
  CMediaThumbnailCell* cell = view->GetVisibleCells().front();
  const RECT r = cell->GetThumbnailRect(false);
  view->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2));
  Settle(50);
  auto* preview = dynamic_cast<CPreviewPictureWnd*>(CWindow::FromHandle(frame.GetSinglePage()));
  if (preview == nullptr) {
    Fail("no picture page to edit from");
    return;
  }
  const std::int32_t media = preview->GetStrip()->GetId(-1);
  const std::string* known = app.GetMediaLibrary()->GetMediaPath(media);
  const std::string path = known != nullptr ? *known : std::string();
  const std::string before = ReadWholeFile(path);
  preview->SendMessage(WM_COMMAND, MAKEWPARAM(kPreviewEdit, BN_CLICKED), 0);
  Settle(100);
  auto* editor = dynamic_cast<CImageEditWnd*>(CWindow::FromHandle(frame.GetSinglePage()));
  std::printf("edit picture page %d same media %d\n", editor ? 1 : 0, editor && editor->GetMediaId() == media ? 1 : 0);
  if (editor == nullptr) return;
  std::printf("edit picture shows %s %s\n", MediaName(app, media).c_str(), ShownMiddle(editor->GetCanvas()).c_str());
  editor->SendMessage(WM_COMMAND, MAKEWPARAM(1207, BN_CLICKED), 0);
  CWindow* effects = editor->GetPanel(4);
  effects->SendMessage(WM_COMMAND, MAKEWPARAM(1273, BN_CLICKED), 0);
  effects->SendMessage(WM_COMMAND, MAKEWPARAM(kEffectApply, BN_CLICKED), 0);
  Settle(50);
  std::printf("edit picture negative %s pending %d\n", ShownMiddle(editor->GetCanvas()).c_str(),
              editor->GetCanvas()->GetPreviewImage() != nullptr ? 1 : 0);
  // OK: the save dialog, answered with its first choice ("_fixed").
  const int records = app.GetMediaLibrary()->GetMediaTable()->GetCount();
  bool answered = false;
  QTimer::singleShot(100, [&answered] {
    if (auto* dialog = dynamic_cast<CFixSettingDialog*>(WindowFromWidget(QApplication::activeModalWidget()))) {
      answered = dialog->GetChoiceButton(kFixSuffix)->GetCheck() != FALSE;
      dialog->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    } else if (QWidget* modal = QApplication::activeModalWidget()) {
      modal->close();
    }
  });
  editor->SendMessage(WM_COMMAND, MAKEWPARAM(kEditSave, BN_CLICKED), 0);
  // Time for the folder watcher to report anything it saw.
  Settle(500);
  const std::string fixed = FixedNameFor(path);
  std::printf("edit picture saved %d fixed file %d entry moved %d original unchanged %d records %+d\n",
              answered ? 1 : 0, std::filesystem::exists(fixed) ? 1 : 0,
              app.GetMediaLibrary()->FindMedia(fixed) == media ? 1 : 0, ReadWholeFile(path) == before ? 1 : 0,
              app.GetMediaLibrary()->GetMediaTable()->GetCount() - records);
  // OK again, as a new file beside it: one new media, no second one from
  // the watcher, shown by the editor.
  const std::string copy = fixed.substr(0, fixed.find_last_of('/') + 1) + "edited copy.png";
  const int recordsBeforeCopy = app.GetMediaLibrary()->GetMediaTable()->GetCount();
  QTimer answer;
  int step = 0;
  int tries = 0;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* files = qobject_cast<QFileDialog*>(modal); files != nullptr && step == 1) {
      // A visible dialog whose name box has the focus ignores selectFile:
      // the name is typed into the box, and accepted on a tick that finds
      // it chosen.
      const QString wanted = QString::fromStdString(copy);
      const QStringList chosen = files->selectedFiles();
      if ((!chosen.isEmpty() && chosen.front() == wanted) || ++tries > 40) {
        static_cast<QDialog*>(files)->accept();
        step = 2;
      } else if (auto* name = files->findChild<QLineEdit*>("fileNameEdit")) {
        name->setText(QFileInfo(wanted).fileName());
      } else {
        files->selectFile(wanted);
      }
    } else if (auto* dialog = dynamic_cast<CFixSettingDialog*>(WindowFromWidget(modal)); dialog && step == 0) {
      step = 1;
      dialog->GetChoiceButton(kFixNewFile)->Click();
      // Posted: the file dialog it opens runs its loop after this tick.
      dialog->PostMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    }
  });
  answer.start(50);
  editor->SendMessage(WM_COMMAND, MAKEWPARAM(kEditSave, BN_CLICKED), 0);
  answer.stop();
  Settle(500);
  const std::int32_t copied = app.GetMediaLibrary()->FindMedia(copy);
  std::printf("edit picture copy answered %d file %d media %d records %+d shown %d\n", step,
              std::filesystem::exists(copy) ? 1 : 0, copied >= 0 ? 1 : 0, app.GetMediaLibrary()->GetMediaTable()->GetCount() - recordsBeforeCopy,
              copied >= 0 && editor->GetMediaId() == copied ? 1 : 0);
  // Application commands (the keyboard's browser and media keys) reach the
  // editor through the frame, which routes them to its single page: one
  // step to a neighbouring picture and back (previous, or next when the
  // shown picture is the first), then Back, which closes the editor.
  const auto appCommand = [&frame](int command) {
    frame.SendMessage(WM_APPCOMMAND, 0, static_cast<LPARAM>(static_cast<std::uint32_t>(command) << 16));
    Settle(50);
  };
  const std::int32_t shownBefore = editor->GetMediaId();
  int stepBack = 11;
  appCommand(12);
  if (editor->GetMediaId() == shownBefore) {
    appCommand(11);
    stepBack = 12;
  }
  const bool stepped = editor->GetMediaId() != shownBefore;
  appCommand(stepBack);
  std::printf("edit picture frame commands step %d return %d\n", stepped ? 1 : 0,
              editor->GetMediaId() == shownBefore ? 1 : 0);
  appCommand(1);
  Settle(50);
  // The cell's picture and the entry's stored thumbnail.
  const auto middle = [](CBaseImage* image) -> std::string {
    if (image == nullptr) return "none";
    CImageLock lock(*image);
    const BYTE* bits = lock.Bits();
    if (bits == nullptr) return "none";
    const BYTE* p = bits + static_cast<std::int64_t>(image->GetHeight() / 2) * image->GetPitch() +
                    (image->GetWidth() / 2) * (image->GetBitsPerPixel() / 8);
    return "rgb " + std::to_string(p[2]) + " " + std::to_string(p[1]) + " " + std::to_string(p[0]);
  };
  std::string cellColour = "none";
  view = pane.GetThumbnailView();
  if (view != nullptr) {
    view->Invalidate(FALSE);
    Settle(50);
    for (CMediaThumbnailCell* shown : view->GetVisibleCells()) {
      if (shown->GetMediaId() == media) cellColour = middle(shown->GetPicture());
    }
  }
  const std::unique_ptr<CBaseImage> stored = GetMediaThumbnail(*app.GetMediaLibrary(), fixed.c_str(), 96, 96);
  std::printf("edit picture closed %d by back view visible %d\n", frame.GetSinglePage() == nullptr ? 1 : 0,
              view != nullptr && view->IsWindowVisible() ? 1 : 0);
  std::printf("edit picture cell %s\n", cellColour.c_str());
  std::printf("edit picture thumbnail %s\n", middle(stored.get()).c_str());
}

// The frame's reconnect dialog for one picture (the form the thumbnail
// view sends when a file is missing): it lists the picture; Cancel marks it
// missing. The file is not touched (the folder is watched), and the record
// is made normal again for the probes that follow.
void ProbeReconnect(CMainApp& app, CMainFrame& frame, CMediaPane& pane) {
  CMediaLibrary* library = app.GetMediaLibrary();
  const std::int32_t media = pane.GetFirstSelectedId();
  if (library == nullptr || media < 0) {
    Fail("no media to reconnect");
    return;
  }
  int listed = -1;
  CModalAnswer<CMediaReconnectDlg> answer([&listed](CMediaReconnectDlg& dialog) {
    listed = dialog.GetState().GetEntryCount();
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  });
  frame.SendMessage(0x532, static_cast<WPARAM>(media), 0);
  Settle(100);
  std::printf("reconnect answered %d listed %d state %d\n", answer.Answered() ? 1 : 0, listed,
              library->GetLinkState(media));
  library->SetLinkState(media, 0);
}

// The Photo module's media pane: the colour at the centre of each visible
// cell's picture, then sorting by name and by group, then the detail view
// with its header and a sort by its first column.
void ProbeMediaPane(CMainApp& app, CMainFrame& frame) {
  CModuleContainer* container = frame.GetModuleContainer();
  auto* right = container ? dynamic_cast<CLibraryRightPane*>(container->GetPane(ModulePaneId::kLibraryRight)) : nullptr;
  CMediaPane* pane = right ? right->GetMediaPane() : nullptr;
  CThumbnailView* view = pane ? pane->GetThumbnailView() : nullptr;
  if (!view) {
    Fail("no media pane view");
    return;
  }
  view->Redraw();
  Settle(300);
  view->Redraw();
  CBaseImage* back = view->GetBackSurface();
  for (CMediaThumbnailCell* cell : view->GetVisibleCells()) {
    const RECT r = cell->GetThumbnailRect(false);
    std::string path;
    app.GetMediaLibrary()->GetMediaPathAndKind(cell->GetMediaId(), &path, nullptr);
    BYTE* bits = nullptr;
    if (!back || FAILED(back->LockBits(&bits)) || !bits) {
      Fail("no back surface");
      return;
    }
    const int x = (r.left + r.right) / 2;
    const int y = (r.top + r.bottom) / 2;
    const BYTE* p = bits + y * back->GetPitch() + x * back->GetBytesPerPixel();
    std::printf("cell %s rgb %d %d %d\n", std::string(PathFileName(path)).c_str(), p[2], p[1], p[0]);
    back->UnlockBits();
  }
  std::printf("pane layout %d names %s\n", pane->GetCurrentLayout(), ShownNames(app, *pane).c_str());
  view = pane->GetThumbnailView();
  ProbeSelection(*view, *pane->GetItemList());
  pane->SendMessage(WM_COMMAND, MAKEWPARAM(kSortMenuFileName, 0), 0);
  QApplication::processEvents();
  std::printf("sorted layout %d flat %d names %s\n", pane->GetCurrentLayout(),
              pane->GetThumbnailView()->IsUngrouped(), ShownNames(app, *pane).c_str());
  pane->SendMessage(WM_COMMAND, MAKEWPARAM(kSortMenuGroup, 0), 0);
  QApplication::processEvents();
  std::printf("grouped layout %d flat %d names %s\n", pane->GetCurrentLayout(),
              pane->GetThumbnailView()->IsUngrouped(), ShownNames(app, *pane).c_str());
  pane->SendMessage(WM_COMMAND, MAKEWPARAM(kLayoutDetailView, 0), 0);
  QApplication::processEvents();
  auto* list = dynamic_cast<CThumbnailListView*>(pane->GetThumbnailView());
  CSkinHeaderCtrl* header = list ? list->GetHeader() : nullptr;
  if (!header) {
    Fail("no detail view header");
    return;
  }
  char text[260] = {};
  HDITEM item;
  item.mask = HDI_TEXT;
  item.pszText = text;
  item.cchTextMax = sizeof(text);
  header->GetItem(0, &item);
  std::printf("detail layout %d header visible %d columns %d first \"%s\"\n", pane->GetCurrentLayout(),
              header->IsWindowVisible() ? 1 : 0, header->GetItemCount(), text);
  // A click on the first column (the sort column already) sorts by it the
  // other way.
  RECT column{};
  header->GetItemRect(0, &column);
  const POINT at{(column.left + column.right) / 2, 10};
  header->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
  header->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
  QApplication::processEvents();
  std::printf("column sorted names %s\n", ShownNames(app, *pane).c_str());
  ProbeDelete(app, *pane);
  ProbeProperties(app, *pane);
  ProbeOpenPicture(app, frame, *pane);
  ProbeEditPicture(app, frame, *pane);
  ProbeReconnect(app, frame, *pane);
}

// The pane's visible cell of a media, waited for up to 5 s (null when it
// does not show).
CMediaThumbnailCell* WaitForVisibleCell(CMediaPane* pane, std::int32_t id) {
  for (int i = 0; i < 500 && pane != nullptr; ++i) {
    if (CThumbnailView* view = pane->GetThumbnailView()) {
      for (CMediaThumbnailCell* cell : view->GetVisibleCells()) {
        if (cell->GetMediaId() == id) return cell;
      }
    }
    Settle(10);
  }
  return nullptr;
}

// A video dropped on the program opens from its cell in the Video module
// (a double click) in the video page, which plays it: the position and its
// bar advance and the picture moves. The module's button closes the page.
// Then F2 on the cell plays the video full screen, with the tool window
// along the screen's bottom; Esc ends it.
void ProbeOpenVideo(CMainApp& app, CMainFrame& frame, const std::string& path) {
  frame.OnDropFiles({path});
  CMediaLibrary* library = app.GetMediaLibrary();
  const std::int32_t id = library ? library->FindMedia(path) : -1;
  CGraphButton* button = frame.GetModuleButton(ID_MODULE_VIDEO);
  frame.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ID_MODULE_VIDEO), BN_CLICKED),
                    reinterpret_cast<LPARAM>(button ? button->GetSafeHwnd() : nullptr));
  Settle(100);
  CModuleContainer* container = frame.GetModuleContainer();
  auto* right = container ? dynamic_cast<CLibraryRightPane*>(container->GetPane(ModulePaneId::kLibraryRight)) : nullptr;
  CMediaPane* pane = right ? right->GetMediaPane() : nullptr;
  CMediaThumbnailCell* found = WaitForVisibleCell(pane, id);
  std::printf("video media %d cell %d\n", id >= 0 ? 1 : 0, found ? 1 : 0);
  if (!found) {
    Fail("no cell of the dropped video");
    return;
  }
  const RECT r = found->GetThumbnailRect(false);
  pane->GetThumbnailView()->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON,
                                        MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2));
  Settle(50);
  auto* page = dynamic_cast<CPreviewVideoWnd*>(CWindow::FromHandle(frame.GetSinglePage()));
  if (page == nullptr) {
    std::printf("open video page 0\n");
    Fail("no video page");
    return;
  }
  const auto position = [&] { return page->GetPlayer() != nullptr ? page->GetPlayer()->GetPosition() : 0u; };
  const auto grab = [&] {
    const RECT picture = ChildRectInParent(page->GetDisplay());
    return page->GetWidget()->grab().toImage().copy(picture.left, picture.top, picture.Width(), picture.Height());
  };
  const auto pictureAt = [&](unsigned at) {
    for (int i = 0; i < 2000 && position() < at; ++i) Settle(10);
    return grab();
  };
  const QImage early = pictureAt(400);
  QImage later = pictureAt(1200);
  // The clock moves the position; on a busy machine the pictures and the
  // bar's notices follow it later: each is waited for a while more.
  for (int i = 0; i < 500 && later == early; ++i) {
    Settle(10);
    later = grab();
  }
  for (int i = 0; i < 500 && page->GetPositionBar()->GetPos() < 400 / 25; ++i) Settle(10);
  const long long length = page->GetPlayer() != nullptr ? page->GetPlayer()->GetLength() / 10000 : 0;
  std::printf("open video page 1 visible %d position %u moved %d bar %d playing %d length %lld\n",
              page->IsWindowVisible() ? 1 : 0, position(), early != later ? 1 : 0, page->GetPositionBar()->GetPos(),
              page->GetPlayState() == kVideoPlaying ? 1 : 0, length);
  ProbeVideoSnapshot(app, *page);
  frame.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ID_MODULE_VIDEO), BN_CLICKED),
                    reinterpret_cast<LPARAM>(button ? button->GetSafeHwnd() : nullptr));
  Settle(50);
  std::printf("video page closed %d\n", frame.GetSinglePage() == nullptr ? 1 : 0);

  // F2 on the selected cell: full screen from the start, playing.
  struct {
    bool shown = false;
    std::int32_t media = -1;
    bool playing = false;
    unsigned position = 0;
    bool toolAtBottom = false;
  } seen;
  SetVideoFullScreenHook([&](CPreviewVideoFullScreenWnd& tool) {
    seen.shown = tool.IsWindowVisible() && tool.GetDisplay() != nullptr && tool.GetDisplay()->IsWindowVisible();
    seen.media = tool.GetCurrentMediaId();
    for (int i = 0; i < 300 && (tool.GetPlayer() == nullptr || tool.GetPlayer()->GetPosition() < 400); ++i) Settle(10);
    seen.playing = tool.GetPlayState() == kVideoPlaying;
    seen.position = tool.GetPlayer() != nullptr ? tool.GetPlayer()->GetPosition() : 0;
    RECT rect{};
    tool.GetWindowRect(&rect);
    seen.toolAtBottom = rect.bottom == GetScreenRectOf(&frame).bottom;
    tool.SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
  });
  CThumbnailView* view = pane->GetThumbnailView();
  view->SendMessage(WM_KEYDOWN, 0x71, 0);  // F2
  SetVideoFullScreenHook({});
  Settle(50);
  std::printf("video full screen %d media %d playing %d position %u tool at bottom %d loop %d\n", seen.shown ? 1 : 0,
              seen.media == id ? 1 : 0, seen.playing ? 1 : 0, seen.position, seen.toolAtBottom ? 1 : 0,
              frame.IsInModalLoop() ? 1 : 0);
}

// A music file dropped on the program plays, with a double click on its
// cell in the Music module, in the music bar along the media pane's bottom
// edge: the bar plays it and its seek slider advances. Another module
// closes the bar.
void ProbeMusicBar(CMainApp& app, CMainFrame& frame, const std::string& path) {
  frame.OnDropFiles({path});
  CMediaLibrary* library = app.GetMediaLibrary();
  const std::int32_t id = library ? library->FindMedia(path) : -1;
  const auto moduleCommand = [&](UINT command) {
    CGraphButton* button = frame.GetModuleButton(command);
    frame.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(command), BN_CLICKED),
                      reinterpret_cast<LPARAM>(button ? button->GetSafeHwnd() : nullptr));
    Settle(100);
  };
  moduleCommand(ID_MODULE_MUSIC);
  CModuleContainer* container = frame.GetModuleContainer();
  auto* right = container ? dynamic_cast<CLibraryRightPane*>(container->GetPane(ModulePaneId::kLibraryRight)) : nullptr;
  CMediaPane* pane = right ? right->GetMediaPane() : nullptr;
  CAudioBarWnd* bar = right ? right->GetAudioBar() : nullptr;
  bool below = false;
  if (bar != nullptr && pane != nullptr && pane->GetThumbnailView() != nullptr) {
    below = ChildRectInParent(bar).top >= ChildRectInParent(pane->GetThumbnailView()).bottom;
  }
  std::printf("music bar %d visible %d below view %d\n", bar ? 1 : 0, bar && bar->IsWindowVisible() ? 1 : 0,
              below ? 1 : 0);
  CMediaThumbnailCell* found = WaitForVisibleCell(pane, id);
  std::printf("music media %d cell %d\n", id >= 0 ? 1 : 0, found ? 1 : 0);
  if (!found || bar == nullptr) {
    Fail("no music bar or no cell of the dropped music");
    return;
  }
  const RECT r = found->GetThumbnailRect(false);
  pane->GetThumbnailView()->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON,
                                        MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2));
  for (int i = 0; i < 2000 && (bar->GetSeekSlider() == nullptr || bar->GetSeekSlider()->GetPos() < 40); ++i) {
    Settle(10);
  }
  std::printf("music bar open %d playing %d step %d title %s\n", bar->GetMediaId() == id ? 1 : 0,
              bar->GetPlayState() == kAudioBarPlaying ? 1 : 0,
              bar->GetSeekSlider() ? bar->GetSeekSlider()->GetPos() : -1, bar->GetTitle().c_str());
  // The frame hands the media keys to the bar (pause 47, play 46), and a
  // session event quiets it.
  frame.SendMessage(WM_APPCOMMAND, 0, static_cast<LPARAM>(47u << 16));
  const int paused = bar->GetPlayState();
  frame.SendMessage(WM_APPCOMMAND, 0, static_cast<LPARAM>(46u << 16));
  const int resumed = bar->GetPlayState();
  frame.SendMessage(WM_WTSSESSION_CHANGE, 7, 0);
  std::printf("music bar keys pause %d play %d session stop %d\n", paused == kAudioBarPaused ? 1 : 0,
              resumed == kAudioBarPlaying ? 1 : 0, bar->GetPlayState() == kAudioBarStopped ? 1 : 0);
  moduleCommand(ID_MODULE_PHOTO);
  std::printf("music bar closed %d\n", right->GetAudioBar() == nullptr ? 1 : 0);
}

// The media pane's search panel: the tool bar's Search button opens it above
// the view; a text search and a picture dropped from the view show their
// results in the tree's search result; Close returns to the node.
void ProbeSearchPanel(CMainApp& app, CMainFrame& frame) {
  CModuleContainer* container = frame.GetModuleContainer();
  auto* right = container ? dynamic_cast<CLibraryRightPane*>(container->GetPane(ModulePaneId::kLibraryRight)) : nullptr;
  CMediaPane* pane = right ? right->GetMediaPane() : nullptr;
  if (!pane || !pane->GetToolBar()) {
    Fail("no media pane tool bar");
    return;
  }
  pane->GetToolBar()->SendMessage(WM_COMMAND, MAKEWPARAM(kToolSearch, BN_CLICKED), 0);
  QApplication::processEvents();
  CSearchPanel* panel = pane->GetSearchPanel();
  if (!panel) {
    Fail("the search panel did not open");
    return;
  }
  RECT panelRect{}, viewRect{};
  GetChildRectInParent(panel, &panelRect);
  if (pane->GetThumbnailView()) GetChildRectInParent(pane->GetThumbnailView(), &viewRect);
  std::printf("search panel mode %d visible %d view below %d\n", panel->GetPictureMode(),
              panel->IsWindowVisible() ? 1 : 0, viewRect.top >= panelRect.bottom ? 1 : 0);

  // A picture dragged from the view: the library's own drag of it.
  CMediaItemList* list = pane->GetItemList();
  CMediaLibrary* library = app.GetMediaLibrary();
  if (list && library && list->GetCount() > 0) {
    const std::int32_t first = list->GetAt(0);
    list->ClearMarks();
    list->SetMark(first, true);
    std::string path;
    library->GetMediaPathAndKind(first, &path, nullptr);
    app.SetDragRunning(CMainApp::DragKind::kThumbnailView, true);
    CDragDropDriver driver;
    const DWORD over = driver.Enter(panel->GetDropView(), {{CF_HDROP, BuildDropFiles({path})}}, POINT{60, 20});
    const DWORD dropped = driver.Drop(POINT{60, 20});
    app.SetDragRunning(CMainApp::DragKind::kThumbnailView, false);
    QApplication::processEvents();
    panel->SendMessage(WM_TIMER, kSearchTimer, 0);
    QApplication::processEvents();
    const std::string names = ShownNames(app, *pane);
    std::printf("picture search answer %lu dropped %lu source %d picture %s first hit %s\n",
                static_cast<unsigned long>(over), static_cast<unsigned long>(dropped), library->GetViewSource(),
                std::string(PathFileName(path)).c_str(), names.substr(0, names.find(',')).c_str());
  }

  // A text search for one file's name.
  panel->SendMessage(WM_COMMAND, MAKEWPARAM(kSearchByText, BN_CLICKED), 0);
  panel->GetEdit()->SetText("B.JPG");
  panel->GetEdit()->SendMessage(WM_CHAR, '\r', 0);
  panel->SendMessage(WM_TIMER, kSearchTimer, 0);
  QApplication::processEvents();
  std::printf("text search \"%s\" source %d names %s\n", app.GetLastSearchText().c_str(),
              library ? library->GetViewSource() : -1, ShownNames(app, *pane).c_str());

  // The left pane's Tag and then Album button clicked: the panel and its
  // text box stay where they were.
  if (IBrowserPanes* panes = app.GetBrowserPanes()) {
    if (auto* left = dynamic_cast<CLeftTreePane*>(panes->GetLeftTreePane())) {
      for (const char* name : {"Tag", "Album"}) {
        CWindow* button = left->GetLayout().FindButton(name);
        QWidget* widget = button ? button->GetWidget() : nullptr;
        if (!widget) continue;
        const QPointF at(widget->width() / 2, widget->height() / 2);
        QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(widget, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(widget, &release);
        Settle(100);
        panel = pane->GetSearchPanel();
        RECT box{};
        RECT shown{};
        RECT below{};
        if (panel) {
          GetChildRectInParent(panel->GetEdit(), &box);
          GetChildRectInParent(panel, &shown);
        }
        if (pane->GetThumbnailView()) GetChildRectInParent(pane->GetThumbnailView(), &below);
        std::printf("search after %s panel %d box %d width %ld mode %d view below %d\n", name,
                    panel && panel->IsWindowVisible() ? 1 : 0,
                    panel && panel->GetEdit()->IsWindowVisible() ? 1 : 0, static_cast<long>(box.right - box.left),
                    panel ? panel->GetPictureMode() : -1, below.top >= shown.bottom ? 1 : 0);
      }
    }
  }
  if (!panel) return;

  panel->SendMessage(WM_COMMAND, MAKEWPARAM(kSearchClose, BN_CLICKED), 0);
  QApplication::processEvents();
  std::printf("search closed panel %d source %d\n", pane->GetSearchPanel() ? 1 : 0,
              library ? library->GetViewSource() : -1);
}

// The view tool bar of the Photo module's media pane.
CThumbnailToolBar* ProgramToolBar(CMainFrame& frame) {
  CModuleContainer* container = frame.GetModuleContainer();
  auto* right = container ? dynamic_cast<CLibraryRightPane*>(container->GetPane(ModulePaneId::kLibraryRight)) : nullptr;
  CMediaPane* pane = right ? right->GetMediaPane() : nullptr;
  return pane ? pane->GetToolBar() : nullptr;
}

constexpr const char* kToolButtons[] = {"Search", "Edit", "SelectAll", "Layout", "Sort", "Delete", "ZoomIn", "ZoomOut"};

// The pointer rests on the tool bar's Search button, as a user's does,
// while another window is the active one: the button's tool tip shows.
void ProbeToolTip(CMainFrame& frame) {
  CThumbnailToolBar* bar = ProgramToolBar(frame);
  CWindow* search = bar ? bar->GetLayout().FindButton("Search") : nullptr;
  if (!search || !search->GetWidget()) {
    Fail("no Search button");
    return;
  }
  QWidget* widget = search->GetWidget();
  // Another window has the keyboard focus, as when the window system has
  // not made the main window the active one (no window manager does).
  QWidget other;
  other.setGeometry(0, 0, 40, 40);
  other.show();
  other.activateWindow();
  Settle(300);
  std::printf("tool tip window active %d\n", widget->window()->isActiveWindow() ? 1 : 0);
  QCursor::setPos(widget->mapToGlobal(QPoint(widget->width() / 2 - 2, widget->height() / 2 - 2)));
  Settle(100);
  QCursor::setPos(widget->mapToGlobal(QPoint(widget->width() / 2, widget->height() / 2)));
  QElapsedTimer clock;
  clock.start();
  while (!QToolTip::isVisible() && clock.elapsed() < 5000) Settle(50);
  std::printf("tool tip \"%s\" shown %d\n", QToolTip::text().toStdString().c_str(), QToolTip::isVisible() ? 1 : 0);
  QCursor::setPos(0, 0);
  QToolTip::hideText();
  other.hide();
  if (QWidget* frameWidget = frame.GetWidget()) frameWidget->activateWindow();
}

// The movie editor's five tabs: each tab command shows its own tab alone
// (the real tab, not an empty page); then "Fade" is put between all clips
// from the transition tab with Repeat on (Repeat off again afterwards).
void DriveStoryboardTabs(CStoryboardWnd& editor, CStoryProject* project) {
  const UINT commands[] = {CStoryboardWnd::kTransitionTabCommand, CStoryboardWnd::kEffectTabCommand,
                           CStoryboardWnd::kTitleTabCommand, CStoryboardWnd::kMusicTabCommand,
                           CStoryboardWnd::kProjectTabCommand};
  int shown = 0;
  for (UINT command : commands) {
    editor.SendMessage(WM_COMMAND, MAKEWPARAM(command, BN_CLICKED), 0);
    QApplication::processEvents();
    const int index = static_cast<int>(command - CStoryboardWnd::kProjectTabCommand);
    bool alone = editor.GetCurrentTab() == index;
    for (int i = 0; i < CStoryTabFactory::kTabCount; ++i) {
      IStoryTabPage* tab = editor.GetTab(i);
      if (!tab || (tab->Page().IsWindowVisible() != FALSE) != (i == index)) alone = false;
    }
    IStoryTabPage* tab = editor.GetTab(index);
    const bool real = GetStorySettingsTab(tab) || GetStoryMusicTab(tab) || GetStoryTransEffectTab(tab) ||
                      GetStoryTitleTab(tab);
    if (alone && real) ++shown;
  }
  std::printf("story editor tabs shown %d\n", shown);

  editor.SendMessage(WM_COMMAND, MAKEWPARAM(CStoryboardWnd::kTransitionTabCommand, BN_CLICKED), 0);
  auto* transitions = dynamic_cast<CStoryTransitionTab*>(
      GetStoryTransEffectTab(editor.GetTab(CStoryTabFactory::kTransitionTab)));
  if (!transitions || !project) {
    Fail("no transition tab");
    return;
  }
  const auto click = [&](int id) { transitions->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); };
  if (!transitions->GetRepeat()) click(CStoryTransitionTab::kRepeatId);
  const int repeat = editor.GetRepeatState();
  transitions->SelectTransition(20);
  click(CStoryTransitionTab::kAddId);
  QApplication::processEvents();
  click(CStoryTransitionTab::kRepeatId);
  int count = 0;
  int fades = 0;
  while (auto* element = project->GetTrackElement(CStoryProject::kTransitionTrack, count)) {
    const auto* transition = dynamic_cast<const CTransitionClip*>(element);
    if (transition && transition->GetType() == 20) ++fades;
    ++count;
  }
  std::printf("story editor repeat %d transitions %d fades %d clips %d repeat after %d\n", repeat, count, fades,
              project->GetClipCount(), editor.GetRepeatState());
}

// The output step writes: Output to the disc image writer with its
// dialogs answered (the render, the authoring and the image), then
// BurnToHD into an MPEG file beside the image.
void DriveDvdOutputWrites(CDVDOutputWnd& output) {
  std::vector<std::string> boxes;
  const MessageBoxHandler previous = SetMessageBoxHandler(
      [&boxes](HWND, const std::string& text, const std::string&, UINT type) {
        boxes.push_back(text);
        return (type & 0xF) == MB_YESNO ? IDYES : IDOK;
      });
  auto waitIdle = [&output] {
    for (int i = 0; i < 9000 && output.IsBusy(); ++i) Settle(10);
  };
  int recorder = -1;
  for (int i = 0; i < static_cast<int>(output.GetRecorders().size()); ++i) {
    if (output.GetRecorders()[static_cast<std::size_t>(i)].letter == 'A') recorder = i;
  }
  std::printf("story output recorders %zu image writer %d kind %d\n", output.GetRecorders().size(), recorder,
              output.GetOutputKind());
  if (recorder >= 0) {
    output.GetCombo(CDVDOutputWnd::kDeviceComboId)->SetCurSel(recorder);
    output.SendMessage(WM_COMMAND, MAKEWPARAM(CDVDOutputWnd::kDeviceComboId, CBN_SELCHANGE), 0);
    output.SendMessage(WM_COMMAND, MAKEWPARAM(CDVDOutputWnd::kOutputCommand, BN_CLICKED), 0);
    waitIdle();
  }
  std::printf("story output disc boxes %zu last %s\n", boxes.size(), boxes.empty() ? "-" : boxes.back().c_str());
  boxes.clear();
  output.SendMessage(WM_COMMAND, MAKEWPARAM(CDVDOutputWnd::kBurnToHDCommand, BN_CLICKED), 0);
  const std::string documents = ShellDocumentsDirectory();
  const std::string movie = documents + "/Story movie.mpg";
  output.GetEdit(CDVDOutputWnd::kFileEditId)->SetWindowText(movie);
  output.SendMessage(WM_COMMAND, MAKEWPARAM(CDVDOutputWnd::kOutputCommand, BN_CLICKED), 0);
  waitIdle();
  std::printf("story output file boxes %zu last %s path %s exists %d\n", boxes.size(),
              boxes.empty() ? "-" : boxes.back().c_str(), movie.c_str(), std::filesystem::exists(movie) ? 1 : 0);
  SetMessageBoxHandler(previous);
}

// The type of the transition before a clip; -1 for none.
int DriverInTransitionType(CStoryProject& project, int clip) {
  CTimelineElement* element = project.GetClip(clip);
  const int index = element ? element->inTransition : -1;
  const auto* transition = dynamic_cast<const CTransitionClip*>(
      index >= 0 ? project.GetTrackElement(CStoryProject::kTransitionTrack, index) : nullptr);
  return transition ? transition->GetType() : -1;
}

// The project's transitions, its "Fade" ones, its titled clips and the
// first title's first line, as the editor's run and the reopened project
// both print them.
std::string DriverStorySummary(CStoryProject& project) {
  int transitions = 0;
  int fades = 0;
  while (auto* element = project.GetTrackElement(CStoryProject::kTransitionTrack, transitions)) {
    const auto* transition = dynamic_cast<const CTransitionClip*>(element);
    if (transition && transition->GetType() == 20) ++fades;
    ++transitions;
  }
  int titles = 0;
  std::string text;
  for (int i = 0; i < project.GetClipCount(); ++i) {
    const auto* title = dynamic_cast<const CClipTitle*>(project.GetElementTitle(i));
    if (!title) continue;
    if (titles++ == 0 && title->GetTextLine(0)) text = title->GetTextLine(0);
  }
  return "transitions " + std::to_string(transitions) + " fades " + std::to_string(fades) + " titles " +
         std::to_string(titles) + " title \"" + text + "\"";
}

// The editor's tabs and the strip's drop target at work: a list of one
// transition dragged from the transition tab onto the left half of the
// first clip (the drag driver through the strip's registered target), then
// "Fade" double-clicked in the transition tab (the transition before the
// play position's clip), then a one-line title typed in the title tab and
// added to the play position's clip.
void DriveStoryboardTabEdits(CStoryboardWnd& editor, CStoryProject* project) {
  CStoryStripView& strip = *editor.GetStripView();
  auto* transitions = dynamic_cast<CStoryTransitionTab*>(
      GetStoryTransEffectTab(editor.GetTab(CStoryTabFactory::kTransitionTab)));
  if (!project || project->GetClipCount() == 0 || !transitions || transitions->GetRepeat()) {
    Fail("no clips or no transition tab without Repeat for the tab edits");
    return;
  }
  editor.SendMessage(WM_COMMAND, MAKEWPARAM(CStoryboardWnd::kTransitionTabCommand, BN_CLICKED), 0);
  QApplication::processEvents();
  strip.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_TOP, 0), 0);

  // The drop: one transition of type 7 before the first clip.
  CThumbListItem item;
  item.kind = 1;
  item.index = 7;
  const std::vector<std::uint8_t> token = CAlbumDragRegistry::Instance().Begin({&item});
  const RECT first = strip.Strip().ThumbnailRect(0 - strip.Strip().GetFirstVisible());
  const POINT at{first.left + 5, (first.top + first.bottom) / 2};
  CDragDropDriver drags;
  const CLIPFORMAT format = static_cast<CLIPFORMAT>(RegisterClipboardFormat(kAlbumDragFormat));
  const DWORD entered = drags.Enter(&strip, {{format, std::vector<BYTE>(token.begin(), token.end())}}, at);
  drags.Drop(at);
  CAlbumDragRegistry::Instance().End(token);
  QApplication::processEvents();
  std::printf("story editor drop entered %lu type %d\n", static_cast<unsigned long>(entered),
              DriverInTransitionType(*project, 0));

  // "Fade" double-clicked: before the play position's clip.
  int played = 0;
  int what = 0;
  if (!project->GetPlayPosition(&played, &what)) played = 0;
  played = std::min(played, project->GetClipCount() - 1);
  transitions->SelectTransition(20);
  QApplication::processEvents();
  CThumbListView* list = transitions->GetList();
  const RECT fade = list ? list->Grid().Layout().CellRect(20) : RECT{};
  const POINT centre{(fade.left + fade.right) / 2, (fade.top + fade.bottom) / 2};
  const int hit = list ? list->Grid().Layout().HitTest(centre.x, centre.y) : -1;
  if (list) list->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(centre.x, centre.y));
  QApplication::processEvents();
  std::printf("story editor fade double-clicked item %d clip %d type %d\n", hit, played,
              DriverInTransitionType(*project, played));

  // A title typed and added to the play position's clip.
  editor.SendMessage(WM_COMMAND, MAKEWPARAM(CStoryboardWnd::kTitleTabCommand, BN_CLICKED), 0);
  QApplication::processEvents();
  CStoryTitleTab* titles = GetStoryTitleTab(editor.GetTab(CStoryTabFactory::kTitleTab));
  if (!titles || !titles->GetAddToCombo() || !titles->GetTypeCombo()) {
    Fail("no title tab");
    return;
  }
  const auto choose = [&](CGraphCombo* combo, int index) {
    combo->SetCurSel(index);
    titles->SendMessage(WM_COMMAND, MAKEWPARAM(combo->GetDlgCtrlID(), CBN_SELCHANGE),
                        reinterpret_cast<LPARAM>(combo->GetSafeHwnd()));
  };
  choose(titles->GetTypeCombo(), 0);
  choose(titles->GetAddToCombo(), CStoryTitleTab::kAddToCurrent);
  if (CGraphEdit* line = titles->GetLineEdit(0)) line->SetText("Program title");
  QApplication::processEvents();
  titles->SendMessage(WM_COMMAND, MAKEWPARAM(CStoryTitleTab::kAdd, BN_CLICKED), 0);
  QApplication::processEvents();
  const auto* title = dynamic_cast<const CClipTitle*>(project->GetElementTitle(played));
  std::printf("story editor title added clip %d text \"%s\"\n", title ? played : -1,
              title && title->GetTextLine(0) ? title->GetTextLine(0) : "");
  std::printf("story editor edits %s\n", DriverStorySummary(*project).c_str());
}

// The DVD video task's next step: the panel's OK opens the movie editor
// with the collection's pictures as clips; a moment of play; Save Project
// answered with the file (its folder chosen in the dialog, the name typed);
// Next opens the task's next page once (Back, then Next again shows the
// same page); Back returns to the collection, whose OK shows the same
// editor again; the editor's Cancel ends the task.
void DriveStoryboardEditor(CMainApp& app, CMainFrame& frame, CCollectionCommonWnd& container,
                           const std::string& storyFile) {
  auto* panel = dynamic_cast<CCommonArea*>(container.GetTaskPanel());
  if (!panel) {
    Fail("no task panel for the storyboard");
    return;
  }
  panel->OnOK();
  QApplication::processEvents();
  auto* editor = dynamic_cast<CStoryboardWnd*>(CWindow::FromHandle(panel->GetCurrentTaskPage()));
  if (!editor || !editor->GetStripView()) {
    Fail("the storyboard editor did not open");
    return;
  }
  CStoryProject* project = app.GetStoryProject();
  const auto enabled = [&](const char* name) {
    CGraphButton* button = editor->GetButton(name);
    return button && button->IsWindowEnabled() ? 1 : 0;
  };
  std::printf("story editor shown %d clips %d strip clips %d next %d tab %d\n", editor->IsWindowVisible() ? 1 : 0,
              project ? project->GetClipCount() : -1, editor->GetStripView()->GetClipCount(), enabled("Next"),
              editor->GetCurrentTab());
  // The strip draws the first clip's picture into its cell: the colour at
  // the cell's thumbnail centre, with the clip's file name.
  CStoryStripView& strip = *editor->GetStripView();
  strip.Invalidate(FALSE);
  strip.UpdateWindow();
  Settle(100);
  const CImageBuffer* back = strip.GetBackImage();
  auto* clip = project && project->GetClipCount() > 0 ? dynamic_cast<CMediaClip*>(project->GetClip(0)) : nullptr;
  if (back && clip && strip.Strip().GetVisibleCount() > 0) {
    const RECT cell = strip.Strip().ThumbnailRect(0);
    const BYTE* p = back->GetBits() + ((cell.top + cell.bottom) / 2) * back->GetPitch() +
                    ((cell.left + cell.right) / 2) * back->GetBytesPerPixel();
    std::printf("story editor first clip %s rgb %d %d %d\n", std::string(PathFileName(clip->GetPath())).c_str(), p[2], p[1], p[0]);
  } else {
    Fail("the storyboard strip drew nothing");
  }
  DriveStoryboardTabs(*editor, project);
  DriveStoryboardTabEdits(*editor, project);
  // A moment of play, then stopped.
  if (CStoryPreviewPanel* preview = editor->GetPreviewPanel()) {
    preview->TogglePlay();
    Settle(300);
    std::printf("story editor played state %d\n", preview->GetPlayState());
    editor->StopPreview();
  }
  // Save Project: the dialog answered with the file.
  const QString wanted = QString::fromStdString(storyFile);
  QTimer answer;
  int tries = 0;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!files) return;
    const QStringList chosen = files->selectedFiles();
    if ((!chosen.isEmpty() && chosen.front() == wanted) || ++tries > 60) {
      static_cast<QDialog*>(files)->accept();
    } else if (tries == 1) {
      files->setDirectory(QFileInfo(wanted).absolutePath());
    } else if (auto* name = files->findChild<QLineEdit*>("fileNameEdit")) {
      name->setText(QFileInfo(wanted).fileName());
    } else {
      files->selectFile(wanted);
    }
  });
  answer.start(50);
  editor->SendMessage(WM_COMMAND, MAKEWPARAM(CStoryboardWnd::kSaveProjectCommand, BN_CLICKED), 0);
  answer.stop();
  std::printf("story editor saved %d\n", std::filesystem::exists(storyFile) ? 1 : 0);
  // Next, Back, Next: one page above the editor.
  const HWND editorPage = editor->GetSafeHwnd();
  editor->SendMessage(WM_COMMAND, MAKEWPARAM(CStoryboardWnd::kNextCommand, BN_CLICKED), 0);
  QApplication::processEvents();
  const HWND next = frame.GetTaskPage(frame.GetCurrentTaskPage());
  std::printf("story editor next pages %d current %d\n", frame.GetTaskPageCount(), frame.GetCurrentTaskPage());
  // The output step: its themes load on its first timer, the first
  // template's menu page shows in the preview; a click on the second
  // template renders that one; its Back shows the editor again.
  if (auto* output = dynamic_cast<CDVDOutputWnd*>(CWindow::FromHandle(next))) {
    for (int i = 0; i < 200 && (output->GetThemeList() == nullptr || output->IsPreviewDirty()); ++i) Settle(10);
    const CImageBuffer* picture = output->GetPreviewPicture();
    LONG width = 0, height = 0;
    if (picture != nullptr) const_cast<CImageBuffer*>(picture)->GetSize(&width, &height);
    std::printf("story output page themes %d templates %d preview %ldx%ld shown %d\n",
                output->GetThemeList() ? output->GetThemeList()->GetFolderCount() : -1,
                output->GetThemeView()->GetItemCount(), static_cast<long>(width), static_cast<long>(height),
                output->GetPreview()->GetImage() != nullptr ? 1 : 0);
    const RECT second = output->GetThemeView()->GetPictureRect(1);
    output->GetThemeView()->SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(second.left + 4, second.top + 4));
    std::printf("story output theme %d preview %d\n", output->GetSelectedTheme(),
                output->GetPreviewPicture() != nullptr ? 1 : 0);
    // The preview control 2067 shows the clicked template's page (fitted
    // into it) on its next tick.
    for (int i = 0; i < 200 && output->IsPreviewDirty(); ++i) Settle(10);
    std::printf("story output theme shown %d\n",
                output->GetPreviewPicture() != nullptr && !output->IsPreviewDirty() &&
                        output->GetPreview()->GetImage() != nullptr &&
                        output->GetPreview()->GetDlgCtrlID() == CDVDOutputWnd::kPreviewId
                    ? 1
                    : 0);
    DriveDvdOutputWrites(*output);
    output->SendMessage(WM_COMMAND, MAKEWPARAM(CDVDOutputWnd::kBackCommand, BN_CLICKED), 0);
    QApplication::processEvents();
    std::printf("story output back current %d editor %d\n", frame.GetCurrentTaskPage(),
                frame.GetTaskPage(frame.GetCurrentTaskPage()) == editorPage ? 1 : 0);
  } else {
    std::printf("story output page missing\n");
    frame.PopTaskPage(false);
  }
  editor->SendMessage(WM_COMMAND, MAKEWPARAM(CStoryboardWnd::kNextCommand, BN_CLICKED), 0);
  QApplication::processEvents();
  std::printf("story editor next again pages %d same %d\n", frame.GetTaskPageCount(),
              frame.GetTaskPage(frame.GetCurrentTaskPage()) == next ? 1 : 0);
  frame.PopTaskPage(false);
  // Back: the collection view shows the clips again; OK shows the same
  // editor with the same tab.
  editor->SendMessage(WM_COMMAND, MAKEWPARAM(CStoryboardWnd::kMusicTabCommand, BN_CLICKED), 0);
  editor->SendMessage(WM_COMMAND, MAKEWPARAM(CStoryboardWnd::kBackCommand, BN_CLICKED), 0);
  QApplication::processEvents();
  CCollectionThumbnailView* view = container.GetBody() ? container.GetBody()->GetThumbnailView() : nullptr;
  std::printf("story editor back current %d container %d view clips %d\n", frame.GetCurrentTaskPage(),
              container.IsWindowVisible() ? 1 : 0, view ? view->GetCurrentList()->GetCount() : -1);
  panel->OnOK();
  QApplication::processEvents();
  std::printf("story editor again same %d shown %d tab %d clips %d\n",
              frame.GetTaskPage(frame.GetCurrentTaskPage()) == editorPage ? 1 : 0, editor->IsWindowVisible() ? 1 : 0,
              editor->GetCurrentTab(), editor->GetStripView()->GetClipCount());
  editor->SendMessage(WM_COMMAND, MAKEWPARAM(CStoryboardWnd::kCancelCommand, BN_CLICKED), 0);
  Settle(200);
  std::printf("story editor cancelled type %d pages %d clips %d\n", app.GetCurrentProjectType(),
              frame.GetTaskPageCount(), project ? project->GetClipCount() : -1);
}

// The shell's "show in folder" of the export, recorded instead of run.
class CExportShownLauncher : public IShellLauncher {
 public:
  int Open(const std::string&, const std::string&) override { return kShellOpenOk; }
  bool ShowInFolder(const std::string& path) override {
    shown = path;
    return true;
  }
  std::string shown;
};

// The movie editor's Export to File: the task's pictures, OK, ExportFile
// answered with the file as a PAL VCD; the dialog's end message and the
// file shown in the file manager are printed.
void DriveStoryboardExport(CMainApp& app, CCollectionCommonWnd& container, const std::string& exportFile) {
  auto* panel = dynamic_cast<CCommonArea*>(container.GetTaskPanel());
  CProjectSettings* settings = app.GetStorySettings();
  if (!panel || !settings) {
    Fail("no task panel or settings for the export");
    return;
  }
  panel->OnOK();
  QApplication::processEvents();
  auto* editor = dynamic_cast<CStoryboardWnd*>(CWindow::FromHandle(panel->GetCurrentTaskPage()));
  CStoryProject* project = app.GetStoryProject();
  if (!editor || !project) {
    Fail("the storyboard editor did not open for the export");
    return;
  }
  CGraphButton* button = editor->GetButton("ExportFile");
  std::printf("story export clips %d length %d button %d\n", project->GetClipCount(), project->GetTotalLength(),
              button && button->IsWindowEnabled() ? 1 : 0);
  std::vector<std::string> boxes;
  const MessageBoxHandler previous = SetMessageBoxHandler([&boxes](HWND, const std::string& text, const std::string&,
                                                                   UINT) {
    boxes.push_back(text);
    return IDOK;
  });
  CExportShownLauncher launcher;
  IShellLauncher* previousLauncher = SetShellLauncher(&launcher);
  bool answered = false;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* widget = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    auto* dialog = widget ? dynamic_cast<CExportTofileDlg*>(WindowFromWidget(widget)) : nullptr;
    if (!dialog || answered) return;
    answered = true;
    answer.stop();
    dialog->SetDlgItemText(kExportPathEdit, exportFile);
    dialog->GetFormatCombo()->SetCurSel(1);
    dialog->SendMessage(WM_COMMAND, MAKEWPARAM(kExportFormatCombo, CBN_SELCHANGE), 0);
    dialog->GetTvCombo()->SetCurSel(1);
    dialog->SendMessage(WM_COMMAND, MAKEWPARAM(kExportTvCombo, CBN_SELCHANGE), 0);
    std::printf("story export dialog size %s capacity %s\n", dialog->GetDlgItemText(kExportSizeText).c_str(),
                dialog->GetDlgItemText(kExportCapacityText).c_str());
    dialog->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  });
  answer.start(20);
  editor->SendMessage(WM_COMMAND, MAKEWPARAM(CStoryboardWnd::kExportFileCommand, BN_CLICKED), 0);
  answer.stop();
  SetShellLauncher(previousLauncher);
  SetMessageBoxHandler(previous);
  std::printf("story export answered %d boxes %zu last %s shown %s exists %d\n", answered ? 1 : 0, boxes.size(),
              boxes.empty() ? "-" : boxes.back().c_str(), launcher.shown.empty() ? "-" : launcher.shown.c_str(),
              !launcher.shown.empty() && std::filesystem::exists(launcher.shown) ? 1 : 0);
  if (g_driverOptions && g_driverOptions->probeMovie && !PrintMovieProject(app)) Fail("no movie project to print");
  editor->SendMessage(WM_COMMAND, MAKEWPARAM(CStoryboardWnd::kCancelCommand, BN_CLICKED), 0);
  Settle(200);
}

// Task mode for the project type: the collection container in the task
// area's place with the task's name and content; the media pane's pictures
// added with Add File and shown by the collection view (the colour at the
// centre of its first cell); then back to the task area.
// The print task's next step: a third picture added, the panel's OK opens
// the print window, Contact and the PDF printer chosen as a user chooses
// them, Print writes the file (its name answered for the save dialog);
// each cell's picture and place, and a point of the gap between the
// first two cells, are told as fractions of the printable area. Cancel
// ends the task.
void DrivePrintWindow(CMainApp& app, CCollectionCommonWnd& container, CMediaItemList& items,
                      const std::string& pdf) {
  if (items.GetCount() > 2) {
    items.SelectOnly(2);
    container.GetTitleBar()->SendMessage(WM_COMMAND, MAKEWPARAM(ID_COLLECTION_ADD_FILE, BN_CLICKED), 0);
  }
  auto* panel = dynamic_cast<CCommonArea*>(container.GetTaskPanel());
  if (!panel) {
    Fail("no task panel for printing");
    return;
  }
  panel->OnOK();
  QApplication::processEvents();
  auto* print = dynamic_cast<CPrintWnd*>(CWindow::FromHandle(panel->GetCurrentTaskPage()));
  if (!print) {
    Fail("the print window did not open");
    return;
  }
  std::printf("print window shown %d mode %d pictures %d pages %d\n", print->IsWindowVisible() ? 1 : 0,
              print->GetLayoutMode(), print->HasPictures(),
              print->GetPreview() ? print->GetPreview()->GetPageList()->GetPageCount() : -1);
  print->SendMessage(WM_COMMAND, MAKEWPARAM(kPrintContact, BN_CLICKED), 0);
  CGraphCombo* printers = print->GetPrinterCombo();
  int pdfIndex = -1;
  for (int i = 0; printers && i < printers->GetCount(); ++i) {
    if (printers->GetLBText(i) == kPdfPrinterName) pdfIndex = i;
  }
  if (pdfIndex < 0) {
    Fail("no PDF printer listed");
    return;
  }
  printers->SetCurSel(pdfIndex);
  print->SendMessage(WM_COMMAND, MAKEWPARAM(kPrintPrinterCombo, CBN_SELENDOK),
                     reinterpret_cast<LPARAM>(printers->GetSafeHwnd()));
  const CAlbumPageList* pages = print->GetPreview()->GetPageList();
  const CAlbumTemplate* sheet = print->GetPreview()->GetTemplate();
  if (pages->GetPageCount() < 1 || sheet == nullptr || sheet->Width < 1 || sheet->Height < 1) {
    Fail("no contact sheet");
    return;
  }
  const CAlbumPageLayout* page = pages->GetPage(0);
  for (int i = 0; i < page->GetFrameCount(); ++i) {
    const RECT& f = page->GetFrame(i)->frameRect;
    std::printf("print cell %s at %.4f %.4f\n", MediaName(app, page->GetFrame(i)->mediaId).c_str(),
                (f.left + f.right) / 2.0 / sheet->Width, (f.top + f.bottom) / 2.0 / sheet->Height);
  }
  if (page->GetFrameCount() > 1) {
    const RECT& a = page->GetFrame(0)->frameRect;
    const RECT& b = page->GetFrame(1)->frameRect;
    std::printf("print gap at %.4f %.4f\n", (a.right + b.left) / 2.0 / sheet->Width,
                (a.top + a.bottom) / 2.0 / sheet->Height);
  }
  PdfFileChooser previous = SetPdfFileChooser([pdf](const std::string&, std::string& path) {
    path = pdf;
    return true;
  });
  print->SendMessage(WM_COMMAND, MAKEWPARAM(kPrintPrint, BN_CLICKED), 0);
  SetPdfFileChooser(std::move(previous));
  std::printf("print contact pages %d printer \"%s\" written %d\n", pages->GetPageCount(),
              print->GetPrinterHelper().GetCurrentPrinterName().c_str(), std::filesystem::exists(pdf) ? 1 : 0);
  // Art album mode: the preview becomes the album's page list view.
  print->SendMessage(WM_COMMAND, MAKEWPARAM(kPrintArtAlbum, BN_CLICKED), 0);
  QApplication::processEvents();
  auto* album = dynamic_cast<CAlbumPageListView*>(print->GetPreview()->GetView());
  std::printf("print art album mode %d view %d visible %d pages %d\n", print->GetLayoutMode(), album ? 1 : 0,
              album && album->IsWindowVisible() ? 1 : 0, album ? album->GetPageCount() : -1);
  print->SendMessage(WM_COMMAND, MAKEWPARAM(kPrintCancel, BN_CLICKED), 0);
  QApplication::processEvents();
  std::printf("print cancelled type %d collection %d\n", app.GetCurrentProjectType(),
              container.GetBody() && container.GetBody()->GetThumbnailView()
                  ? container.GetBody()->GetThumbnailView()->GetCurrentList()->GetCount()
                  : -1);
}

void DriveStoryboardExport(CMainApp& app, CCollectionCommonWnd& container, const std::string& exportFile);

void DriveTask(CMainApp& app, CMainFrame& frame, int type, const std::string& printPdf,
               const std::string& storyFile, const std::string& exportFile = {}) {
  const int before = frame.GetTaskArea() ? [&] {
    RECT r{};
    frame.GetTaskArea()->GetWindowRect(&r);
    return static_cast<int>(r.bottom - r.top);
  }()
                                         : -1;
  app.SetCurrentProjectType(type);
  app.SetTaskMode(true);
  CCollectionCommonWnd* container = frame.GetCollectionContainer();
  if (!container || !container->GetBody() || !container->GetTitleBar()) {
    Fail("no collection container");
    return;
  }
  // The body switches on its layout timer.
  QElapsedTimer clock;
  clock.start();
  while (container->GetBody()->GetContent() != container->GetBody()->GetThumbnailView() && clock.elapsed() < 5000) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  CCollectionThumbnailView* view = container->GetBody()->GetThumbnailView();
  container->GetTitleBar()->GetWidget()->grab();
  std::printf("task %d container %d title \"%s\" view %d\n", app.GetCurrentProjectType(),
              container->IsWindowVisible() ? 1 : 0, container->GetTitleBar()->GetShownTitle().c_str(),
              view && container->GetBody()->GetContent() == view && view->IsWindowVisible() ? 1 : 0);
  CModuleContainer* modules = frame.GetModuleContainer();
  auto* right = modules ? dynamic_cast<CLibraryRightPane*>(modules->GetPane(ModulePaneId::kLibraryRight)) : nullptr;
  // The pane's first picture selected, as a click does.
  CMediaItemList* items = app.GetCurrentViewItems();
  if (items && items->GetCount() > 0) items->SelectOnly(0);
  container->GetTitleBar()->SendMessage(WM_COMMAND, MAKEWPARAM(ID_COLLECTION_ADD_FILE, BN_CLICKED), 0);
  const int added = view ? view->GetCurrentList()->GetCount() : -1;
  std::string colour = "none";
  if (view && added > 0) {
    view->Repaint();
    CBaseImage* back = view->GetBackSurface();
    const RECT r = view->GetCurrentList()->GetAt(0)->thumbRect;
    BYTE* bits = nullptr;
    if (back && SUCCEEDED(back->LockBits(&bits)) && bits) {
      const BYTE* p = bits + ((r.top + r.bottom) / 2) * back->GetPitch() + ((r.left + r.right) / 2) * back->GetBytesPerPixel();
      std::string path = view->GetCurrentList()->GetAt(0)->GetPath();
      colour = std::string(PathFileName(path)) + " rgb " + std::to_string(p[2]) + " " + std::to_string(p[1]) + " " +
               std::to_string(p[0]);
      back->UnlockBits();
    }
  }
  std::printf("task added %d first %s\n", added, colour.c_str());
  // The pane's first picture dragged onto the collection view, as a user
  // drags it: the library's view lets its files be copied; the drop adds
  // the media.
  CMediaPane* mediaPane = right ? right->GetMediaPane() : nullptr;
  CThumbnailView* mediaView = mediaPane ? mediaPane->GetThumbnailView() : nullptr;
  if (view && mediaView && items && items->GetCount() > 0 && !mediaView->GetVisibleCells().empty()) {
    items->SelectOnly(0);
    const RECT cell = mediaView->GetVisibleCells().front()->GetThumbnailRect(false);
    RECT target{};
    view->GetClientRect(&target);
    const POINT at{target.right - 5, target.bottom - 5};
    const int before = view->GetCurrentList()->GetCount();
    CDragDropDriver drags;
    drags.SetScript({{CDragDropDriver::StepKind::kEnter, view, at}, {CDragDropDriver::StepKind::kDrop, nullptr, at}});
    mediaView->BeginDrag((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
    std::printf("task drop allowed %lu answers %zu added %d\n", static_cast<unsigned long>(drags.GetLastAllowed()),
                drags.GetAnswers().size(), view->GetCurrentList()->GetCount() - before);
  } else {
    Fail("nothing to drag onto the collection");
  }
  if (type == 64 && !printPdf.empty() && items) DrivePrintWindow(app, *container, *items, printPdf);
  if (type == 36 && g_driverOptions && !g_driverOptions->storyVideo.empty() &&
      !FillDvdStoryCollection(app, frame, *container, g_driverOptions->storyVideo, g_driverOptions->storyMusic)) {
    Fail("the movie's collection or music");
  }
  if (type == 36 && g_driverOptions && !g_driverOptions->dvdStory.empty() &&
      !WriteDvdStoryDisc(app, frame, *container, g_driverOptions->dvdStory)) {
    Fail("the movie's disc");
  }
  if (type == 36 && !storyFile.empty()) DriveStoryboardEditor(app, frame, *container, storyFile);
  if (type == 36 && !exportFile.empty()) DriveStoryboardExport(app, *container, exportFile);
  app.SetTaskMode(false);
  RECT after{};
  if (frame.GetTaskArea()) frame.GetTaskArea()->GetWindowRect(&after);
  std::printf("task ended type %d task area %d height kept %d container %d\n", app.GetCurrentProjectType(),
              frame.GetTaskArea() && frame.GetTaskArea()->IsWindowVisible() ? 1 : 0,
              after.bottom - after.top == before ? 1 : 0, container->IsWindowVisible() ? 1 : 0);
}

// The Data module's first state: the folder tree's Desktop open with My
// Computer selected, the file list showing My Computer, and the bar's
// buttons (Up enabled, Backward and Forward disabled).
void PrintDataPanes(CMainFrame& frame) {
  CModuleContainer* container = frame.GetModuleContainer();
  auto* left = container ? dynamic_cast<CDataModuleLeftPane*>(container->GetPane(ModulePaneId::kDataLeft)) : nullptr;
  auto* right = container ? dynamic_cast<CDataModuleRightPane*>(container->GetPane(ModulePaneId::kDataRight)) : nullptr;
  CFolderTree* tree = left && left->GetDataPane() ? left->GetDataPane()->GetTree() : nullptr;
  CShellFileList* list = right && right->GetDataPane() ? right->GetDataPane()->GetFileList() : nullptr;
  if (!tree || !list) {
    Fail("the Data module's panes are missing");
    return;
  }
  const CShellPidl computer(CSIDL_DRIVES, nullptr);
  auto enabled = [&](const char* name) {
    CGraphElement* button = right->GetDataPane()->GetLayout().FindButtonElement(name);
    return button && button->IsEnabled() ? 1 : 0;
  };
  std::printf("data tree open %d selected computer %d list computer %d up %d back %d forward %d\n",
              (tree->GetItemState(tree->GetRootItem(), TVIS_EXPANDED) & TVIS_EXPANDED) ? 1 : 0,
              tree->GetSelectedItem() == tree->GetMyComputerItem() ? 1 : 0,
              ItemIdList_Equal(list->GetCurrentList(), computer) ? 1 : 0, enabled("Up"), enabled("Backward"),
              enabled("Forward"));
}

// The Internet module's panes: the favourites tree in the left pane, the
// browser's home page reported to the right pane, the task area's grab
// opening the download pane under the browser, and its Close.
void PrintInternetPanes(CMainFrame& frame) {
  CModuleContainer* container = frame.GetModuleContainer();
  auto* left = container ? dynamic_cast<CInternetModuleLeftPane*>(container->GetPane(ModulePaneId::kInternetLeft)) : nullptr;
  auto* right =
      container ? dynamic_cast<CInternetModuleRightPane*>(container->GetPane(ModulePaneId::kInternetRight)) : nullptr;
  CInternetRightWnd* pane = right ? right->GetInternetPane() : nullptr;
  if (!left || !left->GetInternetPane() || !pane || !pane->GetBrowserArea()) {
    Fail("the Internet module's panes are missing");
    return;
  }
  QElapsedTimer clock;
  clock.start();
  while (pane->GetAddress().empty() && clock.elapsed() < 20000) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  CMyFavoritesTree* favourites = left->GetInternetPane()->GetFavoritesTree();
  std::printf("internet favourites shown %d browser %d address \"%s\"\n",
              favourites && favourites->IsWindowVisible() ? 1 : 0, pane->GetBrowserArea()->GetBrowser() ? 1 : 0,
              pane->GetAddress().c_str());
  right->GrabCurrentPage();
  CInternetDownloadWnd* downloads = pane->GetBrowserArea()->GetDownloadPane();
  std::printf("internet grab pane %d list %d\n", downloads ? 1 : 0, downloads && downloads->GetList() ? 1 : 0);
  if (downloads) downloads->SendMessage(WM_COMMAND, kDownloadCloseCommand, 0);
  clock.restart();
  while (pane->GetBrowserArea()->GetDownloadPane() && clock.elapsed() < 10000) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  std::printf("internet download pane closed %d\n", pane->GetBrowserArea()->GetDownloadPane() ? 0 : 1);
}

// Waits (bounded) for the condition while the program runs.
bool PumpInternet(const std::function<bool()>& done, int boundMs) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > boundMs) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  return true;
}

// The Internet module's road: the page opens in the browser (address and
// title), the task area's grab lists its media, every row ticked is
// downloaded into the library, Preview shows the pictures, Back prunes the
// finished rows, Close ends the pane.
void ProbeInternet(CMainApp& app, CMainFrame& frame, const std::string& url) {
  frame.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ID_MODULE_INTERNET), BN_CLICKED), 0);
  QApplication::processEvents();
  CModuleContainer* container = frame.GetModuleContainer();
  auto* right =
      container ? dynamic_cast<CInternetModuleRightPane*>(container->GetPane(ModulePaneId::kInternetRight)) : nullptr;
  CInternetRightWnd* pane = right ? right->GetInternetPane() : nullptr;
  if (!pane || !pane->GetBrowserArea()) {
    Fail("internet: no right pane");
    return;
  }
  const std::string titleBefore = pane->GetTitle();
  // An FTP site is no page of the view: its address stays the location
  // and no title comes.
  const bool site = url.rfind("ftp://", 0) == 0;
  pane->OpenUrl(url);
  const bool opened =
      PumpInternet([&] {
        // The web view names a page by its address until its own title comes.
        return pane->GetAddress() == url &&
               (site || (pane->GetTitle() != titleBefore && url.find(pane->GetTitle()) == std::string::npos));
      }, 30000);
  std::printf("internet opened %d address \"%s\" title \"%s\"\n", opened ? 1 : 0, pane->GetAddress().c_str(),
              pane->GetTitle().c_str());
  const int before = MediaCount(app);
  if (CModulePane* tasks = frame.GetTaskArea()) tasks->SendMessage(WM_COMMAND, MAKEWPARAM(2006, 0), 0);
  CInternetDownloadWnd* downloads = pane->GetBrowserArea()->GetDownloadPane();
  CDownLoadFileList* list = downloads ? downloads->GetList() : nullptr;
  if (!list) {
    Fail("internet: the grab opened no list");
    return;
  }
  // A site's grab runs on the pane's worker: its rows come when it ends.
  PumpInternet([&] { return !downloads->IsGrabbing(); }, 60000);
  std::string rows;
  for (int row = 0; row < list->GetItemCount(); ++row) {
    rows += (row ? "," : "") + list->GetItemText(row, 0) + ":" + list->GetItemText(row, 1);
    list->SetCheck(row, TRUE);
  }
  std::printf("internet grabbed %s\n", rows.c_str());
  downloads->SendMessage(WM_COMMAND, kDownloadStartCommand, 0);
  const bool done = PumpInternet([&] { return list->GetExpectedCount() == -1; }, 60000);
  for (int row = 0; row < list->GetItemCount(); ++row) {
    std::printf("internet row %s status \"%s\" saved \"%s\"\n", list->GetItemText(row, 0).c_str(),
                list->GetItemText(row, CDownLoadFileList::kColumnStatus).c_str(),
                list->GetItemText(row, CDownLoadFileList::kColumnSavedPath).c_str());
  }
  std::printf("internet downloads done %d library added %d\n", done ? 1 : 0, MediaCount(app) - before);
  downloads->SendMessage(WM_COMMAND, kDownloadPreviewCommand, 0);
  QApplication::processEvents();
  auto* preview = dynamic_cast<CPreviewPictureWnd*>(CWindow::FromHandle(frame.GetSinglePage()));
  std::printf("internet preview page %d library mode %d strip %d\n", preview ? 1 : 0,
              preview && preview->IsLibraryMode() ? 1 : 0,
              preview && preview->GetStrip() ? preview->GetStrip()->GetCount() : -1);
  if (preview) {
    preview->SendMessage(WM_COMMAND, MAKEWPARAM(kPreviewBack, BN_CLICKED), 0);
    PumpInternet([&] { return frame.GetSinglePage() == nullptr; }, 10000);
  }
  pane->SendMessage(WM_COMMAND, kInternetBackCommand, 0);
  std::printf("internet after back rows %d\n", list->GetItemCount());
  downloads->SendMessage(WM_COMMAND, kDownloadCloseCommand, 0);
  const bool closed = PumpInternet([&] { return pane->GetBrowserArea()->GetDownloadPane() == nullptr; }, 10000);
  std::printf("internet pane closed %d\n", closed ? 1 : 0);
}

// The history tree of a later start: its periods, hosts and pages.
void ProbeInternetHistory(CMainFrame& frame) {
  frame.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ID_MODULE_INTERNET), BN_CLICKED), 0);
  QApplication::processEvents();
  CModuleContainer* container = frame.GetModuleContainer();
  auto* left = container ? dynamic_cast<CInternetModuleLeftPane*>(container->GetPane(ModulePaneId::kInternetLeft)) : nullptr;
  if (!left || !left->GetInternetPane()) {
    Fail("internet: no left pane");
    return;
  }
  left->GetInternetPane()->SendMessage(WM_COMMAND, kInternetHistoryCommand, 0);
  CIEHistoryTree* tree = left->GetInternetPane()->GetHistoryTree();
  PumpInternet([&] { return tree->IsFilled() != FALSE; }, 10000);
  std::string text;
  for (HTREEITEM period = tree->GetRootItem(); period; period = tree->GetNextSiblingItem(period)) {
    for (HTREEITEM host = tree->GetChildItem(period); host; host = tree->GetNextSiblingItem(host)) {
      for (HTREEITEM page = tree->GetChildItem(host); page; page = tree->GetNextSiblingItem(page)) {
        text += tree->GetItemText(period) + "/" + tree->GetItemText(host) + "/" + tree->GetItemText(page) + ";";
      }
    }
  }
  std::printf("internet history %s\n", text.c_str());
}

// The row of the file list that shows `name`, -1 when none does.
int DataListRow(CShellFileList& list, const std::string& name) {
  CListCtrl* rows = list.GetListCtrl();
  for (int i = 0; rows && i < rows->GetItemCount(); ++i) {
    if (rows->GetItemText(i, 0) == name) return i;
  }
  return -1;
}

// Selects the row alone, as a click does.
bool SelectDataRow(CShellFileList& list, const std::string& name) {
  CListCtrl* rows = list.GetListCtrl();
  const int row = DataListRow(list, name);
  if (!rows || row < 0) return false;
  rows->SetItemState(-1, 0, LVIS_SELECTED);
  rows->SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  return true;
}

// A double click on the row, delivered to the list control as the window
// system delivers it.
bool DoubleClickDataRow(CShellFileList& list, const std::string& name) {
  if (!SelectDataRow(list, name)) return false;
  CListCtrl* rows = list.GetListCtrl();
  const int row = DataListRow(list, name);
  rows->EnsureVisible(row);
  RECT rect{};
  rows->GetItemRect(row, &rect);
  rows->Dispatch(WM_LBUTTONDBLCLK, 0, MAKELPARAM(20, (rect.top + rect.bottom) / 2));
  return true;
}

// The Data module browsed as the user does, on the folder given: double
// clicks in the file list from My Computer down to it (the tree follows);
// a sub-folder made from outside appearing in the tree; Back and Forward;
// a double-clicked file opened with the desktop's program; Edit > Delete
// of a file, after the confirmation; Add File of the data disc task from
// the list and from the tree. The Photo module shows again at the end.
void ProbeDataModule(CMainFrame& frame, const std::string& folder) {
  CGraphButton* dataButton = frame.GetModuleButton(ID_MODULE_DATA);
  if (!dataButton) {
    Fail("no Data button");
    return;
  }
  frame.SendMessage(WM_COMMAND, MAKEWPARAM(ID_MODULE_DATA, BN_CLICKED),
                    reinterpret_cast<LPARAM>(dataButton->GetSafeHwnd()));
  QApplication::processEvents();
  CModuleContainer* container = frame.GetModuleContainer();
  auto* left = container ? dynamic_cast<CDataModuleLeftPane*>(container->GetPane(ModulePaneId::kDataLeft)) : nullptr;
  auto* right = container ? dynamic_cast<CDataModuleRightPane*>(container->GetPane(ModulePaneId::kDataRight)) : nullptr;
  CFolderTree* tree = left && left->GetDataPane() ? left->GetDataPane()->GetTree() : nullptr;
  CShellFileList* list = right && right->GetDataPane() ? right->GetDataPane()->GetFileList() : nullptr;
  if (!tree || !list) {
    Fail("the Data module's panes are missing");
    return;
  }
  auto treePath = [&] {
    HTREEITEM item = tree->GetSelectedItem();
    return item ? tree->GetItemPidl(item).GetPath() : std::string();
  };

  // From My Computer: the root drive, then every folder down to the one
  // given.
  std::vector<std::string> names{"File System (C:)"};
  for (const auto& part : std::filesystem::path(folder).relative_path()) names.push_back(part.string());
  std::string reached = "/";
  int clicks = 0;
  for (const std::string& name : names) {
    if (!DoubleClickDataRow(*list, name)) break;
    if (clicks > 0) reached = (std::filesystem::path(reached) / name).string();
    if (!SettleUntil([&] { return list->GetCurrentList().GetPath() == reached; })) break;
    ++clicks;
  }
  std::printf("data double clicks %d of %zu list at folder %d tree at folder %d\n", clicks, names.size(),
              list->GetCurrentList().GetPath() == folder ? 1 : 0, treePath() == folder ? 1 : 0);

  // A folder made from outside comes into the tree (the folder watch) and,
  // at F5, into the list.
  // (The watch of the folder shown is in place first: it starts when the
  // list opens the folder.)
  SettleUntil([] { return IsFolderWatchRunning() && FolderWatchFolderCount() > 0; });
  const std::string made = (std::filesystem::path(folder) / "made outside").string();
  std::filesystem::create_directory(made);
  const bool inTree = SettleUntil([&] {
    HTREEITEM selected = tree->GetSelectedItem();
    for (HTREEITEM child = selected ? tree->GetChildItem(selected) : nullptr; child;
         child = tree->GetNextSiblingItem(child)) {
      if (tree->GetItemText(child) == "made outside") return true;
    }
    return false;
  });
  std::printf("data made outside in tree %d\n", inTree ? 1 : 0);

  // Back to the parent folder, Forward to the folder again.
  const std::string parent = std::filesystem::path(folder).parent_path().string();
  right->GetDataPane()->SendMessage(WM_COMMAND, ID_DATA_BACKWARD, 0);
  SettleUntil([&] { return list->GetCurrentList().GetPath() == parent; }, 2000);
  const bool back = list->GetCurrentList().GetPath() == parent && treePath() == parent;
  right->GetDataPane()->SendMessage(WM_COMMAND, ID_DATA_FORWARD, 0);
  SettleUntil([&] { return list->GetCurrentList().GetPath() == folder; }, 2000);
  const bool forward = list->GetCurrentList().GetPath() == folder && treePath() == folder;
  std::printf("data back %d forward %d\n", back ? 1 : 0, forward ? 1 : 0);

  // A file double-clicked: the desktop's program opens it.
  const bool opened = DoubleClickDataRow(*list, "open me.txt");
  QApplication::processEvents();
  std::printf("data double-clicked file %d\n", opened ? 1 : 0);

  // Edit > Delete of a file: the confirmation is answered with its default
  // button (Yes), the file goes to the trash and leaves the list.
  const std::string doomed = (std::filesystem::path(folder) / "delete me.txt").string();
  if (SelectDataRow(*list, "delete me.txt")) {
    frame.SendMessage(WM_COMMAND, MAKEWPARAM(ID_EDIT_DELETE, 0), 0);
    SettleUntil([&] { return DataListRow(*list, "delete me.txt") < 0; }, 2000);
  }
  std::printf("data deleted on disk %d listed %d\n", std::filesystem::exists(doomed) ? 0 : 1,
              DataListRow(*list, "delete me.txt") >= 0 ? 1 : 0);

  // The data disc task from the Create menu: Add File takes the list's
  // selected file, then, once the tree has the focus, the tree's folder;
  // the task panel's free space follows the project.
  if (auto* area = dynamic_cast<CTaskArea*>(frame.GetTaskArea())) {
    area->SendMessage(WM_COMMAND, MAKEWPARAM(2109, 0), 0);
    CCollectionCommonWnd* collection = frame.GetCollectionContainer();
    auto* panel = collection ? dynamic_cast<CCommonArea*>(collection->GetTaskPanel()) : nullptr;
    CCollectionTitleBar* title = collection ? collection->GetTitleBar() : nullptr;
    if (panel && title) {
      auto settle = [&] {
        Settle(200);
        QTimer::singleShot(20, [] {});
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
      };
      // The body shows the burn manager's page on its layout timer, which
      // sets up the task's project.
      CCollectionBodyWnd* body = collection->GetBody();
      SettleUntil([&] {
        return !panel->GetSizeText().empty() && body && body->GetBurnManager() &&
               body->GetContent() == body->GetBurnManager() && body->IsWindowEnabled() &&
               collection->GetPages().IsDiscProjectOpen();
      });
      std::printf("data task free \"%s\"\n", panel->GetSizeText().c_str());
      SelectDataRow(*list, "open me.txt");
      SettleUntil([] { return !DataTreeActive; }, 2000);
      const bool fromList = !DataTreeActive;
      title->SendMessage(WM_COMMAND, MAKEWPARAM(ID_COLLECTION_ADD_FILE, BN_CLICKED), 0);
      settle();
      std::printf("data task list add %d free \"%s\"\n", fromList ? 1 : 0, panel->GetSizeText().c_str());
      tree->SendMessage(WM_SETFOCUS, 0, 0);
      const bool fromTree = DataTreeActive;
      title->SendMessage(WM_COMMAND, MAKEWPARAM(ID_COLLECTION_ADD_FILE, BN_CLICKED), 0);
      settle();
      std::printf("data task tree add %d free \"%s\"\n", fromTree ? 1 : 0, panel->GetSizeText().c_str());
      // The collection's next layout keeps the project and what it holds.
      body->SwitchToProjectType();
      panel->ShowSizeBar();
      std::printf("data task after layout free \"%s\"\n", panel->GetSizeText().c_str());
      // The burn manager window shows the project: the tree's root and the
      // two files added, in the file list beside it.
      if (auto* burn = dynamic_cast<CBurnManagerWnd*>(body->GetBurnManager())) {
        CDataCDView& files = burn->GetDataView();
        std::printf("data task burn manager tree %d list %d rows %d\n", burn->GetTree().IsWindowVisible() ? 1 : 0,
                    burn->GetShownView() == &files ? 1 : 0, files.GetItemCount());
        // The list's file dropped again on the tree's folder, which holds
        // it: the file-exists dialog asks, No keeps it, Yes replaces it.
        disc_task_steps::DropExistingFile(*burn, (std::filesystem::path(folder) / "open me.txt").string());
      }
      // The CD row of the disc types: 703 MB less the project's megabytes.
      if (CGraphCombo* types = panel->GetDiscTypeCombo()) {
        for (int i = 0; i < types->GetCount(); ++i) {
          const std::int32_t row = types->GetItemValue(i);
          if (row >= 0 && row < kDiscSizeRows && DiscSizeTable[row].capacityMb == 703) {
            types->SetCurSel(i);
            panel->OnDiscTypeSelChange();
            break;
          }
        }
      }
      std::printf("data task cd free \"%s\"\n", panel->GetSizeText().c_str());
      // A data project of 750 MB more (three sparse files of 250 MB) on 703
      // MB CDs: the space bar shows two discs, labelled Disc1 and Disc2.
      auto* pages = dynamic_cast<CAppCollectionPages*>(&collection->GetPages());
      auto* manager = pages ? dynamic_cast<CBurnManager*>(&pages->GetBurnServices()) : nullptr;
      CBurnProject* bigProject = manager ? manager->GetBurnProject() : nullptr;
      int bigAdded = 0;
      for (int i = 0; i < 3 && bigProject; ++i) {
        const std::filesystem::path big =
            std::filesystem::path(folder).parent_path() / ("sparse " + std::to_string(i) + ".bin");
        std::ofstream(big).close();
        std::error_code sized;
        std::filesystem::resize_file(big, 250ULL * 1048576, sized);
        CBurnNode* added = nullptr;
        if (!sized && bigProject->InsertNode(bigProject->GetRootNode(), big.string(), 0, nullptr, &added) == S_OK) {
          ++bigAdded;
        }
      }
      if (bigAdded == 3) {
        panel->ShowSizeBar();
        const CSpaceBar* bar = panel->GetSizeBar();
        const unsigned discs = bar ? bar->GetDiscCount() : 0;
        std::printf("data task span discs %u labels %s %s bar text \"%s\"\n", discs,
                    CSpaceBar::DiscLabel(1, discs).c_str(), CSpaceBar::DiscLabel(discs, discs).c_str(),
                    bar ? bar->GetText().c_str() : "");
      } else {
        std::printf("data task span not added\n");
      }
      panel->SendMessage(WM_COMMAND, MAKEWPARAM(ID_TASK_PANEL_CANCEL, BN_CLICKED), 0);
      QApplication::processEvents();
    } else {
      Fail("no data disc task in the Data module");
    }
  }

  CGraphButton* photo = frame.GetModuleButton(ID_MODULE_PHOTO);
  if (photo) {
    frame.SendMessage(WM_COMMAND, MAKEWPARAM(ID_MODULE_PHOTO, BN_CLICKED),
                      reinterpret_cast<LPARAM>(photo->GetSafeHwnd()));
  }
  QApplication::processEvents();
}

// The task area's buttons of the module, by command.
void PrintTaskButtons(const CMainApp& app, CMainFrame& frame) {
  auto* area = dynamic_cast<CTaskArea*>(frame.GetTaskArea());
  if (!area) {
    Fail("the task area is not the task button strip");
    return;
  }
  std::string commands;
  for (const auto& button : area->GetButtons()) {
    if (!commands.empty()) commands += ",";
    commands += std::to_string(button->GetControlId());
  }
  std::printf("module %d task buttons %s\n", app.GetCurrentModule(), commands.c_str());
  // Where they stand in the frame: each button's rectangle and whether it
  // lies inside the task area's.
  RECT strip{};
  GetChildRectInParent(area, &strip);
  int inside = 0;
  std::string rects;
  for (const auto& button : area->GetButtons()) {
    RECT rect{};
    button->GetWindowRect(&rect);
    frame.ScreenToClient(&rect);
    rects += " " + std::to_string(button->GetControlId()) + "@" + std::to_string(rect.left) + "," +
             std::to_string(rect.top) + "," + std::to_string(rect.right) + "," + std::to_string(rect.bottom);
    if (rect.left >= strip.left && rect.top >= strip.top && rect.right <= strip.right && rect.bottom <= strip.bottom) {
      ++inside;
    }
  }
  std::printf("module %d task area %ld,%ld,%ld,%ld buttons%s inside %d of %zu\n", app.GetCurrentModule(),
              static_cast<long>(strip.left), static_cast<long>(strip.top), static_cast<long>(strip.right),
              static_cast<long>(strip.bottom), rects.c_str(), inside, area->GetButtons().size());
  // The Utility button's right edge against the area's (both in the
  // frame).
  if (CWindow* utility = area->GetUtilityButton()) {
    RECT rect{};
    utility->GetWindowRect(&rect);
    frame.ScreenToClient(&rect);
    std::printf("utility right %ld of area %ld\n", static_cast<long>(rect.right), static_cast<long>(strip.right));
  }
}

// The Create button opens its task menu; Esc closes it again.
void OpenCreateMenu(CMainFrame& frame) {
  auto* area = dynamic_cast<CTaskArea*>(frame.GetTaskArea());
  CTransparentGraphButton* create = area ? area->FindButton(ID_TASK_CREATE_MENU) : nullptr;
  if (!create) {
    Fail("no Create task button");
    return;
  }
  area->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ID_TASK_CREATE_MENU), BN_CLICKED),
                    reinterpret_cast<LPARAM>(create->GetSafeHwnd()));
  QApplication::processEvents();
  CTaskMenu* menu = area->GetMenu();
  if (!menu || !menu->GetSafeHwnd()) {
    Fail("the Create menu did not open");
    return;
  }
  std::string commands;
  for (int i = 0; i < menu->GetItemCount(); ++i) {
    if (!commands.empty()) commands += ",";
    commands += std::to_string(menu->GetItemCommand(i));
  }
  std::printf("create menu %s info \"%s\"\n", commands.c_str(), menu->GetInfoText().c_str());
  menu->SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
  QElapsedTimer clock;
  clock.start();
  while (!menu->IsClosed() && clock.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 20);
  std::printf("create menu closed %d\n", menu->IsClosed() ? 1 : 0);
}

// What a session changes that only its end writes, made before the test
// sends SIGTERM or SIGINT: every media's hidden mark turned over (the
// library, flushed at the end), the slide show's picture time a second
// longer (the profile) and the tree's third quick group-by field made the
// first (option.cfg). The state found at the start is printed first, so
// the next start shows what the end kept. With `modal` the About dialog is
// left open over the window for the signal to end. "awaiting signal" tells
// the test to send it; the driver then leaves the window to the signal.
void ProbeEndBySignal(CMainApp& app, CMainFrame& frame, bool modal) {
  CMediaLibrary* library = app.GetMediaLibrary();
  CAppSettings* settings = app.GetSettings();
  IBrowserPanes* panes = app.GetBrowserPanes();
  ILeftTreePane* left = panes ? panes->GetLeftTreePane() : nullptr;
  auto* view = left ? dynamic_cast<CMediaTreeView*>(left->GetMediaTreeView()) : nullptr;
  if (!library || !settings || !view) {
    Fail("no library, settings or media tree for the end by signal");
    return;
  }
  const int count = MediaCount(app);
  auto hiddenCount = [&] {
    int hidden = 0;
    for (std::int32_t i = 0; i < count; ++i) hidden += library->IsMediaHidden(i) ? 1 : 0;
    return hidden;
  };
  CExpandFields& fields = view->GetExpandFields();
  std::printf("signal state media %d hidden %d picture time %d expand field %d\n", count, hiddenCount(),
              settings->PictureTime, fields.GetField(0));
  std::vector<std::int32_t> list = {count};
  for (std::int32_t i = 0; i < count; ++i) list.push_back(i);
  library->SetMediaListHidden(list.data(), count > 0 && !library->IsMediaHidden(0));
  settings->PictureTime += 1000;
  fields.Promote(fields.GetField(2));
  std::printf("signal changes hidden %d picture time %d expand field %d\n", hiddenCount(), settings->PictureTime,
              fields.GetField(0));
  if (!modal) {
    std::printf("awaiting signal\n");
    return;
  }
  frame.PostMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ID_HELP_ABOUT), 0), 0);
  auto* watch = new QTimer(qApp);
  watch->setInterval(20);
  QObject::connect(watch, &QTimer::timeout, [watch] {
    QWidget* shown = QApplication::activeModalWidget();
    if (!shown || !shown->isVisible()) return;
    std::printf("awaiting signal over the modal window \"%s\"\n", shown->windowTitle().toStdString().c_str());
    watch->stop();
    watch->deleteLater();
  });
  watch->start();
}

// A program folder whose task menu package is damaged: each press of
// Create shows the interface error (answered by AnswerMessageBoxes) and
// opens no menu; the program goes on.
void ProbeRefusedMenu(CMainFrame& frame) {
  auto* area = dynamic_cast<CTaskArea*>(frame.GetTaskArea());
  CTransparentGraphButton* create = area ? area->FindButton(ID_TASK_CREATE_MENU) : nullptr;
  if (!create) {
    Fail("no Create task button");
    return;
  }
  int refused = 0;
  constexpr int kPresses = 2;
  for (int press = 0; press < kPresses; ++press) {
    area->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ID_TASK_CREATE_MENU), BN_CLICKED),
                      reinterpret_cast<LPARAM>(create->GetSafeHwnd()));
    QApplication::processEvents();
    CTaskMenu* menu = area->GetMenu();
    if (!menu || !menu->GetSafeHwnd()) ++refused;
  }
  std::printf("create menu refused %d of %d\n", refused, kPresses);
}

// The main menu as the bar's popups open in the Photo and Music modules
// (the items the rules disable there, the checked Left Tree View, the Help
// menu's two items), then the system's events through the frame's own hub:
// a volume that arrives, the busy flag, a display change.
// Scan Media, Options and Import from the File and Tool menus: each
// dialog shows centred over the main window and carries the skin's face;
// then it is cancelled.
// A window under a window manager, once the manager has framed it (asked
// for at most 20 s): the frame's margins, whether the window keeps one size
// (a fixed frame: no handle to stretch it, no band below its controls),
// and the share of black (never painted) pixels of its client area as the
// X server holds the window's own pixels once it has painted (at most 10 s).
// (A grab of the root window is no witness here: under a window manager,
// Xvfb's root window reads back black where a dialog lies over another
// window of the same program, although the screen shows it painted.)
void ReportWindowFrame(const char* name, QWidget& widget) {
  QWindow* window = widget.windowHandle();
  QScreen* screen = window ? window->screen() : nullptr;
  if (!window || !screen) {
    std::printf("dialog %s frame none\n", name);
    return;
  }
  QElapsedTimer waited;
  waited.start();
  while (window->frameMargins().top() <= 0 && waited.elapsed() < 20000) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(10);
  }
  const QMargins margins = window->frameMargins();
  const bool fixed = widget.minimumSize() == widget.maximumSize() && widget.size() == widget.minimumSize();
  int blackPercent = 100;
  waited.restart();
  do {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    const QImage image = screen->grabWindow(widget.winId()).toImage();
    long black = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) black += qGray(image.pixel(x, y)) < 16 ? 1 : 0;
    }
    const long all = static_cast<long>(image.width()) * image.height();
    blackPercent = all > 0 ? static_cast<int>(black * 100 / all) : 100;
  } while (blackPercent >= 5 && waited.elapsed() < 10000);
  std::printf("dialog %s frame %d %d %d %d fixed %d size %d %d black %d%%\n", name, margins.left(), margins.top(),
              margins.right(), margins.bottom(), fixed ? 1 : 0, widget.width(), widget.height(), blackPercent);
}

void ProbeMenuDialogs(CMainFrame& frame, bool frames) {
  RECT owner{};
  frame.GetWindowRect(&owner);
  const auto report = [&owner, frames](const char* name, CWindow& dialog) {
    if (frames) ReportWindowFrame(name, *dialog.GetWidget());
    RECT r{};
    dialog.GetWindowRect(&r);
    const int dx = (r.left + r.right) - (owner.left + owner.right);
    const int dy = (r.top + r.bottom) - (owner.top + owner.bottom);
    // Its face: the colour inside its top-left corner, before any control.
    const QImage image = dialog.GetWidget()->grab().toImage();
    const QColor face = image.pixelColor(2, 2);
    std::printf("dialog %s centred %d face %02x%02x%02x\n", name, std::abs(dx) <= 2 && std::abs(dy) <= 2 ? 1 : 0,
                face.red(), face.green(), face.blue());
  };
  {
    CModalAnswer<CDetectSetDlg> answer([&](CDetectSetDlg& dialog) {
      report("scan", dialog);
      dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
    frame.SendMessage(WM_COMMAND, MAKEWPARAM(ID_FILE_SCAN_MEDIA, 0), 0);
    if (!answer.Answered()) Fail("no Scan Media dialog");
  }
  {
    CModalAnswer<COptionsSheet> answer([&](COptionsSheet& sheet) {
      report("options", sheet);
      sheet.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
    frame.SendMessage(WM_COMMAND, MAKEWPARAM(ID_TOOL_OPTION, 0), 0);
    if (!answer.Answered()) Fail("no Options sheet");
  }
  {
    // Tool > Video Capture Settings: the capture settings sheet with its
    // three pages and OK alone; OK saves CaptureAV.cfg.
    const std::string saved = GetCaptureConfigPath();
    std::error_code gone;
    std::filesystem::remove(saved, gone);
    CModalAnswer<CCapSettingSheet> answer([&](CCapSettingSheet& sheet) {
      std::string pages;
      for (int i = 0; i < sheet.GetPageCount(); ++i) pages += (i ? "," : "") + sheet.GetPage(i)->GetTitle();
      // The Format page's quality list of the web camera record.
      sheet.SetActivePage(1);
      CGraphCombo* quality = sheet.FormatPage().Combo(IDC_CAP_VIDEO_QUALITY);
      std::printf("capture settings sheet \"%s\" pages %s cancel shown %d quality %s\n",
                  sheet.GetWindowText().c_str(), pages.c_str(),
                  sheet.GetCancelButton()->IsWindowVisible() ? 1 : 0,
                  quality && quality->GetCurSel() >= 0 ? quality->GetLBText(quality->GetCurSel()).c_str() : "-");
      sheet.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    frame.SendMessage(WM_COMMAND, MAKEWPARAM(ID_TOOL_VIDEO_CAPTURE_SETTINGS, 0), 0);
    if (!answer.Answered()) Fail("no capture settings sheet");
    std::printf("capture settings saved %d\n", std::filesystem::exists(saved) ? 1 : 0);
  }
  {
    bool answered = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = dynamic_cast<CImportFileDialog*>(WindowFromWidget(widget));
        if (!dialog || !widget->isVisible() || !widget->isModal()) continue;
        poll.stop();
        answered = true;
        report("import", *dialog);
        dialog->ClickCancel();
        return;
      }
    });
    poll.start();
    frame.SendMessage(WM_COMMAND, MAKEWPARAM(ID_FILE_IMPORT, 0), 0);
    if (!answered) Fail("no Import dialog");
  }
  if (frames) {
    // A box of the program's own title over its main window, as a
    // finished export tells; its width against the title's in the bold
    // face window managers write titles with.
    bool answered = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (!box || !box->isVisible()) continue;
        poll.stop();
        answered = true;
        ReportWindowFrame("box", *box);
        QFont font = QApplication::font();
        font.setBold(true);
        std::printf("dialog box title \"%s\" advance %d width %d\n", box->windowTitle().toStdString().c_str(),
                    QFontMetrics(font).horizontalAdvance(box->windowTitle()), box->width());
        box->accept();
        return;
      }
    });
    poll.start();
    g_probeAnswersBoxes = true;
    MessageBox(frame.GetSafeHwnd(), "Encoding Complete.", "", MB_OK);
    g_probeAnswersBoxes = false;
    if (!answered) Fail("no message box");
  }
}

void ProbeMenuAndSystemEvents(CMainApp& app, CMainFrame& frame) {
  CMenuXP* menu = frame.GetMenuBar() ? frame.GetMenuBar()->GetMenu() : nullptr;
  if (!menu || menu->GetMenuItemCount() != 5) {
    Fail("no main menu");
    return;
  }
  for (UINT command : {ID_MODULE_PHOTO, ID_MODULE_MUSIC}) {
    frame.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(command), BN_CLICKED), 0);
    QApplication::processEvents();
    for (int i = 0; i < 5; ++i) {
      frame.SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu->GetSubMenuXP(i)), i);
    }
    CMenu* edit = menu->GetSubMenuXP(1);
    CMenu* view = menu->GetSubMenuXP(2);
    CMenu* help = menu->GetSubMenuXP(4);
    const auto off = [](CMenu* m, UINT item, UINT by) { return (m->GetMenuState(item, by) & MF_GRAYED) ? 1 : 0; };
    std::printf("menu module %d update %d layout %d left checked %d help items %d\n", app.GetCurrentModule(),
                off(edit, ID_EDIT_UPDATE_THUMBNAILS, MF_BYCOMMAND) ? 0 : 1, off(view, 2, MF_BYPOSITION) ? 0 : 1,
                (view->GetMenuState(ID_VIEW_LEFT_TREE, MF_BYCOMMAND) & MF_CHECKED) ? 1 : 0,
                help->GetMenuItemCount());
  }
  frame.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ID_MODULE_PHOTO), BN_CLICKED), 0);
  QApplication::processEvents();

  CSystemEvents* events = frame.GetSystemEvents();
  if (!events) {
    Fail("the frame has no system events");
    return;
  }
  std::printf("system events %d session %d\n", static_cast<int>(events->GetSources().size()),
              events->IsSessionNotificationRegistered() ? 1 : 0);
  app.SetDriveChangeFlag(false);
  frame.SetDeviceChangeFlag(FALSE);
  const LRESULT arrived = events->InjectVolumeChange(DBT_DEVICEARRIVAL, 1u << 4, 0);
  std::printf("device change %ld device flag %d drive flag %d\n", static_cast<long>(arrived),
              frame.GetDeviceChangeFlag() ? 1 : 0, app.GetDriveChangeFlag() ? 1 : 0);
  app.SetBusy(true);
  const bool busy = events->IsBusy();
  app.SetBusy(false);
  std::printf("busy reaches the events %d then %d\n", busy ? 1 : 0, events->IsBusy() ? 1 : 0);
  events->Inject(WM_DISPLAYCHANGE, 32, MAKELPARAM(1024, 768));
  std::printf("display change kept the frame %d\n", frame.GetSafeHwnd() ? 1 : 0);
  // A display below true colour: the program says so in a message box,
  // which the answerer answers, and goes on.
  events->Inject(WM_DISPLAYCHANGE, 16, MAKELPARAM(1024, 768));
  std::printf("low display depth kept the frame %d\n", frame.GetSafeHwnd() ? 1 : 0);
}

// The Data Disc item of the Create menu starts the disc task: the task
// panel lists the recorders and disc sizes; Cancel ends the task again.
void DriveDiscTask(CMainApp& app, CMainFrame& frame) {
  auto* area = dynamic_cast<CTaskArea*>(frame.GetTaskArea());
  if (!area) return;
  area->SendMessage(WM_COMMAND, MAKEWPARAM(2109, 0), 0);
  CCollectionCommonWnd* container = frame.GetCollectionContainer();
  auto* panel = container ? dynamic_cast<CCommonArea*>(container->GetTaskPanel()) : nullptr;
  if (!panel) {
    Fail("no task panel");
    return;
  }
  // The lists fill on the panel's timers, the free space once the burn
  // manager has set up the project; OK follows at the next idle step. The
  // wait ends when the lists and the free space are there (bounded far
  // above what a loaded machine takes), then the loop reaches its idle
  // point once more.
  auto* ok = dynamic_cast<CGraphButton*>(panel->GetLayout().FindButton("BtnOK"));
  const auto turn = [] {
    // Waiting for events lets the loop reach its idle point.
    QTimer::singleShot(20, [] {});
    QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  };
  const auto filled = [panel] {
    return panel->GetRecorderCombo() && panel->GetRecorderCombo()->GetCount() > 0 && panel->GetDiscTypeCombo() &&
           panel->GetDiscTypeCombo()->GetCount() > 0 && !panel->GetSizeText().empty();
  };
  QElapsedTimer clock;
  clock.start();
  while (!filled() && clock.elapsed() < 120000) turn();
  turn();
  CGraphCombo* recorders = panel->GetRecorderCombo();
  CGraphCombo* sizes = panel->GetDiscTypeCombo();
  std::printf("disc task %d recorders \"%s\" sizes %d selected \"%s\" free \"%s\" ok %d\n", app.GetCurrentProjectType(),
              recorders && recorders->GetCount() > 0 ? recorders->GetLBText(0).c_str() : "",
              sizes ? sizes->GetCount() : -1,
              sizes && sizes->GetCurSel() >= 0 ? sizes->GetLBText(sizes->GetCurSel()).c_str() : "",
              panel->GetSizeText().c_str(), ok && ok->IsWindowEnabled() ? 1 : 0);
  if (recorders) {
    std::string list;
    for (int item = 0; item < recorders->GetCount(); ++item) {
      list += (item > 0 ? "," : "") + ("\"" + recorders->GetLBText(item) + "\"");
    }
    std::printf("disc task recorder list %s selected \"%s\"\n", list.c_str(),
                recorders->GetCurSel() >= 0 ? recorders->GetLBText(recorders->GetCurSel()).c_str() : "");
  }
  // A disc put into a drive while the task runs: the frame refreshes the
  // recorders and tells the panel itself (the drive flag stays clear).
  if (CSystemEvents* events = frame.GetSystemEvents()) {
    app.SetDriveChangeFlag(false);
    const LRESULT arrived = events->InjectVolumeChange(DBT_DEVICEARRIVAL, 0, DBTF_MEDIA);
    std::printf("disc arrival in the task %ld drive flag %d sizes %d\n", static_cast<long>(arrived),
                app.GetDriveChangeFlag() ? 1 : 0, sizes ? sizes->GetCount() : -1);
  }
  panel->SendMessage(WM_COMMAND, MAKEWPARAM(ID_TASK_PANEL_CANCEL, BN_CLICKED), 0);
  QApplication::processEvents();
  std::printf("disc task cancelled type %d task area %d\n", app.GetCurrentProjectType(),
              frame.GetTaskArea() && frame.GetTaskArea()->IsWindowVisible() ? 1 : 0);
}

// The library's media, last first, as the collection's project; a text card
// after the first clip; saved to the file.
void SaveStoryOfLibrary(CMainApp& app, const std::string& file) {
  CMediaLibrary* library = app.GetMediaLibrary();
  CCollectionManager* collection = app.GetCollectionManager();
  CStoryProject* project = app.GetStoryProject();
  if (!library || !collection || !project) {
    Fail("no library or storyboard project to save");
    return;
  }
  IStoryProject& story = collection->GetStoryProject();
  story.Clear();
  std::string ids;
  for (std::int32_t id = library->GetMediaTable()->GetRecordCount() - 1; id >= 0; --id) {
    std::string path;
    std::int32_t kind = -1;
    if (library->GetMediaPathAndKind(id, &path, &kind) < 0) continue;
    if (kind == 0) {
      story.InsertPictureClip(story.GetClipCount(), path, id, 5000);
    } else if (kind == 1) {
      StoryVideoInfo info;
      if (!story.ProbeVideo(path, id, &info)) continue;
      story.InsertVideoClip(story.GetClipCount(), path, id, info.durationMs);
    } else {
      continue;
    }
    ids += " " + std::to_string(id);
    if (story.GetClipCount() == 1) {
      auto card = std::make_unique<CTextClip>();
      card->duration = 4000;
      project->InsertClip(std::move(card), 1);
    }
  }
  std::string error;
  const int saved = project->SaveProjectFile(file, &error);
  std::printf("story saved %d clips %d ids%s\n", saved, project->GetClipCount(), ids.c_str());
  if (saved != 1) Fail(("the storyboard project was not saved: " + error).c_str());
  story.Clear();
}

// What the start-up made of a project file on the command line.
void ProbeStoryTask(CMainApp& app, CMainFrame& frame) {
  CCollectionManager* collection = app.GetCollectionManager();
  CStoryProject* project = app.GetStoryProject();
  CCollectionCommonWnd* container = frame.GetCollectionContainer();
  CCollectionBodyWnd* body = container ? container->GetBody() : nullptr;
  const bool viewShown = body && body->GetThumbnailView() && body->GetContent() == body->GetThumbnailView() &&
                         body->GetThumbnailView()->IsWindowVisible();
  std::string ids;
  if (collection) {
    const std::vector<std::int32_t> listed = collection->GetFirstList().GetLibraryIds();
    for (std::size_t i = 1; i < listed.size(); ++i) ids += " " + std::to_string(listed[i]);
  }
  const CRecentProjectList* recent = app.GetRecentProjects();
  const std::string first = recent && !recent->GetPaths().empty() ? recent->GetPaths().front() : "";
  std::printf("story task %d container %d view %d clips %d ids%s\n", app.GetCurrentProjectType(),
              container && container->IsWindowVisible() ? 1 : 0, viewShown ? 1 : 0,
              project ? project->GetClipCount() : -1, ids.c_str());
  std::printf("story recent \"%s\"\n", first.c_str());
  if (project) std::printf("story reopened %s\n", DriverStorySummary(*project).c_str());
  if (app.GetCurrentProjectType() != -1) {
    CCollectionContentPage* panel = container ? container->GetTaskPanel() : nullptr;
    if (panel) panel->SendMessage(WM_COMMAND, MAKEWPARAM(ID_TASK_PANEL_CANCEL, BN_CLICKED), 0);
    QApplication::processEvents();
    std::printf("story task cancelled type %d clips %d\n", app.GetCurrentProjectType(),
                project ? project->GetClipCount() : -1);
  }
}

// The Capture module's device tree: the pattern test device registered at
// start under both camera categories; its removal, replayed as the device
// manager reports it through the session's device change source, empties
// them once the frame's rebuild timer has run.
constexpr char kDriverPatternCamera[] = "Corvala Pattern Camera";

std::string DriverTreeChildren(CDeviceTree& tree, HTREEITEM parent) {
  std::string texts;
  for (HTREEITEM item = parent ? tree.GetChildItem(parent) : nullptr; item; item = tree.GetNextSiblingItem(item)) {
    if (!texts.empty()) texts += ",";
    texts += "\"" + tree.GetItemText(item) + "\"";
  }
  return texts;
}

void ProbeDeviceTree(CMainApp& app, CMainFrame& frame) {
  if (app.GetCurrentModule() != kModuleCapture) {
    frame.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ID_MODULE_CAPTURE), BN_CLICKED), 0);
    QApplication::processEvents();
  }
  CModuleContainer* container = frame.GetModuleContainer();
  auto* left = container ? dynamic_cast<CCaptureModuleLeftPane*>(container->GetPane(ModulePaneId::kCaptureLeft))
                         : nullptr;
  CDeviceTree* tree = left && left->GetDevicePane() ? left->GetDevicePane()->GetTree() : nullptr;
  if (!tree) {
    Fail("no device tree");
    return;
  }
  SettleUntil([tree] { return tree->GetRootItem() != nullptr; });
  const HTREEITEM root = tree->GetRootItem();
  const auto cameras = [tree] { return DriverTreeChildren(*tree, tree->FindCategory(kDeviceKindWebCamera)); };
  const auto camcorders = [tree] { return DriverTreeChildren(*tree, tree->FindCategory(kDeviceKindDV)); };
  std::printf("device tree root \"%s\" categories %s\n", root ? tree->GetItemText(root).c_str() : "",
              DriverTreeChildren(*tree, root).c_str());
  std::printf("device tree cameras %s camcorders %s\n", cameras().c_str(), camcorders().c_str());

  CSystemEvents* events = frame.GetSystemEvents();
  CDeviceChangeSource* source = nullptr;
  for (ISystemEventSource* candidate : events ? events->GetSources() : std::vector<ISystemEventSource*>{}) {
    if (auto* found = dynamic_cast<CDeviceChangeSource*>(candidate)) source = found;
  }
  if (!source) {
    Fail("no device change source");
    return;
  }
  UnregisterTestDevice(kDriverPatternCamera);
  UdevEventRecord removal;
  removal.action = "remove";
  removal.subsystem = "video4linux";
  removal.devNode = "/dev/video0";
  source->FeedUdevEvent(removal);
  SettleUntil([&cameras, &camcorders] { return cameras().empty() && camcorders().empty(); });
  std::printf("device tree after removal cameras %d camcorders %d\n",
              tree->GetChildItem(tree->FindCategory(kDeviceKindWebCamera)) ? 1 : 0,
              tree->GetChildItem(tree->FindCategory(kDeviceKindDV)) ? 1 : 0);
}

// The Capture module's device windows on what the driver registered at
// start: the disc image under "My Audio CD" (its tracks listed, track 1
// played a moment and ripped to WAV through the rip dialog, the file in the
// library), then the pattern device under "My DV or WebCam" (the DV window
// shown, three seconds recorded, the file in the library).
CDeviceRightPane* CaptureRightPane(CMainFrame& frame) {
  CModuleContainer* container = frame.GetModuleContainer();
  auto* right = container ? dynamic_cast<CCaptureModuleRightPane*>(container->GetPane(ModulePaneId::kCaptureRight))
                          : nullptr;
  return right ? right->GetDevicePane() : nullptr;
}

std::vector<std::string> DriverFilesUnder(const std::string& folder, const std::string& extension) {
  std::vector<std::string> found;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_regular_file() && it->path().extension() == extension) found.push_back(it->path().string());
  }
  return found;
}

void ProbeWebCameraWindow(CMainFrame& frame, CDeviceTree& tree, CDeviceRightPane& right, const std::string& folder) {
  const HTREEITEM category = tree.FindCategory(kDeviceKindWebCamera);
  HTREEITEM item = category ? tree.GetChildItem(category) : nullptr;
  auto* adapter = dynamic_cast<CWebCameraDeviceWindow*>(right.GetDeviceWindow(DeviceWindowKind::kWebCamera));
  if (!item || !adapter) {
    Fail("no web camera item or window");
    return;
  }
  tree.SelectItem(item);
  CWebCameraWnd* wnd = adapter->GetCameraWindow();
  const bool previewing = SettleUntil([wnd] { return wnd->IsWindowVisible() && wnd->IsPreviewRunning(); });
  std::printf("web camera shown %d previewing %d device \"%s\"\n", wnd->IsWindowVisible() ? 1 : 0,
              previewing ? 1 : 0, tree.GetItemText(item).c_str());
  for (int i = 0; i < 2; ++i) {
    wnd->SendMessage(WM_COMMAND, MAKEWPARAM(kCameraCmdSnapshot, BN_CLICKED), 0);
    QApplication::processEvents();
  }
  std::size_t files = 0;
  std::error_code error;
  for (auto it = std::filesystem::directory_iterator(folder, error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (it->is_regular_file()) ++files;
  }
  CCapturedPictureView* strip = wnd->GetPictureList();
  std::printf("web camera snapshots files %zu strip %d\n", files, strip ? strip->GetList().GetCount() : -1);
  // Tool > Image Capture Settings: the still image settings on the
  // window's record, cancelled.
  CModalAnswer<CImageSnapshotSetting> answer([](CImageSnapshotSetting& dialog) {
    std::printf("image capture settings \"%s\"\n", dialog.GetWindowText().c_str());
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  });
  frame.SendMessage(WM_COMMAND, MAKEWPARAM(ID_TOOL_IMAGE_CAPTURE_SETTINGS, 0), 0);
  std::printf("image capture settings answered %d\n", answer.Answered() ? 1 : 0);
}

// Import of the snapshots under the film roll "Party": the dialog is
// answered by typing the roll, and every copy in the new folder joins the
// library under it.
void ProbeWebCameraImport(CMainApp& app, CDeviceRightPane& right) {
  auto* adapter = dynamic_cast<CWebCameraDeviceWindow*>(right.GetDeviceWindow(DeviceWindowKind::kWebCamera));
  CWebCameraWnd* wnd = adapter ? adapter->GetCameraWindow() : nullptr;
  CMediaLibrary* library = app.GetMediaLibrary();
  if (!wnd || !library) {
    Fail("no web camera window or library to import into");
    return;
  }
  const int before = MediaCount(app);
  std::string folder;
  CModalAnswer<CImportPhotoFrmDevDlg> answer([&folder](CImportPhotoFrmDevDlg& dialog) {
    for (char c : std::string("Party")) dialog.FilmRollEdit()->SendMessage(WM_CHAR, static_cast<unsigned char>(c), 1);
    QApplication::processEvents();
    folder = dialog.GetTargetFolder();
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  });
  wnd->SendMessage(WM_COMMAND, MAKEWPARAM(kCameraCmdSelectAll, BN_CLICKED), 0);
  wnd->SendMessage(WM_COMMAND, MAKEWPARAM(kCameraCmdImport, BN_CLICKED), 0);
  const int field = library->GetTagTable()->GetFieldIndexBySlot(kSlotFilmRoll);
  int copies = 0;
  int underRoll = 0;
  std::error_code error;
  for (auto it = std::filesystem::directory_iterator(folder, error);
       !folder.empty() && !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    ++copies;
    const std::int32_t media = library->FindMedia(it->path().string());
    if (media >= 0 && library->GetFieldText(media, field, 0).value_or("") == "Party") ++underRoll;
  }
  std::printf("web camera import answered %d added %d copies %d under roll %d\n", answer.Answered() ? 1 : 0,
              MediaCount(app) - before, copies, underRoll);
}

void ProbeAudioCdWindow(CMainApp& app, CDeviceTree& tree, CDeviceRightPane& right, const std::string& folder) {
  const HTREEITEM category = tree.FindCategory(kDeviceKindAudioCD);
  if (!category) {
    Fail("no audio CD category");
    return;
  }
  // A click on the category lists the drives again.
  tree.SelectItem(category);
  QApplication::processEvents();
  std::printf("audio cd category \"%s\" drives %s\n", tree.GetItemText(category).c_str(),
              DriverTreeChildren(tree, category).c_str());
  const HTREEITEM drive = tree.GetChildItem(category);
  auto* adapter = dynamic_cast<CAudioCdDeviceWindow*>(right.GetDeviceWindow(DeviceWindowKind::kAudioCD));
  if (!drive || !adapter) {
    Fail("no audio CD drive or window");
    return;
  }
  tree.SelectItem(drive);
  QApplication::processEvents();
  CDeviceAudioWnd* wnd = adapter->GetAudioWindow();
  CAudioCDListView* list = wnd->GetList();
  std::string titles;
  for (int i = 0; list && i < list->GetItemCount(); ++i) titles += (i ? "," : "") + list->GetItemText(i, 0);
  std::printf("audio cd window shown %d tracks %s\n", wnd->IsWindowVisible() ? 1 : 0, titles.c_str());
  if (!list || list->GetItemCount() == 0) {
    Fail("the audio CD window lists no tracks");
    return;
  }
  list->SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  wnd->SendMessage(WM_COMMAND, MAKEWPARAM(kAudioCdPlayPause, BN_CLICKED), 0);
  const bool moved = SettleUntil([wnd] { return wnd->GetTimeText() != "00:00:00"; }, 5000);
  std::printf("audio cd playing %d time moved %d\n", wnd->GetPlayState() == kAudioCdPlaying ? 1 : 0, moved ? 1 : 0);
  wnd->SendMessage(WM_COMMAND, MAKEWPARAM(kAudioCdStop, BN_CLICKED), 0);
  std::printf("audio cd stopped %d\n", wnd->GetPlayState() == kAudioCdStopped ? 1 : 0);

  const int before = MediaCount(app);
  CModalAnswer<CRipAudioDlg> answer([](CRipAudioDlg& dialog) {
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(kRipAudioWav, BN_CLICKED), 0);
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  });
  for (int i = 0; i < list->GetItemCount(); ++i) list->SetItemState(i, i == 0 ? LVIS_SELECTED : 0, LVIS_SELECTED);
  wnd->SendMessage(WM_COMMAND, MAKEWPARAM(kAudioCdRip, BN_CLICKED), 0);
  const std::vector<std::string> ripped = DriverFilesUnder(folder, ".wav");
  std::printf("audio cd rip dialog %d added %d files %zu\n", answer.Answered() ? 1 : 0, MediaCount(app) - before,
              ripped.size());
  for (const std::string& file : ripped) std::printf("audio cd ripped \"%s\"\n", file.c_str());
}

void ProbeDVWindow(CMainApp& app, CDeviceTree& tree, CDeviceRightPane& right, const std::string& folder) {
  const HTREEITEM category = tree.FindCategory(kDeviceKindDV);
  HTREEITEM item = category ? tree.GetChildItem(category) : nullptr;
  auto* adapter = dynamic_cast<CDVDeviceWindow*>(right.GetDeviceWindow(DeviceWindowKind::kDV));
  if (!item || !adapter) {
    Fail("no DV item or window");
    return;
  }
  tree.SelectItem(item);
  CDVCamcorderWnd* wnd = adapter->GetDVWindow();
  const bool open = SettleUntil([wnd] { return wnd->IsWindowVisible() && wnd->GetCurrentControl() != nullptr; });
  std::printf("dv window shown %d open %d device \"%s\"\n", wnd->IsWindowVisible() ? 1 : 0, open ? 1 : 0,
              tree.GetItemText(item).c_str());
  const int before = MediaCount(app);
  wnd->SendMessage(WM_COMMAND, MAKEWPARAM(kDvCmdRecordButton, BN_CLICKED), 0);
  std::printf("dv recording %d\n", wnd->IsRecording() ? 1 : 0);
  SettleUntil([] { return false; }, 3000);
  wnd->SendMessage(WM_COMMAND, MAKEWPARAM(kDvCmdStopButton, BN_CLICKED), 0);
  SettleUntil([wnd] { return !wnd->IsRecording(); });
  const std::vector<std::string> recorded = DriverFilesUnder(folder, ".mpg");
  std::printf("dv recorded %d added %d files %zu\n", wnd->IsRecording() ? 0 : 1, MediaCount(app) - before,
              recorded.size());
  for (const std::string& file : recorded) std::printf("dv file \"%s\"\n", file.c_str());
}

// The web camera window on "USB Camera": its captured picture list fills
// with the pictures of the picture camera whose name contains the device's
// ("Acme USB Camera"), copied into the capture folder; deleting one of them
// removes its original from the camera.
constexpr char kDriverUsbCamera[] = "USB Camera";

void ProbeCameraPictures(CMainApp& app, CMainFrame& frame, const DriverOptions& options) {
  frame.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ID_MODULE_CAPTURE), BN_CLICKED), 0);
  QApplication::processEvents();
  CModuleContainer* container = frame.GetModuleContainer();
  auto* left = container ? dynamic_cast<CCaptureModuleLeftPane*>(container->GetPane(ModulePaneId::kCaptureLeft))
                         : nullptr;
  CDeviceTree* tree = left && left->GetDevicePane() ? left->GetDevicePane()->GetTree() : nullptr;
  CDeviceRightPane* right = CaptureRightPane(frame);
  if (!tree || !right) {
    Fail("no device tree or device pane");
    return;
  }
  HTREEITEM item = nullptr;
  SettleUntil([&] {
    const HTREEITEM category = tree->FindCategory(kDeviceKindWebCamera);
    for (item = category ? tree->GetChildItem(category) : nullptr; item; item = tree->GetNextSiblingItem(item)) {
      if (tree->GetItemText(item) == kDriverUsbCamera) return true;
    }
    return false;
  });
  auto* adapter = dynamic_cast<CWebCameraDeviceWindow*>(right->GetDeviceWindow(DeviceWindowKind::kWebCamera));
  if (!item || !adapter) {
    Fail("no USB Camera item or web camera window");
    return;
  }
  tree->SelectItem(item);
  CWebCameraWnd* wnd = adapter->GetCameraWindow();
  CCapturedPictureView* strip = wnd->GetPictureList();
  auto filled = [strip] {
    if (!strip || strip->GetList().GetCount() == 0) return false;
    for (int i = 0; i < strip->GetList().GetCount(); ++i) {
      const CCapturedPicture* entry = strip->GetList().GetAt(i);
      std::error_code error;
      if (!entry || entry->path.empty() || !std::filesystem::is_regular_file(entry->path, error)) return false;
    }
    return true;
  };
  const bool complete = SettleUntil(filled, 30000);
  // The camera's thread hands over the records of what it wrote as it ends.
  CDeviceCenter* centre = app.GetDeviceCenter();
  auto* import = centre ? dynamic_cast<CAppDeviceImport*>(centre->GetImportManager()) : nullptr;
  SettleUntil([import] { return import == nullptr || !import->GetManager().IsTransferring(); }, 30000);
  std::string names;
  int second = -1;
  for (int i = 0; strip && i < strip->GetList().GetCount(); ++i) {
    const std::string name = std::filesystem::path(strip->GetList().GetAt(i)->path).filename().string();
    names += (i ? "," : "") + name;
    if (name == "IMG_0001_1.jpg") second = i;
  }
  std::printf("camera pictures shown %d strip %d filled %d names %s\n", wnd->IsWindowVisible() ? 1 : 0,
              strip ? strip->GetList().GetCount() : -1, complete ? 1 : 0, names.c_str());
  if (second >= 0) {
    // The copy of the second folder's IMG_0001 leaves the camera alone.
    strip->GetList().SetSelected(second, true);
    wnd->SendMessage(WM_COMMAND, MAKEWPARAM(kCameraCmdDelete, BN_CLICKED), 0);
    QApplication::processEvents();
    const std::filesystem::path dcim = std::filesystem::path(options.cameraFolder) / "DCIM";
    std::printf("camera picture deleted strip %d first %d second %d\n", strip->GetList().GetCount(),
                std::filesystem::exists(dcim / "100TEST" / "IMG_0001.JPG") ? 1 : 0,
                std::filesystem::exists(dcim / "101TEST" / "IMG_0001.JPG") ? 1 : 0);
  }
  UnregisterTestDevice(kDriverUsbCamera);
}

void ProbeCaptureDeviceWindows(CMainApp& app, CMainFrame& frame, const DriverOptions& options) {
  if (app.GetCurrentModule() != kModuleCapture) {
    frame.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ID_MODULE_CAPTURE), BN_CLICKED), 0);
    QApplication::processEvents();
  }
  CModuleContainer* container = frame.GetModuleContainer();
  auto* left = container ? dynamic_cast<CCaptureModuleLeftPane*>(container->GetPane(ModulePaneId::kCaptureLeft))
                         : nullptr;
  CDeviceTree* tree = left && left->GetDevicePane() ? left->GetDevicePane()->GetTree() : nullptr;
  CDeviceRightPane* right = CaptureRightPane(frame);
  if (!tree || !right) {
    Fail("no device tree or device pane");
    return;
  }
  // The camera categories are filled once the tree's first timer ran.
  SettleUntil([tree] { return tree->GetChildItem(tree->FindCategory(kDeviceKindDV)) != nullptr; });
  ProbeWebCameraWindow(frame, *tree, *right, options.captureFolder + "/pictures");
  ProbeWebCameraImport(app, *right);
  ProbeAudioCdWindow(app, *tree, *right, options.captureFolder + "/audio");
  ProbeDVWindow(app, *tree, *right, options.captureFolder + "/video");
}

// The Close button ends the program.
void CloseFrame(CMainFrame& frame) {
  if (frame.GetLayout()) {
    if (CWindow* close = frame.GetLayout()->FindButton("Close")) {
      frame.PostMessage(WM_COMMAND, MAKEWPARAM(ID_FRAME_CLOSE, BN_CLICKED), reinterpret_cast<LPARAM>(close->GetSafeHwnd()));
      return;
    }
  }
  Fail("no Close button");
  frame.PostMessage(WM_CLOSE);
}

void Drive(CMainApp& app, CMainFrame& frame, const DriverOptions& options) {
  g_driverOptions = &options;
  const std::string& screenshot = options.screenshot;
  QElapsedTimer clock;
  clock.start();
  while (!frame.IsReady()) {
    // Closed by a signal during the deferred start.
    if (!frame.GetSafeHwnd()) return;
    if (clock.elapsed() > 30000) {
      Fail("the deferred start did not run");
      frame.PostMessage(WM_COMMAND, MAKEWPARAM(ID_FRAME_CLOSE, 0), 0);
      return;
    }
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  std::printf("ready module %d maximised %d\n", app.GetCurrentModule(), frame.IsMaximized() ? 1 : 0);
  // The wizard was left to a signal: the window is the signal's.
  if (options.wizard == "signal") return;
  // The "-DVD" start's page, before any step leaves the Capture module.
  if (!options.dvdImage.empty() && !ProbeDvdPage(app, frame)) Fail("the DVD page did not play the disc");
  if (!options.cdImage.empty() && !options.captureFolder.empty()) ProbeCaptureDeviceWindows(app, frame, options);
  if (!options.cameraFolder.empty()) ProbeCameraPictures(app, frame, options);
  if (options.probeTv && !ProbeTvWindow(app, frame)) Fail("the TV tuner window");
  if (PagesProbeAsked()) {
    // The walk over every page stands alone (with the pattern device the
    // start registered): the window closes after it.
    if (!RunPagesProbe(app, frame)) Fail("the walk over the pages");
    CloseFrame(frame);
    return;
  }
  ProbeDeviceTree(app, frame);
  if (!options.probeCapture.empty() &&
      !ProbeCaptureModule(app, frame, options.probeCapture, options.probeCaptureAnyDisc)) {
    Fail("the Capture module's devices and DVD folder");
  }
  if (options.serve > 0) Serve(frame, options.serve);
  if (options.waitMedia >= 0) WaitForMedia(app, frame, options.waitMedia, options.waitSeconds);
  // The tag icons the start shows before any step opens the tag tree.
  if ((options.probeRestart || options.probeTagIcons) && !ProbeStartTagIcons(app, frame, options.probeTagIcons)) {
    g_failed = true;
  }
  if (options.probeStory) ProbeStoryTask(app, frame);
  if (!options.thumbnail.empty()) ProbeHelperThumbnail(app, options.thumbnail);
  if (!options.drops.empty()) {
    const int before = MediaCount(app);
    frame.OnDropFiles(options.drops);
    std::printf("dropped %d\n", MediaCount(app) - before);
  }
  if (!options.saveStory.empty()) SaveStoryOfLibrary(app, options.saveStory);
  if (options.endBySignal > 0) {
    // Left to the signal the test sends.
    ProbeEndBySignal(app, frame, options.endBySignal == 2);
    return;
  }

  const struct {
    UINT command;
    int module;
  } switches[] = {{ID_MODULE_PHOTO, kModulePhoto},       {ID_MODULE_VIDEO, kModuleVideo},
                  {ID_MODULE_MUSIC, kModuleMusic},       {ID_MODULE_DOCUMENT, kModuleDocument},
                  {ID_MODULE_DATA, kModuleData},         {ID_MODULE_INTERNET, kModuleInternet},
                  {ID_MODULE_CAPTURE, kModuleCapture},   {ID_MODULE_PHOTO, kModulePhoto}};
  for (const auto& step : switches) {
    CGraphButton* button = frame.GetModuleButton(step.command);
    if (!button) {
      Fail("a module button is missing");
      continue;
    }
    // As a click on the button does it.
    frame.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(step.command), BN_CLICKED),
                      reinterpret_cast<LPARAM>(button->GetSafeHwnd()));
    QApplication::processEvents();
    std::printf("module %d checked %d\n", app.GetCurrentModule(), button->GetCheck() ? 1 : 0);
    if (app.GetCurrentModule() != step.module || !button->GetCheck()) Fail("a module switch did not take");
    PrintTaskButtons(app, frame);
    // The library modules show the left tree pane with the library's tree,
    // its root named after the module; the others hide it.
    IBrowserPanes* panes = app.GetBrowserPanes();
    ILeftTreePane* left = panes ? panes->GetLeftTreePane() : nullptr;
    auto* view = left ? dynamic_cast<CMediaTreeView*>(left->GetMediaTreeView()) : nullptr;
    if (!view) {
      Fail("no media tree view");
      continue;
    }
    std::printf("module %d tree shown %d root \"%s\"\n", app.GetCurrentModule(), view->IsWindowVisible() ? 1 : 0,
                view->GetItemText(view->GetRootItem()).c_str());
    if (step.module == kModuleData) PrintDataPanes(frame);
    if (step.module == kModuleInternet) PrintInternetPanes(frame);
    if ((step.module <= kModuleDocument) != (view->IsWindowVisible() != FALSE)) Fail("the tree pane's visibility");
    // The right pane of the library modules shows the current node's media.
    if (step.module <= kModuleDocument) {
      IMediaPane* pane = panes->GetMediaPane();
      CMediaItemList* list = pane ? pane->GetItemList() : nullptr;
      std::printf("module %d media pane %d items %d\n", app.GetCurrentModule(), pane ? 1 : 0,
                  list ? list->GetCount() : -1);
    }
  }

  // The left pane's tag mode shows the tag strip and the tag tree; the
  // media tree offers its node and view menus.
  if (IBrowserPanes* panes = app.GetBrowserPanes()) {
    auto* left = dynamic_cast<CLeftTreePane*>(panes->GetLeftTreePane());
    auto* view = left ? dynamic_cast<CMediaTreeView*>(left->GetMediaTreeView()) : nullptr;
    if (left && view) {
      std::printf("node menu rows %d view menu rows %d\n",
                  static_cast<int>(view->NodeMenuRowsFor(view->GetRootItem()).size()),
                  static_cast<int>(view->ViewMenuRows().size()));
      left->SendMessage(WM_COMMAND, ID_LEFT_TREE_TAG, 0);
      auto* tags = dynamic_cast<CTagTreeView*>(left->GetTagTree());
      for (int i = 0; i < 200 && tags && !tags->IsInitialised(); ++i) Settle(10);
      int fields = 0;
      for (HTREEITEM item = tags ? tags->GetRootItem() : nullptr; item; item = tags->GetNextSiblingItem(item)) ++fields;
      const bool strip = dynamic_cast<CTagTreePane*>(left->GetTagStrip()) != nullptr &&
                         left->GetTagStrip()->IsWindowVisible();
      std::printf("tag mode strip %d tree %d fields %d\n", strip ? 1 : 0,
                  tags && tags->IsWindowVisible() ? 1 : 0, fields);
      if (!strip || !tags || fields == 0) Fail("tag mode shows no tag strip or tag tree");
      left->SendMessage(WM_COMMAND, ID_LEFT_TREE_ALBUM, 0);
    } else {
      Fail("no left tree pane");
    }
  }

  ProbeMenuAndSystemEvents(app, frame);
  if (options.probeDialogs) ProbeMenuDialogs(frame, options.probeFrames);
  if (options.probeBrowse && !ProbeBrowseByDate(app, frame)) Fail("browsing by date and folder");
  if (options.probePane) {
    ProbeMediaPane(app, frame);
    ProbeSearchPanel(app, frame);
  }
  if (!options.probeKeys.empty() && !ProbeThumbnailKeys(app, frame, options.probeKeys)) g_failed = true;
  if (!options.turnedPicture.empty() && !ProbeTurnedPicture(app, frame, options.turnedPicture)) g_failed = true;
  if (options.probeTags && !ProbeTags(app, frame)) g_failed = true;
  if (!ProbeSlideShowWithMusic(app, frame, options.slideShow)) g_failed = true;
  if (options.probeRestart && !ProbeRestart(app, frame)) g_failed = true;
  if (options.probeFullScreen) ProbeFullScreenOnScreen(app, frame);
  if (options.menuRefused) {
    ProbeRefusedMenu(frame);
  } else {
    OpenCreateMenu(frame);
  }
  DriveDiscTask(app, frame);
  if (!ProbeBootableTask(app, frame)) g_failed = true;
  if (!ProbeAudioCdTask(app, frame)) g_failed = true;
  if (!ProbeMpvTask(app, frame)) g_failed = true;
  if (!ProbeHighMatTask(app, frame)) g_failed = true;
  if (!options.writeFolder.empty() && !ProbeWriteRoad(app, frame, options.writeFolder)) g_failed = true;
  if (!options.exportFolder.empty() && !ProbeExportRoad(app, frame, options.exportFolder)) g_failed = true;
  if (options.task > 0) DriveTask(app, frame, options.task, options.printPdf, options.storyFile, options.exportFile);
  if (!options.video.empty()) ProbeOpenVideo(app, frame, options.video);
  if (!options.music.empty()) ProbeMusicBar(app, frame, options.music);
  if (!RunImportProbe(app, frame)) g_failed = true;
  if (!RunMusicRoadProbe(app, frame)) g_failed = true;
  if (!options.dataFolder.empty()) ProbeDataModule(frame, options.dataFolder);
  for (const std::string& url : options.internetUrls) ProbeInternet(app, frame, url);
  if (options.internetHistory) ProbeInternetHistory(frame);
  if (!RunMessageBoardProbe(app, frame)) g_failed = true;
  if (!RunWebAlbumProbe(app, frame)) g_failed = true;

  if (!screenshot.empty()) {
    frame.Invalidate();
    frame.UpdateWindow();
    Settle(1500);
    QScreen* screen = QGuiApplication::primaryScreen();
    const QPixmap shot = screen ? screen->grabWindow(0) : QPixmap();
    if (shot.isNull() || !shot.save(QString::fromStdString(screenshot), "PNG")) Fail("no screenshot");
    std::ofstream rects(screenshot + ".txt");
    WriteRect(rects, "frame", &frame);
    WriteRect(rects, "menubar", frame.GetMenuBar());
    WriteRect(rects, "container", frame.GetModuleContainer());
    WriteRect(rects, "taskarea", frame.GetTaskArea());
    if (IBrowserPanes* panes = app.GetBrowserPanes()) {
      if (ILeftTreePane* left = panes->GetLeftTreePane()) {
        WriteRect(rects, "tree", dynamic_cast<CWindow*>(left->GetMediaTreeView()));
      }
    }
    if (frame.GetLayout()) WriteRect(rects, "close", frame.GetLayout()->FindButton("Close"));
    for (const auto& button : frame.GetModuleButtons()) {
      const std::string name = "button" + std::to_string(button->GetControlId());
      WriteRect(rects, name.c_str(), button.get());
    }
    // The media pane's view tool bar and its buttons; the task area's
    // Utility button.
    CThumbnailToolBar* bar = ProgramToolBar(frame);
    WriteRect(rects, "toolbar", bar);
    if (bar) {
      for (const char* name : kToolButtons) {
        WriteRect(rects, (std::string("tool") + name).c_str(), bar->GetLayout().FindButton(name));
      }
    }
    if (auto* area = dynamic_cast<CTaskArea*>(frame.GetTaskArea())) WriteRect(rects, "utility", area->GetUtilityButton());
    std::printf("screenshot %dx%d\n", shot.width(), shot.height());
    ProbeToolTip(frame);
  }

  if (options.printResources) PrintProgramResources(app);
  CloseFrame(frame);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PROGRAM_FOLDER [--screenshot FILE.png] [--wait-media N] [--drop FILE]...\n",
                 argv[0]);
    return 2;
  }
  // Every line reaches the test at once, whatever ends the process.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  DriverOptions driver;
  ProgramOptions options;
  for (int i = 2; i < argc; i += 2) {
    if (std::strcmp(argv[i], "--") == 0) {
      options.arguments = std::vector<std::string>(argv + i + 1, argv + argc);
      break;
    }
    if (i + 1 >= argc) break;
    if (std::strcmp(argv[i], "--wizard") == 0) {
      driver.wizard = argv[i + 1];
    } else if (std::strcmp(argv[i], "--serve") == 0) {
      driver.serve = std::atoi(argv[i + 1]);
    } else if (std::strcmp(argv[i], "--screenshot") == 0) {
      driver.screenshot = argv[i + 1];
    } else if (std::strcmp(argv[i], "--wait-media") == 0) {
      driver.waitMedia = std::atoi(argv[i + 1]);
    } else if (std::strcmp(argv[i], "--probe-full-screen") == 0) {
      driver.probeFullScreen = std::strcmp(argv[i + 1], "1") == 0;
    } else if (std::strcmp(argv[i], "--probe-pane") == 0) {
      driver.probePane = std::strcmp(argv[i + 1], "1") == 0;
    } else if (std::strcmp(argv[i], "--end-by-signal") == 0) {
      driver.endBySignal = std::atoi(argv[i + 1]);
    } else if (std::strcmp(argv[i], "--menu-refused") == 0) {
      driver.menuRefused = std::strcmp(argv[i + 1], "1") == 0;
    } else if (std::strcmp(argv[i], "--probe-tags") == 0) {
      driver.probeTags = std::strcmp(argv[i + 1], "1") == 0;
    } else if (std::strcmp(argv[i], "--probe-dialogs") == 0) {
      driver.probeDialogs = std::strcmp(argv[i + 1], "1") == 0;
    } else if (std::strcmp(argv[i], "--probe-frames") == 0) {
      driver.probeFrames = std::strcmp(argv[i + 1], "1") == 0;
      driver.probeDialogs = driver.probeDialogs || driver.probeFrames;
    } else if (std::strcmp(argv[i], "--task") == 0) {
      driver.task = std::atoi(argv[i + 1]);
    } else if (std::strcmp(argv[i], "--print-pdf") == 0) {
      driver.printPdf = argv[i + 1];
    } else if (std::strcmp(argv[i], "--probe-video") == 0) {
      driver.video = argv[i + 1];
    } else if (std::strcmp(argv[i], "--probe-dvd") == 0) {
      driver.dvdImage = argv[i + 1];
    } else if (std::strcmp(argv[i], "--probe-music") == 0) {
      driver.music = argv[i + 1];
    } else if (std::strcmp(argv[i], "--probe-data") == 0) {
      driver.dataFolder = argv[i + 1];
    } else if (std::strcmp(argv[i], "--probe-write") == 0) {
      driver.writeFolder = argv[i + 1];
    } else if (std::strcmp(argv[i], "--probe-export") == 0) {
      driver.exportFolder = argv[i + 1];
    } else if (std::strcmp(argv[i], "--probe-internet") == 0) {
      driver.internetUrls.push_back(argv[i + 1]);
    } else if (std::strcmp(argv[i], "--probe-internet-history") == 0) {
      driver.internetHistory = std::strcmp(argv[i + 1], "1") == 0;
    } else if (std::strcmp(argv[i], "--save-story") == 0) {
      driver.saveStory = argv[i + 1];
    } else if (std::strcmp(argv[i], "--story-file") == 0) {
      driver.storyFile = argv[i + 1];
    } else if (std::strcmp(argv[i], "--export-file") == 0) {
      driver.exportFile = argv[i + 1];
    } else if (std::strcmp(argv[i], "--probe-restart") == 0) {
      driver.probeRestart = std::strcmp(argv[i + 1], "1") == 0;
    } else if (std::strcmp(argv[i], "--probe-keys") == 0) {
      driver.probeKeys = argv[i + 1];
    } else if (std::strcmp(argv[i], "--probe-tag-icons") == 0) {
      driver.probeTagIcons = std::strcmp(argv[i + 1], "1") == 0;
    } else if (std::strcmp(argv[i], "--probe-turned") == 0) {
      driver.turnedPicture = argv[i + 1];
    } else if (std::strcmp(argv[i], "--story-video") == 0) {
      driver.storyVideo = argv[i + 1];
    } else if (std::strcmp(argv[i], "--story-music") == 0) {
      driver.storyMusic = argv[i + 1];
    } else if (std::strcmp(argv[i], "--dvd-story") == 0) {
      driver.dvdStory = argv[i + 1];
    } else if (std::strcmp(argv[i], "--probe-movie") == 0) {
      driver.probeMovie = std::strcmp(argv[i + 1], "1") == 0;
    } else if (std::strcmp(argv[i], "--probe-dvd-output") == 0) {
      if (std::strcmp(argv[i + 1], "1") == 0) EnableDvdOutputProbe();
    } else if (std::strcmp(argv[i], "--probe-story") == 0) {
      driver.probeStory = std::strcmp(argv[i + 1], "1") == 0;
    } else if (std::strcmp(argv[i], "--thumbnail") == 0) {
      driver.thumbnail = argv[i + 1];
    } else if (std::strcmp(argv[i], "--probe-tv") == 0) {
      driver.probeTv = std::strcmp(argv[i + 1], "1") == 0;
    } else if (std::strcmp(argv[i], "--probe-capture") == 0) {
      driver.probeCapture = argv[i + 1];
    } else if (std::strcmp(argv[i], "--probe-capture-disc") == 0) {
      driver.probeCapture = argv[i + 1];
      driver.probeCaptureAnyDisc = true;
    } else if (std::strcmp(argv[i], "--cd-image") == 0) {
      driver.cdImage = argv[i + 1];
    } else if (std::strcmp(argv[i], "--capture-folder") == 0) {
      driver.captureFolder = argv[i + 1];
    } else if (std::strcmp(argv[i], "--camera-folder") == 0) {
      driver.cameraFolder = argv[i + 1];
    } else if (std::strcmp(argv[i], "--wait-seconds") == 0) {
      driver.waitSeconds = std::atoi(argv[i + 1]);
    } else if (std::strcmp(argv[i], "--probe-browse") == 0) {
      driver.probeBrowse = std::strcmp(argv[i + 1], "1") == 0;
      EnableBrowseProbe(driver.probeBrowse);
    } else if (std::strcmp(argv[i], "--print-resources") == 0) {
      driver.printResources = std::strcmp(argv[i + 1], "1") == 0;
    } else if (std::strcmp(argv[i], "--drop") == 0) {
      driver.drops.push_back(argv[i + 1]);
    } else if (ParseSlideShowProbeOption(argv[i], argv[i + 1], &driver.slideShow)) {
      // Taken by the slide show's probe.
    } else if (ParsePagesProbeOption(argv[i], argv[i + 1])) {
      // Taken by the walk over the pages.
    } else if (ParseImportProbeOption(argv[i], argv[i + 1]) || ParseMusicRoadProbeOption(argv[i], argv[i + 1]) ||
               ParseMessageBoardProbeOption(argv[i], argv[i + 1]) || ParseWebAlbumProbeOption(argv[i], argv[i + 1])) {
      // Taken by the folder import's, the Music module's, the message
      // board's and the web album's probes.
    }
  }
  options.programFolder = argv[1];
  if (!options.arguments) options.arguments = std::vector<std::string>{};
  options.onApplicationReady = [] { AnswerMessageBoxes(); };
  options.onStarted = [&](CMainApp& app, CMainFrame& frame) {
    // The test disc's image as the DVD control's drive "E:", in place of
    // the program's optical drives.
    if (!driver.dvdImage.empty()) RegisterDvdImage(driver.dvdImage);
    // A capture device for the Capture module's tree.
    RegisterTestDevice(kDriverPatternCamera);
    if (!driver.cameraFolder.empty()) RegisterTestDevice(kDriverUsbCamera);
    if (!driver.cdImage.empty()) {
      // The disc image as a drive of the device centre's CD engine.
      const std::shared_ptr<COpticalDriveTable>& drives = app.GetOpticalDriveTable();
      const int letter = drives ? drives->RegisterImage(CDriveModel(), driver.cdImage) : 0;
      std::printf("cd image drive %c\n", letter != 0 ? static_cast<char>(letter) : '-');
    }
    if (!driver.captureFolder.empty() && app.GetSettings()) {
      CAppSettings& settings = *app.GetSettings();
      settings.CaptureAudioPath = driver.captureFolder + "/audio";
      settings.CaptureVideoPath = driver.captureFolder + "/video";
      settings.CapturePicPath = driver.captureFolder + "/pictures";
      settings.ShowRipUI = 1;
    }
    if (driver.wizard.empty()) {
      // A modal wizard would stop every other step.
      if (app.GetSettings()) app.GetSettings()->ShowWizardWhenRun = 0;
    } else {
      AnswerWizard(driver.wizard);
    }
    WatchScanPanels();
    // Driven from the event loop, as the user would.
    QTimer::singleShot(0, [&app, &frame, &driver] { Drive(app, frame, driver); });
  };
  // Qt sees only the program's name.
  int qtArgc = 1;
  const int code = RunProgram(qtArgc, argv, options);
  if (!driver.wizard.empty()) std::printf("wizards shown %d\n", g_wizardsShown);
  std::printf("exit %d\n", code);
  if (!g_failed && code == 0) std::printf("closed cleanly\n");
  return g_failed ? 1 : code;
}
