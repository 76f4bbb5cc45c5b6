#pragma once
// CMpegPassThroughReader: the source's own elementary stream data of an
// MPEG program stream, one picture at a time: the video bytes of each
// picture (picture header, its extensions other than sequence, display and
// quantisation-matrix ones, and its slices) and the whole MPEG audio frames
// that arrived meanwhile. The storyboard uses it to copy unchanged MPEG
// clips without re-encoding them.
//
// The accumulators grow with the data: a picture or audio run larger than
// their starting size (0x40000 bytes) is kept whole, up to
// kMaxPassThroughPicture bytes; past that the read fails instead of handing
// out a cut picture. A caller's buffer too small for the next picture gets
// ERROR_INSUFFICIENT_BUFFER with the sizes needed, and the picture stays
// for the next call.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/types.h"

constexpr HRESULT kInsufficientBuffer = static_cast<HRESULT>(0x8007007Au);
constexpr std::size_t kPassThroughAccumulatorBytes = 0x40000;
constexpr std::size_t kMaxPassThroughPicture = 16 * 1024 * 1024;

// ms of a 25-bit GOP time code (hours 5 bits, minutes 6, marker, seconds 6,
// pictures 6) at a frame rate.
int GopTimeCodeToMs(std::uint32_t timeCode, double frameRate);

class CMpegPassThroughReader {
 public:
  CMpegPassThroughReader();
  ~CMpegPassThroughReader();
  CMpegPassThroughReader(const CMpegPassThroughReader&) = delete;
  CMpegPassThroughReader& operator=(const CMpegPassThroughReader&) = delete;

  // E_INVALIDARG for a frame rate of 0 or less or a block size below 16;
  // E_FAIL when the file cannot be read or holds no group of pictures.
  HRESULT Open(const std::string& path, double frameRate, int fileLengthMs, bool hasAudio, int blockSize);
  // The group of pictures at (or first after) ms: its time from the first
  // group and the byte position of the pack it starts in. At or beyond the
  // file's length: the length and the file size.
  HRESULT FindGop(int ms, int* startMs, std::int64_t* bytePosition, bool firstRead);
  // Pictures to hand out = round(length x rate / 1000) + 1, from the byte
  // position on.
  HRESULT SetRange(int startMs, std::int64_t bytePosition, int lengthMs);
  // One picture and the audio completed meanwhile. S_OK; S_FALSE when
  // nothing is left; kInsufficientBuffer (sizes in the outputs) when a
  // buffer is too small; E_FAIL on a read error or a picture past the
  // largest size.
  HRESULT ReadPicture(std::uint8_t* video, int videoCapacity, std::uint8_t* audio, int audioCapacity,
                      int* videoBytes, int* audioBytes);
  void Close();

  int FirstTimeCodeMs() const { return m_firstTimeMs; }
  std::int64_t FileSize() const { return m_fileSize; }
  int PicturesLeft() const { return m_picturesLeft; }

 private:
  struct Gop {
    std::int64_t packPosition = 0;
    int timeMs = 0;
  };
  bool Fill();
  int NextByte();
  bool Position(std::int64_t position);
  // Scans from the current position to the next GOP header in the first
  // video stream; false at the end.
  bool NextGop(Gop& gop);
  bool SkipPesHeader(int& remaining);
  void FeedVideo(const std::uint8_t* data, int n);
  void FeedAudio(const std::uint8_t* data, int n);
  bool ReadPacket();
  void CompleteAudioFrames();

  int m_fd = -1;
  std::int64_t m_fileSize = 0;
  std::vector<std::uint8_t> m_block;
  std::int64_t m_blockStart = 0;
  int m_blockFill = 0;
  int m_blockAt = 0;
  double m_frameRate = 0;
  int m_fileLengthMs = 0;
  bool m_hasAudio = false;
  int m_firstTimeMs = 0;
  int m_picturesLeft = 0;
  std::int64_t m_lastPack = 0;

  // Video elementary stream state.
  std::uint32_t m_videoShift = 0xFFFFFFFF;
  bool m_inPicture = false;
  bool m_skipping = true;
  int m_pendingExtension = 0;  // 1 after a 0x1B5 start code: the id follows
  std::vector<std::uint8_t> m_video;  // picture being collected
  std::vector<std::vector<std::uint8_t>> m_readyPictures;
  std::vector<std::uint8_t> m_audioRaw;
  std::vector<std::uint8_t> m_audioReady;
  bool m_ended = false;
  bool m_failed = false;
  // GOP headers met by the video parser.
  int m_gopBytes = -1;  // bytes of the time code still to read, -1 none
  std::uint32_t m_gopCode = 0;
  bool m_gopFound = false;
  Gop m_gop;
};
