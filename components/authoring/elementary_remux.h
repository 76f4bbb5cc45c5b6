#pragma once
// Remultiplexing a part: the coded pictures of an MPEG video elementary
// stream and the frames of an MPEG audio elementary stream go, unchanged,
// through the program's multiplexer into a program stream of the disc's
// kind (DVD: MPEG-2 with navigation packs; SVCD: MPEG-2 in 2324-byte
// sectors; VCD: MPEG-1 with the Video CD conventions).

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

// The fields of a video sequence header (and its MPEG-2 extension) that
// the multiplexer's video set-up needs again.
struct SVideoSequenceInfo {
  int mpegVersion = 0;  // 0: no sequence header found
  int width = 0;
  int height = 0;
  int aspectCode = 0;
  int frameRateCode = 0;
  double frameRate = 0;
  double bitRate = 0;  // bits a second, as the header says
  // The header's rate is 0x3FFFF, the marker of a variable rate (what
  // ffmpeg writes when it was given no rate).
  bool variableRate = false;
  int vbvBufferSize = 0;
  int profileAndLevel = 0x48;
  int progressiveSequence = 0;
  bool loadIntra = false, loadNonIntra = false;
  std::uint8_t intraMatrix[64] = {};     // natural order
  std::uint8_t nonIntraMatrix[64] = {};  // natural order
};
SVideoSequenceInfo ReadVideoSequenceInfo(std::span<const std::uint8_t> video);

// Each coded picture from its picture start code to the next picture,
// GOP, sequence or end code, as offset and length.
struct SByteRange {
  std::size_t offset = 0;
  std::size_t size = 0;
};
std::vector<SByteRange> SplitCodedPictures(std::span<const std::uint8_t> video);
// Whole audio frames by their headers (bytes between frames skipped).
std::vector<SByteRange> SplitAudioFrames(std::span<const std::uint8_t> audio);

// Multiplex layouts by the authoring filter's mux preset.
enum class ERemuxLayout { kDvd, kSvcd, kVcd };
ERemuxLayout RemuxLayoutOfPreset(int preset);

// Writes the program stream to `outPath`: the video at the header's rate,
// as a constant rate, or, for a DVD part whose first picture's vbv_delay
// is 0xFFFF, at up to that rate with no padding while the decoder's buffer
// is full; a header with the variable-rate marker at a rate measured from
// the pictures. `audio` without an audio frame (empty, or bytes with no
// frame in them) gives a part of video alone: silence is not made up, the
// multiplexer writes the video with no audio stream. False with `error`
// set when the video has no sequence header or pictures, the multiplexer
// refuses the settings or writes nothing, or the file cannot be written.
bool RemuxElementaryStreams(std::span<const std::uint8_t> video, std::span<const std::uint8_t> audio,
                            ERemuxLayout layout, const std::string& outPath, std::string* error);
// The same with the video's pictures split already (SplitCodedPictures of
// `video`), for a caller that needed them itself.
bool RemuxElementaryStreams(std::span<const std::uint8_t> video, const std::vector<SByteRange>& pictures,
                            std::span<const std::uint8_t> audio, ERemuxLayout layout, const std::string& outPath,
                            std::string* error);

// A part remultiplexed while its elementary streams arrive, on a thread
// of its own: the bytes handed in are taken in batches, split into coded
// pictures and audio frames and given to the multiplexer as soon as the
// sequence header, the first audio frame and the audio due with each
// picture are in (a part without sound: the end of its input, which alone
// tells there is none), so the part file is written while the samples
// still come and the memory held is what the multiplexer has not taken yet. The file
// is the same, byte for byte, as RemuxElementaryStreams gives for the
// whole streams. A part whose header carries the variable-rate marker
// needs all of its pictures for its rate: it is kept whole and written at
// the end, as are parts that cannot be written (the error is then the one
// RemuxElementaryStreams gives).
class CPartRemuxer {
 public:
  CPartRemuxer(ERemuxLayout layout, std::string outPath);
  // Stops the work (within a picture) and waits for its thread.
  ~CPartRemuxer();
  CPartRemuxer(const CPartRemuxer&) = delete;
  CPartRemuxer& operator=(const CPartRemuxer&) = delete;

  // Elementary stream bytes in the order they came (any thread, one at a
  // time); throws std::bad_alloc when they cannot be held.
  void AddVideo(const std::uint8_t* bytes, std::size_t size);
  void AddAudio(const std::uint8_t* bytes, std::size_t size);

  enum class EResult { kNoVideo, kWritten, kFailed };
  // Ends the input and waits until the part file is written; kNoVideo (no
  // file) when no video bytes came, kFailed with `error` set.
  EResult Finish(std::string* error);
  // After Finish: the video's sequence header and the coded pictures found.
  const SVideoSequenceInfo& Info() const;
  std::size_t Pictures() const;

 private:
  struct SWork;
  std::unique_ptr<SWork> m_work;
};

// The video and audio elementary streams of a program stream (the first
// video and the first MPEG audio stream), by a walk over its packs and PES
// packets; what the splitter hands the filter's pins.
struct SProgramStreamParts {
  std::vector<std::uint8_t> video;
  std::vector<std::uint8_t> audio;
};
SProgramStreamParts SplitProgramStream(const std::vector<std::uint8_t>& stream);
