// The whole program used as a user uses it in one sitting, in a private
// home: a first start whose library takes a folder of camera pictures,
// PNG and TIFF pictures, videos, music and damaged files; browsing, the
// picture page, full screen, editing, a contact sheet printed to PDF, a
// video played, a folder of music and documents imported through the
// import dialog, the Music module's cells and seek bar; a movie made of the
// pictures and exported; and the next
// start finding the library and the settings as they were left. The
// sitting's later steps follow on a library of their own: the TV window,
// discs written, the export tasks and web albums, and downloads from the
// Internet module.
//
// The fixture is small (a few dozen media of VGA size) so that the suite
// stays quick; scripts/soak runs the same steps with many large pictures,
// and builds with the address sanitizer repeat them three times.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/frame/tests/driver_wait.h"
#include "app/frame/tests/program_music_sitting.h"
#include "app/frame/tests/program_road_checks.h"
#include "app/frame/tests/program_tone_check.h"
#include "components/authoring/tests/dvd_readback.h"
#include "internet/download/tests/loopback_servers.h"
#include "storyboard/render/tests/movie_frames.h"
#include "library/tests/exif_jpeg_maker.h"
#include "testing/devices/private_sane_config.h"
#include "testing/pulse_daemon.h"
#include "testing/scoped_env.h"
#include "testing/test_support.h"

namespace {

// The MPEG-2 clip the video page plays and takes a snapshot of.
constexpr const char* kSnapshotClipLength = "6";
constexpr double kSnapshotClipSeconds = 6.0;

namespace fs = std::filesystem;

struct SittingRun {
  int exitCode = -1;
  bool finished = false;
  std::string output;
};

// A private home: HOME and the data and configuration folders inside it.
struct SittingHome {
  fs::path home;
  fs::path data;
  fs::path config;
  fs::path media;
  fs::path userData;
};

SittingHome MakeSittingHome() {
  SittingHome folders;
  folders.home = corvala::testing::MakeTempDir("sitting_home");
  folders.data = folders.home / ".local" / "share";
  folders.config = folders.home / ".config";
  folders.media = folders.home / "Pictures" / "sitting";
  folders.userData = folders.data / "Tervel ZUZ OdaDuv" / "RodEdu Reriro";
  fs::create_directories(folders.media);
  fs::create_directories(folders.userData);
  fs::create_directories(folders.config);
  fs::create_directories(folders.home / "tmp");
  return folders;
}

// A start of the program in the home, offscreen or (`underX`) on a virtual
// X server of its own, with `extra` added to its environment.
SittingRun RunSitting(const SittingHome& folders, const QStringList& arguments, int quietMs = 240000,
                      const road_checks::Environment& extra = {}, bool underX = false) {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_QPA_PLATFORM", underX ? "xcb" : "offscreen");
  environment.insert("HOME", QString::fromStdString(folders.home.string()));
  environment.insert("XDG_DATA_HOME", QString::fromStdString(folders.data.string()));
  environment.insert("XDG_CONFIG_HOME", QString::fromStdString(folders.config.string()));
  // The disc work folder (the settings' temporary folder) is the home's own,
  // not shared with other runs on the machine.
  environment.insert("TMPDIR", QString::fromStdString((folders.home / "tmp").string()));
  environment.insert("LSAN_OPTIONS", QString("suppressions=") + CORVALA_LSAN_SUPPRESSIONS);
  for (const auto& [name, value] : extra) environment.insert(name, value);
  process.setProcessEnvironment(environment);
  process.setProcessChannelMode(QProcess::MergedChannels);
  QStringList all{CORVALA_PROGRAM_FOLDER};
  all += arguments;
  program_test::LeadOwnProcessGroup(process);
  if (underX) {
    all.prepend(CORVALA_PROGRAM_DRIVER);
    all = QStringList{"-a", "-s", "-screen 0 1280x800x24"} + all;
    process.start(QStandardPaths::findExecutable("xvfb-run"), all);
  } else {
    process.start(CORVALA_PROGRAM_DRIVER, all);
  }
  SittingRun run;
  run.finished = program_test::WaitWhileTalking(process, run.output, quietMs);
  if (!run.finished) program_test::EndProcessGroup(process);
  run.exitCode = process.exitCode();
  return run;
}

std::string SittingLineAfter(const std::string& output, const std::string& prefix) {
  const std::size_t at = output.find(prefix);
  if (at == std::string::npos) return {};
  const std::size_t end = output.find('\n', at);
  return output.substr(at + prefix.size(), end == std::string::npos ? std::string::npos : end - at - prefix.size());
}

std::string SittingToolOutput(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    while (fgets(buffer, sizeof(buffer), pipe)) out += buffer;
    pclose(pipe);
  }
  return out;
}

bool Ffmpeg(const std::vector<std::string>& arguments) {
  std::vector<std::string> all{"-loglevel", "error", "-y"};
  all.insert(all.end(), arguments.begin(), arguments.end());
  return corvala::testing::RunProcess("/usr/bin/ffmpeg", all) == 0;
}

// What the folder holds, by kind.
struct SittingFixture {
  int pictures = 0;
  int cameraPictures = 0;
  // The day of July 2004 that camera picture i was taken on.
  static int CameraDay(int i) { return 1 + i % 28; }
  int videos = 0;
  // The folder scan takes the pictures and videos of its table of
  // extensions, which names no music; music comes in by a drop.
  std::vector<fs::path> musicFiles;
  // No media item serves MP4 files: the scan passes them over and the
  // library never holds them.
  int passedOver = 0;
  std::vector<fs::path> videoFiles;
  // One camera picture (a quarter of the way into them, away from those the
  // other steps delete, edit and turn) was taken on its side: Exif
  // Orientation 6 over four flat quadrants as stored
  // (program_pictures_probe.h).
  static int TurnedIndex(int cameraPictures) { return cameraPictures / 4; }
  fs::path turnedPicture;
  // Music and documents beside the watched folder, which the import dialog
  // takes as a folder.
  music_sitting::ImportFolder imported;
};

// Camera pictures (Exif make, model and dates a day apart), PNG and TIFF
// pictures, five videos (an MPEG-2 program stream, an H.264 MP4, an AVI, a
// WMV and a QuickTime movie), five music tones of 12 s (WAV, MP3 and WMA),
// and damaged files: a cut JPEG, an AVI of noise and an empty PNG.
bool WriteSittingFixture(const fs::path& folder, int cameraPictures, int width, int height, SittingFixture* fixture) {
  for (int i = 0; i < cameraPictures; ++i) {
    corvala::testing::CExifJpegSpec spec;
    spec.width = width;
    spec.height = height;
    spec.seed = static_cast<std::uint32_t>(i + 1);
    spec.scene = true;
    char date[32];
    std::snprintf(date, sizeof date, "2004:07:%02d 10:%02d:30", SittingFixture::CameraDay(i), i % 60);
    spec.dateTaken = date;
    char name[32];
    std::snprintf(name, sizeof name, "IMG_%04d.jpg", i + 1);
    if (i == SittingFixture::TurnedIndex(cameraPictures)) {
      spec.scene = false;
      spec.quadrants = true;
      spec.orientation = 6;
      spec.pixelDimensions = true;
      fixture->turnedPicture = folder / name;
    }
    if (!corvala::testing::WriteExifJpeg((folder / name).string(), spec)) return false;
    ++fixture->pictures;
    ++fixture->cameraPictures;
  }
  const char* colours[] = {"0xDC1E1E", "0x1EC828", "0x1E28DC"};
  const std::string size = std::to_string(width / 2) + "x" + std::to_string(height / 2);
  for (int i = 0; i < 3; ++i) {
    const std::string stem = (folder / ("flat" + std::to_string(i + 1))).string();
    const std::string colour = std::string("color=c=") + colours[i] + ":s=" + size;
    for (const char* extension : {".png", ".tif"}) {
      if (!Ffmpeg({"-f", "lavfi", "-i", colour, "-frames:v", "1", "-pix_fmt", "rgb24", stem + extension})) return false;
      ++fixture->pictures;
    }
  }
  const std::string source = "testsrc=size=320x240:rate=25";
  const std::string tone = "sine=frequency=1000:sample_rate=48000";
  // The MPEG-2 stream is the one the video page plays for 5 s.
  const struct {
    const char* name;
    const char* seconds;
    std::vector<std::string> codec;
  } videos[] = {
      {"clip.mpg", kSnapshotClipLength, {"-c:v", "mpeg2video", "-c:a", "mp2", "-f", "mpeg"}},
      {"clip.mp4", "3", {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"}},
      {"clip.avi", "3", {"-c:v", "mpeg4", "-c:a", "mp2"}},
      {"clip.wmv", "3", {"-c:v", "wmv2", "-c:a", "wmav2"}},
      {"clip.mov", "3", {"-c:v", "mpeg4", "-c:a", "aac"}},
  };
  for (const auto& video : videos) {
    std::vector<std::string> arguments{"-f", "lavfi", "-i", source, "-f", "lavfi", "-i", tone, "-t", video.seconds};
    arguments.insert(arguments.end(), video.codec.begin(), video.codec.end());
    arguments.push_back((folder / video.name).string());
    if (!Ffmpeg(arguments)) return false;
    if (fs::path(video.name).extension() == ".mp4") {
      ++fixture->passedOver;
      continue;
    }
    fixture->videoFiles.push_back(folder / video.name);
    ++fixture->videos;
  }
  const char* musicTypes[] = {".wav", ".mp3", ".wma", ".wav", ".mp3"};
  for (int i = 0; i < 5; ++i) {
    const std::string sine = "sine=frequency=" + std::to_string(440 * (i + 1)) + ":sample_rate=44100:duration=12";
    const std::string name = "tone" + std::to_string(i + 1) + musicTypes[i];
    if (!Ffmpeg({"-f", "lavfi", "-i", sine, "-ac", "2", (folder / name).string()})) return false;
    fixture->musicFiles.push_back(folder / name);
  }
  // Damaged files, which the scan passes over without harm.
  {
    corvala::testing::CExifJpegSpec spec;
    std::vector<std::uint8_t> bytes = corvala::testing::MakeExifJpeg(spec);
    // The Exif block cut before the frame header.
    bytes.resize(200);
    std::ofstream((folder / "cut.jpg").string(), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    std::ofstream noise((folder / "noise.avi").string(), std::ios::binary);
    for (int i = 0; i < 4096; ++i) noise.put(static_cast<char>((i * 7919) & 0xFF));
    std::ofstream((folder / "empty.png").string(), std::ios::binary);
  }
  return music_sitting::WriteImportFolder(folder.parent_path() / "to import", &fixture->imported);
}

// The library watches the folder: the start-up sync takes it in.
void WatchSittingFolder(const SittingHome& folders) {
  std::ofstream settings(folders.userData / "MediaDetect.cfg");
  settings << "[Main]\nTotal=1\n[Node0]\nPath=" << folders.media.string() << "\nStatus=2\n";
}

int ResourceField(const std::string& output, const char* name) {
  const std::string line = SittingLineAfter(output, "resources ");
  const std::size_t at = line.find(std::string(name) + " ");
  return at == std::string::npos ? -1 : std::atoi(line.c_str() + at + std::strlen(name) + 1);
}

// The tree's date view (Calendar, List) has one group per day the camera
// pictures were taken, each with its pictures' count, and one for the
// pictures without a date taken (dated by their files); a click on a day
// shows that day's pictures alone. The folder view has the fixture's folder
// with every picture.
void ExpectBrowsedByDateAndFolder(const std::string& output, const SittingHome& folders,
                                  const SittingFixture& fixture) {
  const std::string view = SittingLineAfter(output, "browse date view chosen ");
  ASSERT_EQ(view.rfind("1 mode 0 groups ", 0), 0u) << output;
  std::map<int, int> perDay;
  for (int i = 0; i < fixture.cameraPictures; ++i) ++perDay[fixture.CameraDay(i)];
  // Dates read month first, or year first where the system's language is
  // Chinese.
  const bool yearFirst = view.find("\"2004-07-") != std::string::npos;
  for (const auto& [day, count] : perDay) {
    char group[32];
    std::snprintf(group, sizeof group, yearFirst ? "\"2004-07-%02d(%d)\"" : "\"07/%02d/2004(%d)\"", day, count);
    EXPECT_NE(view.find(group), std::string::npos) << group << "\n" << output;
  }
  // Every picture is in one group.
  int groups = 0;
  int counted = 0;
  for (std::size_t at = view.find(")\""); at != std::string::npos; at = view.find(")\"", at + 1)) {
    const std::size_t open = view.rfind('(', at);
    counted += std::atoi(view.c_str() + open + 1);
    ++groups;
  }
  EXPECT_EQ(counted, fixture.pictures) << output;
  EXPECT_EQ(groups, static_cast<int>(perDay.size()) + 1) << output;
  int month = 0, day = 0, year = 0, count = 0;
  char names[4096] = {};
  const std::string chosen = SittingLineAfter(output, "browse date view day ");
  if (yearFirst) {
    ASSERT_EQ(std::sscanf(chosen.c_str(), "\"%d-%d-%d(%d)\" selected 1 shows %4095s", &year, &month, &day, &count, names),
              5)
        << output;
  } else {
    ASSERT_EQ(std::sscanf(chosen.c_str(), "\"%d/%d/%d(%d)\" selected 1 shows %4095s", &month, &day, &year, &count, names),
              5)
        << output;
  }
  EXPECT_EQ(count, perDay[day]) << output;
  std::string wanted;
  for (int i = 0; i < fixture.cameraPictures; ++i) {
    if (month != 7 || year != 2004 || fixture.CameraDay(i) != day) continue;
    char name[32];
    std::snprintf(name, sizeof name, "IMG_%04d.jpg", i + 1);
    wanted += (wanted.empty() ? "" : ",") + std::string(name);
  }
  EXPECT_FALSE(wanted.empty()) << output;
  EXPECT_EQ(names, wanted) << output;
  const std::string folder = "\"" + folders.media.string() + "(" + std::to_string(fixture.pictures) + ")\"";
  EXPECT_EQ(SittingLineAfter(output, "browse folder view chosen "), "1 groups " + folder) << output;
  EXPECT_EQ(SittingLineAfter(output, "browse folder view folder "),
            folder + " selected 1 count " + std::to_string(fixture.pictures))
      << output;
  // Normal again: the tree as the program started with it.
  const std::string before = SittingLineAfter(output, "browse tree before ");
  ASSERT_FALSE(before.empty()) << output;
  EXPECT_EQ(SittingLineAfter(output, "browse normal view chosen "),
            "1 " + before + " count " + std::to_string(fixture.pictures))
      << output;
}

int Dimension(const std::string& text, std::size_t at, int which) {
  int width = 0, height = 0;
  if (at == std::string::npos || std::sscanf(text.c_str() + at, "%dx%d", &width, &height) != 2) return -1;
  return which == 0 ? width : height;
}

// The picture page: Next five times shows five other pictures in the
// pane's order; Rotate Right turns the file on disk a quarter clockwise
// (its width and height swapped), and the library record, its thumbnail
// and the picture the view shows follow.
void ExpectFiveNextsAndRotation(const std::string& output) {
  EXPECT_NE(output.find("next picture five presses 5 changed 5 in pane order 1 strip step 5 "), std::string::npos)
      << output;
  const std::string rotated = SittingLineAfter(output, "rotate picture ");
  const auto swapped = [&](const char* what) {
    const std::size_t at = rotated.find(std::string(" ") + what + " ");
    if (at == std::string::npos) return false;
    const std::size_t from = at + std::strlen(what) + 2;
    const std::size_t to = rotated.find(" to ", from) + 4;
    return Dimension(rotated, from, 0) > 0 && Dimension(rotated, from, 0) == Dimension(rotated, to, 1) &&
           Dimension(rotated, from, 1) == Dimension(rotated, to, 0);
  };
  for (const char* what : {"file", "record", "thumbnail", "view"}) EXPECT_TRUE(swapped(what)) << what << "\n" << output;
  EXPECT_NE(rotated.find(" clockwise 1 "), std::string::npos) << output;
  EXPECT_NE(rotated.find(" turned picture shown 1 same media 1"), std::string::npos) << output;
  // What the view shows: a landscape picture before, a portrait one after.
  const std::size_t shown = rotated.find(" shown ");
  ASSERT_NE(shown, std::string::npos) << output;
  const std::size_t after = rotated.find(" to ", shown + 7) + 4;
  EXPECT_GT(Dimension(rotated, shown + 7, 0), Dimension(rotated, shown + 7, 1)) << output;
  EXPECT_LT(Dimension(rotated, after, 0), Dimension(rotated, after, 1)) << output;
  // The file read back by another reader.
  const QImage file(QString::fromStdString(SittingLineAfter(output, "rotate picture path ")));
  const std::size_t at = rotated.find(" file ");
  EXPECT_EQ(file.width(), Dimension(rotated, at + 6, 1)) << output;
  EXPECT_EQ(file.height(), Dimension(rotated, at + 6, 0)) << output;
}

// A click on a thumbnail gives the view the keys (the window layer's focus,
// Qt's focus widget and the focus ring's page): Right and Left move the
// view's selection, not the tree's; Ctrl+R turns the picture file a
// quarter clockwise with its record, Ctrl+L turns it back; Delete asks and
// Cancel keeps the media and its file.
void ExpectThumbnailKeys(const std::string& output) {
  int clicked = -1, anchor = -2, focus = 0, qt = 0, ring = 0;
  char selected[64] = {};
  ASSERT_EQ(std::sscanf(SittingLineAfter(output, "keys click item ").c_str(),
                        "%d selected %63s anchor %d focus view %d qt %d ring %d", &clicked, selected, &anchor, &focus,
                        &qt, &ring),
            6)
      << output;
  EXPECT_EQ(selected, std::to_string(clicked)) << output;
  EXPECT_EQ(anchor, clicked) << output;
  EXPECT_EQ(focus + qt + ring, 3) << output;
  const std::string next = std::to_string(clicked + 1);
  EXPECT_EQ(SittingLineAfter(output, "keys right selected "), next + " expected " + next + " tree kept 1") << output;
  int w = 0, h = 0, tw = 0, th = 0, clockwise = 0, rw = 0, rh = 0, rtw = 0, rth = 0;
  ASSERT_EQ(std::sscanf(SittingLineAfter(output, "keys ctrl+r file ").c_str(),
                        "%dx%d to %dx%d clockwise %d record %dx%d to %dx%d", &w, &h, &tw, &th, &clockwise, &rw, &rh,
                        &rtw, &rth),
            9)
      << output;
  EXPECT_GT(w, 0) << output;
  EXPECT_EQ(tw, h) << output;
  EXPECT_EQ(th, w) << output;
  EXPECT_EQ(clockwise, 1) << output;
  EXPECT_EQ(rw, w) << output;
  EXPECT_EQ(rtw, h) << output;
  EXPECT_EQ(rth, w) << output;
  const std::string size = std::to_string(w) + "x" + std::to_string(h);
  EXPECT_EQ(SittingLineAfter(output, "keys ctrl+l file "), size + " back 1 record " + size + " selected " + next)
      << output;
  EXPECT_EQ(SittingLineAfter(output, "keys left selected "),
            std::to_string(clicked) + " expected " + std::to_string(clicked))
      << output;
  const std::string asked = SittingLineAfter(output, "keys delete asked ");
  EXPECT_NE(asked.find("\"You have selected 1 media file"), std::string::npos) << output;
  const int items = std::atoi(SittingLineAfter(output, " answer cancel items ").c_str());
  EXPECT_GT(items, 0) << output;
  EXPECT_NE(asked.find(" answer cancel items " + std::to_string(items) + " to " + std::to_string(items) +
                       " in library 1 file kept 1"),
            std::string::npos)
      << output;
}

// A start's tag icons in both thumbnail layouts of the Photo module, with
// the tag-icon setting at `setting`: each of the `tagged` pictures bears
// its tag's icon.
void ExpectStartTagIcons(const std::string& output, int setting, int tagged) {
  for (const int layout : {0, 1}) {
    const std::string line = "start tag icons setting " + std::to_string(setting) + " layout " +
                             std::to_string(layout) + " on " + std::to_string(tagged) + " of " +
                             std::to_string(tagged) + " tagged pictures listed of " + std::to_string(tagged) + "\n";
    EXPECT_NE(output.find(line), std::string::npos) << line << output;
  }
}

// The video page played 5 s; its Snapshot, the dialog answered with the
// folder and the original size offered, wrote a JPEG of the frame into the
// folder and added it to the library. The picture is the video's at that
// time: on a grid of 8 x 6 cells its mean colours are those of the frame
// ffmpeg decodes there (the test source's bars and gradients stand still;
// its moving marks and the counter fill few cells).
void ExpectVideoSnapshot(const std::string& output, const fs::path& video, const fs::path& home) {
  unsigned position = 0;
  int playing = 0;
  ASSERT_EQ(std::sscanf(SittingLineAfter(output, "video played to ").c_str(), "%u playing %d", &position, &playing), 2)
      << output;
  EXPECT_GE(position, 5000u) << output;
  EXPECT_EQ(playing, 1) << output;
  EXPECT_EQ(SittingLineAfter(output, "video snapshot dialog "),
            "1 keep size 1 folder offered 1 file 1 size 320x240 media 1 records +1")
      << output;
  const std::string path = SittingLineAfter(output, "video snapshot path ");
  ASSERT_TRUE(fs::exists(path)) << output;
  const QImage snapshot(QString::fromStdString(path));
  EXPECT_EQ(snapshot.width(), 320) << output;
  EXPECT_EQ(snapshot.height(), 240) << output;
  const fs::path decoded = home / "frame.png";
  // A slow run (a sanitizer build) may pass the clip's last frame before
  // the page reports its position: the last frame then stands for it.
  const double seconds = std::min(position / 1000.0, kSnapshotClipSeconds - 0.2);
  ASSERT_TRUE(Ffmpeg({"-ss", std::to_string(seconds), "-i", video.string(), "-frames:v", "1", decoded.string()}));
  const QImage frame = QImage(QString::fromStdString(decoded.string())).scaled(8, 6, Qt::IgnoreAspectRatio,
                                                                                Qt::SmoothTransformation);
  const QImage shot = snapshot.scaled(8, 6, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  ASSERT_FALSE(frame.isNull());
  int differing = 0;
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 8; ++x) {
      const QColor a = frame.pixelColor(x, y);
      const QColor b = shot.pixelColor(x, y);
      if (std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 60) ++differing;
    }
  }
  EXPECT_LE(differing, 8) << output;
}

// The reopened project written through the output step to a blank DVD+RW
// pseudo-recorder, whose file is then the disc's image, read back with
// libdvdread and libdvdnav (a menu with buttons, one title whose chapters
// start where the project's chapters start, the movie's length), the title
// set's VOB with ffprobe.
void CheckStoryDisc(const std::string& output) {
  int clips = 0, pictures = 0, videos = 0, others = 0, music = 0, transitions = 0, length = 0, chapters = 0;
  char starts[512] = {};
  ASSERT_EQ(std::sscanf(SittingLineAfter(output, "dvd story project ").c_str(),
                        "clips %d pictures %d videos %d others %d music %d transitions %d length %d chapters %d at "
                        "%511s",
                        &clips, &pictures, &videos, &others, &music, &transitions, &length, &chapters, starts),
            9)
      << output;
  EXPECT_EQ(pictures, 6) << output;
  EXPECT_EQ(videos, 1) << output;
  EXPECT_GE(music, 1) << output;
  EXPECT_GE(transitions, 1) << output;
  std::vector<double> expected;
  for (const char* at = starts; *at != '\0';) {
    expected.push_back(std::atof(at) / 1000.0);
    const char* comma = std::strchr(at, ',');
    if (comma == nullptr) break;
    at = comma + 1;
  }
  EXPECT_EQ(static_cast<int>(expected.size()), chapters) << output;
  EXPECT_NE(output.find("dvd story disc boxes 1 last Burning complete. kind 1 menu 1 "), std::string::npos) << output;
  const auto pathOf = [&output](const std::string& prefix) {
    std::string line = SittingLineAfter(output, prefix);
    const std::size_t end = line.rfind(" exists ");
    return end == std::string::npos ? std::string() : line.substr(0, end);
  };
  const std::string folder = pathOf("dvd story disc folder ");
  const std::string image = pathOf("dvd story disc image ");
  // The image is written straight from the parts, without a VIDEO_TS folder.
  EXPECT_FALSE(fs::exists(fs::path(folder) / "VIDEO_TS")) << output;
  ASSERT_TRUE(fs::exists(image)) << output;
  for (const std::string& disc : {image}) {
    const SReadDisc read = ReadDvd(disc);
    ASSERT_TRUE(read.opened) << disc;
    EXPECT_GE(read.menuPages, 1) << disc;
    EXPECT_FALSE(read.firstPageButtons.empty()) << disc;
    ASSERT_EQ(read.titles.size(), 1u) << disc;
    const SReadTitle& title = read.titles.front();
    EXPECT_EQ(title.chapters, chapters) << disc;
    ASSERT_EQ(title.chapterStartsSeconds.size(), expected.size()) << disc;
    // A chapter begins with the group of pictures its frame falls in.
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_NEAR(title.chapterStartsSeconds[i], expected[i], 0.6) << disc << " chapter " << i + 1;
    }
    EXPECT_NEAR(title.durationSeconds, length / 1000.0, 0.5) << disc;
    std::string shown;
    for (double start : title.chapterStartsSeconds) shown += " " + std::to_string(start);
    std::printf("disc read %s: menu pages %d buttons %zu chapters %d at%s length %.2f s\n", disc.c_str(),
                read.menuPages, read.firstPageButtons.size(), title.chapters, shown.c_str(), title.durationSeconds);
  }
  // The title set's VOB taken out of the image.
  std::vector<std::string> vobs;
  if (corvala::testing::HaveTool("isoinfo")) {
    vobs.push_back((fs::path(image).parent_path() / "image_VTS_01_1.VOB").string());
    SittingToolOutput("isoinfo -i '" + image + "' -x '/VIDEO_TS/VTS_01_1.VOB;1' > '" + vobs.back() + "'");
  }
  for (const std::string& vob : vobs) {
    const std::string probed = SittingToolOutput(
        "ffprobe -v error -show_entries format=duration:stream=codec_name -of default=nw=1 '" + vob + "'");
    EXPECT_NE(probed.find("codec_name=mpeg2video"), std::string::npos) << vob << "\n" << probed;
    const std::size_t at = probed.find("duration=");
    ASSERT_NE(at, std::string::npos) << vob << "\n" << probed;
    EXPECT_NEAR(std::atof(probed.c_str() + at + 9), length / 1000.0, 0.5) << vob << "\n" << probed;
  }
}

// The output step of that write as the user met it: its ten labels as text
// on its panel and its six buttons' captions in the page grabbed at its
// size in the main window, the preview's menu of the project's chapters on
// one page (the first shipped theme has six slots), and the box telling
// the end of the write closed by a mouse click on its OK with the progress
// window gone.
void CheckDvdOutputShown(const std::string& output) {
  int chapters = -1;
  std::sscanf(SittingLineAfter(output, "dvd story project ").c_str(),
              "clips %*d pictures %*d videos %*d others %*d music %*d transitions %*d length %*d chapters %d",
              &chapters);
  int width = 0, height = 0, labels = -1, captions = -1, previewChapters = -1, pages = -1;
  ASSERT_EQ(std::sscanf(SittingLineAfter(output, "dvd output page size ").c_str(),
                        "%d x %d labels %d of 10 captions %d of 6 preview chapters %d pages %d", &width, &height,
                        &labels, &captions, &previewChapters, &pages),
            6)
      << output;
  EXPECT_EQ(labels, 10) << output;
  EXPECT_EQ(captions, 6) << output;
  EXPECT_GT(chapters, 0) << output;
  EXPECT_EQ(previewChapters, chapters) << output;
  EXPECT_EQ(pages, 1) << output;
  EXPECT_NE(output.find("dvd output end box Burning complete. progress gone 1 closed by click 1\n"),
            std::string::npos)
      << output;
}


// The movie project as the driver printed it (program_movie_probe.h).
struct SMovieSpan {
  int kind = 0;
  int start = 0;
  int duration = 0;
  int trim = 0;
  std::string file;
  int End() const { return start + duration; }
};

struct SMovieProject {
  int length = 0;
  std::vector<SMovieSpan> clips;
  std::vector<SMovieSpan> transitions;
  std::vector<SMovieSpan> music;
};

SMovieProject ReadMovieProject(const std::string& output) {
  SMovieProject project;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    SMovieSpan span;
    int index = 0, in = 0, out = 0, title = 0, read = 0;
    if (std::sscanf(line.c_str(), "movie project length %d", &project.length) == 1) continue;
    if (std::sscanf(line.c_str(), "movie clip %d kind %d start %d duration %d in %d out %d trim %d title %d file %n",
                    &index, &span.kind, &span.start, &span.duration, &in, &out, &span.trim, &title, &read) == 8 &&
        read > 0) {
      span.file = line.substr(static_cast<std::size_t>(read));
      project.clips.push_back(span);
    } else if (std::sscanf(line.c_str(), "movie transition %d start %d duration %d", &index, &span.start,
                           &span.duration) == 3) {
      project.transitions.push_back(span);
    } else if (std::sscanf(line.c_str(), "movie music %d start %d duration %d file %n", &index, &span.start,
                           &span.duration, &read) == 3 &&
               read > 0) {
      span.file = line.substr(static_cast<std::size_t>(read));
      project.music.push_back(span);
    }
  }
  return project;
}

// The part of a clip no transition covers, longest piece first: the times
// where the clip alone is shown.
std::pair<int, int> AlonePart(const SMovieSpan& clip, const std::vector<SMovieSpan>& transitions) {
  std::vector<std::pair<int, int>> pieces{{clip.start, clip.End()}};
  for (const SMovieSpan& t : transitions) {
    std::vector<std::pair<int, int>> left;
    for (const auto& [from, to] : pieces) {
      if (t.End() <= from || t.start >= to) {
        left.emplace_back(from, to);
        continue;
      }
      if (t.start > from) left.emplace_back(from, t.start);
      if (t.End() < to) left.emplace_back(t.End(), to);
    }
    pieces = left;
  }
  std::pair<int, int> longest{clip.start, clip.start};
  for (const auto& piece : pieces) {
    if (piece.second - piece.first > longest.second - longest.first) longest = piece;
  }
  return longest;
}

// The tone of a music file of the fixture: "toneN" plays 440 x N Hz.
double ToneOf(const std::string& file) {
  const std::size_t at = fs::path(file).filename().string().find("tone");
  return at == std::string::npos ? 0 : 440.0 * std::atoi(fs::path(file).filename().string().c_str() + at + 4);
}

// What a written movie (the exported file, the disc's title set) shows and
// plays, against the project's clips, decoded by ffmpeg at 320 x 240 (both
// are seen 4:3): in the middle of each picture clip's own time its own
// picture, nearer to it than to any other picture of the project; within
// the video clip, every half second the clip's own frame at that point of
// its file, nearer to it than to the frames a second before and after (the
// clip plays, not one frame of it); the movie's length; and the sound to
// the end: never silent, each piece of music's tone within it, the clip's
// 1 kHz within the clip.
void CheckMovieAgainstProject(const std::string& movie, const SMovieProject& project) {
  SCOPED_TRACE(movie);
  constexpr int kWidth = 320, kHeight = 240;
  const double fps = movie_frames::FrameRate(movie);
  ASSERT_GT(fps, 0) << "no video in the movie";
  const auto frameAt = [fps](int ms) { return static_cast<int>(std::lround(ms * fps / 1000.0)); };
  std::map<int, int> pictureOfFrame;  // movie frame -> clip
  std::map<int, std::pair<int, int>> clipFrameOf;  // movie frame -> (clip, time in its file)
  for (std::size_t c = 0; c < project.clips.size(); ++c) {
    const SMovieSpan& clip = project.clips[c];
    const auto [from, to] = AlonePart(clip, project.transitions);
    if (clip.kind == 2 && to - from >= 200) pictureOfFrame[frameAt((from + to) / 2)] = static_cast<int>(c);
    if (clip.kind != 1) continue;
    for (int at = from + 250; at + 250 <= to; at += 500) {
      clipFrameOf[frameAt(at)] = {static_cast<int>(c), clip.trim + at - clip.start};
    }
  }
  ASSERT_FALSE(pictureOfFrame.empty());
  ASSERT_FALSE(clipFrameOf.empty());
  std::map<int, movie_frames::Luma> kept;
  const int pictures = movie_frames::ForEachPicture(movie, kWidth, kHeight, [&](int index, const movie_frames::Luma& luma) {
    if (pictureOfFrame.count(index) || clipFrameOf.count(index)) kept[index] = luma;
  });
  EXPECT_NEAR(pictures / fps, project.length / 1000.0, 0.5);

  // Each picture in its place.
  std::map<std::string, movie_frames::Luma> files;
  for (const SMovieSpan& clip : project.clips) {
    if (clip.kind == 2 && !files.count(clip.file)) files[clip.file] = movie_frames::FirstPicture(clip.file, kWidth, kHeight);
  }
  int placed = 0;
  for (const auto& [frame, c] : pictureOfFrame) {
    ASSERT_TRUE(kept.count(frame)) << "frame " << frame;
    const std::string& own = project.clips[static_cast<std::size_t>(c)].file;
    const double ownPsnr = movie_frames::Psnr(kept[frame], files[own]);
    double nearestOther = 0;
    for (const auto& [file, luma] : files) {
      if (file != own) nearestOther = std::max(nearestOther, movie_frames::Psnr(kept[frame], luma));
    }
    EXPECT_GT(ownPsnr, nearestOther + 3) << "clip " << c << " at frame " << frame << ": " << own;
    placed += ownPsnr > nearestOther + 3 ? 1 : 0;
  }
  // The video clip, frame by frame against its file.
  const std::string video = project.clips[static_cast<std::size_t>(clipFrameOf.begin()->second.first)].file;
  const double videoFps = movie_frames::FrameRate(video);
  ASSERT_GT(videoFps, 0) << video;
  std::map<int, movie_frames::Luma> source;
  std::set<int> wanted;
  for (const auto& [frame, at] : clipFrameOf) {
    const int own = static_cast<int>(std::lround(at.second * videoFps / 1000.0));
    for (int k : {own - static_cast<int>(videoFps), own, own + static_cast<int>(videoFps)}) wanted.insert(k);
  }
  movie_frames::ForEachPicture(video, kWidth, kHeight, [&](int index, const movie_frames::Luma& luma) {
    if (wanted.count(index)) source[index] = luma;
  });
  int playing = 0;
  for (const auto& [frame, at] : clipFrameOf) {
    ASSERT_TRUE(kept.count(frame)) << "frame " << frame;
    const int own = static_cast<int>(std::lround(at.second * videoFps / 1000.0));
    ASSERT_TRUE(source.count(own)) << "clip frame " << own;
    const double ownPsnr = movie_frames::Psnr(kept[frame], source[own]);
    double neighbour = 0;
    for (int k : {own - static_cast<int>(videoFps), own + static_cast<int>(videoFps)}) {
      if (source.count(k)) neighbour = std::max(neighbour, movie_frames::Psnr(kept[frame], source[k]));
    }
    EXPECT_GT(ownPsnr, 25.0) << "movie frame " << frame << " against the clip's frame " << own;
    EXPECT_GT(ownPsnr, neighbour + 3) << "movie frame " << frame << " against the clip's frame " << own;
    playing += ownPsnr > 25.0 && ownPsnr > neighbour + 3 ? 1 : 0;
  }

  // The sound to the end.
  constexpr int kRate = 48000;
  const std::vector<std::int16_t> sound = movie_frames::DecodeSound(movie, kRate);
  EXPECT_NEAR(sound.size() / static_cast<double>(kRate), project.length / 1000.0, 0.5);
  int silent = 0, musicWindows = 0, musicHeard = 0, clipWindows = 0, clipHeard = 0;
  const auto inside = [](const SMovieSpan& span, int from, int to) { return from >= span.start + 200 && to <= span.End() - 200; };
  for (int at = 0; at + 500 <= project.length - 250; at += 500) {
    const std::size_t begin = static_cast<std::size_t>(at) * kRate / 1000, end = begin + kRate / 2;
    double energy = 0;
    for (std::size_t i = begin; i < end && i < sound.size(); ++i) energy += static_cast<double>(sound[i]) * sound[i];
    if (std::sqrt(energy / (kRate / 2)) < 100) {
      ++silent;
      ADD_FAILURE() << "silence at " << at << " ms";
    }
    const double off = std::max(movie_frames::TonePower(sound, begin, end, kRate, 610),
                                movie_frames::TonePower(sound, begin, end, kRate, 1530));
    for (const SMovieSpan& piece : project.music) {
      if (!inside(piece, at, at + 500) || ToneOf(piece.file) <= 0) continue;
      ++musicWindows;
      const bool heard = movie_frames::TonePower(sound, begin, end, kRate, ToneOf(piece.file)) > 30 * off;
      musicHeard += heard ? 1 : 0;
      EXPECT_TRUE(heard) << "the music's " << ToneOf(piece.file) << " Hz not heard at " << at << " ms";
    }
    for (const SMovieSpan& clip : project.clips) {
      if (clip.kind != 1 || !inside(clip, at, at + 500)) continue;
      ++clipWindows;
      const bool heard = movie_frames::TonePower(sound, begin, end, kRate, 1000) > 30 * off;
      clipHeard += heard ? 1 : 0;
      EXPECT_TRUE(heard) << "the clip's 1 kHz not heard at " << at << " ms";
    }
  }
  EXPECT_GT(musicWindows, 0);
  EXPECT_GT(clipWindows, 0);
  std::printf("movie %s: %d frames at %.2f fps; pictures in place %d of %zu, clip frames playing %d of %zu; sound %.1f s, "
              "silent windows %d, music heard %d of %d, clip sound %d of %d\n",
              movie.c_str(), pictures, fps, placed, pictureOfFrame.size(), playing, clipFrameOf.size(),
              sound.size() / static_cast<double>(kRate), silent, musicHeard, musicWindows, clipHeard, clipWindows);
}

TEST(EndToEndTest, OneSittingImportsBrowsesEditsPrintsPlaysExportsAndTheNextStartKeepsIt) {
  if (!corvala::testing::HaveTool("ffmpeg") || !corvala::testing::HaveTool("ffprobe") ||
      !corvala::testing::HaveTool("pdftoppm")) {
    GTEST_SKIP() << "ffmpeg, ffprobe or pdftoppm is not installed";
  }
  const SittingHome folders = MakeSittingHome();
  SittingFixture fixture;
  ASSERT_TRUE(WriteSittingFixture(folders.media, 24, 640, 480, &fixture));
  WatchSittingFolder(folders);
  const int scanned = fixture.pictures + fixture.videos;
  const int media = scanned + static_cast<int>(fixture.musicFiles.size());
  const fs::path pdf = folders.home / "contact.pdf";

  // The first start: the wizard shows (and is left), the sync imports the
  // folder; browsing, the picture page, full screen, the editor's copy, the
  // contact sheet and a video follow in the same run.
  QStringList arguments{"--wizard", "cancel", "--wait-media", QString::number(scanned), "--probe-pane", "1",
                        "--probe-tags", "1", "--task", "64", "--print-pdf", QString::fromStdString(pdf.string()),
                        "--probe-video", QString::fromStdString(fixture.videoFiles.front().string()),
                        "--print-resources", "1", "--probe-browse", "1", "--probe-turned",
                        QString::fromStdString(fixture.turnedPicture.string())};
  for (const fs::path& music : fixture.musicFiles) arguments << "--drop" << QString::fromStdString(music.string());
  // A slide show of ten pictures for 10 s with the first tone as its music,
  // heard through a sound server of the test's own: the program reaches it
  // through PULSE_SERVER, and its null sink's monitor is recorded while the
  // first start runs.
  constexpr int kShowToneHz = 440;
  arguments << "--slide-show-music" << QString::fromStdString(fixture.musicFiles.front().string())
            << "--slide-show-pictures" << "10" << "--slide-show-seconds" << "10";
  // A thumbnail clicked and its keys pressed, through the window system.
  arguments << "--probe-keys" << "cancel";
  // A folder of music and documents imported through the import dialog;
  // the Music module walked, the fourth tone (1760 Hz) played in its bar.
  arguments << "--probe-import" << QString::fromStdString(fixture.imported.folder.string()) << "--probe-music-road"
            << QString::fromStdString(fixture.musicFiles[3].string());
  corvala::testing::CPulseDaemon pulse;
  std::string noServer;
  const bool listening = pulse.Start(&noServer) && pulse.StartRecording();
  const SittingRun first = RunSitting(folders, arguments);
  pulse.StopRecording();
  ASSERT_TRUE(first.finished) << first.output;
  EXPECT_EQ(first.exitCode, 0) << first.output;
  EXPECT_NE(first.output.find("wizards shown 1"), std::string::npos) << first.output;
  // Every good picture and video is a library record; the damaged files and
  // the MP4 are not. The dropped music joins them.
  EXPECT_NE(first.output.find("library media " + std::to_string(scanned) + " watching 1"), std::string::npos)
      << first.output;
  EXPECT_NE(first.output.find("dropped " + std::to_string(fixture.musicFiles.size())), std::string::npos)
      << first.output;
  EXPECT_NE(first.output.find("scan panel gone 1"), std::string::npos) << first.output;
  // The picture page, Next, full screen and back.
  EXPECT_NE(first.output.find("open picture page 1 visible 1 strip "), std::string::npos) << first.output;
  EXPECT_NE(first.output.find("next picture step 1 "), std::string::npos) << first.output;
  EXPECT_NE(first.output.find("full screen view 1 tool 1 "), std::string::npos) << first.output;
  EXPECT_NE(first.output.find("open picture closed 1 by back view visible 1"), std::string::npos) << first.output;
  ExpectBrowsedByDateAndFolder(first.output, folders, fixture);
  ExpectFiveNextsAndRotation(first.output);
  ExpectThumbnailKeys(first.output);
  // The photo taken on its side is upright on the picture page (its stored
  // bottom-left quadrant at the top-left) and in the editor; saved edited,
  // the copy keeps the camera's Exif date and make and model, with
  // Orientation 1 and the size of its upright pixels.
  const std::string turned = fixture.turnedPicture.filename().string();
  EXPECT_NE(first.output.find("pictures page " + turned + " size 480x640 quadrants 2 0 3 1\n"), std::string::npos)
      << first.output;
  EXPECT_NE(first.output.find("pictures editor size 480x640\n"), std::string::npos) << first.output;
  char turnedDate[32];
  const int turnedIndex = SittingFixture::TurnedIndex(fixture.cameraPictures);
  std::snprintf(turnedDate, sizeof turnedDate, "2004:07:%02d 10:%02d:30", SittingFixture::CameraDay(turnedIndex),
                turnedIndex % 60);
  EXPECT_NE(first.output.find("pictures saved 1 entry 1 exif 1 date " + std::string(turnedDate) +
                              " camera ACME/ACME X1 orientation 1 size 480x640\n"),
            std::string::npos)
      << first.output;
  EXPECT_NE(first.output.find("pictures closed 1\n"), std::string::npos) << first.output;
  // The editor: the picture saved as a new file, which the library holds
  // once.
  const std::string copy = SittingLineAfter(first.output, "edit picture copy answered ");
  EXPECT_NE(copy.find(" file 1 media 1 records +1 "), std::string::npos) << first.output;
  // A new People tag attached to two pictures, with the tag icon setting
  // off as a new user has it (the next start turns it on).
  const std::string tagging = SittingLineAfter(first.output, "tag attach enabled 1 tagged ");
  const std::string taggedNames = tagging.substr(0, tagging.find(" of "));
  EXPECT_NE(taggedNames.find(','), std::string::npos) << first.output;
  EXPECT_EQ(tagging, taggedNames + " of " + taggedNames) << first.output;
  // The contact sheet: a page whose cells show pictures, not paper.
  ASSERT_TRUE(fs::exists(pdf)) << first.output;
  const std::string info = SittingToolOutput("pdfinfo '" + pdf.string() + "' 2>/dev/null");
  EXPECT_NE(info.find("Pages:"), std::string::npos) << info;
  const std::string stem = (folders.home / "page").string();
  SittingToolOutput("pdftoppm -r 50 -png -f 1 -l 1 '" + pdf.string() + "' '" + stem + "'");
  const QImage page(QString::fromStdString(stem + "-1.png"));
  ASSERT_FALSE(page.isNull()) << first.output;
  {
    std::istringstream lines(first.output);
    std::string line;
    int cells = 0;
    while (std::getline(lines, line)) {
      char name[256] = {};
      double fx = 0, fy = 0;
      if (std::sscanf(line.c_str(), "print cell %255s at %lf %lf", name, &fx, &fy) != 3) continue;
      const QColor shown = page.pixelColor(static_cast<int>((83 + fx * 4792) / 12),
                                           static_cast<int>((83 + fy * 6851) / 12));
      EXPECT_LT(shown.lightness(), 250) << line;
      ++cells;
    }
    EXPECT_GE(cells, 1) << first.output;
  }
  // The video page played the MPEG-2 program stream.
  const std::string played = SittingLineAfter(first.output, "open video page 1 visible 1 position ");
  ASSERT_FALSE(played.empty()) << first.output;
  EXPECT_NE(played.find(" playing 1 "), std::string::npos) << first.output;
  EXPECT_NE(first.output.find("video page closed 1"), std::string::npos) << first.output;
  ExpectVideoSnapshot(first.output, fixture.videoFiles.front(), folders.home);
  const int recordsAtClose = ResourceField(first.output, "media");
  // One picture was deleted with its file, the edited copy, the snapshot
  // and the imported folder's music and documents added.
  EXPECT_NE(first.output.find("delete answered 1 "), std::string::npos) << first.output;
  EXPECT_EQ(recordsAtClose, media + 1 + fixture.imported.Records()) << first.output;
  music_sitting::ExpectFolderImport(first.output, fixture.imported);
  music_sitting::ExpectMusicRoad(first.output, fixture.imported, listening);
  EXPECT_NE(first.output.find("closed cleanly"), std::string::npos) << first.output;
  // The slide show: the music imported through the settings dialog and
  // kept in AudioAlbum.cfg, the pictures passing one a second, the window's
  // picture changing, the music playing; Esc left it.
  EXPECT_NE(first.output.find("slide show full screen 1 "), std::string::npos) << first.output;
  EXPECT_NE(first.output.find("slide show music imported 1 names " + fixture.musicFiles.front().filename().string() +
                              " time 1"),
            std::string::npos)
      << first.output;
  EXPECT_NE(first.output.find("slide show settings closed picture time 1000 music thread 1 play list 1"),
            std::string::npos)
      << first.output;
  EXPECT_NE(first.output.find("slide show music list file total 1 paths 1"), std::string::npos) << first.output;
  EXPECT_NE(first.output.find("slide show music playing 1 files opened "), std::string::npos) << first.output;
  EXPECT_NE(first.output.find("slide show closed 1 loop 0 windows left 0"), std::string::npos) << first.output;
  {
    int shown = 0, advanced = 0, changed = 0, glimpses = 0;
    EXPECT_EQ(std::sscanf(SittingLineAfter(first.output, "slide show shown pictures ").c_str(), "%d advanced %d",
                          &shown, &advanced),
              2)
        << first.output;
    EXPECT_GE(shown, 3) << first.output;
    EXPECT_GE(advanced, 2) << first.output;
    EXPECT_EQ(std::sscanf(SittingLineAfter(first.output, "slide show window changed ").c_str(), "%d of %d", &changed,
                          &glimpses),
              2)
        << first.output;
    EXPECT_GE(changed, 2) << first.output;
  }
  if (listening) {
    const std::vector<std::int16_t> recorded = pulse.Recorded();
    // The video page's MPEG-2 program stream carries ffmpeg's 1000 Hz tone
    // (mono Layer II): it is heard for seconds while the video plays.
    constexpr int kVideoToneHz = 1000;
    const sitting_tone::ToneHeard video = sitting_tone::HearTone(recorded, 48000, kVideoToneHz);
    std::printf("video tone %d Hz heard %.1f s longest %.1f s, weakest ratio %.0f\n", kVideoToneHz,
                video.blocks / 10.0, video.longestRun / 10.0, video.weakestRatio);
    EXPECT_GE(video.longestRun, 20) << "the video's sound was not heard";
    // The tone stands far above every other probe frequency for seconds
    // on end while the show runs, and ends with the show: the steps after
    // it are recorded without it.
    const sitting_tone::ToneHeard heard = sitting_tone::HearTone(recorded, 48000, kShowToneHz);
    std::printf("slide show tone %d Hz heard %.1f s longest %.1f s of %.1f s of sound in %.1f s recorded, weakest "
                "ratio %.0f, then %.1f s without it\n",
                kShowToneHz, heard.blocks / 10.0, heard.longestRun / 10.0, heard.soundBlocks / 10.0,
                heard.allBlocks / 10.0, heard.weakestRatio, (heard.allBlocks - heard.afterLast) / 10.0);
    EXPECT_GE(heard.longestRun, 40) << "the show's music was not heard";
    // The music thread opened the file on the server.
    EXPECT_GE(std::atoi(SittingLineAfter(first.output, "slide show music playing 1 files opened ").c_str()), 1)
        << first.output;
    EXPECT_GE(heard.allBlocks - heard.afterLast, 20) << "the show's music went on after the show";
  } else {
    std::printf("slide show music not recorded: %s\n", noServer.c_str());
  }

  // A movie of the library's pictures in the DVD video task's editor:
  // transitions between the clips, a title, the project saved.
  const fs::path project = folders.home / "movie.mws";
  // The collection holds six pictures and the MPEG-2 clip, the music tab
  // imports the second tone (880 Hz), the project tab makes the clips short.
  // Before that, at the start, the tags the first start attached bear their
  // icons in both layouts with the setting still off; then the view's menu
  // turns "Show All Tag Icons" on, a setting the program keeps.
  const SittingRun story = RunSitting(folders, {"--wait-media", QString::number(recordsAtClose), "--probe-tag-icons",
                                                "1", "--task", "36",
                                                "--story-file", QString::fromStdString(project.string()),
                                                "--story-video",
                                                QString::fromStdString(fixture.videoFiles.front().string()),
                                                "--story-music",
                                                QString::fromStdString(fixture.musicFiles[1].string())});
  ASSERT_TRUE(story.finished) << story.output;
  EXPECT_EQ(story.exitCode, 0) << story.output;
  EXPECT_NE(story.output.find("story editor saved 1"), std::string::npos) << story.output;
  ExpectStartTagIcons(story.output, 0, 2);
  EXPECT_NE(story.output.find("start tag icons turned on setting 1\n"), std::string::npos) << story.output;
  const std::string edits = SittingLineAfter(story.output, "story editor edits ");
  EXPECT_FALSE(edits.empty()) << story.output;
  EXPECT_NE(story.output.find("dvd story collection clips 7 pictures 6 videos 1 "), std::string::npos)
      << story.output;
  // The music tab's Import pressed with the mouse where the tab shows it,
  // the file chosen in the open dialog; the exported movie below carries
  // its tone.
  EXPECT_NE(story.output.find("dvd story music import button under the pointer 1\n"), std::string::npos)
      << story.output;
  EXPECT_NE(story.output.find("dvd story music imported 1 "), std::string::npos) << story.output;
  EXPECT_NE(story.output.find("dvd story durations applied 1 "), std::string::npos) << story.output;

  // The next start, with the project on its command line: no wizard, the
  // library as it was left (the edited copy included), the project with the
  // clips, transitions and title the editor saved; then the project loaded
  // into the task's collection, written through the output step to a
  // DVD-Video folder and a disc image with a menu, and exported as an MPEG
  // file of the movie's length; the project's layout printed, against which
  // the file's and the title set's frames and sound are checked.
  const fs::path movie = folders.home / "movie";
  // The disc goes to a blank DVD+RW in a pseudo-recorder (an empty file).
  const fs::path blankDisc = folders.home / "story dvd+rw.img";
  std::ofstream(blankDisc).close();
  const SittingRun next = RunSitting(
      folders, {"--wizard", "cancel", "--wait-media", QString::number(recordsAtClose), "--probe-restart", "1",
                "--probe-story", "1", "--task", "36", "--export-file", QString::fromStdString(movie.string()),
                "--dvd-story", QString::fromStdString(project.string()), "--probe-movie", "1",
                "--probe-dvd-output", "1", "--",
                QString::fromStdString(project.string())},
      240000, {{"CORVALA_EXTRA_RECORDERS", QString::fromStdString("DVD+RW=" + blankDisc.string())}});
  ASSERT_TRUE(next.finished) << next.output;
  EXPECT_EQ(next.exitCode, 0) << next.output;
  EXPECT_NE(next.output.find("wizards shown 0"), std::string::npos) << next.output;
  EXPECT_NE(next.output.find("dvd story recorder Z found 1\n"), std::string::npos) << next.output;
  EXPECT_NE(next.output.find("dvd story disc image " + blankDisc.string() + " exists 1\n"), std::string::npos)
      << next.output;
  // The editor's fixes moved their records to the fixed files and kept the
  // original files, which the watched folder's sync leaves out: the library
  // is as the first start left it, each file once (the restart probe below
  // counts the files).
  EXPECT_NE(first.output.find("edit picture saved 1 fixed file 1 entry moved 1 original unchanged 1"),
            std::string::npos)
      << first.output;
  EXPECT_NE(next.output.find("library media " + std::to_string(recordsAtClose) + " watching 1"),
            std::string::npos)
      << next.output;
  // Each record names a file of its own; no original came back as a second
  // record of its picture.
  const std::string kept = std::to_string(recordsAtClose);
  EXPECT_NE(next.output.find("restart records " + kept + " files " + kept + "\n"), std::string::npos) << next.output;
  // The tags on the same pictures, in the tag tree, their icons drawn on the
  // tagged thumbnails as the kept setting asks.
  EXPECT_NE(next.output.find("restart tag People/Zebra media " + taggedNames + "\n"), std::string::npos)
      << next.output;
  EXPECT_NE(next.output.find("restart setting tag icons 1 view shows them 1"), std::string::npos) << next.output;
  // At the start, before the tag tree showed, in both layouts.
  ExpectStartTagIcons(next.output, 1, 2);
  int iconCells = -1, taggedCells = -1, shownCells = -1;
  EXPECT_EQ(std::sscanf(SittingLineAfter(next.output, "restart tag icons on ").c_str(), "%d of %d tagged cells of %d",
                        &iconCells, &taggedCells, &shownCells),
            3)
      << next.output;
  EXPECT_EQ(taggedCells, 2) << next.output;
  EXPECT_EQ(iconCells, taggedCells) << next.output;
  EXPECT_EQ(shownCells, taggedCells) << next.output;
  EXPECT_NE(next.output.find("restart tag tree items 1 of 1"), std::string::npos) << next.output;
  // The files that keep them: the tag table in the library's folder and the
  // setting in the user's profile.
  EXPECT_TRUE(fs::exists(folders.userData / "Tag.tab"));
  const std::string profile = SittingToolOutput("cat '" + (folders.config / "Brannock" / "registry").string() +
                                                "'/*.reg 2>/dev/null");
  EXPECT_NE(profile.find("ShowTagIcons=dword:00000001"), std::string::npos) << profile;
  EXPECT_NE(next.output.find("story task 36 container 1 view 1 clips "), std::string::npos) << next.output;
  EXPECT_EQ(SittingLineAfter(next.output, "story reopened "), edits) << next.output;
  int clips = 0, length = 0, button = 0;
  ASSERT_EQ(std::sscanf(SittingLineAfter(next.output, "story export clips ").c_str(), "%d length %d button %d",
                        &clips, &length, &button),
            3)
      << next.output;
  const std::string file = movie.string() + ".mpg";
  ASSERT_TRUE(fs::exists(file)) << next.output;
  const std::string probed =
      SittingToolOutput("ffprobe -v error -show_entries format=duration,format_name -of default=nw=1 '" + file + "'");
  EXPECT_NE(probed.find("format_name=mpeg"), std::string::npos) << probed;
  const std::size_t at = probed.find("duration=");
  ASSERT_NE(at, std::string::npos) << probed;
  EXPECT_NEAR(std::atof(probed.c_str() + at + 9), length / 1000.0, 0.5) << probed;
  // The slide show's music list, which the movie editor's music list shares,
  // came through the later runs: the show's music and the movie's.
  {
    std::ifstream list(folders.userData / "AudioAlbum.cfg");
    const std::string text((std::istreambuf_iterator<char>(list)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Total=2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Path=" + fixture.musicFiles.front().string() + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Path=" + fixture.musicFiles[1].string() + "\n"), std::string::npos) << text;
  }
  CheckStoryDisc(next.output);
  CheckDvdOutputShown(next.output);
  // What the exported movie and the disc's title set show and play, against
  // the project's clips.
  {
    const SMovieProject layout = ReadMovieProject(next.output);
    ASSERT_GT(layout.length, 0) << next.output;
    CheckMovieAgainstProject(file, layout);
    std::string folder = SittingLineAfter(next.output, "dvd story disc folder ");
    folder = folder.substr(0, folder.rfind(" exists "));
    std::string image = SittingLineAfter(next.output, "dvd story disc image ");
    image = image.substr(0, image.rfind(" exists "));
    // The image's VIDEO_TS files taken out into the disc folder, which the
    // capture step reads below.
    fs::create_directories(fs::path(folder) / "VIDEO_TS");
    const std::string names = SittingToolOutput("isoinfo -f -i '" + image + "'");
    std::size_t at = 0;
    while (at < names.size()) {
      const std::size_t end = names.find('\n', at);
      const std::string name = names.substr(at, end == std::string::npos ? std::string::npos : end - at);
      at = end == std::string::npos ? names.size() : end + 1;
      const std::size_t file = name.rfind("/VIDEO_TS/");
      const std::size_t version = name.rfind(';');
      if (file != 0 || version == std::string::npos) continue;
      SittingToolOutput("isoinfo -i '" + image + "' -x '" + name + "' > '" + folder + "/VIDEO_TS/" +
                        name.substr(10, version - 10) + "'");
    }
    CheckMovieAgainstProject((fs::path(folder) / "VIDEO_TS" / "VTS_01_1.VOB").string(), layout);
  }
  EXPECT_NE(next.output.find("closed cleanly"), std::string::npos) << next.output;

  // The program's own disc folder, chosen with Capture > My DVD > "Select
  // source": its menu painted on the page, Return on the picture playing
  // the highlighted button's title, whose pictures move.
  const std::string discLine = SittingLineAfter(next.output, "dvd story disc folder ");
  const std::string discFolder = discLine.substr(0, discLine.rfind(" exists "));
  const SittingRun ownDisc =
      RunSitting(folders, {"--wizard", "cancel", "--probe-capture-disc", QString::fromStdString(discFolder)});
  ASSERT_TRUE(ownDisc.finished) << ownDisc.output;
  EXPECT_EQ(ownDisc.exitCode, 0) << ownDisc.output;
  EXPECT_NE(ownDisc.output.find("capture dvd disc source \"" + discFolder +
                                "\" menu 1 painted 1 return title 1 moving 1\n"),
            std::string::npos)
      << ownDisc.output;
}

// The sitting as the long forms repeat it: one round is the program
// started once per step, in order, each start waiting for the library as
// the start before left it. Every step of the sitting belongs in this list,
// so that the soak and the repeats cover it.
//
// The later steps use services started once for the sitting: the
// simulated tuner's two stations, the pseudo-drives' disc files, the
// recording mail and messenger commands, the web album's media and a
// loopback web server with a page of media.
struct SittingServices {
  road_checks::Environment tuner;
  fs::path capture;
  road_checks::WriteRoad write;
  road_checks::ExportRoad exports;
  fs::path album;
  corvala::testing::CLighttpd web;
  std::vector<road_checks::ServedMedia> served;
  std::string url;
  // An FTP site (pyftpdlib) whose folder holds two pictures.
  corvala::testing::CFtpServer ftp;
  std::vector<fs::path> ftpFiles;
  std::string ftpUrl;

  bool Start(const SittingHome& folders, std::string* why) {
    tuner = road_checks::MakeTvStations(folders.home / "stations");
    if (tuner.empty()) {
      *why = "the TV fixture maker failed";
      return false;
    }
    capture = folders.home / "tv";
    write.out = folders.home / "burn";
    exports = {folders.home / "export", folders.home / "tmp", folders.home / "bin"};
    album = folders.home / "album";
    if (!road_checks::WriteWebAlbumMedia(album)) {
      *why = "the web album's media could not be made";
      return false;
    }
    if (!web.Start(folders.home / "web", {}, why)) return false;
    served = road_checks::WriteInternetGallery(web.DocRoot());
    url = web.Url("/gallery.html");
    if (served.empty()) {
      *why = "the served media could not be made";
      return false;
    }
    if (!ftp.Start(folders.home / "ftp site", false, why)) return false;
    fs::create_directories(ftp.Home() / "pub");
    for (const char* name : {"one.jpg", "two.jpg"}) {
      ftpFiles.push_back(ftp.Home() / "pub" / name);
      if (!Ffmpeg({"-f", "lavfi", "-i", std::string("testsrc=size=160x120") + (ftpFiles.size() == 2 ? ",hflip" : ""),
                   "-frames:v", "1", ftpFiles.back().string()})) {
        *why = "the FTP site's pictures could not be made";
        return false;
      }
    }
    ftpUrl = "ftp://127.0.0.1:" + std::to_string(ftp.GetPort()) + "/pub";
    return true;
  }
};

struct SittingRound {
  const SittingHome& folders;
  const SittingFixture& fixture;
  int round = 0;
  SittingServices* services = nullptr;
};

// A step: its start's arguments; what it does before the start (the last
// round's outputs of the step removed, so that each round's replace the
// last's); what it adds to the environment and whether it runs on a
// virtual X server; and what it checks of the start's output and files.
struct RepeatedStep {
  const char* name;
  QStringList (*arguments)(const SittingRound& round);
  void (*prepare)(const SittingRound& round) = nullptr;
  road_checks::Environment (*environment)(const SittingRound& round) = nullptr;
  bool underX = false;
  void (*check)(const SittingRound& round, const std::string& output) = nullptr;
};

QString PathArgument(const fs::path& path) { return QString::fromStdString(path.string()); }

fs::path RoundFile(const SittingRound& round, const std::string& stem) {
  return round.folders.home / (stem + std::to_string(round.round));
}

// The web album's entry page as a browser of its own shows it (headless
// chromium, no network of its own): not blank, and the first thumbnail's
// colour in it.
void ExpectAlbumShown(const fs::path& entry, const fs::path& home) {
  ASSERT_TRUE(fs::exists(entry)) << entry;
  if (!corvala::testing::HaveTool("chromium")) {
    std::printf("album not shown: chromium is not installed\n");
    return;
  }
  const fs::path shot = home / "album.png";
  fs::remove(shot);
  SittingToolOutput("timeout 120 chromium --headless --no-sandbox --disable-gpu --disable-background-networking "
                    "--hide-scrollbars --user-data-dir='" + (home / "chromium").string() +
                    "' --window-size=1024,768 --screenshot='" + shot.string() + "' 'file://" + entry.string() +
                    "' 2>/dev/null");
  const QImage image(QString::fromStdString(shot.string()));
  ASSERT_FALSE(image.isNull()) << "no screenshot of " << entry;
  int red = 0, green = 0, blue = 0;
  road_checks::WebAlbumFirstColour(&red, &green, &blue);
  std::set<QRgb> colours;
  int first = 0;
  for (int y = 0; y < image.height(); y += 2) {
    for (int x = 0; x < image.width(); x += 2) {
      const QColor c = image.pixelColor(x, y);
      colours.insert(c.rgb() & 0xF0F0F0);
      if (std::abs(c.red() - red) + std::abs(c.green() - green) + std::abs(c.blue() - blue) <= 30) ++first;
    }
  }
  EXPECT_GT(colours.size(), 8u) << "the album's page is blank: " << shot;
  EXPECT_GT(first, 100) << "the first thumbnail's colour is not shown: " << shot;
  std::printf("album shown %dx%d colours %zu first thumbnail's pixels %d\n", image.width(), image.height(),
              colours.size(), first);
}

// The web view's flags: no sandbox in the test's container, no GPU.
road_checks::Environment InternetEnvironment() {
  return {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/corvala-bus"},
          {"QTWEBENGINE_DISABLE_SANDBOX", "1"},
          {"QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu"}};
}

// The page and its downloads; the three files join the library in the
// first round and are fetched again into the same files later (the FTP
// site's pictures unless the sitting changed them since); the next start's
// History tab lists the page under Today.
void ExpectInternetStep(const SittingRound& round, const std::string& output) {
  road_checks::ExpectInternetRoad(output, round.services->url, round.services->served, round.round == 1 ? 3 : 0);
  // The FTP site: its folder listed by the grab, both pictures downloaded
  // whole.
  const std::size_t site = output.find("internet opened 1 address \"" + round.services->ftpUrl + "\"");
  ASSERT_NE(site, std::string::npos) << output;
  const std::string fromSite = output.substr(site);
  EXPECT_NE(fromSite.find("internet grabbed one.jpg:Picture,two.jpg:Picture\n"), std::string::npos) << fromSite;
  // A later round fetches each file into its earlier copy, unless the
  // sitting changed that copy since (the picture page turns the newest
  // picture, which may be a download): the changed copy is kept, and the
  // fetch takes the next free name and joins the library as a new file.
  int added = 0;
  for (const fs::path& file : round.services->ftpFiles) {
    const std::string prefix = "internet row " + file.filename().string() + " status \"Success\" saved \"";
    const std::size_t at = fromSite.find(prefix);
    ASSERT_NE(at, std::string::npos) << fromSite;
    const std::size_t start = at + prefix.size();
    const fs::path saved = fromSite.substr(start, fromSite.find('"', start) - start);
    const std::string served = corvala::testing::ReadWholeFile(file);
    EXPECT_EQ(corvala::testing::ReadWholeFile(saved), served) << saved;
    if (saved.filename() == file.filename()) {
      if (round.round == 1) ++added;
      continue;
    }
    ++added;
    const std::string stem = file.stem().string() + "_";
    const std::string name = saved.filename().string();
    EXPECT_TRUE(round.round > 1 && name.rfind(stem, 0) == 0 && saved.extension() == file.extension()) << saved;
    // The copy the fetch did not replace was changed since.
    const fs::path kept = saved.parent_path() / file.filename();
    EXPECT_NE(corvala::testing::ReadWholeFile(kept), served) << kept;
  }
  EXPECT_NE(fromSite.find("internet downloads done 1 library added " + std::to_string(added) + "\n"),
            std::string::npos)
      << fromSite;
  const SittingRun history =
      RunSitting(round.folders, {"--probe-internet-history", "1"}, 240000, InternetEnvironment(), true);
  ASSERT_TRUE(history.finished) << history.output;
  EXPECT_NE(history.output.find("internet history Today/127.0.0.1/Media gallery;"), std::string::npos)
      << history.output;
}

const std::vector<RepeatedStep>& RepeatedSittingSteps() {
  static const std::vector<RepeatedStep> steps = {
      // Import, music dropped, browsing by date and folder, the picture
      // page, full screen, a rotation, the editor, tags, a slide show with
      // music, a contact sheet printed to PDF, a video played and its
      // snapshot, a folder of music and documents imported, the Music
      // module walked.
      {"browse",
       [](const SittingRound& round) {
         QStringList arguments{"--wizard", "cancel", "--probe-pane", "1", "--probe-tags", "1", "--task", "64",
                               "--print-pdf", PathArgument(RoundFile(round, "contact").string() + ".pdf"),
                               "--probe-video", PathArgument(round.fixture.videoFiles.front()), "--probe-browse", "1",
                               "--probe-turned", PathArgument(round.fixture.turnedPicture),
                               "--slide-show-music", PathArgument(round.fixture.musicFiles.front()),
                               "--slide-show-pictures", "10", "--slide-show-seconds", "10"};
         arguments << "--probe-keys" << "cancel";
         for (const fs::path& music : round.fixture.musicFiles) arguments << "--drop" << PathArgument(music);
         arguments << "--probe-import" << PathArgument(round.fixture.imported.folder) << "--probe-music-road"
                   << PathArgument(round.fixture.musicFiles[3]);
         return arguments;
       },
       // The last round's contact sheet, project, exported movie and disc
       // images make room for this round's: the image recorder gives a new
       // image the next free name beside the last one's.
       [](const SittingRound& round) {
         const SittingRound last{round.folders, round.fixture, round.round - 1, round.services};
         for (const std::string& file : {RoundFile(last, "contact").string() + ".pdf",
                                         RoundFile(last, "movie").string() + ".mws",
                                         RoundFile(last, "movie").string() + ".mpg"}) {
           fs::remove(file);
         }
         std::error_code error;
         std::vector<fs::path> images;
         for (fs::directory_iterator it(round.folders.home / "Documents", error), end; !error && it != end;
              it.increment(error)) {
           const std::string name = it->path().filename().string();
           if (name.rfind("My CD", 0) == 0 || name.rfind("Story Disc", 0) == 0) images.push_back(it->path());
         }
         for (const fs::path& image : images) fs::remove(image, error);
       }},
      // A storyboard of six pictures, the video and music, saved as a
      // project.
      {"story",
       [](const SittingRound& round) {
         return QStringList{"--probe-tag-icons", "1", "--task", "36",
                            "--story-file",  PathArgument(RoundFile(round, "movie").string() + ".mws"),
                            "--story-video", PathArgument(round.fixture.videoFiles.front()),
                            "--story-music", PathArgument(round.fixture.musicFiles[1])};
       }},
      // The next start: what it kept, the project reopened, written to a
      // disc image with a menu and exported as an MPEG file.
      {"restart",
       [](const SittingRound& round) {
         return QStringList{"--wizard",      "cancel",
                            "--probe-restart", "1",
                            "--probe-story", "1",
                            "--task",        "36",
                            "--export-file", PathArgument(RoundFile(round, "movie")),
                            "--dvd-story",   PathArgument(RoundFile(round, "movie").string() + ".mws"),
                            "--",            PathArgument(RoundFile(round, "movie").string() + ".mws")};
       }},
      // The Capture module's TV window on the simulated tuner: its stations
      // named from teletext, teletext and the guide (its stations and
      // programmes), stations picked from the combo by clicks, 3 s recorded and a
      // snapshot, the TV stopped on leaving the module and resumed.
      {.name = "tv",
       .arguments =
           [](const SittingRound& round) {
             return QStringList{"--probe-tv", "1", "--capture-folder", PathArgument(round.services->capture)};
           },
       .prepare =
           [](const SittingRound& round) {
             fs::remove_all(round.services->capture);
             fs::create_directories(round.services->capture);
           },
       .environment = [](const SittingRound& round) { return round.services->tuner; },
       .check =
           [](const SittingRound& round, const std::string& output) {
             // Each start leaves the second station tuned, where the next
             // opens.
             road_checks::ExpectTvRoad(output, round.services->capture, round.folders.userData,
                                       round.round % 2 == 1 ? 5 : 12);
           }},
      // A data disc, an MP3 disc and an audio CD from the task area to the
      // image recorder, the data and MP3 discs also to stdio: drives.
      {.name = "burn",
       .arguments = [](const SittingRound& round) { return QStringList{"--probe-write", PathArgument(round.services->write.out)}; },
       .prepare =
           [](const SittingRound& round) {
             fs::remove_all(round.services->write.out);
             round.services->write = road_checks::PrepareWriteRoad(round.services->write.out);
           },
       .environment = [](const SittingRound& round) { return road_checks::WriteRoadEnvironment(round.services->write); },
       .check = [](const SittingRound& round,
                   const std::string& output) { road_checks::ExpectWriteRoad(output, round.services->write); }},
      // Media backed up to a folder with resizing and to an .iso, mailed
      // and shared; web albums of six pictures and a video, the first
      // layout's entry page shown by a browser of its own.
      {.name = "export",
       .arguments =
           [](const SittingRound& round) {
             return QStringList{"--probe-export", PathArgument(round.services->exports.out), "--probe-web-album",
                                PathArgument(round.services->album)};
           },
       .prepare =
           [](const SittingRound& round) {
             fs::remove_all(round.services->exports.out);
             road_checks::PrepareExportRoad(round.services->exports);
             // The album's media are in the library, where the next round's
             // editing and deleting may take them: they are written again.
             fs::remove_all(round.services->album);
             ASSERT_TRUE(road_checks::WriteWebAlbumMedia(round.services->album));
           },
       .environment =
           [](const SittingRound& round) {
             road_checks::Environment environment = road_checks::ExportRoadEnvironment(round.services->exports);
             environment["XDG_DOCUMENTS_DIR"] = PathArgument(round.services->album);
             return environment;
           },
       .check =
           [](const SittingRound& round, const std::string& output) {
             road_checks::ExpectExportRoad(output, round.services->exports);
             road_checks::ExpectWebAlbums(output);
             ExpectAlbumShown(round.services->album / "Brannock Webs" / "Layout 0" / "base0.html", round.folders.home);
           }},
      // The Internet module on the loopback page: opened, its media grabbed
      // and downloaded into the library (again each round, the served files
      // being newer, into the same files); the next start's history.
      {.name = "internet",
       .arguments =
           [](const SittingRound& round) {
             return QStringList{"--probe-internet", QString::fromStdString(round.services->url), "--probe-internet",
                                QString::fromStdString(round.services->ftpUrl)};
           },
       .prepare =
           [](const SittingRound& round) {
             for (const road_checks::ServedMedia& file : round.services->served) {
               fs::last_write_time(round.services->web.DocRoot() / "media" / file.name, fs::file_time_type::clock::now());
             }
             for (const fs::path& file : round.services->ftpFiles) {
               fs::last_write_time(file, fs::file_time_type::clock::now());
             }
           },
       .environment = [](const SittingRound&) { return InternetEnvironment(); },
       .underX = true,
       .check = [](const SittingRound& round, const std::string& output) { ExpectInternetStep(round, output); }},
  };
  return steps;
}

// What one start of a round left: its output, and the program's memory and
// descriptors before it closed.
struct StepRun {
  std::size_t step = 0;
  std::string output;
  long rss = -1;
  int fds = -1;
  // The processes the program started (the web view's helpers).
  long helpers = -1;
  double seconds = 0;
};

// The media paths a start's list holds.
std::set<std::string> ReadMediaList(const fs::path& path) {
  std::set<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.insert(line);
  return lines;
}

// The media paths one start's list holds and the other's does not, both
// ways ("" when either list is missing).
std::string MediaListChange(const fs::path& before, const fs::path& after) {
  if (before.empty() || !fs::exists(before) || !fs::exists(after)) return {};
  const std::set<std::string> was = ReadMediaList(before);
  const std::set<std::string> is = ReadMediaList(after);
  std::string change;
  for (const std::string& path : was) {
    if (!is.count(path)) change += "media gone since the last start: " + path + "\n";
  }
  for (const std::string& path : is) {
    if (!was.count(path)) change += "media new since the last start: " + path + "\n";
  }
  return change;
}

// Runs the steps of the sitting from `first` on once; `records` is the
// library's size the first step waits for and, after it, the size the last
// step left. Each later start waits for the media of the last start's
// library whose files are still there (the steps replace their last
// round's files, and a sync drops the records of files gone from watched
// folders) and checks that it kept every one of them. False (with the
// failure recorded) when a start did not end cleanly.
bool RunSittingRound(const SittingRound& round, int runMs, int* records, std::vector<StepRun>* runs,
                     std::size_t first = 0) {
  static fs::path lastMediaList;
  for (std::size_t index = first; index < RepeatedSittingSteps().size(); ++index) {
    const RepeatedStep& step = RepeatedSittingSteps()[index];
    if (step.prepare) step.prepare(round);
    // Each start writes its library's paths beside the home, so that a
    // start whose library lacks what the last one left can say what.
    const fs::path lists = round.folders.home.parent_path() / (round.folders.home.filename().string() + "-media");
    fs::create_directories(lists);
    std::set<std::string> kept;
    if (!lastMediaList.empty() && lastMediaList.parent_path() == lists) {
      for (const std::string& path : ReadMediaList(lastMediaList)) {
        std::error_code error;
        if (fs::exists(path, error)) kept.insert(path);
      }
      *records = static_cast<int>(kept.size());
    }
    QStringList arguments{"--wait-media", QString::number(*records), "--wait-seconds",
                          QString::number(runMs / 2000), "--print-resources", "1"};
    arguments += step.arguments(round);
    road_checks::Environment environment = step.environment ? step.environment(round) : road_checks::Environment{};
    const fs::path mediaList = lists / (std::to_string(round.round) + "-" + step.name + ".txt");
    environment["CORVALA_DRIVER_MEDIA_LIST"] = QString::fromStdString(mediaList.string());
    const auto start = std::chrono::steady_clock::now();
    const SittingRun run = RunSitting(round.folders, arguments, runMs, environment, step.underX);
    // A sanitizer's report fails the run even where it let the process go
    // on.
    bool reported = false;
    for (const char* report : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", ": runtime error: "}) {
      reported = reported || run.output.find(report) != std::string::npos;
    }
    const bool clean = run.finished && run.exitCode == 0 &&
                       run.output.find("closed cleanly") != std::string::npos && !reported;
    if (!clean) {
      ADD_FAILURE() << "round " << round.round << " step " << step.name << " exit " << run.exitCode << "\n"
                    << MediaListChange(lastMediaList.parent_path() == lists ? lastMediaList : fs::path(),
                                       fs::path(mediaList.string() + ".wait"))
                    << run.output;
      return false;
    }
    std::string lost;
    const std::set<std::string> started = ReadMediaList(mediaList.string() + ".start");
    for (const std::string& path : kept) {
      if (!started.count(path)) lost += "\n  " + path;
    }
    EXPECT_TRUE(lost.empty()) << "round " << round.round << " step " << step.name
                              << ": the start's library lost media of the last start whose files are there:" << lost;
    lastMediaList = mediaList;
    StepRun used;
    used.step = index;
    used.output = run.output;
    used.rss = ResourceField(run.output, "rss");
    used.fds = ResourceField(run.output, "fds");
    used.helpers = ResourceField(run.output, "helpers");
    *records = ResourceField(run.output, "media");
    if (step.check) {
      SCOPED_TRACE(std::string("round ") + std::to_string(round.round) + " step " + step.name);
      step.check(round, run.output);
    }
    used.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    runs->push_back(std::move(used));
  }
  return true;
}

// The home's size in MB: what the rounds keep on disk.
double HomeMegabytes(const fs::path& home) {
  std::uintmax_t bytes = 0;
  std::error_code error;
  for (fs::recursive_directory_iterator it(home, fs::directory_options::skip_permission_denied, error), end;
       !error && it != end; it.increment(error)) {
    if (it->is_regular_file(error) && !it->is_symlink(error)) bytes += it->file_size(error);
  }
  return bytes / (1024.0 * 1024.0);
}

// The size of every file below the home, by its path inside the home.
std::map<std::string, std::uintmax_t> HomeFileSizes(const fs::path& home) {
  std::map<std::string, std::uintmax_t> sizes;
  std::error_code error;
  for (fs::recursive_directory_iterator it(home, fs::directory_options::skip_permission_denied, error), end;
       !error && it != end; it.increment(error)) {
    if (it->is_regular_file(error) && !it->is_symlink(error)) {
      sizes[it->path().lexically_relative(home).string()] = it->file_size(error);
    }
  }
  return sizes;
}

// The files that grew or came since the last round, largest growth first
// (at most `most`), as " PATH +N KB".
std::string HomeGrowth(const std::map<std::string, std::uintmax_t>& before,
                       const std::map<std::string, std::uintmax_t>& after, std::size_t most) {
  std::vector<std::pair<std::uintmax_t, std::string>> grown;
  for (const auto& [path, size] : after) {
    const auto was = before.find(path);
    const std::uintmax_t old = was == before.end() ? 0 : was->second;
    if (size > old) grown.emplace_back(size - old, path);
  }
  std::sort(grown.begin(), grown.end(), std::greater<>());
  std::string text;
  for (std::size_t i = 0; i < grown.size() && i < most; ++i) {
    text += " " + grown[i].second + " +" + std::to_string((grown[i].first + 1023) / 1024) + " KB";
  }
  return text;
}

// "NAME rss R KB fds F [helpers H KB] T s" of each step, as the long forms
// print them.
std::string RoundResources(const std::vector<StepRun>& runs) {
  std::string text;
  for (const StepRun& run : runs) {
    const RepeatedStep& step = RepeatedSittingSteps()[run.step];
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, " %.1f s", run.seconds);
    text += std::string(" ") + step.name + " rss " + std::to_string(run.rss) + " KB fds " + std::to_string(run.fds);
    if (step.underX) text += " helpers " + std::to_string(run.helpers) + " KB";
    text += seconds;
  }
  return text;
}

// The short form of the later steps of the sitting, run once by the
// suite: a small library, then the TV window, the three discs written, the
// export tasks and web albums, and the Internet module's downloads, each
// start checked by what it showed and wrote.
TEST(EndToEndTest, TheSittingsTvBurnExportAndInternetStepsShowAndWriteTheirWork) {
  for (const char* tool : {"ffmpeg", "ffprobe", "isoinfo", "xorriso", "cd-paranoia", "xvfb-run"}) {
    if (!corvala::testing::HaveTool(tool)) GTEST_SKIP() << tool << " is missing";
  }
  const SittingHome folders = MakeSittingHome();
  SittingFixture fixture;
  ASSERT_TRUE(WriteSittingFixture(folders.media, 6, 640, 480, &fixture));
  WatchSittingFolder(folders);
  SittingServices services;
  std::string why;
  if (!services.Start(folders, &why)) GTEST_SKIP() << why;
  const auto tv = std::find_if(RepeatedSittingSteps().begin(), RepeatedSittingSteps().end(),
                               [](const RepeatedStep& step) { return std::strcmp(step.name, "tv") == 0; });
  ASSERT_NE(tv, RepeatedSittingSteps().end());
  int records = fixture.pictures + fixture.videos;
  std::vector<StepRun> runs;
  ASSERT_TRUE(RunSittingRound({folders, fixture, 1, &services}, 240000, &records, &runs,
                              static_cast<std::size_t>(tv - RepeatedSittingSteps().begin())));
  std::printf("later steps media %d home %.0f MB%s\n", records, HomeMegabytes(folders.home),
              RoundResources(runs).c_str());
}

// The long form, run by scripts/soak only (CORVALA_SOAK_MINUTES set): the
// sitting's rounds repeated on a large library (CORVALA_SOAK_PICTURES camera
// pictures of CORVALA_SOAK_WIDTH x CORVALA_SOAK_HEIGHT) until the minutes
// are up and at least ten rounds ran, the program's resident memory and
// open descriptors printed for each step after each round. Neither may grow
// past the first rounds' largest of the same step by more than the bounds:
// a quarter more memory, eight more descriptors.
TEST(EndToEndTest, SoakRepeatsTheSittingWithFlatMemoryAndDescriptors) {
  const char* minutesText = std::getenv("CORVALA_SOAK_MINUTES");
  if (minutesText == nullptr) GTEST_SKIP() << "run by scripts/soak";
  const auto number = [](const char* name, int fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : fallback;
  };
  const double minutes = std::atof(minutesText);
  const int leastRounds = number("CORVALA_SOAK_ROUNDS", 10);
  const SittingHome folders = MakeSittingHome();
  SittingFixture fixture;
  ASSERT_TRUE(WriteSittingFixture(folders.media, number("CORVALA_SOAK_PICTURES", 300),
                                  number("CORVALA_SOAK_WIDTH", 4000), number("CORVALA_SOAK_HEIGHT", 3000), &fixture));
  WatchSittingFolder(folders);
  SittingServices services;
  std::string why;
  ASSERT_TRUE(services.Start(folders, &why)) << why;
  int records = fixture.pictures + fixture.videos;
  constexpr int kSettlingRounds = 2;
  constexpr int kSoakRunMs = 30 * 60 * 1000;
  std::vector<long> firstRss(RepeatedSittingSteps().size(), 0);
  std::vector<int> firstFds(RepeatedSittingSteps().size(), 0);
  std::vector<long> firstHelpers(RepeatedSittingSteps().size(), 0);
  const auto start = std::chrono::steady_clock::now();
  std::map<std::string, std::uintmax_t> lastHomeFiles;
  for (int round = 1;; ++round) {
    std::vector<StepRun> runs;
    ASSERT_TRUE(RunSittingRound({folders, fixture, round, &services}, kSoakRunMs, &records, &runs));
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / 60.0;
    std::printf("soak round %d minutes %.1f media %d home %.0f MB%s\n", round, elapsed, records,
                HomeMegabytes(folders.home), RoundResources(runs).c_str());
    // What the round left on disk beyond the last round's: a home that
    // grows round after round names its files here.
    std::map<std::string, std::uintmax_t> homeFiles = HomeFileSizes(folders.home);
    if (round > 1) std::printf("soak round %d home grew:%s\n", round, HomeGrowth(lastHomeFiles, homeFiles, 8).c_str());
    lastHomeFiles = std::move(homeFiles);
    std::fflush(stdout);
    for (std::size_t step = 0; step < runs.size(); ++step) {
      if (round <= kSettlingRounds) {
        firstRss[step] = std::max(firstRss[step], runs[step].rss);
        firstFds[step] = std::max(firstFds[step], runs[step].fds);
        firstHelpers[step] = std::max(firstHelpers[step], runs[step].helpers);
        continue;
      }
      const char* name = RepeatedSittingSteps()[step].name;
      EXPECT_LE(runs[step].rss, firstRss[step] + firstRss[step] / 4) << name << " memory grew in round " << round;
      EXPECT_LE(runs[step].fds, firstFds[step] + 8) << name << " descriptors grew in round " << round;
      EXPECT_LE(runs[step].helpers, firstHelpers[step] + firstHelpers[step] / 4)
          << name << " helpers' memory grew in round " << round;
    }
    if (elapsed >= minutes && round >= std::max(leastRounds, kSettlingRounds + 1)) break;
  }
}

// Builds with the address sanitizer repeat the sitting on every run of the
// suite, where a leak or a bad access in any round fails the start that made
// it; other builds only when CORVALA_E2E_REPEATS gives the number of rounds.
#if defined(__SANITIZE_ADDRESS__)
#define CORVALA_E2E_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CORVALA_E2E_SANITIZED 1
#endif
#endif

int SittingRepeats() {
  const char* text = std::getenv("CORVALA_E2E_REPEATS");
  if (text != nullptr && std::atoi(text) > 0) return std::atoi(text);
#if defined(CORVALA_E2E_SANITIZED)
  return 3;
#else
  return 0;
#endif
}

// The sitting's rounds repeated on a small library: every start ends
// cleanly (under the sanitizer: nothing leaked, nothing read or written out
// of bounds), every next start finds each file once, its tags and the tag
// icon setting, and the open descriptors stay flat from round to round.
TEST(EndToEndTest, RepeatedSittingsEndCleanlyAndKeepWhatTheyMade) {
  const int repeats = SittingRepeats();
  if (repeats <= 0) GTEST_SKIP() << "run in sanitizer builds, or with CORVALA_E2E_REPEATS set";
  if (!corvala::testing::HaveTool("ffmpeg") || !corvala::testing::HaveTool("ffprobe")) {
    GTEST_SKIP() << "ffmpeg or ffprobe is not installed";
  }
  const SittingHome folders = MakeSittingHome();
  // No scanner or camera driver is loaded: the machine's SANE backends and
  // libgphoto2's camera and port drivers are loaded and unloaded on every
  // device listing and keep memory of their own to the end, which the leak
  // check would report against modules no longer there. The sitting uses
  // neither scanners nor cameras.
  const corvala::testing::CPrivateSaneConfig sane;
  std::ofstream(sane.Folder() / "dll.conf", std::ios::trunc);
  const fs::path noDrivers = folders.home / "no camera drivers";
  fs::create_directories(noDrivers);
  const corvala::testing::CScopedEnv camlibs("CAMLIBS", noDrivers.string());
  const corvala::testing::CScopedEnv iolibs("IOLIBS", noDrivers.string());
  SittingFixture fixture;
  ASSERT_TRUE(WriteSittingFixture(folders.media, 6, 640, 480, &fixture));
  WatchSittingFolder(folders);
  SittingServices services;
  std::string why;
  ASSERT_TRUE(services.Start(folders, &why)) << why;
  int records = fixture.pictures + fixture.videos;
  // Sanitized starts are several times slower.
  constexpr int kRunMs = 20 * 60 * 1000;
  std::vector<int> firstFds;
  for (int round = 1; round <= repeats; ++round) {
    std::vector<StepRun> runs;
    ASSERT_TRUE(RunSittingRound({folders, fixture, round, &services}, kRunMs, &records, &runs));
    std::printf("repeat round %d media %d home %.0f MB%s\n", round, records, HomeMegabytes(folders.home),
                RoundResources(runs).c_str());
    std::fflush(stdout);
    const auto restartRun = std::find_if(runs.begin(), runs.end(), [](const StepRun& run) {
      return std::strcmp(RepeatedSittingSteps()[run.step].name, "restart") == 0;
    });
    ASSERT_NE(restartRun, runs.end());
    const std::string& restart = restartRun->output;
    const std::string counted = SittingLineAfter(restart, "restart records ");
    const std::string held = counted.substr(0, counted.find(' '));
    EXPECT_EQ(counted, held + " files " + held) << restart;
    EXPECT_NE(restart.find("restart tag People/Zebra media "), std::string::npos) << restart;
    EXPECT_NE(restart.find("restart setting tag icons 1 view shows them 1"), std::string::npos) << restart;
    // The data disc task of a start that reopened a project lists the
    // recorders too.
    EXPECT_NE(restart.find("disc task recorder list \"Image Recorder\" selected \"Image Recorder\""),
              std::string::npos)
        << restart;
    for (std::size_t step = 0; step < runs.size(); ++step) {
      if (round == 1) {
        firstFds.push_back(runs[step].fds);
      } else {
        EXPECT_LE(runs[step].fds, firstFds[step] + 8)
            << RepeatedSittingSteps()[step].name << " descriptors grew in round " << round;
      }
    }
  }
}

}  // namespace
