#pragma once
// What the video framework plays from: a file's pictures in order and its
// sound as a stream of PCM, both from a seek point. MPEG program streams
// (.mpg .mpeg .dat .vob) are read with the program's own MPEG readers,
// every other file with FFmpeg. Pictures and sound are read independently
// (each has a reader of its own), so the player can run ahead on either.
//
// One thread at a time per source.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct VideoPlaybackInfo {
  std::int64_t duration = 0;          // 100-ns units
  std::int64_t averageFrameTime = 0;  // 100-ns units, 0 when unknown
  int width = 0;
  int height = 0;
  // The size the picture is shown at: the stored height, and the width the
  // stream's display aspect gives it (an MPEG sequence header's aspect code,
  // the sample aspect ratio of a file FFmpeg reads); the stored size for
  // square pixels.
  int displayWidth = 0;
  int displayHeight = 0;
  int audioRate = 0;      // 0 without sound
  int audioChannels = 0;  // the PCM is 16-bit signed, interleaved
};

class CVideoPlaybackSource {
 public:
  virtual ~CVideoPlaybackSource() = default;

  const VideoPlaybackInfo& GetInfo() const { return m_info; }
  // Positions both readers at a time (100-ns units): the next picture is
  // the one shown at that time, the next sound starts there.
  virtual bool Seek(std::int64_t time) = 0;
  // The next picture as top-down 32-bit BGRX rows of the video's size, and
  // its time; false at the end or when it cannot be decoded.
  virtual bool NextPicture(std::vector<std::uint8_t>& pixels, std::int64_t* time) = 0;
  // Appends the next sound (whole sample frames) to `pcm`; false at the end.
  virtual bool NextSound(std::vector<std::uint8_t>& pcm) = 0;

 protected:
  VideoPlaybackInfo m_info;
};

// Whether the path names an MPEG program stream the program reads itself
// (by extension, any case).
bool IsProgramStreamPath(const std::string& path);

// The source for a file; null when it cannot be read as video.
std::unique_ptr<CVideoPlaybackSource> OpenVideoPlaybackSource(const std::string& path);
