#pragma once
// Seeds and scratch files of the fuzz targets for MPEG streams, skin
// packages, hive texts, profile files and image records.
//
// No seed corpus is kept in the repository: a target started with an empty
// corpus folder (the first folder argument) fills it with seeds made at run
// time before fuzzing starts:
//   mkdir corpus && fuzz_<name> corpus -max_total_time=150
// The MPEG seeds are tiny streams made by the ffmpeg command (64x48, six
// pictures); the others are written with the project's own writers or by
// hand.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace corvala::fuzz {

using SeedBytes = std::vector<std::uint8_t>;

inline SeedBytes SeedFromText(std::string_view text) { return SeedBytes(text.begin(), text.end()); }

inline bool WriteFileBytes(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return static_cast<bool>(out);
}

inline SeedBytes ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return SeedBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A private scratch folder for the process, made on first use under
// $TMPDIR (or /tmp) and removed at exit.
inline const std::filesystem::path& ScratchDir() {
  static const std::filesystem::path dir = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/corvala-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    static const std::filesystem::path made(pattern);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(made, ec);
    });
    return made;
  }();
  return dir;
}

// The first corpus folder named on the command line when it exists and is
// empty (libFuzzer takes every argument that is not a flag as a corpus
// folder or input file).
inline std::filesystem::path EmptyCorpusFolder(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] == '-') continue;
    std::error_code ec;
    const std::filesystem::path folder(argv[i]);
    if (!std::filesystem::is_directory(folder, ec)) return {};
    return std::filesystem::is_empty(folder, ec) && !ec ? folder : std::filesystem::path();
  }
  return {};
}

// Called from LLVMFuzzerInitialize: fills an empty corpus folder with the
// seeds `make` gives (name, bytes).
inline void SeedEmptyCorpus(int argc, char** argv,
                            const std::function<void(const std::function<void(const std::string&, const SeedBytes&)>&)>&
                                make) {
  const std::filesystem::path folder = EmptyCorpusFolder(argc, argv);
  if (folder.empty()) return;
  int count = 0;
  make([&](const std::string& name, const SeedBytes& bytes) {
    if (WriteFileBytes(folder / name, bytes.data(), bytes.size())) ++count;
  });
  std::fprintf(stderr, "corvala: wrote %d seeds into %s\n", count, folder.c_str());
}

// Tiny MPEG streams made by ffmpeg: elementary streams of MPEG-1 and
// MPEG-2 (progressive and interlaced), an MPEG-2 program stream and an
// MPEG-1 system stream with audio. Nothing when ffmpeg is missing.
inline void MakeMpegSeeds(const std::function<void(const std::string&, const SeedBytes&)>& add) {
  struct SStream {
    const char* name;
    const char* args;
    bool audio;
  };
  const SStream streams[] = {
      {"mpeg1.m1v", "-c:v mpeg1video -q:v 6 -g 3 -bf 1 -f mpeg1video", false},
      {"mpeg2.m2v", "-c:v mpeg2video -q:v 6 -g 4 -bf 2 -f mpeg2video", false},
      {"mpeg2_interlaced.m2v",
       "-c:v mpeg2video -q:v 6 -g 3 -bf 1 -flags +ilme+ildct -alternate_scan 1 -intra_vlc 1 -f mpeg2video", false},
      {"mpeg2_dc10.m2v", "-c:v mpeg2video -q:v 4 -qmax 28 -g 2 -bf 0 -dc 10 -non_linear_quant 1 -f mpeg2video", false},
      {"program.mpg", "-c:v mpeg2video -q:v 6 -g 3 -bf 1 -c:a mp2 -b:a 64k -f vob", true},
      {"system.mpg", "-c:v mpeg1video -q:v 6 -g 3 -bf 1 -c:a mp2 -b:a 64k -ar 44100 -f mpeg", true},
  };
  for (const SStream& s : streams) {
    const std::filesystem::path out = ScratchDir() / s.name;
    std::string command = "ffmpeg -v error -nostdin -y -f lavfi -i testsrc=size=64x48:rate=25 ";
    if (s.audio) command += "-f lavfi -i sine=frequency=440:sample_rate=44100 -t 0.24 ";
    command += "-frames:v 6 ";
    command += s.args;
    command += " '" + out.string() + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) {
      std::fprintf(stderr, "corvala: ffmpeg could not make the seed %s\n", s.name);
      continue;
    }
    add(s.name, ReadFileBytes(out));
  }
}

// The bytes of an MPEG target's input before its selector byte; with
// `large` repeated (whole copies, at most 64) until they pass three blocks
// of the demultiplexer (40,960 bytes each), so that packets, pictures and
// searches cross block boundaries at offsets that vary with the input size.
inline SeedBytes MpegStreamBytes(const std::uint8_t* data, std::size_t size, bool large) {
  SeedBytes bytes(data, data + size);
  if (!large || size == 0) return bytes;
  constexpr std::size_t kLargeSize = 3 * 40960 + 1;
  for (int copies = 1; bytes.size() < kLargeSize && copies < 64; ++copies) {
    bytes.insert(bytes.end(), data, data + size);
  }
  return bytes;
}

// The MPEG seeds once for each value of a trailing selector byte (the MPEG
// targets take the last byte of an input as the choice of what to run on
// the bytes before it).
inline void MakeMpegSeedsWithSelector(int selectors,
                                      const std::function<void(const std::string&, const SeedBytes&)>& add) {
  MakeMpegSeeds([&](const std::string& name, const SeedBytes& bytes) {
    for (int selector = 0; selector < selectors; ++selector) {
      SeedBytes withSelector = bytes;
      withSelector.push_back(static_cast<std::uint8_t>(selector));
      add(name + "." + std::to_string(selector), withSelector);
    }
  });
}

}  // namespace corvala::fuzz
