#pragma once
// GOP time codes as one integer, and their conversion to milliseconds.
//
// A GOP time code value is the 32 bits after a group start code (0x000001B8)
// shifted right by 5 and masked with kGopTimeCodeMask: hours in bits 25-21,
// minutes 20-15, seconds 13-8, pictures 7-2; the marker bit (14), closed_gop
// and broken_link (1-0) and the drop frame flag are cleared, so that values
// compare in time order as signed integers. Frame rates are frames per
// second x 1024.

#include <cstdint>

inline constexpr std::uint32_t kGopTimeCodeMask = 0x3FFBFFC;

// The time code value of the 32 bits that follow a group start code.
constexpr int GopTimeCodeFromBits(std::uint32_t bitsAfterStartCode) {
  return static_cast<int>((bitsAfterStartCode >> 5) & kGopTimeCodeMask);
}

// hours = bits 25-21, minutes = bits 20-15, seconds = bits 13-8,
// pictures = bits 7-2.
void UnpackTimeCode(int value, int& hours, int& minutes, int& seconds, int& pictures);

// ((hours x 60 + minutes) x 60 + seconds) x 1000 + pictures x 1,024,000 /
// frameRate1024 (integer division). A frame rate of 0 or less adds nothing
// for the pictures.
int TimeCodeToMs(int hours, int minutes, int seconds, int pictures, int frameRate1024);

// The time code value of a time in milliseconds: hours = ms / 3,600,000
// (not limited), minutes and seconds from (ms / 1000) mod 3600, pictures =
// ((frameRate1024 x (ms mod 1000)) >> 10) / 1000; the marker bit is 0.
int MsToTimeCode(int ms, int frameRate1024);
