/*
 * Writes the files of the pieces a split plan describes. ProduceParts walks the split list and
 * sends each entry to the writer of its output kind. WAV and MP3 pieces are consecutive byte
 * slices of the original, copied by WriteSlices with the sizes the plan has set; WMA pieces come
 * from a cutter that gets their durations and gives back the file names. A successful writer ends
 * in DropOriginal, which may erase the entry, so its index must not be used afterwards.
 */
#include "libs/cdaudio/part_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "libs/cdaudio/track_list.h"
#include "libs/cdaudio/wma_cutter.h"

namespace {

constexpr std::size_t kCopyBlock = 1 << 20;
constexpr std::uint32_t kMostNameTries = 0x10000;
constexpr auto kWmaCutBound = std::chrono::minutes(30);

void PutLe32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The canonical header of a WAV piece of `dataSize` bytes.
void WavHeader(std::uint8_t (&header)[44], const AudioFormatRecord& format, std::uint32_t dataSize) {
  std::memcpy(header, "RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes: 1000 bytes of data make a file of 1044 and a
  // value of 1036.
  PutLe32(header + 4, dataSize + 36);
  std::memcpy(header + 8, "WAVEfmt ", 8);
  PutLe32(header + 16, 16);
  // The format record must begin with the 16 bytes of a WAVE fmt body in file order, as they are
  // copied straight from memory.
  std::memcpy(header + 20, &format, 16);
  std::memcpy(header + 36, "data", 4);
  PutLe32(header + 40, dataSize);
}

bool WriteAll(int fd, const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    const ssize_t done = ::write(fd, p, size);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    p += done;
    size -= static_cast<std::size_t>(done);
  }
  return true;
}

// Copies `size` bytes of `from` at `offset` to the end of `to`: in the
// kernel where it can, else through a buffer. False on a short read or a
// failed write.
bool CopyRange(int from, std::uint64_t offset, int to, std::uint64_t size, std::vector<std::uint8_t>& buffer) {
  auto in = static_cast<off_t>(offset);
  while (size > 0) {
    // The kernel moves `in` on by what it copied, while `to` is written at its own file position,
    // so a piece's header must be written before its audio. One call asks for at most 1 GiB.
    const ssize_t done = ::copy_file_range(from, &in, to, nullptr, static_cast<std::size_t>(std::min<std::uint64_t>(size, 1u << 30)), 0);
    if (done > 0) {
      size -= static_cast<std::uint64_t>(done);
      continue;
    }
    if (done == 0) return false;  // the source ended early
    if (errno == EINTR) continue;
    // These errors only say that the kernel cannot copy between the two files; any other is a real
    // failure. `in` and `size` still stand at the first byte not yet copied, so the buffer takes
    // over from there.
    if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) return false;
    // No kernel copy between these files: read and write.
    buffer.resize(kCopyBlock);
    while (size > 0) {
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size, buffer.size()));
      const ssize_t got = ::pread(from, buffer.data(), want, in);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      if (!WriteAll(to, buffer.data(), static_cast<std::size_t>(got))) return false;
      in += got;
      size -= static_cast<std::uint64_t>(got);
    }
  }
  return true;
}

// Gives the piece a free name when its own is taken; false when it has
// none (no folder, no free name, a name too long for the record).
bool FreePieceName(AudioTrackInfo& piece, const PlanSettings& settings, const char* extension) {
  const std::string path = piece.szFileName;
  const std::string folder = FolderOfPath(path);
  if (folder.empty()) return false;
  // Pieces the plan names itself share one name per cut, so the first takes it and the next ones
  // find it taken. For track 3 of volume Mix, the piece with sub number 2 then tries Mix_3_3.wav,
  // then Mix_3_4.wav. This works only because each file is created before the next piece is named.
  if (IsMissingFile(path)) return true;
  for (std::uint32_t step = 1; step <= kMostNameTries; ++step) {
    const std::string candidate = folder + settings.volumeName + "_" + std::to_string(piece.usMainOrd) + "_" +
                                  std::to_string(piece.usSubOrd + step) + extension;
    if (IsMissingFile(candidate)) return SetTrackPath(piece, candidate);
  }
  return false;
}

// With OPTION_KEEPINTERMEDIATE the unsplit file goes once cut.
HRESULT DropOriginal(AudioCopyPlan& plan, const PlanSettings& settings, std::size_t index) {
  if ((settings.options & OPTION_KEEPINTERMEDIATE) == 0) return S_OK;
  // S_FALSE is a success code, so a file that cannot be deleted keeps its entry without failing
  // the job.
  if (::unlink(plan.splits[index].cSplittedTrack.szFileName) != 0) return S_FALSE;
  plan.splits.erase(plan.splits.begin() + static_cast<std::ptrdiff_t>(index));
  return S_OK;
}

// Source bytes no piece carries (an MP3's information frame).
struct SkippedRange {
  std::uint64_t offset = 0;
  std::uint64_t bytes = 0;
};

// Writes the pieces as slices of the source from `dataOffset`, each after
// a WAV header when `wavHeader`; the bytes of `skip` are left out of the
// piece they fall in.
HRESULT WriteSlices(AudioCopyPlan& plan, const PlanSettings& settings, std::size_t index, std::uint64_t dataOffset,
                    bool wavHeader, const char* extension, SkippedRange skip = {}) {
  const SplittedAudioTrackInfo split = plan.splits[index];
  const int source = ::open(split.cSplittedTrack.szFileName, O_RDONLY | O_CLOEXEC);
  if (source < 0) return E_INVALIDARG;
  std::vector<std::uint8_t> buffer;
  std::uint64_t offset = dataOffset;
  HRESULT result = S_OK;
  for (std::int32_t k = 0; k < split.TracksCnt; ++k) {
    const std::size_t at = split.nFirstTrackIndex + static_cast<std::size_t>(k);
    if (at >= plan.tracks.size()) {
      result = E_FAIL;
      break;
    }
    AudioTrackInfo& piece = plan.tracks[at];
    if (!FreePieceName(piece, settings, extension)) {
      result = E_FAIL;
      break;
    }
    const int out = ::open(piece.szFileName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) {
      result = E_FAIL;
      break;
    }
    const auto size = static_cast<std::uint64_t>(piece.nActualDataSize);
    bool written = true;
    if (wavHeader) {
      std::uint8_t header[44];
      WavHeader(header, split.cSplittedTrack.cFmtInfo, static_cast<std::uint32_t>(size));
      written = WriteAll(out, header, sizeof header);
    }
    // An information frame of 417 bytes at offset 0 and a first piece of 999583 bytes copy nothing
    // before the frame, then bytes 417 up to 1000000. offset moves past the frame as well, so the
    // next piece begins at 1000000, where the plan cut. Clearing skip keeps it from being applied
    // again.
    if (skip.bytes != 0 && skip.offset >= offset && skip.offset - offset <= size) {
      const std::uint64_t before = skip.offset - offset;
      written = written && CopyRange(source, offset, out, before, buffer) &&
                CopyRange(source, skip.offset + skip.bytes, out, size - before, buffer);
      offset += skip.bytes;
      skip = {};
    } else {
      written = written && CopyRange(source, offset, out, size, buffer);
    }
    // Closed before the result is judged, since a late write error may show only in close.
    written = ::close(out) == 0 && written;
    if (!written) {
      ::unlink(piece.szFileName);
      result = E_FAIL;
      break;
    }
    offset += size;
  }
  ::close(source);
  // The original may go only after all its pieces are on disk. On a failure just the unfinished
  // piece has been removed.
  return FAILED(result) ? result : DropOriginal(plan, settings, index);
}

}  // namespace

bool IsMissingFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
    return false;
  }
  // A file that exists but cannot be opened counts as present, so its name is not taken over.
  return errno == ENOENT;
}

HRESULT WritePiecesWav(AudioCopyPlan& plan, const PlanSettings& settings, std::size_t index) {
  if (index >= plan.splits.size()) return E_INVALIDARG;
  const SplittedAudioTrackInfo& split = plan.splits[index];
  if (split.bDeleted) return E_INVALIDARG;
  // The audio starts where the data chunk does, whatever chunks come before it.
  const FileByteSource source(split.cSplittedTrack.szFileName);
  if (!source.Ok()) return E_INVALIDARG;
  const std::optional<WavLayout> layout = ReadWavLayout(source);
  if (!layout) return E_INVALIDARG;
  return WriteSlices(plan, settings, index, layout->dataOffset, true, ".wav");
}

HRESULT WritePiecesMp3(AudioCopyPlan& plan, const PlanSettings& settings, std::size_t index) {
  if (index >= plan.splits.size()) return E_INVALIDARG;
  if (plan.splits[index].bDeleted) return E_INVALIDARG;
  // The information frame states the whole file's length: the plan left it
  // out of the first piece, which would otherwise claim it.
  SkippedRange skip;
  if (!settings.piecesGiven) {
    const FileByteSource source(plan.splits[index].cSplittedTrack.szFileName);
    if (!source.Ok()) return E_INVALIDARG;
    if (const std::optional<Mp3ByteRange> info = FindMp3InfoFrame(source)) skip = {info->offset, info->bytes};
  }
  // The offset is 0 because the plan counts an MP3's cuts from the start of the file.
  return WriteSlices(plan, settings, index, 0, false, ".mp3", skip);
}

HRESULT WritePiecesWma(AudioCopyPlan& plan, const PlanSettings& settings, std::size_t index) {
  if (index >= plan.splits.size()) return E_INVALIDARG;
  const SplittedAudioTrackInfo split = plan.splits[index];
  if (split.bDeleted) return E_INVALIDARG;
  CWmaCutter cutter;
  if (FAILED(cutter.Open(split.cSplittedTrack.szFileName, settings.sourcePath))) return E_INVALIDARG;
  std::vector<std::int64_t> cuts;
  for (std::int32_t k = 0; k < split.TracksCnt; ++k) {
    const std::size_t at = split.nFirstTrackIndex + static_cast<std::size_t>(k);
    if (at >= plan.tracks.size()) return E_FAIL;
    // The cutter takes the length of each piece in units of 100 ns: 2.5 seconds are 25000000.
    cuts.push_back(static_cast<std::int64_t>(plan.tracks[at].dDuration * 10000000.0));
  }
  if (FAILED(cutter.SetCuts(cuts.data(), static_cast<int>(cuts.size()))) || FAILED(cutter.Start())) return E_FAIL;
  const auto deadline = std::chrono::steady_clock::now() + kWmaCutBound;
  HRESULT waited = S_FALSE;
  // S_FALSE means the cutter is still at work. The loop gives up after kWmaCutBound, and the
  // S_FALSE then left in waited fails the entry below.
  while ((waited = cutter.Wait(1000, TRUE)) == S_FALSE && std::chrono::steady_clock::now() < deadline) {
  }
  if (waited != S_OK || FAILED(cutter.Result())) return E_FAIL;
  const std::vector<std::string> names = cutter.OutputNames();
  // The names the cutter really used replace the planned ones, so that later steps find the files.
  for (std::size_t k = 0; k < names.size() && k < static_cast<std::size_t>(split.TracksCnt); ++k) {
    if (!SetTrackPath(plan.tracks[split.nFirstTrackIndex + k], names[k])) return E_FAIL;
  }
  return DropOriginal(plan, settings, index);
}

HRESULT ProduceParts(AudioCopyPlan& plan, const PlanSettings& settings) {
  // From the end, because a writer may erase its entry: the entries still to come keep their
  // indices. S_FALSE passes as success, while output kind Other fails.
  for (std::size_t a = plan.splits.size(); a-- > 0;) {
    HRESULT result = E_FAIL;
    switch (settings.output) {
      case AudioCopyOutput::AudioCd:
      case AudioCopyOutput::Wav: result = WritePiecesWav(plan, settings, a); break;
      case AudioCopyOutput::Mp3: result = WritePiecesMp3(plan, settings, a); break;
      case AudioCopyOutput::Wma: result = WritePiecesWma(plan, settings, a); break;
      case AudioCopyOutput::Other: break;
    }
    if (FAILED(result)) return result;
  }
  return S_OK;
}
