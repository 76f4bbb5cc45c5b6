/*
 * Builds test signals, runs command-line encoders and decoders, and gathers PCM so that two
 * decodes can be compared. A typical path writes a WAV with MakeWav, encodes it through RunTool,
 * loads the stream with ReadBytes, decodes it once with ffmpeg and once with DecodeAll, and hands
 * both results to MaxDifference. The steps share data through files, and ffmpeg's PCM lands beside
 * its input. A failed decode run shows up as an empty vector, so callers must check for that
 * before comparing.
 */
#include "mpeg/audio/tests/audio_test_support.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

#include "testing/test_support.h"

namespace audiotest {

namespace {

// Takes the first PATH entry that holds the name, and falls back to the bare name if none does. An
// empty entry, as in "a::b", is looked up in the current directory.
std::filesystem::path FindTool(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string rest = path ? path : "/usr/bin";
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const std::filesystem::path candidate = std::filesystem::path(rest.substr(0, colon)) / name;
    if (std::filesystem::exists(candidate)) return candidate;
    // Without this stop, npos + 1 would wrap to 0, erase would remove nothing and the last entry
    // would be tried forever.
    if (colon == std::string::npos) break;
    rest.erase(0, colon + 1);
  }
  return name;
}

// Low byte first on any host: 44100 (0xAC44) in 4 bytes comes out as 44 AC 00 00.
void PutLe(std::ofstream& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

bool RunTool(const std::string& name, std::vector<std::string> args) {
  if (name == "ffmpeg") args.insert(args.begin(), {"-hide_banner", "-loglevel", "error", "-nostdin", "-y"});
  if (name == "twolame") args.insert(args.begin(), "--quiet");
  return corvala::testing::RunProcess(FindTool(name), args) == 0;
}

std::filesystem::path MakeWav(const std::filesystem::path& folder, int rate, int channels, double seconds,
                              const std::string& name, double gain) {
  const int frames = static_cast<int>(rate * seconds);
  // The fixed seed repeats the same noise on each run.
  std::mt19937 random(1234);
  std::uniform_real_distribution<double> noise(-1.0, 1.0);
  std::vector<std::int16_t> samples;
  const double pi = std::acos(-1.0);
  for (int n = 0; n < frames; ++n) {
    const double t = static_cast<double>(n) / rate;
    // The frequency is the derivative of the phase: it climbs from 100 Hz to 100 + rate / 2.5,
    // which at 48000 is 19300 Hz, still below half the rate.
    const double sweep = std::sin(2 * pi * (100.0 * t + 0.5 * (rate / 2.5) / seconds * t * t));
    const double left = 0.35 * std::sin(2 * pi * 440.0 * t) + 0.2 * sweep + 0.05 * noise(random);
    const double right = 0.3 * std::sin(2 * pi * 1234.5 * t) + 0.25 * std::sin(2 * pi * 5003.0 * t) + 0.05 * noise(random);
    for (int ch = 0; ch < channels; ++ch) {
      // Integer division lowers the level by pairs: channels 0 and 1 are full, 2 and 3 half, 4 and
      // 5 a third.
      const double v = (ch % 2 == 0 ? left : right) * gain / (1 + ch / 2);
      samples.push_back(static_cast<std::int16_t>(std::lrint(v * 32767)));
    }
  }
  const auto path = folder / name;
  std::ofstream out(path, std::ios::binary);
  const std::uint32_t dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
  out.write("RIFF", 4);
  // 36 counts what follows this field before the samples: 4 for "WAVE", 24 for the fmt chunk and 8
  // for the data chunk's header.
  PutLe(out, 36 + dataBytes, 4);
  out.write("WAVEfmt ", 8);
  PutLe(out, 16, 4);
  PutLe(out, 1, 2);
  PutLe(out, static_cast<std::uint32_t>(channels), 2);
  PutLe(out, static_cast<std::uint32_t>(rate), 4);
  PutLe(out, static_cast<std::uint32_t>(rate * channels * 2), 4);
  PutLe(out, static_cast<std::uint32_t>(channels * 2), 2);
  PutLe(out, 16, 2);
  out.write("data", 4);
  PutLe(out, dataBytes, 4);
  out.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(dataBytes));
  return path;
}

Bytes ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::int16_t> FfmpegDecode(const std::filesystem::path& file, const std::string& decoder,
                                       const std::vector<std::string>& extra, const std::string& format,
                                       int channels) {
  const auto out = file.parent_path() / (file.filename().string() + ".pcm");
  std::vector<std::string> args = extra;
  // ffmpeg applies options to the next file named, so the decoder and the extra options must
  // precede -i.
  args.insert(args.end(), {"-c:a", decoder, "-i", file.string()});
  if (channels > 0) args.insert(args.end(), {"-ac", std::to_string(channels)});
  args.insert(args.end(), {"-f", format, out.string()});
  if (!RunTool("ffmpeg", args)) return {};
  const Bytes bytes = ReadBytes(out);
  // An odd last byte is dropped by the division.
  std::vector<std::int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

std::vector<float> FfmpegDecodeFloat(const std::filesystem::path& file, const std::string& decoder,
                                     const std::vector<std::string>& extra) {
  const auto out = file.parent_path() / (file.filename().string() + ".f32");
  std::vector<std::string> args = extra;
  args.insert(args.end(), {"-c:a", decoder, "-i", file.string(), "-f", "f32le", out.string()});
  if (!RunTool("ffmpeg", args)) return {};
  const Bytes bytes = ReadBytes(out);
  std::vector<float> samples(bytes.size() / 4);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 4);
  return samples;
}

std::vector<std::int16_t> DecodeAll(CAudioDecoder& decoder, const Bytes& stream, std::size_t chunk,
                                    std::vector<int>* sizes) {
  std::vector<std::int16_t> pcm;
  std::vector<std::uint8_t> out(1 << 20);
  // With an empty stream chunk stays 0, but the loop below then never runs.
  if (chunk == 0) chunk = stream.size();
  for (std::size_t at = 0; at < stream.size(); at += chunk) {
    const int n = static_cast<int>(std::min(chunk, stream.size() - at));
    const int bytes = decoder.Decode(stream.data() + at, n, out.data(), static_cast<int>(out.size()));
    if (bytes > 0) {
      const std::size_t old = pcm.size();
      pcm.resize(old + static_cast<std::size_t>(bytes) / 2);
      std::memcpy(pcm.data() + old, out.data(), static_cast<std::size_t>(bytes));
      if (sizes) sizes->push_back(bytes);
    }
  }
  return pcm;
}

int MaxDifference(const std::vector<std::int16_t>& a, const std::vector<std::int16_t>& b, bool negateB) {
  int worst = 0;
  // A longer tail is ignored and an empty input gives 0, so lengths need their own check.
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Negating in int turns -32768 into 32768, which 16 bits could not hold.
    const int other = negateB ? -static_cast<int>(b[i]) : b[i];
    worst = std::max(worst, std::abs(a[i] - other));
  }
  return worst;
}

// Takes the low bits of value, highest first, and ignores those above: Put(5, 3) appends 1, 0, 1.
// At most 32 bits per call.
void CBitWriter::Put(std::uint32_t value, int bits) {
  for (int i = bits - 1; i >= 0; --i) {
    m_acc = m_acc << 1 | ((value >> i) & 1);
    if (++m_count == 8) {
      m_bytes.push_back(static_cast<std::uint8_t>(m_acc));
      m_acc = 0;
      m_count = 0;
    }
  }
}

// Zero bits fill the open byte until Put resets m_count: pending 101 becomes 0xA0. On a byte
// boundary nothing is added.
void CBitWriter::Align() {
  while (m_count != 0) Put(0, 1);
}

}  // namespace audiotest
