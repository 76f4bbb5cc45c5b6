/*
 * Builds ffmpeg command lines, runs them through the shell and remembers each outcome by file name
 * for the rest of the process, so tests can share a file.
 */
#include "components/media/tests/media_test_files.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>

#include "testing/test_support.h"

namespace corvala::testing {

std::string MakeTestMedia(const std::string& name, const std::string& args) {
  static std::mutex mutex;
  static std::map<std::string, std::string> made;
  std::lock_guard<std::mutex> lock(mutex);
  // The name alone is the key: other arguments under a used name return the first file. A failure
  // is remembered as "" and not tried again.
  if (auto it = made.find(name); it != made.end()) return it->second;
  static const std::filesystem::path folder = MakeTempDir("media");
  const std::string path = (folder / name).string();
  const std::string command =
      "ffmpeg -nostdin -hide_banner -loglevel error -y " + args + " '" + path + "' >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  std::string result = status == 0 && std::filesystem::exists(path) ? path : std::string();
  made[name] = result;
  return result;
}

std::string MakeTone(const std::string& name, double seconds, const std::string& options) {
  char duration[32];
  std::snprintf(duration, sizeof(duration), "%.3f", seconds);
  return MakeTestMedia(name, std::string("-f lavfi -i sine=frequency=440:sample_rate=44100:duration=") + duration +
                                 " -ac 2 " + options);
}

}  // namespace corvala::testing
