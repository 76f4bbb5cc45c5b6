// The two MP3 readers (CMp3Info::Scan and CMp3HeaderReader) on the input as
// a file in memory. Scan finds a header only in the first 204,800 bytes and
// answers 0 only for Layer III; the frame walk ends on every input (a frame
// that would not move it forward stops it), never counts more frames than
// the input has room for at the smallest frame length, and keeps its
// averages within the tables.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "burning/project/audio_byte_source.h"
#include "burning/project/mp3_header_reader.h"
#include "burning/project/mp3_info.h"
#include "platform/win/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto source = CAudioByteSource::OverMemory(data, size);

  CMp3Info info;
  const int scan = info.Scan(*source);
  if (scan != CMp3Info::kOk && scan != CMp3Info::kNotLayer3) std::abort();
  if (info.GetFileSize() != size) std::abort();
  if (scan == CMp3Info::kOk) {
    if (((info.GetHeader() >> 17) & 3) != 1 || (info.GetHeader() >> 21) != 0x7FF) std::abort();
    if (info.GetSampleRate() < 8000 || info.GetSampleRate() > 48000) std::abort();
    const double seconds = info.GetDurationSeconds();
    if (!(seconds >= 0.0) || (info.GetFrameCount() < 0 && !info.IsVbr())) std::abort();
  }
  if (info.HasTag() && (size < 128 || info.GetTitle().size() > 60 || info.GetComment().size() > 60 ||
                        !IsValidUtf8(info.GetTitle()))) std::abort();

  CMp3HeaderReader walk;
  if (walk.Read(*source) != 1) std::abort();
  // The shortest frame the walk accepts is 5 bytes.
  if (walk.GetFrameCount() < 0 || static_cast<std::size_t>(walk.GetFrameCount()) > size / 5 + 1) std::abort();
  if ((walk.GetFrameCount() > 0) != ((walk.GetStatus() & CMp3HeaderReader::kFramesRead) != 0)) std::abort();
  if (walk.GetBitrate() < 0 || walk.GetBitrate() > 448 || walk.GetDurationSeconds() < 0) std::abort();
  if (walk.GetChannels() < 0 || walk.GetChannels() > 2 || walk.GetGenreName().empty()) std::abort();
  // The tag's ISO-8859-1 fields come out as UTF-8: at most two bytes a character.
  if (walk.GetTitle().size() > 60 || !IsValidUtf8(walk.GetTitle()) || walk.GetYear().size() > 8 ||
      !IsValidUtf8(walk.GetYear())) {
    std::abort();
  }
  return 0;
}
