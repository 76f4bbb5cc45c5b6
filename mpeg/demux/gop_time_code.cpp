/*
 * Converts between packed GOP time codes, their separate fields and milliseconds by plain shifts
 * and integer division, so a time taken to a code and back can come out earlier, at the start of
 * its picture.
 */
#include "mpeg/demux/gop_time_code.h"

void UnpackTimeCode(int value, int& hours, int& minutes, int& seconds, int& pictures) {
  const auto v = static_cast<std::uint32_t>(value);
  hours = static_cast<int>((v >> 21) & 0x1F);
  minutes = static_cast<int>((v >> 15) & 0x3F);
  // The six-bit mask stops below bit 14, so a set marker bit does not change the seconds.
  seconds = static_cast<int>((v >> 8) & 0x3F);
  pictures = static_cast<int>((v >> 2) & 0x3F);
}

int TimeCodeToMs(int hours, int minutes, int seconds, int pictures, int frameRate1024) {
  const std::int64_t whole = ((static_cast<std::int64_t>(hours) * 60 + minutes) * 60 + seconds) * 1000;
  std::int64_t part = 0;
  // The test also keeps a zero rate out of the division.
  if (frameRate1024 > 0) part = static_cast<std::int64_t>(pictures) * 1024000 / frameRate1024;
  return static_cast<int>(whole + part);
}

int MsToTimeCode(int ms, int frameRate1024) {
  const std::uint32_t hours = static_cast<std::uint32_t>(ms / 3600000);
  const int inHour = (ms / 1000) % 3600;
  const std::uint32_t minutes = static_cast<std::uint32_t>(inHour / 60);
  const std::uint32_t seconds = static_cast<std::uint32_t>(inHour % 60);
  const std::int64_t fraction = static_cast<std::int64_t>(frameRate1024) * (ms % 1000);
  // At 25 frames per second (25600), 500 ms gives 12,800,000 >> 10 = 12500 and so picture 12,
  // which TimeCodeToMs turns into 480 ms.
  const std::uint32_t pictures = static_cast<std::uint32_t>((fraction >> 10) / 1000);
  // Seconds need six bits, but minutes move up by 7 to leave the marker position empty.
  const std::uint32_t packed = ((((hours << 6 | minutes) << 7 | seconds) << 6 | pictures) << 2);
  return static_cast<int>(packed);
}
