// Titles against FFmpeg's drawtext (libfreetype) through libavfilter on the
// same frames, in the same run: milliseconds per frame over 250 frames at
// 720 x 576 and 1920 x 1080 (32 bits a pixel, the picture copied into the
// frame before each draw on both sides, as drawtext copies the shared input
// frame it writes on) of
// - style 8, one static line, against drawtext at the same place;
// - style 9, a running line, against drawtext scrolled by an x expression;
// - style 30, a roll of 20 lines, against the same 20 lines from a text
//   file scrolled by a y expression;
// - style 12, the news title with the video run in (no counterpart: ours
//   alone);
// and the cold rasterisation of 101 lines at size 30 against drawtext's
// first frame of the same 101 lines (graph set-up included). Both sides use
// the font file fontconfig resolves for the title's family, at the same
// pixel size. Each figure is the median of three runs; ours / theirs below 1
// means ours is faster.

#include <fontconfig/fontconfig.h>

#include <QGuiApplication>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/ffmpeg_filter_frames.h"
#include "imaging/model/image_buffer.h"
#include "platform/ui/gdi/font.h"
#include "playback/titles/qt_text/qt_title_rasterizer.h"
#include "playback/titles/title_renderer.h"

namespace {

using corvala::bench::Median;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 3;
constexpr int kFrames = 250;
constexpr int kDurationMs = 10000;  // 250 frames at 25 a second

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The font file fontconfig picks for the family.
std::string FontFileFor(const std::string& family) {
  std::string file;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family.c_str()));
  if (pattern == nullptr) return file;
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
    FcChar8* path = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path != nullptr) {
      file = reinterpret_cast<const char*>(path);
    }
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return file;
}

void FillPicture(CImageBuffer& picture) {
  for (int y = 0; y < picture.GetHeight(); ++y) {
    BYTE* row = picture.GetBits() + y * picture.GetPitch();
    for (int x = 0; x < picture.GetWidth(); ++x) {
      row[x * 4 + 0] = static_cast<BYTE>(x * 255 / picture.GetWidth());
      row[x * 4 + 1] = static_cast<BYTE>(y * 255 / picture.GetHeight());
      row[x * 4 + 2] = static_cast<BYTE>(128 + 100 * std::sin((x + y) * 0.01));
      row[x * 4 + 3] = 255;
    }
  }
}

std::vector<std::string> RollLines(int count) {
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) {
    char text[64];
    std::snprintf(text, sizeof text, "Roll line %03d: the names go on", i);
    lines.emplace_back(text);
  }
  return lines;
}

// Ours: ms per frame of the style over 250 frames, the median of the runs.
double OursPerFrame(int style, const std::vector<std::string>& lines, const CImageBuffer& picture) {
  std::vector<double> runs;
  for (int run = 0; run < kRuns; ++run) {
    CTitleRenderer renderer;
    renderer.SetRasterizer(std::make_shared<CQtTitleRasterizer>());
    renderer.SetStyle(style);
    for (std::size_t i = 0; i < lines.size(); ++i) renderer.SetTextLine(lines[i].c_str(), static_cast<int>(i));
    CImageBuffer frame(picture.GetWidth(), picture.GetHeight(), 32);
    const auto start = Clock::now();
    for (int f = 0; f < kFrames; ++f) {
      std::memcpy(frame.GetBits(), picture.GetBits(), static_cast<std::size_t>(picture.GetImageSize()));
      renderer.DrawOnFrame(frame, f * kDurationMs / kFrames, kDurationMs);
    }
    runs.push_back(MsSince(start) / kFrames);
  }
  return Median(runs);
}

// Theirs: ms per frame of a drawtext graph fed the picture `frames` times
// (set-up included when `frames` is 1); negative when the graph cannot be
// built.
double TheirsPerFrame(const std::string& filter, const CImageBuffer& picture, int frames) {
  return corvala::bench::FfmpegFilterMsPerFrame(filter, picture, frames, kRuns, frames == 1);
}

void PrintRow(const char* name, double ours, double theirs) {
  if (theirs > 0) {
    std::printf("  %-34s %9.3f %9.3f %9.2f\n", name, ours, theirs, ours / theirs);
  } else {
    std::printf("  %-34s %9.3f %9s %9s\n", name, ours, "-", "-");
  }
}

std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == ':' || c == '\\' || c == '\'') out += '\\';
    out += c;
  }
  return out;
}

void RunSize(int W, int H, const std::string& fontFile, const std::filesystem::path& folder) {
  CImageBuffer picture(W, H, 32);
  FillPicture(picture);
  CTitleRenderer probe;
  const float size = probe.ComputeRenderSize(W, H);
  const int pixels = static_cast<int>(std::lround(size));
  std::printf("%d x %d (font size %d pixels)                ours ms    theirs ms  ours/theirs\n", W, H, pixels);
  const std::string font = "drawtext=fontfile='" + Escaped(fontFile) + "':fontsize=" + std::to_string(pixels) +
                           ":fontcolor=white";

  // Style 8 at its place: x = W/2 - w/2, y = H - H/20 - h (our mask's size).
  const std::string staticLine = "Corvala static title";
  PrintRow("style 8, static line", OursPerFrame(8, {staticLine}, picture),
           TheirsPerFrame(font + ":text='" + staticLine + "':x=(w-tw)/2:y=h-h/20-th", picture, kFrames));

  const std::string running = "Running title: the news of the day crosses the picture from right to left";
  PrintRow("style 9, running line", OursPerFrame(9, {running}, picture),
           TheirsPerFrame(font + ":text='" + Escaped(running) + "':x=w-t/10*(w+tw):y=h-h/20-th", picture, kFrames));

  const std::vector<std::string> roll = RollLines(20);
  const std::filesystem::path rollFile = folder / "roll20.txt";
  {
    std::ofstream out(rollFile);
    for (const std::string& line : roll) out << line << "\n";
  }
  PrintRow("style 30, roll of 20 lines", OursPerFrame(30, roll, picture),
           TheirsPerFrame(font + ":textfile='" + Escaped(rollFile.string()) +
                              "':line_spacing=" + std::to_string(H / 4 - pixels) + ":x=(w-tw)/2:y=h-t/10*7*h",
                          picture, kFrames));

  PrintRow("style 12, news with video run-in", OursPerFrame(12, {staticLine}, picture), -1);
}

void RunCold(const std::string& fontFile, const std::filesystem::path& folder) {
  const std::vector<std::string> lines = RollLines(101);
  std::vector<double> runs;
  for (int run = 0; run < kRuns; ++run) {
    CTitleRenderer renderer;
    renderer.SetRasterizer(std::make_shared<CQtTitleRasterizer>());
    renderer.SetStyle(30);
    for (std::size_t i = 0; i < lines.size(); ++i) renderer.SetTextLine(lines[i].c_str(), static_cast<int>(i));
    const auto start = Clock::now();
    renderer.RenderLineWindow(1, 100, false);
    runs.push_back(MsSince(start));
  }
  const std::filesystem::path file = folder / "roll101.txt";
  {
    std::ofstream out(file);
    for (const std::string& line : lines) out << line << "\n";
  }
  CImageBuffer picture(720, 576, 32);
  FillPicture(picture);
  const double theirs = TheirsPerFrame("drawtext=fontfile='" + Escaped(fontFile) + "':fontsize=30:fontcolor=white" +
                                           ":textfile='" + Escaped(file.string()) + "':x=0:y=0",
                                       picture, 1);
  std::printf("cold: 101 lines at size 30                ours ms    theirs ms  ours/theirs\n");
  PrintRow("rasterise 101 lines / first frame", Median(runs), theirs);
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication application(argc, argv);
  SetTitleScreenSize(0, 0);
  const std::string family = ResolveFontFamily("Arial");
  const std::string fontFile = FontFileFor(family);
  std::printf("title family \"Arial\" resolves to \"%s\", file %s\n", family.c_str(), fontFile.c_str());
  corvala::bench::PrintMachineLoad("before");
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "corvala_title_bench";
  std::filesystem::create_directories(folder);
  RunSize(720, 576, fontFile, folder);
  RunSize(1920, 1080, fontFile, folder);
  RunCold(fontFile, folder);
  std::filesystem::remove_all(folder);
  corvala::bench::PrintMachineLoad("after");
  return 0;
}
