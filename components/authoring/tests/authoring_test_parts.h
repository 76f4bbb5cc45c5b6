#pragma once
// Parts for the authoring tests: short program streams of the program's
// own encoder (a moving bar over grey, a tone), split into the elementary
// streams that the filter's pins receive.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "components/authoring/elementary_remux.h"
#include "mpeg/testing/tone_program_stream.h"

namespace authoring_test {

struct SPartSpec {
  int frames = 75;
  bool ntsc = false;
  bool vcd = false;  // MPEG-1 352 x 288 / 240, 44.1 kHz
  bool svcd = false;  // MPEG-2 480 x 576 / 480, 48 kHz
};

inline SProgramStreamParts MakePart(const SPartSpec& spec) {
  corvala::testing::ToneStreamSpec s;
  s.frames = spec.frames;
  s.ntsc = spec.ntsc;
  s.width = spec.vcd ? 352 : spec.svcd ? 480 : 720;
  s.height = spec.ntsc ? (spec.vcd ? 240 : 480) : (spec.vcd ? 288 : 576);
  s.bitRate = spec.vcd ? 1150000 : spec.svcd ? 2000000 : 3000000;
  if (spec.vcd) {
    s.mpegVersion = 1;
    s.muxType = 0;
    s.sampleRateIndex = 0;
  }
  const int width = s.width, height = s.height;
  const auto stream = corvala::testing::EncodeToneProgramStream(
      s, [width, height](int index, std::uint8_t* y, std::uint8_t*, std::uint8_t*) {
        for (int row = 0; row < height; ++row) {
          for (int col = 0; col < width; ++col) {
            const bool bar = (col / 16) == (index % (width / 16));
            y[row * width + col] = static_cast<std::uint8_t>(bar ? 220 : 60 + (row * 100) / height);
          }
        }
      });
  return SplitProgramStream(stream);
}

inline std::string Capture(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  pclose(pipe);
  return out;
}

inline std::filesystem::path FreshFolder(const std::string& name) {
  const auto folder = std::filesystem::temp_directory_path() / ("corvala_authoring_" + name);
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

}  // namespace authoring_test
