#pragma once
// CDroskCdxCDWriter on the virtual image recorder (device 0): its medium
// is a file that takes one audio track, written by output kind 1 (WAV),
// 2 (WMA) or 3 (MP3) through the audio file writers at the given bit rate.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "components/media/audio_file_writer.h"

class CDroskCdxCDWriter {
 public:
  enum Kind : int { kWav = 1, kWma = 2, kMp3 = 3 };

  // Creates the medium file; false when the kind is unknown or the file
  // cannot be made.
  bool Open(const std::string& path, int kind, int bitRate, const RippedAudioTags& tags);
  // Writes `count` raw sectors of 2,448 bytes (the first 2,352 of each are
  // samples).
  bool WriteBlock(const std::uint8_t* buffer, int count);
  // Ends the file; false when the last write or the close failed.
  bool Commit();

 private:
  std::unique_ptr<IAudioFileWriter> m_writer;
  std::vector<std::int16_t> m_samples;
};
