/*
 * Lists the marker segments at the head of a JPEG stream and pulls out the first Exif payload
 * among them. The walk reads markers and length fields and seeks over the payloads, noting where
 * each segment lies; the Exif search then returns to those offsets to test the APP1 candidates.
 * Both move the shared stream position and neither puts it back, so a caller that decodes
 * afterwards has to seek first.
 */
#include "imaging/codecs/jpeg_markers.h"

#include <cstring>

#include "imaging/core/stream.h"

namespace {

// One byte, or -1 at the end of the data.
int NextByte(CStream& stream) {
  BYTE b = 0;
  return stream.Read(&b, 1) == 1 ? b : -1;
}

// Markers that stand alone, without a length: TEM, RST0-RST7, SOI, EOI.
bool IsStandalone(BYTE marker) {
  return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9);
}

}  // namespace

JpegWalkStatus WalkJpegSegments(CStream& stream, std::vector<JpegSegment>* segments) {
  const std::int64_t size = stream.GetSize();
  const std::int64_t first = stream.Tell();
  if (NextByte(stream) != 0xFF || NextByte(stream) != kJpegMarkerSoi) return JpegWalkStatus::kNotJpeg;
  if (segments) segments->push_back(JpegSegment{kJpegMarkerSoi, first, 0});

  for (;;) {
    int b = NextByte(stream);
    if (b < 0) return JpegWalkStatus::kTruncated;
    if (b != 0xFF) return JpegWalkStatus::kBadMarker;
    do {
      b = NextByte(stream);
    } while (b == 0xFF);
    if (b < 0) return JpegWalkStatus::kTruncated;
    if (b == 0x00) return JpegWalkStatus::kBadMarker;  // a stuffed zero is no marker here

    JpegSegment segment;
    segment.marker = static_cast<BYTE>(b);
    // Counting back from the marker leaves fill bytes out: for FF FF E1 at offset 20 the position
    // is now 23 and start is 21, so PayloadStart() gives 25, just past the two length bytes.
    segment.start = stream.Tell() - 2;
    if (IsStandalone(segment.marker)) {
      if (segments) segments->push_back(segment);
      if (segment.marker == kJpegMarkerEoi) return JpegWalkStatus::kOk;
      continue;
    }

    const int high = NextByte(stream);
    const int low = high < 0 ? -1 : NextByte(stream);
    if (low < 0) return JpegWalkStatus::kTruncated;
    segment.length = (high << 8) | low;
    if (segment.length < 2) return JpegWalkStatus::kBadLength;
    // Checked before the segment is listed; when the size is negative, only the seek below can
    // notice a short stream.
    if (size >= 0 && segment.End() > size) return JpegWalkStatus::kTruncated;
    if (segments) segments->push_back(segment);
    if (segment.marker == kJpegMarkerSos) return JpegWalkStatus::kOk;
    if (stream.Seek(segment.End(), 0) != segment.End()) return JpegWalkStatus::kTruncated;
  }
}

bool FindExifApp1(CStream& stream, JpegSegment* segment, std::vector<BYTE>* payload) {
  if (segment) *segment = JpegSegment{};
  std::vector<JpegSegment> segments;
  // Segments found before a damaged part are whole, so they are used even
  // when the walk ends early.
  WalkJpegSegments(stream, &segments);
  for (const JpegSegment& s : segments) {
    if (s.marker != kJpegMarkerApp1 || s.PayloadLength() < static_cast<std::int64_t>(sizeof(kExifHeader))) {
      continue;
    }
    BYTE header[sizeof(kExifHeader)] = {};
    // XMP also travels in APP1, so a header that differs only moves the search on.
    if (stream.Seek(s.PayloadStart(), 0) != s.PayloadStart() ||
        stream.Read(header, sizeof(header)) != static_cast<std::int64_t>(sizeof(header)) ||
        std::memcmp(header, kExifHeader, sizeof(header)) != 0) {
      continue;
    }
    std::vector<BYTE> bytes(static_cast<std::size_t>(s.PayloadLength()));
    if (stream.Seek(s.PayloadStart(), 0) != s.PayloadStart() ||
        stream.Read(bytes.data(), s.PayloadLength()) != s.PayloadLength()) {
      // An incomplete read ends the search without trying later segments; `segment` stays cleared
      // and `payload` untouched.
      return false;
    }
    if (segment) *segment = s;
    if (payload) *payload = std::move(bytes);
    return true;
  }
  return false;
}
