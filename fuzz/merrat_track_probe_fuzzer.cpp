// What the audio CD copy job reads of a source track, on fuzzed bytes: the
// input as a file name (numbers after "Vol_", the extension without case),
// as a WAV file (the chunks walked by id, every size within the input) and
// as an MP3 file (ID3v2 tags skipped, the first frame header, the next
// frame from any offset, the last frame before a limit, the information
// frame). Nothing may read past the input, and whatever is
// found must lie inside it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "libs/cdaudio/track_list.h"
#include "mpeg/audio/mpeg_audio_header.h"

namespace {

void CheckName(std::string_view name) {
  for (const char* extension : {"wav", "mp3", "wma"}) {
    const std::optional<TrackNumbers> numbers = ParseTrackFileName(name, "Vol", extension);
    if (!numbers) continue;
    if (name.substr(0, 4) != "Vol_" || name.size() < 4 + 1 + 4) std::abort();
    if (name[name.size() - 4] != '.') std::abort();
  }
}

void CheckWav(const MemoryByteSource& source, std::size_t size) {
  const std::optional<WavLayout> layout = ReadWavLayout(source);
  if (!layout) return;
  if (layout->fmtSize < 16 || layout->format.wblockalign == 0 || layout->format.dwavgbytespersec == 0) std::abort();
  if (layout->dataOffset < 20 || layout->dataOffset > size || layout->dataSize > size - layout->dataOffset) std::abort();
}

void CheckMp3(const MemoryByteSource& source, const std::uint8_t* data, std::size_t size) {
  if (const std::optional<Mp3Start> start = ReadMp3Start(source)) {
    if (start->offset > size || size - start->offset < 4 || start->bitrate == 0) std::abort();
    const std::uint8_t* p = data + start->offset;
    const std::uint32_t word = static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
                               static_cast<std::uint32_t>(p[2]) << 8 | p[3];
    if (!IsMpegAudioHeader(word)) std::abort();
  }
  for (std::uint64_t from : {std::uint64_t{0}, static_cast<std::uint64_t>(size / 2), static_cast<std::uint64_t>(size) + 7}) {
    const std::uint64_t next = NextMp3FrameAt(source, from);
    if (next > size) std::abort();
    if (next < size && (next < from || size - next < 4)) std::abort();
    // The cut that goes back: above `from`, at most the limit, else `from`.
    const std::uint64_t upTo = from + size / 3 + 1;
    const std::uint64_t back = LastMp3FrameAtOrBefore(source, from, upTo);
    if (back != from && (back <= from || back > upTo || back >= size || size - back < 4)) std::abort();
  }
  if (const std::optional<Mp3ByteRange> info = FindMp3InfoFrame(source)) {
    if (info->bytes < 48 || info->offset > size || info->bytes > size - info->offset) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CheckName(std::string_view(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 300)));
  const MemoryByteSource source(data, size);
  CheckWav(source, size);
  CheckMp3(source, data, size);
  return 0;
}
