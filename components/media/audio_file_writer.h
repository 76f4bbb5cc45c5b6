#pragma once
// Writers of 44,100 Hz, 16-bit stereo PCM (ripped from a compact disc or
// converted from another file) into a file whose extension chooses the
// form: ".wav" (a 44-byte RIFF header and the samples as they are), ".mp3"
// (MPEG layer 3 with an ID3v2 tag) and ".wma" (Windows Media Audio 2 in
// ASF), the last two through libavcodec and libavformat at the bit rate
// asked for (128 kbit/s unless told).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct RippedAudioTags {
  std::string title;
  std::string artist;
  std::string album;
};

class IAudioFileWriter {
 public:
  virtual ~IAudioFileWriter() = default;
  // Creates the file; false when it cannot be made.
  virtual bool Open(const std::string& path, const RippedAudioTags& tags) = 0;
  // Interleaved left, right samples; `frames` sample pairs.
  virtual bool Write(const std::int16_t* samples, std::size_t frames) = 0;
  // Completes the file (header sizes, the encoder's last frames).
  virtual bool Finish() = 0;
};

// The writer for the path's extension (case-insensitive); null for any
// other extension.
std::unique_ptr<IAudioFileWriter> MakeAudioFileWriter(const std::string& path, int bitRate = 128000);

// The 44-byte header of a 44,100 Hz 16-bit stereo WAV file of `dataBytes`.
void MakeCdWavHeader(std::uint32_t dataBytes, std::uint8_t header[44]);
