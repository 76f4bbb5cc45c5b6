#pragma once
// The frame source of a video by its file extension (case-insensitive):
// .mpg and .mpeg the MPEG source; .avi, .wmv, .asf, .vob, .dat and .dvr-ms
// the video item source; .mov and .qt the QuickTime source; none for any
// other extension.

#include <memory>
#include <string>

#include "library/scenes/video_frame_source.h"

std::unique_ptr<CVideoFrameSource> CreateVideoFrameSource(const std::string& path, IFrameSourceProgress* progress,
                                                          int width, int height, int startMs, int lengthMs,
                                                          int skipMs);
