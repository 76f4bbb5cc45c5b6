#pragma once
// Helpers for tests: the private home folder set up by the shared test main,
// temporary files inside it and fixtures from the folder's tests/fixtures.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "testing/build_paths.h"

namespace corvala::testing {

// The temporary folder that HOME, XDG_* and TMPDIR point into for this run.
const std::filesystem::path& TestRoot();

// A new, empty folder below TestRoot() (name made unique with a counter).
std::filesystem::path MakeTempDir(std::string_view stem = "dir");

// A file below TestRoot() holding the given bytes; returns its path.
std::filesystem::path WriteTempFile(std::string_view name, std::string_view bytes);
std::filesystem::path WriteTempFile(std::string_view name, const std::vector<std::uint8_t>& bytes);

// Whole file as bytes; throws std::runtime_error when it cannot be read.
std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path);

// Path of a fixture in the calling folder's tests/fixtures.
#ifdef CORVALA_FIXTURE_DIR
inline std::filesystem::path FixturePath(std::string_view name) {
  return std::filesystem::path(CORVALA_FIXTURE_DIR) / std::string(name);
}
inline std::vector<std::uint8_t> ReadFixture(std::string_view name) {
  return ReadFileBytes(FixturePath(name));
}
#endif

// Path of the running test binary (for tests that start it again as a child).
std::filesystem::path SelfExecutable();

// Runs a program with arguments, waits, and returns its exit status
// (or 128 + signal). Output goes to the test's own output.
int RunProcess(const std::filesystem::path& program, const std::vector<std::string>& args);

// Whether a command-line tool is on PATH (tests that compare against one
// skip cleanly when it is absent).
bool HaveTool(std::string_view name);

// What a shell command writes to its standard output (empty when it cannot
// be started); its standard error goes to the test's own output.
std::string CommandOutput(const std::string& command);

// A bound on a wait for something a real-time player or decoder does, in
// this build: the sanitizers' builds run that code several times slower
// (the thread sanitizer's MPEG decoding about ten times), so a bound meant to
// end a hang, not to measure speed, grows with them. The tests themselves
// are compiled with the sanitizer's flags, which define these macros.
constexpr int PatientMs(int ms) {
#if defined(__SANITIZE_THREAD__)
  return ms * 4;
#elif defined(__SANITIZE_ADDRESS__)
  return ms * 2;
#else
  return ms;
#endif
}

}  // namespace corvala::testing
