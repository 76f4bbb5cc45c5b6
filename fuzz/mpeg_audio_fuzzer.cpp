// The audio decoders on arbitrary bytes: the last byte of an input chooses
// the engine (bit 0: AC-3 or MPEG audio Layers I/II) and how the bytes
// before it are handed over (bits 1-3: in one call or in pieces of 1, 7,
// 100, 333, 1000 or 4096 bytes; bit 4: small output room, so that the room
// test is reached). Every call must return a count within the room, a
// multiple of 4, and touch nothing past it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/misc_fuzz_seeds.h"
#include "mpeg/audio/audio_decoder.h"

namespace {

void MakeAudioSeeds(const std::function<void(const std::string&, const corvala::fuzz::SeedBytes&)>& add) {
  struct SStream {
    const char* name;
    const char* args;
  };
  const SStream streams[] = {
      {"stereo.mp2", "-ac 2 -c:a mp2 -b:a 128k -f mp2"},
      {"mono_lsf.mp2", "-ac 1 -ar 22050 -c:a mp2 -b:a 32k -f mp2"},
      {"stereo.ac3", "-ac 2 -c:a ac3 -b:a 96k -f ac3"},
      {"surround.ac3", "-ac 6 -c:a ac3 -b:a 192k -f ac3"},
  };
  for (const SStream& s : streams) {
    const std::filesystem::path out = corvala::fuzz::ScratchDir() / s.name;
    std::string command = "ffmpeg -v error -nostdin -y -f lavfi -i sine=frequency=440:sample_rate=48000 -t 0.1 ";
    command += s.args;
    command += " '" + out.string() + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) continue;
    const corvala::fuzz::SeedBytes bytes = corvala::fuzz::ReadFileBytes(out);
    const bool ac3 = std::string(s.name).find(".ac3") != std::string::npos;
    for (int selector = 0; selector < 32; selector += 2) {
      corvala::fuzz::SeedBytes withSelector = bytes;
      withSelector.push_back(static_cast<std::uint8_t>(selector | (ac3 ? 0 : 1)));
      add(std::string(s.name) + "." + std::to_string(selector), withSelector);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  corvala::fuzz::SeedEmptyCorpus(*argc, *argv, MakeAudioSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const int selector = data[size - 1];
  const std::size_t length = size - 1;
  static constexpr std::size_t kPieces[8] = {0, 1, 7, 100, 333, 1000, 4096, 0};
  std::size_t piece = kPieces[(selector >> 1) & 7];
  if (piece == 0) piece = length;
  const int room = (selector & 16) ? 5000 : 200000;
  CAudioDecoder decoder((selector & 1) ? CAudioDecoder::kMpegAudio : CAudioDecoder::kAc3);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(room) + 16, 0xA5);
  for (std::size_t at = 0; at < length; at += piece) {
    const int n = static_cast<int>(std::min(piece, length - at));
    const int written = decoder.Decode(data + at, n, out.data(), room);
    if (written < 0 || written > room || written % 4 != 0) std::abort();
    for (std::size_t i = static_cast<std::size_t>(room); i < out.size(); ++i) {
      if (out[i] != 0xA5) std::abort();
    }
  }
  return 0;
}
