/*
 * Stateless scans over a byte range that find packs, PES packets, MPEG video headers and MPEG
 * audio frames and read single fields from them. PsFindStartCode drives the GOP, picture, sequence
 * and user data functions, while PsPackPayload and PesPayload step over the container headers for
 * the two functions that follow video through packs and packets. A finder's null result can go
 * straight into HasBytes, which treats it as too short, so lookups chain without separate null
 * tests. Results come back through pointers, nearly all of which may be null when the caller does
 * not need the value.
 */
#include "dvdformat/streams/ps_scanners.h"

#include <cstring>

#include "dvdformat/streams/ps_fields.h"

namespace {

bool ScanAtStartCode(const std::uint8_t* p) { return p[0] == 0 && p[1] == 0 && p[2] == 1; }

// Comparing the distance to end, not p + n with end, avoids forming a pointer beyond the buffer. A
// null p counts as having no bytes.
bool HasBytes(const std::uint8_t* p, const std::uint8_t* end, long n) { return p != nullptr && end - p >= n; }

// The signed result leaves -1 free for callers to mean that no stamp is present. The caller must
// have checked that the five stamp bytes exist.
std::int64_t Stamp(const std::uint8_t* p) {
  std::uint64_t v = 0;
  PsReadTimeStamp(p, &v);
  return static_cast<std::int64_t>(v);
}

// The payload of a PES packet of any kind; nullptr when cut off.
const std::uint8_t* PesPayload(const std::uint8_t* p, const std::uint8_t* end) {
  if (!HasBytes(p, end, 7)) return nullptr;
  // Private stream 2 (BF) and padding (BE) have no flag bytes or time stamps, so their data starts
  // right after the 6 bytes of start code and length.
  if (p[3] == 0xBF || p[3] == 0xBE) return p + 6;
  // The top bits 10 mark an MPEG-2 header: 9 fixed bytes, then as many optional bytes as p[8]
  // says. Anything else is read as MPEG-1.
  if ((p[6] >> 6) == 2) {
    if (!HasBytes(p, end, 9)) return nullptr;
    const std::uint8_t* q = p + 9 + p[8];
    return q <= end ? q : nullptr;
  }
  int flag = 0;
  std::int64_t pts = 0, second = 0;
  return PsReadMpeg1PesPts(p, end, &flag, &pts, &second);
}

// The 3-bit type follows the 10-bit temporal reference: 1 is I, 2 is P, 3 is B. A missing or
// cut-off header gives 0, which no caller counts as a picture.
int PictureType(const std::uint8_t* p, const std::uint8_t* end) {
  return HasBytes(p, end, 6) ? (p[5] >> 3) & 7 : 0;
}

// Kilobits per second, with rows for Layers I, II and III and columns for the header's 4-bit rate
// index. Column 0 is the free format, reported as rate 0.
constexpr int kBitrates[3][15] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
};
constexpr int kSamplingRates[3] = {44100, 48000, 32000};

}  // namespace

const std::uint8_t* PsPackPayload(const std::uint8_t* pack, const std::uint8_t* end) {
  if (!HasBytes(pack, end, 12) || !ScanAtStartCode(pack) || pack[3] != 0xBA) return nullptr;
  const std::uint8_t* p;
  // The bits 01 after the start code mark an MPEG-2 pack header of 14 bytes plus 0 to 7 stuffing
  // bytes, counted in the low bits of byte 13. An MPEG-1 header has a fixed 12 bytes.
  if ((pack[4] >> 6) == 1) {
    if (!HasBytes(pack, end, 14)) return nullptr;
    p = pack + 14 + (pack[13] & 7);
    if (p > end) return nullptr;
  } else {
    p = pack + 12;
  }
  if (HasBytes(p, end, 6) && ScanAtStartCode(p) && p[3] == 0xBB) {
    // The length field does not count the start code and itself, hence the 6 added.
    const long size = ((p[4] << 8) | p[5]) + 6;
    if (end - p < size) return nullptr;
    p += size;
  }
  return p;
}

const std::uint8_t* PsReadPesTimeStamps(const std::uint8_t* packet, const std::uint8_t* end, int* flags,
                                        std::int64_t* pts, std::int64_t* dts) {
  if (!HasBytes(packet, end, 9) || (packet[6] >> 6) != 2) return nullptr;
  const int f = packet[7] >> 6;
  if (flags != nullptr) *flags = f;
  // Bit 1 of the flags announces a PTS at offset 9. A DTS, at offset 14, exists only together with
  // a PTS, so it needs the value 3.
  if (pts != nullptr) *pts = (f & 2) && HasBytes(packet, end, 14) ? Stamp(packet + 9) : -1;
  if (dts != nullptr) *dts = f == 3 && HasBytes(packet, end, 19) ? Stamp(packet + 14) : -1;
  return packet + 9 + packet[8];
}

const std::uint8_t* PsReadMpeg1PesPts(const std::uint8_t* packet, const std::uint8_t* end, int* flag,
                                      std::int64_t* pts, std::int64_t* second) {
  if (flag != nullptr) *flag = 0;
  if (second != nullptr) *second = 0;
  if (pts != nullptr) *pts = -1;
  if (!HasBytes(packet, end, 7) || (packet[6] >> 6) == 2) return nullptr;
  // An MPEG-1 header has no length field and must be walked: FF stuffing bytes, an optional 2-byte
  // buffer size starting with bits 01, then the time stamps or a single closing byte.
  const std::uint8_t* p = packet + 6;
  while (p < end && *p == 0xFF) ++p;
  if (p < end && (*p >> 6) == 1) p += 2;
  if (p >= end) return nullptr;
  if ((*p & 0x20) != 0) {
    // Prefix 0011 means PTS and DTS, 10 bytes together; a PTS alone takes 5. Only the PTS is
    // decoded, and the DTS is just stepped over.
    const long size = (*p >> 4) == 3 ? 10 : 5;
    if (end - p < size) return nullptr;
    if (pts != nullptr) *pts = Stamp(p);
    return p + size;
  }
  return p + 1;
}

bool PsIsMpegAudioPacket(const std::uint8_t* p, const std::uint8_t* end) {
  return HasBytes(p, end, 4) && ScanAtStartCode(p) && p[3] >= 0xC0 && p[3] <= 0xDF;
}

bool PsIsAudioPacket(const std::uint8_t* p, const std::uint8_t* end) {
  if (PsIsMpegAudioPacket(p, end)) return true;
  if (!HasBytes(p, end, 9) || !ScanAtStartCode(p) || p[3] != 0xBD || (p[6] >> 6) != 2) return false;
  // Private stream 1 carries several kinds of data, so the first payload byte decides: 80 to 8F
  // and A0 to A7 are the audio substreams, while subpictures at 20 and up are rejected.
  const std::uint8_t* sub = p + 9 + p[8];
  if (sub >= end) return false;
  return (*sub >= 0x80 && *sub <= 0x8F) || (*sub >= 0xA0 && *sub <= 0xA7);
}

bool PsIsTimedVideoPacket(const std::uint8_t* p, const std::uint8_t* end) {
  if (!HasBytes(p, end, 7) || !ScanAtStartCode(p) || p[3] < 0xE0 || p[3] > 0xEF) return false;
  if ((p[6] >> 6) == 2) {
    if (!HasBytes(p, end, 9)) return false;
    const int flags = p[7] >> 6;
    // A packet without a PTS also passes. With flags 2 or 3, the 4-bit prefix of the first stamp
    // has to repeat the flags value, which filters out chance matches of the start code.
    if (flags < 2) return true;
    return HasBytes(p, end, 10) && (p[9] >> 4) == flags;
  }
  // For MPEG-1, a leading stuffing byte is accepted at once. Otherwise the byte after the optional
  // buffer size must be a PTS prefix, the closing 0F, or prefix 3 with the DTS prefix 1 five bytes
  // later.
  if (p[6] == 0xFF) return true;
  const std::uint8_t* q = p + 6;
  if ((*q >> 6) == 1) q += 2;
  if (q >= end) return false;
  if ((*q >> 4) == 2 || *q == 0x0F) return true;
  return (*q >> 4) == 3 && end - q > 5 && (q[5] >> 4) == 1;
}

const std::uint8_t* PsFindStartCode(const std::uint8_t* begin, const std::uint8_t* end, std::uint8_t code) {
  if (begin == nullptr) return nullptr;
  for (const std::uint8_t* p = begin; end - p >= 4; ++p) {
    if (p[2] > 1) {  // no start code can begin at p, p + 1 or p + 2 unless p[2] is 0 or 1
      // Together with the loop's ++p this moves three bytes. At least four bytes remained, so p
      // cannot pass end.
      p += 2;
      continue;
    }
    if (ScanAtStartCode(p) && p[3] == code) return p;
  }
  return nullptr;
}

const std::uint8_t* PsFindGop(const std::uint8_t* b, const std::uint8_t* e) { return PsFindStartCode(b, e, 0xB8); }
const std::uint8_t* PsFindPicture(const std::uint8_t* b, const std::uint8_t* e) { return PsFindStartCode(b, e, 0x00); }
const std::uint8_t* PsFindSequenceEnd(const std::uint8_t* b, const std::uint8_t* e) {
  return PsFindStartCode(b, e, 0xB7);
}

int PsGopKind(const std::uint8_t* begin, const std::uint8_t* end) {
  const std::uint8_t* gop = PsFindGop(begin, end);
  if (!HasBytes(gop, end, 8)) return 0;
  // The 25-bit time code fills bytes 4 to 6 and the top bit of byte 7, so the closed_gop flag is
  // bit 6 of byte 7.
  return (gop[7] & 0x40) != 0 ? 1 : 2;
}

bool PsIsClosedGop(const std::uint8_t* b, const std::uint8_t* e) { return PsGopKind(b, e) == 1; }
bool PsIsOpenGop(const std::uint8_t* b, const std::uint8_t* e) { return PsGopKind(b, e) == 2; }

bool PsHasIntraPicture(const std::uint8_t* begin, const std::uint8_t* end) {
  // Each search resumes after the 4-byte start code just found, so the same picture is not met
  // twice.
  for (const std::uint8_t* p = PsFindPicture(begin, end); p != nullptr; p = PsFindPicture(p + 4, end)) {
    if (PictureType(p, end) == 1) return true;
  }
  return false;
}

int PsFirstPictureType(const std::uint8_t* begin, const std::uint8_t* end) {
  return PictureType(PsFindPicture(begin, end), end);
}

int PsCountPictures(const std::uint8_t* begin, const std::uint8_t* end) {
  int count = 0;
  for (const std::uint8_t* p = PsFindPicture(begin, end); p != nullptr; p = PsFindPicture(p + 4, end)) {
    const int type = PictureType(p, end);
    if (type >= 1 && type <= 3) ++count;
  }
  return count;
}

int PsPictureHasTemporalRef(const std::uint8_t* begin, const std::uint8_t* end, int* nonZero) {
  const std::uint8_t* p = PsFindPicture(begin, end);
  if (!HasBytes(p, end, 6)) return 0;
  // Joins the 10-bit temporal reference from byte 4 and the top two bits of byte 5. When no
  // complete header is found, nonZero keeps its old value.
  if (nonZero != nullptr) *nonZero = ((p[4] << 2) | (p[5] >> 6)) != 0 ? 1 : 0;
  return 1;
}

bool PsReadSequenceHeader(const std::uint8_t* begin, const std::uint8_t* end, std::uint8_t out[11]) {
  std::memset(out, 0, 11);
  const std::uint8_t* p = PsFindStartCode(begin, end, 0xB3);
  if (!HasBytes(p, end, 10)) return false;
  std::memcpy(out, p, 10);
  return true;
}

bool PsReadPictureSize(const std::uint8_t* begin, const std::uint8_t* end, int* width, int* height) {
  const std::uint8_t* p = PsFindStartCode(begin, end, 0xB3);
  if (!HasBytes(p, end, 7)) return false;
  // Two 12-bit values share three bytes. For 2D 01 E0 the width is 2D0 hex, or 720, and the height
  // 1E0 hex, or 480.
  if (width != nullptr) *width = (p[4] << 4) | (p[5] >> 4);
  if (height != nullptr) *height = ((p[5] & 0x0F) << 8) | p[6];
  return true;
}

bool PsReadGopTimeCode(const std::uint8_t* begin, const std::uint8_t* end, std::uint8_t out[5]) {
  const std::uint8_t* p = PsFindGop(begin, end);
  if (!HasBytes(p, end, 8)) return false;
  out[0] = p[4] >> 7;
  out[1] = (p[4] >> 2) & 0x1F;
  out[2] = static_cast<std::uint8_t>(((p[4] & 3) << 4) | (p[5] >> 4));
  // The mask 7 drops the marker bit that separates minutes from seconds.
  out[3] = static_cast<std::uint8_t>(((p[5] & 7) << 3) | (p[6] >> 5));
  out[4] = static_cast<std::uint8_t>(((p[6] & 0x1F) << 1) | (p[7] >> 7));
  return true;
}

const std::uint8_t* PsFindClosedCaption(const std::uint8_t* begin, const std::uint8_t* end) {
  const std::uint8_t* gop = PsFindGop(begin, end);
  if (gop == nullptr) return nullptr;
  // Only the first user data block after the GOP header is compared with the caption tag; a
  // different block there gives nullptr.
  const std::uint8_t* user = PsFindStartCode(gop + 4, end, 0xB2);
  if (!HasBytes(user, end, 8)) return nullptr;
  static constexpr std::uint8_t kTag[4] = {0x43, 0x43, 0x01, 0xF8};
  return std::memcmp(user + 4, kTag, 4) == 0 ? user : nullptr;
}

int PsCountPictureTypes(const std::uint8_t* begin, const std::uint8_t* end, int* intra, int* predicted,
                        int* bidirectional, int* endFlag) {
  int counts[3] = {0, 0, 0};
  int ended = 0;
  const std::uint8_t* p = begin;
  const std::uint8_t* start = nullptr;
  // Looks for a pack whose first packet is video, since counting starts in that packet's payload.
  // Without one the function returns 0 and leaves the outputs alone.
  for (; p != nullptr && end - p >= 12; ++p) {
    if (!ScanAtStartCode(p) || p[3] != 0xBA || ((p[4] >> 6) != 1 && (p[4] >> 4) != 2)) continue;
    const std::uint8_t* packet = PsPackPayload(p, end);
    if (!HasBytes(packet, end, 7) || !ScanAtStartCode(packet) || packet[3] < 0xE0 || packet[3] > 0xEF) continue;
    start = PesPayload(packet, end);
    if (start != nullptr) break;
  }
  if (start == nullptr) return 0;
  // From here the scan runs byte by byte to end, across later pack and packet headers. Sequence
  // headers and type 1 pictures share counts[0], and a sequence end code sets the flag without
  // stopping the count.
  for (const std::uint8_t* q = start; end - q >= 4;) {
    if (!ScanAtStartCode(q)) {
      ++q;
      continue;
    }
    const std::uint8_t code = q[3];
    if (code == 0xB3) {
      ++counts[0];
    } else if (code == 0x00) {
      const int type = PictureType(q, end);
      if (type < 1 || type > 3) {
        ++q;
        continue;
      }
      ++counts[type - 1];
    } else {
      if (code == 0xB7) ended = 1;
      ++q;
      continue;
    }
    // Steps past the header just counted; with fewer than 8 bytes left it lands exactly on end and
    // finishes the loop.
    q += end - q >= 8 ? 8 : end - q;
  }
  if (intra != nullptr) *intra = counts[0];
  if (predicted != nullptr) *predicted = counts[1];
  if (bidirectional != nullptr) *bidirectional = counts[2];
  if (endFlag != nullptr) *endFlag = ended;
  return 1;
}

int PsIntraPictureSize(const std::uint8_t* begin, const std::uint8_t* end, int* bytes) {
  long count = 0;
  bool started = false;
  const std::uint8_t* p = begin;
  while (p != nullptr && end - p >= 4) {
    if (!ScanAtStartCode(p)) {
      ++p;
      continue;
    }
    // Codes below BC, such as pack and system headers, are not PES packets here; only the code is
    // skipped and the byte scan goes on.
    if (p[3] < 0xBC) {
      p += 4;
      continue;
    }
    const std::uint8_t* next = PsNextPacket(p, end);
    if (next == nullptr) return 0;
    if (PsIsTimedVideoPacket(p, next)) {
      const std::uint8_t* payload = PesPayload(p, next);
      if (payload != nullptr && !started) {
        for (const std::uint8_t* pic = PsFindPicture(payload, next); pic != nullptr;
             pic = PsFindPicture(pic + 4, next)) {
          if (PictureType(pic, next) == 1) {
            started = true;
            count = next - pic;
            break;
          }
        }
      } else if (payload != nullptr) {
        const std::uint8_t* stop = nullptr;
        for (const std::uint8_t* q = payload; next - q >= 4; ++q) {
          if (ScanAtStartCode(q) && (q[3] == 0x00 || q[3] == 0xB7 || q[3] == 0xB8)) {
            stop = q;
            break;
          }
        }
        if (stop != nullptr) {
          if (bytes != nullptr) *bytes = static_cast<int>(count + (stop - payload));
          return 1;
        }
        count += next - payload;
      }
    }
    p = next;
  }
  return 0;
}

const std::uint8_t* MpegAudioFindSync(const std::uint8_t* p, const std::uint8_t* end) {
  if (p == nullptr) return nullptr;
  for (; end - p >= 2; ++p) {
    if (p[0] == 0xFF && p[1] >= 0xF0) return p;
  }
  return nullptr;
}

bool MpegAudioLayerMode(const std::uint8_t* p, const std::uint8_t* end, int* layer, int* mode) {
  const std::uint8_t* h = MpegAudioFindSync(p, end);
  if (!HasBytes(h, end, 4)) return false;
  const int layerBits = (h[1] >> 1) & 3;
  if ((h[1] & 0x08) == 0 || layerBits == 0) return false;
  if (layer != nullptr) *layer = 4 - layerBits;
  if (mode != nullptr) *mode = h[3] >> 4;
  return true;
}

bool MpegAudioHeaderInfo(const std::uint8_t* p, const std::uint8_t* end, int* layerBits, int* samplingRate,
                         int* bitrate, int* mode, int* emphasis) {
  const std::uint8_t* h = MpegAudioFindSync(p, end);
  if (!HasBytes(h, end, 4)) return false;
  const int layer = (h[1] >> 1) & 3;
  const int rateIndex = h[2] >> 4;
  const int samplingIndex = (h[2] >> 2) & 3;
  // Refuses the reserved layer, rate index 15, sampling index 3 and headers without the MPEG-1 ID
  // bit; this also keeps both table lookups in range.
  if ((h[1] & 0x08) == 0 || layer == 0 || rateIndex > 14 || samplingIndex > 2) return false;
  if (layerBits != nullptr) *layerBits = layer;
  if (samplingRate != nullptr) *samplingRate = kSamplingRates[samplingIndex];
  // For FF FD A4 the layer bits are 2, so row 1 (Layer II), rate index 10 gives 192000 bit/s and
  // sampling index 1 gives 48000 Hz.
  if (bitrate != nullptr) *bitrate = kBitrates[3 - layer][rateIndex] * 1000;
  if (mode != nullptr) *mode = h[3] >> 6;
  if (emphasis != nullptr) *emphasis = h[3] & 3;
  return true;
}

bool MpegAudioRates(const std::uint8_t* p, const std::uint8_t* end, int* samplingRate, int* bitrate) {
  return MpegAudioHeaderInfo(p, end, nullptr, samplingRate, bitrate, nullptr, nullptr);
}
