/*
 * Picks the reader by file extension alone and opens the file with it; if that reader refuses, the
 * result is null and the other is not tried.
 */
#include "components/media/video_playback_source.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "components/media/ffmpeg_playback_source.h"
#include "components/media/mpeg_playback_source.h"

bool IsProgramStreamPath(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  const std::size_t dot = path.find_last_of('.');
  // A dot before the last slash belongs to a folder, so "clips.mpg/movie" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  std::string ext = path.substr(dot);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".mpg" || ext == ".mpeg" || ext == ".vob" || ext == ".dat";
}

std::unique_ptr<CVideoPlaybackSource> OpenVideoPlaybackSource(const std::string& path) {
  if (IsProgramStreamPath(path)) {
    auto source = std::make_unique<CMpegPlaybackSource>();
    if (!source->Open(path)) return nullptr;
    return source;
  }
  auto source = std::make_unique<CFfmpegPlaybackSource>();
  if (!source->Open(path)) return nullptr;
  return source;
}
