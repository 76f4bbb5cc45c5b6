#pragma once
// CPcmStreamReader: the decoded audio of a media file (WAV, MP3, WMA, the
// audio of a video) as interleaved signed 16-bit PCM blocks at the file's
// own rate and channel count, or resampled and mixed down to a chosen rate
// and channel count, read one block at a time.
//
// Reads are synchronous and always make progress through the file, so a
// read ends (with data, end of stream or an error) on any file, broken or
// not.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "components/media/media_types.h"

class CFfmpegInput;

class CPcmStreamReader {
 public:
  CPcmStreamReader();
  ~CPcmStreamReader();
  CPcmStreamReader(const CPcmStreamReader&) = delete;
  CPcmStreamReader& operator=(const CPcmStreamReader&) = delete;

  // S_OK; E_INVALIDARG when the file cannot be read as media; E_FAIL when
  // it has no audio that can be decoded. `formatName` names the FFmpeg
  // demuxer to read the file with instead of probing it (e.g. "mp3").
  // `rate` (Hz) resamples to that rate and `maxChannels` mixes more
  // channels down to that many (0: the file's own).
  HRESULT Open(const std::string& path, const char* formatName = nullptr, int rate = 0, int maxChannels = 0);
  // Whether Seek can position the stream (the file can be positioned).
  bool CanSeek() const;
  void Close();

  // The PCM format of the blocks (format tag 1, 16 bits).
  const WAVEFORMATEX& Format() const { return m_format; }
  // The duration in 100-ns units (0 when the file does not tell).
  std::int64_t DurationHns() const { return m_durationHns; }
  // The time of the next sample to be read, in 100-ns units.
  std::int64_t CurrentHns() const { return m_positionHns; }

  // Positions the stream at a time (100-ns units); the next block starts
  // there. E_FAIL when not open or the seek fails.
  HRESULT Seek(std::int64_t hns);
  // Fills `buffer` with up to `size` bytes (whole sample frames): S_OK with
  // the bytes in *bytes, MS_S_ENDOFSTREAM when nothing is left, E_FAIL when
  // not open.
  HRESULT Read(std::uint8_t* buffer, int size, int* bytes);

 private:
  std::unique_ptr<CFfmpegInput> m_input;
  WAVEFORMATEX m_format{};
  std::int64_t m_durationHns = 0;
  std::int64_t m_positionHns = 0;
  std::int64_t m_skipBytes = 0;  // decoded bytes before the seek target
  std::vector<std::uint8_t> m_pending;
  std::size_t m_pendingAt = 0;
  bool m_open = false;
};
