#pragma once
// The in-process reference of the benchmarks that probe media files: each
// file opened with libavformat, its streams' parameters read
// (avformat_find_stream_info) and its duration and sample rate taken - what
// ffprobe -show_entries format=duration:stream=sample_rate reports, without
// the start of a process per file that ffprobe pays and our code does not.
// The including target links libavformat and libavutil.

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <string>
#include <vector>

#include "bench/bench_support.h"

namespace corvala::bench {

// The file's duration in seconds; negative when libavformat cannot read it.
inline double AvformatProbe(const std::string& path, int* sampleRate = nullptr) {
  AVFormatContext* context = nullptr;
  if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0) return -1;
  double seconds = -1;
  if (avformat_find_stream_info(context, nullptr) >= 0) {
    seconds = context->duration != AV_NOPTS_VALUE ? static_cast<double>(context->duration) / AV_TIME_BASE : 0.0;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
      if (sampleRate != nullptr && context->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
        *sampleRate = context->streams[i]->codecpar->sample_rate;
      }
    }
  }
  avformat_close_input(&context);
  return seconds;
}

// Probes every file in turn in this process; the times of the whole list,
// negative when a file could not be read.
inline STimes AvformatProbeAll(const std::vector<std::string>& paths) {
  av_log_set_level(AV_LOG_ERROR);
  bool ok = true;
  const STimes times = TimeInProcess([&] {
    for (const std::string& path : paths) ok = AvformatProbe(path) >= 0 && ok;
  });
  return ok ? times : STimes{};
}

}  // namespace corvala::bench
