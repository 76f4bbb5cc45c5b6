/*
 * Builds an ffmpeg command line for a synthetic test pattern, adds a sine tone when the stream is
 * to carry sound, and runs it. The caller gets the file's path, or an empty path when ffmpeg
 * fails.
 */
#include "mpeg/readers/tests/reader_test_files.h"

#include <vector>

#include "testing/test_support.h"

namespace readertest {

std::filesystem::path MakeStream(const std::string& name, int width, int height, double seconds, bool videoOnly,
                                 bool elementary) {
  const std::filesystem::path path = corvala::testing::MakeTempDir("reader") / name;
  std::vector<std::string> args = {"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                                   "testsrc2=size=" + std::to_string(width) + "x" + std::to_string(height) + ":rate=25"};
  if (!videoOnly && !elementary) {
    args.insert(args.end(), {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-c:a", "mp2", "-b:a", "192k",
                             "-ac", "2"});
  }
  // Standing after the inputs, -t limits the output; the generated sources have no end of their
  // own.
  args.insert(args.end(), {"-t", std::to_string(seconds), "-c:v", "mpeg2video", "-g", "12", "-bf", "2", "-b:v", "1M",
                           "-f", elementary ? "mpeg2video" : "vob", path.string()});
  if (corvala::testing::RunProcess("/usr/bin/ffmpeg", args) != 0) return {};
  return path;
}

}  // namespace readertest
