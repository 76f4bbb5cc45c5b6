#pragma once
// The exchange between the player and its reader process, which runs the
// navigation library on the disc: one request, one answer, over a stream
// socket. A request is an operation with three integer arguments and, for
// Open only, a path; an answer is a status, six integer values and, for a
// block, its bytes. Both sides read the fixed parts whole and check every
// length against its bound before reading what it announces.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace dvd_nav_protocol {

enum Op : std::int32_t {
  kOpen = 1,          // payload: the path; values[0] the number of titles
  kNextBlock,         // values[0] event, [1] length; payload the 2048-byte buffer
  kStillSkip,
  kWaitSkip,
  kStop,
  kReset,
  kTitlePlay,         // a: title
  kPartPlay,          // a: title, b: part
  kTimeSearch,        // a: 90 kHz ticks
  kNextProgram,
  kPreviousProgram,
  kMenuCall,          // a: DVDMenuID_t
  kAngleChange,       // a: angle
  kSectorSearch,      // a: sector
  kTitleInfo,         // values: title, part
  kIsDomainVts,       // values[0]: 0 or 1
  kTitleCount,        // values[0]
  kPartCount,         // a: title; values[0]
  kAudioLogical,      // a: stream; values[0]
  kAudioLanguage,     // a: stream; values[0]
  kAudioFormat,       // a: stream; values[0]
  kAudioChannels,     // a: stream; values[0]
  kSpuLogical,        // a: stream; values[0]
  kSpuLanguage,       // a: stream; values[0]
  kAngleInfo,         // values: current, count
  kRestrictions,      // values[0]: the user operation bits
  kCurrentTime,       // values[0]: 90 kHz ticks
  kPosition,          // values: position, length
  kPreviousVobu,      // status OK when there is a DSI; values[0] its previous VOBU field
  kButtonCount,       // status OK when the current PCI has usable buttons; values[0] their count
  kButtonMove,        // a: 0 up, 1 down, 2 left, 3 right
  kButtonActivate,
  kMouseSelect,       // a: x, b: y
  kMouseActivate,     // a: x, b: y
  kCurrentHighlight,  // values[0]: the button
  kHighlightArea,     // a: button; values: sx, sy, ex, ey, palette
  kOpCount
};

constexpr std::size_t kBlockBytes = 2048;
constexpr std::size_t kMaxPathBytes = 4096;
constexpr std::size_t kRequestBytes = 4 + 3 * 8 + 4;
constexpr std::size_t kAnswerBytes = 4 + 6 * 8 + 4;

struct Request {
  std::int32_t op = 0;
  std::int64_t a = 0;
  std::int64_t b = 0;
  std::int64_t c = 0;
  std::string path;
};

struct Answer {
  std::int32_t status = 0;  // 1 OK, 0 an error of the navigation
  std::int64_t values[6] = {};
  std::vector<std::uint8_t> payload;
};

inline void PutFixed(std::uint8_t* at, const void* value, std::size_t size) { std::memcpy(at, value, size); }
inline void GetFixed(const std::uint8_t* at, void* value, std::size_t size) { std::memcpy(value, at, size); }

// The fixed part of a request (the path follows it).
inline void EncodeRequest(const Request& r, std::uint8_t (&out)[kRequestBytes]) {
  const auto pathBytes = static_cast<std::uint32_t>(r.path.size());
  PutFixed(out, &r.op, 4);
  PutFixed(out + 4, &r.a, 8);
  PutFixed(out + 12, &r.b, 8);
  PutFixed(out + 20, &r.c, 8);
  PutFixed(out + 28, &pathBytes, 4);
}

// False when the request announces a path longer than the bound or an unknown operation.
inline bool DecodeRequest(const std::uint8_t (&in)[kRequestBytes], Request* r, std::uint32_t* pathBytes) {
  GetFixed(in, &r->op, 4);
  GetFixed(in + 4, &r->a, 8);
  GetFixed(in + 12, &r->b, 8);
  GetFixed(in + 20, &r->c, 8);
  GetFixed(in + 28, pathBytes, 4);
  return r->op > 0 && r->op < kOpCount && *pathBytes <= kMaxPathBytes && (r->op == kOpen || *pathBytes == 0);
}

inline void EncodeAnswer(const Answer& a, std::uint8_t (&out)[kAnswerBytes]) {
  const auto payloadBytes = static_cast<std::uint32_t>(a.payload.size());
  PutFixed(out, &a.status, 4);
  for (int i = 0; i < 6; ++i) PutFixed(out + 4 + 8 * i, &a.values[i], 8);
  PutFixed(out + 52, &payloadBytes, 4);
}

// False when the answer announces more bytes than a block.
inline bool DecodeAnswer(const std::uint8_t (&in)[kAnswerBytes], Answer* a, std::uint32_t* payloadBytes) {
  GetFixed(in, &a->status, 4);
  for (int i = 0; i < 6; ++i) GetFixed(in + 4 + 8 * i, &a->values[i], 8);
  GetFixed(in + 52, payloadBytes, 4);
  return *payloadBytes <= kBlockBytes;
}

}  // namespace dvd_nav_protocol
