// The whole program used as a user uses it in one sitting, in a private
// home: a first start whose library takes a folder of camera pictures,
// PNG and TIFF pictures, videos, music and damaged files; browsing, the
// picture page, full screen, editing, a contact sheet printed to PDF, a
// video played; a movie made of the pictures and exported; and the next
// start finding the library and the settings as they were left.
//
// The fixture is small (a few dozen media of VGA size) so that the suite
// stays quick; scripts/soak runs the same steps with many large pictures.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "components/authoring/tests/dvd_readback.h"
#include "library/tests/exif_jpeg_maker.h"
#include "testing/test_support.h"

namespace {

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

SittingRun RunSitting(const SittingHome& folders, const QStringList& arguments, int timeoutMs = 240000) {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  environment.insert("HOME", QString::fromStdString(folders.home.string()));
  environment.insert("XDG_DATA_HOME", QString::fromStdString(folders.data.string()));
  environment.insert("XDG_CONFIG_HOME", QString::fromStdString(folders.config.string()));
  // The disc work folder (the settings' temporary folder) is the home's own,
  // not shared with other runs on the machine.
  environment.insert("TMPDIR", QString::fromStdString((folders.home / "tmp").string()));
  environment.insert("LSAN_OPTIONS", QString("suppressions=") + CORVALA_LSAN_SUPPRESSIONS);
  process.setProcessEnvironment(environment);
  process.setProcessChannelMode(QProcess::MergedChannels);
  QStringList all{CORVALA_PROGRAM_FOLDER};
  all += arguments;
  process.start(CORVALA_PROGRAM_DRIVER, all);
  SittingRun run;
  run.finished = process.waitForFinished(timeoutMs);
  if (!run.finished) process.kill();
  run.exitCode = process.exitCode();
  run.output = process.readAll().toStdString();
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
  int videos = 0;
  // The folder scan takes pictures and videos; music comes in by a drop.
  std::vector<fs::path> musicFiles;
  // The program's media types leave MP4 files out of the library.
  int passedOver = 0;
  std::vector<fs::path> videoFiles;
};

// Camera pictures (Exif make, model and dates a day apart), PNG and TIFF
// pictures, an MPEG-2 program stream, an H.264 MP4 and an AVI, music tones,
// of 12 s, and damaged files: a cut JPEG, an AVI of noise and an empty PNG.
bool WriteSittingFixture(const fs::path& folder, int cameraPictures, int width, int height, SittingFixture* fixture) {
  for (int i = 0; i < cameraPictures; ++i) {
    corvala::testing::CExifJpegSpec spec;
    spec.width = width;
    spec.height = height;
    spec.seed = static_cast<std::uint32_t>(i + 1);
    spec.scene = true;
    char date[32];
    std::snprintf(date, sizeof date, "2004:07:%02d 10:%02d:30", 1 + i % 28, i % 60);
    spec.dateTaken = date;
    char name[32];
    std::snprintf(name, sizeof name, "IMG_%04d.jpg", i + 1);
    if (!corvala::testing::WriteExifJpeg((folder / name).string(), spec)) return false;
    ++fixture->pictures;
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
  const struct {
    const char* name;
    std::vector<std::string> codec;
  } videos[] = {
      {"clip.mpg", {"-c:v", "mpeg2video", "-c:a", "mp2", "-f", "mpeg"}},
      {"clip.mp4", {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"}},
      {"clip.avi", {"-c:v", "mpeg4", "-c:a", "mp2"}},
  };
  for (const auto& video : videos) {
    std::vector<std::string> arguments{"-f", "lavfi", "-i", source, "-f", "lavfi", "-i", tone, "-t", "3"};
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
  for (int i = 0; i < 3; ++i) {
    const std::string sine = "sine=frequency=" + std::to_string(440 * (i + 1)) + ":sample_rate=44100:duration=12";
    const std::string name = "tone" + std::to_string(i + 1) + (i == 2 ? ".mp3" : ".wav");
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
  return true;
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

// The reopened project written through the output step: a DVD-Video
// folder and a disc image, each read back with libdvdread and libdvdnav (a
// menu with buttons, one title whose chapters start where the project's
// chapters start, the movie's length), the title set's VOB with ffprobe.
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
  ASSERT_TRUE(fs::exists(fs::path(folder) / "VIDEO_TS")) << output;
  ASSERT_TRUE(fs::exists(image)) << output;
  for (const std::string& disc : {folder, image}) {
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
  // The title set's VOB of the folder, and the same file taken out of the
  // image.
  std::vector<std::string> vobs{(fs::path(folder) / "VIDEO_TS" / "VTS_01_1.VOB").string()};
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
  QStringList arguments{"--wizard", "cancel", "--wait-media", QString::number(scanned), "--probe-pane", "1", "--task",
                        "64", "--print-pdf", QString::fromStdString(pdf.string()), "--probe-video",
                        QString::fromStdString(fixture.videoFiles.front().string()), "--print-resources", "1"};
  for (const fs::path& music : fixture.musicFiles) arguments << "--drop" << QString::fromStdString(music.string());
  const SittingRun first = RunSitting(folders, arguments);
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
  // The editor: the picture saved as a new file, which the library holds
  // once.
  const std::string copy = SittingLineAfter(first.output, "edit picture copy answered ");
  EXPECT_NE(copy.find(" file 1 media 1 records +1 "), std::string::npos) << first.output;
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
  const int recordsAtClose = ResourceField(first.output, "media");
  // One picture was deleted with its file, the edited copy added.
  EXPECT_NE(first.output.find("delete answered 1 "), std::string::npos) << first.output;
  EXPECT_EQ(recordsAtClose, media) << first.output;
  EXPECT_NE(first.output.find("closed cleanly"), std::string::npos) << first.output;

  // A movie of the library's pictures in the DVD video task's editor:
  // transitions between the clips, a title, the project saved.
  const fs::path project = folders.home / "movie.mws";
  // The collection holds six pictures and the MPEG-2 clip, the music tab
  // imports the first tone, the project tab makes the clips short.
  const SittingRun story = RunSitting(folders, {"--wait-media", QString::number(recordsAtClose), "--task", "36",
                                                "--story-file", QString::fromStdString(project.string()),
                                                "--story-video",
                                                QString::fromStdString(fixture.videoFiles.front().string()),
                                                "--story-music",
                                                QString::fromStdString(fixture.musicFiles.front().string())});
  ASSERT_TRUE(story.finished) << story.output;
  EXPECT_EQ(story.exitCode, 0) << story.output;
  EXPECT_NE(story.output.find("story editor saved 1"), std::string::npos) << story.output;
  const std::string edits = SittingLineAfter(story.output, "story editor edits ");
  EXPECT_FALSE(edits.empty()) << story.output;
  EXPECT_NE(story.output.find("dvd story collection clips 7 pictures 6 videos 1 "), std::string::npos)
      << story.output;
  EXPECT_NE(story.output.find("dvd story music imported 1 "), std::string::npos) << story.output;
  EXPECT_NE(story.output.find("dvd story durations applied 1 "), std::string::npos) << story.output;

  // The next start, with the project on its command line: no wizard, the
  // library as it was left (the edited copy included), the project with the
  // clips, transitions and title the editor saved; then the project loaded
  // into the task's collection, written through the output step to a
  // DVD-Video folder and a disc image with a menu, and exported as an MPEG
  // file of the movie's length.
  const fs::path movie = folders.home / "movie";
  const SittingRun next = RunSitting(
      folders, {"--wizard", "cancel", "--wait-media", QString::number(recordsAtClose + 1), "--probe-story", "1",
                "--task", "36", "--export-file", QString::fromStdString(movie.string()), "--dvd-story",
                QString::fromStdString(project.string()), "--", QString::fromStdString(project.string())});
  ASSERT_TRUE(next.finished) << next.output;
  EXPECT_EQ(next.exitCode, 0) << next.output;
  EXPECT_NE(next.output.find("wizards shown 0"), std::string::npos) << next.output;
  // The editor's fix moved the record to the fixed file and kept the
  // original, which the watched folder's sync takes in again.
  EXPECT_NE(first.output.find("edit picture saved 1 fixed file 1 entry moved 1 original unchanged 1"),
            std::string::npos)
      << first.output;
  EXPECT_NE(next.output.find("library media " + std::to_string(recordsAtClose + 1) + " watching 1"),
            std::string::npos)
      << next.output;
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
  CheckStoryDisc(next.output);
  EXPECT_NE(next.output.find("closed cleanly"), std::string::npos) << next.output;
}

// The long form, run by scripts/soak only (CORVALA_SOAK_MINUTES set): the
// sitting's steps repeated on a large library (CORVALA_SOAK_PICTURES camera
// pictures of CORVALA_SOAK_WIDTH x CORVALA_SOAK_HEIGHT) until the minutes
// are up, the program's resident memory and open descriptors printed after
// each round. Neither may grow past the first rounds' largest by more than
// the bounds: a quarter more memory, eight more descriptors.
TEST(EndToEndTest, SoakRepeatsTheSittingWithFlatMemoryAndDescriptors) {
  const char* minutesText = std::getenv("CORVALA_SOAK_MINUTES");
  if (minutesText == nullptr) GTEST_SKIP() << "run by scripts/soak";
  const auto number = [](const char* name, int fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : fallback;
  };
  const double minutes = std::atof(minutesText);
  const SittingHome folders = MakeSittingHome();
  SittingFixture fixture;
  ASSERT_TRUE(WriteSittingFixture(folders.media, number("CORVALA_SOAK_PICTURES", 300),
                                  number("CORVALA_SOAK_WIDTH", 4000), number("CORVALA_SOAK_HEIGHT", 3000), &fixture));
  WatchSittingFolder(folders);
  int records = fixture.pictures + fixture.videos;
  constexpr int kSettlingRounds = 2;
  constexpr int kSoakRunMs = 30 * 60 * 1000;
  long firstRss = 0;
  int firstFds = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int round = 1;; ++round) {
    const fs::path pdf = folders.home / ("contact" + std::to_string(round) + ".pdf");
    const SittingRun run = RunSitting(
        folders, {"--wizard", "cancel", "--wait-media", QString::number(records), "--wait-seconds", "1200",
                  "--probe-pane", "1", "--task", "64", "--print-pdf", QString::fromStdString(pdf.string()),
                  "--probe-video", QString::fromStdString(fixture.videoFiles.front().string()), "--print-resources",
                  "1"},
        kSoakRunMs);
    ASSERT_TRUE(run.finished) << run.output;
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const long rss = ResourceField(run.output, "rss");
    const int fds = ResourceField(run.output, "fds");
    records = ResourceField(run.output, "media");
    const SittingRun story =
        RunSitting(folders,
                   {"--wait-media", QString::number(records), "--wait-seconds", "1200", "--task", "36", "--export-file",
                    QString::fromStdString((folders.home / "movie").string()), "--print-resources", "1"},
                   kSoakRunMs);
    ASSERT_TRUE(story.finished) << story.output;
    ASSERT_EQ(story.exitCode, 0) << story.output;
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / 60.0;
    std::printf("soak round %d minutes %.1f rss %ld KB fds %d media %d story rss %d KB fds %d\n", round, elapsed, rss,
                fds, records, ResourceField(story.output, "rss"), ResourceField(story.output, "fds"));
    std::fflush(stdout);
    if (round <= kSettlingRounds) {
      firstRss = std::max(firstRss, rss);
      firstFds = std::max(firstFds, fds);
    } else {
      EXPECT_LE(rss, firstRss + firstRss / 4) << "memory grew in round " << round;
      EXPECT_LE(fds, firstFds + 8) << "descriptors grew in round " << round;
    }
    if (elapsed >= minutes && round > kSettlingRounds) break;
  }
}

}  // namespace
