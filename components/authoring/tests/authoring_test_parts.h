#pragma once
// Parts for the authoring tests: short program streams of the program's
// own encoder (a moving bar over grey, a tone), split into the elementary
// streams that the filter's pins receive.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "components/authoring/elementary_remux.h"
#include "mpeg/encoder/gop_lanes.h"
#include "mpeg/encoder/mpeg_encoder_core.h"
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

// A DVD part coded at a variable rate by the program's encoder (as the
// movie export codes it): 720 x 576 at 25 pictures a second, 3.3 Mbit/s on
// average with the decoder's buffer filling at up to 9.5 Mbit/s (the
// sequence header's bit_rate; every vbv_delay 0xFFFF); two still seconds,
// a second of blocks that change every picture (several times the average
// rate), two still seconds; and a tone as MPEG audio (Layer II, 48 kHz,
// 192 kbit/s, by ffmpeg into `folder`). The video is empty when the lanes
// fail, the audio when ffmpeg does.
inline SProgramStreamParts MakeVariableRatePart(const std::filesystem::path& folder) {
  constexpr int kWidth = 720, kHeight = 576;
  constexpr int kStill = 50, kBusy = 25;
  SVideoEncoderSettings settings;
  settings.horizontalSize = kWidth;
  settings.verticalSize = kHeight;
  settings.bitRate = 3300000;
  settings.maxBitRate = 9500000;
  settings.vbvBufferSize = 112;
  settings.variableRate = 1;
  settings.gopSize = 12;
  settings.referenceDistance = 3;
  settings.threads = 1;
  SProgramStreamParts part;
  {
    CGopLaneEncoder lanes(settings);
    CMpegEncoderCore core;
    core.SetupVideo(settings);
    std::vector<std::uint8_t> picture;
    const auto take = [&] {
      while (lanes.TakePicture(&picture)) {
        core.AddCodedPicture(picture.data(), static_cast<int>(picture.size()));
        core.TakeVideoStream(&part.video);
      }
    };
    std::vector<std::uint8_t> y(static_cast<std::size_t>(kWidth) * kHeight), chroma(y.size() / 4, 128);
    std::uint32_t seed = 12345;
    for (int i = 0; i < 2 * kStill + kBusy; ++i) {
      const bool busy = i >= kStill && i < kStill + kBusy;
      for (int row = 0; row < kHeight; ++row) {
        for (int col = 0; col < kWidth; ++col) {
          std::uint8_t& sample = y[static_cast<std::size_t>(row) * kWidth + static_cast<std::size_t>(col)];
          if (busy && (col % 8) == 0) {
            seed = seed * 1664525u + 1013904223u;
            sample = static_cast<std::uint8_t>(16 + (seed >> 24) * 219 / 255);
          } else if (busy) {
            sample = static_cast<std::uint8_t>(std::min(235, y[static_cast<std::size_t>(row) * kWidth +
                                                              static_cast<std::size_t>(col - col % 8)] +
                                                            (row % 8) * 2));
          } else {
            const bool box = col >= kWidth / 4 && col < kWidth / 2 && row >= kHeight / 4 && row < kHeight / 2;
            sample = static_cast<std::uint8_t>(box ? 220 : 40 + (row * 120) / kHeight + (col * 40) / kWidth);
          }
        }
      }
      lanes.Submit(y.data(), chroma.data(), chroma.data(), kWidth, kWidth / 2);
      take();
    }
    lanes.End();
    while (lanes.HasPicture(true)) take();
    if (!lanes.Failure().empty()) return {};
    core.VideoWriter().Flush();
    core.TakeVideoStream(&part.video);
  }
  const std::string sound = (folder / "variable_rate_tone.mp2").string();
  const std::string command = "ffmpeg -v error -y -f lavfi -i sine=f=440:r=48000 -t " +
                              std::to_string((2 * kStill + kBusy) / 25.0) +
                              " -c:a mp2 -ac 2 -ar 48000 -b:a 192k -f mp2 '" + sound + "' 2>&1";
  if (std::system(command.c_str()) == 0) {
    FILE* file = std::fopen(sound.c_str(), "rb");
    if (file != nullptr) {
      std::uint8_t buffer[65536];
      std::size_t got = 0;
      while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) part.audio.insert(part.audio.end(), buffer, buffer + got);
      std::fclose(file);
    }
  }
  return part;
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

// A part made by ffmpeg for a DVD: 24 pictures (PAL or NTSC) for each
// colour of `colours` (0xRRGGBB), a GOP every 12, a white box in the top
// left quarter and a band of moving noise in the bottom eighth (so that
// every picture takes several sectors, as a filmed part does), and a tone
// as MPEG audio at 48 kHz. Empty when ffmpeg fails.
inline std::string MakeFfmpegChapterPart(const std::filesystem::path& folder, bool ntsc,
                                         const std::vector<std::uint32_t>& colours) {
  const std::string size = ntsc ? "720x480" : "720x576";
  const std::string rate = ntsc ? "30000/1001" : "25";
  std::string inputs, graph;
  for (std::size_t i = 0; i < colours.size(); ++i) {
    char colour[16];
    std::snprintf(colour, sizeof colour, "0x%06X", static_cast<unsigned>(colours[i] & 0xFFFFFF));
    inputs += std::string(" -f lavfi -i color=c=") + colour + ":s=" + size + ":r=" + rate;
    graph += "[" + std::to_string(i) + ":v]trim=end_frame=24,setpts=PTS-STARTPTS[c" + std::to_string(i) + "];";
  }
  for (std::size_t i = 0; i < colours.size(); ++i) graph += "[c" + std::to_string(i) + "]";
  graph += "concat=n=" + std::to_string(colours.size()) +
           ":v=1:a=0,drawbox=x=0:y=0:w=iw/4:h=ih/4:color=white:t=fill,split[p][b];"
           "[b]crop=iw:ih/8:0:ih*7/8,noise=alls=80:allf=t[n];[p][n]overlay=0:H*7/8,setsar=" +
           (ntsc ? "8/9" : "16/15") + "[v]";
  const std::string path = (folder / (ntsc ? "ntsc_chapters.mpg" : "pal_chapters.mpg")).string();
  const std::string command =
      "ffmpeg -v error -y" + inputs + " -f lavfi -i sine=f=440:r=48000 -filter_complex '" + graph +
      "' -map '[v]' -map " + std::to_string(colours.size()) + ":a -frames:v " + std::to_string(24 * colours.size()) +
      " -shortest -c:v mpeg2video -b:v 6M -maxrate 8M -bufsize 1835k -g 12 -bf 2 -c:a mp2 -ar 48000 -b:a 192k "
      "-f dvd '" + path + "' 2>&1";
  if (std::system(command.c_str()) != 0 || !std::filesystem::exists(path)) return {};
  return path;
}

// A part made by ffmpeg of one flat colour: `seconds` of 720 x 480 at
// 29.97 or 720 x 576 at 25 pictures a second, a GOP every 15 pictures with
// two B pictures between references, and a tone as MPEG audio at 48 kHz.
// Its P and B pictures are a few hundred bytes each, so that all of a GOP's
// pictures after its I picture can share one sector. Empty when ffmpeg fails.
inline std::string MakeFfmpegFlatPart(const std::filesystem::path& folder, bool ntsc, int seconds) {
  const std::string size = ntsc ? "720x480" : "720x576";
  const std::string rate = ntsc ? "30000/1001" : "25";
  const std::string path = (folder / (ntsc ? "ntsc_flat.mpg" : "pal_flat.mpg")).string();
  const std::string command = "ffmpeg -v error -y -f lavfi -i color=c=blue:s=" + size + ":r=" + rate +
                              " -f lavfi -i sine=f=440:r=48000 -t " + std::to_string(seconds) +
                              " -c:v mpeg2video -b:v 6M -maxrate 8M -bufsize 1835k -g 15 -bf 2 -c:a mp2 -ar 48000 -b:a 192k -f dvd '" + path + "' 2>&1";
  if (std::system(command.c_str()) != 0 || !std::filesystem::exists(path)) return {};
  return path;
}

// Frame `frame` of a file decoded by ffmpeg and scaled to width x height,
// as RGB rows; empty when ffmpeg fails.
inline std::vector<std::uint8_t> FfmpegFrameRgb(const std::string& path, int frame, int width, int height) {
  const std::string command = "ffmpeg -v error -i '" + path + "' -vf 'select=eq(n\\," + std::to_string(frame) +
                              "),scale=" + std::to_string(width) + ":" + std::to_string(height) +
                              ":flags=bilinear' -frames:v 1 -f rawvideo -pix_fmt rgb24 - 2>/dev/null";
  std::vector<std::uint8_t> out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  std::uint8_t buffer[65536];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.insert(out.end(), buffer, buffer + got);
  pclose(pipe);
  if (out.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3) out.clear();
  return out;
}

inline std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return bytes;
  std::uint8_t buffer[65536];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
  std::fclose(file);
  return bytes;
}

// File `name` of VIDEO_TS in a DVD image, copied out by isoinfo to
// `outPath`; the path, or empty when isoinfo cannot give it.
inline std::string ExtractFromImage(const std::string& image, const std::string& name, const std::string& outPath) {
  const std::string command =
      "isoinfo -i '" + image + "' -x '/VIDEO_TS/" + name + ";1' > '" + outPath + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0 || !std::filesystem::exists(outPath) ||
      std::filesystem::file_size(outPath) == 0) {
    return {};
  }
  return outPath;
}

inline std::filesystem::path FreshFolder(const std::string& name) {
  const auto folder = std::filesystem::temp_directory_path() / ("corvala_authoring_" + name);
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

}  // namespace authoring_test
