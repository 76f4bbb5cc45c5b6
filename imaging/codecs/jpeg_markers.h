#pragma once
// Walking the marker segments at the head of a JPEG file, and finding its
// Exif APP1 segment.
//
// A JPEG file starts with the start-of-image marker FF D8; marker segments
// follow, each FF xx (any number of extra FF fill bytes may come before xx)
// and, for every marker but the stand-alone ones (TEM, RST0-RST7, SOI, EOI),
// a 16-bit big-endian length that counts itself and the payload. The walk
// stops at the start-of-scan marker (entropy-coded data follows it) or at
// the end-of-image marker. Every length is checked against the stream's
// size before it is used.

#include <cstdint>
#include <vector>

#include "platform/win/types.h"

class CStream;

constexpr BYTE kJpegMarkerSoi = 0xD8;
constexpr BYTE kJpegMarkerEoi = 0xD9;
constexpr BYTE kJpegMarkerSos = 0xDA;
constexpr BYTE kJpegMarkerApp0 = 0xE0;
constexpr BYTE kJpegMarkerApp1 = 0xE1;

// The six bytes that open the payload of an Exif APP1 segment.
inline constexpr BYTE kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};

struct JpegSegment {
  BYTE marker = 0;              // the byte after FF (0xE1 for APP1)
  std::int64_t start = 0;       // stream offset of the marker's FF byte
  std::int64_t length = 0;      // the length field (2 + payload); 0 without one
  std::int64_t PayloadStart() const { return start + 4; }
  std::int64_t PayloadLength() const { return length >= 2 ? length - 2 : 0; }
  // Offset just past the segment: start + 2 + length.
  std::int64_t End() const { return start + 2 + length; }
};

enum class JpegWalkStatus {
  kOk,            // reached SOS or EOI
  kNotJpeg,       // the stream does not start with FF D8
  kTruncated,     // the data ended inside a marker or a segment
  kBadLength,     // a length field below 2
  kBadMarker,     // a byte other than FF where a marker was due
};

// Walks the segments from the stream's current position (which must be at
// FF D8) up to and including SOS or EOI, appending each to `segments` (SOI
// first). Segment offsets are stream positions. The stream is left after the
// last marker read. Never reads past the stream's end.
JpegWalkStatus WalkJpegSegments(CStream& stream, std::vector<JpegSegment>* segments);

// Finds the first APP1 segment whose payload begins with the Exif header and
// reads that payload (header included) into `payload`. False when the walk
// finds none before SOS or EOI, or when the segment runs past the end of the
// data; `segment` (optional) then keeps marker 0.
bool FindExifApp1(CStream& stream, JpegSegment* segment, std::vector<BYTE>* payload);
