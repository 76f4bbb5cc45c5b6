#pragma once
// A DVD-Video disc made once per test binary: title 1 by the project's
// encoder (720 x 576, 25 frames a second, the frame number painted as
// bits, a 1 kHz Layer II tone, three 10-second chapters); title 2 by
// ffmpeg (20 s, two AC-3 streams: 440 Hz "en", 880 Hz "de", and a red
// subtitle from 1 s to 15 s); title 3 (5 s, LPCM 660 Hz); a root menu with two buttons (title 1
// chapter 2; title 2). The VIDEO_TS folder and its ISO image, kept in the
// build tree (CORVALA_DVD_DISC_CACHE) for every test process.

#include <filesystem>
#include <string>

namespace corvala::testing {

struct DvdTestDisc {
  std::filesystem::path folder;    // holds VIDEO_TS
  std::filesystem::path iso;       // genisoimage -dvd-video of the folder
  std::string why;                 // why it could not be made (empty when made)
  bool Made() const { return why.empty(); }
};

const DvdTestDisc& TestDvdDisc();

// A DVD-Video folder as a user makes one with `ffmpeg -target pal-dvd`
// and `dvdauthor`: title 1 (6 s of ffmpeg's test pattern with the frame
// number painted as title 1 of TestDvdDisc paints it, two chapters at 0 s
// and 3 s, a 440 Hz AC-3 tone) whose first group of pictures (the first
// 15 frames) has its video packets without time stamps, as some
// multiplexers write them; a menu first with two buttons: title 1, and
// title 1 chapter 2. `iso` is empty.
const DvdTestDisc& StamplessStartDvdDisc();
inline constexpr int kStamplessFrames = 150;
inline constexpr int kStamplessUnstampedFrames = 15;
inline constexpr double kStamplessToneHz = 440.0;

// The frame number painted into a 720 x 576 BGRA picture of title 1; -1
// when the pattern is not there.
int ReadPaintedFrameNumber(const unsigned char* bgra, int width, int height);

// Where the menus' buttons lie (720 x 576), on both discs: button 1 and
// button 2, each 200 x 60 from x 100.
inline constexpr int kDvdMenuButton1Y = 130;
inline constexpr int kDvdMenuButton2Y = 330;
inline constexpr int kDvdMenuButtonX = 200;

}  // namespace corvala::testing
