/*
 * Builds small DVD-Video folders by running command-line tools through the shell and keeps the
 * results in a cache directory below the build tree. Each accessor hands Cached a name and a make
 * function, which renders its clips, writes the tools' XML and runs dvdauthor in a work folder.
 * Cached alone decides whether that work is needed, under a file lock, and moves a finished folder
 * into place. A failure travels back as text in `why`, and an empty `why` is what counts as
 * success.
 */
#include "dvdformat/ifo/tests/ifo_test_disc.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <system_error>

#include "testing/build_paths.h"
#include "testing/test_support.h"

namespace corvala::testing {

namespace {

namespace fs = std::filesystem;

// Part of the cached folder's name. Change it with any edit to the clips or the XML below, or a
// build tree that already holds a finished folder goes on using the old disc.
constexpr const char* kCacheVersion = "v1";

std::string Q(const fs::path& p) { return "'" + p.string() + "'"; }

// One clip of `seconds` of the test pattern with the given audio tones as
// AC-3 streams, multiplexed for DVD.
std::string Clip(const fs::path& out, const char* target, double seconds, std::initializer_list<int> tones) {
  std::string command = "ffmpeg -v error -nostdin -f lavfi -i testsrc=size=352x288:rate=25";
  // Input 0 is the picture, so the tones are inputs 1 and up: {440, 880} ends with inputs = 3 and
  // maps 1:a and 2:a.
  int inputs = 1;
  for (int hz : tones) {
    command += " -f lavfi -i sine=frequency=" + std::to_string(hz) + ":sample_rate=48000";
    ++inputs;
  }
  // The generated sources have no end of their own, so -t sets the length. The explicit maps are
  // needed because ffmpeg would otherwise pick a single audio stream.
  command += " -t " + std::to_string(seconds) + " -map 0:v";
  for (int i = 1; i < inputs; ++i) command += " -map " + std::to_string(i) + ":a";
  // Size and rate come after -target to replace its full-size frame. With -g 12 a group of
  // pictures lasts at most 0.48 s at 25 frames/s.
  command += " -target " + std::string(target) + " -s " + (std::string(target) == "ntsc-dvd" ? "352x240" : "352x288") +
             " -r " + (std::string(target) == "ntsc-dvd" ? "30000/1001" : "25") + " -c:a ac3 -b:a 64k -g 12 -y " + Q(out);
  return command;
}

bool MakeMenuDisc(const fs::path& dir, std::string* why) {
  const char* t = "pal-dvd";
  const bool media = RunShell(Clip(dir / "vmenu.mpg", t, 1, {330})) && RunShell(Clip(dir / "smenu.mpg", t, 1, {550})) &&
                     RunShell(Clip(dir / "t1.mpg", t, 6, {440, 880})) && RunShell(Clip(dir / "t2.mpg", t, 4, {660})) &&
                     RunShell(Clip(dir / "t3.mpg", t, 3, {770}));
  if (!media) return *why = "ffmpeg could not make the clips", false;
  if (!RunShell("ffmpeg -v error -nostdin -f lavfi -i color=c=red:s=120x40 -frames:v 1 -pix_fmt rgb24 -y " +
                Q(dir / "sub.png"))) {
    return *why = "ffmpeg could not make the subtitle picture", false;
  }
  std::ofstream(dir / "spu.xml") << "<subpictures><stream><spu start=\"00:00:01.00\" end=\"00:00:03.00\" image=\""
                                  << (dir / "sub.png").string() << "\" xoffset=\"40\" yoffset=\"200\"/></stream></subpictures>\n";
  // The cd makes the relative names resolve. This has to run before dvdauthor, since disc.xml
  // names t1s.mpg, the clip with subtitles, and not t1.mpg.
  if (!RunShell("cd " + Q(dir) + " && spumux -m dvd -s 0 spu.xml < t1.mpg > t1s.mpg 2>spumux.log")) {
    return *why = "spumux failed", false;
  }
  std::ofstream(dir / "disc.xml")
      << "<dvdauthor dest=\"" << (dir / "out").string() << "\">\n"
      << " <vmgm><menus><video format=\"pal\"/><pgc entry=\"title\"><vob file=\"vmenu.mpg\"/>"
         "<post>jump title 1;</post></pgc></menus></vmgm>\n"
      << " <titleset>\n"
      << "  <menus><video format=\"pal\"/><pgc entry=\"root\"><vob file=\"smenu.mpg\"/><post>jump title 1;</post></pgc></menus>\n"
      << "  <titles><video format=\"pal\"/><audio lang=\"en\"/><audio lang=\"de\"/><subpicture lang=\"en\"/>\n"
      << "   <pgc><vob file=\"t1s.mpg\" chapters=\"0,2,4\"/><post>jump title 2;</post></pgc>\n"
      << "   <pgc><vob file=\"t2.mpg\" chapters=\"0,2\"/></pgc>\n"
      << "  </titles>\n"
      << " </titleset>\n"
      << " <titleset><titles><video format=\"pal\"/><pgc><vob file=\"t3.mpg\" chapters=\"0,1.5\"/></pgc></titles></titleset>\n"
      << "</dvdauthor>\n";
  if (!RunShell("cd " + Q(dir) + " && VIDEO_FORMAT=PAL dvdauthor -x disc.xml >author.log 2>&1")) {
    return *why = "dvdauthor failed (see " + (dir / "author.log").string() + ")", false;
  }
  return true;
}

bool MakeNtscDisc(const fs::path& dir, std::string* why) {
  if (!RunShell(Clip(dir / "t1.mpg", "ntsc-dvd", 4, {440}))) return *why = "ffmpeg could not make the clip", false;
  std::ofstream(dir / "disc.xml") << "<dvdauthor dest=\"" << (dir / "out").string() << "\"><vmgm/>"
                                  << "<titleset><titles><video format=\"ntsc\"/><pgc><vob file=\"t1.mpg\" chapters=\"0,2\"/>"
                                  << "</pgc></titles></titleset></dvdauthor>\n";
  if (!RunShell("cd " + Q(dir) + " && VIDEO_FORMAT=NTSC dvdauthor -x disc.xml >author.log 2>&1")) {
    return *why = "dvdauthor failed", false;
  }
  return true;
}

// Returns the finished folder, making it first if needed. When `make` fails, the work folder stays
// behind with its logs and no marker is written, so a later process tries again.
IfoTestDisc Cached(const std::string& name, bool (*make)(const fs::path&, std::string*)) {
  IfoTestDisc disc;
  if (!HaveTool("ffmpeg") || !HaveTool("dvdauthor") || !HaveTool("spumux")) {
    disc.why = "ffmpeg, dvdauthor or spumux not installed";
    return disc;
  }
  const fs::path root = BuildPath("CORVALA_IFO_DISC_CACHE");
  std::error_code ec;
  fs::create_directories(root, ec);
  // The lock file sits beside the disc folders, so clearing those never removes it. One lock
  // serves all discs, and flock blocks until the process holding it is done.
  const int lock = ::open((root / "lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
  if (lock >= 0) ::flock(lock, LOCK_EX);
  const fs::path ready = root / (name + "-" + kCacheVersion);
  // The marker decides, not the folder: it is written last, after the rename, so a folder without
  // it is made again.
  if (!fs::exists(ready / "made", ec)) {
    const fs::path work = root / (name + ".work");
    fs::remove_all(work, ec);
    fs::create_directories(work, ec);
    if (make(work, &disc.why)) {
      fs::remove_all(ready, ec);
      fs::rename(work, ready, ec);
      std::ofstream(ready / "made") << "made\n";
    }
  }
  if (lock >= 0) ::close(lock);
  if (disc.why.empty()) disc.videoTs = ready / "out" / "VIDEO_TS";
  return disc;
}

}  // namespace

bool RunShell(const std::string& command) { return std::system(command.c_str()) == 0; }

// The static runs Cached once per process, at the first call, and a failure is kept for the rest
// of that process too.
const IfoTestDisc& IfoMenuDisc() {
  static const IfoTestDisc disc = Cached("menu-disc", MakeMenuDisc);
  return disc;
}

const IfoTestDisc& IfoPlainNtscDisc() {
  static const IfoTestDisc disc = Cached("ntsc-disc", MakeNtscDisc);
  return disc;
}

}  // namespace corvala::testing
