#pragma once
// Small helpers shared by the benchmark programs that time outside tools as
// whole processes and read the files they make.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace corvala::bench {

// Whether a program is on the PATH.
inline bool HaveTool(const std::string& name) {
  return std::system(("command -v " + name + " > /dev/null 2>&1").c_str()) == 0;
}

// The best wall time in seconds of `runs` runs of a shell command; negative
// when a run fails.
inline double TimeCommand(const std::string& command, int runs = 1) {
  double best = 1e30;
  for (int run = 0; run < runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) return -1;
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

// A folder below the user's cache folder where a benchmark keeps the inputs
// it makes once and reuses in later runs.
inline std::filesystem::path BenchCacheFolder(const std::string& name) {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  const std::filesystem::path base = cache != nullptr && *cache != '\0'
                                         ? std::filesystem::path(cache)
                                         : std::filesystem::path(home != nullptr ? home : "/tmp") / ".cache";
  return base / "corvala-bench" / name;
}

// A whole file's bytes (empty when it cannot be read).
inline std::vector<std::uint8_t> ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace corvala::bench
