/*
 * Turns the fields of ISO 9660 and UDF records into bytes at fixed offsets in buffers the caller
 * owns. Small helpers store integers byte by byte, so the result doesn't depend on the host's byte
 * order or alignment, and the Write methods place their fields through them. Many reserved and
 * unused bytes are left untouched, so the buffer has to be zeroed beforehand or stale bytes end up
 * in the records. Every UDF descriptor is closed by FinishUdfTag, which has to run after the last
 * field because it checksums the content. Sector and block numbers arrive ready from the caller;
 * no space is allotted here.
 */
#include "components/discdevices/file_system_records.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Little-endian, big-endian and both-endian fields of a sector buffer.
void Put8(std::uint8_t* at, unsigned value) { at[0] = static_cast<std::uint8_t>(value); }
void Put16(std::uint8_t* at, unsigned value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}
void Put32(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}
void Put64(std::uint8_t* at, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}
void Put16Be(std::uint8_t* at, unsigned value) {
  at[0] = static_cast<std::uint8_t>(value >> 8);
  at[1] = static_cast<std::uint8_t>(value);
}
void Put32Be(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * (3 - i)));
}
// The number is stored twice, low byte first and then high byte first, so 2048 becomes 00 08 08 00
// and the field takes four bytes.
void PutBoth16(std::uint8_t* at, unsigned value) {
  Put16(at, value);
  Put16Be(at + 2, value);
}
void PutBoth32(std::uint8_t* at, std::uint32_t value) {
  Put32(at, value);
  Put32Be(at + 4, value);
}
// The whole field is padded first, so an empty text gives a blank field. Longer text is cut at
// `width`, and no terminator is written.
void PutText(std::uint8_t* at, std::size_t width, const std::string& text, char pad) {
  std::memset(at, pad, width);
  std::memcpy(at, text.data(), std::min(width, text.size()));
}

// CRC with polynomial 0x1021, start value 0 and the highest bit first, as UDF tags need it. Each
// byte enters at the top of the register: a single byte 0x01 gives 0x0100, seven shifts make it
// 0x8000, and the eighth pushes the bit out and leaves 0x1021.
std::uint16_t Crc16(const std::uint8_t* data, std::size_t size) {
  std::uint16_t crc = 0;
  for (std::size_t i = 0; i < size; ++i) {
    crc = static_cast<std::uint16_t>(crc ^ (data[i] << 8));
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
  }
  return crc;
}

// ISO 9660 times: a directory record's seven bytes, a volume's 17 digits.
void IsoRecordTime(std::uint8_t* at, const std::tm& utc) {
  // Both std::tm and this field count years from 1900, so the year needs no change, while tm_mon
  // counts from 0 and the record from 1.
  at[0] = static_cast<std::uint8_t>(utc.tm_year);
  at[1] = static_cast<std::uint8_t>(utc.tm_mon + 1);
  at[2] = static_cast<std::uint8_t>(utc.tm_mday);
  at[3] = static_cast<std::uint8_t>(utc.tm_hour);
  at[4] = static_cast<std::uint8_t>(utc.tm_min);
  at[5] = static_cast<std::uint8_t>(utc.tm_sec);
  // Offset from GMT in quarter hours; 0 because the time is already UTC.
  at[6] = 0;
}
void IsoVolumeTime(std::uint8_t* at, const std::tm& utc) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d00", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                utc.tm_hour, utc.tm_min, utc.tm_sec);
  // Only the 16 digits are copied, without the terminator: year to second, then "00" for the
  // hundredths. The last byte is a binary GMT offset, not a digit.
  std::memcpy(at, text, 16);
  at[16] = 0;
}

// UDF's timestamp, regid, charspec, d-string and long allocation descriptor.
void UdfTime(std::uint8_t* at, const std::tm& utc) {
  // The top four bits hold the time type (1) and the low twelve the offset from UTC in minutes
  // (0).
  Put16(at, 0x1000);  // local time, UTC
  Put16(at + 2, static_cast<unsigned>(utc.tm_year + 1900));
  Put8(at + 4, static_cast<unsigned>(utc.tm_mon + 1));
  Put8(at + 5, static_cast<unsigned>(utc.tm_mday));
  Put8(at + 6, static_cast<unsigned>(utc.tm_hour));
  Put8(at + 7, static_cast<unsigned>(utc.tm_min));
  Put8(at + 8, static_cast<unsigned>(utc.tm_sec));
}
// Byte 0, the flags, stays 0. The identifier is cut at 23 bytes so it can't run into the suffix at
// 24, which holds at most 8 bytes.
void PutRegid(std::uint8_t* at, const char* ident, const std::uint8_t* suffix, std::size_t suffixSize) {
  std::memset(at, 0, 32);
  std::memcpy(at + 1, ident, std::min<std::size_t>(23, std::strlen(ident)));
  if (suffix != nullptr) std::memcpy(at + 24, suffix, std::min<std::size_t>(8, suffixSize));
}
void PutCharspec(std::uint8_t* at) {
  std::memset(at, 0, 64);
  std::memcpy(at + 1, "OSTA Compressed Unicode", 23);
}
// A d-string of `width` bytes: compression 8, the characters, the length.
void PutDstring(std::uint8_t* at, std::size_t width, const std::string& text) {
  std::memset(at, 0, width);
  // An empty string is all zeros, without even the compression byte.
  if (text.empty()) return;
  // Two bytes are reserved, for the compression id in front and the length at the end. In a field
  // of 32 bytes "DISC" stores 8, four characters and a last byte of 5, since the length counts the
  // compression id; a text of 40 characters is cut to 30.
  const std::size_t chars = std::min(width - 2, text.size());
  at[0] = 8;
  std::memcpy(at + 1, text.data(), chars);
  at[width - 1] = static_cast<std::uint8_t>(chars + 1);
}
void PutLongAd(std::uint8_t* at, std::uint32_t bytes, std::uint32_t block, std::uint32_t uniqueId) {
  Put32(at, bytes);
  Put32(at + 4, block);
  // Partition reference 0, which matches the only partition map and the partition number written
  // in the volume descriptor sequence.
  Put16(at + 8, 0);
  Put32(at + 12, uniqueId);  // implementation use: the UDF unique id
}

constexpr const char* kImplementation = "*Corvala";
constexpr std::uint8_t kImplementationSuffix[2] = {4, 0};  // UNIX

// The UDF revision in a domain identifier's suffix: 1.02 or 2.00.
struct Revision {
  // Low byte first, so 0x0102 is kept as 02 01 and 0x0200 as 00 02.
  std::uint8_t bytes[2];
  explicit Revision(const UdfContext& context)
      : bytes{static_cast<std::uint8_t>(context.udf102 ? 0x02 : 0x00), static_cast<std::uint8_t>(context.udf102 ? 0x01 : 0x02)} {}
};

// Tag identifiers (ECMA-167 3/7.2.1 and 4/7.2.1).
enum UdfTagId : unsigned {
  kPrimaryVolume = 1,
  kAnchorPointer = 2,
  kImplementationUse = 4,
  kPartition = 5,
  kLogicalVolume = 6,
  kUnallocatedSpace = 7,
  kTerminating = 8,
  kIntegrity = 9,
  kFileSet = 256,
  kFileIdentifier = 257,
  kFileEntry = 261,
};

}  // namespace

FsRecordTime::FsRecordTime() {
  const std::time_t now = std::time(nullptr);
  // gmtime_r fills the caller's own std::tm, so no static buffer is shared between threads.
  gmtime_r(&now, &utc);
}

// The record length has to fit in byte 0, which limits the identifier to 221 bytes (33 + 221 =
// 254). An identifier of 12 bytes gives 33 + 12 + 1 = 46; the padding byte isn't written and
// relies on the zeroed buffer.
void IsoDirectoryRecord::Write(std::uint8_t* at, const FsRecordTime& time) const {
  at[0] = static_cast<std::uint8_t>(Size());
  PutBoth32(at + 2, extent);
  PutBoth32(at + 10, dataLength);
  IsoRecordTime(at + 18, time.utc);
  at[25] = flags;
  PutBoth16(at + 28, 1);  // volume sequence number
  at[32] = static_cast<std::uint8_t>(identifier.size());
  // The length comes from size(), so the one-byte identifiers "\0" and "\1" are copied whole.
  std::memcpy(at + 33, identifier.data(), identifier.size());
}

// Both tables get the same record at the same offset and differ only in byte order. The returned
// size lets the caller advance both pointers together: an identifier of 5 bytes takes 8 + 5 + 1 =
// 14.
std::uint32_t IsoPathTableRecord::Write(std::uint8_t* little, std::uint8_t* big) const {
  little[0] = big[0] = static_cast<std::uint8_t>(identifier.size());
  Put32(little + 2, extent);
  Put32Be(big + 2, extent);
  Put16(little + 6, parent);
  Put16Be(big + 6, parent);
  std::memcpy(little + 8, identifier.data(), identifier.size());
  std::memcpy(big + 8, identifier.data(), identifier.size());
  return SizeFor(identifier.size());
}

void IsoPrimaryVolumeDescriptor::Write(std::uint8_t* sector, const FsRecordTime& time) const {
  sector[0] = 1;
  std::memcpy(sector + 1, "CD001", 5);
  sector[6] = 1;
  PutText(sector + 8, 32, "", ' ');  // system identifier
  PutText(sector + 40, 32, volumeId, ' ');
  PutBoth32(sector + 80, volumeSectors);
  PutBoth16(sector + 120, 1);  // volume set size
  PutBoth16(sector + 124, 1);  // volume sequence number
  PutBoth16(sector + 128, kFsSector);
  PutBoth32(sector + 132, pathTableBytes);
  Put32(sector + 140, littlePathTable);
  Put32Be(sector + 148, bigPathTable);
  // The root record has to carry the one-byte identifier: 33 + 1 = 34 bytes fill 156 to 189
  // exactly, and the next field starts at 190.
  root.Write(sector + 156, time);
  for (int field : {190, 318, 446, 574}) PutText(sector + field, 128, "", ' ');  // set, publisher, preparer, application
  for (int field : {702, 739, 776}) PutText(sector + field, 37, "", ' ');        // copyright, abstract, bibliography
  IsoVolumeTime(sector + 813, time.utc);  // created
  IsoVolumeTime(sector + 830, time.utc);  // modified
  // Sixteen '0' digits and a zero offset byte mean that no date is given. The 17th byte comes from
  // the zeroed sector.
  std::memset(sector + 847, '0', 16);     // expires: none
  std::memset(sector + 864, '0', 16);     // effective: none
  sector[881] = 1;                        // file structure version
}

void WriteIsoTerminator(std::uint8_t* sector) {
  sector[0] = 255;
  std::memcpy(sector + 1, "CD001", 5);
  sector[6] = 1;
}

// The structure type in byte 0 is 0 and is left to the zeroed sector. `identifier` must have at
// least five characters, as five are copied without a check.
void WriteVolumeStructure(std::uint8_t* sector, const char* identifier) {
  std::memcpy(sector + 1, identifier, 5);
  sector[6] = 1;
}

// Call it last: any byte changed afterwards in the `size` bytes makes the CRC or the checksum
// stale. `size` must be at least 16, as the CRC covers only what follows the tag; 512 gives a CRC
// length of 496.
void FinishUdfTag(std::uint8_t* at, unsigned identifier, unsigned version, std::uint32_t location, std::size_t size) {
  Put16(at, identifier);
  Put16(at + 2, version);
  Put16(at + 6, 1);  // serial number
  Put16(at + 8, Crc16(at + 16, size - 16));
  Put16(at + 10, static_cast<unsigned>(size - 16));
  Put32(at + 12, location);
  unsigned sum = 0;
  // The checksum adds the tag's 16 bytes modulo 256 and leaves out its own at 4. It is taken after
  // the CRC and location are stored, because it covers them too.
  for (int i = 0; i < 16; ++i) {
    if (i != 4) sum += at[i];
  }
  at[4] = static_cast<std::uint8_t>(sum);
}

// Each descriptor takes a sector of its own and is tagged with `location` plus its index, so a
// copy elsewhere on the disc needs its own call with its own location. The descriptors in sectors
// 0 to 4 carry the sequence numbers 1 to 5.
void UdfVolumeDescriptorSequence::Write(std::uint8_t* first, std::uint32_t location, const UdfContext& context) const {
  const unsigned version = context.TagVersion();
  const Revision revision(context);
  const std::uint8_t entitySuffix[4] = {revision.bytes[0], revision.bytes[1], 4, 0};
  auto at = [first](std::uint32_t index) { return first + std::size_t{index} * kFsSector; };

  std::uint8_t* primary = at(0);
  Put32(primary + 16, 1);  // descriptor sequence number
  PutDstring(primary + 24, 32, label);
  Put16(primary + 56, 1);  // volume sequence number
  Put16(primary + 58, 1);  // maximum volume sequence number
  Put16(primary + 60, 2);  // interchange level
  Put16(primary + 62, 2);  // maximum interchange level
  Put32(primary + 64, 1);  // character set list
  Put32(primary + 68, 1);  // maximum character set list
  char setId[32];
  // timegm may normalise the std::tm it is given, so it works on a copy of the shared time.
  std::tm utc = context.time.utc;
  // The mask keeps the seconds to 32 bits and so to eight hex digits, even where long has 64 bits.
  // The set identifier thus starts with a value that varies with the recording time.
  std::snprintf(setId, sizeof setId, "%08lX%s", static_cast<unsigned long>(timegm(&utc)) & 0xFFFFFFFFul, "Corvala");
  PutDstring(primary + 72, 128, setId);
  PutCharspec(primary + 200);  // descriptor character set
  PutCharspec(primary + 264);  // explanatory character set
  PutRegid(primary + 344, "", nullptr, 0);
  UdfTime(primary + 376, context.time.utc);
  PutRegid(primary + 388, kImplementation, kImplementationSuffix, 2);
  FinishUdfTag(primary, kPrimaryVolume, version, location, 512);

  std::uint8_t* use = at(1);
  Put32(use + 16, 2);
  PutRegid(use + 20, "*UDF LV Info", entitySuffix, 4);
  PutCharspec(use + 52);
  PutDstring(use + 116, 128, label);
  PutRegid(use + 352, kImplementation, kImplementationSuffix, 2);
  FinishUdfTag(use, kImplementationUse, version, location + 1, 512);

  std::uint8_t* partition = at(2);
  Put32(partition + 16, 3);
  Put16(partition + 20, 1);  // allocated
  Put16(partition + 22, 0);  // partition number
  // The identifier follows the same switch as the tag version: NSR02 goes with version 2, NSR03
  // with 3.
  PutRegid(partition + 24, context.udf102 ? "+NSR02" : "+NSR03", nullptr, 0);
  Put32(partition + 184, 1);  // access type: read-only
  // An absolute volume sector. Block numbers in the file set, file entries and identifiers count
  // from here: with a start of 257, sector 300 is block 43.
  Put32(partition + 188, partitionStart);
  Put32(partition + 192, partitionLength);
  PutRegid(partition + 196, kImplementation, kImplementationSuffix, 2);
  FinishUdfTag(partition, kPartition, version, location + 2, 512);

  std::uint8_t* logical = at(3);
  Put32(logical + 16, 4);
  PutCharspec(logical + 20);
  PutDstring(logical + 84, 128, label);
  Put32(logical + 212, kFsSector);  // logical block size
  PutRegid(logical + 216, "*OSTA UDF Compliant", revision.bytes, 2);
  PutLongAd(logical + 248, kFsSector, fileSetBlock, 0);
  Put32(logical + 264, 6);  // map table length
  Put32(logical + 268, 1);  // one partition map
  PutRegid(logical + 272, kImplementation, kImplementationSuffix, 2);
  Put32(logical + 432, 2 * kFsSector);  // integrity sequence: two sectors
  Put32(logical + 436, integritySector);
  Put8(logical + 440, 1);  // type 1 partition map of 6 bytes
  Put8(logical + 441, 6);
  Put16(logical + 442, 1);  // volume sequence number
  Put16(logical + 444, 0);  // partition number
  // 440 fixed bytes and the 6-byte partition map; the size has to grow with the map table.
  FinishUdfTag(logical, kLogicalVolume, version, location + 3, 446);

  std::uint8_t* unallocated = at(4);
  Put32(unallocated + 16, 5);
  // The number of extents at 20 stays zero, so the descriptor ends after 24 bytes.
  FinishUdfTag(unallocated, kUnallocatedSpace, version, location + 4, 24);

  FinishUdfTag(at(5), kTerminating, version, location + 5, 512);
}

// Fills two sectors, the descriptor and its terminator, matching the two-sector extent that the
// logical volume descriptor gives.
void UdfLogicalVolumeIntegrity::Write(std::uint8_t* sector, std::uint32_t location, const UdfContext& context) const {
  UdfTime(sector + 16, context.time.utc);
  Put32(sector + 28, 1);  // closed
  Put64(sector + 40, nextUniqueId);
  Put32(sector + 72, 1);   // partitions
  // 32 bytes of identifier, two 4-byte counts and three 2-byte revisions make 46, and 88 + 46
  // gives the 134 bytes tagged below.
  Put32(sector + 76, 46);  // implementation use bytes
  Put32(sector + 80, 0);   // free space
  Put32(sector + 84, partitionLength);
  PutRegid(sector + 88, kImplementation, kImplementationSuffix, 2);
  Put32(sector + 120, fileCount);
  Put32(sector + 124, folderCount);
  Put16(sector + 128, context.Revision());  // minimum read
  Put16(sector + 130, context.Revision());  // minimum write
  Put16(sector + 132, context.Revision());  // maximum write
  FinishUdfTag(sector, kIntegrity, context.TagVersion(), location, 134);
  FinishUdfTag(sector + kFsSector, kTerminating, context.TagVersion(), location + 1, 512);
}

void UdfAnchor::Write(std::uint8_t* sector, std::uint32_t location, const UdfContext& context) const {
  // Each extent is given as 16 sectors, 32,768 bytes, although a sequence fills only six of them.
  Put32(sector + 16, 16 * kFsSector);
  Put32(sector + 20, mainSequence);
  Put32(sector + 24, 16 * kFsSector);
  Put32(sector + 28, reserveSequence);
  FinishUdfTag(sector, kAnchorPointer, context.TagVersion(), location, 512);
}

void UdfFileSetDescriptor::Write(std::uint8_t* block, std::uint32_t location, const UdfContext& context) const {
  const Revision revision(context);
  UdfTime(block + 16, context.time.utc);
  Put16(block + 28, 3);  // interchange level
  Put16(block + 30, 3);  // maximum interchange level
  Put32(block + 32, 1);  // character set list
  Put32(block + 36, 1);  // maximum character set list
  PutCharspec(block + 48);
  PutDstring(block + 112, 128, label);
  PutCharspec(block + 240);
  PutDstring(block + 304, 32, label);
  // A partition block, not a volume sector, as are both tag locations here.
  PutLongAd(block + 400, kFsSector, rootEntryBlock, 0);
  PutRegid(block + 416, "*OSTA UDF Compliant", revision.bytes, 2);
  FinishUdfTag(block, kFileSet, context.TagVersion(), location, 512);
  FinishUdfTag(block + kFsSector, kTerminating, context.TagVersion(), location + 1, 512);
}

// The extents have to fit behind the fixed part in one block: 176 + 234 * 8 = 2048, so at most
// 234. `bytes` is written as given and not summed from the extents, so the caller keeps the two in
// step.
void UdfFileEntry::Write(std::uint8_t* block, std::uint32_t location, const UdfContext& context) const {
  Put16(block + 16 + 4, 4);  // ICB strategy 4
  Put16(block + 16 + 8, 1);  // one entry
  Put8(block + 16 + 11, directory ? 4 : 5);
  Put16(block + 16 + 18, 0);  // short allocation descriptors
  Put32(block + 36, 0xFFFFFFFF);  // owner
  Put32(block + 40, 0xFFFFFFFF);  // group
  // Five bits each for others, group and owner: 0x14A5 sets read and execute in all three, 0x1084
  // only read.
  Put32(block + 44, directory ? 0x14A5 : 0x1084);  // permissions
  Put16(block + 48, links);
  Put64(block + 56, bytes);
  std::uint64_t recorded = 0;
  // Each extent is rounded up to whole blocks on its own: 5000 bytes count as 3.
  for (const UdfShortAd& extent : extents) recorded += (extent.bytes + kFsSector - 1) / kFsSector;
  Put64(block + 64, recorded);
  UdfTime(block + 72, context.time.utc);  // access
  UdfTime(block + 84, context.time.utc);  // modification
  UdfTime(block + 96, context.time.utc);  // attribute
  Put32(block + 108, 1);                  // checkpoint
  PutRegid(block + 128, kImplementation, kImplementationSuffix, 2);
  Put64(block + 160, uniqueId);
  Put32(block + 168, 0);  // extended attributes
  Put32(block + 172, static_cast<std::uint32_t>(extents.size() * 8));
  std::uint8_t* ad = block + kFixedBytes;
  for (const UdfShortAd& extent : extents) {
    // The top two bits of a short descriptor's length are the extent type, and 0 there means
    // recorded, so an extent must stay below 2^30 bytes.
    Put32(ad, extent.bytes);
    Put32(ad + 4, extent.block);
    ad += 8;
  }
  FinishUdfTag(block, kFileEntry, context.TagVersion(), location, kFixedBytes + extents.size() * 8);
}

void UdfFileIdentifier::Write(std::uint8_t* at, std::uint32_t location, const UdfContext& context) const {
  Put16(at + 16, 1);  // file version
  Put8(at + 18, characteristics);
  // The length counts the compression byte, so a name may have at most 254 characters. The parent
  // entry has length 0 and no compression byte.
  Put8(at + 19, name.empty() ? 0 : static_cast<unsigned>(name.size() + 1));
  PutLongAd(at + 20, kFsSector, entryBlock, uniqueId);
  Put16(at + 36, 0);  // implementation use length
  if (!name.empty()) {
    at[38] = 8;  // 8-bit compressed
    std::memcpy(at + 39, name.data(), name.size());
  }
  // Size() includes the padding to a multiple of four, so the CRC covers it too: a name of 6
  // characters takes 38 + 7 = 45, rounded up to 48.
  FinishUdfTag(at, kFileIdentifier, context.TagVersion(), location, Size());
}
