/*
 * Turns the bytes of one MPEG program stream pack into field objects, writes those objects back as
 * bytes, and prints them through a dump sink. Parse works on the range from begin to end and
 * answers the bytes consumed or -1; Write answers the bytes written and takes no capacity, so the
 * caller must supply enough room. CPsDump::Parse drives the rest: pack header, optional system
 * header, then PES packets until something else follows. The objects keep pointers into the parsed
 * buffer for payloads, extension bodies and tails, so that buffer must stay alive and unchanged
 * until the last Write. PsDumpPack and PsDumpNext are the printing entry points, for a whole pack
 * and for a single element.
 */
#include "dvdformat/streams/ps_parser.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "dvdformat/streams/ps_fields.h"
#include "dvdformat/streams/ps_scanners.h"

namespace {

// Reads three bytes without a length check, so callers test the remaining size first.
bool ParserAtStartCode(const std::uint8_t* p) { return p[0] == 0 && p[1] == 0 && p[2] == 1; }

void ParserPutStartCode(std::uint8_t* out, std::uint8_t id) {
  out[0] = 0;
  out[1] = 0;
  out[2] = 1;
  out[3] = id;
}

std::uint64_t ReadStamp(const std::uint8_t* p) {
  std::uint64_t v = 0;
  PsReadTimeStamp(p, &v);
  return v;
}

// The OR has to come after PsWriteTimeStamp, which leaves the high nibble of the first byte at 0.
// Prefix 3 thus puts 0x30 over the time and marker bits.
void WriteStamp(std::uint8_t* p, std::uint8_t prefix, std::uint64_t value) {
  PsWriteTimeStamp(p, value);
  p[0] = static_cast<std::uint8_t>(p[0] | (prefix << 4));
}

// Streams whose packets may carry the MPEG-2 PES header.
bool MayCarryMpeg2Header(int id) {
  // Private stream 1, audio and video, and a few higher ids. Padding (0xBE) and private stream 2
  // (0xBF) are left out because their bodies start right after the length field.
  return id == 0xBD || (id >= 0xC0 && id <= 0xEF) || (id >= 0xF3 && id <= 0xF7) || id == 0xF9;
}

// Each of these ranges spans eight ids, so the low three bits give the track: 0x82 is AC-3 track
// 2.
bool IsAc3(int sub) { return sub >= 0x80 && sub <= 0x87; }
bool IsDts(int sub) { return sub >= 0x88 && sub <= 0x8F; }
bool IsLpcm(int sub) { return sub >= 0xA0 && sub <= 0xA7; }

// Longest FF run counted as stuffing in an MPEG-2 header. Further FF bytes land in the header
// tail, and since Write emits stuffing and then tail, the bytes come back the same.
constexpr int kMaxMpeg2Stuffing = 8;

}  // namespace

// ---- packets -------------------------------------------------------------------

int CPsPacket::Parse(const std::uint8_t* begin, const std::uint8_t* end) {
  // Ids up to 0xBB are pack and system headers or lower codes, which are not PES packets. A
  // refusal here leaves the object as it was; later failures return after the reset below and
  // leave it partly filled.
  if (begin == nullptr || end - begin < 6 || !ParserAtStartCode(begin) || begin[3] <= 0xBB) return -1;
  *this = CPsPacket{};
  streamId = begin[3];
  packetLength = static_cast<std::uint16_t>((begin[4] << 8) | begin[5]);
  // PES_packet_length counts from the byte after itself, so start code and length field add 6: a
  // length of 2028 means 2034 bytes in all.
  const int size = packetLength + 6;
  if (size > end - begin) return -1;
  const std::uint8_t* p = begin + 6;
  const std::uint8_t* const stop = begin + size;

  // The id is only peeked at: p does not move, so the byte stays the first one of the payload and
  // Write copies it from there.
  if (streamId == 0xBF && p < stop) {
    substreamId = *p;
    hasSubstream = true;
  }
  // Top bits 10 tell the MPEG-2 header apart. An MPEG-1 header cannot begin that way: stuffing
  // starts with 11, the P-STD field with 01, and time stamps or 0F with 00. The three bytes needed
  // are two flag bytes and the header length.
  if (MayCarryMpeg2Header(streamId) && stop - p >= 3 && (p[0] >> 6) == 2) {
    mpeg2 = true;
    markerBits = 2;
    scramblingControl = (p[0] >> 4) & 3;
    priority = (p[0] >> 3) & 1;
    dataAlignment = (p[0] >> 2) & 1;
    copyright = (p[0] >> 1) & 1;
    originalOrCopy = p[0] & 1;
    ptsDtsFlags = p[1] >> 6;
    escrFlag = (p[1] >> 5) & 1;
    esRateFlag = (p[1] >> 4) & 1;
    trickModeFlag = (p[1] >> 3) & 1;
    additionalCopyInfoFlag = (p[1] >> 2) & 1;
    crcFlag = (p[1] >> 1) & 1;
    extensionFlag = p[1] & 1;
    headerDataLength = p[2];
    const std::uint8_t* const headerEnd = p + 3 + headerDataLength;
    if (headerEnd > stop) return -1;
    const std::uint8_t* f = p + 3;
    // Optional fields are measured against headerEnd rather than the packet end, so flags that
    // promise more than the header length holds fail the parse instead of eating into the payload.
    auto need = [&](int n) { return headerEnd - f >= n; };
    // Bit 1 is set for flags 2 (PTS) and 3 (PTS and DTS). Their order here, and that of the fields
    // below, is fixed by the standard.
    if (ptsDtsFlags & 2) {
      if (!need(5)) return -1;
      ptsPrefix = f[0] >> 4;
      pts = ReadStamp(f);
      ptsBit32 = static_cast<std::uint8_t>((pts >> 32) & 1);
      f += 5;
    }
    if (ptsDtsFlags == 3) {
      if (!need(5)) return -1;
      dtsPrefix = f[0] >> 4;
      dts = ReadStamp(f);
      dtsBit32 = static_cast<std::uint8_t>((dts >> 32) & 1);
      f += 5;
    }
    if (escrFlag) {
      if (!need(6)) return -1;
      // The ESCR shares the bit layout of the MPEG-2 SCR. It is kept as one 27 MHz count, which
      // Write splits again.
      escr = PsScrTo27MHz(f);
      f += 6;
    }
    if (esRateFlag) {
      if (!need(3)) return -1;
      // Collects 22 bits from 7, 8 and 7 bits and drops the marker bits at both ends: 80 4E 21
      // gives 9984 + 16 = 10000.
      esRate = ((f[0] & 0x7Fu) << 15) | (f[1] << 7) | (f[2] >> 1);
      f += 3;
    }
    if (trickModeFlag) {
      if (!need(1)) return -1;
      trickMode = *f++;
    }
    if (additionalCopyInfoFlag) {
      if (!need(1)) return -1;
      additionalCopyInfo = *f++;
    }
    if (crcFlag) {
      if (!need(2)) return -1;
      previousCrc = static_cast<std::uint16_t>((f[0] << 8) | f[1]);
      f += 2;
    }
    if (extensionFlag) {
      if (!need(1)) return -1;
      extensionFlags = *f++;
      // Everything after the extension flags byte is kept as a raw block. Private data, pack
      // header field and sequence counter are merely stepped over, and Write restores them from
      // that block.
      const std::uint8_t* const bodyStart = f;
      if (extensionFlags & 0x80) {  // PES_private_data
        if (!need(16)) return -1;
        f += 16;
      }
      if (extensionFlags & 0x40) {  // pack_header_field
        // The first byte is the length of what follows, so it must be known to exist before it is
        // read; the short-circuit of the two tests ensures that.
        if (!need(1) || !need(1 + f[0])) return -1;
        f += 1 + f[0];
      }
      if (extensionFlags & 0x20) {  // program_packet_sequence_counter
        if (!need(2)) return -1;
        f += 2;
      }
      if (extensionFlags & 0x10) {  // P-STD buffer
        if (!need(2)) return -1;
        hasPstd = true;
        // Remembers where the P-STD field sits in the raw block, so that Write can put changed
        // values over the copy.
        pstdOffsetInExtension_ = static_cast<int>(f - bodyStart);
        pstdScale = (f[0] >> 5) & 1;
        // One scale bit and 13 size bits: 60 E8 gives scale 1 and size 232. Scale 1 counts in
        // units of 1024 bytes, scale 0 in units of 128.
        pstdSize = static_cast<std::uint16_t>(((f[0] & 0x1F) << 8) | f[1]);
        f += 2;
      }
      if (extensionFlags & 0x01) {  // PES_extension_field
        if (!need(1) || !need(1 + (f[0] & 0x7F))) return -1;
        f += 1 + (f[0] & 0x7F);
      }
      extensionBody_ = bodyStart;
      extensionBodyLength_ = static_cast<int>(f - bodyStart);
    }
    while (f < headerEnd && *f == 0xFF && stuffing < kMaxMpeg2Stuffing) {
      ++stuffing;
      ++f;
    }
    // Header bytes that are neither a known field nor counted stuffing are kept verbatim, so Write
    // can fill the declared header length again.
    headerTail_ = f;
    headerTailLength_ = static_cast<int>(headerEnd - f);
    // The declared header length decides where the payload starts, whatever the fields above used.
    p = headerEnd;
    if (streamId == 0xBD && p < stop) {
      hasSubstream = true;
      substreamId = *p++;
      // Sub-headers are taken off the payload for LPCM (6 bytes) and AC-3 (3 bytes). With other
      // ids, DTS included, or when too few bytes are left, whatever follows the substream id stays
      // in the payload.
      if (IsLpcm(substreamId) && stop - p >= 6) {
        subHeaderKind = 2;
        frameHeaders = p[0];
        firstAccessUnit = static_cast<std::uint16_t>((p[1] << 8) | p[2]);
        emphasisByte = p[3];
        formatByte = p[4];
        dynamicRange = p[5];
        p += 6;
      } else if (IsAc3(substreamId) && stop - p >= 3) {
        subHeaderKind = 1;
        frameHeaders = p[0];
        firstAccessUnit = static_cast<std::uint16_t>((p[1] << 8) | p[2]);
        p += 3;
      }
    }
  } else if (streamId != 0xBE && streamId != 0xBF) {
    // MPEG-1 packet header.
    while (p < stop && *p == 0xFF) {
      // The whole FF run counts here, without the limit used for MPEG-2.
      ++stuffing;
      ++p;
    }
    if (p < stop && (*p >> 6) == 1) {
      if (stop - p < 2) return -1;
      hasPstd = true;
      pstdScale = (p[0] >> 5) & 1;
      pstdSize = static_cast<std::uint16_t>(((p[0] & 0x1F) << 8) | p[1]);
      p += 2;
    }
    // The high nibble picks the case: 2 is a PTS alone (5 bytes), 3 is PTS plus DTS (10 bytes),
    // and the byte 0F stands for no time at all. MPEG-1 has no flags field, so ptsDtsFlags is
    // filled in to match and Write can use the same tests for both kinds.
    if (p < stop && (*p >> 4) == 2) {
      if (stop - p < 5) return -1;
      ptsDtsFlags = 2;
      ptsPrefix = 2;
      pts = ReadStamp(p);
      p += 5;
    } else if (p < stop && (*p >> 4) == 3) {
      if (stop - p < 10) return -1;
      ptsDtsFlags = 3;
      ptsPrefix = 3;
      pts = ReadStamp(p);
      // The DTS prefix is kept as found instead of being assumed, so Write reproduces it.
      dtsPrefix = p[5] >> 4;
      dts = ReadStamp(p + 5);
      p += 10;
    } else if (p < stop && *p == 0x0F) {
      mpeg1NoTimeByte = true;
      ++p;
    }
    ptsBit32 = static_cast<std::uint8_t>((pts >> 32) & 1);
    dtsBit32 = static_cast<std::uint8_t>((dts >> 32) & 1);
    // MPEG-1 stores no header length; this one is counted for the dump. A P-STD field with both
    // time stamps gives 2 + 10 = 12. Write does not emit it in this branch.
    headerDataLength = static_cast<std::uint8_t>(p - begin - 6);
  }
  payload = p;
  payloadLength = static_cast<int>(stop - p);
  return size;
}

// Mirrors Parse field by field. packetLength and headerDataLength go out as stored and are not
// recomputed, so a change that adds or removes bytes must update both; the answer is the count
// really written.
int CPsPacket::Write(std::uint8_t* out) const {
  ParserPutStartCode(out, streamId);
  out[4] = static_cast<std::uint8_t>(packetLength >> 8);
  out[5] = static_cast<std::uint8_t>(packetLength);
  std::uint8_t* p = out + 6;
  // Padding keeps its own bytes: MPEG-1 multiplexers open it with a 0F byte.
  if (mpeg2) {
    p[0] = static_cast<std::uint8_t>(markerBits << 6 | scramblingControl << 4 | priority << 3 | dataAlignment << 2 |
                                     copyright << 1 | originalOrCopy);
    p[1] = static_cast<std::uint8_t>(ptsDtsFlags << 6 | escrFlag << 5 | esRateFlag << 4 | trickModeFlag << 3 |
                                     additionalCopyInfoFlag << 2 | crcFlag << 1 | extensionFlag);
    p[2] = headerDataLength;
    std::uint8_t* f = p + 3;
    if (ptsDtsFlags & 2) {
      WriteStamp(f, ptsPrefix, pts);
      f += 5;
    }
    if (ptsDtsFlags == 3) {
      WriteStamp(f, dtsPrefix, dts);
      f += 5;
    }
    if (escrFlag) {
      // 300 ticks of 27 MHz make one of 90 kHz: an escr of 1000 becomes base 3 and extension 100.
      const std::uint64_t base = escr / 300;
      PsWriteScr(f, base, static_cast<std::uint32_t>(escr % 300));
      f[0] = static_cast<std::uint8_t>((f[0] & 0x3F) | 0xC0);  // reserved bits of the ESCR field
      f += 6;
    }
    if (esRateFlag) {
      // The top bit of the first byte and the low bit of the last are marker bits around the
      // 22-bit rate.
      f[0] = static_cast<std::uint8_t>(0x80 | (esRate >> 15));
      f[1] = static_cast<std::uint8_t>(esRate >> 7);
      f[2] = static_cast<std::uint8_t>(esRate << 1 | 1);
      f += 3;
    }
    if (trickModeFlag) *f++ = trickMode;
    if (additionalCopyInfoFlag) *f++ = additionalCopyInfo;
    if (crcFlag) {
      f[0] = static_cast<std::uint8_t>(previousCrc >> 8);
      f[1] = static_cast<std::uint8_t>(previousCrc);
      f += 2;
    }
    if (extensionFlag) {
      *f++ = extensionFlags;
      // The raw block is copied first and the P-STD field patched over it; the other way round,
      // the copy would undo changes to pstdScale and pstdSize.
      if (extensionBodyLength_ > 0) std::memcpy(f, extensionBody_, static_cast<std::size_t>(extensionBodyLength_));
      if (hasPstd && pstdOffsetInExtension_ >= 0) {
        std::uint8_t* s = f + pstdOffsetInExtension_;
        s[0] = static_cast<std::uint8_t>(0x40 | pstdScale << 5 | ((pstdSize >> 8) & 0x1F));
        s[1] = static_cast<std::uint8_t>(pstdSize);
      }
      f += extensionBodyLength_;
    }
    // Stuffing goes before the tail because Parse takes them off in that order.
    std::memset(f, 0xFF, static_cast<std::size_t>(stuffing));
    f += stuffing;
    if (headerTailLength_ > 0) std::memcpy(f, headerTail_, static_cast<std::size_t>(headerTailLength_));
    f += headerTailLength_;
    // hasSubstream is also set for 0xBF, where the id still belongs to the payload; the id test
    // keeps it from being written twice.
    if (hasSubstream && streamId == 0xBD) {
      *f++ = substreamId;
      // AC-3 and LPCM share the first three sub-header bytes; LPCM adds three more below.
      if (subHeaderKind != 0) {
        f[0] = frameHeaders;
        f[1] = static_cast<std::uint8_t>(firstAccessUnit >> 8);
        f[2] = static_cast<std::uint8_t>(firstAccessUnit);
        f += 3;
      }
      if (subHeaderKind == 2) {
        f[0] = emphasisByte;
        f[1] = formatByte;
        f[2] = dynamicRange;
        f += 3;
      }
    }
    p = f;
  } else if (streamId != 0xBF) {
    // MPEG-1 order: stuffing, P-STD field, time stamps or the 0F byte. Parse tests for them in the
    // same sequence and would misread another one.
    std::memset(p, 0xFF, static_cast<std::size_t>(stuffing));
    p += stuffing;
    if (hasPstd) {
      p[0] = static_cast<std::uint8_t>(0x40 | pstdScale << 5 | ((pstdSize >> 8) & 0x1F));
      p[1] = static_cast<std::uint8_t>(pstdSize);
      p += 2;
    }
    if (ptsDtsFlags & 2) {
      WriteStamp(p, ptsPrefix, pts);
      p += 5;
    }
    if (ptsDtsFlags == 3) {
      WriteStamp(p, dtsPrefix, dts);
      p += 5;
    }
    if (mpeg1NoTimeByte) *p++ = 0x0F;
  }
  // The test keeps memcpy from being called for an empty payload.
  if (payloadLength > 0) std::memcpy(p, payload, static_cast<std::size_t>(payloadLength));
  p += payloadLength;
  return static_cast<int>(p - out);
}

// Numbers in the names come from the low bits of the id: 0xE0 is video<0>, 0xBD with substream
// 0x81 is ac3<1>, and 0x25 is spic<5>. snprintf cuts a name that does not fit in size bytes,
// terminator included.
void CPsPacket::StreamName(char* out, int size) const {
  const int id = streamId;
  const auto n = static_cast<std::size_t>(size);
  if (id >= 0xE0 && id <= 0xEF) {
    std::snprintf(out, n, "video<%d>", id & 0x0F);
  } else if (id >= 0xC0 && id <= 0xDF) {
    std::snprintf(out, n, "mpega<%d>", id & 0x1F);
  } else if (id == 0xBD) {
    const int sub = substreamId;
    if (IsAc3(sub)) std::snprintf(out, n, "ac3<%d>", sub & 7);
    else if (IsLpcm(sub)) std::snprintf(out, n, "pcm<%d>", sub & 7);
    else if (IsDts(sub)) std::snprintf(out, n, "dts<%d>", sub & 7);
    else if (sub >= 0x20 && sub <= 0x3F) std::snprintf(out, n, "spic<%d>", sub & 0x1F);
    else std::snprintf(out, n, "private_1<%d>", sub);
  } else if (id == 0xBE) {
    std::snprintf(out, n, "padding");
  } else if (id == 0xBF) {
    // On DVD-Video the first byte of a private stream 2 packet tells the two navigation packets
    // apart: 0 for PCI, 1 for DSI.
    if (substreamId == 0) std::snprintf(out, n, "dvd_pci");
    else if (substreamId == 1) std::snprintf(out, n, "dvd_dsi");
    else std::snprintf(out, n, "private_2<%d>", substreamId);
  } else {
    std::snprintf(out, n, "unknown<0x%x>", id);
  }
}

int CPsPacket::Dump(CPsDumpSink& sink) const {
  char name[32];
  StreamName(name, sizeof name);
  sink.Print("packet: %s len: %d", name, packetLength);
  // Must be matched by the EndGroup at the end, so an early return added in between would leave
  // the sink's nesting open.
  sink.BeginGroup();
  sink.Print("stream_id:  0x%02x", streamId);
  if (streamId == 0xBD || streamId == 0xBF) sink.Print("subid:  0x%02x", substreamId);
  sink.Print("PES_packet_length: %d", packetLength);
  if (mpeg2) {
    sink.Print("marker_flags:        %d", markerBits);
    sink.Print("PES_scrambling_control:  %d", scramblingControl);
    sink.Print("PES_priority:            %d", priority);
    sink.Print("data_alignment_indicator  %d", dataAlignment);
    sink.Print("copyright:           %d", copyright);
    sink.Print("original_or_copy:    %d", originalOrCopy);
    sink.Print("PTS_DTS_flags:       %d", ptsDtsFlags);
    sink.Print("ESCR_flag:           %d", escrFlag);
    sink.Print("ES_rate_flag:        %d", esRateFlag);
    sink.Print("DSM_trick_mode_flag: %d", trickModeFlag);
    sink.Print("additional_copy_info_flag:      %d", additionalCopyInfoFlag);
    sink.Print("PES_CRC_flag:            %d", crcFlag);
    sink.Print("PES_extension_flag:      %d", extensionFlag);
    sink.Print("PES_header_data_length:  %d", headerDataLength);
    if (HasPts()) sink.Print("pts:  %" PRId64, static_cast<std::int64_t>(pts));
    if (HasDts()) sink.Print("dts:  %" PRId64, static_cast<std::int64_t>(dts));
    if (escrFlag) sink.Print("escr: %" PRId64, static_cast<std::int64_t>(escr));
    if (esRateFlag) sink.Print("ES_rate: %d", static_cast<int>(esRate & 0x3FFFFF));
    // The top three bits select the trick mode; the other five depend on it and are not shown.
    if (trickModeFlag) sink.Print("trick_mode_control: %d", trickMode >> 5);
    if (additionalCopyInfoFlag) sink.Print("additional_copy_info: %d", additionalCopyInfo & 0x7F);
    if (crcFlag) sink.Print("previous_PES_packet_CRC: %d", previousCrc);
    if (extensionFlag) {
      sink.Print("PES_private_data_flag:   %d", (extensionFlags >> 7) & 1);
      sink.Print("pack_header_field_flag:  %d", (extensionFlags >> 6) & 1);
      sink.Print("program_packet_sequence_counter_flag: %d", (extensionFlags >> 5) & 1);
      sink.Print("P_STD_buffer_flag:       %d", (extensionFlags >> 4) & 1);
      sink.Print("reserved_ex:             %d", (extensionFlags >> 1) & 7);
      sink.Print("PES_extension_flag_2:    %d", extensionFlags & 1);
      if (hasPstd) {
        sink.Print("P_STD_buffer_scale:  %d", pstdScale);
        sink.Print("P_STD_buffer_size:   %d", pstdSize);
      }
    }
    sink.Print("padding_length:          %d", stuffing);
    if (subHeaderKind != 0) {
      sink.Print("number_of_frame_headers:   %d", frameHeaders);
      sink.Print("first_access_unit_pointer: %d", firstAccessUnit);
    }
    if (subHeaderKind == 2) {
      // The LPCM bytes are split into bit fields and printed as coded, without conversion to bits,
      // hertz or channel counts. A formatByte of 0x81 prints word length 2, frequency 0 and
      // channels 1.
      sink.Print("audio_emphasis_flag:       %d", emphasisByte >> 7);
      sink.Print("audio_mute_flag:           %d", (emphasisByte >> 6) & 1);
      sink.Print("reserved_aud:              %d", (emphasisByte >> 5) & 1);
      sink.Print("audio_frame_number:        %d", emphasisByte & 0x1F);
      sink.Print("quantization_word_length:  %d", formatByte >> 6);
      sink.Print("audio_sampling_frequency:  %d", (formatByte >> 4) & 3);
      sink.Print("reserved_aud2:             %d", (formatByte >> 3) & 1);
      sink.Print("number_of_audio_channels:  %d", formatByte & 7);
      sink.Print("dynamic_range_control:     %d", dynamicRange);
    }
  } else if (streamId != 0xBE && streamId != 0xBF) {
    sink.Print("padding_length:          %d", stuffing);
    sink.Print("P_STD_buffer_flag:       %d", hasPstd ? 1 : 0);
    if (hasPstd) {
      sink.Print("P_STD_buffer_scale:  %d", pstdScale);
      sink.Print("P_STD_buffer_size:   %d", pstdSize);
    }
    sink.Print("PTS_DTS_flags:           %d", ptsDtsFlags);
    sink.Print("PES_header_data_length:  %d", headerDataLength);
    if (HasPts()) sink.Print("pts:  %" PRId64, static_cast<std::int64_t>(pts));
    if (HasDts()) sink.Print("dts:  %" PRId64, static_cast<std::int64_t>(dts));
  }
  sink.EndGroup();
  return 0;
}

// ---- pack header -----------------------------------------------------------------

int CPsPackHeader::Parse(const std::uint8_t* begin, const std::uint8_t* end) {
  // PsPackPayload does the checking. The byte reads below test no length themselves and depend on
  // it having accepted the header.
  const std::uint8_t* payloadStart = PsPackPayload(begin, end);
  if (payloadStart == nullptr) return -1;
  *this = CPsPackHeader{};
  // An MPEG-2 pack has 01 in the top bits after the start code; MPEG-1 has 0010 there.
  mpeg2 = (begin[4] >> 6) == 1;
  payloadOffset = static_cast<int>(payloadStart - begin);
  if (mpeg2) {
    PsReadScr(begin + 4, &scrBase, &scrExtension);
    // Base in 90 kHz units times 300 plus the extension gives 27 MHz ticks: base 3 with extension
    // 100 is 1000.
    scr = scrBase * 300 + scrExtension;
    // A 22-bit rate in units of 50 bytes per second: 01 89 C3 gives 16384 + 8768 + 48 = 25200,
    // which is 10.08 Mbit/s.
    muxRate = (static_cast<std::uint32_t>(begin[10]) << 14) | (begin[11] << 6) | (begin[12] >> 2);
    reservedBits = begin[13] >> 3;
    stuffingLength = begin[13] & 7;
    // Answers the header's own size, 14 to 21 bytes, which CPsDump uses to step on; payloadOffset
    // is the separate result of PsPackPayload.
    return 14 + stuffingLength;
  }
  // The MPEG-1 SCR is laid out like a PTS and has no extension. scr is therefore in 90 kHz units
  // here but in 27 MHz units for MPEG-2, so check mpeg2 before comparing values.
  PsReadTimeStamp(begin + 4, &scrBase);
  scr = scrBase;
  muxRate = ((begin[9] & 0x7Fu) << 15) | (begin[10] << 7) | (begin[11] >> 1);
  return 12;
}

int CPsPackHeader::Write(std::uint8_t* out) const {
  ParserPutStartCode(out, 0xBA);
  if (mpeg2) {
    // The clock is written from scrBase and scrExtension; changing scr alone has no effect on the
    // output.
    PsWriteScr(out + 4, scrBase, scrExtension);
    out[10] = static_cast<std::uint8_t>(muxRate >> 14);
    out[11] = static_cast<std::uint8_t>(muxRate >> 6);
    out[12] = static_cast<std::uint8_t>(muxRate << 2 | 3);
    // stuffingLength must stay within 0 to 7: the field has three bits, while the fill and the
    // answer use the whole value.
    out[13] = static_cast<std::uint8_t>(reservedBits << 3 | (stuffingLength & 7));
    std::memset(out + 14, 0xFF, static_cast<std::size_t>(stuffingLength));
    return 14 + stuffingLength;
  }
  PsWriteMpeg1Scr(out + 4, scrBase);
  out[9] = static_cast<std::uint8_t>(0x80 | (muxRate >> 15));
  out[10] = static_cast<std::uint8_t>(muxRate >> 7);
  out[11] = static_cast<std::uint8_t>(muxRate << 1 | 1);
  return 12;
}

int CPsPackHeader::Dump(CPsDumpSink& sink) const {
  sink.Print("is_mpeg2: %d", mpeg2 ? 1 : 0);
  sink.Print("scr_base: %d", static_cast<int>(static_cast<std::uint32_t>(scrBase)));
  sink.Print("scr_ext: %d", static_cast<int>(scrExtension));
  sink.Print("mux_rate: %d", static_cast<int>(muxRate));
  if (mpeg2) sink.Print("stuffing_length: %d", stuffingLength);
  return 0;
}

// ---- system header -----------------------------------------------------------------

int CPsStdEntry::Parse(const std::uint8_t* begin, const std::uint8_t* end) {
  if (end - begin < 3) return -1;
  streamId = begin[0];
  markerBits = begin[1] >> 6;
  boundScale = (begin[1] >> 5) & 1;
  // C0 C0 20 reads as stream 0xC0, marker bits 3, scale 0 and bound 32, which is 32 * 128 = 4096
  // bytes.
  sizeBound = static_cast<std::uint16_t>(((begin[1] & 0x1F) << 8) | begin[2]);
  return 3;
}

int CPsStdEntry::Write(std::uint8_t* out) const {
  out[0] = streamId;
  out[1] = static_cast<std::uint8_t>(markerBits << 6 | boundScale << 5 | ((sizeBound >> 8) & 0x1F));
  out[2] = static_cast<std::uint8_t>(sizeBound);
  return 3;
}

int CPsStdEntry::Dump(CPsDumpSink& sink) const {
  sink.Print("stream_id:                %d", streamId);
  sink.Print("marker bits:              %d", markerBits);
  sink.Print("P-STD_buffer_bound_scale: %d", boundScale);
  sink.Print("P-STD_buffer_size_bound:  %d", sizeBound);
  return 0;
}

int CPsSystemHeader::Parse(const std::uint8_t* begin, const std::uint8_t* end) {
  if (begin == nullptr || end - begin < 12 || !ParserAtStartCode(begin) || begin[3] != 0xBB) return -1;
  headerLength = static_cast<std::uint16_t>((begin[4] << 8) | begin[5]);
  const int size = headerLength + 6;
  // The fixed part reaches byte 11, so a declared size below 12 would have the reads below run
  // past the header.
  if (size < 12 || size > end - begin) return -1;
  rateBound = ((begin[6] & 0x7Fu) << 15) | (begin[7] << 7) | (begin[8] >> 1);
  audioBound = begin[9] >> 2;
  fixedFlag = (begin[9] >> 1) & 1;
  cspsFlag = begin[9] & 1;
  audioLock = begin[10] >> 7;
  videoLock = (begin[10] >> 6) & 1;
  markerBit = (begin[10] >> 5) & 1;
  videoBound = begin[10] & 0x1F;
  packetRateRestriction = begin[11] >> 7;
  reserved = begin[11] & 0x7F;
  // The object is not reset as a whole, and CPsDump may parse into an existing one, so old entries
  // have to go first.
  entries.clear();
  const std::uint8_t* p = begin + 12;
  const std::uint8_t* const stop = begin + size;
  // A table entry starts with a stream id whose top bit is set. The first byte without it, or
  // fewer than three bytes left, ends the table.
  while (stop - p >= 3 && (p[0] & 0x80) != 0) {
    auto entry = std::make_unique<CPsStdEntry>();
    // The result can be ignored because the loop condition has already ensured the three bytes,
    // the one thing the entry checks.
    entry->Parse(p, stop);
    entries.push_back(std::move(entry));
    p += 3;
  }
  // What follows the table inside the declared length is kept as it is and written back after the
  // entries.
  tail_ = p;
  tailLength_ = static_cast<int>(stop - p);
  return size;
}

// headerLength is written as stored, so adding or removing an entry means changing it by 3 as
// well.
int CPsSystemHeader::Write(std::uint8_t* out) const {
  ParserPutStartCode(out, 0xBB);
  out[4] = static_cast<std::uint8_t>(headerLength >> 8);
  out[5] = static_cast<std::uint8_t>(headerLength);
  out[6] = static_cast<std::uint8_t>(0x80 | (rateBound >> 15));
  out[7] = static_cast<std::uint8_t>(rateBound >> 7);
  out[8] = static_cast<std::uint8_t>(rateBound << 1 | 1);
  out[9] = static_cast<std::uint8_t>(audioBound << 2 | fixedFlag << 1 | cspsFlag);
  out[10] = static_cast<std::uint8_t>(audioLock << 7 | videoLock << 6 | markerBit << 5 | videoBound);
  out[11] = static_cast<std::uint8_t>(packetRateRestriction << 7 | reserved);
  int n = 12;
  for (const auto& entry : entries) n += entry->Write(out + n);
  if (tailLength_ > 0) std::memcpy(out + n, tail_, static_cast<std::size_t>(tailLength_));
  return n + tailLength_;
}

int CPsSystemHeader::Dump(CPsDumpSink& sink) const {
  sink.Print("system_header");
  sink.BeginGroup();
  sink.Print("audio_bound   %d", audioBound);
  sink.Print("fixed_flag    %d", fixedFlag);
  sink.Print("CSPS_flag     %d", cspsFlag);
  sink.Print("system_audio_lock_flag  %d", audioLock);
  sink.Print("system_video_lock_flag  %d", videoLock);
  sink.Print("marker_bit    %d", markerBit);
  sink.Print("video_bound   %d", videoBound);
  sink.Print("packet_rate_restriction_flag  %d", packetRateRestriction);
  sink.Print("reserved_byte %d", reserved);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    sink.Print("P-STD_info[%d]", static_cast<int>(i));
    sink.BeginGroup();
    entries[i]->Dump(sink);
    sink.EndGroup();
  }
  sink.EndGroup();
  return 0;
}

// ---- packs -------------------------------------------------------------------------

int CPsDump::Parse(const std::uint8_t* begin, const std::uint8_t* end) {
  // A bad pack or system header fails the whole pack, while a bad packet merely ends the packet
  // list.
  const int headerSize = packHeader.Parse(begin, end);
  if (headerSize < 0) return -1;
  packets.clear();
  const std::uint8_t* p = begin + headerSize;
  if (end - p >= 4 && ParserAtStartCode(p) && p[3] == 0xBB) {
    if (!systemHeader) systemHeader = std::make_unique<CPsSystemHeader>();
    const int n = systemHeader->Parse(p, end);
    if (n < 0) return -1;
    p += n;
  } else {
    // Drops a system header left over from an earlier Parse, which Write would otherwise emit.
    systemHeader.reset();
  }
  // Ids from 0xBC up are packets, so the loop stops at the next pack header (0xBA) or the program
  // end code (0xB9) and takes in one pack.
  while (end - p >= 6 && ParserAtStartCode(p) && p[3] >= 0xBC) {
    auto packet = std::make_unique<CPsPacket>();
    const int n = packet->Parse(p, end);
    // Packets read so far are kept, and the answer ends just before the one that failed.
    if (n < 0) break;
    packets.push_back(std::move(packet));
    p += n;
  }
  return static_cast<int>(p - begin);
}

int CPsDump::Write(std::uint8_t* out) const {
  int n = packHeader.Write(out);
  if (systemHeader) n += systemHeader->Write(out + n);
  for (const auto& packet : packets) n += packet->Write(out + n);
  return n;
}

int CPsDump::Dump(CPsDumpSink& sink, int index) const {
  // Both texts start out empty so that a pack without packets still prints a valid heading.
  char name[32] = "";
  char stamps[64] = "";
  if (!packets.empty()) {
    const CPsPacket& first = *packets.front();
    first.StreamName(name, sizeof name);
    // DTS is tested first because a packet carrying one also has a PTS, and the PTS test would
    // hide it.
    if (first.HasDts()) {
      std::snprintf(stamps, sizeof stamps, "pts:%" PRId64 "  dts:%" PRId64, static_cast<std::int64_t>(first.pts),
                    static_cast<std::int64_t>(first.dts));
    } else if (first.HasPts()) {
      std::snprintf(stamps, sizeof stamps, "pts:%" PRId64, static_cast<std::int64_t>(first.pts));
    }
  }
  const auto scr = static_cast<std::int64_t>(packHeader.scr);
  if (index < 0) sink.Print("pack: scr:%" PRId64 "  %s  %s", scr, name, stamps);
  else sink.Print("pack[%d]:  scr:%" PRId64 "  %s  %s", index, scr, name, stamps);
  sink.BeginGroup();
  packHeader.Dump(sink);
  if (systemHeader) systemHeader->Dump(sink);
  for (const auto& packet : packets) packet->Dump(sink);
  sink.EndGroup();
  return 0;
}

// Answers the bytes consumed, so a caller can step from pack to pack. A negative index prints the
// heading without a number.
int PsDumpPack(const std::uint8_t* begin, const std::uint8_t* end, CPsDumpSink& sink, int index) {
  CPsDump pack;
  const int n = pack.Parse(begin, end);
  if (n < 0) {
    if (index < 0) sink.Print("pack: invalid");
    else sink.Print("pack[%d]: invalid", index);
    return -1;
  }
  pack.Dump(sink, index);
  return n;
}

// Finds and prints the next pack header, system header or packet, and answers the offset from
// begin to the byte after it, skipped bytes included. An element of 14 bytes found at offset 4
// gives 18. Null or fewer than 6 bytes give 0.
int PsDumpNext(const std::uint8_t* begin, const std::uint8_t* end, CPsDumpSink& sink, int index) {
  if (begin == nullptr || end - begin < 6) return 0;
  const std::uint8_t* p = begin;
  for (; end - p >= 7; ++p) {
    // Ids below 0xBA are passed over; they include the start codes inside video data and the
    // program end code.
    if (!ParserAtStartCode(p) || p[3] < 0xBA) continue;
    int n = -1;
    if (p[3] == 0xBA) {
      CPsPackHeader header;
      n = header.Parse(p, end);
      // A start code whose element does not parse counts as a chance match, and the search goes on
      // one byte further.
      if (n < 0) continue;
      // Reports the gap before the element. It is printed after a successful parse, so a chance
      // match leaves no line behind.
      if (p != begin) sink.Print("invalid size:%d", static_cast<int>(p - begin));
      if (index < 0) sink.Print("packheader");
      else sink.Print("packheader[%d]", index);
      sink.BeginGroup();
      header.Dump(sink);
      sink.EndGroup();
    } else if (p[3] == 0xBB) {
      CPsSystemHeader header;
      n = header.Parse(p, end);
      if (n < 0) continue;
      if (p != begin) sink.Print("invalid size:%d", static_cast<int>(p - begin));
      header.Dump(sink);
    } else {
      CPsPacket packet;
      n = packet.Parse(p, end);
      if (n < 0) continue;
      if (p != begin) sink.Print("invalid size:%d", static_cast<int>(p - begin));
      packet.Dump(sink);
    }
    return static_cast<int>(p + n - begin);
  }
  // Nothing was found. The last 6 bytes are left unconsumed, so 100 bytes without an element give
  // 94; an answer of 0 means no progress, and a calling loop has to stop on it.
  return static_cast<int>(p - begin);
}
