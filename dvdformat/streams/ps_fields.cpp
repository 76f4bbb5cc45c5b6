/*
 * Writes and reads the byte-level headers of MPEG program streams (pack, system and PES headers)
 * in MPEG-1, MPEG-2, VCD, SVCD and DVD forms. The header writers fill the caller's buffer and
 * answer the bytes used, so calls can be chained; they do not check for room, and an end pointer
 * serves only to compute a packet's length field. The PES writers share the time-stamp and length
 * helpers, while PsPesPacketSize and PsNextPacket step through finished packets. Nothing is kept
 * between calls.
 */
#include "dvdformat/streams/ps_fields.h"

#include <cstring>

namespace {

void Put16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 8);
  p[1] = static_cast<std::uint8_t>(v);
}

void PutStartCode(std::uint8_t* p, std::uint8_t id) {
  p[0] = 0;
  p[1] = 0;
  p[2] = 1;
  p[3] = id;
}

bool IsMpegAudio(int id) { return id >= 0xC0 && id <= 0xDF; }

// The length field counts the bytes after itself, so a packet filling 2,048 bytes stores 2042. A
// null end, or one within the first six bytes, stores 0.
void PutPacketLength(std::uint8_t* out, const std::uint8_t* end) {
  const long length = end != nullptr ? static_cast<long>(end - out) - 6 : 0;
  Put16(out + 4, static_cast<std::uint32_t>(length < 0 ? 0 : length));
}

// Writes the PTS and, for flags 3, the DTS; answers the bytes written.
int PutTimeStamps(std::uint8_t* p, int flags, std::uint64_t pts, std::uint64_t dts, bool allowDts) {
  int n = 0;
  if (flags & 2) {
    PsWriteTimeStamp(p, pts);
    // PsWriteTimeStamp leaves the top four bits clear for this prefix: 2 for a lone PTS, 3 for a
    // PTS with a DTS behind it, and 1 on the DTS itself. Flags 1 alone writes nothing.
    p[0] |= static_cast<std::uint8_t>((allowDts ? flags : 2) << 4);
    n += 5;
    if ((flags & 1) && allowDts) {
      PsWriteTimeStamp(p + n, dts);
      p[n] |= 0x10;
      n += 5;
    }
  }
  return n;
}

// The DVD sub-header of a private stream 1 packet: substream id and, for
// LPCM and AC-3, the audio fields. Answers the bytes written.
int PutPrivateSubHeader(std::uint8_t* p, int substreamId, const PsAudioSubHeader* audio) {
  p[0] = static_cast<std::uint8_t>(substreamId);
  if (substreamId >= 0xA0 && substreamId <= 0xA7) {
    if (audio != nullptr) {
      p[1] = audio->frameHeaders;
      Put16(p + 2, audio->firstAccessUnit);
      p[4] = static_cast<std::uint8_t>(audio->frameNumber & 0x1F);
      // Stored as channels minus one: stereo gives 1, the value also used when there is no audio
      // record.
      p[5] = static_cast<std::uint8_t>((audio->channels - 1) & 3);
    } else {
      p[1] = p[2] = p[3] = p[4] = 0;
      p[5] = 1;
    }
    p[6] = 0x80;
    return 7;
  }
  if (substreamId >= 0x80 && substreamId <= 0x87) {
    p[1] = audio != nullptr ? audio->frameHeaders : 0;
    Put16(p + 2, audio != nullptr ? audio->firstAccessUnit : 0);
    return 4;
  }
  // Other substreams carry the id byte alone.
  return 1;
}

}  // namespace

// Adds the six bytes that the length field does not count: 07 EC is 2028, so the packet takes 2034
// bytes. The caller must have those six bytes in range.
int PsPesPacketSize(const std::uint8_t* packet) { return ((packet[4] << 8) | packet[5]) + 6; }

const std::uint8_t* PsNextPacket(const std::uint8_t* packet, const std::uint8_t* end) {
  if (packet == nullptr || end == nullptr || end - packet < 6) return nullptr;
  const int size = PsPesPacketSize(packet);
  if (size > end - packet) return nullptr;
  // A packet that ends exactly at end answers end, not nullptr, so check the remaining bytes
  // before reading there. Even a zero length moves on by six bytes, so a walk cannot stall.
  return packet + size;
}

// Splits 33 bits into groups of 3, 15 and 15, each closed by a marker bit of 1. 90000 becomes 01
// 00 05 BF 21, and callers then OR their prefix into the first byte.
int PsWriteTimeStamp(std::uint8_t* f, std::uint64_t v) {
  f[0] = static_cast<std::uint8_t>(((v >> 30) & 7) << 1 | 1);
  f[1] = static_cast<std::uint8_t>(v >> 22);
  f[2] = static_cast<std::uint8_t>(((v >> 15) & 0x7F) << 1 | 1);
  f[3] = static_cast<std::uint8_t>(v >> 7);
  f[4] = static_cast<std::uint8_t>((v & 0x7F) << 1 | 1);
  return 5;
}

// Ignores prefix and marker bits, so it reads a PTS, a DTS or an MPEG-1 SCR alike.
void PsReadTimeStamp(const std::uint8_t* f, std::uint64_t* value) {
  if (value == nullptr) return;
  *value = (std::uint64_t{(f[0] >> 1) & 7u} << 30) | (std::uint64_t{f[1]} << 22) |
           (std::uint64_t{f[2]} >> 1 << 15) | (std::uint64_t{f[3]} << 7) | (f[4] >> 1);
}

// The MPEG-2 clock: prefix 01, the 33-bit base in groups of 3, 15 and 15, then the 9-bit
// extension, with a marker bit after each part. Base 90000 with extension 0 gives 44 00 16 FC 84
// 01.
int PsWriteScr(std::uint8_t* f, std::uint64_t base, std::uint32_t ext) {
  f[0] = static_cast<std::uint8_t>(0x40 | ((base >> 30) & 7) << 3 | 0x04 | ((base >> 28) & 3));
  f[1] = static_cast<std::uint8_t>(base >> 20);
  f[2] = static_cast<std::uint8_t>(((base >> 15) & 0x1F) << 3 | 0x04 | ((base >> 13) & 3));
  f[3] = static_cast<std::uint8_t>(base >> 5);
  f[4] = static_cast<std::uint8_t>((base & 0x1F) << 3 | 0x04 | ((ext >> 7) & 3));
  f[5] = static_cast<std::uint8_t>((ext & 0x7F) << 1 | 1);
  return 6;
}

int PsWriteScrLow32(std::uint8_t* f, std::uint64_t base, std::uint32_t ext) {
  PsWriteScr(f, base, ext);
  // 0x20 holds bit 32 of the base. Clearing it makes the clock wrap at 2^32: 0x100000005 reads
  // back as 5.
  f[0] &= static_cast<std::uint8_t>(~0x20);
  return 6;
}

void PsReadScr(const std::uint8_t* f, std::uint64_t* base, std::uint32_t* ext) {
  if (base != nullptr) {
    *base = (std::uint64_t{(f[0] >> 3) & 7u} << 30) | (std::uint64_t{f[0] & 3u} << 28) | (std::uint64_t{f[1]} << 20) |
            (std::uint64_t{(f[2] >> 3) & 0x1Fu} << 15) | (std::uint64_t{f[2] & 3u} << 13) | (std::uint64_t{f[3]} << 5) |
            ((f[4] >> 3) & 0x1Fu);
  }
  if (ext != nullptr) *ext = ((f[4] & 3u) << 7) | (f[5] >> 1);
}

std::uint64_t PsScrTo27MHz(const std::uint8_t* f) {
  std::uint64_t base = 0;
  std::uint32_t ext = 0;
  PsReadScr(f, &base, &ext);
  // The base counts at 90 kHz, 300 ticks of 27 MHz each, so base 90000 with extension 150 gives
  // 27,000,150.
  return base * 300 + ext;
}

int PsWriteMpeg1Scr(std::uint8_t* f, std::uint64_t v) {
  PsWriteTimeStamp(f, v);
  // An MPEG-1 SCR has the layout of a PTS, with prefix 2.
  f[0] |= 0x20;
  return 5;
}

int PsWritePackHeader(std::uint8_t* out, int count, const PsStreamEntry* streams, int format, int stuffing,
                      std::uint32_t muxRate) {
  // Bytes 4 to 9 are left as they are: the clock goes there, through PsWriteScr.
  PutStartCode(out, 0xBA);
  const std::uint32_t rate = format == kPsSvcd ? 6972 : format == kPsDvd ? 25200 : muxRate;
  // The 22-bit rate, in units of 50 bytes/s, is followed by two marker bits. DVD's 25200 gives 01
  // 89 C3, which is 10,080,000 bits/s, the rate PsStreamParams answers.
  out[10] = static_cast<std::uint8_t>(rate >> 14);
  out[11] = static_cast<std::uint8_t>(rate >> 6);
  out[12] = static_cast<std::uint8_t>((rate << 2) | 3);
  // Only announces the stuffing: the bytes are neither written here nor counted in the size.
  out[13] = static_cast<std::uint8_t>(0xF8 | (stuffing & 7));
  int size = 14;
  if (count != 0) size += PsWriteSystemHeader(out + size, 0, count, streams, format);
  return size;
}

int PsWriteDvdPackHeader(std::uint8_t* out, int count, const PsStreamEntry* streams, int stuffing,
                         std::uint32_t muxRate) {
  return PsWritePackHeader(out, count, streams, kPsDvd, stuffing, muxRate);
}

int PsWriteMpeg1PackHeader(std::uint8_t* out, int count, const PsStreamEntry* streams, std::uint32_t muxRate) {
  PutStartCode(out, 0xBA);
  // The 22-bit rate sits between two marker bits. Bytes 4 to 8 are left for PsWriteMpeg1Scr.
  out[9] = static_cast<std::uint8_t>(0x80 | (muxRate >> 15));
  out[10] = static_cast<std::uint8_t>(muxRate >> 7);
  out[11] = static_cast<std::uint8_t>((muxRate << 1) | 1);
  return 12 + PsWriteSystemHeader(out + 12, 1, count, streams, kPsMpeg1);
}

int PsWriteVcdPackHeader(std::uint8_t* out, std::int64_t scr) {
  PutStartCode(out, 0xBA);
  if (scr < 0) {
    // A negative clock puts five 0xFF bytes in the field instead of a time.
    std::memset(out + 4, 0xFF, 5);
  } else {
    PsWriteMpeg1Scr(out + 4, static_cast<std::uint64_t>(scr));
  }
  // Read in the layout of PsWriteMpeg1PackHeader, these bytes hold rate 3528, the 1,411,200 bits/s
  // that PsStreamParams gives for VCD.
  out[9] = 0x80;
  out[10] = 0x1B;
  out[11] = 0x91;
  return 12;
}

int PsWriteSystemHeader(std::uint8_t* out, int restriction, int count, const PsStreamEntry* streams, int format) {
  PutStartCode(out, 0xBB);
  const std::uint32_t rateBound = format == kPsSvcd ? 6972 : format == kPsDvd ? 25200 : 0x3FFFFF;
  // Places the 22-bit bound in bits 30 to 9 between marker bits 31 and 8. For DVD the word is 80
  // C4 E1 04.
  const std::uint32_t word = (rateBound << 9) | 0x80000104u;
  out[6] = static_cast<std::uint8_t>(word >> 24);
  out[7] = static_cast<std::uint8_t>(word >> 16);
  out[8] = static_cast<std::uint8_t>(word >> 8);
  out[9] = static_cast<std::uint8_t>(word);
  out[10] = (format == kPsSvcd || format == kPsDvd) ? 0xE1 : 0x21;
  out[11] = static_cast<std::uint8_t>(((restriction & 1) << 7) | 0x7F);
  int size = 12;
  // DVD ignores the caller's streams and writes a fixed set of four entries, so the header is 24
  // bytes for any count.
  if (format == kPsDvd) {
    static const std::uint8_t kDvdStreams[12] = {0xB9, 0xE0, 0xE8, 0xB8, 0xC0, 0x20,
                                                 0xBD, 0xE0, 0x3A, 0xBF, 0xE0, 0x02};
    std::memcpy(out + size, kDvdStreams, sizeof kDvdStreams);
    size += 12;
  } else {
    for (int i = 0; i < count && streams != nullptr; ++i) {
      out[size] = streams[i].streamId;
      // Two prefix bits, the scale bit and a 13-bit size: scale 1 with size 232 gives E0 E8.
      out[size + 1] = static_cast<std::uint8_t>(0xC0 | (streams[i].bufferScale & 1) << 5 | ((streams[i].bufferSize >> 8) & 0x1F));
      out[size + 2] = static_cast<std::uint8_t>(streams[i].bufferSize);
      size += 3;
    }
  }
  // Written last because it depends on the number of entries; DVD's 24 bytes store 18.
  Put16(out + 4, static_cast<std::uint32_t>(size - 6));
  return size;
}

// Describes a single stream in 15 bytes, which is why the length in kHead is fixed at 9. The index
// must be valid, as the entry is read unchecked.
int PsWriteVcdSystemHeader(std::uint8_t* out, int index, const PsStreamEntry* streams) {
  static const std::uint8_t kHead[9] = {0x00, 0x00, 0x01, 0xBB, 0x00, 0x09, 0x80, 0x1B, 0x91};
  std::memcpy(out, kHead, sizeof kHead);
  const std::uint8_t id = streams[index].streamId;
  out[9] = id == 0xE0 ? 1 : 5;
  out[10] = static_cast<std::uint8_t>(0xE0 | (id == 0xE0 ? 1 : 0));
  out[11] = 0xFF;
  out[12] = id;
  // The bounds are the ones PsStreamParams gives for VCD: size 32 at scale 0 for audio, 46 at
  // scale 1 otherwise.
  if (IsMpegAudio(id)) {
    out[13] = 0xC0;
    out[14] = 0x20;
  } else {
    out[13] = 0xE0;
    out[14] = 0x2E;
  }
  return 15;
}

// Predicts header sizes before writing, with no caller stuffing included. Keep it in step with the
// PES writers, or payload placed by these sizes will overlap the header or leave a gap.
int PsPesHeaderSize(int id, int sub, int flags, int format, bool withPstd) {
  const bool audio = IsMpegAudio(id);
  switch (format) {
    case kPsMpeg1:
      return flags == 3 ? 16 : flags == 2 ? 11 : 7;
    case kPsMpeg2:
    case kPsSvcd:
      return flags == 3 ? 19 : flags == 2 ? 14 : 9;
    case kPsVcd:
      // PsWriteVcdPesHeader pads audio packets without a PTS, so they too take 13 bytes.
      return audio ? 13 : flags == 3 ? 18 : flags == 2 ? 14 : 8;
    case kPsDvd: {
      if (id == 0xBF) return 7;
      const int pstd = withPstd ? 3 : 0;
      if (id == 0xBD) {
        int sub_header = 0;
        if (sub >= 0xA0 && sub <= 0xA7) sub_header = 7;
        else if (sub >= 0x80 && sub <= 0x87) sub_header = 4;
        else if (sub >= 0x20 && sub <= 0x3F) sub_header = 1;
        // Private stream 1 counts a PTS but no DTS, as PsWritePesHeader writes it. AC-3 with a PTS
        // takes 14 + 4 = 18 bytes; LPCM with P-STD fields as well takes 14 + 3 + 7 = 24.
        return (flags != 0 ? 14 : 9) + pstd + sub_header;
      }
      return 9 + (flags == 3 && !audio ? 10 : flags != 0 ? 5 : 0) + pstd;
    }
    default:
      return 0;
  }
}

int PsWriteDvdPesHeader(std::uint8_t* out, const std::uint8_t* end, int id, int flags, std::uint64_t pts,
                        std::uint64_t dts, int stuffing, int sub, const PsAudioSubHeader* audio) {
  PutStartCode(out, static_cast<std::uint8_t>(id));
  PutPacketLength(out, end);
  if (id == 0xBF) {
    out[6] = static_cast<std::uint8_t>(sub);
    return 7;
  }
  // A padding packet ends its header after the length; filling the body is left to the caller.
  if (id == 0xBE) return 6;
  out[6] = 0x81;
  out[7] = static_cast<std::uint8_t>((flags & 3) << 6);
  int p = 9 + PutTimeStamps(out + 9, flags, pts, dts, true);
  for (int i = 0; i < stuffing; ++i) out[p++] = 0xFF;
  // Set once the stamps and stuffing are in place: a PTS and three stuffing bytes store 8. The
  // private sub-header comes later and is not counted, since it belongs to the payload.
  out[8] = static_cast<std::uint8_t>(p - 9);
  if (id == 0xBD) p += PutPrivateSubHeader(out + p, sub, audio);
  return p;
}

int PsWritePesHeader(std::uint8_t* out, const std::uint8_t* end, int id, int flags, std::uint64_t pts,
                     std::uint64_t dts, int sub, int stuffing, bool withPstd, const PsStreamParamsRecord* params,
                     const PsAudioSubHeader* audio, const std::uint8_t* privateBytes, int privateLength) {
  if (out == nullptr || end == nullptr) return 0;
  PutStartCode(out, static_cast<std::uint8_t>(id));
  PutPacketLength(out, end);
  int p = 6;
  if (id == 0xBE) return p;
  if (id != 0xBF) {
    // Without a parameter record, the P-STD request is dropped and the extension flag stays clear.
    const bool extension = withPstd && params != nullptr;
    out[6] = 0x81;
    // Private stream 1 carries no DTS: its flags say PTS only.
    const int written = id == 0xBD && (flags & 2) ? 2 : flags & 3;
    out[7] = static_cast<std::uint8_t>(written << 6 | (extension ? 1 : 0));
    p = 9 + PutTimeStamps(out + 9, written, pts, dts, true);
    if (extension) {
      out[p++] = static_cast<std::uint8_t>((privateLength != 0 ? 0x80 : 0) | 0x10 | 0x0E);
      // Prefix 01, the scale bit and a 13-bit size: scale 1 with size 232 gives 60 E8. Together
      // with the flag byte these are the three bytes PsPesHeaderSize adds for P-STD.
      out[p++] = static_cast<std::uint8_t>(0x40 | (params->bufferScale & 1) << 5 | ((params->bufferSize >> 8) & 0x1F));
      out[p++] = static_cast<std::uint8_t>(params->bufferSize);
    }
    for (int i = 0; i < stuffing; ++i) out[p++] = 0xFF;
    out[8] = static_cast<std::uint8_t>(p - 9);
  }
  if (id == 0xBD || id == 0xBF) {
    if (privateBytes != nullptr && privateLength > 0) {
      std::memcpy(out + p, privateBytes, static_cast<std::size_t>(privateLength));
      p += privateLength;
    }
    if (id == 0xBF) {
      out[p++] = static_cast<std::uint8_t>(sub);
      // The navigation packets have fixed lengths whatever the caller's end.
      if (sub == 0) Put16(out + 4, 980);
      // Both lengths are the payload size plus the substream byte: 979 + 1 for PCI and 1017 + 1
      // for DSI. They replace the value PutPacketLength stored.
      if (sub == 1) Put16(out + 4, 1018);
    } else {
      p += PutPrivateSubHeader(out + p, sub, audio);
    }
  }
  return p;
}

int PsWriteMpeg1PesHeader(std::uint8_t* out, const std::uint8_t* end, int id, int flags, std::uint64_t pts,
                          std::uint64_t dts, int stuffing) {
  PutStartCode(out, static_cast<std::uint8_t>(id));
  PutPacketLength(out, end);
  int p = 6;
  if (id == 0xBF) return p;
  // In MPEG-1 the stuffing comes ahead of the time stamps; a reader skips 0xFF bytes until another
  // value appears.
  for (int i = 0; i < stuffing; ++i) out[p++] = 0xFF;
  if (flags & 2) {
    p += PutTimeStamps(out + p, flags, pts, dts, true);
  } else {
    // 0x0F closes a header that has no time stamps.
    out[p++] = 0x0F;
  }
  return p;
}

int PsWriteVcdPesHeader(std::uint8_t* out, const std::uint8_t* end, int id, int flags, std::uint64_t pts,
                        std::uint64_t dts, int stuffing) {
  PutStartCode(out, static_cast<std::uint8_t>(id));
  PutPacketLength(out, end);
  int p = 6;
  if (id == 0xBF) return p;
  const bool audio = IsMpegAudio(id);
  // Padding packets and ids 0xD0 to 0xD7 get neither the extra stuffing nor the buffer field.
  const bool withFields = id != 0xBE && !(id >= 0xD0 && id <= 0xD7);
  if (withFields) {
    // Keeps header sizes steady. Audio without flags takes 6 + 6 stuffing + 1 = 13 bytes, the same
    // as 6 + 2 buffer + 5 PTS; other streams get one extra byte unless a DTS is written.
    if (flags == 2) stuffing += audio ? 0 : 1;
    else if (flags == 0 || flags == 1) stuffing += audio ? 6 : 1;
  }
  // MPEG-1 allows at most 16 stuffing bytes, so a larger request is cut after the top-up.
  if (stuffing > 16) stuffing = 16;
  for (int i = 0; i < stuffing; ++i) out[p++] = 0xFF;
  if (withFields && flags != 0) {
    out[p++] = audio ? 0x40 : 0x60;
    out[p++] = audio ? 0x20 : 0x2E;
  }
  if (flags & 2) {
    PsWriteTimeStamp(out + p, pts);
    // Audio packets carry no DTS: flags 3 is written as a PTS alone.
    const bool withDts = flags == 3 && !audio;
    out[p] |= withDts ? 0x30 : 0x20;
    p += 5;
    if (withDts) {
      PsWriteTimeStamp(out + p, dts);
      out[p] |= 0x10;
      p += 5;
    }
  } else {
    out[p++] = 0x0F;
  }
  return p;
}

std::uint32_t PsStreamParams(int id, int sub, int format, PsStreamParamsRecord* record, int* sectorSize) {
  // An unknown format answers 0 and leaves both outputs untouched.
  if (format < 0 || format > kPsDvd) return 0;
  const bool audio = IsMpegAudio(id) ||
                     (id == 0xBD && ((sub >= 0x80 && sub <= 0x8F) || (sub >= 0xA0 && sub <= 0xA7)));
  std::uint8_t scale = 1;
  std::uint16_t size = 232;
  // Tested before audio, so AC-3 and LPCM in private stream 1 get 58, not the 32 of MPEG audio;
  // VCD overrides this below.
  if (id == 0xBD) size = 58;
  else if (id == 0xBF) size = 2;
  else if (audio) scale = 0, size = 32;
  int sector = 2048;
  std::uint32_t rate = 10080000;
  // VCD replaces the defaults for every id, while SVCD changes only streams that are neither audio
  // nor private.
  if (format == kPsVcd) {
    if (audio) scale = 0, size = 32;
    else scale = 1, size = 46;
    sector = 2352;
    rate = 1411200;
  } else if (format == kPsSvcd) {
    if (!audio && id != 0xBD && id != 0xBF) scale = 1, size = 230;
    sector = 2352;
    rate = 2788800;
  }
  if (record != nullptr) {
    record->streamId = static_cast<std::uint8_t>(id);
    record->substreamId = static_cast<std::uint8_t>(sub);
    record->bufferScale = scale;
    record->bufferSize = size;
  }
  if (sectorSize != nullptr) *sectorSize = sector;
  // The rate is in bits per second, 400 times the unit used in pack headers: SVCD's 6972 gives
  // 2,788,800.
  return rate;
}

int PsFillStreamEnd(std::uint8_t* position, int id, bool backwards, bool withEndCode) {
  if (position == nullptr) return 0;
  // MPEG audio ids get 20 zero bytes, and the end code adds four: 24 for audio with a code,
  // nothing for other ids without one.
  const int n = (IsMpegAudio(id) ? 20 : 0) + (withEndCode ? 4 : 0);
  // Backwards, the area ends at position, so that many bytes must exist before it. The end code
  // goes at the front of the area either way, with any zeros behind it.
  std::uint8_t* area = backwards ? position - n : position;
  std::memset(area, 0, static_cast<std::size_t>(n));
  if (withEndCode) PutStartCode(area, 0xB7);
  // The sign follows the direction, so adding the answer to position gives the start of a backward
  // area or the byte after a forward one.
  return backwards ? -n : n;
}
