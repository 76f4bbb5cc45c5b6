/*
 * Sets up the surroundings for long drives of the program and judges what they leave behind:
 * television, disc writing, exports, web albums and internet downloads. The preparing functions
 * run first and lay out media, blank discs or helper scripts; the environment functions turn those
 * paths into variables for the program; the Expect functions run after it, with the same paths.
 * They match the driver's printed lines as plain text, so a change of wording there must be made
 * here too. Files on disk are mostly judged with outside tools, not with the program's own
 * readers.
 */
#include "app/frame/tests/program_road_checks.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QColor>
#include <QImage>
#include <QProcess>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "components/media/tests/media_test_files.h"
#include "testing/test_support.h"

namespace road_checks {

namespace fs = std::filesystem;

// Returns an empty environment when the maker does not finish within 30 seconds or reports an
// error, so a caller must test for that before starting the program.
Environment MakeTvStations(const fs::path& folder) {
  fs::create_directories(folder);
  QProcess maker;
  maker.start(CORVALA_TV_FIXTURE_MAKER, {QString::fromStdString(folder.string())});
  if (!maker.waitForFinished(30000) || maker.exitCode() != 0) return {};
  // The variable comes out as "Program
  // Tuner:1-40:5=ALPHA@<folder>/ALPHA.vbi,12=BETA@<folder>/BETA.vbi". ExpectTvRoad repeats the
  // tuner's name, both station names and the numbers 5 and 12, so they have to change together.
  return {{"CORVALA_EXTRA_TUNERS", QString::fromStdString("Program Tuner:1-40:5=ALPHA@" + (folder / "ALPHA.vbi").string() +
                                                          ",12=BETA@" + (folder / "BETA.vbi").string())}};
}

// Takes firstChannel as 5 or 12; a value other than 5 is treated as BETA. With 12 it expects
// "current 12", then channel up to 5 "ALPHA", then the combo picking BETA before ALPHA.
void ExpectTvRoad(const std::string& output, const fs::path& capture, const fs::path& userData, int firstChannel) {
  // ChannelUp tunes the other station.
  const bool onAlpha = firstChannel == 5;
  const std::string channels = "tv channels \"ALPHA|BETA\" current " + std::to_string(firstChannel) + "\n";
  const std::string up = onAlpha ? "tv channel up 12 \"BETA\"\n" : "tv channel up 5 \"ALPHA\"\n";
  for (const std::string& line : {channels, up}) EXPECT_NE(output.find(line), std::string::npos) << line << output;
  // The channel combo's list, dropped and picked by clicks: the first
  // station again, then the second.
  const std::string alpha = "tv combo picked 5 \"ALPHA\"\n";
  const std::string beta = "tv combo picked 12 \"BETA\"\n";
  // The second search starts where the first pick was found, so the picks must come in this order.
  // Without a first pick it is skipped, as it could only fail again.
  const std::size_t first = output.find(onAlpha ? alpha : beta);
  EXPECT_NE(first, std::string::npos) << output;
  if (first != std::string::npos) {
    EXPECT_NE(output.find(onAlpha ? beta : alpha, first), std::string::npos) << output;
  }
  // Each line is looked for in the whole output, so this loop proves presence and not order.
  for (const char* line : {"tv category \"My TV\"\n", "tv tuner \"Program Tuner\"\n",
                           "tv window shown 1 open 1\n",
                           "tv stored stations \"ALPHA|BETA\"\n",
                           "tv teletext 1\n", "tv teletext page \"ALPHA\"\n",
                           "tv teletext window 1\n", "tv teletext page \"BETA\"\n", "tv guide shown 1\n",
                           "tv guide stations \"ALPHA|BETA\"\n",
                           "tv guide programmes 0 \"ALPHA NEWS|ALPHA FILM\"\n",
                           "tv guide programmes 1 \"BETA SPORT|BETA MUSIC\"\n",
                           "tv teletext closed 1 running 1 guide 0\n", "tv recording 1\n",
                           "tv left state 2\n", "tv back state 1\n"}) {
    EXPECT_NE(output.find(line), std::string::npos) << line << output;
  }
  // The recording: an MPEG program stream of three seconds and more; the
  // snapshot a BMP; both joined the library.
  std::vector<fs::path> movies;
  // The capture folder has to exist by now, since the iterator throws on a missing one. It is
  // searched in depth, so the recording may lie in a subfolder.
  for (const auto& entry : fs::recursive_directory_iterator(capture)) {
    if (entry.path().extension() == ".mpg") movies.push_back(entry.path());
  }
  // Has to be an ASSERT: it leaves the function before movies[0] is read from an empty list.
  ASSERT_EQ(movies.size(), 1u) << output;
  EXPECT_EQ(movies[0].filename().string().substr(0, 2), "AV");
  QProcess probe;
  probe.start("ffprobe", {"-v", "error", "-show_entries", "format=format_name,duration", "-of", "default=nw=1",
                          QString::fromStdString(movies[0].string())});
  ASSERT_TRUE(probe.waitForFinished(30000));
  const std::string probed = probe.readAllStandardOutput().toStdString();
  EXPECT_NE(probed.find("format_name=mpeg"), std::string::npos) << probed;
  const std::size_t duration = probed.find("duration=");
  ASSERT_NE(duration, std::string::npos) << probed;
  // The 9 skips the characters of "duration=", and atof stops at the line's end, so
  // "duration=3.12" gives 3.12. The limit of 2.5 allows half a second less than the three seconds
  // meant.
  EXPECT_GE(std::atof(probed.c_str() + duration + 9), 2.5) << probed;
  EXPECT_NE(output.find("tv recorded 1 added "), std::string::npos) << output;
  // The pattern spans a line break: the line before the snapshot's must end with "in library 1".
  EXPECT_NE(output.find(" in library 1\ntv snapshot \""), std::string::npos) << output;
  EXPECT_NE(output.find(".bmp\" added "), std::string::npos) << output;
  const std::size_t snapshot = output.find("tv snapshot \"");
  // Searching from the snapshot's line on keeps the recording's own "in library 1" from satisfying
  // this check.
  EXPECT_NE(output.find(" in library 1\n", snapshot), std::string::npos) << output;
  // Both stations show the bars.
  std::size_t pictures = 0;
  // Counts the matches by moving one character past the last hit; fewer or more than two fail.
  for (std::size_t at = output.find("tv picture B\n"); at != std::string::npos;
       at = output.find("tv picture B\n", at + 1)) {
    ++pictures;
  }
  EXPECT_EQ(pictures, 2u) << output;
  std::ifstream options(userData / "CaptureAV.cfg");
  std::stringstream text;
  text << options.rdbuf();
  // The closing comma belongs to the match, so a stored 120 cannot pass for 12. A missing file
  // reads as empty text and fails here.
  EXPECT_NE(text.str().find("ValidChannels=5,12,"), std::string::npos) << text.str();
}

// The initialiser follows the order of the struct's fields: folder, data disc, MP3 disc, audio
// disc.
WriteRoad PrepareWriteRoad(const fs::path& out) {
  WriteRoad road{out, out / "data_disc.img", out / "mp3_disc.img", out / "audio_disc.img"};
  fs::create_directories(out);
  // Opening for output also truncates, so a disc file left at this path by an earlier run is blank
  // again.
  for (const fs::path& disc : {road.dataDisc, road.mp3Disc, road.audioDisc}) std::ofstream(disc).close();
  return road;
}

Environment WriteRoadEnvironment(const WriteRoad& road) {
  // The disc paths are passed twice: in one list that gives each its medium, and singly by role.
  // Both must name the same files.
  return {{"CORVALA_EXTRA_RECORDERS",
           QString::fromStdString("DVD+RW=" + road.dataDisc.string() + ";DVD+RW=" + road.mp3Disc.string() + ";CD-R=" +
                                  road.audioDisc.string())},
          {"CORVALA_WRITE_ROAD_DATA_DISC", QString::fromStdString(road.dataDisc.string())},
          {"CORVALA_WRITE_ROAD_MP3_DISC", QString::fromStdString(road.mp3Disc.string())},
          {"CORVALA_WRITE_ROAD_AUDIO_DISC", QString::fromStdString(road.audioDisc.string())}};
}

void ExpectWriteRoad(const std::string& output, const WriteRoad& road) {
  const fs::path& out = road.out;
  const fs::path& dataDisc = road.dataDisc;
  const fs::path& mp3Disc = road.mp3Disc;
  // Returns the text from the first place head occurs up to the line's end, or an empty string
  // when it is absent, so a comparison then shows the missing line as a plain mismatch. Without a
  // final newline substr runs to the end of the output.
  const auto line = [&](const std::string& head) {
    const std::size_t at = output.find(head);
    return at == std::string::npos ? std::string() : output.substr(at, output.find('\n', at) - at);
  };
  using corvala::testing::CommandOutput;
  // The pseudo-drive ejects a written disc: its file takes ".ejected".
  const auto ejected = [](const fs::path& disc) { return fs::path(disc.string() + ".ejected"); };
  const std::string dataIso = (out / "data.iso").string();
  EXPECT_EQ(line("write road data page"), "write road data page CreateDataCD burn \"Finished\" image " + dataIso);
  EXPECT_EQ(line("write road data drive"), "write road data drive burn \"Finished\" disc " + dataDisc.string());
  // The data disc: the label of the File System tab, ISO 9660 names only
  // (8.3, upper case) and the date of the Date tab, on the image and on the
  // pseudo-drive's disc.
  for (const fs::path& image : {fs::path(dataIso), ejected(dataDisc)}) {
    SCOPED_TRACE(image.string());
    EXPECT_NE(CommandOutput("isoinfo -d -i " + image.string()).find("Volume id: ROAD_DATA"), std::string::npos);
    const std::string listing = CommandOutput("isoinfo -l -i " + image.string());
    EXPECT_NE(listing.find("NOTES.TXT;1"), std::string::npos) << listing;
    // The 8.3 form keeps the first eight characters of a_rather_long_name, which gives A_RATHER;
    // ";1" is the ISO 9660 file version.
    EXPECT_NE(listing.find("A_RATHER.JPG;1"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("a_rather_long_name"), std::string::npos) << listing;
    EXPECT_NE(listing.find("Jun 30 2005"), std::string::npos) << listing;
    // xorriso shows Rock Ridge names when an image has them, so finding the short upper-case path
    // here means that it carries no longer name for this file. It also checks the folders above
    // it.
    const std::string found = CommandOutput("xorriso -indev stdio:" + image.string() + " -find / -type f 2>/dev/null");
    EXPECT_NE(found.find("/SOURCE/PHOTOS/A_RATHER.JPG"), std::string::npos) << found;
  }
  EXPECT_NE(output.find("write road data cancelled type -1"), std::string::npos) << output;
  // The MP3 disc: the files themselves (no transcoding), on the cue
  // sheet's track and on the pseudo-drive's disc.
  const std::string mp3Cue = (out / "mp3.cue").string();
  EXPECT_EQ(line("write road mp3 page"), "write road mp3 page CreateMP3 burn \"Finished\" image " + mp3Cue);
  EXPECT_EQ(line("write road mp3 drive"), "write road mp3 drive burn \"Finished\" disc " + mp3Disc.string());
  {
    // The enclosing block closes the ISO file at its end, which writes out the last buffered bytes
    // before xorriso opens it below.
    std::ifstream raw(out / "mp3.bin", std::ios::binary);
    std::ofstream iso(out / "mp3_user_data.iso", std::ios::binary);
    // A raw CD sector has 2352 bytes: 16 of sync and header, 2048 of user data, then error
    // detection and correction. Byte 0 of the ISO file comes from byte 16 of the raw one, byte
    // 2048 from byte 2368. A short read at the end stops the loop and is dropped.
    std::vector<char> sector(2352);
    while (raw.read(sector.data(), 2352)) iso.write(sector.data() + 16, 2048);
  }
  for (const fs::path& image : {out / "mp3_user_data.iso", ejected(mp3Disc)}) {
    SCOPED_TRACE(image.string());
    for (const char* tone : {"tone3.mp3", "tone4.mp3"}) {
      const fs::path copy = out / (std::string("read_") + tone);
      // Both images extract to the same name, so the old copy goes first; otherwise a failed
      // extraction from the second image would be compared through the first one's file.
      fs::remove(copy);
      // xorriso refuses to write to the disk's file system unless -osirrox is on.
      CommandOutput("xorriso -osirrox on -indev stdio:" + image.string() + " -extract /" + tone + " " +
                    copy.string() + " 2>/dev/null");
      EXPECT_EQ(corvala::testing::ReadFileBytes(copy), corvala::testing::ReadFileBytes(out / tone)) << tone;
    }
  }
  // The audio CD, filled from the library: a 48 kHz MP3 dragged from the
  // Music module's thumbnails (a copy drag), a 22,050 Hz mono WAV added with
  // Add File; one audio track per file on the cue sheet, each ripped with
  // libcdio-paranoia as ffmpeg's own resampling of its source to CD audio
  // (the mono one on both channels) within a few steps, padded to whole
  // sectors.
  EXPECT_NE(output.find("write road audio library drag allowed 1 rows 1\n"), std::string::npos) << output;
  EXPECT_NE(output.find("write road audio library selected 1\n"), std::string::npos) << output;
  EXPECT_NE(output.find("write road audio library add clicked 1 rows 2\n"), std::string::npos) << output;
  const std::string audioCue = (out / "audio.cue").string();
  // The whole expected text serves as the head, so this only asks for presence; more may follow
  // the image path on the line.
  EXPECT_NE(line("write road audio page CreateAudioCD tracks 2 burn \"Finished\" image " + audioCue), "")
      << output;
  std::ifstream cueFile(audioCue);
  const std::string cue((std::istreambuf_iterator<char>(cueFile)), std::istreambuf_iterator<char>());
  EXPECT_NE(cue.find("TRACK 01 AUDIO"), std::string::npos) << cue;
  EXPECT_NE(cue.find("TRACK 02 AUDIO"), std::string::npos) << cue;
  // The order is that of the tracks, since number counts up along with this list. The pan filter
  // puts the mono channel on both sides at its full level.
  const struct {
    const char* source;
    const char* channels;
  } sources[] = {{"film48k.mp3", "-ac 2"}, {"voice22k.wav", "-af 'pan=stereo|c0=c0|c1=c0'"}};
  int number = 1;
  for (const auto& source : sources) {
    SCOPED_TRACE(source.source);
    const fs::path ripped = out / ("track" + std::to_string(number) + ".raw");
    const fs::path decoded = out / (std::string(source.source) + ".raw");
    // With -r the rip is headerless 16-bit little-endian sound, the same layout as ffmpeg's s16le
    // below, so the two files can be compared value by value.
    CommandOutput("cd-paranoia -d " + audioCue + " -r " + std::to_string(number) + " " + ripped.string() +
                  " 2>/dev/null");
    CommandOutput("ffmpeg -nostdin -loglevel error -y -i " + (out / source.source).string() + " -f s16le -ar 44100 " +
                  source.channels + " " + decoded.string());
    const std::vector<std::uint8_t> expected = corvala::testing::ReadFileBytes(decoded);
    const std::vector<std::uint8_t> read = corvala::testing::ReadFileBytes(ripped);
    ASSERT_FALSE(expected.empty());
    // Rounds up to whole sectors: 176,400 bytes, one second, are exactly 75, and four bytes more
    // make 76. The size check then allows one sector either way.
    const std::size_t sectors = (expected.size() + 2351) / 2352;
    EXPECT_NEAR(static_cast<double>(read.size()), static_cast<double>(sectors * 2352), 2352.0);
    // Counts 16-bit values, left and right separately, and stops at the shorter file, so the
    // padding is not compared and neither vector is read past its end.
    const std::size_t samples = std::min(read.size(), expected.size()) / 2;
    // 44,100 values are half a second of stereo; a shorter rip would make the comparison below
    // mean little.
    ASSERT_GT(samples, 44100u);
    int worst = 0;
    for (std::size_t at = 0; at < samples; ++at) {
      const auto value = [](const std::vector<std::uint8_t>& bytes, std::size_t index) {
        // Joins the low and the high byte and makes the result signed: FF FF becomes -1. Left
        // unsigned, it would be 65,535 and look far from a neighbouring 0.
        return static_cast<int>(static_cast<std::int16_t>(bytes[index * 2] | (bytes[index * 2 + 1] << 8)));
      };
      worst = std::max(worst, std::abs(value(read, at) - value(expected, at)));
    }
    // The single worst value decides, so one loud click or dropout fails a track that is right on
    // average.
    EXPECT_LE(worst, 8);
    ++number;
  }
  // The audio CD on a stdio: CD-R: written, or refused by the engine with
  // its failure shown; the project keeps its tracks either way.
  const std::string audioDrive = line("write road audio drive");
  EXPECT_TRUE(audioDrive.find("burn \"Finished\" tracks after 2") != std::string::npos ||
              audioDrive.find("burn \"Failed\" tracks after 2") != std::string::npos)
      << audioDrive;
  EXPECT_NE(output.find("write road audio cancelled type -1"), std::string::npos) << output;
  EXPECT_NE(output.find("closed cleanly"), std::string::npos) << output;
}

void PrepareExportRoad(const ExportRoad& road) {
  for (const fs::path& folder : {road.out / "mailed", road.out / "shared", road.temp, road.bin}) {
    fs::create_directories(folder);
  }
  // The recorders write their arguments one a line and keep copies of the
  // files, which the program deletes or recycles afterwards.
  const auto script = [&](const std::string& name, const std::string& body) {
    // The stream is a temporary and closes at the end of this statement. That matters because
    // Linux refuses to execute a file that is still open for writing. The bodies put paths in
    // single quotes, so road.out may contain spaces but no single quote.
    std::ofstream(road.bin / name) << "#!/bin/sh\n" << body;
    fs::permissions(road.bin / name, fs::perms::owner_all);
  };
  const fs::path& out = road.out;
  // The second loop copies only the arguments that are files and so passes over "--attach". The
  // final exit 0 keeps a last argument that is no file from looking like a failed mail program.
  script("xdg-email", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + (out / "mail.txt").string() +
                          "'\nfor a in \"$@\"; do [ -f \"$a\" ] && cp \"$a\" '" + (out / "mailed").string() +
                          "'; done\nexit 0\n");
  // The second argument is the picture list, copied before anything is recorded. The record is
  // written under another name and then renamed, so whoever waits for share.txt finds it complete
  // and the copy already made.
  script("messenger", "cp \"$2\" '" + (out / "shared").string() + "'\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                          (out / "share.tmp").string() + "'\nmv '" + (out / "share.tmp").string() + "' '" +
                          (out / "share.txt").string() + "'\n");
}

Environment ExportRoadEnvironment(const ExportRoad& road) {
  // The script folder stands first, so "xdg-email" resolves to the recorder, while the remaining
  // folders still supply the ordinary tools. PATH must be set in the calling process, as getenv's
  // result is used without a test.
  return {{"PATH", QString::fromStdString(road.bin.string() + ":" + std::getenv("PATH"))},
          {"TMPDIR", QString::fromStdString(road.temp.string())},
          {"CORVALA_EXPORT_ROAD_MESSENGER", QString::fromStdString((road.bin / "messenger").string())},
          {"CORVALA_EXPORT_ROAD_MESSENGER_RECORD", QString::fromStdString((road.out / "share.txt").string())}};
}

void ExpectExportRoad(const std::string& output, const ExportRoad& road) {
  const fs::path& out = road.out;
  const fs::path& temp = road.temp;
  const fs::path mailed = out / "mailed";
  const fs::path shared = out / "shared";
  // The same lookup as in ExpectWriteRoad: first occurrence up to the line's end, or empty.
  const auto line = [&](const std::string& head) {
    const std::size_t at = output.find(head);
    return at == std::string::npos ? std::string() : output.substr(at, output.find('\n', at) - at);
  };
  using corvala::testing::CommandOutput;
  // ffprobe ends its answer with a newline, which is trimmed so that "800,600" compares equal. An
  // unreadable or missing picture gives an empty string.
  const auto size = [](const fs::path& picture) {
    std::string text = CommandOutput("ffprobe -v error -show_entries stream=width,height -of csv=p=0 '" +
                                     picture.string() + "'");
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
  };
  const fs::path source = out / "export_source";

  // The folder backup: the dated folder under the chosen base, opened, no
  // message; pictures at 800 x 600 as JPEG, the rest copied.
  const std::string folderLine = line("export road folder");
  const std::size_t at = folderLine.find(" target ");
  ASSERT_NE(at, std::string::npos) << output;
  // The 8 is the length of " target ". The value runs to the next space, so from "target
  // /x/exports/day opened ..." it takes "/x/exports/day"; a path with a space in it would be cut
  // short.
  const std::string target = folderLine.substr(at + 8, folderLine.find(' ', at + 8) - at - 8);
  // The dated name changes with the run, so only its parent is fixed here. The next check rebuilds
  // the line from the name found, which also demands that the folder opened is the target.
  EXPECT_EQ(fs::path(target).parent_path(), out / "exports");
  EXPECT_EQ(folderLine, "export road folder total 4 answered 1 target " + target + " opened " + target +
                            " boxes - type -1");
  EXPECT_EQ(size(fs::path(target) / "Picture" / "wide.jpg"), "800,600");
  // A portrait picture gets the box turned on its side, 600 x 800, and the PNG comes out as a
  // JPEG.
  EXPECT_EQ(size(fs::path(target) / "Picture" / "tall.jpg"), "600,800");
  EXPECT_EQ(corvala::testing::ReadFileBytes(fs::path(target) / "Music" / "song.mp3"),
            corvala::testing::ReadFileBytes(source / "song.mp3"));
  EXPECT_EQ(corvala::testing::ReadFileBytes(fs::path(target) / "Document" / "notes.txt"),
            corvala::testing::ReadFileBytes(source / "notes.txt"));

  // The image: the four folders with the files as they are.
  const fs::path iso = out / "export.iso";
  EXPECT_EQ(line("export road image"), "export road image total 4 answered 1 target " + iso.string() +
                                           " opened - boxes Backup Complete type -1");
  const std::string listing = CommandOutput("xorriso -indev 'stdio:" + iso.string() + "' -find 2>/dev/null");
  // xorriso prints paths in single quotes, and matching them too pins the whole name. The four
  // files counted above include no video, so "./Video" must be there as an empty folder.
  for (const char* entry : {"'./Picture/wide.jpg'", "'./Picture/tall.png'", "'./Music/song.mp3'",
                            "'./Document/notes.txt'", "'./Video'"}) {
    EXPECT_NE(listing.find(entry), std::string::npos) << entry << "\n" << listing;
  }

  // The mail: the e-mail tree's two tabs, medium pictures attached from
  // the temporary folder, the PNG's named ".jpg".
  EXPECT_NE(line("export road mail tabs Picture|Video answered 1 total \"Total file size: "), "") << output;
  EXPECT_NE(line("export road mail").find(" boxes - type -1"), std::string::npos) << output;
  // The program's temporary files go to the user's own folder below TMPDIR.
  const fs::path own = temp / ("corvala-" + std::to_string(::geteuid()));
  const fs::path attachments = own / "RYXPA";
  std::vector<std::string> mail;
  {
    std::ifstream in(out / "mail.txt");
    for (std::string text; std::getline(in, text);) mail.push_back(text);
  }
  // Compares the complete argument list, so a third attachment or another order fails as well.
  EXPECT_EQ(mail, (std::vector<std::string>{"--attach", (attachments / "wide.jpg").string(), "--attach",
                                             (attachments / "tall.jpg").string()}));
  EXPECT_EQ(size(mailed / "wide.jpg"), "800,600");
  // Here the box is not turned: a 3:4 picture held to a height of 600 comes out 450 wide, unlike
  // the 600 x 800 of the folder backup.
  EXPECT_EQ(size(mailed / "tall.jpg"), "450,600");
  // The program has removed its attachment by now, which is why the sizes above are measured on
  // the script's copies.
  EXPECT_FALSE(fs::exists(attachments / "wide.jpg"));

  // The share: the messenger started with the list of both pictures.
  EXPECT_EQ(line("export road share"), "export road share taken 2 boxes - type -1");
  std::vector<std::string> share;
  {
    std::ifstream in(out / "share.txt");
    for (std::string text; std::getline(in, text);) share.push_back(text);
  }
  const std::string list = (own / "Corvala" / "Zuzoz" / "images.xml").string();
  EXPECT_EQ(share, (std::vector<std::string>{"-share", list}));
  std::ifstream xml(shared / "images.xml");
  const std::string listed((std::istreambuf_iterator<char>(xml)), std::istreambuf_iterator<char>());
  // The list is compared as a whole, so an XML header or a line break would fail. It names the
  // source files themselves, with tall.png not converted.
  EXPECT_EQ(listed, "<images><image filename=\"" + (source / "wide.jpg").string() + "\"/><image filename=\"" +
                        (source / "tall.png").string() + "\"/></images>");
}

namespace {
// Hues lie 60 degrees apart, so 0 to 5 give 0 to 300. An index of 6 would reach 360, outside the
// range QColor accepts. The pictures and WebAlbumFirstColour share this function and so cannot
// drift apart.
const QColor WebAlbumColour(int i) { return QColor::fromHsv(i * 60, 200, 220); }
}  // namespace

// Writes six pictures and one clip, the "media 7 videos 1" that ExpectWebAlbums looks for. Returns
// false when a picture cannot be saved or the clip cannot be made.
bool WriteWebAlbumMedia(const fs::path& folder) {
  fs::create_directories(folder / "media");
  for (int i = 0; i < 6; ++i) {
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(WebAlbumColour(i));
    if (!image.save(QString::fromStdString((folder / "media" / ("pic" + std::to_string(i) + ".jpg")).string()), "JPEG",
                    90)) {
      return false;
    }
  }
  const std::string video = corvala::testing::MakeTestMedia(
      "web_album_clip.mpeg", "-f lavfi -i testsrc=size=320x240:rate=25 -t 1 -c:v mpeg1video");
  if (video.empty()) return false;
  // Without overwrite_existing a second run into the same folder would throw.
  fs::copy_file(video, folder / "media" / "clip.mpeg", fs::copy_options::overwrite_existing);
  return true;
}

// Gives the colour of pic0.jpg as drawn, about 220, 47, 47. JPEG may shift it slightly, so a
// comparison with pixels needs some slack.
void WebAlbumFirstColour(int* red, int* green, int* blue) { WebAlbumColour(0).getRgb(red, green, blue); }

void ExpectWebAlbums(const std::string& output) {
  EXPECT_NE(output.find("web album media 7 videos 1"), std::string::npos) << output;
  const struct {
    int index;
    int type;
    const char* entry;
  } layouts[] = {{0, 0, "Brannock Webs/Layout 0/base0.html"},
                 {1, 1, "Brannock Webs/Layout 1/base0.html"},
                 {2, 2, "Brannock Webs/Layout 2/index.html"}};
  for (const auto& layout : layouts) {
    const std::string line = "web album layout " + std::to_string(layout.index) + " type " +
                             std::to_string(layout.type) + " pages ";
    const std::size_t at = output.find(line);
    ASSERT_NE(at, std::string::npos) << output;
    // Cut down to this layout's line, so that another layout's result cannot satisfy or spoil the
    // checks below.
    const std::string rest = output.substr(at, output.find('\n', at) - at);
    EXPECT_NE(rest.find("opened 1 entry \"" + std::string(layout.entry) + "\" exists 1"), std::string::npos) << rest;
    EXPECT_EQ(rest.find("pages 0 "), std::string::npos) << rest;
    // The opening quote is part of the pattern, so a size of "10 KB" does not count as zero.
    EXPECT_EQ(rest.find("size \"0 KB\""), std::string::npos) << rest;
  }
}

// Returns an empty list when one of the media could not be made; the page is then not written, and
// a caller must stop there.
std::vector<ServedMedia> WriteInternetGallery(const fs::path& docRoot) {
  std::vector<ServedMedia> media{
      {"photo.jpg", corvala::testing::MakeTestMedia("internet_photo.jpg", "-f lavfi -i testsrc=size=320x240 -frames:v 1")},
      {"song.mp3", corvala::testing::MakeTone("internet_song.mp3", 2, "-c:a libmp3lame -b:a 64k")},
      {"movie.mpeg", corvala::testing::MakeTestMedia("internet_movie.mpeg",
                                                     "-f lavfi -i testsrc=size=320x240:rate=25 -t 1 -c:v mpeg1video")}};
  fs::create_directories(docRoot / "media");
  for (const ServedMedia& file : media) {
    if (file.made.empty()) return {};
    fs::copy_file(file.made, docRoot / "media" / file.name, fs::copy_options::overwrite_existing);
  }
  // The addresses are relative, so the page works under whatever address serves docRoot. The link
  // to next.html is not media, and the grabbed list in ExpectInternetRoad leaves it out.
  std::ofstream(docRoot / "gallery.html")
      << "<html><head><title>Media gallery</title></head><body><img src=\"media/photo.jpg\">"
         "<a href=\"media/song.mp3\">song</a><embed src=\"media/movie.mpeg\"><a href=\"next.html\">next</a></body></html>";
  return media;
}

// The caller supplies how many entries the library should gain, and url exactly as the driver
// prints it.
void ExpectInternetRoad(const std::string& output, const std::string& url, const std::vector<ServedMedia>& media,
                        int added) {
  EXPECT_NE(output.find("internet opened 1 address \"" + url + "\" title \"Media gallery\""), std::string::npos)
      << output;
  // This order is the program's and not the page's, where photo.jpg comes first.
  EXPECT_NE(output.find("internet grabbed song.mp3:Music,movie.mpeg:Video,photo.jpg:Picture"), std::string::npos)
      << output;
  // Every file saved whole, and each in the library.
  for (const auto& file : media) {
    const std::string prefix = std::string("internet row ") + file.name + " status \"Success\" saved \"";
    const std::size_t at = output.find(prefix);
    ASSERT_NE(at, std::string::npos) << output;
    // The prefix ends with the opening quote, so the path starts right behind it and runs to the
    // closing one.
    const std::size_t start = at + prefix.size();
    const fs::path saved = output.substr(start, output.find('"', start) - start);
    // The saved file must keep its own name; a number added to avoid a clash would fail here.
    EXPECT_EQ(saved.filename(), file.name);
    EXPECT_EQ(corvala::testing::ReadWholeFile(saved), corvala::testing::ReadWholeFile(file.made)) << saved;
  }
  // The newline closes the number, so an expected 3 does not match a printed 30.
  EXPECT_NE(output.find("internet downloads done 1 library added " + std::to_string(added) + "\n"), std::string::npos) << output;
  EXPECT_NE(output.find("internet preview page 1 library mode 0 strip 1"), std::string::npos) << output;
}

}  // namespace road_checks
