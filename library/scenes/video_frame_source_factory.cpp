/*
 * Picks the frame source for a video from the extension of its path, not from its content, and
 * passes all arguments on unchanged. An extension outside the three lists gives null, so callers
 * must check the result.
 */
#include "library/scenes/video_frame_source_factory.h"

#include <algorithm>
#include <cctype>

#include "imaging/settings/path_helpers.h"
#include "library/scenes/mpeg_frame_source.h"
#include "library/scenes/quicktime_frame_source.h"
#include "library/scenes/video_item_frame_source.h"

std::unique_ptr<CVideoFrameSource> CreateVideoFrameSource(const std::string& path, IFrameSourceProgress* progress,
                                                          int width, int height, int startMs, int lengthMs,
                                                          int skipMs) {
  std::string extension(GetFileExtension(path));
  // The extension is lowered first because the lists are compared exactly, so ".MPG" matches
  // ".mpg". The parameter is unsigned char because std::tolower is undefined for negative values.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // The names carry their dot, so the extension must include it too.
  auto is = [&](std::initializer_list<const char*> names) {
    return std::any_of(names.begin(), names.end(), [&](const char* name) { return extension == name; });
  };
  if (is({".mpg", ".mpeg"})) {
    return std::make_unique<CMpegFrameSource>(path, progress, width, height, startMs, lengthMs, skipMs);
  }
  if (is({".avi", ".wmv", ".asf", ".vob", ".dat", ".dvr-ms"})) {
    return std::make_unique<CVideoItemFrameSource>(path, progress, width, height, startMs, lengthMs, skipMs);
  }
  if (is({".mov", ".qt"})) {
    return std::make_unique<CQuickTimeFrameSource>(path, progress, width, height, startMs, lengthMs, skipMs);
  }
  return nullptr;
}
