// The whole program in a process of its own (the driver runs it as main()
// does, on the build's program folder): offscreen, and under a virtual X
// server with a screenshot whose key regions are checked.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <signal.h>

#include <QColor>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "app/frame/tests/program_road_checks.h"
#include "app/frame/tests/program_tone_check.h"
#include "components/optical/tests/test_cd_image.h"
#include "components/dvd/tests/dvd_test_disc.h"
#include "library/tests/exif_jpeg_maker.h"
#include "app/frame/tests/driver_wait.h"
#include "testing/ui/gui_test_environment.h"
#include "testing/pulse_daemon.h"
#include "components/media/tests/media_test_files.h"
#include "internet/download/tests/loopback_servers.h"
#include "testing/test_support.h"

namespace {

namespace fs = std::filesystem;

struct DriverRun {
  int exitCode = -1;
  bool finished = false;
  std::string output;
};

// The environment that puts the program's data and configuration folders
// in a test's own folders.
std::map<QString, QString> UserFolders(const fs::path& data, const fs::path& config) {
  return {{"XDG_DATA_HOME", QString::fromStdString(data.string())},
          {"XDG_CONFIG_HOME", QString::fromStdString(config.string())}};
}

DriverRun RunDriver(const QString& program, const QStringList& arguments, const QString& platform,
                    const std::map<QString, QString>& extraEnvironment = {}) {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_QPA_PLATFORM", platform);
  for (const auto& [name, value] : extraEnvironment) environment.insert(name, value);
  // Under the address sanitizer, leaks of system libraries are not ours.
  environment.insert("LSAN_OPTIONS", QString("suppressions=") + CORVALA_LSAN_SUPPRESSIONS);
  process.setProcessEnvironment(environment);
  process.setProcessChannelMode(QProcess::MergedChannels);
  program_test::LeadOwnProcessGroup(process);
  process.start(program, arguments);
  DriverRun run;
  run.finished = program_test::WaitWhileTalking(process, run.output, 120000);
  if (!run.finished) program_test::EndProcessGroup(process);
  run.exitCode = process.exitCode();
  return run;
}

// The registry hive of the current user, where the settings are saved.
std::string ReadUserHive() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (!config) return {};
  std::string text;
  const fs::path folder = fs::path(config) / "Brannock" / "registry";
  if (!fs::exists(folder)) return {};
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::ifstream in(entry.path());
    std::stringstream buffer;
    buffer << in.rdbuf();
    text += buffer.str();
  }
  return text;
}

// `pictures` is the number of pictures the Photo module's root counts.
void ExpectEveryModuleShown(const std::string& output, int pictures = 0) {
  EXPECT_NE(output.find("ready module 6 "), std::string::npos) << output;
  // The Capture module's device tree (its TV category after the camera
  // ones): the pattern device registered at start under both camera
  // categories, gone from both after its removal
  // reached the frame as a device manager event.
  EXPECT_NE(output.find("device tree root \"My Device\" categories \"My Digital Camera\",\"My DV or WebCam\","
                        "\"My TV\",\"My Audio CD\""),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("device tree cameras \"Corvala Pattern Camera\" camcorders \"Corvala Pattern Camera\""),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("device tree after removal cameras 0 camcorders 0"), std::string::npos) << output;
  for (int module = 0; module <= 6; ++module) {
    EXPECT_NE(output.find("module " + std::to_string(module) + " checked 1"), std::string::npos) << output;
  }
  // The library modules show the left tree pane, its root named after the
  // module.
  const std::string roots[] = {"My Pictures(" + std::to_string(pictures) + ")", "My Movies(0)", "My Music(0)",
                               "My Documents(0)"};
  for (int module = 0; module <= 3; ++module) {
    const std::string line = "module " + std::to_string(module) + " tree shown 1 root \"" + roots[module] + "\"";
    EXPECT_NE(output.find(line), std::string::npos) << output;
  }
  EXPECT_NE(output.find("module 4 tree shown 0"), std::string::npos) << output;
  // The Data module's panes: the Desktop open, My Computer selected and
  // shown, Up alone enabled.
  // The Internet module: its trees and browser; the grab command opens the
  // download pane under the browser, whose Close removes it.
  EXPECT_NE(output.find("internet favourites shown 1 browser 1 address \"about:blank\""), std::string::npos) << output;
  EXPECT_NE(output.find("internet grab pane 1 list 1"), std::string::npos) << output;
  EXPECT_NE(output.find("internet download pane closed 1"), std::string::npos) << output;
  EXPECT_NE(output.find("data tree open 1 selected computer 1 list computer 1 up 1 back 0 forward 0"),
            std::string::npos)
      << output;
  // Tag mode: the strip and the tree with the four default tag fields; the
  // media tree's menus have rows.
  EXPECT_NE(output.find("tag mode strip 1 tree 1 fields 4"), std::string::npos) << output;
  EXPECT_EQ(output.find("node menu rows 0"), std::string::npos) << output;
  EXPECT_NE(output.find("node menu rows "), std::string::npos) << output;
  // The task area shows the module's task groups of the default task
  // configuration; the Create menu lists the module's disc tasks.
  EXPECT_NE(output.find("module 0 task buttons 2001,2000,2003,2002,2004,2005"), std::string::npos) << output;
  EXPECT_NE(output.find("module 5 task buttons 2006\n"), std::string::npos) << output;
  EXPECT_NE(output.find("module 6 task buttons 2001,2000,2005"), std::string::npos) << output;
  // Every one of those buttons lies inside the task area's strip.
  for (const char* inside : {"module 0 task area ", "module 5 task area ", "module 6 task area "}) {
    const std::size_t at = output.find(inside);
    ASSERT_NE(at, std::string::npos) << inside << output;
    const std::string line = output.substr(at, output.find('\n', at) - at);
    const std::size_t count = line.rfind(" inside ");
    ASSERT_NE(count, std::string::npos) << line;
    std::istringstream words(line.substr(count + 8));
    int in = -1;
    int total = -2;
    std::string of;
    words >> in >> of >> total;
    EXPECT_GT(total, 0) << line;
    EXPECT_EQ(in, total) << line;
  }
  // Wherever the buttons were built (at every module switch, and after
  // the tasks), Utility stands at the task area's right edge.
  {
    std::istringstream lines(output);
    std::string line;
    int seen = 0;
    while (std::getline(lines, line)) {
      long right = 0, area = 0;
      if (std::sscanf(line.c_str(), "utility right %ld of area %ld", &right, &area) != 2) continue;
      ++seen;
      EXPECT_GE(right, area - 12) << line;
      EXPECT_LE(right, area) << line;
    }
    EXPECT_GT(seen, 0) << output;
  }
  EXPECT_NE(output.find("create menu 2100,2109 info \"Please select an operation to proceed.\""), std::string::npos)
      << output;
  EXPECT_NE(output.find("create menu closed 1"), std::string::npos) << output;
  // The main menu in the running program: Music disables Update
  // Thumbnails and the layout submenu; Help holds two items. The frame's
  // system events: registered for session notices, a device change
  // answered TRUE and flagged, the busy flag reaching them.
  EXPECT_NE(output.find("menu module 2 update 0 layout 0 left checked 1 help items 2"), std::string::npos) << output;
  EXPECT_NE(output.find("menu module 0 "), std::string::npos) << output;
  EXPECT_NE(output.find("help items 2"), std::string::npos) << output;
  EXPECT_NE(output.find(" session 1\n"), std::string::npos) << output;
  EXPECT_NE(output.find("device change 1 device flag 1 drive flag 1"), std::string::npos) << output;
  EXPECT_NE(output.find("busy reaches the events 1 then 0"), std::string::npos) << output;
  EXPECT_NE(output.find("display change kept the frame 1"), std::string::npos) << output;
  // A display below true colour is told in a real message box, titled with
  // the program's title and answered, and the program goes on.
  EXPECT_NE(output.find("message box \"Tervel RodEdu Reriro\" \"Tervel RodEdu Reriro cannot run in current display "
                        "mode, please adjust your display mode to true color.\" on top 0"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("low display depth kept the frame 1"), std::string::npos) << output;
  // The data disc task on the image recorder alone, which writes DVD
  // images too: the sizes up to the DVD, DVD 4.7GB chosen, nothing to write
  // yet; Cancel brings the task area back.
  EXPECT_NE(output.find("disc task 37 recorders \"Image Recorder\" sizes 5 selected \"DVD 4.7GB\" free "
                        "\"Free space : 4700.0MB\" ok 0"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("disc arrival in the task 1 drive flag 0 sizes 5"), std::string::npos) << output;
  EXPECT_NE(output.find("disc task cancelled type -1 task area 1"), std::string::npos) << output;
  // The bootable CD task: its dialog on a machine without floppy drives,
  // the default boot image (a 1.44 MB floppy) kept by OK; a second start
  // cancelled in the dialog leaves the task.
  EXPECT_NE(output.find("bootable dialog drives \"No Floppy Drive detected\" floppy radio 0 emulation \"No Emulation\" "
                        "default image 1 listener 1"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("bootable project kind 7 emulation 2 segment 0x7c0 floppy 0 listener cleared 1 type 197"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("bootable cancelled type -1 task area 1"), std::string::npos) << output;
  // The audio CD task: its track list in the collection; two MP3 files and
  // a WAV dragged from the library become numbered tracks with their
  // lengths, the panel's free time follows, a title is edited in place.
  // (an MP3's length counts the encoder's padding frames).
  EXPECT_NE(output.find("audio cd drop over 1 dropped 1 rows No. 1 first 00:05."), std::string::npos) << output;
  EXPECT_NE(output.find("audio cd add progress shown 1 open 0\n"), std::string::npos) << output;
  EXPECT_NE(output.find("; No. 2 second 00:07."), std::string::npos) << output;
  EXPECT_NE(output.find("; No. 3 third 00:09.00\n"), std::string::npos) << output;
  EXPECT_NE(output.find("audio cd free before \"Free space : 80:00m:s\" after \"Free space : 79:33m:s\""),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("audio cd edited \"Opening\" track \"Opening\" kind 2"), std::string::npos) << output;
  EXPECT_NE(output.find("audio cd cancelled type -1"), std::string::npos) << output;
  // The MPV task: the category tree over a project whose document has the
  // manifest writer; pictures, a song dragged from the library and a text
  // file from the file manager each show in their category's view.
  EXPECT_NE(output.find("mpv task code 195 kind 256 categories 1 writer 1\n"), std::string::npos) << output;
  // The probe's drag offers move and copy; the music views take either.
  EXPECT_NE(output.find("mpv music over 3 rows song\n"), std::string::npos) << output;
  EXPECT_NE(output.find("mpv data over 1 rows notes.log\n"), std::string::npos) << output;
  EXPECT_NE(output.find("mpv pictures 2 files 4 size "), std::string::npos) << output;
  EXPECT_NE(output.find("mpv cancelled type -1\n"), std::string::npos) << output;
  // The HighMAT task: the category tree over a project whose document has
  // the structure writer; pictures from the collection and a song dragged
  // from the library onto the music view.
  EXPECT_NE(output.find("highmat task code 196 kind 257 categories 1 writer 1\n"), std::string::npos) << output;
  EXPECT_NE(output.find("highmat music over 3 rows song\n"), std::string::npos) << output;
  EXPECT_NE(output.find("highmat pictures 2 audio 1 files 3 size "), std::string::npos) << output;
  EXPECT_NE(output.find("highmat cancelled type -1\n"), std::string::npos) << output;
  EXPECT_NE(output.find("closed cleanly"), std::string::npos) << output;
  EXPECT_EQ(output.find("failed"), std::string::npos) << output;
}

// Scan Media, Options and Import open centred over the main window with
// the skin's face (the page colour F4F6F8).
void ExpectSkinnedDialogsOverTheFrame(const std::string& output) {
  for (const char* name : {"scan", "options", "import"}) {
    EXPECT_NE(output.find(std::string("dialog ") + name + " centred 1 face f4f6f8"), std::string::npos)
        << name << output;
  }
  // Tool > Video Capture Settings opens the capture settings sheet (OK
  // alone, the web camera's 640X480 chosen) and OK saves its record.
  EXPECT_NE(output.find("capture settings sheet \"Capture Settings\" pages Input,Format,Output cancel shown 0 "
                        "quality 640X480"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("capture settings saved 1"), std::string::npos) << output;
}

TEST(ProgramTest, StartsOffscreenSwitchesEveryModuleAndClosesCleanly) {
  const DriverRun run = RunDriver(CORVALA_PROGRAM_DRIVER, {CORVALA_PROGRAM_FOLDER, "--probe-dialogs", "1"}, "offscreen");
  ExpectSkinnedDialogsOverTheFrame(run.output);
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_EQ(run.exitCode, 0) << run.output;
  ExpectEveryModuleShown(run.output);
  // Exit saved the settings into the profile.
  const std::string hive = ReadUserHive();
  EXPECT_NE(hive.find("Tervel RodEdu Reriro"), std::string::npos);
  EXPECT_NE(hive.find("ShowWizardWhenRun"), std::string::npos);
}

// The Capture module's device windows in the running program: the pattern
// device under "My Digital Camera" shows the web camera window previewing,
// which takes two snapshots, and Tool > Image Capture Settings opens its
// still image settings; a disc image registered as a drive at start is
// listed under "My Audio CD"; its
// window lists the tracks, plays the first a moment and rips it to WAV
// through the rip dialog into the library. The pattern device under "My DV
// or WebCam" shows the DV window, which records three seconds into an MPEG
// file that joins the library.
// A simulated tuner with two stations (and a channel without signal):
// "My TV" lists it, the first open scans and names both, the picture
// shows the station's bars, teletext stores each tuned station's page 100
// (the Teletext button's window and the Guide button's grid open on it),
// ChannelUp tunes the other, and leaving the Capture module stops the
// preview that coming back resumes.
// With the message board switched on over a service of file:/// pages, the Options sheet's
// panel pages the news and shows the merged feature page, and its Solution
// Center page the merged solution page.
TEST(ProgramTest, OptionsShowsTheMessageBoardOfTheStartUpStore) {
  const fs::path pages = corvala::testing::MakeTempDir("board_pages");
  for (const char* name : {"news1.htm", "news2.htm", "solution.htm", "feature.htm"}) {
    std::ofstream(pages / name) << "<html><body><table id=\"" << name << "\"><tr><td><img src=\"pic.gif\">"
                                << name << "</td></tr></table></body></html>";
  }
  const fs::path data = corvala::testing::MakeTempDir("board_data");
  const fs::path config = corvala::testing::MakeTempDir("board_config");
  std::map<QString, QString> environment = UserFolders(data, config);
  environment["QTWEBENGINE_CHROMIUM_FLAGS"] = "--no-sandbox --disable-gpu";
  const DriverRun run = RunDriver(CORVALA_PROGRAM_DRIVER,
                                  {CORVALA_PROGRAM_FOLDER, "--message-board", QString::fromStdString(pages.string())},
                                  "offscreen", environment);
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("message board store idle 1 news 2 all 4"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("message board panel shown 1 page \"news1.htm\" switch \"Add-On Pack List\" enabled 1 "
                            "next 1"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("message board next page \"news2.htm\" index 1"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("message board features page \"FeatureMergeTemp.html\" switch \"Message Board\""),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("message board solution tab \"Solution Center\" page \"SolutionMergeTemp.html\""),
            std::string::npos)
      << run.output;
  // The merged pages went to the data folder, the images named with the
  // pages' folder.
  const fs::path merged = data / "Tervel ZUZ OdaDuv" / "RodEdu Reriro" / "FeatureMergeTemp.html";
  EXPECT_NE(corvala::testing::ReadWholeFile(merged).find("<img src=\"" + pages.string() + "/pic.gif\">feature.htm"),
            std::string::npos)
      << merged;
}

// Six pictures and a video dropped on the library make a web album in each
// layout: the web album task's OK opens its view over the collection,
// Output writes the album into the documents folder and the launcher is
// asked to open the entry page (recorded by the driver).
TEST(ProgramTest, TheWebAlbumTaskMakesAnAlbumInEachLayout) {
  if (!corvala::testing::HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  const fs::path folder = corvala::testing::MakeTempDir("web_album_road");
  ASSERT_TRUE(road_checks::WriteWebAlbumMedia(folder));
  const fs::path data = corvala::testing::MakeTempDir("web_album_data");
  const fs::path config = corvala::testing::MakeTempDir("web_album_config");
  std::map<QString, QString> environment = UserFolders(data, config);
  environment["XDG_DOCUMENTS_DIR"] = QString::fromStdString(folder.string());
  const DriverRun run = RunDriver(CORVALA_PROGRAM_DRIVER,
                                  {CORVALA_PROGRAM_FOLDER, "--probe-web-album", QString::fromStdString(folder.string())},
                                  "offscreen", environment);
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_EQ(run.exitCode, 0) << run.output;
  road_checks::ExpectWebAlbums(run.output);
}

TEST(ProgramTest, TheTvTunerWindowScansAndStepsTheSimulatedTuner) {
  const fs::path data = corvala::testing::MakeTempDir("tv_data");
  const fs::path config = corvala::testing::MakeTempDir("tv_config");
  std::map<QString, QString> environment = UserFolders(data, config);
  // The stations' teletext: record files the fixture maker writes.
  const road_checks::Environment tuner = road_checks::MakeTvStations(corvala::testing::MakeTempDir("tv_vbi"));
  ASSERT_FALSE(tuner.empty());
  environment.insert(tuner.begin(), tuner.end());
  const fs::path capture = corvala::testing::MakeTempDir("tv_capture");
  const DriverRun run = RunDriver(CORVALA_PROGRAM_DRIVER,
                                  {CORVALA_PROGRAM_FOLDER, "--probe-tv", "1", "--capture-folder",
                                   QString::fromStdString(capture.string())},
                                  "offscreen", environment);
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_EQ(run.exitCode, 0) << run.output;
  road_checks::ExpectTvRoad(run.output, capture, data / "Tervel ZUZ OdaDuv" / "RodEdu Reriro");
}

TEST(ProgramTest, TheCaptureModulesDeviceWindowsSnapshotPlayRipAndRecord) {
  const fs::path data = corvala::testing::MakeTempDir("devices_data");
  const fs::path config = corvala::testing::MakeTempDir("devices_config");
  const fs::path capture = corvala::testing::MakeTempDir("devices_capture");
  const cd_test::Disc disc = cd_test::AudioDisc(2, 3);
  const fs::path cue = cd_test::WriteImage(corvala::testing::MakeTempDir("devices_disc"), "disc", disc);
  const DriverRun run = RunDriver(CORVALA_PROGRAM_DRIVER,
                                  {CORVALA_PROGRAM_FOLDER, "--cd-image", QString::fromStdString(cue.string()),
                                   "--capture-folder", QString::fromStdString(capture.string())},
                                  "offscreen", UserFolders(data, config));
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.output.find("cd image drive -"), std::string::npos) << run.output;
  const std::size_t category = run.output.find("audio cd category \"My Audio CD\" drives \"");
  EXPECT_NE(category, std::string::npos) << run.output;
  EXPECT_NE(run.output.find("audio cd window shown 1 tracks Song 1,Song 2\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("audio cd playing 1 time moved 1"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("audio cd stopped 1"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("audio cd rip dialog 1 added 1 files 1"), std::string::npos) << run.output;
  // The ripped file holds the first track's samples after its header.
  std::vector<fs::path> wavs;
  for (const auto& entry : fs::recursive_directory_iterator(capture / "audio")) {
    if (entry.path().extension() == ".wav") wavs.push_back(entry.path());
  }
  ASSERT_EQ(wavs.size(), 1u) << run.output;
  EXPECT_EQ(wavs[0].filename(), "Song 1.wav");
  std::ifstream in(wavs[0], std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::vector<std::uint8_t> track = cd_test::TrackBytes(cue, disc, 0);
  ASSERT_EQ(bytes.size(), track.size() + 44);
  EXPECT_TRUE(std::equal(track.begin(), track.end(), bytes.begin() + 44));
  // The web camera window on the pattern device: its preview, two
  // snapshots in the picture folder and the strip; Tool > Image Capture
  // Settings opens the still image settings.
  EXPECT_NE(run.output.find("web camera shown 1 previewing 1 device \"Corvala Pattern Camera\""), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("web camera snapshots files 2 strip 2"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("image capture settings \"Still Image Capture Settings\""), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("image capture settings answered 1"), std::string::npos) << run.output;
  // Import "Party": both snapshots copied and in the library under the roll.
  EXPECT_NE(run.output.find("web camera import answered 1 added 2 copies 2 under roll 2\n"), std::string::npos)
      << run.output;
  // The DV window on the pattern device.
  EXPECT_NE(run.output.find("dv window shown 1 open 1 device \"Corvala Pattern Camera\""), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("dv recording 1"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("dv recorded 1 added 1 files 1"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("closed cleanly"), std::string::npos) << run.output;
}

// Two pseudo recorders (libburn stdio: drives on empty files, blank discs)
// named by CORVALA_EXTRA_RECORDERS: the data disc task lists them after the
// image recorder, the first writer is chosen and the disc sizes follow its
// blank DVD+RW.
TEST(ProgramTest, TheDataDiscTaskListsPseudoRecorders) {
  const fs::path data = corvala::testing::MakeTempDir("pseudo_recorders_data");
  const fs::path config = corvala::testing::MakeTempDir("pseudo_recorders_config");
  const fs::path discs = corvala::testing::MakeTempDir("pseudo_recorders_discs");
  std::ofstream(discs / "dvd.img").close();
  std::ofstream(discs / "cd.img").close();
  std::map<QString, QString> environment = UserFolders(data, config);
  environment["CORVALA_EXTRA_RECORDERS"] =
      QString::fromStdString("DVD+RW=" + (discs / "dvd.img").string() + ";CD-R=" + (discs / "cd.img").string());
  const DriverRun run = RunDriver(CORVALA_PROGRAM_DRIVER, {CORVALA_PROGRAM_FOLDER}, "offscreen", environment);
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("disc task recorder list \"Image Recorder\",\"Z: YOYODYNE WARP DRIVE\","
                            "\"Y: YOYODYNE WARP DRIVE\" selected \"Z: YOYODYNE WARP DRIVE\""),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("selected \"DVD 4.7GB\""), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("disc task cancelled type -1 task area 1"), std::string::npos) << run.output;
}

// The write pages' road: from the task area, a data disc, an MP3 disc and
// an audio CD written through their write pages to the image recorder, the
// data and MP3 discs also to stdio: pseudo-drives; every output read back
// outside the program.
TEST(ProgramTest, TheWritePagesBurnDataMp3AndAudioDiscs) {
  for (const char* tool : {"isoinfo", "xorriso", "cd-paranoia", "ffmpeg"}) {
    if (!corvala::testing::HaveTool(tool)) GTEST_SKIP() << tool << " is missing";
  }
  const fs::path data = corvala::testing::MakeTempDir("write_road_data");
  const fs::path config = corvala::testing::MakeTempDir("write_road_config");
  const road_checks::WriteRoad road = road_checks::PrepareWriteRoad(corvala::testing::MakeTempDir("write_road_out"));
  std::map<QString, QString> environment = UserFolders(data, config);
  const road_checks::Environment recorders = road_checks::WriteRoadEnvironment(road);
  environment.insert(recorders.begin(), recorders.end());
  const DriverRun run = RunDriver(CORVALA_PROGRAM_DRIVER,
                                  {CORVALA_PROGRAM_FOLDER, "--probe-write", QString::fromStdString(road.out.string())},
                                  "offscreen", environment);
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_EQ(run.exitCode, 0) << run.output;
  road_checks::ExpectWriteRoad(run.output, road);
  fs::remove_all(road.out);
}

// The export tasks' road: two pictures, a song and a document backed up
// from the export window to a folder with the pictures resized and to an
// .iso image, the pictures mailed (a recording xdg-email first on PATH)
// and shared with a recording messenger; every output read back outside
// the program.
TEST(ProgramTest, TheExportRoadBacksUpToAFolderAndAnImageMailsAndShares) {
  for (const char* tool : {"xorriso", "ffmpeg", "ffprobe"}) {
    if (!corvala::testing::HaveTool(tool)) GTEST_SKIP() << tool << " is missing";
  }
  const fs::path data = corvala::testing::MakeTempDir("export_road_data");
  const fs::path config = corvala::testing::MakeTempDir("export_road_config");
  const road_checks::ExportRoad road{corvala::testing::MakeTempDir("export_road_out"),
                                     corvala::testing::MakeTempDir("export_road_tmp"),
                                     corvala::testing::MakeTempDir("export_road_bin")};
  road_checks::PrepareExportRoad(road);
  std::map<QString, QString> environment = UserFolders(data, config);
  const road_checks::Environment commands = road_checks::ExportRoadEnvironment(road);
  environment.insert(commands.begin(), commands.end());
  const DriverRun run = RunDriver(CORVALA_PROGRAM_DRIVER,
                                  {CORVALA_PROGRAM_FOLDER, "--probe-export", QString::fromStdString(road.out.string())},
                                  "offscreen", environment);
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_EQ(run.exitCode, 0) << run.output;
  road_checks::ExpectExportRoad(run.output, road);
}

// The web camera window's captured picture list in the running program:
// the capture device "USB Camera" takes the pictures of the picture camera
// "Acme USB Camera" (a folder-backed camera named through
// CORVALA_EXTRA_CAMERAS), which the device import manager copies into the
// capture folder; deleting the copy of the second folder's IMG_0001 from the
// list removes that original only (the copy stays in the capture folder).
TEST(ProgramTest, TheWebCameraWindowListsItsCamerasPictures) {
  const fs::path data = corvala::testing::MakeTempDir("camera_pictures_data");
  const fs::path config = corvala::testing::MakeTempDir("camera_pictures_config");
  const fs::path camera = corvala::testing::MakeTempDir("camera_pictures_camera");
  const fs::path temporary = corvala::testing::MakeTempDir("camera_pictures_tmp");
  fs::copy(CORVALA_CAMERA_FIXTURE_DIR, camera, fs::copy_options::recursive);
  std::map<QString, QString> environment = UserFolders(data, config);
  environment["CORVALA_EXTRA_CAMERAS"] =
      QString::fromStdString("Acme USB Camera=Directory Browse@disk:" + camera.string());
  environment["TMPDIR"] = QString::fromStdString(temporary.string());
  const DriverRun run = RunDriver(CORVALA_PROGRAM_DRIVER,
                                  {CORVALA_PROGRAM_FOLDER, "--camera-folder", QString::fromStdString(camera.string())},
                                  "offscreen", environment);
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_EQ(run.exitCode, 0) << run.output;
  const std::string listed =
      "camera pictures shown 1 strip 3 filled 1 names IMG_0001.jpg,IMG_0001_1.jpg,IMG_0002.jpg\n";
  EXPECT_NE(run.output.find(listed), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("camera picture deleted strip 2 first 1 second 0\n"), std::string::npos) << run.output;
  // The copies went into the dated folder under the temporary captures
  // folder, which went to the trash as the program ended.
  std::vector<std::string> copies;
  const fs::path trashed = data / "Trash" / "files" / "Brannock Captures";
  const fs::path captures = fs::exists(trashed) ? trashed : temporary / "Brannock Captures";
  for (const auto& entry : fs::recursive_directory_iterator(captures)) {
    if (entry.is_regular_file()) copies.push_back(entry.path().filename().string());
  }
  std::sort(copies.begin(), copies.end());
  EXPECT_EQ(copies, (std::vector<std::string>{"IMG_0001.jpg", "IMG_0001_1.jpg", "IMG_0002.jpg"})) << run.output;
}

TEST(ProgramTest, UnderAVirtualXServerTheInternetModuleDownloadsAPagesMediaIntoTheLibrary) {
  const QString xvfbRun = QStandardPaths::findExecutable("xvfb-run");
  if (xvfbRun.isEmpty()) GTEST_SKIP() << "xvfb-run is not installed (scripts/packages.txt lists xvfb)";
  corvala::testing::CLighttpd web;
  std::string why;
  if (!web.Start(corvala::testing::MakeTempDir("internet_web"), {}, &why)) GTEST_SKIP() << why;
  // A page with a picture, a song and a movie made by ffmpeg.
  const std::vector<road_checks::ServedMedia> media = road_checks::WriteInternetGallery(web.DocRoot());
  ASSERT_FALSE(media.empty());
  const std::string url = web.Url("/gallery.html");
  const fs::path data = corvala::testing::MakeTempDir("internet_data");
  const fs::path config = corvala::testing::MakeTempDir("internet_config");
  std::map<QString, QString> environment = UserFolders(data, config);
  environment["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/nonexistent/corvala-bus";
  environment["QTWEBENGINE_CHROMIUM_FLAGS"] = "--no-sandbox --disable-gpu";
  const DriverRun run = RunDriver(xvfbRun,
                                  {"-a", "-s", "-screen 0 1280x800x24", CORVALA_PROGRAM_DRIVER, CORVALA_PROGRAM_FOLDER,
                                   "--probe-internet", QString::fromStdString(url)},
                                  "xcb", environment);
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_EQ(run.exitCode, 0) << run.output;
  road_checks::ExpectInternetRoad(run.output, url, media, 3);
  EXPECT_NE(run.output.find("internet after back rows 0"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("internet pane closed 1"), std::string::npos) << run.output;

  // The next start: the history lists the page under Today.
  const DriverRun again = RunDriver(xvfbRun,
                                    {"-a", "-s", "-screen 0 1280x800x24", CORVALA_PROGRAM_DRIVER, CORVALA_PROGRAM_FOLDER,
                                     "--probe-internet-history", "1"},
                                    "xcb", environment);
  ASSERT_TRUE(again.finished) << again.output;
  EXPECT_NE(again.output.find("internet history Today/127.0.0.1/Media gallery;"), std::string::npos) << again.output;
}

TEST(ProgramTest, UnderAVirtualXServerTheDataModuleBrowsesOpensAndDeletes) {
  const QString xvfbRun = QStandardPaths::findExecutable("xvfb-run");
  if (xvfbRun.isEmpty()) GTEST_SKIP() << "xvfb-run is not installed (scripts/packages.txt lists xvfb)";
  const fs::path data = corvala::testing::MakeTempDir("data_module_data");
  const fs::path config = corvala::testing::MakeTempDir("data_module_config");
  // The folder browsed, and an xdg-open of our own first on PATH that
  // records what it was asked to open.
  const fs::path folder = corvala::testing::MakeTempDir("data_module_folder") / "Browsed";
  fs::create_directories(folder);
  // Three megabytes: the disc task's free space shows what Add File took.
  std::ofstream(folder / "open me.txt") << std::string(3 * 1048576, 'o');
  std::ofstream(folder / "delete me.txt") << "delete";
  const fs::path bin = corvala::testing::MakeTempDir("data_module_bin");
  const fs::path record = bin / "opened.txt";
  {
    std::ofstream script(bin / "xdg-open");
    script << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << record.string() << "'\n";
  }
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  std::map<QString, QString> environment = UserFolders(data, config);
  environment["PATH"] = QString::fromStdString(bin.string() + ":" + std::getenv("PATH"));
  environment["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/nonexistent/corvala-bus";
  const DriverRun run = RunDriver(xvfbRun,
                                  {"-a", "-s", "-screen 0 1280x800x24", CORVALA_PROGRAM_DRIVER, CORVALA_PROGRAM_FOLDER,
                                   "--probe-data", QString::fromStdString(folder.string())},
                                  "xcb", environment);
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_EQ(run.exitCode, 0) << run.output;
  // Double clicks from My Computer down to the folder; the tree follows.
  const fs::path relative = folder.relative_path();
  const auto depth = static_cast<std::size_t>(std::distance(relative.begin(), relative.end()));
  EXPECT_NE(run.output.find("data double clicks " + std::to_string(depth + 1) + " of " + std::to_string(depth + 1) +
                            " list at folder 1 tree at folder 1"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("data made outside in tree 1"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("data back 1 forward 1"), std::string::npos) << run.output;
  // The double-clicked file reached the desktop's program.
  EXPECT_NE(run.output.find("data double-clicked file 1"), std::string::npos) << run.output;
  std::ifstream opened(record);
  std::string line;
  std::getline(opened, line);
  EXPECT_EQ(line, (folder / "open me.txt").string()) << run.output;
  // Delete asked first, then moved the file to the private trash.
  const std::string confirmation = "message box \"Move to Trash\" \"Move \"delete me.txt\" to the trash?\"";
  EXPECT_NE(run.output.find(confirmation), std::string::npos) << run.output;
  if (corvala::testing::HaveTool("gio")) {
    EXPECT_NE(run.output.find("data deleted on disk 1 listed 0"), std::string::npos) << run.output;
    EXPECT_TRUE(fs::exists(data / "Trash" / "files" / "delete me.txt")) << run.output;
  }
  EXPECT_TRUE(fs::exists(folder / "open me.txt"));
  // Add File in the data disc task: the list's file, then the tree's
  // folder (the same file again), each taking three megabytes. The burn
  // manager's project spreads over discs of 4480 MB (what a 4700 MB disc
  // holds) and counts the file-system overhead: one file (0 + 1 + 129) x 4
  // KB, then a folder and two files (1 + 2 + 2 + 129) x 4 KB.
  EXPECT_NE(run.output.find("data task free \"Free space : 4700.0MB\""), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("data task list add 1 free \"Free space : 4476.5MB\""), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("data task tree add 1 free \"Free space : 4473.5MB\""), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("data task after layout free \"Free space : 4473.5MB\""), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("data task burn manager tree 1 list 1 rows 2"), std::string::npos) << run.output;
  // The list's file dropped on the folder that holds it: the file-exists
  // dialog names it twice; No keeps the folder's own, Yes replaces it, and
  // the folder never holds two.
  EXPECT_NE(run.output.find("data task drop again dialogs 1 then 2 name 1 no keeps 1 yes holds one 1 children 1"),
            std::string::npos)
      << run.output;
  // On a CD: 703 MB less the project's 6.5 MB (6 MB of files, 536 KB of
  // file-system overhead).
  EXPECT_NE(run.output.find("data task cd free \"Free space : 696.5MB\""), std::string::npos) << run.output;
  // 750 MB more (three files) on 703 MB CDs: two discs on the space bar.
  EXPECT_NE(run.output.find("data task span discs 2 labels Disc1 Disc2"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("closed cleanly"), std::string::npos) << run.output;
}

TEST(ProgramTest, TheStartUpSyncAddsAWatchedFolderAndADroppedFileIsImported) {
  // A data folder and a profile of its own (so that the library lies in
  // that folder), whose detection settings watch one folder of two
  // pictures.
  const fs::path data = corvala::testing::MakeTempDir("program_data");
  const fs::path config = corvala::testing::MakeTempDir("program_config");
  const fs::path media = corvala::testing::MakeTempDir("program_media");
  const fs::path userData = data / "Tervel ZUZ OdaDuv" / "RodEdu Reriro";
  fs::create_directories(userData);
  fs::create_directories(media / "watched");
  corvala::testing::CExifJpegSpec spec;
  ASSERT_TRUE(corvala::testing::WriteExifJpeg((media / "watched" / "a.jpg").string(), spec));
  spec.seed = 2;
  ASSERT_TRUE(corvala::testing::WriteExifJpeg((media / "watched" / "b.jpg").string(), spec));
  spec.seed = 3;
  ASSERT_TRUE(corvala::testing::WriteExifJpeg((media / "dropped.jpg").string(), spec));
  // A picture the excluded-media list names: the views never open it.
  const fs::path excluded = media / "excluded.jpg";
  spec.seed = 4;
  ASSERT_TRUE(corvala::testing::WriteExifJpeg(excluded.string(), spec));
  {
    std::ofstream settings(userData / "MediaDetect.cfg");
    settings << "[Main]\nTotal=1\n[Node0]\nPath=" << (media / "watched").string() << "\nStatus=2\n";
    std::ofstream list(userData / "BlackList.cfg");
    list << "[BlackName]\n0=" << excluded.string() << "\n";
  }
  const DriverRun run = RunDriver(
      CORVALA_PROGRAM_DRIVER,
      {CORVALA_PROGRAM_FOLDER, "--wait-media", "2", "--drop", QString::fromStdString((media / "dropped.jpg").string()),
       "--thumbnail", QString::fromStdString(excluded.string())},
      "offscreen",
      UserFolders(data, config));
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_EQ(run.exitCode, 0) << run.output;
  // The sync added both pictures and watching started at its end; the drop
  // added one more.
  EXPECT_NE(run.output.find("library media 2 watching 1"), std::string::npos) << run.output;
  // Its progress showed in the library's left tree pane, where the user
  // saw it, and went.
  EXPECT_NE(run.output.find("scan panel in the left tree pane 1 stand-in 0 seen by the user 1"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("scan panel gone 1"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("dropped 1"), std::string::npos) << run.output;
  // The program's host of the library's helpers: the excluded picture's
  // thumbnail is the missing-file badge, and the helpers see watching run.
  EXPECT_NE(run.output.find(" missing badge 1 watching 1 of 1"), std::string::npos)
      << run.output;
  ExpectEveryModuleShown(run.output, 3);
  // The Photo module's right pane shows the three pictures of the root.
  EXPECT_NE(run.output.find("module 0 media pane 1 items 3"), std::string::npos) << run.output;
  // The library was written in the data folder.
  EXPECT_TRUE(fs::exists(userData / "Media.hmd")) << run.output;
}

TEST(ProgramTest, TheStartUpWizardShowsOnTheFirstStartOnly) {
  const fs::path data = corvala::testing::MakeTempDir("wizard_data");
  const fs::path config = corvala::testing::MakeTempDir("wizard_config");
  const std::map<QString, QString> environment = UserFolders(data, config);
  const fs::path detectFile = data / "Tervel ZUZ OdaDuv" / "RodEdu Reriro" / "MediaDetect.cfg";
  DriverRun run = RunDriver(CORVALA_PROGRAM_DRIVER, {CORVALA_PROGRAM_FOLDER, "--wizard", "cancel"}, "offscreen",
                            environment);
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_EQ(run.exitCode, 0) << run.output;
  // A first start shows it, Recommended chosen; Cancel writes no folders.
  EXPECT_NE(run.output.find("wizard shown next \"OK\""), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("wizards shown 1"), std::string::npos) << run.output;
  EXPECT_FALSE(fs::exists(detectFile)) << run.output;
  ExpectEveryModuleShown(run.output);
  // The next start does not show it.
  run = RunDriver(CORVALA_PROGRAM_DRIVER, {CORVALA_PROGRAM_FOLDER, "--wizard", "cancel"}, "offscreen", environment);
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_NE(run.output.find("wizards shown 0"), std::string::npos) << run.output;
  ExpectEveryModuleShown(run.output);
}

// A program folder whose skin lacks the main window's package: start-up
// tells the user in a message box, kept above the splash, and the process
// ends with a failure status.
TEST(ProgramTest, AMissingSkinPackageEndsStartUpWithAMessageAndAFailureStatus) {
  const fs::path program = corvala::testing::MakeTempDir("program_without_skin");
  const fs::path built = CORVALA_PROGRAM_FOLDER;
  for (const auto& entry : fs::directory_iterator(built)) {
    if (entry.path().filename() == "UI") continue;
    fs::create_symlink(entry.path(), program / entry.path().filename());
  }
  fs::create_directories(program / "UI");
  for (const auto& entry : fs::directory_iterator(built / "UI")) {
    if (entry.path().filename() == "main_tervel.WUI") continue;
    fs::create_symlink(entry.path(), program / "UI" / entry.path().filename());
  }
  const fs::path data = corvala::testing::MakeTempDir("program_without_skin_data");
  const DriverRun run = RunDriver(CORVALA_PROGRAM_DRIVER, {QString::fromStdString(program.string())}, "offscreen",
                                  {{"XDG_DATA_HOME", QString::fromStdString(data.string())}});
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_NE(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("message box \"Tervel RodEdu Reriro\" \"An application interface error has occurred, "
                            "please re-install the application!\" on top 1"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("exit 1\n"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("ready module"), std::string::npos) << run.output;
}

// A program folder (links to the build's) whose skin package `package` is
// emptied, cut to half or replaced by noise.
enum class SkinDamage { kEmptied, kHalf, kNoise };
fs::path ProgramWithDamagedPackage(const std::string& package, SkinDamage damage) {
  const fs::path program = corvala::testing::MakeTempDir("program_damaged_skin");
  const fs::path built = CORVALA_PROGRAM_FOLDER;
  for (const auto& entry : fs::directory_iterator(built)) {
    if (entry.path().filename() == "UI") continue;
    fs::create_symlink(entry.path(), program / entry.path().filename());
  }
  fs::create_directories(program / "UI");
  for (const auto& entry : fs::directory_iterator(built / "UI")) {
    if (entry.path().filename() == package) continue;
    fs::create_symlink(entry.path(), program / "UI" / entry.path().filename());
  }
  std::vector<std::uint8_t> bytes = corvala::testing::ReadFileBytes(built / "UI" / package);
  switch (damage) {
    case SkinDamage::kEmptied: bytes.clear(); break;
    case SkinDamage::kHalf: bytes.resize(bytes.size() / 2); break;
    case SkinDamage::kNoise: {
      std::uint32_t state = 20240611;
      for (std::uint8_t& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(state >> 24);
      }
      break;
    }
  }
  std::ofstream(program / "UI" / package, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return program;
}

// A damaged skin package never ends the program by an abort. The packages
// the windows load after start-up are checked at start, as the main
// window's is, and so is the skin's colour package that start-up reads
// first: the interface error, kept above the splash, and exit status 1
// before any window shows. The task menu's package alone is left to its
// menu: the program starts, each press of Create shows the interface error
// and opens nothing, and everything else goes on to a clean close.
// One damaged package of the skin: which, how, and whether the start-up's
// check of the packages finds it (else the page that reads it does).
struct DamagedSkinCase {
  const char* name;
  const char* package;
  SkinDamage damage;
  bool startChecked;
};

class DamagedSkinProgramTest : public ::testing::TestWithParam<DamagedSkinCase> {};

// One program run a case, so that the runs go side by side (each starts
// the whole program, which a sanitized build makes slow).
TEST_P(DamagedSkinProgramTest, IsToldAsAnInterfaceErrorAndNeverAbortsTheProgram) {
  const DamagedSkinCase& test = GetParam();
  const std::string box =
      "message box \"Tervel RodEdu Reriro\" \"An application interface error has occurred, please re-install the "
      "application!\" on top ";
  const fs::path program = ProgramWithDamagedPackage(test.package, test.damage);
  const fs::path data = corvala::testing::MakeTempDir("program_damaged_skin_data");
  const DriverRun run =
      RunDriver(CORVALA_PROGRAM_DRIVER, {QString::fromStdString(program.string()), "--menu-refused", "1"}, "offscreen",
                {{"XDG_DATA_HOME", QString::fromStdString(data.string())}});
  ASSERT_TRUE(run.finished) << run.output;
  if (test.startChecked) {
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find(box + "1"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("exit 1\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("ready module"), std::string::npos) << run.output;
    return;
  }
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("ready module"), std::string::npos) << run.output;
  // Once per press, each time answered.
  std::size_t boxes = 0;
  for (std::size_t at = run.output.find(box + "0"); at != std::string::npos; at = run.output.find(box + "0", at + 1)) {
    ++boxes;
  }
  EXPECT_EQ(boxes, 2u) << run.output;
  EXPECT_NE(run.output.find("create menu refused 2 of 2"), std::string::npos) << run.output;
  // The program goes on: the data disc task runs to its Cancel, the
  // window closes cleanly.
  EXPECT_NE(run.output.find("disc task cancelled type -1 task area 1"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("closed cleanly"), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Packages, DamagedSkinProgramTest,
    ::testing::Values(DamagedSkinCase{"TaskMenuEmptied", "TaskMenu.WUI", SkinDamage::kEmptied, false},
                      DamagedSkinCase{"TaskMenuHalf", "TaskMenu.WUI", SkinDamage::kHalf, false},
                      DamagedSkinCase{"TaskMenuNoise", "TaskMenu.WUI", SkinDamage::kNoise, false},
                      DamagedSkinCase{"TaskPageEmptied", "TaskPage.WUI", SkinDamage::kEmptied, true},
                      DamagedSkinCase{"PrintHalf", "Print.WUI", SkinDamage::kHalf, true},
                      DamagedSkinCase{"CreateDvdNoise", "CreateDVD.WUI", SkinDamage::kNoise, true},
                      DamagedSkinCase{"ColoursNoise", "Colours.WUI", SkinDamage::kNoise, true}),
    [](const ::testing::TestParamInfo<DamagedSkinCase>& info) { return std::string(info.param.name); });

// ---- two instances ----------------------------------------------------------------------

// Private folders of one run: the lock and socket, the hand-over file, the
// data folder (with the trace file) and the profile.
struct InstanceFolders {
  fs::path runtime = corvala::testing::MakeTempDir("instance_run");
  fs::path tmp = corvala::testing::MakeTempDir("instance_tmp");
  fs::path data = corvala::testing::MakeTempDir("instance_data");
  fs::path config = corvala::testing::MakeTempDir("instance_config");

  QProcessEnvironment Environment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.string()));
    environment.insert("TMPDIR", QString::fromStdString(tmp.string()));
    environment.insert("XDG_DATA_HOME", QString::fromStdString(data.string()));
    environment.insert("XDG_CONFIG_HOME", QString::fromStdString(config.string()));
    environment.insert("LSAN_OPTIONS", QString("suppressions=") + CORVALA_LSAN_SUPPRESSIONS);
    return environment;
  }
  std::string Trace() const {
    std::ifstream in(data / "Tervel ZUZ OdaDuv" / "RodEdu Reriro" / "trace.txt");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

// A first instance run by the driver, waiting for `serve` second instances.
class FirstInstance {
 public:
  FirstInstance(const InstanceFolders& folders, int serve) {
    m_process.setProcessEnvironment(folders.Environment());
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(CORVALA_PROGRAM_DRIVER, {CORVALA_PROGRAM_FOLDER, "--serve", QString::number(serve)});
  }
  ~FirstInstance() {
    if (m_process.state() != QProcess::NotRunning) {
      m_process.kill();
      m_process.waitForFinished(10000);
    }
  }
  // Until the driver says it serves (its channel listens by then). The
  // bound is the other program runs' own: a start-up on a machine loaded
  // several times over takes minutes.
  bool WaitUntilServing() {
    QElapsedTimer clock;
    clock.start();
    while (m_output.find("serving") == std::string::npos) {
      if (clock.elapsed() > 180000 || m_process.state() == QProcess::NotRunning) return false;
      m_process.waitForReadyRead(200);
      m_output += m_process.readAll().toStdString();
    }
    return true;
  }
  DriverRun Finish() {
    DriverRun run;
    run.finished = program_test::WaitWhileTalking(m_process, m_output, 120000);
    run.exitCode = m_process.exitCode();
    run.output = m_output;
    return run;
  }
  const std::string& Output() const { return m_output; }
  void Kill() {
    m_process.kill();
    m_process.waitForFinished(10000);
  }

 private:
  QProcess m_process;
  std::string m_output;
};

// The program itself as a second instance with the arguments.
DriverRun RunSecondInstance(const InstanceFolders& folders, const QStringList& arguments, const QString& folder) {
  QProcess process;
  process.setProcessEnvironment(folders.Environment());
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.setWorkingDirectory(folder);
  process.start(CORVALA_PROGRAM_EXE, arguments);
  DriverRun run;
  run.finished = program_test::WaitWhileTalking(process, run.output, 180000);
  if (!run.finished) program_test::EndProcessGroup(process);
  run.exitCode = process.exitCode();
  run.output += process.readAll().toStdString();
  return run;
}

// Runs the driver until it prints `ready` (the window left to a signal),
// then sends the signal and waits for the end.
DriverRun RunDriverEndedBySignal(const QStringList& arguments, const std::map<QString, QString>& extraEnvironment,
                                 int signal, const std::string& ready, bool* normalExit) {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  for (const auto& [name, value] : extraEnvironment) environment.insert(name, value);
  environment.insert("LSAN_OPTIONS", QString("suppressions=") + CORVALA_LSAN_SUPPRESSIONS);
  process.setProcessEnvironment(environment);
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(CORVALA_PROGRAM_DRIVER, arguments);
  DriverRun run;
  QElapsedTimer clock;
  clock.start();
  while (run.output.find(ready) == std::string::npos && process.state() != QProcess::NotRunning &&
         clock.elapsed() < 120000) {
    process.waitForReadyRead(1000);
    run.output += process.readAll().toStdString();
  }
  if (run.output.find(ready) != std::string::npos) ::kill(static_cast<pid_t>(process.processId()), signal);
  run.finished = program_test::WaitWhileTalking(process, run.output, 120000);
  if (!run.finished) program_test::EndProcessGroup(process);
  run.output += process.readAll().toStdString();
  run.exitCode = process.exitCode();
  *normalExit = process.exitStatus() == QProcess::NormalExit;
  return run;
}

// The line of the output that starts with `prefix` (empty when none).
std::string OutputLine(const std::string& output, const std::string& prefix) {
  const std::size_t at = output.find(prefix);
  return at == std::string::npos ? std::string() : output.substr(at, output.find('\n', at) - at);
}

// SIGTERM and SIGINT end the program as closing its window does: what the
// session changed and only its end writes reaches the library (hidden
// marks), the profile (the slide show's picture time) and option.cfg (the
// tree's quick group-by fields), the exit status is 0, and the next start
// shows it all. SIGINT also ends a modal dialog left open over the window.
TEST(ProgramTest, SigtermAndSigintEndTheProgramAsClosingItsWindowDoes) {
  const fs::path data = corvala::testing::MakeTempDir("signal_data");
  const fs::path config = corvala::testing::MakeTempDir("signal_config");
  const fs::path media = corvala::testing::MakeTempDir("signal_media");
  corvala::testing::CExifJpegSpec spec;
  ASSERT_TRUE(corvala::testing::WriteExifJpeg((media / "kept.jpg").string(), spec));
  const std::map<QString, QString> environment = UserFolders(data, config);
  const fs::path option = data / "Tervel ZUZ OdaDuv" / "RodEdu Reriro" / "option.cfg";
  const fs::path hive = config / "Brannock" / "registry" / "HKEY_CURRENT_USER.reg";
  auto readText = [](const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  // "signal changes hidden H picture time T expand field F" as the state
  // line the next start prints.
  auto asState = [](const std::string& changes) {
    const std::string prefix = "signal changes ";
    return changes.empty() ? std::string("(none)") : "signal state media 1 " + changes.substr(prefix.size());
  };

  bool normal = false;
  DriverRun run = RunDriverEndedBySignal(
      {CORVALA_PROGRAM_FOLDER, "--end-by-signal", "1", "--drop", QString::fromStdString((media / "kept.jpg").string())},
      environment, SIGTERM, "awaiting signal", &normal);
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_TRUE(normal) << run.output;
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("signal state media 1 hidden 0 picture time 5000 expand field 7"), std::string::npos)
      << run.output;
  const std::string firstChanges = OutputLine(run.output, "signal changes ");
  EXPECT_NE(firstChanges.find("hidden 1 picture time 6000 expand field "), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("closed cleanly"), std::string::npos) << run.output;
  // The files the end writes.
  const std::string field = firstChanges.substr(firstChanges.rfind(' ') + 1);
  EXPECT_NE(readText(option).find("[ExpandFields]\nField0=" + field + "\n"), std::string::npos) << readText(option);
  EXPECT_NE(readText(hive).find("PictureTime=dword:00001770"), std::string::npos) << readText(hive);

  // The next start finds it all; SIGINT ends it with the About dialog open.
  run = RunDriverEndedBySignal({CORVALA_PROGRAM_FOLDER, "--end-by-signal", "2"}, environment, SIGINT,
                               "awaiting signal over the modal window", &normal);
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_TRUE(normal) << run.output;
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find(asState(firstChanges)), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("awaiting signal over the modal window \"About Tervel RodEdu Reriro\""), std::string::npos)
      << run.output;
  const std::string secondChanges = OutputLine(run.output, "signal changes ");
  EXPECT_NE(secondChanges.find("hidden 0 picture time 7000 expand field "), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("closed cleanly"), std::string::npos) << run.output;

  run = RunDriverEndedBySignal({CORVALA_PROGRAM_FOLDER, "--end-by-signal", "1"}, environment, SIGTERM,
                               "awaiting signal", &normal);
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_TRUE(normal) << run.output;
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find(asState(secondChanges)), std::string::npos) << run.output;
}

// A signal while the start-up wizard shows (the wizard holds the main
// window disabled in a loop of its own): the wizard is closed, then the
// window, and the profile keeps that the wizard was shown.
TEST(ProgramTest, ASignalWhileTheStartUpWizardShowsClosesItAndEndsTheProgram) {
  const fs::path data = corvala::testing::MakeTempDir("signal_wizard_data");
  const fs::path config = corvala::testing::MakeTempDir("signal_wizard_config");
  bool normal = false;
  const DriverRun run = RunDriverEndedBySignal({CORVALA_PROGRAM_FOLDER, "--wizard", "signal"}, UserFolders(data, config),
                                               SIGTERM, "awaiting signal over the wizard", &normal);
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_TRUE(normal) << run.output;
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("wizards shown 1"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("closed cleanly"), std::string::npos) << run.output;
  std::ifstream in(config / "Brannock" / "registry" / "HKEY_CURRENT_USER.reg");
  std::stringstream hive;
  hive << in.rdbuf();
  EXPECT_NE(hive.str().find("ShowWizardWhenRun=dword:00000000"), std::string::npos) << hive.str();
}

TEST(ProgramTest, ASecondInstanceHandsItsProjectFileToTheFirstAndEnds) {
  InstanceFolders folders;
  const fs::path work = corvala::testing::MakeTempDir("instance_work");
  FirstInstance first(folders, 1);
  ASSERT_TRUE(first.WaitUntilServing()) << first.Output();
  // A relative path reaches the first instance made absolute against the
  // second's folder; "-DVD" after the first argument is no switch.
  const DriverRun second =
      RunSecondInstance(folders, {"My Story.MWS", "-DVD", "/media/a.jpg"}, QString::fromStdString(work.string()));
  ASSERT_TRUE(second.finished) << second.output;
  EXPECT_EQ(second.exitCode, 0) << second.output;
  const DriverRun run = first.Finish();
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_EQ(run.exitCode, 0) << run.output;
  const std::string project = (work / "My Story.MWS").string();
  // The Capture module keeps the request pending.
  EXPECT_NE(run.output.find("second instances 1 pending project \"" + project + "\""), std::string::npos)
      << run.output;
  EXPECT_NE(folders.Trace().find("Project file requested: " + project), std::string::npos) << folders.Trace();
  // The hand-over file is the user's alone, in the user's runtime folder
  // beside the instance lock.
  EXPECT_FALSE(fs::exists(folders.tmp / "quillon.tmp"));
  const fs::path handOver = folders.runtime / "quillon.tmp";
  ASSERT_TRUE(fs::exists(handOver));
  EXPECT_EQ(fs::status(handOver).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  ExpectEveryModuleShown(run.output);
}

TEST(ProgramTest, ASecondInstanceWithMediaFilesOnlyActivatesTheFirst) {
  InstanceFolders folders;
  FirstInstance first(folders, 2);
  ASSERT_TRUE(first.WaitUntilServing()) << first.Output();
  for (const QStringList& arguments : {QStringList{"/media/a.jpg", "/media/b.png"}, QStringList{}}) {
    const DriverRun second = RunSecondInstance(folders, arguments, QString::fromStdString(folders.tmp.string()));
    ASSERT_TRUE(second.finished) << second.output;
    EXPECT_EQ(second.exitCode, 0) << second.output;
  }
  const DriverRun run = first.Finish();
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("second instances 2 pending project \"\""), std::string::npos) << run.output;
  EXPECT_EQ(folders.Trace().find("Project file requested"), std::string::npos) << folders.Trace();
  // Start-up made and loaded the album templates of the shipped files.
  EXPECT_NE(folders.Trace().find("Album templates: 4 loaded, current template 0"), std::string::npos)
      << folders.Trace();
  ExpectEveryModuleShown(run.output);
}

TEST(ProgramTest, AfterAKilledFirstInstanceTheNextStartsNormally) {
  InstanceFolders folders;
  {
    FirstInstance first(folders, 1);
    ASSERT_TRUE(first.WaitUntilServing()) << first.Output();
    first.Kill();
  }
  // The lock went with the process; the socket file it left is stale.
  QProcess process;
  process.setProcessEnvironment(folders.Environment());
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(CORVALA_PROGRAM_DRIVER, {CORVALA_PROGRAM_FOLDER});
  std::string output;
  ASSERT_TRUE(program_test::WaitWhileTalking(process, output, 120000)) << output;
  EXPECT_EQ(process.exitCode(), 0) << output;
  ExpectEveryModuleShown(output);
}

// The line of the output that starts with the prefix, without it; empty
// when there is none.
std::string LineAfter(const std::string& output, const std::string& prefix) {
  const std::size_t at = output.find(prefix);
  if (at == std::string::npos) return {};
  const std::size_t end = output.find('\n', at);
  return output.substr(at + prefix.size(), end == std::string::npos ? std::string::npos : end - at - prefix.size());
}

// A dozen pictures of distinct solid colours, named out of colour order,
// in a folder the library watches (its pictures are imported at start-up);
// `expected` gets each name's colour.
void WatchColourPictures(const fs::path& data, const fs::path& media, std::map<std::string, QColor>& expected) {
  const fs::path userData = data / "Tervel ZUZ OdaDuv" / "RodEdu Reriro";
  fs::create_directories(userData);
  fs::create_directories(media / "colours");
  const char* names[] = {"k.jpg", "c.jpg", "h.jpg", "a.jpg", "l.jpg", "e.jpg",
                         "b.jpg", "j.jpg", "f.jpg", "d.jpg", "i.jpg", "g.jpg"};
  const QColor colours[] = {QColor(220, 30, 30),  QColor(30, 200, 40),  QColor(30, 40, 220),  QColor(230, 220, 40),
                            QColor(40, 210, 220), QColor(210, 40, 200), QColor(120, 60, 20),  QColor(250, 140, 20),
                            QColor(20, 120, 90),  QColor(140, 140, 140), QColor(90, 30, 150), QColor(250, 250, 250)};
  for (int i = 0; i < 12; ++i) {
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(colours[i]);
    ASSERT_TRUE(image.save(QString::fromStdString((media / "colours" / names[i]).string()), "JPEG", 95));
    expected[names[i]] = colours[i];
  }
  std::ofstream settings(userData / "MediaDetect.cfg");
  settings << "[Main]\nTotal=1\n[Node0]\nPath=" << (media / "colours").string() << "\nStatus=2\n";
}

// A video dropped on the program opens, with a double click on its cell in
// the Video module, in the video page, which plays it: its pictures move
// and the position advances (no sound server here: the player paces by the
// clock). F2 on its cell plays it full screen; Esc ends it.
TEST(ProgramTest, AVideoOpensInTheVideoPageAndPlaysFullScreenOnF2) {
  if (!corvala::testing::HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  const fs::path data = corvala::testing::MakeTempDir("video_data");
  const fs::path config = corvala::testing::MakeTempDir("video_config");
  const fs::path media = corvala::testing::MakeTempDir("video_media");
  const fs::path video = media / "bars.mpg";
  ASSERT_EQ(corvala::testing::RunProcess(
                "/usr/bin/ffmpeg", {"-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=352x288:rate=25", "-f",
                           "lavfi", "-i", "sine=frequency=1000:sample_rate=48000", "-t", "4", "-c:v", "mpeg2video",
                           "-c:a", "mp2", "-f", "mpeg", video.string()}),
            0);
  const DriverRun run = RunDriver(CORVALA_PROGRAM_DRIVER,
                                  {CORVALA_PROGRAM_FOLDER, "--probe-video", QString::fromStdString(video.string())},
                                  "offscreen", UserFolders(data, config));
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("video media 1 cell 1"), std::string::npos) << run.output;
  const std::string line = LineAfter(run.output, "open video page 1 visible 1 position ");
  ASSERT_FALSE(line.empty()) << run.output;
  EXPECT_GE(std::stoul(line), 1200u) << run.output;
  EXPECT_NE(line.find(" moved 1 "), std::string::npos) << run.output;
  EXPECT_NE(line.find(" playing 1 "), std::string::npos) << run.output;
  const std::size_t bar = line.find(" bar ");
  ASSERT_NE(bar, std::string::npos) << run.output;
  // The bar follows the notices, which a busy machine handles later.
  EXPECT_GE(std::stoi(line.substr(bar + 5)), 400 / 25) << run.output;
  const std::size_t length = line.find(" length ");
  ASSERT_NE(length, std::string::npos) << run.output;
  EXPECT_NEAR(std::stoi(line.substr(length + 8)), 4000, 100) << run.output;
  EXPECT_NE(run.output.find("video page closed 1"), std::string::npos) << run.output;
  const std::string full = LineAfter(run.output, "video full screen 1 media 1 playing 1 position ");
  ASSERT_FALSE(full.empty()) << run.output;
  EXPECT_GE(std::stoul(full), 400u) << run.output;
  EXPECT_NE(full.find(" tool at bottom 1 loop 0"), std::string::npos) << run.output;
}

// "-DVD" with the test disc's image registered as drive "E:": the program
// opens the Capture module on the DVD category, which selects its drive,
// whose page plays the disc (its menu first); the menu's button plays title
// 1 chapter 2; a right click opens the context menu whose Pause pauses; a
// typed digit plays its chapter; the Setting button's dialog opens and
// closes (Cancel keeps the settings, OK stores the sound environment); full screen shows the DVD bar and Back restores the picture; the
// remote's disc-menu key runs the disc's root menu (title 1 from its
// start); title 1 chapter 2 chosen in the title tree plays; the Snapshot
// button's dialog takes a picture into the settings' folder; the session's
// end in full screen leaves it and stops the disc; Eject empties the
// image's drive.
TEST(ProgramTest, TheDvdStartPlaysTheDiscOfTheDvdCategory) {
  const auto& disc = corvala::testing::TestDvdDisc();
  if (!disc.Made()) GTEST_SKIP() << disc.why;
  const fs::path data = corvala::testing::MakeTempDir("dvd_data");
  const fs::path config = corvala::testing::MakeTempDir("dvd_config");
  const DriverRun run = RunDriver(
      CORVALA_PROGRAM_DRIVER,
      {CORVALA_PROGRAM_FOLDER, "--probe-dvd", QString::fromStdString(disc.iso.string()), "--", "-DVD"}, "offscreen",
      UserFolders(data, config));
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("code F6000001 under \"My DVD\" drives 1"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("dvd page visible 1 source \"E:\" menu 1"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("dvd menu button title 1 chapter 2 reached 1"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("pause chosen 1 paused 1"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("dvd typed chapter 3 reached 1"), std::string::npos) << run.output;
  const std::string dialog = LineAfter(run.output, "dvd settings dialog audio languages ");
  ASSERT_FALSE(dialog.empty()) << run.output;
  EXPECT_GT(std::stoi(dialog), 0) << run.output;
  EXPECT_TRUE(dialog.ends_with(" closed 1")) << run.output;
  EXPECT_NE(run.output.find("dvd settings cancelled environment kept 1"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("dvd settings ok environment stored 1"), std::string::npos) << run.output;
  // Full screen: the picture grows to the screen (at its top-left corner),
  // then goes back.
  const std::string full = LineAfter(run.output, "dvd full screen 1 bar 1 size ");
  ASSERT_FALSE(full.empty()) << run.output;
  int width = 0, height = 0, fromWidth = 0, fromHeight = 0;
  ASSERT_EQ(std::sscanf(full.c_str(), "%dx%d from %dx%d", &width, &height, &fromWidth, &fromHeight), 4) << full;
  EXPECT_GT(static_cast<long>(width) * height, static_cast<long>(fromWidth) * fromHeight) << full;
  EXPECT_GE(width, fromWidth) << full;
  EXPECT_GE(height, fromHeight) << full;
  EXPECT_TRUE(full.ends_with(" restored 1")) << run.output;
  EXPECT_NE(run.output.find("dvd remote menu key title 1 chapter 1 root menu ran 1"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("played title 1 chapter 2 text \"002\" reached 1"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("dvd snapshot dialog 1 saved 1 name \"DVD_\" ask again 0"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("dvd session end in full screen 1 left 1 stopped 1"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("dvd eject ejected 1 drives 1 then 0"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("closed cleanly"), std::string::npos) << run.output;
}

// Frame `n` of a video file as ffmpeg decodes it, 720 x 576 RGB32 (empty
// when ffmpeg fails).
QImage FfmpegFrameOf(const fs::path& file, int n) {
  const fs::path out = corvala::testing::MakeTempDir("frame") / "frame.rgb";
  if (corvala::testing::RunProcess("/usr/bin/ffmpeg", {"-loglevel", "error", "-y", "-i", file.string(), "-vf",
                                                        "select=eq(n\\," + std::to_string(n) + ")", "-frames:v",
                                                        "1", "-f", "rawvideo", "-pix_fmt", "bgra", out.string()}) != 0) {
    return {};
  }
  const std::vector<std::uint8_t> bytes = corvala::testing::ReadFileBytes(out);
  if (bytes.size() != 720u * 576u * 4u) return {};
  return QImage(bytes.data(), 720, 576, QImage::Format_RGB32).copy();
}

// The mean difference of the colour channels of a picture of the DVD page
// and ffmpeg's frame, both in full-range RGB.
double MeanDifferenceToFfmpeg(const QImage& shown, const QImage& ffmpeg) {
  if (shown.size() != ffmpeg.size() || shown.isNull()) return 255.0;
  double sum = 0;
  for (int y = 0; y < shown.height(); ++y) {
    for (int x = 0; x < shown.width(); ++x) {
      const QRgb a = shown.pixel(x, y);
      const QRgb b = ffmpeg.pixel(x, y);
      sum += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
    }
  }
  return sum / (3.0 * shown.width() * shown.height());
}

// The Capture module as a new user meets it on a machine without capture
// devices or CD drives, under a private sound server: both camera
// categories say that no device was found (the text painted on the pane);
// "My DVD" plays a DVD-Video folder made with `ffmpeg -target pal-dvd` and
// `dvdauthor` whose title starts with video packets without time stamps,
// chosen with "Select source": the page paints its menu with the first
// button highlighted, the mouse over the second button moves the highlight
// and a click on it plays title 1 chapter 2, the page's Play/Pause button
// pauses and plays again, and the title's pictures move on the page, each
// as ffmpeg decodes its frame, with the title's 440 Hz at the server's
// null sink; "My Audio CD" then shows the audio CD window (not the DVD
// page, whose disc stopped), saying that no CD drive was found. A cue/bin
// image named in CORVALA_DISC_IMAGES, as a user names one, is the audio CD
// window's disc, and a DVD image named there plays under "My DVD".
TEST(ProgramTest, TheCaptureModuleSaysWhatItLacksAndPlaysADvdFolderWithPictureSoundAndTheMouse) {
  const auto& disc = corvala::testing::StamplessStartDvdDisc();
  if (!disc.Made()) GTEST_SKIP() << disc.why;
  corvala::testing::CPulseDaemon daemon;
  std::string why;
  if (!daemon.Start(&why)) GTEST_SKIP() << why;
  ASSERT_TRUE(daemon.StartRecording());
  const fs::path data = corvala::testing::MakeTempDir("capture_data");
  const fs::path config = corvala::testing::MakeTempDir("capture_config");
  const DriverRun run = RunDriver(
      CORVALA_PROGRAM_DRIVER, {CORVALA_PROGRAM_FOLDER, "--probe-capture", QString::fromStdString(disc.folder.string())},
      "offscreen", UserFolders(data, config));
  daemon.StopRecording();
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_EQ(run.exitCode, 0) << run.output;
  for (const char* category : {"My Digital Camera", "My DV or WebCam"}) {
    EXPECT_NE(run.output.find(std::string("capture no device category \"") + category +
                              "\" devices 0 notice 1 text \"No device was found.\" painted 1\n"),
              std::string::npos)
        << run.output;
  }
  EXPECT_NE(run.output.find("capture dvd source chosen 1 item \"" + disc.folder.string() + "\" page 1 source \"" +
                            disc.folder.string() + "\" menu 1 painted 1\n"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("capture dvd mouse highlight 1 click title 1 chapter 2 reached 1\n"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("capture dvd play button paused 1 playing 1\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("capture audio cd category \"My Audio CD\" window 1 dvd page 0 dvd stopped 1 tracks 0 "
                            "text \"No CD drive was found.\" painted 1\n"),
            std::string::npos)
      << run.output;
  // Two pictures of the page, a second apart: each the frame ffmpeg
  // decodes at the number painted in it.
  int first = -1, second = -1, moving = 0;
  char shots[512] = {};
  ASSERT_EQ(std::sscanf(LineAfter(run.output, "capture dvd frames ").c_str(), "%d %d moving %d shots %511s", &first,
                        &second, &moving, shots),
            4)
      << run.output;
  EXPECT_EQ(moving, 1);
  const fs::path vob = disc.folder / "VIDEO_TS" / "VTS_01_1.VOB";
  std::vector<QImage> pictures;
  for (const auto& [name, number] : {std::pair{"first.png", first}, std::pair{"second.png", second}}) {
    const QImage shown =
        QImage(QString::fromStdString((fs::path(shots) / name).string())).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(shown.isNull()) << name;
    EXPECT_LT(MeanDifferenceToFfmpeg(shown, FfmpegFrameOf(vob, number)), 10.0) << name << " frame " << number;
    pictures.push_back(shown);
  }
  int changed = 0;
  for (int y = 0; y < 576; ++y) {
    for (int x = 0; x < 720; ++x) changed += qGray(pictures[0].pixel(x, y)) != qGray(pictures[1].pixel(x, y)) ? 1 : 0;
  }
  EXPECT_GT(changed, 2000) << "the pictures do not move";
  // The title's tone at the null sink, for a second and more on end.
  const sitting_tone::ToneHeard heard =
      sitting_tone::HearTone(daemon.Recorded(), 48000, corvala::testing::kStamplessToneHz);
  EXPECT_GE(heard.longestRun, 10) << "blocks " << heard.blocks << " of " << heard.soundBlocks << " with sound";

  // A user's cue/bin image and DVD image as drives: "My DVD" plays the
  // DVD's menu, "My Audio CD" lists the CD's tracks.
  const cd_test::Disc cd = cd_test::AudioDisc(3, 2);
  const fs::path cue = cd_test::WriteImage(corvala::testing::MakeTempDir("capture_cd"), "disc", cd);
  std::map<QString, QString> environment = UserFolders(data, config);
  const auto& dvd = corvala::testing::TestDvdDisc();
  environment["CORVALA_DISC_IMAGES"] =
      QString::fromStdString(cue.string() + (dvd.Made() ? ":" + dvd.iso.string() : std::string()));
  const DriverRun withImage =
      RunDriver(CORVALA_PROGRAM_DRIVER, {CORVALA_PROGRAM_FOLDER, "--probe-capture", "-"}, "offscreen", environment);
  ASSERT_TRUE(withImage.finished) << withImage.output;
  EXPECT_EQ(withImage.exitCode, 0) << withImage.output;
  if (dvd.Made()) {
    EXPECT_NE(withImage.output.find("capture dvd drives 1 source kind 0 menu 1 painted 1\n"), std::string::npos)
        << withImage.output;
  }
  EXPECT_NE(withImage.output.find("capture audio cd category \"My Audio CD\" window 1 dvd page 0 dvd stopped 1 tracks 3 "
                                  "text \"\""),
            std::string::npos)
      << withImage.output;
}

// The driver with `arguments` under a virtual X server of `screen` (as
// "1600x1000x24") with the jwm window manager: jwm starts, the driver runs
// once jwm manages windows (asked at most 100 times), then jwm ends with
// the driver's status kept. Empty `run.output` and a skip reason in `why`
// when xvfb-run, jwm or xprop is missing.
DriverRun RunUnderWindowManager(const QString& screen, const QStringList& arguments, const fs::path& data,
                                const fs::path& config, std::string* why) {
  const QString xvfbRun = QStandardPaths::findExecutable("xvfb-run");
  if (xvfbRun.isEmpty()) {
    *why = "xvfb-run is not installed (scripts/packages.txt lists xvfb)";
    return {};
  }
  if (QStandardPaths::findExecutable("jwm").isEmpty() || QStandardPaths::findExecutable("xprop").isEmpty()) {
    *why = "jwm or xprop is not installed (scripts/packages.txt lists jwm and x11-utils)";
    return {};
  }
  const QString script = QStringLiteral(
      "jwm & wm=$!; "
      "for i in $(seq 1 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; "
      "sleep 0.1; done; \"$@\"; status=$?; kill $wm; exit $status");
  QStringList all{"-a", "-s", "-screen 0 " + screen, "/bin/sh", "-c", script, "sh", CORVALA_PROGRAM_DRIVER,
                  CORVALA_PROGRAM_FOLDER};
  all += arguments;
  return RunDriver(xvfbRun, all, "xcb", UserFolders(data, config));
}

// The same road under a virtual X server with a window manager, where a
// user looks at a screen: "My DVD" > "Select source" > the folder plays,
// and the pixels the X server shows over the page's picture (the root
// window's, as XGetImage reads them, not the window's own painting) are
// the menu with its highlighted button once the main window was raised (as
// a window manager raises it on a click) and before anything else looked
// at the window, then the title's frame as ffmpeg decodes it at the number
// painted there. (The picture's window is a top-level window: it went below
// the main window, and the screen stayed black while the window painted
// every picture.) The title pane opened over the picture follows the page
// on the screen as the picture does.
TEST(ProgramTest, UnderAVirtualXServerTheDvdPageShowsTheTitleOnTheScreen) {
  const auto& disc = corvala::testing::StamplessStartDvdDisc();
  if (!disc.Made()) GTEST_SKIP() << disc.why;
  const fs::path data = corvala::testing::MakeTempDir("xcapture_data");
  const fs::path config = corvala::testing::MakeTempDir("xcapture_config");
  std::string why;
  const DriverRun run = RunUnderWindowManager(
      "1280x800x24", {"--probe-capture", QString::fromStdString(disc.folder.string())}, data, config, &why);
  if (!why.empty()) GTEST_SKIP() << why;
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("capture dvd screen menu 1\n"), std::string::npos) << run.output;
  int first = -1, second = -1, moving = 0;
  char shots[512] = {};
  ASSERT_EQ(std::sscanf(LineAfter(run.output, "capture dvd frames ").c_str(), "%d %d moving %d shots %511s", &first,
                        &second, &moving, shots),
            4)
      << run.output;
  int number = -1;
  ASSERT_EQ(std::sscanf(LineAfter(run.output, "capture dvd screen frame ").c_str(), "%d", &number), 1) << run.output;
  ASSERT_GE(number, 0) << "the screen shows no frame of the title over the page's picture\n" << run.output;
  const QImage screen =
      QImage(QString::fromStdString((fs::path(shots) / "screen.png").string())).convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(screen.isNull());
  EXPECT_LT(MeanDifferenceToFfmpeg(screen, FfmpegFrameOf(disc.folder / "VIDEO_TS" / "VTS_01_1.VOB", number)), 12.0)
      << "frame " << number;
  // The title pane opened over the picture is on the screen in its place,
  // moves with the main window and leaves the screen while the main window
  // is minimised or another module shows.
  EXPECT_NE(run.output.find("capture dvd title pane on screen 1 moved 1 minimised gone 1 restored 1 other module gone 1 "
                            "back closed 1\n"),
            std::string::npos)
      << run.output;
}

// Under a window manager, as users run the program: the menu's dialogs and
// a box of the program's title over the main window, each once the manager
// has framed it. A dialog keeps one size (the manager offers no handle to
// stretch it, so no band shows below its controls) and the file dialog
// stays free to size; the frame is as deep below as beside; every client
// area is painted; the box is wide enough for its title beside the frame's
// buttons.
TEST(ProgramTest, UnderAWindowManagerDialogsKeepAFixedFramePaintedWholeAndBoxesTheirTitle) {
  const fs::path data = corvala::testing::MakeTempDir("frames_data");
  const fs::path config = corvala::testing::MakeTempDir("frames_config");
  std::string why;
  const DriverRun run = RunUnderWindowManager("1600x1000x24", {"--probe-frames", "1"}, data, config, &why);
  if (!why.empty()) GTEST_SKIP() << why;
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_EQ(run.exitCode, 0) << run.output;
  const struct {
    const char* name;
    int fixed;
  } dialogs[] = {{"scan", 1}, {"options", 1}, {"import", 0}, {"box", 1}};
  for (const auto& dialog : dialogs) {
    SCOPED_TRACE(dialog.name);
    int left = -1, top = -1, right = -1, bottom = -1, fixed = -1, width = 0, height = 0, black = -1;
    ASSERT_EQ(std::sscanf(LineAfter(run.output, std::string("dialog ") + dialog.name + " frame ").c_str(),
                          "%d %d %d %d fixed %d size %d %d black %d%%", &left, &top, &right, &bottom, &fixed, &width,
                          &height, &black),
              8)
        << run.output;
    EXPECT_GT(top, 0) << "the window manager never framed the dialog\n" << run.output;
    EXPECT_EQ(bottom, left) << run.output;
    EXPECT_EQ(fixed, dialog.fixed) << run.output;
    EXPECT_LT(black, 5) << run.output;
  }
  int advance = 0, width = 0;
  ASSERT_EQ(std::sscanf(LineAfter(run.output, "dialog box title \"Tervel RodEdu Reriro\" advance ").c_str(),
                        "%d width %d", &advance, &width),
            2)
      << run.output;
  EXPECT_GE(width, advance + 100) << run.output;
  EXPECT_EQ(run.output.find("failed"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("closed cleanly"), std::string::npos) << run.output;
}

// A WAV dropped on the program plays, with a double click on its cell in the
// Music module, in the music bar at the bottom of the media pane: its tone
// reaches the private sound server's monitor and the bar's seek slider
// advances; the Photo module closes the bar.
TEST(ProgramTest, AMusicFilePlaysInTheMusicBarAndItsToneReachesTheSoundServer) {
  if (!corvala::testing::HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  corvala::testing::CPulseDaemon daemon;
  std::string why;
  if (!daemon.Start(&why)) GTEST_SKIP() << why;
  ASSERT_TRUE(daemon.StartRecording());
  const fs::path data = corvala::testing::MakeTempDir("music_data");
  const fs::path config = corvala::testing::MakeTempDir("music_config");
  const fs::path media = corvala::testing::MakeTempDir("music_media");
  const fs::path music = media / "tone.wav";
  ASSERT_EQ(corvala::testing::RunProcess("/usr/bin/ffmpeg", {"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                                              "sine=frequency=1000:sample_rate=48000:duration=4",
                                                              "-ac", "2", music.string()}),
            0);
  const DriverRun run = RunDriver(CORVALA_PROGRAM_DRIVER,
                                  {CORVALA_PROGRAM_FOLDER, "--probe-music", QString::fromStdString(music.string())},
                                  "offscreen", UserFolders(data, config));
  daemon.StopRecording();
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("music bar 1 visible 1 below view 1"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("music media 1 cell 1"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("music bar open 1 playing 1 step "), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("music bar keys pause 1 play 1 session stop 1"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("music bar closed 1"), std::string::npos) << run.output;
  // The tone: in every loud 10 ms window of the left channel the sign
  // changes about twice a millisecond (1 kHz at 48 kHz).
  const std::vector<std::int16_t> recorded = daemon.Recorded();
  constexpr std::size_t kWindow = 480;
  std::size_t loudWindows = 0;
  std::size_t crossings = 0;
  for (std::size_t start = 0; (start + kWindow) * 2 <= recorded.size(); start += kWindow) {
    int peak = 0;
    for (std::size_t i = start; i < start + kWindow; ++i) peak = std::max(peak, std::abs(int{recorded[i * 2]}));
    if (peak < 2000) continue;
    ++loudWindows;
    for (std::size_t i = start + 1; i < start + kWindow; ++i) {
      if ((recorded[i * 2] < 0) != (recorded[(i - 1) * 2] < 0)) ++crossings;
    }
  }
  ASSERT_GT(loudWindows, 10u) << "less than 0.1 s of sound reached the monitor";
  const double perMs = static_cast<double>(crossings) / (static_cast<double>(loudWindows) * 10.0);
  EXPECT_NEAR(perMs, 2.0, 0.3);
}

// A storyboard project named on the command line opens in the DVD video
// task: the driver first imports two pictures and a video and saves them as
// a project (last imported first, a text card after the first clip); with
// one picture's file gone, the next start shows the task's collection view
// with the other two clips in storyboard order and puts the project first
// in the recent list. A damaged project file tells the user and changes
// nothing.
TEST(ProgramTest, AProjectFileOnTheCommandLineOpensInTheDvdVideoTask) {
  if (!corvala::testing::HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  const fs::path data = corvala::testing::MakeTempDir("story_data");
  const fs::path config = corvala::testing::MakeTempDir("story_config");
  const fs::path media = corvala::testing::MakeTempDir("story_media");
  for (const char* name : {"first.jpg", "second.jpg"}) {
    ASSERT_EQ(corvala::testing::RunProcess("/usr/bin/ffmpeg", {"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                                               "testsrc=size=320x240:rate=1", "-frames:v", "1",
                                                               (media / name).string()}),
              0);
  }
  const fs::path video = media / "third.mpg";
  ASSERT_EQ(corvala::testing::RunProcess(
                "/usr/bin/ffmpeg", {"-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=352x288:rate=25", "-f",
                                    "lavfi", "-i", "sine=frequency=1000:sample_rate=48000", "-t", "3", "-c:v",
                                    "mpeg2video", "-c:a", "mp2", "-f", "mpeg", video.string()}),
            0);
  const fs::path project = media / "My Story.mws";
  const DriverRun saved = RunDriver(
      CORVALA_PROGRAM_DRIVER,
      {CORVALA_PROGRAM_FOLDER, "--drop", QString::fromStdString((media / "first.jpg").string()), "--drop",
       QString::fromStdString((media / "second.jpg").string()), "--drop", QString::fromStdString(video.string()),
       "--save-story", QString::fromStdString(project.string())},
      "offscreen", UserFolders(data, config));
  ASSERT_TRUE(saved.finished) << saved.output;
  ASSERT_EQ(saved.exitCode, 0) << saved.output;
  // Three clips and the card, the video (imported last) first.
  const std::string ids = LineAfter(saved.output, "story saved 1 clips 4 ids ");
  std::istringstream words(ids);
  int videoId = -1, secondId = -1, firstId = -1;
  ASSERT_TRUE(words >> videoId >> secondId >> firstId) << saved.output;

  fs::remove(media / "second.jpg");
  const DriverRun opened = RunDriver(
      CORVALA_PROGRAM_DRIVER, {CORVALA_PROGRAM_FOLDER, "--probe-story", "1", "--", QString::fromStdString(project.string())},
      "offscreen", UserFolders(data, config));
  ASSERT_TRUE(opened.finished) << opened.output;
  EXPECT_EQ(opened.exitCode, 0) << opened.output;
  // The video, the card and the first picture stay; the view shows the
  // video and the picture in that order.
  EXPECT_NE(opened.output.find("story task 36 container 1 view 1 clips 3 ids " + std::to_string(videoId) + " " +
                               std::to_string(firstId) + "\n"),
            std::string::npos)
      << opened.output;
  EXPECT_NE(opened.output.find("story recent \"" + project.string() + "\""), std::string::npos) << opened.output;
  EXPECT_EQ(opened.output.find("Fail to open current project file!"), std::string::npos) << opened.output;
  EXPECT_NE(opened.output.find("story task cancelled type -1"), std::string::npos) << opened.output;

  // A damaged file: the user is told, the task shows no clips and the
  // recent list keeps the last project.
  const fs::path damaged = media / "damaged.mws";
  {
    std::ofstream out(damaged, std::ios::binary);
    out << std::string("KESP\x01\x01\x00", 7) << std::string(600, '\0');
  }
  const DriverRun refused = RunDriver(
      CORVALA_PROGRAM_DRIVER, {CORVALA_PROGRAM_FOLDER, "--probe-story", "1", "--", QString::fromStdString(damaged.string())},
      "offscreen", UserFolders(data, config));
  ASSERT_TRUE(refused.finished) << refused.output;
  EXPECT_EQ(refused.exitCode, 0) << refused.output;
  EXPECT_NE(refused.output.find("\"Fail to open current project file!\""), std::string::npos) << refused.output;
  EXPECT_NE(refused.output.find("story task 36 container 1 view 1 clips 0 ids\n"), std::string::npos) << refused.output;
  EXPECT_NE(refused.output.find("story recent \"" + project.string() + "\""), std::string::npos) << refused.output;
}

std::string ToolOutput(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    while (fgets(buffer, sizeof(buffer), pipe)) out += buffer;
    pclose(pipe);
  }
  return out;
}

// The contact sheet the driver printed: pdfinfo's page count and title,
// then pdftoppm at 50 dpi: the A4 page's printable area (600-dpi pixels
// 83 .. 83 + 4792 across, 83 .. 83 + 6851 down) holds the cells at the
// fractions the driver told.
void ExpectContactSheetPdf(const std::string& pdf, const std::string& output,
                           const std::map<std::string, QColor>& expected) {
  const std::string info = ToolOutput("pdfinfo '" + pdf + "' 2>/dev/null");
  const auto field = [&](const std::string& name) {
    const std::size_t at = info.find(name + ":");
    if (at == std::string::npos) return std::string();
    const std::size_t start = info.find_first_not_of(' ', at + name.size() + 1);
    return info.substr(start, info.find('\n', start) - start);
  };
  EXPECT_EQ(field("Pages"), "1") << info;
  EXPECT_EQ(field("Title"), "Print : Printing") << info;
  const std::string stem = (fs::path(pdf).parent_path() / "page").string();
  ToolOutput("pdftoppm -r 50 -png '" + pdf + "' '" + stem + "'");
  QImage page(QString::fromStdString(stem + "-1.png"));
  ASSERT_FALSE(page.isNull()) << output;
  const auto at = [&](double fx, double fy) {
    return page.pixelColor(static_cast<int>((83 + fx * 4792) / 12), static_cast<int>((83 + fy * 6851) / 12));
  };
  std::istringstream lines(output);
  std::string line;
  int cells = 0;
  while (std::getline(lines, line)) {
    char name[256] = {};
    double fx = 0, fy = 0;
    if (std::sscanf(line.c_str(), "print cell %255s at %lf %lf", name, &fx, &fy) == 3) {
      ASSERT_EQ(expected.count(name), 1u) << line;
      const QColor want = expected.at(name);
      const QColor got = at(fx, fy);
      EXPECT_NEAR(got.red(), want.red(), 40) << line;
      EXPECT_NEAR(got.green(), want.green(), 40) << line;
      EXPECT_NEAR(got.blue(), want.blue(), 40) << line;
      ++cells;
    } else if (std::sscanf(line.c_str(), "print gap at %lf %lf", &fx, &fy) == 2) {
      EXPECT_GT(at(fx, fy).lightness(), 245) << line;
    }
  }
  EXPECT_EQ(cells, 3) << output;
}

// The DVD video task's movie editor: pictures added to the collection, OK
// shows the editor with them as clips, its tabs shown, a transition dropped
// on the strip, "Fade" double-clicked and a title added from the tabs, the
// preview plays for a moment, Save Project writes the file chosen in the dialog, Next opens one page
// (shown again by a later Next), Back returns to the collection view and
// OK shows the same editor on the tab left, Cancel ends the task. The
// saved file opened from the command line gives the task the same clips,
// transitions and title.
TEST(ProgramTest, TheDvdVideoTaskOpensTheMovieEditor) {
  const fs::path data = corvala::testing::MakeTempDir("editor_data");
  const fs::path config = corvala::testing::MakeTempDir("editor_config");
  std::map<std::string, QColor> expected;
  ASSERT_NO_FATAL_FAILURE(WatchColourPictures(data, corvala::testing::MakeTempDir("editor_media"), expected));
  const fs::path story = corvala::testing::MakeTempDir("editor_story") / "movie.mws";
  // The output step writes the disc image and the movie file here.
  const fs::path documents = corvala::testing::MakeTempDir("editor_documents");
  std::map<QString, QString> environment = UserFolders(data, config);
  environment["XDG_DOCUMENTS_DIR"] = QString::fromStdString(documents.string());
  const DriverRun run = RunDriver(CORVALA_PROGRAM_DRIVER,
                                  {CORVALA_PROGRAM_FOLDER, "--wait-media", "12", "--task", "36", "--story-file",
                                   QString::fromStdString(story.string())},
                                  "offscreen", environment);
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_EQ(run.exitCode, 0) << run.output;
  const std::string shown = LineAfter(run.output, "story editor shown ");
  int visible = 0, clips = -1, stripClips = -1, next = 0, tab = -1;
  ASSERT_EQ(std::sscanf(shown.c_str(), "%d clips %d strip clips %d next %d tab %d", &visible, &clips, &stripClips,
                        &next, &tab),
            5)
      << run.output;
  EXPECT_EQ(visible, 1);
  EXPECT_GE(clips, 1);
  EXPECT_EQ(stripClips, clips);
  EXPECT_EQ(next, 1);
  EXPECT_EQ(tab, 0);
  {
    // The strip shows the first clip's picture in its cell.
    std::istringstream words(LineAfter(run.output, "story editor first clip "));
    std::string name, word;
    int r = -1, g = -1, b = -1;
    words >> name >> word >> r >> g >> b;
    ASSERT_EQ(expected.count(name), 1u) << run.output;
    EXPECT_NEAR(r, expected[name].red(), 12) << run.output;
    EXPECT_NEAR(g, expected[name].green(), 12) << run.output;
    EXPECT_NEAR(b, expected[name].blue(), 12) << run.output;
  }
  // Each of the five tabs shown by its command; "Fade" put between all the
  // clips from the transition tab with Repeat.
  EXPECT_NE(run.output.find("story editor tabs shown 5"), std::string::npos) << run.output;
  {
    int repeat = 0, transitions = -1, fades = -1, transitionClips = -1, after = -1;
    ASSERT_EQ(std::sscanf(LineAfter(run.output, "story editor repeat ").c_str(),
                          "%d transitions %d fades %d clips %d repeat after %d", &repeat, &transitions, &fades,
                          &transitionClips, &after),
              5)
        << run.output;
    EXPECT_EQ(repeat, 1);
    EXPECT_EQ(transitionClips, clips);
    // The show is built with one before each clip and one after the last.
    EXPECT_EQ(transitions, clips + 1) << run.output;
    EXPECT_EQ(fades, transitions);
    EXPECT_EQ(after, 0);
  }
  {
    // A transition list dropped through the strip's drop target on the left
    // half of the first clip goes before it; "Fade" double-clicked in the
    // transition tab goes before the play position's clip; the title typed
    // in the title tab is added to that clip.
    unsigned long entered = 0;
    int dropped = -1;
    ASSERT_EQ(std::sscanf(LineAfter(run.output, "story editor drop entered ").c_str(), "%lu type %d", &entered,
                          &dropped),
              2)
        << run.output;
    EXPECT_EQ(entered, 2u) << "a move";
    EXPECT_EQ(dropped, 7) << run.output;
    int item = -1, played = -1, type = -1;
    ASSERT_EQ(std::sscanf(LineAfter(run.output, "story editor fade double-clicked ").c_str(), "item %d clip %d type %d",
                          &item, &played, &type),
              3)
        << run.output;
    EXPECT_EQ(item, 20);
    EXPECT_GE(played, 0);
    EXPECT_LT(played, clips);
    EXPECT_EQ(type, 20) << run.output;
    EXPECT_EQ(LineAfter(run.output, "story editor title added clip "),
              std::to_string(played) + " text \"Program title\"")
        << run.output;
    EXPECT_NE(LineAfter(run.output, "story editor edits ").find("titles 1 title \"Program title\""), std::string::npos)
        << run.output;
  }
  EXPECT_NE(run.output.find("story editor played state 0"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("story editor saved 1"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("story editor next pages 2 current 1"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("story output page themes 3 templates 2 preview 720x480 shown 1"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("story output theme 1 preview 1"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("story output theme shown 1"), std::string::npos) << run.output;
  // Output to the disc image writer: the movie rendered, authored and
  // written as "<Documents>/My CD.iso" holding the DVD-Video folder; then
  // BurnToHD renders an MPEG file that ffprobe reads.
  EXPECT_NE(run.output.find("story output recorders 1 image writer 0 kind 1"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("story output disc boxes 1 last Burning complete."), std::string::npos) << run.output;
  const fs::path image = documents / "My CD.iso";
  EXPECT_TRUE(fs::exists(image)) << run.output;
  const fs::path movie = documents / "Story movie.mpg";
  EXPECT_NE(run.output.find("story output file boxes 1 last Encoding Complete. path " + movie.string() + " exists 1"),
            std::string::npos)
      << run.output;
  if (corvala::testing::HaveTool("isoinfo") && fs::exists(image)) {
    FILE* listing = popen(("isoinfo -l -i '" + image.string() + "'").c_str(), "r");
    ASSERT_NE(listing, nullptr);
    std::string files;
    char row[512];
    while (std::fgets(row, sizeof row, listing) != nullptr) files += row;
    pclose(listing);
    EXPECT_NE(files.find("VIDEO_TS"), std::string::npos) << files;
  }
  if (corvala::testing::HaveTool("ffprobe") && fs::exists(movie)) {
    FILE* pipe = popen(("ffprobe -v error -show_entries stream=codec_name -of default=nw=1 '" + movie.string() + "'")
                           .c_str(),
                       "r");
    ASSERT_NE(pipe, nullptr);
    std::string probed;
    char row[256];
    while (std::fgets(row, sizeof row, pipe) != nullptr) probed += row;
    pclose(pipe);
    EXPECT_NE(probed.find("codec_name=mpeg2video"), std::string::npos) << probed;
    EXPECT_NE(probed.find("codec_name=mp2"), std::string::npos) << probed;
  }
  EXPECT_NE(run.output.find("story output back current 0 editor 1"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("story editor next again pages 2 same 1"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("story editor back current -1 container 1 view clips " + std::to_string(clips)),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("story editor again same 1 shown 1 tab 1 clips " + std::to_string(clips)),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("story editor cancelled type -1 pages 0 clips 0"), std::string::npos) << run.output;
  ASSERT_TRUE(fs::exists(story));

  // The saved project from the command line: the task with the same clips.
  const DriverRun opened = RunDriver(
      CORVALA_PROGRAM_DRIVER, {CORVALA_PROGRAM_FOLDER, "--probe-story", "1", "--", QString::fromStdString(story.string())},
      "offscreen", UserFolders(data, config));
  ASSERT_TRUE(opened.finished) << opened.output;
  EXPECT_EQ(opened.exitCode, 0) << opened.output;
  EXPECT_NE(opened.output.find("story task 36 container 1 view 1 clips " + std::to_string(clips) + " ids"),
            std::string::npos)
      << opened.output;
  // With the transitions and the title the editor left.
  const std::string edits = LineAfter(run.output, "story editor edits ");
  EXPECT_FALSE(edits.empty()) << run.output;
  EXPECT_EQ(LineAfter(opened.output, "story reopened "), edits) << opened.output;
}

// The movie editor's Export to File: the task's pictures (a movie of a few
// seconds), OK, ExportFile answered as a PAL VCD into the test's folder; the render ends
// with "Encoding Complete.", the file is shown in the file manager and is
// an MPEG-1 program of CIF pictures as long as the movie.
TEST(ProgramTest, TheMovieEditorExportsTheMovieToAFile) {
  const fs::path data = corvala::testing::MakeTempDir("export_data");
  const fs::path config = corvala::testing::MakeTempDir("export_config");
  std::map<std::string, QColor> expected;
  ASSERT_NO_FATAL_FAILURE(WatchColourPictures(data, corvala::testing::MakeTempDir("export_media"), expected));
  // No extension typed: the dialog appends ".mpg".
  const fs::path typed = corvala::testing::MakeTempDir("export_movie") / "movie";
  const fs::path file = typed.string() + ".mpg";
  const DriverRun run = RunDriver(CORVALA_PROGRAM_DRIVER,
                                  {CORVALA_PROGRAM_FOLDER, "--wait-media", "12", "--task", "36", "--export-file",
                                   QString::fromStdString(typed.string())},
                                  "offscreen", UserFolders(data, config));
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_EQ(run.exitCode, 0) << run.output;
  int clips = 0, length = 0, button = 0;
  ASSERT_EQ(std::sscanf(LineAfter(run.output, "story export clips ").c_str(), "%d length %d button %d", &clips,
                        &length, &button),
            3)
      << run.output;
  EXPECT_GE(clips, 1);
  EXPECT_GT(length, 0);
  EXPECT_LE(length, 30000);
  EXPECT_EQ(button, 1);
  EXPECT_NE(run.output.find("story export dialog size " + [&] {
              char text[32];
              std::snprintf(text, sizeof text, "%.2f MB", length / 1000.0 * 169 / 1024.0);
              return std::string(text);
            }() + " capacity 670 MB"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("story export answered 1 boxes 1 last Encoding Complete. shown " + file.string() +
                            " exists 1"),
            std::string::npos)
      << run.output;
  ASSERT_TRUE(fs::exists(file)) << run.output;
  if (!corvala::testing::HaveTool("ffprobe")) GTEST_SKIP() << "ffprobe is not installed";
  FILE* pipe = popen(("ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height "
                      "-show_entries format=duration,format_name -of default=nw=1 '" + file.string() + "'").c_str(),
                     "r");
  ASSERT_NE(pipe, nullptr);
  std::string probed;
  char line[256];
  while (std::fgets(line, sizeof line, pipe) != nullptr) probed += line;
  pclose(pipe);
  EXPECT_NE(probed.find("codec_name=mpeg1video"), std::string::npos) << probed;
  EXPECT_NE(probed.find("width=352"), std::string::npos) << probed;
  EXPECT_NE(probed.find("height=288"), std::string::npos) << probed;
  EXPECT_NE(probed.find("format_name=mpeg"), std::string::npos) << probed;
  const std::size_t at = probed.find("duration=");
  ASSERT_NE(at, std::string::npos) << probed;
  EXPECT_NEAR(std::atof(probed.c_str() + at + 9), length / 1000.0, 0.5) << probed;
}

TEST(ProgramTest, ThePhotoModuleShowsTheLibrarysPicturesSortsThemAndShowsTheDetailView) {
  const fs::path data = corvala::testing::MakeTempDir("pane_data");
  const fs::path config = corvala::testing::MakeTempDir("pane_config");
  std::map<std::string, QColor> expected;
  ASSERT_NO_FATAL_FAILURE(WatchColourPictures(data, corvala::testing::MakeTempDir("pane_media"), expected));
  const std::string pdf = (corvala::testing::MakeTempDir("print_pdf") / "contact.pdf").string();
  const DriverRun run = RunDriver(CORVALA_PROGRAM_DRIVER,
                                  {CORVALA_PROGRAM_FOLDER, "--wait-media", "12", "--probe-pane", "1", "--task", "64",
                                   "--print-pdf", QString::fromStdString(pdf)},
                                  "offscreen", UserFolders(data, config));
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("module 0 media pane 1 items 12"), std::string::npos) << run.output;

  // Every visible cell's centre shows its own picture's colour.
  std::istringstream lines(run.output);
  std::string line;
  int probed = 0;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string word, name;
    int r = -1, g = -1, b = -1;
    if (!(words >> word) || word != "cell") continue;
    words >> name >> word >> r >> g >> b;
    ASSERT_EQ(expected.count(name), 1u) << line;
    const QColor want = expected[name];
    EXPECT_NEAR(r, want.red(), 10) << line;
    EXPECT_NEAR(g, want.green(), 10) << line;
    EXPECT_NEAR(b, want.blue(), 10) << line;
    ++probed;
  }
  EXPECT_GE(probed, 6) << run.output;

  const std::string nodeOrder = LineAfter(run.output, "pane layout 0 names ");
  EXPECT_EQ(nodeOrder.size(), 12u * 6 - 1) << run.output;
  // Sort By FileName: flat, in name order, in the sorted layout.
  EXPECT_EQ(LineAfter(run.output, "sorted layout 101 flat 1 names "),
            "a.jpg,b.jpg,c.jpg,d.jpg,e.jpg,f.jpg,g.jpg,h.jpg,i.jpg,j.jpg,k.jpg,l.jpg")
      << run.output;
  // Sort By Group: the node's order again, grouped, in layout 0.
  EXPECT_EQ(LineAfter(run.output, "grouped layout 0 flat 0 names "), nodeOrder) << run.output;
  // The detail view shows its header; a click on its first column sorts.
  EXPECT_NE(run.output.find("detail layout 4 header visible 1 columns 4"), std::string::npos) << run.output;
  EXPECT_EQ(LineAfter(run.output, "column sorted names "),
            "l.jpg,k.jpg,j.jpg,i.jpg,h.jpg,g.jpg,f.jpg,e.jpg,d.jpg,c.jpg,b.jpg,a.jpg")
      << run.output;
  // The search panel opens above the view in picture mode; a dropped picture
  // finds itself first; a text search finds the one file named so; Close
  // returns the tree to its node.
  EXPECT_NE(run.output.find("search panel mode 1 visible 1 view below 1"), std::string::npos) << run.output;
  const std::string picture = LineAfter(run.output, "picture search answer 2 dropped 2 source 1 picture ");
  ASSERT_GT(picture.size(), 5u) << run.output;
  const std::string dropped = picture.substr(0, picture.find(' '));
  EXPECT_EQ(picture, dropped + " first hit " + dropped) << run.output;
  EXPECT_NE(run.output.find("text search \"b.jpg\" source 1 names b.jpg\n"), std::string::npos) << run.output;
  // The text box stays in the panel through the left pane's Tag and Album
  // clicks.
  for (const char* mode : {"Tag", "Album"}) {
    const std::string line = LineAfter(run.output, std::string("search after ") + mode + " panel 1 box 1 width ");
    EXPECT_NE(line.find(" mode 0 view below 1"), std::string::npos) << mode << run.output;
    EXPECT_GT(std::atoi(line.c_str()), 100) << mode << run.output;
  }
  EXPECT_NE(run.output.find("search closed panel 0 source 0"), std::string::npos) << run.output;
  // Clicks in the running program: a click, Shift-click 3 from anchor 1,
  // Ctrl-click 2 (unmarked, anchor kept), Ctrl+A with every visible
  // picture framed.
  EXPECT_NE(run.output.find("select click 1 anchor 1"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("select shift 1,2,3 anchor 1"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("select ctrl 1,3 anchor 1"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("select all 0,1,2,3,4,5,6,7,8,9,10,11"), std::string::npos) << run.output;
  const std::string frames = LineAfter(run.output, "select frames ");
  int framed = -1, cells = -1;
  ASSERT_EQ(std::sscanf(frames.c_str(), "%d of %d", &framed, &cells), 2) << run.output;
  EXPECT_GE(cells, 4) << run.output;
  EXPECT_EQ(framed, cells) << run.output;
  // One picture of the watched folder deleted through the delete dialog:
  // refused while its file would stay (the next sync would bring it back
  // without its tags), then deleted with its file.
  EXPECT_NE(run.output.find("delete prompt You have selected 1 media file, would you like to delete this file from "
                            "Tervel RodEdu Reriro?"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("delete refused \"Failed to delete since you are in the process of deleting Media files "
                            "in monitored folder, you can only delete them when you check on 'Also delete from hard "
                            "disc'.\" items 12 file kept 1"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("delete answered 1 items 11 file kept 0"), std::string::npos) << run.output;
  // A double click on a picture opens the picture preview page: the
  // picture shows large in its own colour, its neighbours in the strip;
  // Next shows the next picture; Back returns to the library view, Enter
  // opens the page again and the current module's button closes it.
  EXPECT_NE(run.output.find("open picture page 1 visible 1 strip 11"), std::string::npos) << run.output;
  for (const char* step : {"open picture shows ", "next picture step 1 shows "}) {
    std::istringstream words(LineAfter(run.output, step));
    std::string name, word;
    int r = -1, g = -1, b = -1;
    words >> name >> word >> r >> g >> b;
    ASSERT_EQ(expected.count(name), 1u) << step << run.output;
    EXPECT_NEAR(r, expected[name].red(), 10) << step << run.output;
    EXPECT_NEAR(g, expected[name].green(), 10) << step << run.output;
    EXPECT_NEAR(b, expected[name].blue(), 10) << step << run.output;
  }
  EXPECT_NE(LineAfter(run.output, "open picture shows ").substr(0, 5),
            LineAfter(run.output, "next picture step 1 shows ").substr(0, 5))
      << run.output;
  // Full Screen on the page and F2 in the library view show the picture
  // over the screen with the tool window; Esc returns, the page at the same
  // picture, and no modal loop is left running.
  // F2 starts a full-screen slide show that moves the strip on; Esc
  // returns with no modal loop left running.
  EXPECT_NE(run.output.find("f2 slide show 1 tool 1 advanced 1 loop 0"), std::string::npos) << run.output;
  for (const char* step : {"full screen view 1 tool 1 shows "}) {
    const std::string line = LineAfter(run.output, step);
    std::istringstream words(line);
    std::string name, word;
    int r = -1, g = -1, b = -1;
    words >> name >> word >> r >> g >> b;
    ASSERT_EQ(expected.count(name), 1u) << step << run.output;
    EXPECT_NEAR(r, expected[name].red(), 10) << step << run.output;
    EXPECT_NEAR(g, expected[name].green(), 10) << step << run.output;
    EXPECT_NEAR(b, expected[name].blue(), 10) << step << run.output;
    EXPECT_NE(line.find(" loop 0"), std::string::npos) << step << run.output;
  }
  EXPECT_EQ(LineAfter(run.output, "full screen view 1 tool 1 shows ").substr(0, 5),
            LineAfter(run.output, "next picture step 1 shows ").substr(0, 5))
      << run.output;
  EXPECT_NE(run.output.find(" back in the page 1 step 1 loop 0"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("open picture closed 1 by back view visible 1"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("open picture again 1 closed by the module button 1"), std::string::npos) << run.output;
  // Edit on the picture page opens the picture editor on the same
  // picture; the Negative effect applied shows the negative on the canvas;
  // OK with the "_fixed" choice writes it beside the picture (which stays
  // as it was) and moves the entry there; back in the library view its
  // cell shows the negative.
  EXPECT_NE(run.output.find("edit picture page 1 same media 1"), std::string::npos) << run.output;
  {
    std::istringstream words(LineAfter(run.output, "edit picture shows "));
    std::string name, word;
    int r = -1, g = -1, b = -1;
    words >> name >> word >> r >> g >> b;
    ASSERT_EQ(expected.count(name), 1u) << run.output;
    const QColor colour = expected[name];
    EXPECT_NEAR(r, colour.red(), 10) << run.output;
    EXPECT_NEAR(g, colour.green(), 10) << run.output;
    EXPECT_NEAR(b, colour.blue(), 10) << run.output;
    // Later steps meet the saved picture under its new name.
    expected[name.substr(0, name.rfind('.')) + "_fixed.jpg"] =
        QColor(255 - colour.red(), 255 - colour.green(), 255 - colour.blue());
    for (const char* step : {"edit picture negative ", "edit picture cell ", "edit picture thumbnail "}) {
      std::istringstream negative(LineAfter(run.output, step));
      word.clear();
      r = g = b = -1;
      negative >> word >> r >> g >> b;
      EXPECT_EQ(word, "rgb") << step << run.output;
      EXPECT_NEAR(r, 255 - colour.red(), 12) << step << run.output;
      EXPECT_NEAR(g, 255 - colour.green(), 12) << step << run.output;
      EXPECT_NEAR(b, 255 - colour.blue(), 12) << step << run.output;
    }
  }
  EXPECT_NE(LineAfter(run.output, "edit picture negative ").find(" pending 0"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("edit picture saved 1 fixed file 1 entry moved 1 original unchanged 1 records +0"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("edit picture copy answered 2 file 1 media 1 records +1 shown 1"), std::string::npos)
      << run.output;
  // Application commands sent to the frame reach the editor: a step to a
  // neighbouring picture and back, then Back.
  EXPECT_NE(run.output.find("edit picture frame commands step 1 return 1"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("edit picture closed 1 by back view visible 1"), std::string::npos) << run.output;
  // Properties of a picture through the view's command: the sheet with its
  // four pages; a caption typed and OK reaches the library.
  EXPECT_NE(run.output.find("properties title \"Media Properties\" pages 4 name "), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("properties answered 1 caption \"Seen in the test\""), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("properties closed focus on the view 1"), std::string::npos) << run.output;
  // The reconnect dialog of the frame lists a picture; Cancel marks it
  // missing (link state 1).
  EXPECT_NE(run.output.find("reconnect answered 1 listed 1 state 1"), std::string::npos) << run.output;
  // The print task: the collection container in the task area's place,
  // the pane's selected picture added with Add File and drawn by the collection
  // view, then the task area back with its height.
  EXPECT_NE(run.output.find("task 64 container 1 title \"Print\" view 1"), std::string::npos) << run.output;
  {
    std::istringstream words(LineAfter(run.output, "task added "));
    int added = 0, r = -1, g = -1, b = -1;
    std::string first, word;
    words >> added >> word >> first >> word >> r >> g >> b;
    EXPECT_EQ(added, 1) << run.output;
    ASSERT_EQ(expected.count(first), 1u) << run.output;
    EXPECT_NEAR(r, expected[first].red(), 10) << run.output;
    EXPECT_NEAR(g, expected[first].green(), 10) << run.output;
    EXPECT_NEAR(b, expected[first].blue(), 10) << run.output;
  }
  // The pane's picture dragged from the library's view (which lets its
  // files be copied) and dropped on the collection view is added.
  EXPECT_NE(run.output.find("task drop allowed 1 answers 2 added 1"), std::string::npos) << run.output;
  // The print task's OK opens the print window over the three pictures of
  // the collection (Single: a page each); as a contact sheet on the PDF
  // printer they make one page of the file, titled with the job's name,
  // each cell in its picture's colour and white between them.
  EXPECT_NE(run.output.find("print window shown 1 mode 2 pictures 1 pages 3"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("print contact pages 1 printer \"Print to PDF\" written 1"), std::string::npos)
      << run.output;
  // Art album mode shows the album's page list view over the pictures.
  const std::string album = LineAfter(run.output, "print art album mode 0 view 1 visible 1 pages ");
  ASSERT_FALSE(album.empty()) << run.output;
  EXPECT_GE(std::stoi(album), 1) << run.output;
  EXPECT_NE(run.output.find("print cancelled type -1 collection 0"), std::string::npos) << run.output;
  ExpectContactSheetPdf(pdf, run.output, expected);
  EXPECT_NE(run.output.find("task ended type -1 task area 1 height kept 1 container 0"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("closed cleanly"), std::string::npos) << run.output;
}

TEST(ProgramTest, ATagAttachedWithTheTagStripShowsItsIconIsFoundListedAndGroupsThePictures) {
  const fs::path data = corvala::testing::MakeTempDir("tag_data");
  const fs::path config = corvala::testing::MakeTempDir("tag_config");
  const fs::path media = corvala::testing::MakeTempDir("tag_media");
  const fs::path userData = data / "Tervel ZUZ OdaDuv" / "RodEdu Reriro";
  fs::create_directories(userData);
  fs::create_directories(media / "shots");
  for (int i = 0; i < 6; ++i) {
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(QColor(40 * i, 200 - 30 * i, 90));
    const fs::path path = media / "shots" / ("shot" + std::to_string(i) + ".jpg");
    ASSERT_TRUE(image.save(QString::fromStdString(path.string()), "JPEG", 95));
  }
  {
    std::ofstream settings(userData / "MediaDetect.cfg");
    settings << "[Main]\nTotal=1\n[Node0]\nPath=" << (media / "shots").string() << "\nStatus=2\n";
  }
  const DriverRun run =
      RunDriver(CORVALA_PROGRAM_DRIVER, {CORVALA_PROGRAM_FOLDER, "--wait-media", "6", "--probe-tags", "1"}, "offscreen",
                UserFolders(data, config));
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_EQ(run.exitCode, 0) << run.output;
  // The new tag under People, attached to the two selected pictures with
  // the strip's Attach button.
  EXPECT_NE(run.output.find("tag added 1 item 1"), std::string::npos) << run.output;
  const std::string attach = LineAfter(run.output, "tag attach enabled 1 tagged ");
  const std::size_t of = attach.find(" of ");
  ASSERT_NE(of, std::string::npos) << run.output;
  const std::string tagged = attach.substr(0, of);
  EXPECT_EQ(tagged, attach.substr(of + 4)) << run.output;
  EXPECT_EQ(std::count(tagged.begin(), tagged.end(), ','), 1) << run.output;
  // Its icon on the two tagged thumbnails and on no other.
  EXPECT_NE(run.output.find("tag icons on 2 of 2 tagged cells, 0 of 4 others"), std::string::npos) << run.output;
  // A text search for it and a double click on it both list the two.
  EXPECT_EQ(LineAfter(run.output, "tag text search source 1 names "), tagged) << run.output;
  EXPECT_EQ(LineAfter(run.output, "tag double click source 1 names "), tagged) << run.output;
  // Categorized by People, the two form the tag's group.
  const std::string groups = LineAfter(run.output, "tag people groups ");
  EXPECT_NE(groups.find("Zebra(2)"), std::string::npos) << run.output;
  EXPECT_NE(groups.find("Others(4)"), std::string::npos) << run.output;
  // Tag mode again: the tag still checked filters the right pane again.
  EXPECT_EQ(LineAfter(run.output, "tag mode again source 1 names "), tagged) << run.output;
  EXPECT_EQ(run.output.find("failed"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("closed cleanly"), std::string::npos) << run.output;

  // The next start, the tag-icon setting off as a new user has it: both
  // tagged pictures bear the icon in both thumbnail layouts before the tag
  // tree is shown; then "Show All Tag Icons" is turned on.
  const DriverRun next =
      RunDriver(CORVALA_PROGRAM_DRIVER, {CORVALA_PROGRAM_FOLDER, "--wait-media", "6", "--probe-tag-icons", "1"},
                "offscreen", UserFolders(data, config));
  ASSERT_TRUE(next.finished) << next.output;
  EXPECT_EQ(next.exitCode, 0) << next.output;
  for (const char* layout : {"0", "1"}) {
    EXPECT_NE(next.output.find(std::string("start tag icons setting 0 layout ") + layout +
                               " on 2 of 2 tagged pictures listed of 2\n"),
              std::string::npos)
        << next.output;
  }
  EXPECT_NE(next.output.find("start tag icons turned on setting 1\n"), std::string::npos) << next.output;
}

// What the keys probe printed, checked: the clicked thumbnail holds the
// keyboard (the window layer's focus, Qt's focus widget and the focus
// ring's page), Right and Left move the view's selection and not the
// tree's, Ctrl+R turns the w x h picture file clockwise and its record with
// it, Ctrl+L turns it back, and Delete asks; answered "delete", the media
// leaves the library with its file.
void ExpectThumbnailKeys(const std::string& output, const std::string& answer, int w, int h) {
  int clicked = -1, anchor = -2, focus = 0, qt = 0, ring = 0;
  char selected[64] = {};
  ASSERT_EQ(std::sscanf(LineAfter(output, "keys click item ").c_str(), "%d selected %63s anchor %d focus view %d qt %d ring %d",
                        &clicked, selected, &anchor, &focus, &qt, &ring),
            6)
      << output;
  EXPECT_EQ(selected, std::to_string(clicked)) << output;
  EXPECT_EQ(anchor, clicked) << output;
  EXPECT_EQ(focus, 1) << output;
  EXPECT_EQ(qt, 1) << output;
  EXPECT_EQ(ring, 1) << output;
  const std::string next = std::to_string(clicked + 1);
  EXPECT_EQ(LineAfter(output, "keys right selected "), next + " expected " + next + " tree kept 1") << output;
  const std::string size = std::to_string(w) + "x" + std::to_string(h);
  const std::string turned = std::to_string(h) + "x" + std::to_string(w);
  EXPECT_EQ(LineAfter(output, "keys ctrl+r file "),
            size + " to " + turned + " clockwise 1 record " + size + " to " + turned)
      << output;
  EXPECT_EQ(LineAfter(output, "keys ctrl+l file "), size + " back 1 record " + size + " selected " + next) << output;
  const std::string back = std::to_string(clicked);
  EXPECT_EQ(LineAfter(output, "keys left selected "), back + " expected " + back) << output;
  const std::string deleted = LineAfter(output, "keys delete asked ");
  EXPECT_NE(deleted.find("\"You have selected 1 media file, would you like to delete this file from Tervel RodEdu "
                         "Reriro?\" answer " + answer + " "),
            std::string::npos)
      << output;
  const int items = std::atoi(LineAfter(output, " answer " + answer + " items ").c_str());
  const std::string kept = answer == "delete" ? " to " + std::to_string(items - 1) + " in library 0 file kept 0"
                                              : " to " + std::to_string(items) + " in library 1 file kept 1";
  EXPECT_NE(deleted.find(" items " + std::to_string(items) + kept), std::string::npos) << output;
  EXPECT_EQ(output.find("failed"), std::string::npos) << output;
}

// Six pictures of four flat quadrants (each turn tells itself apart) in a
// folder the library watches.
void WatchQuadrantPictures(const fs::path& data, const fs::path& media, int w, int h) {
  const fs::path userData = data / "Tervel ZUZ OdaDuv" / "RodEdu Reriro";
  fs::create_directories(userData);
  fs::create_directories(media);
  for (int i = 0; i < 6; ++i) {
    corvala::testing::CExifJpegSpec spec;
    spec.width = w;
    spec.height = h;
    spec.quadrants = true;
    spec.seed = static_cast<std::uint32_t>(i + 1);
    ASSERT_TRUE(corvala::testing::WriteExifJpeg((media / ("quad" + std::to_string(i) + ".jpg")).string(), spec));
  }
  std::ofstream settings(userData / "MediaDetect.cfg");
  settings << "[Main]\nTotal=1\n[Node0]\nPath=" << media.string() << "\nStatus=2\n";
}

// A click on a thumbnail gives the view the keys, offscreen and under a
// virtual X server without a window manager: the clicks and keys are
// handed to the main window as the window system hands them over.
TEST(ProgramTest, AClickedThumbnailTakesTheKeysThatMoveTurnAndDeleteItsPictures) {
  const QString xvfbRun = QStandardPaths::findExecutable("xvfb-run");
  for (const QString& platform : {QString("offscreen"), QString("xcb")}) {
    if (platform == "xcb" && xvfbRun.isEmpty()) {
      std::printf("xvfb-run is not installed: the keys were walked offscreen only\n");
      continue;
    }
    SCOPED_TRACE(platform.toStdString());
    const fs::path data = corvala::testing::MakeTempDir("keys_data");
    const fs::path config = corvala::testing::MakeTempDir("keys_config");
    ASSERT_NO_FATAL_FAILURE(WatchQuadrantPictures(data, corvala::testing::MakeTempDir("keys_media"), 320, 240));
    const QStringList driver{CORVALA_PROGRAM_FOLDER, "--wait-media", "6", "--probe-keys", "delete"};
    const DriverRun run =
        platform == "xcb"
            ? RunDriver(xvfbRun, QStringList{"-a", "-s", "-screen 0 1280x800x24", CORVALA_PROGRAM_DRIVER} + driver,
                        "xcb", UserFolders(data, config))
            : RunDriver(CORVALA_PROGRAM_DRIVER, driver, "offscreen", UserFolders(data, config));
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    ExpectThumbnailKeys(run.output, "delete", 320, 240);
    EXPECT_NE(run.output.find("closed cleanly"), std::string::npos) << run.output;
  }
}

// Under a virtual X server, on a first start: the start-up wizard is on
// the screen, painted, as soon as it runs (never a black window).
TEST(ProgramTest, UnderAVirtualXServerTheStartUpWizardIsPaintedWhenItShows) {
  const QString xvfbRun = QStandardPaths::findExecutable("xvfb-run");
  if (xvfbRun.isEmpty()) GTEST_SKIP() << "xvfb-run is not installed (scripts/packages.txt lists xvfb)";
  const fs::path data = corvala::testing::MakeTempDir("xvfb_wizard_data");
  const fs::path config = corvala::testing::MakeTempDir("xvfb_wizard_config");
  const DriverRun run = RunDriver(xvfbRun,
                                  {"-a", "-s", "-screen 0 1280x800x24", CORVALA_PROGRAM_DRIVER, CORVALA_PROGRAM_FOLDER,
                                   "--wizard", "cancel"},
                                  "xcb",
                                  UserFolders(data, config));
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("wizards shown 1"), std::string::npos) << run.output;
  const std::string black = LineAfter(run.output, "wizard first paint black ");
  ASSERT_FALSE(black.empty()) << run.output;
  EXPECT_LT(std::atoi(black.c_str()), 5) << run.output;
}

TEST(ProgramTest, UnderAVirtualXServerFullScreenCoversTheScreenWithThePicture) {
  const QString xvfbRun = QStandardPaths::findExecutable("xvfb-run");
  if (xvfbRun.isEmpty()) GTEST_SKIP() << "xvfb-run is not installed (scripts/packages.txt lists xvfb)";
  const fs::path data = corvala::testing::MakeTempDir("xvfb_full_data");
  const fs::path config = corvala::testing::MakeTempDir("xvfb_full_config");
  std::map<std::string, QColor> expected;
  ASSERT_NO_FATAL_FAILURE(WatchColourPictures(data, corvala::testing::MakeTempDir("xvfb_full_media"), expected));
  const DriverRun run = RunDriver(xvfbRun,
                                  {"-a", "-s", "-screen 0 1280x800x24", CORVALA_PROGRAM_DRIVER, CORVALA_PROGRAM_FOLDER,
                                   "--wait-media", "12", "--probe-full-screen", "1"},
                                  "xcb", UserFolders(data, config));
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_EQ(run.exitCode, 0) << run.output;
  // "NAME rgb R G B screen W x H rgb R G B tool L T R B loop N": the
  // screen's middle shows the picture; the tool window spans the screen's
  // bottom; Esc ended the presentation's loop.
  std::istringstream words(LineAfter(run.output, "on the screen full screen shows "));
  std::string name, word;
  int r = -1, g = -1, b = -1, width = -1, height = -1, sr = -1, sg = -1, sb = -1;
  long left = -1, top = -1, right = -1, bottom = -1;
  int loop = -1;
  words >> name >> word >> r >> g >> b >> word >> width >> word >> height >> word >> sr >> sg >> sb >> word >> left >>
      top >> right >> bottom >> word >> loop;
  ASSERT_EQ(expected.count(name), 1u) << run.output;
  EXPECT_EQ(width, 1280) << run.output;
  EXPECT_EQ(height, 800) << run.output;
  EXPECT_NEAR(sr, expected[name].red(), 10) << run.output;
  EXPECT_NEAR(sg, expected[name].green(), 10) << run.output;
  EXPECT_NEAR(sb, expected[name].blue(), 10) << run.output;
  EXPECT_EQ(left, 0) << run.output;
  EXPECT_EQ(right, 1280) << run.output;
  EXPECT_EQ(bottom, 800) << run.output;
  EXPECT_EQ(bottom - top, 64) << run.output;
  EXPECT_EQ(loop, 0) << run.output;
}

// Every page of the program as the X server shows it, at the main window's
// default (maximised) size and at the smallest it allows: no never-painted
// block, no control of a skinned page reaching past what can be seen of the
// page or lying under another control. The grabs stay in the build's
// tests/page-grabs for a reviewer.
TEST(ProgramTest, UnderAVirtualXServerEveryPageIsDrawnWholeAtTheDefaultAndTheSmallestSize) {
  const QString xvfbRun = QStandardPaths::findExecutable("xvfb-run");
  if (xvfbRun.isEmpty()) GTEST_SKIP() << "xvfb-run is not installed (scripts/packages.txt lists xvfb)";
  const fs::path data = corvala::testing::MakeTempDir("pages_data");
  const fs::path config = corvala::testing::MakeTempDir("pages_config");
  const fs::path grabs = CORVALA_PAGE_GRABS;
  std::error_code error;
  fs::remove_all(grabs, error);
  const cd_test::Disc disc = cd_test::AudioDisc(3, 1);
  const fs::path cue = cd_test::WriteImage(corvala::testing::MakeTempDir("pages_disc"), "disc", disc);
  const DriverRun run = RunDriver(xvfbRun,
                                  {"-a", "-s", "-screen 0 1600x1000x24", CORVALA_PROGRAM_DRIVER, CORVALA_PROGRAM_FOLDER,
                                   "--cd-image", QString::fromStdString(cue.string()), "--probe-pages",
                                   QString::fromStdString(grabs.string())},
                                  "xcb", UserFolders(data, config));
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("pages smallest frame 800 x 600\n"), std::string::npos) << run.output;
  std::istringstream lines(run.output);
  std::string line;
  int views = 0;
  std::set<std::string> pages;
  while (std::getline(lines, line)) {
    if (line.rfind("pages view ", 0) != 0) continue;
    std::istringstream words(line.substr(11));
    std::string size, page, word, file, cutNames, coveredNames;
    int black = -1, x = 0, y = 0, buttons = 0, hidden = 0;
    std::size_t cut = 0, covered = 0;
    words >> size >> page >> word >> file >> word >> black >> word >> x >> y >> word >> cut >> cutNames >> word >>
        covered >> coveredNames >> word >> buttons >> word >> hidden;
    ASSERT_FALSE(words.fail()) << line;
    ++views;
    pages.insert(page);
    EXPECT_TRUE(fs::exists(file)) << line;
    EXPECT_LT(black, 16) << line;
    EXPECT_EQ(cut, 0u) << line;
    EXPECT_EQ(covered, 0u) << line;
  }
  // Seven modules and five device pages at each size.
  EXPECT_EQ(views, 24) << run.output;
  for (const char* page : {"photo", "video", "music", "documents", "data", "internet", "capture", "capture-webcam",
                           "capture-dv", "capture-tv", "capture-audiocd", "capture-dvd"}) {
    EXPECT_EQ(pages.count(page), 1u) << page << "\n" << run.output;
  }
  EXPECT_NE(run.output.find("pages walked 24\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("closed cleanly"), std::string::npos) << run.output;
}

// Rectangles the driver wrote beside its screenshot, in screen coordinates.
std::map<std::string, QRect> ReadRects(const std::string& path) {
  std::map<std::string, QRect> rects;
  std::ifstream in(path);
  std::string name;
  int l, t, r, b;
  while (in >> name >> l >> t >> r >> b) rects[name] = QRect(QPoint(l, t), QPoint(r - 1, b - 1));
  return rects;
}

// Share of the pixels of the rectangle that pass the test.
template <class Test>
double Share(const QImage& image, const QRect& rect, Test test) {
  const QRect inside = rect.intersected(image.rect());
  if (inside.isEmpty()) return 0;
  long hits = 0;
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    for (int x = inside.left(); x <= inside.right(); ++x) hits += test(QColor(image.pixel(x, y))) ? 1 : 0;
  }
  return static_cast<double>(hits) / (static_cast<double>(inside.width()) * inside.height());
}

bool Dark(const QColor& c) { return c.lightness() < 70; }
bool Light(const QColor& c) { return c.lightness() > 200; }
// The signs of the module buttons: light or coloured pixels.
bool Sign(const QColor& c) { return c.lightness() > 120 || (c.hslSaturation() > 90 && c.lightness() > 60); }

TEST(ProgramTest, UnderAVirtualXServerTheScreenshotShowsTheFrame) {
  const QString xvfbRun = QStandardPaths::findExecutable("xvfb-run");
  if (xvfbRun.isEmpty()) GTEST_SKIP() << "xvfb-run is not installed (scripts/packages.txt lists xvfb)";
  const char* tmp = std::getenv("TMPDIR");
  const std::string shot = (fs::path(tmp ? tmp : "/tmp") / "corvala_frame_shot.png").string();
  fs::remove(shot);
  const DriverRun run = RunDriver(xvfbRun,
                            {"-a", "-s", "-screen 0 1280x800x24", CORVALA_PROGRAM_DRIVER, CORVALA_PROGRAM_FOLDER,
                             "--screenshot", QString::fromStdString(shot), "--probe-dialogs", "1"},
                            "xcb");
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_EQ(run.exitCode, 0) << run.output;
  ExpectEveryModuleShown(run.output);
  ExpectSkinnedDialogsOverTheFrame(run.output);

  QImage image(QString::fromStdString(shot));
  ASSERT_FALSE(image.isNull()) << run.output;
  EXPECT_EQ(image.width(), 1280);
  EXPECT_EQ(image.height(), 800);
  const std::map<std::string, QRect> rects = ReadRects(shot + ".txt");
  ASSERT_EQ(rects.count("frame"), 1u);
  const QRect frame = rects.at("frame");
  EXPECT_GE(frame.width(), 800);
  EXPECT_GE(frame.height(), 600);

  // The title band is dark; the window's top-left corner is cut round, so
  // the screen behind shows there (Xvfb's root is black or its weave, never
  // the title band's colour).
  const QRect title(frame.left() + 40, frame.top() + 4, 200, 20);
  EXPECT_GT(Share(image, title, Dark), 0.9);
  const QColor band(image.pixel(frame.left() + 40, frame.top() + 2));
  const QColor corner(image.pixel(frame.left(), frame.top()));
  EXPECT_NE(corner.rgb(), band.rgb());

  // The close button: a light cross on the dark band.
  ASSERT_EQ(rects.count("close"), 1u);
  EXPECT_GT(Share(image, rects.at("close"), Light), 0.02);
  EXPECT_GT(Share(image, rects.at("close"), Dark), 0.5);

  // The menu bar: dark with white texts.
  ASSERT_EQ(rects.count("menubar"), 1u);
  EXPECT_GT(Share(image, rects.at("menubar"), Dark), 0.6);
  EXPECT_GT(Share(image, rects.at("menubar"), Light), 0.01);

  // Maximised: the whole screen (no window manager keeps a panel).
  EXPECT_EQ(frame, QRect(0, 0, 1280, 800));

  // The module buttons: seven in a row, each with its sign; the
  // checked one (Photo, the last switch) on a light face, the others dark.
  for (int command = 500; command <= 506; ++command) {
    const std::string name = "button" + std::to_string(command);
    ASSERT_EQ(rects.count(name), 1u) << name;
    const QRect button = rects.at(name);
    EXPECT_GT(Share(image, button, Sign), 0.03) << name;
    if (command == 500) {
      EXPECT_GT(Share(image, button, Light), 0.5) << name;
    } else {
      EXPECT_GT(Share(image, button, Dark), 0.5) << name;
    }
  }
  EXPECT_LT(rects.at("button500").left(), rects.at("button501").left());

  // The view tool bar at the top-right corner of the media pane, each of
  // its buttons with its picture (glyph pixels darker than the light face,
  // grey on a disabled button; not blank, not black); the pane's strip
  // beside it is painted (no black).
  ASSERT_EQ(rects.count("toolbar"), 1u);
  const QRect bar = rects.at("toolbar");
  EXPECT_GE(bar.right(), rects.at("container").right() - 4);
  for (const char* name : {"Search", "Edit", "SelectAll", "Layout", "Sort", "Delete", "ZoomIn", "ZoomOut"}) {
    const std::string key = std::string("tool") + name;
    ASSERT_EQ(rects.count(key), 1u) << key;
    const QRect button = rects.at(key);
    const auto glyph = [](const QColor& c) { return c.lightness() < 200; };
    EXPECT_GT(Share(image, button.adjusted(3, 3, -3, -3), glyph), 0.04) << key;
    EXPECT_GT(Share(image, button, Light), 0.4) << key;
  }
  const auto black = [](const QColor& c) { return c.lightness() < 16; };
  ASSERT_EQ(rects.count("tree"), 1u);
  const int paneLeft = rects.at("tree").right() + 8;
  EXPECT_LT(Share(image, QRect(paneLeft, bar.top(), rects.at("container").right() - paneLeft, bar.height()), black),
            0.01);
  // Resting on the Search button, the pointer brings up its tool tip.
  EXPECT_NE(run.output.find("tool tip \"Search\" shown 1"), std::string::npos) << run.output;
  // The Utility button keeps its place at the task area's right edge
  // (after the disc task, which built the buttons again).
  ASSERT_EQ(rects.count("utility"), 1u);
  ASSERT_EQ(rects.count("taskarea"), 1u);
  EXPECT_GE(rects.at("utility").right(), rects.at("taskarea").right() - 12);
  EXPECT_LE(rects.at("utility").right(), rects.at("taskarea").right());

  // The module container and the task area: light pages.
  ASSERT_EQ(rects.count("container"), 1u);
  ASSERT_EQ(rects.count("taskarea"), 1u);
  EXPECT_GT(Share(image, rects.at("container"), Light), 0.8);
  EXPECT_GT(Share(image, rects.at("taskarea"), Light), 0.8);

  // The Photo module's left tree: white, with the root's row at the top,
  // selected (its caption on the selection's blue).
  ASSERT_EQ(rects.count("tree"), 1u);
  const QRect tree = rects.at("tree");
  EXPECT_GT(tree.width(), 150);
  EXPECT_GT(Share(image, tree, Light), 0.9);
  const auto selectionBlue = [](const QColor& c) {
    return std::abs(c.red() - 8) < 12 && std::abs(c.green() - 77) < 12 && std::abs(c.blue() - 132) < 12;
  };
  EXPECT_GT(Share(image, QRect(tree.left(), tree.top(), tree.width(), 24), selectionBlue), 0.05);
}

}  // namespace
