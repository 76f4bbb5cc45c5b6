/*
 * Makes the DVD discs the tests play, with command line tools, and reads back the frame number
 * painted into their pictures. Each accessor asks a cache in the build tree, which takes a file
 * lock, reuses a finished disc or has a maker build one in a work folder, and moves it into place
 * only on success. A maker reports failure through `why`, so callers check Made() before using the
 * paths. The painter, the filter expression of the second disc and the reader share one block
 * layout and must change together.
 */
#include "components/dvd/tests/dvd_test_disc.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "mpeg/testing/tone_program_stream.h"
#include "testing/build_paths.h"
#include "testing/test_support.h"

namespace corvala::testing {
namespace {

// Twelve bits count to 4095, well above the 750 frames of the longer title. The blocks span x 72
// to 647 and y 480 to 527, inside 720 x 576; the filter expression in MakeStamplessDisc repeats
// these numbers as literals.
constexpr int kDiscBits = 12;
constexpr int kDiscBlockWidth = 48;
constexpr int kDiscBlockTop = 480;
constexpr int kDiscBlockHeight = 48;
constexpr int kDiscFirstBlockX = 72;

// Paints one 4:2:0 picture with the lowest bit leftmost: index 5 gives white blocks at x 72 and
// 168 and black ones elsewhere in the strip. The planes must be tightly packed, 720 bytes a luma
// row and 360 a chroma row.
void PaintFrameNumber(int index, std::uint8_t* y, std::uint8_t* cb, std::uint8_t* cr) {
  // This grey lies between the two thresholds of ReadPaintedFrameNumber, so a sample that misses
  // the blocks gives -1 and not a wrong number.
  std::memset(y, 100, 720 * 576);
  std::memset(cb, 128, 360 * 288);
  std::memset(cr, 128, 360 * 288);
  for (int bit = 0; bit < kDiscBits; ++bit) {
    const std::uint8_t level = (index >> bit) & 1 ? 235 : 16;
    for (int row = kDiscBlockTop; row < kDiscBlockTop + kDiscBlockHeight; ++row)
      std::memset(y + row * 720 + kDiscFirstBlockX + bit * kDiscBlockWidth, level, kDiscBlockWidth);
  }
}

bool WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  return static_cast<bool>(out);
}

// What the disc holds; a new value makes the cache make it again.
constexpr const char* kDiscCacheVersion = "disc-2";

// Leaves everything it makes in `dir`. On failure `why` is set and the paths stay empty.
DvdTestDisc MakeDisc(const std::filesystem::path& dir) {
  DvdTestDisc disc;
  // Checked first, so a machine without a tool gets its name as the reason and not the log of a
  // script that broke halfway.
  for (const char* tool : {"ffmpeg", "dvdauthor", "spumux", "genisoimage", "convert"}) {
    if (!HaveTool(tool)) {
      disc.why = std::string(tool) + " is not installed";
      return disc;
    }
  }
  // Title 1: the project's own encoder, repacked into DVD packs.
  ToneStreamSpec tone;
  // 750 frames at 25 a second are 30 s, which gives the chapters at 0, 10 and 20 s in dvd.xml ten
  // seconds each.
  tone.frames = 750;
  tone.bitRate = 2000000;
  tone.toneHz = 1000.0;
  const auto stream = EncodeToneProgramStream(tone, PaintFrameNumber);
  if (stream.empty()) {
    disc.why = "the encoder made nothing";
    return disc;
  }
  {
    // The enclosing block closes the stream, so the file is complete on disk before the script's
    // ffmpeg reads it.
    std::ofstream out(dir / "ours.mpg", std::ios::binary);
    out.write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
  }
  WriteText(dir / "sub.xml",
            "<subpictures format=\"PAL\"><stream><spu start=\"00:00:01.00\" end=\"00:00:15.00\" image=\"sub.png\"/>"
            "</stream></subpictures>\n");
  // The button rectangles must match those drawn into hl.png and sel.png by the script below, and
  // their centres are the menu constants in the header: (100 + 300) / 2 = 200, (100 + 160) / 2 =
  // 130.
  WriteText(dir / "menu.xml",
            "<subpictures format=\"PAL\"><stream><spu start=\"00:00:00.00\" highlight=\"hl.png\" select=\"sel.png\" "
            "force=\"yes\">\n"
            "<button name=\"b1\" x0=\"100\" y0=\"100\" x1=\"300\" y1=\"160\" down=\"b2\"/>\n"
            "<button name=\"b2\" x0=\"100\" y0=\"300\" x1=\"300\" y1=\"360\" up=\"b1\"/>\n"
            "</spu></stream></subpictures>\n");
  // Button 1 reaches chapter 2 in two steps: it sets g1 to 2 and enters the root menu of titleset
  // 1, whose commands test g1. They clear it before jumping; otherwise a later visit to that menu
  // would land in chapter 2 again.
  WriteText(dir / "dvd.xml",
            "<dvdauthor dest=\"out\">\n"
            " <vmgm><menus><video format=\"pal\" aspect=\"4:3\"/><pgc entry=\"title\">\n"
            "  <vob file=\"menu.mpg\" pause=\"inf\"/>\n"
            "  <button name=\"b1\">g1=2; jump titleset 1 menu;</button>\n"
            "  <button name=\"b2\">jump title 2;</button>\n"
            " </pgc></menus></vmgm>\n"
            " <titleset><menus><video format=\"pal\" aspect=\"4:3\"/><pgc entry=\"root\">"
            "<pre>if (g1 eq 2) { g1=0; jump title 1 chapter 2; } jump title 1;</pre><vob file=\"menubg.mpg\"/>"
            "</pgc></menus>\n"
            " <titles><video format=\"pal\" aspect=\"4:3\"/>\n"
            "  <pgc><vob file=\"t1.mpg\" chapters=\"0,0:10,0:20\"/><post>call vmgm menu entry title;</post></pgc>\n"
            " </titles></titleset>\n"
            " <titleset><titles><video format=\"pal\" aspect=\"4:3\"/><audio lang=\"en\"/><audio lang=\"de\"/>"
            "<subpicture lang=\"en\"/>\n"
            "  <pgc><vob file=\"t2s.mpg\"/><post>call vmgm menu entry title;</post></pgc>\n"
            " </titles></titleset>\n"
            " <titleset><titles><video format=\"pal\" aspect=\"4:3\"/><audio lang=\"en\"/>\n"
            "  <pgc><vob file=\"t3.mpg\"/><post>call vmgm menu entry title;</post></pgc>\n"
            " </titles></titleset>\n"
            "</dvdauthor>\n");
  // `set -e` ends the script at the first failing command, and the output goes to make.log for the
  // error text below. Order matters: the images exist before spumux reads them, and the
  // multiplexed files before dvdauthor does. Title 1 is copied without encoding it again, so the
  // project's own video stays as it was.
  const std::string script =
      "set -e; cd '" + dir.string() + "'; export VIDEO_FORMAT=PAL; exec >make.log 2>&1\n"
      "ffmpeg -nostdin -y -i ours.mpg -c copy -f dvd t1.mpg\n"
      "ffmpeg -nostdin -y -f lavfi -i testsrc=size=720x576:rate=25:duration=20 "
      "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=20 "
      "-f lavfi -i sine=frequency=880:sample_rate=48000:duration=20 -map 0:v -map 1:a -map 2:a "
      "-target pal-dvd -aspect 4:3 -b:v 2M -c:a ac3 -b:a 192k -ac 2 t2.mpg\n"
      "ffmpeg -nostdin -y -f lavfi -i testsrc=size=720x576:rate=25:duration=5 "
      "-f lavfi -i sine=frequency=660:sample_rate=48000:duration=5 -target pal-dvd -aspect 4:3 -c:a pcm_dvd -ac 2 "
      "t3.mpg\n"
      "convert -size 720x576 xc:'#000000' -alpha transparent -fill '#ff0000' -draw 'rectangle 200,450 520,500' "
      "-colors 3 PNG8:sub.png\n"
      "spumux -s 0 sub.xml < t2.mpg > t2s.mpg\n"
      "ffmpeg -nostdin -y -f lavfi -i color=c=blue:size=720x576:rate=25:duration=1 "
      "-f lavfi -i anullsrc=r=48000:cl=stereo -t 1 -target pal-dvd -aspect 4:3 -b:a 192k -ac 2 menubg.mpg\n"
      "for k in hl:ffff00 sel:00ff00; do convert -size 720x576 xc:'#000000' -alpha transparent -fill \"#${k#*:}\" "
      "-draw 'rectangle 100,100 300,160' -draw 'rectangle 100,300 300,360' -colors 3 PNG8:${k%:*}.png; done\n"
      "spumux menu.xml < menubg.mpg > menu.mpg\n"
      "dvdauthor -x dvd.xml\n"
      "genisoimage -quiet -dvd-video -V CORVALA_TEST -o test.iso out\n";
  if (RunProcess("/bin/sh", {"-c", script}) != 0) {
    std::ifstream log(dir / "make.log");
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    // Keeps the last 2000 characters, where the failing command wrote: a log of 5000 is cut at
    // 3000, a shorter one is taken whole.
    disc.why = "the disc could not be made: " + text.substr(text.size() > 2000 ? text.size() - 2000 : 0);
    return disc;
  }
  disc.folder = dir / "out";
  disc.iso = dir / "test.iso";
  return disc;
}


// Takes the time stamps (PTS and DTS) off the first `count` video packets
// that carry one in a program stream of 2048-byte packs; the header keeps
// its length, filled with stuffing bytes.
bool StripFirstVideoStamps(const std::filesystem::path& path, int count) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The same path is opened for writing further down, so the reader is closed first.
  in.close();
  int stripped = 0;
  // Steps from pack to pack; a tail shorter than 2048 bytes is left as it is.
  for (std::size_t pack = 0; pack + 2048 <= bytes.size() && stripped < count; pack += 2048) {
    std::uint8_t* b = bytes.data() + pack;
    if (b[0] != 0 || b[1] != 0 || b[2] != 1 || b[3] != 0xBA) continue;
    // The pack header has 14 bytes, and the low three bits of its last byte count the stuffing
    // bytes after it.
    std::size_t at = 14 + (b[13] & 0x07);
    // Nine bytes must remain, because the header length is read at `at + 8`.
    while (at + 9 <= 2048 && stripped < count) {
      if (b[at] != 0 || b[at + 1] != 0 || b[at + 2] != 1) break;
      const int id = b[at + 3];
      const std::size_t length = (static_cast<std::size_t>(b[at + 4]) << 8) | b[at + 5];
      // 0xE0 is the first video stream and 0x80 the flag for a PTS. Video packets without one are
      // passed over and don't count towards `count`.
      if (id == 0xE0 && (b[at + 7] & 0x80) != 0) {
        const std::size_t header = b[at + 8];
        if (at + 9 + header > 2048) break;
        // Clears the PTS and DTS flags together. The header length byte stays, so the payload
        // doesn't move and no size in the pack has to change.
        b[at + 7] &= 0x3F;
        std::memset(b + at + 9, 0xFF, header);
        ++stripped;
      }
      // Six bytes of start code and length field, then the length itself: a packet at 14 with
      // length 2028 ends at 2048, and the loop with it.
      at += 6 + length;
    }
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // False also when the file held fewer stamped packets than asked for, though it has been written
  // back by then.
  return stripped == count && static_cast<bool>(out);
}

// Names this disc's folder in the cache. Change it whenever MakeStamplessDisc makes something
// different, or the old disc is used again; it must differ from kDiscCacheVersion, since both
// share one root.
constexpr const char* kStamplessCacheVersion = "stampless-2";

// Works in two shell runs, because the time stamps have to come off title.mpg after ffmpeg writes
// it and before dvdauthor builds the disc from it.
DvdTestDisc MakeStamplessDisc(const std::filesystem::path& dir) {
  DvdTestDisc disc;
  // genisoimage isn't needed, since this disc has no image.
  for (const char* tool : {"ffmpeg", "dvdauthor", "spumux", "convert"}) {
    if (!HaveTool(tool)) {
      disc.why = std::string(tool) + " is not installed";
      return disc;
    }
  }
  // The frame number as 12 blocks of 48 x 48 on a neutral grey: white for
  // a set bit (luma 235), black (16) for a clear one.
  const std::string painted =
      "testsrc=size=720x576:rate=25:duration=6,format=yuv420p,"
      "geq=lum='if(between(Y,480,527)*between(X,72,647),if(mod(floor(N/pow(2,floor((X-72)/48))),2),235,16),"
      "lum(X,Y))':cb='if(between(Y,240,263)*between(X,36,323),128,cb(X,Y))':"
      "cr='if(between(Y,240,263)*between(X,36,323),128,cr(X,Y))'";
  WriteText(dir / "menu.xml",
            "<subpictures format=\"PAL\"><stream><spu start=\"00:00:00.00\" highlight=\"hl.png\" select=\"sel.png\" "
            "force=\"yes\">\n"
            "<button name=\"b1\" x0=\"100\" y0=\"100\" x1=\"300\" y1=\"160\" down=\"b2\"/>\n"
            "<button name=\"b2\" x0=\"100\" y0=\"300\" x1=\"300\" y1=\"360\" up=\"b1\"/>\n"
            "</spu></stream></subpictures>\n");
  // The buttons do the reverse of the other disc's: the first jumps straight to title 1, the
  // second takes the way through g1 to chapter 2, here at 3 s.
  WriteText(dir / "dvd.xml",
            "<dvdauthor dest=\"out\">\n"
            " <vmgm><menus><video format=\"pal\" aspect=\"4:3\"/><pgc entry=\"title\">\n"
            "  <vob file=\"menu.mpg\" pause=\"inf\"/>\n"
            "  <button name=\"b1\">jump title 1;</button>\n"
            "  <button name=\"b2\">g1=2; jump titleset 1 menu;</button>\n"
            " </pgc></menus></vmgm>\n"
            " <titleset><menus><video format=\"pal\" aspect=\"4:3\"/><pgc entry=\"root\">"
            "<pre>if (g1 eq 2) { g1=0; jump title 1 chapter 2; } jump title 1;</pre><vob file=\"menubg.mpg\"/>"
            "</pgc></menus>\n"
            " <titles><video format=\"pal\" aspect=\"4:3\"/>\n"
            "  <pgc><vob file=\"title.mpg\" chapters=\"0,0:03\"/><post>call vmgm menu entry title;</post></pgc>\n"
            " </titles></titleset>\n"
            "</dvdauthor>\n");
  // The filter stands in double quotes for the shell because it contains single quotes, which keep
  // ffmpeg from splitting the expressions at their commas. Six seconds at 25 frames a second make
  // the 150 of kStamplessFrames.
  const std::string encode =
      "set -e; cd '" + dir.string() + "'; export VIDEO_FORMAT=PAL; exec >make.log 2>&1\n"
      "ffmpeg -nostdin -y -f lavfi -i \"" + painted + "\" "
      "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=6 -target pal-dvd -aspect 4:3 title.mpg\n"
      "ffmpeg -nostdin -y -f lavfi -i color=c=blue:size=720x576:rate=25:duration=1 "
      "-f lavfi -i anullsrc=r=48000:cl=stereo -t 1 -target pal-dvd -aspect 4:3 menubg.mpg\n"
      "for k in hl:ffff00 sel:00ff00; do convert -size 720x576 xc:'#000000' -alpha transparent -fill \"#${k#*:}\" "
      "-draw 'rectangle 100,100 300,160' -draw 'rectangle 100,300 300,360' -colors 3 PNG8:${k%:*}.png; done\n"
      "spumux menu.xml < menubg.mpg > menu.mpg\n";
  // Serves both shell runs: sets `why` from the step's name and the end of the log, then returns a
  // copy of `disc`.
  const auto failed = [&dir, &disc](const std::string& what) {
    std::ifstream log(dir / "make.log");
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    disc.why = what + ": " + text.substr(text.size() > 2000 ? text.size() - 2000 : 0);
    return disc;
  };
  if (RunProcess("/bin/sh", {"-c", encode}) != 0) return failed("the title could not be made");
  if (!StripFirstVideoStamps(dir / "title.mpg", kStamplessUnstampedFrames)) {
    disc.why = "the title has fewer stamped video packets than it should";
    return disc;
  }
  // Appends to make.log, so the messages of the first run are still there if this one fails.
  const std::string author = "set -e; cd '" + dir.string() + "'; export VIDEO_FORMAT=PAL; exec >>make.log 2>&1\n"
                             "dvdauthor -x dvd.xml\n";
  if (RunProcess("/bin/sh", {"-c", author}) != 0) return failed("the disc could not be made");
  disc.folder = dir / "out";
  return disc;
}

// The discs live in the build tree, each made by the first test process
// that needs it while the others wait on the lock (CTest runs each test in
// a process of its own, several at once).
DvdTestDisc CachedDisc(const std::string& version, DvdTestDisc (*make)(const std::filesystem::path&),
                       bool withImage) {
  const std::filesystem::path root = BuildPath("CORVALA_DVD_DISC_CACHE");
  std::error_code ec;
  std::filesystem::create_directories(root, ec);
  // O_CLOEXEC keeps the descriptor out of the tools started below; a child that outlived this
  // process would otherwise go on holding the lock.
  const int lock = ::open((root / "lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
  if (lock >= 0) ::flock(lock, LOCK_EX);
  const std::filesystem::path ready = root / version;
  DvdTestDisc disc;
  // The marker is written last, so a folder without it counts as unfinished and is made again.
  if (std::filesystem::exists(ready / "made", ec)) {
    disc.folder = ready / "out";
    if (withImage) disc.iso = ready / "test.iso";
  } else {
    const std::filesystem::path work = root / (version + ".work");
    // Clears what an interrupted or failed attempt left behind.
    std::filesystem::remove_all(work, ec);
    std::filesystem::create_directories(work, ec);
    disc = make(work);
    if (disc.Made()) {
      // A directory can't be renamed onto one that isn't empty, so an unmarked older folder has to
      // go first.
      std::filesystem::remove_all(ready, ec);
      std::filesystem::rename(work, ready, ec);
      // The temporary stream closes at the end of this statement, so the marker is written before
      // the lock is released.
      std::ofstream(ready / "made") << "made\n";
      // The maker's paths point into the work folder, whose name is gone after the rename.
      disc.folder = ready / "out";
      if (withImage) disc.iso = ready / "test.iso";
    }
  }
  // Closing the descriptor releases the lock and lets the next waiting process in.
  if (lock >= 0) ::close(lock);
  return disc;
}

}  // namespace

// The static runs the cache lookup once per process, so a failed build isn't tried again within
// it; a later process does try again.
const DvdTestDisc& TestDvdDisc() {
  static const DvdTestDisc disc = CachedDisc(kDiscCacheVersion, MakeDisc, true);
  return disc;
}

const DvdTestDisc& StamplessStartDvdDisc() {
  static const DvdTestDisc disc = CachedDisc(kStamplessCacheVersion, MakeStamplessDisc, false);
  return disc;
}


// Undoes PaintFrameNumber with one sample per bit. Twelve black blocks are frame 0; a null picture
// or another size gives -1.
int ReadPaintedFrameNumber(const unsigned char* bgra, int width, int height) {
  if (bgra == nullptr || width != 720 || height != 576) return -1;
  int number = 0;
  // Samples the block centres, row 504 and columns 96, 144 and so on, away from edges that
  // compression blurs.
  const int row = kDiscBlockTop + kDiscBlockHeight / 2;
  for (int bit = 0; bit < kDiscBits; ++bit) {
    const int x = kDiscFirstBlockX + bit * kDiscBlockWidth + kDiscBlockWidth / 2;
    const unsigned char* p = bgra + (static_cast<std::size_t>(row) * width + x) * 4;
    // Averages blue, green and red and leaves alpha out. Above 170 is a set bit, up to 60 a clear
    // one.
    const int level = (p[0] + p[1] + p[2]) / 3;
    if (level > 170) {
      number |= 1 << bit;
    } else if (level > 60) {
      return -1;  // neither black nor white: not the pattern
    }
  }
  return number;
}

}  // namespace corvala::testing
