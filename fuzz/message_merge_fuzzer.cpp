// A message file as the message board merges it: the first line is the
// message's address (its local path is worked out), the rest the file's
// text merged with a folder. The merged text ends with "</table>" when the
// kept text holds one, else it is at most 1 MiB; every "<img" rewrite ends.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/win/drive_model.h"
#include "internet/messageboard/message_merge.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t end = input.find('\n');
  const std::string address = input.substr(0, end);
  const std::string text = end == std::string::npos ? std::string() : input.substr(end + 1);
  // No mount table: the root drive C: alone, the same for every input.
  static const CDriveModel drives("/nonexistent", "/nonexistent");
  const std::string path = MessageFilePath(address, &drives);
  if (!path.empty() && path[0] != '/') std::abort();
  const std::string folder = "C:\\Msg\\";
  const std::string merged = MergeMessageText(text, folder);
  const std::size_t close = merged.find("</table>");
  if (close != std::string::npos) {
    if (close + 8 != merged.size()) std::abort();
  } else if (merged.size() > kMergedTextMaxBytes) {
    std::abort();
  }
  return 0;
}
