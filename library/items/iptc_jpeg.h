#pragma once
// The IPTC record of a JPEG file, kept in the Photoshop APP13 segment:
// finding segments, reading the IPTC data sets into a CIptcInfo, building
// the data-set block and writing the APP13 segment.
//
// Every length read from the file is checked against the data that holds
// it: a segment, resource name, IPTC size or data set that runs past its
// container ends the read there (the data sets before it are kept).

#include <cstdint>
#include <vector>

class CIptcInfo;
class CStream;

constexpr int kJpegApp13Marker = 0xFFED;

// Walks the segments from the start of the file: the payload length of the
// wanted marker (0 = the first APP0 or APP1 segment), with the stream left
// at the start of its payload; 0 when it is not found, when a start of scan
// (FF DA) or quantisation table (FF DB) comes first, or when a segment is
// damaged (a length below 2 or running past the end of the file).
std::int64_t FindJpegSegment(CStream& stream, int wantedMarker);

// The file offset of the end of the first APP0 or APP1 segment; 0 when
// there is none.
std::int64_t GetJpegApp01End(CStream& stream);

// Reads the IPTC texts of the APP13 segment into `info` (record 2 data sets;
// keywords and supplemental categories append after a blank, other known
// data sets replace, unknown ones are dropped) and records the payload's
// start and end offsets. False when the file has no APP13 segment; true
// (texts untouched) when the segment has no IPTC resource.
bool ReadIptcFromJpeg(CIptcInfo& info, CStream& stream);

// The data-set block: the 16-bit big-endian total length of the data sets,
// then the data sets (keywords first, by-line last). False, with `block`
// empty, when the texts do not fit the 16-bit lengths of the block and of
// the APP13 segment that carries it.
bool BuildIptcBlock(const CIptcInfo& info, std::vector<std::uint8_t>& block);

// Writes the APP13 segment (marker, length, "Photoshop 3.0", the IPTC-NAA
// resource with the block) at the stream's position. The bytes written
// (data sets + 30); 0, writing nothing, when the block cannot be built or a
// write fails.
std::int64_t WriteIptcApp13(const CIptcInfo& info, CStream& stream);

// Largest total of data-set bytes an APP13 segment can carry: the segment
// length (n + 28) is a 16-bit field.
constexpr std::int64_t kMaxIptcDataBytes = 0xFFFF - 28;
