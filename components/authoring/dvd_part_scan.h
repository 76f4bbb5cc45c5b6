#pragma once
// The walk over a remultiplexed DVD part (a program stream of 2,048-byte
// packs, a NAV pack opening each VOBU) that gives what the disc's
// navigation data needs: each VOBU's place, length, presentation times and
// the ends of its first reference pictures, the audio packs with their time
// stamps, and the sound's channel count.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

struct SScannedVobu {
  std::uint32_t sector = 0;   // the NAV pack, counted from the part's first pack
  std::uint32_t sectors = 0;  // the VOBU's packs, the NAV pack included
  std::uint32_t scr = 0;      // the NAV pack's clock (90 kHz)
  std::int64_t startPtm = 0;  // first picture shown (90 kHz)
  std::int64_t endPtm = 0;    // end of the last picture shown
  std::int64_t iPictureTime = -1;  // the first I picture's time; -1 none
  // The last pack of each of the first three reference pictures, counted
  // from the NAV pack; 0 when the VOBU has fewer.
  std::uint32_t referenceEnds[3] = {0, 0, 0};
  bool hasVideo = false;
};

struct SScannedAudioPack {
  std::uint32_t sector = 0;
  std::int64_t pts = 0;
};

struct SScannedPart {
  std::vector<SScannedVobu> vobus;
  // The packs of the first MPEG audio stream that carry a time stamp.
  std::vector<SScannedAudioPack> audioPacks;
  std::uint32_t sectors = 0;
  int audioChannels = 0;  // 0: no sound
  // Where each sequence header's aspect ratio and frame rate byte lies,
  // from the part's first byte (a disc shows 4:3 or 16:9 only; the writer
  // sets the ratio there).
  std::vector<std::uint64_t> aspectBytes;
  std::int64_t videoStart = 0, videoEnd = 0;
};

// The ticks (90 kHz) of one picture at `frameRate`.
std::int64_t PictureTicks(double frameRate);

// Reads the part at `path`. False with `error` set when it cannot be read,
// is not whole packs, does not open with a NAV pack, or `stop` is raised.
bool ScanDvdPart(const std::string& path, double frameRate, const std::atomic<bool>* stop, SScannedPart* part,
                 std::string* error);
