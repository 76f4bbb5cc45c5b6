/*
 * Finds, reads and writes the IPTC text fields that a JPEG keeps in its APP13 segment. Reading
 * walks the segments with FindJpegSegment, searches the payload for the IPTC resource and passes
 * its data sets to ParseDataSets, which fills the record. Writing goes the other way:
 * BuildIptcBlock turns the record into length-prefixed data sets and WriteIptcApp13 wraps them in
 * a complete segment. The stream's position is shared state: FindJpegSegment leaves it at the
 * payload it found, and its callers count on that.
 */
#include "library/items/iptc_jpeg.h"

#include <cstring>
#include <string>

#include "imaging/core/stream.h"
#include "library/storage/iptc_info.h"

namespace {

constexpr int kBlankJoinedDataSets[] = {20, 25};
// The order in which data sets are put in front of the block.
constexpr int kBuildOrder[] = {80, 85, 110, 115, 5, 55, 90, 95, 101, 103, 120, 122, 105, 40, 116, 15, 20, 25};

// Field ids follow the position in kDataSets, starting at kFirstFieldId. 0 marks a data set that
// has no field.
int FieldIdOfDataSet(int number) {
  for (std::size_t i = 0; i < CIptcInfo::kDataSets.size(); ++i)
    if (CIptcInfo::kDataSets[i] == number) return CIptcInfo::kFirstFieldId + static_cast<int>(i);
  return 0;
}

bool ReadExact(CStream& stream, void* buffer, std::int64_t n) { return stream.Read(buffer, n) == n; }

void ParseDataSets(CIptcInfo& info, const std::uint8_t* data, std::size_t size) {
  std::size_t at = 0;
  while (at + 5 <= size) {
    // Each data set is 1C 02, its number and a big-endian 16-bit length, then the text: 1C 02 50
    // 00 04 announces data set 80 with 4 bytes. The first header that does not match ends the
    // parse, keeping the fields already set.
    if (data[at] != 0x1C || data[at + 1] != 0x02) break;
    const int number = data[at + 2];
    const std::size_t length = (static_cast<std::size_t>(data[at + 3]) << 8) | data[at + 4];
    if (length == 0) break;
    at += 5;
    if (length > size - at) break;  // runs past the IPTC data
    // The text ends at its first NUL; a value left empty carries nothing.
    const auto* begin = reinterpret_cast<const char*>(data + at);
    const std::string text(begin, strnlen(begin, length));
    at += length;
    const int id = FieldIdOfDataSet(number);
    if (id == 0 || text.empty()) continue;
    bool join = false;
    for (int n : kBlankJoinedDataSets) join = join || n == number;
    const std::optional<std::string>* old = info.Text(id);
    // Repeated data sets 20 and 25 add up, so "sea" and then "sun" become "sea sun". For other
    // numbers the last value replaces the earlier one.
    if (join && old && old->has_value()) {
      const std::string joined = **old + " " + text;
      info.SetText(id, joined.c_str());
    } else {
      info.SetText(id, text.c_str());
    }
  }
}

}  // namespace

std::int64_t FindJpegSegment(CStream& stream, int wantedMarker) {
  const std::int64_t fileSize = stream.GetSize();
  if (fileSize < 4 || stream.Seek(0, 0) != 0) return 0;
  std::uint8_t soi[2];
  if (!ReadExact(stream, soi, 2) || soi[0] != 0xFF || soi[1] != 0xD8) return 0;
  for (;;) {
    std::uint8_t head[4];
    if (!ReadExact(stream, head, 4)) return 0;
    const int marker = (head[0] << 8) | head[1];
    const int length = (head[2] << 8) | head[3];
    // The length field counts its own two bytes, so a length of 16 leaves a payload of 14.
    const std::int64_t payload = length - 2;
    const std::int64_t position = stream.Tell();
    // A damaged length: the segment cannot be read or walked over.
    if (payload < 0 || position + payload > fileSize) return 0;
    // This match comes before the stop below and before any seek, so the stream still stands on
    // the first payload byte. A wanted marker of 0 accepts APP0 or APP1, whichever comes first.
    if (wantedMarker == 0 ? (marker == 0xFFE0 || marker == 0xFFE1) : marker == wantedMarker) return payload;
    if (marker == 0xFFDA || marker == 0xFFDB) return 0;
    if (head[2] == 0 && head[3] == 0) return 0;
    if (stream.Seek(payload, 1) < 0) return 0;
    if (stream.Tell() >= fileSize) return 0;
  }
}

std::int64_t GetJpegApp01End(CStream& stream) {
  const std::int64_t payload = FindJpegSegment(stream, 0);
  if (payload <= 0) return 0;
  // An APP0 of length 16 right after the start marker has its payload at 6, so its end is 6 + 14 =
  // 20.
  return stream.Tell() + payload;
}

bool ReadIptcFromJpeg(CIptcInfo& info, CStream& stream) {
  const std::int64_t payload = FindJpegSegment(stream, kJpegApp13Marker);
  if (payload <= 0) return false;
  const std::int64_t start = stream.Tell();
  std::vector<std::uint8_t> data(static_cast<std::size_t>(payload));
  if (!ReadExact(stream, data.data(), payload)) return false;
  // Both offsets cover the payload only, without the marker and length in front of it. They are
  // set, and true is returned, even when no IPTC resource turns up below.
  info.m_app13Start = static_cast<std::int32_t>(start);
  info.m_app13End = static_cast<std::int32_t>(stream.Tell());

  const std::size_t size = data.size();
  for (std::size_t at = 0; at + 6 <= size; ++at) {
    if (std::memcmp(data.data() + at, "8BIM", 4) != 0 || data[at + 4] != 0x04 || data[at + 5] != 0x04) continue;
    std::size_t p = at + 6;
    if (p >= size) break;
    // The name is a length byte plus its characters, padded to even: an empty name takes 2 bytes,
    // one of 4 characters takes 6.
    std::size_t nameBytes = 1 + data[p];
    if (nameBytes % 2 != 0) ++nameBytes;  // name padded to an even size
    if (nameBytes > size - p) break;
    p += nameBytes;
    if (size - p < 4) break;
    std::size_t iptcLength = (static_cast<std::size_t>(data[p + 2]) << 8) | data[p + 3];
    p += 4;
    // The IPTC data cannot reach past the segment.
    if (iptcLength > size - p) iptcLength = size - p;
    ParseDataSets(info, data.data() + p, iptcLength);
    break;
  }
  return true;
}

bool BuildIptcBlock(const CIptcInfo& info, std::vector<std::uint8_t>& block) {
  block.clear();
  std::vector<std::uint8_t> sets;
  for (int number : kBuildOrder) {
    const std::optional<std::string>* text = info.Text(FieldIdOfDataSet(number));
    // An empty value would be a data set of length 0, which ends the list
    // for every reader: it is left out.
    if (!text || !text->has_value() || (*text)->empty()) continue;
    const std::string& value = **text;
    if (value.size() > 0xFFFF) return false;
    std::vector<std::uint8_t> set = {0x1C, 0x02, static_cast<std::uint8_t>(number),
                                     static_cast<std::uint8_t>(value.size() >> 8),
                                     static_cast<std::uint8_t>(value.size())};
    set.insert(set.end(), value.begin(), value.end());
    // Each set goes in front of the earlier ones, so the block runs in reverse of kBuildOrder: 25
    // comes first and 80 last.
    sets.insert(sets.begin(), set.begin(), set.end());
    if (static_cast<std::int64_t>(sets.size()) > kMaxIptcDataBytes) return false;
  }
  // The block opens with the big-endian length of the sets; a record without texts still gives a
  // valid block of two zero bytes.
  block.push_back(static_cast<std::uint8_t>(sets.size() >> 8));
  block.push_back(static_cast<std::uint8_t>(sets.size()));
  block.insert(block.end(), sets.begin(), sets.end());
  return true;
}

std::int64_t WriteIptcApp13(const CIptcInfo& info, CStream& stream) {
  std::vector<std::uint8_t> block;
  if (!BuildIptcBlock(info, block)) return 0;
  // The size without the block's own two length bytes. The segment length adds 28 to it: 2 for
  // itself, 14 for the signature with its NUL, 10 for the resource header and 2 for the block's
  // length.
  const std::size_t n = block.size() - 2;
  const std::uint8_t marker[] = {0xFF, 0xED, static_cast<std::uint8_t>((n + 28) >> 8),
                                  static_cast<std::uint8_t>(n + 28)};
  const char photoshop[] = "Photoshop 3.0";  // written with its NUL
  // After the resource id come two zeros for the empty padded name and two for the upper half of
  // the 32-bit data size; the block's first two bytes supply the lower half.
  const std::uint8_t resource[] = {'8', 'B', 'I', 'M', 0x04, 0x04, 0, 0, 0, 0};
  std::vector<std::uint8_t> out;
  out.reserve(sizeof(marker) + sizeof(photoshop) + sizeof(resource) + block.size());
  out.insert(out.end(), marker, marker + sizeof(marker));
  out.insert(out.end(), photoshop, photoshop + sizeof(photoshop));
  out.insert(out.end(), resource, resource + sizeof(resource));
  out.insert(out.end(), block.begin(), block.end());
  const auto size = static_cast<std::int64_t>(out.size());
  if (stream.Write(out.data(), size) != size) return 0;
  return size;
}
