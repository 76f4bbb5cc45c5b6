/*
 * Turns the payloads of one packet identifier back into PES packets and writes them out as program
 * stream. AddPayload gathers bytes until the next unit start, which sends the PES held so far
 * through OutputBufferData; Flush does the same for the last one. Clock, time offset, stream
 * counters and the system-header flag live in the parser, so its handlers share them, and the
 * order in which PES are written decides ids and pack clocks.
 */
#include "libs/tv/tstops/pes_handler.h"

#include <cstdio>
#include <cstring>
#include <system_error>

#include "libs/tv/tstops/ts_packet_parser.h"

namespace ps {

const std::uint8_t kSystemHeader[kSystemHeaderSize] = {0x00, 0x00, 0x01, 0xBB, 0x00, 0x0F, 0x83, 0x0D, 0x41, 0x80, 0x30,
                                                       0x7F, 0xB9, 0xE7, 0x40, 0xB8, 0xC0, 0xFF, 0xBD, 0xE0, 0xE8};

void WritePackHeader(std::uint8_t* out, std::int64_t scr) {
  static const std::uint8_t kTemplate[kPackHeaderSize] = {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04,
                                                         0x00, 0x04, 0x01, 0x06, 0x1A, 0x83, 0xF8};
  std::memcpy(out, kTemplate, kPackHeaderSize);
  // The 33 clock bits are spread over bytes 4 to 8 around fixed marker bits, which the OR
  // constants keep set. 450,000 gives 0x44, 0x00, 0x6E, 0xEE, 0x84.
  const auto v = static_cast<std::uint64_t>(scr & kClockMask);
  out[4] = static_cast<std::uint8_t>(0x44 | ((v >> 27) & 0x38) | ((v >> 28) & 0x03));
  out[5] = static_cast<std::uint8_t>(v >> 20);
  out[6] = static_cast<std::uint8_t>(((v >> 12) & 0xF8) | 0x04 | ((v >> 13) & 0x03));
  out[7] = static_cast<std::uint8_t>(v >> 5);
  out[8] = static_cast<std::uint8_t>(((v << 3) & 0xF8) | 0x04);
}

// Within kWrapWindow of the wrap plain comparison would mislead: value 100 against clock 2^33 -
// 100 is ahead, and the reverse is behind.
bool IsAhead(std::int64_t value, std::int64_t clock) {
  constexpr std::int64_t kTop = kClockMask + 1 - kWrapWindow;
  if (clock < kWrapWindow && value >= kTop) return false;
  if (value < kWrapWindow && clock >= kTop) return true;
  return value > clock;
}

}  // namespace ps

CPesHandler::CPesHandler(CTsPacketParser* parser, std::uint16_t pid, const std::filesystem::path& errorLog)
    : m_parser(parser), m_pid(pid), m_errorLog(errorLog), m_buffer(new std::uint8_t[kPesBufferSize]) {
  std::error_code ec;
  // Logging is decided once, here: a file that does not exist yet is not created, and one made
  // later is not noticed. The error_code overload keeps a failed lookup from throwing.
  m_logEnabled = !errorLog.empty() && std::filesystem::exists(errorLog, ec);
}

void CPesHandler::Log(const char* line) const {
  if (!m_logEnabled) return;
  if (std::FILE* f = std::fopen(m_errorLog.c_str(), "a")) {
    std::fputs(line, f);
    std::fclose(f);
  }
}

std::int64_t CPesHandler::ReadStamp(const std::uint8_t* b, bool dts) {
  const unsigned prefix = b[0] >> 4;
  if (dts ? prefix != 1 : (prefix != 2 && prefix != 3)) return kStampMissing;
  // Marker bits are shifted or masked away, leaving 3 + 8 + 7 + 8 + 7 = 33 bits. The bytes 31 00
  // 05 22 E1 read as 65,536 + 4,352 + 112 = 70,000.
  return (static_cast<std::int64_t>((b[0] >> 1) & 0x07) << 30) | (static_cast<std::int64_t>(b[1]) << 22) |
         (static_cast<std::int64_t>(b[2] >> 1) << 15) | (static_cast<std::int64_t>(b[3]) << 7) | (b[4] >> 1);
}

void CPesHandler::WriteStamp(std::uint8_t* b, unsigned prefix, std::int64_t value) {
  const auto v = static_cast<std::uint64_t>(value & ps::kClockMask);
  b[0] = static_cast<std::uint8_t>((prefix << 4) | ((v >> 29) & 0x0E) | 0x01);
  b[1] = static_cast<std::uint8_t>(v >> 22);
  b[2] = static_cast<std::uint8_t>(((v >> 14) & 0xFE) | 0x01);
  b[3] = static_cast<std::uint8_t>(v >> 7);
  b[4] = static_cast<std::uint8_t>(((v << 1) & 0xFE) | 0x01);
}

int CPesHandler::AddPayload(const std::uint8_t* data, long length, bool unitStart, int continuity) {
  // A repeated counter means a repeated packet, whose bytes must not be stored twice. The initial
  // -1 matches no real counter.
  if (continuity == m_lastContinuity) return 1;
  m_lastContinuity = continuity;
  if (unitStart) {
    OutputBufferData();
    // The buffer is emptied whether or not the old PES could be written, so a dropped one never
    // mixes with the new.
    m_length = 0;
  } else if (m_length == 0) {
    return -1;
  }
  // The sign is tested first because the cast would turn a negative length into a huge one.
  if (length < 0 || m_length + static_cast<std::size_t>(length) > kPesBufferSize) return -1;
  std::memcpy(m_buffer.get() + m_length, data, static_cast<std::size_t>(length));
  m_length += static_cast<std::size_t>(length);
  return 0;
}

void CPesHandler::Flush() {
  OutputBufferData();
  m_length = 0;
}

// The bytes stay in the buffer afterwards, and a private stream's PES has been changed in place,
// so AddPayload and Flush reset m_length after the call.
int CPesHandler::OutputBufferData() {
  std::size_t n = m_length;
  if (n == 0) return -1;
  std::uint8_t* pes = m_buffer.get();
  if (n < 6 || pes[0] != 0 || pes[1] != 0 || pes[2] != 1) {
    Log("CPesHandler::OutputBufferData() - Found garbage data for StreamId, thus packet skipped!!\n");
    return -1;
  }
  const unsigned streamId = 0x100 + pes[3];
  // The first PES fixes the source id and takes the next number of its kind: 0xE5 as the first
  // video goes out as 0xE0.
  if (m_sourceStreamId == 0) {
    m_sourceStreamId = streamId;
    if (streamId >= 0x1C0 && streamId <= 0x1DF) {
      m_outputStreamId = 0x1C0 + m_parser->audioCounter++;
    } else if (streamId >= 0x1E0 && streamId <= 0x1EF) {
      m_outputStreamId = 0x1E0 + m_parser->videoCounter++;
    } else {
      m_outputStreamId = streamId;
    }
  } else if (streamId != m_sourceStreamId) {
    Log("CPesHandler::OutputBufferData() - StreamId don't match!!\n");
    return -1;
  }

  // The optional header counts only when its data length stays inside the
  // packet; without it neither the insert nor the time stamps are read.
  const bool hasHeader = n >= 9 && 9 + static_cast<std::size_t>(pes[8]) <= n;
  if (m_sourceStreamId == 0x1BD && hasHeader) {
    if (n + 4 > kPesBufferSize) {
      Log("CPesHandler::OutputBufferData() - No room for the substream header, thus packet skipped!!\n");
      return -1;
    }
    const std::size_t at = 9 + pes[8];
    std::memmove(pes + at + 4, pes + at, n - at);
    n += 4;
    std::size_t pointer = 0;
    unsigned frames = 0;
    for (std::size_t i = at + 4; i + 1 < n; ++i) {
      if (pes[i] == 0x0B && pes[i + 1] == 0x77) {
        frames = 1;
        // Counted from the last byte of the inserted header, so a sync word right behind it gives
        // 1 and one two bytes later gives 3. With no sync word both fields stay 0.
        pointer = i - (at + 3);
        break;
      }
    }
    pes[at] = 0x80;
    pes[at + 1] = static_cast<std::uint8_t>(frames);
    pes[at + 2] = static_cast<std::uint8_t>(pointer >> 8);
    pes[at + 3] = static_cast<std::uint8_t>(pointer);
    m_length = n;
  }

  const unsigned flags = hasHeader ? pes[7] >> 6 : 0;
  std::int64_t pts = kStampMissing, dts = kStampMissing, t = kStampMissing;
  if (flags == 2 && n >= 14) {
    pts = ReadStamp(pes + 9, false);
    t = pts;
  } else if (flags == 3 && n >= 19) {
    pts = ReadStamp(pes + 9, false);
    dts = ReadStamp(pes + 14, true);
    t = pts == kStampMissing ? kStampMissing : dts;
  }
  CTsPacketParser& parser = *m_parser;
  if (t != kStampMissing) {
    if (parser.timeOffset == CTsPacketParser::kTimeUnset) {
      // Chosen once for all handlers, which keeps the streams in step. With clock 0 and a first
      // DTS of 123,456, that stamp becomes 70,000 and a PTS 3,003 later becomes 73,003.
      parser.timeOffset = (parser.clock - t + ps::kFirstStampLead) & ps::kClockMask;
    }
    pts = (pts + parser.timeOffset) & ps::kClockMask;
    if (dts != kStampMissing) dts = (dts + parser.timeOffset) & ps::kClockMask;
    const std::int64_t moved = (t + parser.timeOffset) & ps::kClockMask;
    const std::int64_t wanted = (moved - ps::kFirstStampLead) & ps::kClockMask;
    // The clock is only pulled forward; a stamp that is already late leaves it alone.
    if (ps::IsAhead(wanted, parser.clock)) parser.clock = wanted;
  }

  std::uint8_t* out = nullptr;
  std::size_t room = 0;
  std::size_t first = n - 6;
  std::size_t rest = 0;
  // For 70,000 bytes, 65,280 go behind the first six and 4,714 remain for continuation packets.
  if (first > kMaxPesPayload) {
    rest = n - (kMaxPesPayload + 6);
    first = kMaxPesPayload;
  }
  const std::size_t headers = ps::kPackHeaderSize + (parser.systemHeaderWritten ? 0 : ps::kSystemHeaderSize);
  if (!parser.GetOutputBuffer(&out, &room) || room < headers + first + 6) {
    if (out) parser.DropOutputBuffer();
    Log("CPesHandler::OutputBufferData() - No output buffer, thus packet skipped!!\n");
    return -1;
  }
  ps::WritePackHeader(out, parser.clock);
  std::size_t at = ps::kPackHeaderSize;
  if (!parser.systemHeaderWritten) {
    std::memcpy(out + at, ps::kSystemHeader, ps::kSystemHeaderSize);
    at += ps::kSystemHeaderSize;
    parser.systemHeaderWritten = true;
  }
  // Division rounds down, so the added tick makes even a 12-byte PES advance the clock.
  parser.clock = (parser.clock + static_cast<std::int64_t>(n) * 90000 / ps::kMuxBytesPerSecond + 1) & ps::kClockMask;

  std::uint8_t* copy = out + at;
  std::memcpy(copy, pes, first + 6);
  copy[3] = static_cast<std::uint8_t>(m_outputStreamId);
  copy[4] = static_cast<std::uint8_t>(first >> 8);
  copy[5] = static_cast<std::uint8_t>(first);
  if (flags == 2 && t != kStampMissing) {
    WriteStamp(copy + 9, 0x2, pts);
  } else if (flags == 3 && t != kStampMissing) {
    WriteStamp(copy + 9, 0x3, pts);
    WriteStamp(copy + 14, 0x1, dts);
  }
  parser.Deliver(at + first + 6);

  std::size_t from = first + 6;
  while (rest > 0) {
    const std::size_t part = rest < kMaxPesPayload ? rest : kMaxPesPayload;
    if (!parser.GetOutputBuffer(&out, &room) || room < ps::kContinuationHeaderSize + part) {
      if (out) parser.DropOutputBuffer();
      Log("CPesHandler::OutputBufferData() - No output buffer, thus packet skipped!!\n");
      return -1;
    }
    // The length field also counts the three header bytes after it: 4,714 + 3 = 4,717.
    const std::size_t length = part + 3;
    const std::uint8_t header[ps::kContinuationHeaderSize] = {
        0x00, 0x00, 0x01, static_cast<std::uint8_t>(m_outputStreamId), static_cast<std::uint8_t>(length >> 8),
        static_cast<std::uint8_t>(length), 0x80, 0x00, 0x00};
    std::memcpy(out, header, sizeof header);
    std::memcpy(out + sizeof header, pes + from, part);
    parser.Deliver(sizeof header + part);
    from += part;
    rest -= part;
  }
  return 0;
}
