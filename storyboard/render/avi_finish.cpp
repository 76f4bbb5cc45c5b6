/*
 * Rewrites a finished AVI file so that its headers fill a block of fixed size and its chunks
 * follow in index order. FinishAviFile loads the template, and WalkHeaders collects the old
 * headers and the bounds of the movi list into AviHeaders. FillTemplate lays those headers into
 * the template buffer, which becomes the start of the new file. Only then is the old file moved
 * aside to serve as the source, and it is moved back if writing fails. MakeAviHeaderTemplate runs
 * the same FillTemplate on blank headers, so both give one layout.
 */
#include "storyboard/render/avi_finish.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

namespace {

// Byte offsets in the template. A header's data lies 8 bytes after its chunk id, so the video strh
// with its id at 100 has its data at 108. The functions below also use plain numbers for ids and
// sizes (88, 92, 100, 164), so the two sets must move together.
constexpr std::size_t kAviMainHeaderAt = 32;
constexpr std::size_t kAviVideoStrhAt = 108;
constexpr std::size_t kAviVideoStrfAt = 172;
constexpr std::size_t kAviAudioListAt = 226;
constexpr std::size_t kAviAudioStrhAt = 246;
constexpr std::size_t kAviAudioStrfSizeAt = 306;
constexpr std::size_t kAviAudioStrfRoom = 128;
constexpr std::size_t kAviMoviListAt = 8192;
// Directly after the "movi" fourcc at 8200. The template is 4 bytes longer than this, so the first
// chunk's id overwrites the template's last four bytes.
constexpr std::size_t kAviFirstChunkAt = 8204;

using FilePtr = std::unique_ptr<FILE, int (*)(FILE*)>;

void PutFourcc(std::vector<std::uint8_t>& b, std::size_t at, const char* id) { std::memcpy(&b[at], id, 4); }
void PutLe32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint32_t Le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
void PutLe32Raw(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
bool IsId(const std::uint8_t* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

// A chunk of filler that fills [at, end) (end - at >= 8, even).
void PutJunk(std::vector<std::uint8_t>& b, std::size_t at, std::size_t end) {
  PutFourcc(b, at, "JUNK");
  PutLe32(b, at + 4, static_cast<std::uint32_t>(end - at - 8));
  std::fill(b.begin() + static_cast<std::ptrdiff_t>(at + 8), b.begin() + static_cast<std::ptrdiff_t>(end), 0);
}

bool ReadAt(FILE* file, std::uint64_t at, void* out, std::size_t size) {
  return fseeko(file, static_cast<off_t>(at), SEEK_SET) == 0 && std::fread(out, 1, size, file) == size;
}

// Accepts ids such as "00dc" or "01wb": a stream number of two hex digits, then two lower-case
// letters. "LIST", "JUNK" and "idx1" fail on the first character.
bool IsStreamChunkId(const std::uint8_t* id) {
  const auto digit = [](std::uint8_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
  const auto letter = [](std::uint8_t c) { return c >= 'a' && c <= 'z'; };
  return digit(id[0]) && digit(id[1]) && letter(id[2]) && letter(id[3]);
}

// What the walk over the source gathers. An empty vector means the header was absent or
// unreadable; FinishAviFile rejects that for the main and video headers, while an empty audioStrh
// makes FillTemplate leave out the audio list.
struct AviHeaders {
  std::vector<std::uint8_t> main, videoStrh, videoStrf, audioStrh, audioStrf;
  std::uint64_t moviAt = 0;   // position of the "movi" fourcc
  std::uint64_t moviEnd = 0;  // first byte after the movi list
  bool odml = false;
};

// Reads the chunk data at `at` of `size` bytes, at most `limit`.
std::vector<std::uint8_t> ReadData(FILE* file, std::uint64_t at, std::uint32_t size, std::size_t limit) {
  std::vector<std::uint8_t> data(std::min<std::size_t>(size, limit));
  if (!data.empty() && !ReadAt(file, at, data.data(), data.size())) data.clear();
  return data;
}

// Walks the chunks of one "strl" list in [at, end). A strf does not say what kind of stream it
// describes, so the strh before it decides through the two flags; a stream of another type clears
// both and its strf is skipped. A later stream of the same type replaces the headers of an earlier
// one.
bool WalkStreamList(FILE* file, std::uint64_t at, std::uint64_t end, AviHeaders& h) {
  bool video = false, audio = false;
  while (at + 8 <= end) {
    std::uint8_t head[8];
    if (!ReadAt(file, at, head, 8)) return false;
    const std::uint32_t size = Le32(head + 4);
    const std::uint64_t data = at + 8;
    if (data + size > end) return false;
    if (IsId(head, "strh") && size >= 4) {
      std::uint8_t type[4];
      if (!ReadAt(file, data, type, 4)) return false;
      video = IsId(type, "vids");
      audio = IsId(type, "auds");
      if (video) h.videoStrh = ReadData(file, data, size, 56);
      if (audio) h.audioStrh = ReadData(file, data, size, 56);
    } else if (IsId(head, "strf")) {
      if (video) h.videoStrf = ReadData(file, data, size, 54);
      if (audio) h.audioStrf = ReadData(file, data, size, kAviAudioStrfRoom);
    } else if (IsId(head, "indx")) {
      // A stream with an OpenDML super index in use.
      h.odml = true;
    }
    // Chunks are padded to even length and the pad byte is not in the size, so a 17-byte chunk
    // moves on by 8 + 18.
    at = data + size + (size & 1);
  }
  return true;
}

// Goes through the top-level chunks up to the movi list and stops there, so headers placed after
// it are not picked up. Success only means that a movi list was found; the caller checks whether
// the headers are complete.
bool WalkHeaders(FILE* file, std::uint64_t fileSize, AviHeaders& h) {
  std::uint8_t riff[12];
  if (!ReadAt(file, 0, riff, 12) || !IsId(riff, "RIFF") || !IsId(riff + 8, "AVI ")) return false;
  std::uint64_t at = 12;
  const std::uint64_t riffEnd = std::min<std::uint64_t>(fileSize, 8ull + Le32(riff + 4));
  if (riffEnd < fileSize) {
    // A second RIFF ("AVIX") follows: an OpenDML file.
    std::uint8_t next[12];
    if (ReadAt(file, riffEnd + (riffEnd & 1), next, 12) && IsId(next, "RIFF") && IsId(next + 8, "AVIX")) h.odml = true;
  }
  while (at + 12 <= riffEnd) {
    std::uint8_t head[12];
    if (!ReadAt(file, at, head, 12)) return false;
    const std::uint32_t size = Le32(head + 4);
    const std::uint64_t end = at + 8 + size;
    if (end > fileSize) return false;
    if (IsId(head, "LIST") && IsId(head + 8, "hdrl")) {
      std::uint64_t inner = at + 12;
      while (inner + 8 <= end) {
        std::uint8_t ih[12] = {};
        if (!ReadAt(file, inner, ih, 8)) return false;
        const std::uint32_t isize = Le32(ih + 4);
        if (inner + 8 + isize > end) return false;
        if (IsId(ih, "avih")) h.main = ReadData(file, inner + 8, isize, 56);
        if (IsId(ih, "LIST") && isize >= 4 && ReadAt(file, inner + 8, ih + 8, 4) && IsId(ih + 8, "strl")) {
          if (!WalkStreamList(file, inner + 12, inner + 8 + isize, h)) return false;
        }
        inner += 8 + isize + (isize & 1);
      }
    } else if (IsId(head, "LIST") && IsId(head + 8, "movi")) {
      // moviAt is the fourcc and not the list header, because index offsets may count from there.
      // moviEnd includes the pad byte, so it is where the index chunk is expected.
      h.moviAt = at + 8;
      h.moviEnd = end + (size & 1);
      return true;
    }
    at = end + (size & 1);
  }
  return false;
}

// Copies `size` bytes from `in` at `from` to `out` at its position.
bool CopyBytes(FILE* in, std::uint64_t from, FILE* out, std::uint64_t size, std::vector<std::uint8_t>& buffer) {
  if (fseeko(in, static_cast<off_t>(from), SEEK_SET) != 0) return false;
  while (size > 0) {
    // Goes through the buffer in pieces, so the size of a chunk does not matter for memory. The
    // buffer must not be empty, or size would not shrink.
    const auto part = static_cast<std::size_t>(std::min<std::uint64_t>(size, buffer.size()));
    if (std::fread(buffer.data(), 1, part, in) != part || std::fwrite(buffer.data(), 1, part, out) != part) {
      return false;
    }
    size -= part;
  }
  return true;
}

bool WriteLe32At(FILE* out, std::uint64_t at, std::uint32_t value) {
  std::uint8_t bytes[4];
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
  return fseeko(out, static_cast<off_t>(at), SEEK_SET) == 0 && std::fwrite(bytes, 1, 4, out) == 4;
}

// Fills the template with the recorder's headers and the sizes of the
// lists they make.
void FillTemplate(std::vector<std::uint8_t>& t, const AviHeaders& h) {
  std::copy(h.main.begin(), h.main.end(), t.begin() + kAviMainHeaderAt);
  std::copy(h.videoStrh.begin(), h.videoStrh.end(), t.begin() + kAviVideoStrhAt);
  std::vector<std::uint8_t> strf = h.videoStrf;
  if (strf.size() >= 20) std::memcpy(&strf[16], "XVID", 4);
  // The filler after the format needs 8 bytes when there is room at all.
  std::size_t strfSize = strf.size() + (strf.size() & 1);
  // A gap of 1 to 7 bytes before offset 226 can't hold a JUNK header. A 48-byte format leaves 6
  // bytes, so it is cut to 46 and an empty JUNK takes the last 8; 40 bytes leave 14 and 54 leave
  // none, so neither is changed.
  if (kAviAudioListAt - (kAviVideoStrfAt + strfSize) < 8 && kAviVideoStrfAt + strfSize != kAviAudioListAt) {
    strfSize = kAviAudioListAt - kAviVideoStrfAt - 8;
  }
  strf.resize(strfSize, 0);
  std::fill(t.begin() + kAviVideoStrfAt, t.begin() + kAviAudioListAt, 0);
  std::copy(strf.begin(), strf.end(), t.begin() + kAviVideoStrfAt);
  PutLe32(t, kAviVideoStrfAt - 4, static_cast<std::uint32_t>(strfSize));
  if (kAviVideoStrfAt + strfSize < kAviAudioListAt) PutJunk(t, kAviVideoStrfAt + strfSize, kAviAudioListAt);
  // The video strl list ends at the audio list.
  PutLe32(t, 92, static_cast<std::uint32_t>(kAviAudioListAt - 96));
  std::size_t hdrlEnd = kAviAudioListAt;
  // Without audio, hdrlEnd stays at 226, and the INFO list and the filler below overwrite the
  // template's audio list, so no stale stream header remains.
  if (!h.audioStrh.empty()) {
    std::copy(h.audioStrh.begin(), h.audioStrh.end(), t.begin() + kAviAudioStrhAt);
    const std::size_t audioSize = h.audioStrf.size() + (h.audioStrf.size() & 1);
    std::fill(t.begin() + kAviAudioStrfSizeAt + 4, t.begin() + kAviAudioStrfSizeAt + 4 + kAviAudioStrfRoom, 0);
    std::copy(h.audioStrf.begin(), h.audioStrf.end(), t.begin() + kAviAudioStrfSizeAt + 4);
    PutLe32(t, kAviAudioStrfSizeAt, static_cast<std::uint32_t>(audioSize));
    hdrlEnd = kAviAudioStrfSizeAt + 4 + audioSize;
    PutLe32(t, kAviAudioListAt + 4, static_cast<std::uint32_t>(hdrlEnd - kAviAudioListAt - 8));
  }
  PutLe32(t, 16, static_cast<std::uint32_t>(hdrlEnd - 20));
  // The software tag, then filler up to the movi list.
  const char software[] = "Brannock";
  const std::size_t infoAt = hdrlEnd;
  PutFourcc(t, infoAt, "LIST");
  // The type fourcc, the ISFT chunk header, and 9 bytes of text with its closing zero plus one pad
  // byte.
  PutLe32(t, infoAt + 4, 4 + 8 + 10);
  PutFourcc(t, infoAt + 8, "INFO");
  PutFourcc(t, infoAt + 12, "ISFT");
  PutLe32(t, infoAt + 16, 9);
  std::fill(t.begin() + static_cast<std::ptrdiff_t>(infoAt + 20), t.begin() + static_cast<std::ptrdiff_t>(infoAt + 30), 0);
  std::memcpy(&t[infoAt + 20], software, sizeof software);
  PutJunk(t, infoAt + 30, kAviMoviListAt);
}

}  // namespace

// Writes the fixed ids first and lets FillTemplate add the rest from zeroed headers. The blank
// audio headers must not be empty, or FillTemplate would put the INFO list over the audio ids set
// here. Those ids have to be in the shipped template, because FillTemplate itself writes only the
// audio data and sizes.
std::vector<std::uint8_t> MakeAviHeaderTemplate() {
  std::vector<std::uint8_t> t(kAviHeaderTemplateSize, 0);
  PutFourcc(t, 0, "RIFF");
  PutFourcc(t, 8, "AVI ");
  PutFourcc(t, 12, "LIST");
  PutFourcc(t, 20, "hdrl");
  PutFourcc(t, 24, "avih");
  PutLe32(t, 28, 56);
  PutFourcc(t, 88, "LIST");
  PutFourcc(t, 96, "strl");
  PutFourcc(t, 100, "strh");
  PutLe32(t, 104, 56);
  PutFourcc(t, 164, "strf");
  PutLe32(t, 168, 40);
  PutFourcc(t, kAviAudioListAt, "LIST");
  PutFourcc(t, kAviAudioListAt + 8, "strl");
  PutFourcc(t, 238, "strh");
  PutLe32(t, 242, 56);
  PutFourcc(t, 302, "strf");
  PutLe32(t, kAviAudioStrfSizeAt, 18);
  AviHeaders empty;
  empty.audioStrh.assign(56, 0);
  empty.audioStrf.assign(18, 0);
  empty.videoStrf.assign(40, 0);
  FillTemplate(t, empty);
  PutFourcc(t, kAviMoviListAt, "LIST");
  PutLe32(t, kAviMoviListAt + 4, 4);
  PutFourcc(t, kAviMoviListAt + 8, "movi");
  PutLe32(t, 4, static_cast<std::uint32_t>(kAviHeaderTemplateSize - 8));
  return t;
}

// Each return before the rename leaves the disk untouched. After it, the source is read from
// partPath + ".avi" while the result grows under partPath, so the name the caller knows holds the
// new file on success.
int FinishAviFile(const std::string& partPath, const std::string& headerPath) {
  namespace fs = std::filesystem;
  std::vector<std::uint8_t> header(kAviHeaderTemplateSize);
  {
    FilePtr file(std::fopen(headerPath.c_str(), "rb"), std::fclose);
    if (!file || std::fread(header.data(), 1, header.size(), file.get()) != header.size()) return 0;
  }
  std::error_code error;
  const std::uint64_t sourceSize = fs::file_size(partPath, error);
  if (error) return 0;
  AviHeaders h;
  std::vector<std::uint8_t> entries;
  {
    FilePtr source(std::fopen(partPath.c_str(), "rb"), std::fclose);
    if (!source || !WalkHeaders(source.get(), sourceSize, h)) return 0;
    if (h.odml) return 1;
    if (h.main.size() != 56 || h.videoStrh.size() != 56 || h.videoStrf.size() < 40) return 0;
    std::uint8_t idx[8];
    if (!ReadAt(source.get(), h.moviEnd, idx, 8) || !IsId(idx, "idx1")) return 0;
    const std::uint32_t idxSize = Le32(idx + 4);
    if (h.moviEnd + 8 + idxSize > sourceSize) return 0;
    entries.resize(idxSize / 16 * 16);
    if (!entries.empty() && !ReadAt(source.get(), h.moviEnd + 8, entries.data(), entries.size())) return 0;
  }
  FillTemplate(header, h);

  const std::string moved = partPath + ".avi";
  fs::rename(partPath, moved, error);
  if (error) return 0;
  bool ok = false;
  {
    FilePtr source(std::fopen(moved.c_str(), "rb"), std::fclose);
    FilePtr out(std::fopen(partPath.c_str(), "w+b"), std::fclose);
    if (source && out && std::fwrite(header.data(), 1, header.size(), out.get()) == header.size() &&
        fseeko(out.get(), static_cast<off_t>(kAviFirstChunkAt), SEEK_SET) == 0) {
      ok = true;
      std::vector<std::uint8_t> kept;
      std::vector<std::uint8_t> buffer(1 << 20);
      std::uint64_t written = 0;
      // Index offsets count from the "movi" fourcc or, in some writers, from the file start.
      for (std::size_t i = 0; ok && i + 16 <= entries.size(); i += 16) {
        std::uint8_t* entry = &entries[i];
        if (entry[0] == '7' && entry[1] == 'F') continue;
        const std::uint32_t offset = Le32(entry + 8);
        const std::uint32_t size = Le32(entry + 12);
        std::uint64_t chunkAt = 0;
        bool found = false;
        // With moviAt at 2000, the first chunk may be listed as 4 or as 2004. A base is right when
        // the bytes found there carry the entry's stream number and size. Only the first two id
        // characters are compared, so a chunk whose letters differ from the entry's still matches
        // and is written with the entry's id.
        for (std::uint64_t base : {h.moviAt, std::uint64_t{0}}) {
          std::uint8_t head[8];
          const std::uint64_t at = base + offset;
          if (at < h.moviAt + 4 || at + 8 + size > h.moviEnd) continue;
          if (ReadAt(source.get(), at, head, 8) && std::memcmp(head, entry, 2) == 0 && Le32(head + 4) == size &&
              IsStreamChunkId(head)) {
            chunkAt = at;
            found = true;
            break;
          }
        }
        if (!found) continue;
        std::uint8_t head[8];
        std::memcpy(head, entry, 4);
        if (head[2] == 'd' && head[3] == 'b') head[3] = 'c';
        PutLe32Raw(head + 4, size);
        // The pad byte is copied with the data. A first chunk of 101 bytes takes 110, so the next
        // one is listed at 4 + 110 = 114.
        const std::uint64_t length = 8ull + size + (size & 1);
        if (std::fwrite(head, 1, 8, out.get()) != 8 || !CopyBytes(source.get(), chunkAt + 8, out.get(), length - 8, buffer)) {
          ok = false;
          break;
        }
        std::uint8_t newEntry[16];
        std::memcpy(newEntry, head, 4);
        std::memcpy(newEntry + 4, entry + 4, 4);
        // The cast can wrap only when the output passes 4 GB, and then the size test after the
        // loop fails the whole job.
        PutLe32Raw(newEntry + 8, static_cast<std::uint32_t>(4 + written));
        PutLe32Raw(newEntry + 12, size);
        kept.insert(kept.end(), newEntry, newEntry + 16);
        written += length;
      }
      const std::uint64_t moviEnd = kAviFirstChunkAt + written;
      if (ok && moviEnd + 8 + kept.size() > 0xFFFFFFFFull) ok = false;
      if (ok) {
        std::uint8_t idxHead[8] = {'i', 'd', 'x', '1'};
        PutLe32Raw(idxHead + 4, static_cast<std::uint32_t>(kept.size()));
        ok = fseeko(out.get(), static_cast<off_t>(moviEnd), SEEK_SET) == 0 && std::fwrite(idxHead, 1, 8, out.get()) == 8 &&
             (kept.empty() || std::fwrite(kept.data(), 1, kept.size(), out.get()) == kept.size());
        const std::uint64_t length = moviEnd + 8 + kept.size();
        // Both sizes are known only now. The movi size counts from its fourcc at 8200, so it is 4
        // for a list without chunks.
        ok = ok && WriteLe32At(out.get(), kAviMoviListAt + 4, static_cast<std::uint32_t>(moviEnd - (kAviMoviListAt + 8))) &&
             WriteLe32At(out.get(), 4, static_cast<std::uint32_t>(length - 8));
      }
      // The deleter drops the result of fclose, so flushing here is what brings a late write
      // error, such as a full disk, into ok.
      if (std::fflush(out.get()) != 0) ok = false;
    }
  }
  if (!ok) {
    // The recorder's file stays as it was.
    fs::remove(partPath, error);
    fs::rename(moved, partPath, error);
    return 0;
  }
  fs::remove(moved, error);
  return 1;
}
