/*
 * Runs the encoder core over frames held in memory and checks the bytes it emits, without decoding
 * them. Encode feeds a core frame by frame, gathering stream, units and reconstructions, with
 * TestSequence and SmallSettings as ready-made input. ListPictures scans such a stream for start
 * codes and cuts it into access units. ReplayVbv takes that list and simulates a decoder buffer
 * filling at a constant rate, so its results rest on the bit positions ListPictures recorded.
 */
#include "mpeg/encoder/tests/encoder_test_support.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "testing/test_support.h"

namespace enctest {

// The settings are copied because the observer installed here replaces whatever observer the
// caller had set. The status starts at 1 and is combined with a bitwise and, so one result of 0
// from a submit or from the end of the sequence sticks.
SEncoded Encode(const SVideoEncoderSettings& settings, const std::vector<mpegtest::SFrame>& frames) {
  SEncoded out;
  SVideoEncoderSettings s = settings;
  const int width = s.horizontalSize;
  const int height = s.verticalSize;
  s.reconstructionObserver = [&out, width, height](int display, const std::uint8_t* y, const std::uint8_t* cb,
                                                   const std::uint8_t* cr, int codedWidth, int) {
    mpegtest::SFrame f;
    f.width = width;
    f.height = height;
    // Rows are stepped by the coded width but copied only up to the picture width, which drops
    // padding at the right and below.
    for (int r = 0; r < height; ++r) {
      f.y.insert(f.y.end(), y + r * codedWidth, y + r * codedWidth + width);
    }
    for (int r = 0; r < height / 2; ++r) {
      f.cb.insert(f.cb.end(), cb + r * (codedWidth / 2), cb + r * (codedWidth / 2) + width / 2);
      f.cr.insert(f.cr.end(), cr + r * (codedWidth / 2), cr + r * (codedWidth / 2) + width / 2);
    }
    // Keyed by display index, since pictures with B pictures among them are coded in another order
    // than shown.
    out.reconstructions[display] = std::move(f);
  };
  CMpegEncoderCore core;
  core.SetupVideo(s);
  core.BeginVideoSequence();
  const auto drain = [&] {
    CElementaryStreamBuffer* ring = core.GetVideoBuffer();
    const std::uint8_t* bytes = nullptr;
    const std::int64_t n = ring->Read(ring->GetFillLevel(), &bytes);
    out.stream.insert(out.stream.end(), bytes, bytes + n);
    VideoUnit unit;
    while (core.PopVideoUnit(&unit)) {
      out.units.push_back(unit);
    }
  };
  for (const mpegtest::SFrame& f : frames) {
    out.status &= core.SubmitFrame(f.y.data(), f.cb.data(), f.cr.data(), f.width, f.width / 2);
    drain();
  }
  out.status &= core.EndVideoSequence();
  // Ending the sequence can still produce pictures held back for reordering, so the ring and the
  // units are drained once more.
  drain();
  return out;
}

const std::vector<mpegtest::SFrame>& TestSequence(int width, int height, int frames) {
  static std::map<std::string, std::vector<mpegtest::SFrame>> cache;
  const std::string key = std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(frames);
  auto it = cache.find(key);
  // A source that could not be made is cached as an empty sequence, so later calls with the same
  // key get it without another try. The returned reference survives later insertions because a
  // std::map does not move its elements.
  if (it == cache.end()) {
    const auto dir = corvala::testing::MakeTempDir("encsource");
    const auto path = dir / "source.yuv";
    std::vector<mpegtest::SFrame> made;
    if (mpegtest::MakeSource(path, width, height, frames)) {
      made = mpegtest::ReadRawFrames(path, width, height);
    }
    it = cache.emplace(key, std::move(made)).first;
  }
  return it->second;
}

SVideoEncoderSettings SmallSettings(int mpegVersion, int width, int height, double bitRate) {
  SVideoEncoderSettings s;
  s.mpegVersion = mpegVersion;
  s.horizontalSize = width;
  s.verticalSize = height;
  s.bitRate = bitRate;
  s.maxBitRate = bitRate * 1.5;
  // About 0.4 s of data, so that vbv_delay (16 bits of 90 kHz) can express it.
  s.vbvBufferSize = mpegVersion == 1 ? 20 : std::max(10, static_cast<int>(bitRate * 0.4 / 16384));
  s.progressiveSequence = mpegVersion == 1 ? 1 : 0;
  s.profileAndLevel = 0x48;
  s.motionSearch = {MotionSearchParams{2, 2, 15, 15, 1, 1, 7, 7}, MotionSearchParams{2, 2, 15, 15, 2, 2, 15, 15},
                    MotionSearchParams{2, 2, 15, 15, 2, 2, 15, 15}};
  return s;
}

}  // namespace enctest

namespace enctest {

std::vector<SStreamPicture> ListPictures(const std::vector<std::uint8_t>& s) {
  std::vector<SStreamPicture> pictures;
  std::int64_t unitStart = 0;  // where the headers of the next unit begin
  bool headerPending = false;
  for (std::size_t i = 0; i + 3 < s.size(); ++i) {
    if (s[i] != 0 || s[i + 1] != 0 || s[i + 2] != 1) {
      continue;
    }
    const int code = s[i + 3];
    if (code == 0xB3 || code == 0xB8 || code == 0x00 || code == 0xB7) {
      // Only the first header after a picture closes that picture and opens a unit; further
      // headers join it. With 0xB3 at byte 0, 0xB8 at byte 20 and the picture at byte 28, startBit
      // is 0 and pictureBit 224. A closing 0xB7 also ends the last picture, so its own bits are
      // not counted.
      if ((code == 0xB3 || code == 0xB8 || code == 0xB7) && !headerPending) {
        if (!pictures.empty()) {
          pictures.back().bits = static_cast<std::int64_t>(i) * 8 - pictures.back().startBit;
        }
        unitStart = static_cast<std::int64_t>(i);
        headerPending = true;
      }
      if (code == 0x00) {
        if (!headerPending) {
          if (!pictures.empty()) {
            pictures.back().bits = static_cast<std::int64_t>(i) * 8 - pictures.back().startBit;
          }
          unitStart = static_cast<std::int64_t>(i);
        }
        headerPending = false;
        SStreamPicture p;
        p.startBit = unitStart * 8;
        p.pictureBit = static_cast<std::int64_t>(i) * 8;
        // Ten bits of temporal reference come first, then three of type and sixteen of vbv_delay
        // across three bytes. Bytes 0F FF F8 from here give type 1 and a delay of 57344 + 8160 +
        // 31 = 65535.
        p.type = (s[i + 5] >> 3) & 7;
        p.vbvDelay = ((s[i + 5] & 7) << 13) | (s[i + 6] << 5) | (s[i + 7] >> 3);
        pictures.push_back(p);
      }
    } else if (code == 0xB5 && i + 6 < s.size() && (s[i + 4] >> 4) == 8 && !pictures.empty()) {
      pictures.back().structure = s[i + 6] & 3;
    }
  }
  // Zero bits means no later start code closed the picture, so it runs to the end of the stream.
  if (!pictures.empty() && pictures.back().bits == 0) {
    pictures.back().bits = static_cast<std::int64_t>(s.size()) * 8 - pictures.back().startBit;
  }
  return pictures;
}

SVbvReplay ReplayVbv(const std::vector<SStreamPicture>& pictures, double bitRate, double period) {
  SVbvReplay replay;
  replay.lowestMargin = 1e18;
  if (pictures.empty()) {
    return replay;
  }
  // Field pictures: the two fields of a frame leave together.
  std::vector<double> unitBits;
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    if (pictures[i].structure != 3 && i + 1 < pictures.size() && pictures[i + 1].structure != 3 &&
        pictures[i + 1].structure != pictures[i].structure) {
      unitBits.push_back(static_cast<double>(pictures[i].bits + pictures[i + 1].bits));
      ++i;
    } else {
      unitBits.push_back(static_cast<double>(pictures[i].bits));
    }
  }
  // The first picture's start code arrives after the bits before it.
  double t = static_cast<double>(pictures[0].pictureBit) / bitRate + pictures[0].vbvDelay / 90000.0;
  double removed = 0;
  double total = 0;
  for (double b : unitBits) {
    total += b;
  }
  const double firstDecoding = t;
  // Runs only if no fields were paired, because the index then counts both pictures and decoding
  // times. Otherwise largestDelayError stays 0.
  for (std::size_t i = 0; i < pictures.size() && unitBits.size() == pictures.size(); ++i) {
    const double decoding = firstDecoding + static_cast<double>(i) * period;
    const double delay = (decoding - static_cast<double>(pictures[i].pictureBit) / bitRate) * 90000;
    replay.largestDelayError = std::max(replay.largestDelayError, std::fabs(delay - pictures[i].vbvDelay));
  }
  for (double b : unitBits) {
    // Arrival stops at the stream's total. At 1000000 bit/s and t = 0.2, 200000 bits are in;
    // removing 150000 leaves a margin of 50000, and 0.04 s later the fullness is 90000 if the
    // stream is long enough.
    const double arrived = std::min(total, bitRate * t);
    const double fullness = arrived - removed;
    replay.highestFullness = std::max(replay.highestFullness, fullness);
    replay.lowestMargin = std::min(replay.lowestMargin, fullness - b);
    removed += b;
    t += period;
  }
  return replay;
}

}  // namespace enctest
