#pragma once
// Disc images that tests write: a cue sheet and its bin file of raw
// 2352-byte sectors. Audio tracks hold a rising tone of their own
// (little-endian 16-bit stereo, the right channel at half the left's
// level and of the other sign) so that any stretch of a track is found in
// one place only; data tracks are MODE1/2352 sectors of sync bytes and
// zeros. The disc's and the tracks' TITLE, PERFORMER and SONGWRITER lines
// are the disc's CD-Text.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace cd_test {

constexpr std::size_t kRawSectorBytes = 2352;
constexpr int kSectorsPerSecond = 75;

struct Track {
  int sectors = 75;
  bool data = false;
  std::string title;
  std::string performer;
};

struct Disc {
  std::string title;
  std::string performer;
  std::string songwriter;
  std::vector<Track> tracks;
};

// The left sample of frame `i` of track number `track`.
inline std::int16_t ToneSample(int track, long i) {
  const double hz = 220.0 * track;
  const double t = static_cast<double>(i) / 44100.0;
  return static_cast<std::int16_t>(std::lround(9000.0 * std::sin(2.0 * M_PI * (hz * t + 40.0 * t * t))));
}

inline std::string CueQuoted(const std::string& text) { return "\"" + text + "\""; }

// Writes NAME.cue and NAME.bin into `folder`; the cue sheet's path.
inline std::filesystem::path WriteImage(const std::filesystem::path& folder, const std::string& name,
                                        const Disc& disc) {
  std::string cue;
  if (!disc.title.empty()) cue += "TITLE " + CueQuoted(disc.title) + "\n";
  if (!disc.performer.empty()) cue += "PERFORMER " + CueQuoted(disc.performer) + "\n";
  if (!disc.songwriter.empty()) cue += "SONGWRITER " + CueQuoted(disc.songwriter) + "\n";
  cue += "FILE " + CueQuoted(name + ".bin") + " BINARY\n";
  std::vector<std::uint8_t> bin;
  long at = 0;
  for (std::size_t t = 0; t < disc.tracks.size(); ++t) {
    const Track& track = disc.tracks[t];
    char line[96];
    std::snprintf(line, sizeof line, "  TRACK %02zu %s\n", t + 1, track.data ? "MODE1/2352" : "AUDIO");
    cue += line;
    if (!track.title.empty()) cue += "    TITLE " + CueQuoted(track.title) + "\n";
    if (!track.performer.empty()) cue += "    PERFORMER " + CueQuoted(track.performer) + "\n";
    std::snprintf(line, sizeof line, "    INDEX 01 %02ld:%02ld:%02ld\n", at / (60 * kSectorsPerSecond),
                  at / kSectorsPerSecond % 60, at % kSectorsPerSecond);
    cue += line;
    const std::size_t start = bin.size();
    bin.resize(start + static_cast<std::size_t>(track.sectors) * kRawSectorBytes, 0);
    if (track.data) {
      for (std::size_t s = start; s < bin.size(); s += kRawSectorBytes) {
        std::fill(bin.begin() + static_cast<long>(s) + 1, bin.begin() + static_cast<long>(s) + 11, 0xFF);
        bin[s + 15] = 1;
      }
    } else {
      const long frames = static_cast<long>(track.sectors) * 588;
      for (long i = 0; i < frames; ++i) {
        const std::int16_t left = ToneSample(static_cast<int>(t + 1), i);
        const auto right = static_cast<std::int16_t>(-left / 2);
        std::uint8_t* p = &bin[start + static_cast<std::size_t>(i) * 4];
        p[0] = static_cast<std::uint8_t>(left);
        p[1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(left) >> 8);
        p[2] = static_cast<std::uint8_t>(right);
        p[3] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(right) >> 8);
      }
    }
    at += track.sectors;
  }
  std::filesystem::create_directories(folder);
  std::ofstream(folder / (name + ".cue")) << cue;
  std::ofstream(folder / (name + ".bin"), std::ios::binary)
      .write(reinterpret_cast<const char*>(bin.data()), static_cast<std::streamsize>(bin.size()));
  return folder / (name + ".cue");
}

// The bytes of track `index` (0-based) in the bin file beside `cue`.
inline std::vector<std::uint8_t> TrackBytes(const std::filesystem::path& cue, const Disc& disc, std::size_t index) {
  std::size_t start = 0;
  for (std::size_t t = 0; t < index; ++t) start += static_cast<std::size_t>(disc.tracks[t].sectors) * kRawSectorBytes;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(disc.tracks[index].sectors) * kRawSectorBytes);
  std::filesystem::path bin = cue;
  bin.replace_extension(".bin");
  std::ifstream in(bin, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(start));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

// The same as interleaved samples.
inline std::vector<std::int16_t> TrackSamples(const std::filesystem::path& cue, const Disc& disc, std::size_t index) {
  const std::vector<std::uint8_t> bytes = TrackBytes(cue, disc, index);
  std::vector<std::int16_t> samples(bytes.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<std::int16_t>(bytes[i * 2] | bytes[i * 2 + 1] << 8);
  }
  return samples;
}

// A disc of `count` audio tracks of `seconds` each, CD-Text titled.
inline Disc AudioDisc(int count, int seconds) {
  Disc disc;
  disc.title = "Test Album";
  disc.performer = "Test Band";
  disc.songwriter = "Test Writer";
  for (int i = 0; i < count; ++i) {
    disc.tracks.push_back({seconds * kSectorsPerSecond, false, "Song " + std::to_string(i + 1),
                           "Singer " + std::to_string(i + 1)});
  }
  return disc;
}

}  // namespace cd_test
