#pragma once
// The track list of an audio CD copy job: what a source file's name says
// (track and sub number after "<volume>_"), what its header says (a WAV
// file's chunks, an MP3 file's first frame after any ID3v2 tag), and the
// list kept in (track, sub number) order.
//
// Headers are read through a ByteSource, so the same walk reads a file
// and, in the fuzz target, bytes in memory. Every length read from a file
// is checked against the file's length before it is used.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "idl/merrat.h"

// Random-access bytes of known length.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t Length() const = 0;
  // True when all `size` bytes at `offset` were read.
  virtual bool ReadAt(std::uint64_t offset, void* data, std::size_t size) const = 0;
};

class MemoryByteSource final : public ByteSource {
 public:
  MemoryByteSource(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
  std::uint64_t Length() const override { return m_size; }
  bool ReadAt(std::uint64_t offset, void* data, std::size_t size) const override;

 private:
  const std::uint8_t* m_data;
  std::size_t m_size;
};

// A file opened read-only; Ok() false when it could not be opened.
class FileByteSource final : public ByteSource {
 public:
  explicit FileByteSource(const std::string& path);
  ~FileByteSource() override;
  FileByteSource(const FileByteSource&) = delete;
  FileByteSource& operator=(const FileByteSource&) = delete;
  bool Ok() const { return m_fd >= 0; }
  std::uint64_t Length() const override { return m_length; }
  bool ReadAt(std::uint64_t offset, void* data, std::size_t size) const override;

 private:
  int m_fd = -1;
  std::uint64_t m_length = 0;
};

// The numbers of a source file's name: "<volume>_<main>[_<sub>].<ext>",
// the extension without case. One number gives sub 0xFFFF; none, or a
// name of another volume or extension, nothing.
struct TrackNumbers {
  std::uint16_t main = 0;
  std::uint16_t sub = 0xFFFF;
};
std::optional<TrackNumbers> ParseTrackFileName(std::string_view name, std::string_view volumeName,
                                               std::string_view extension);

// Where a WAV file keeps its format and audio.
struct WavLayout {
  std::uint32_t fmtSize = 0;      // body of the "fmt " chunk
  AudioFormatRecord format{};     // its first 16 bytes
  std::uint64_t dataOffset = 0;   // first audio byte
  std::uint32_t dataSize = 0;     // body of the "data" chunk
};
// Walks the chunks after "RIFF"/"WAVE" by id: "fmt " (at least 16 bytes)
// before "data", every chunk's size within the file; other chunks (LIST,
// fact, ...) are stepped over. A data size past the end of the file is
// refused.
std::optional<WavLayout> ReadWavLayout(const ByteSource& source);

// The first MPEG audio frame of an MP3 file: its offset (after an ID3v2
// tag, whose size is checked against the file) and its bitrate in bit/s.
struct Mp3Start {
  std::uint64_t offset = 0;
  std::uint32_t bitrate = 0;
};
std::optional<Mp3Start> ReadMp3Start(const ByteSource& source);

// The offset of the first frame header at or after `from` whose frame is
// followed by another header (or the file's end); the file's length when
// there is none. `from` beyond the length gives the length.
std::uint64_t NextMp3FrameAt(const ByteSource& source, std::uint64_t from);
// The last frame start above `after` and at most `upTo`, found by walking
// the frames from a little before `upTo`; `after` when there is none.
std::uint64_t LastMp3FrameAtOrBefore(const ByteSource& source, std::uint64_t after, std::uint64_t upTo);

// The frame that opens the audio when it is an information frame (Xing,
// Info or VBRI): it states the whole file's length and frame count, which
// a piece of the file must not carry.
struct Mp3ByteRange {
  std::uint64_t offset = 0;
  std::uint64_t bytes = 0;
};
std::optional<Mp3ByteRange> FindMp3InfoFrame(const ByteSource& source);

// Inserts `track` before the first entry whose (usMainOrd, usSubOrd) is
// not below its own.
void InsertTrackSorted(std::vector<AudioTrackInfo>& tracks, const AudioTrackInfo& track);

// Copies `path` into the record's name field: false, nothing copied, when
// it does not fit with its terminating NUL.
bool SetTrackPath(AudioTrackInfo& track, const std::string& path);

struct PlanSettings;
// Fills `tracks` from the source folder: the files named
// "<volume>_<n>[_<m>].<ext>" of the output kind (wav for audio CD and
// WAV, mp3, wma), in the folder's order, each probed and inserted in
// order; unreadable files are skipped. E_FAIL for an empty source path,
// an unknown output kind, an MP3 file of another bitrate than the job's,
// or a path longer than the record holds.
HRESULT ScanSourceFolder(const PlanSettings& settings, std::vector<AudioTrackInfo>& tracks);
