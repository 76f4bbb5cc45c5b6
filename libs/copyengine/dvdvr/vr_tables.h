#pragma once
// The tables of the DVD-VR manager file VR_MANGR.IFO. Fixed-size records are
// held as the file's bytes (big-endian) with accessors for the fields the
// system reads or changes, so every kept byte goes back out as it came in.
// Each table reads itself at an address of the file (every count and offset
// checked against the file's size), answers its size and appends itself.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "libs/copyengine/dvdvr/vr_bytes.h"

using VrText = std::array<std::uint8_t, 128>;  // primary 64 bytes, secondary 64 bytes

// The 512-byte header and the playlist search table that follows it.
struct VrPlaylistSearchTable {
  std::array<std::uint8_t, 8> head{};
  std::vector<std::array<std::uint8_t, 146>> entries;

  static constexpr std::size_t kEntrySize = 146;
  // The count byte; 0xFF, like 0, means that the disc has no playlists.
  int Count() const { return head[3]; }
  int PlaylistCount() const { return Count() == 0xFF ? 0 : Count(); }
  std::size_t Size() const { return 8 + kEntrySize * entries.size(); }
  bool Read(const std::uint8_t* file, std::size_t size, std::size_t at);
  void Write(VrBytes& out) const;
};

struct VrVobRecord {
  VrBytes general;                       // 23 bytes and the optional 12- and 16-byte blocks
  std::array<std::uint8_t, 10> mapHead{};  // 0: time entries T, 2: VOBU entries U, 6: start address
  VrBytes timeEntries;                   // 7 bytes each
  VrBytes vobuEntries;                   // 3 bytes each

  std::uint16_t TypeWord() const { return VrGet16(general.data()); }
  int StreamNumber() const { return general[8]; }
  void SetStreamNumber(int n) { general[8] = static_cast<std::uint8_t>(n); }
  std::uint32_t StartTime() const { return VrGet32(general.data() + 9); }
  std::uint32_t EndTime() const { return VrGet32(general.data() + 15); }
  std::uint32_t StartAddress() const { return VrGet32(mapHead.data() + 6); }
  void SetStartAddress(std::uint32_t a) { VrPut32(mapHead.data() + 6, a); }
  std::uint64_t SectorCount() const;
  std::size_t Size() const { return general.size() + mapHead.size() + timeEntries.size() + vobuEntries.size(); }
  bool Read(VrReader& in);
  void Write(VrBytes& out) const;
};

struct VrMovieFileTable {
  std::array<std::uint8_t, 8> head{};  // 2: file information count, 3: stream entries, 4: end address
  std::vector<std::array<std::uint8_t, 60>> streams;
  bool hasFileInfo = false;
  std::vector<VrVobRecord> vobs;

  std::size_t FileInfoSize() const;
  std::size_t Size() const { return 8 + 60 * streams.size() + FileInfoSize(); }
  // The offsets of the VOB records follow from the records' sizes.
  std::uint32_t FirstVobOffset() const { return static_cast<std::uint32_t>(8 + 60 * streams.size() + 2 + 4 * vobs.size()); }
  bool Read(const std::uint8_t* file, std::size_t size, std::size_t at);
  void Write(VrBytes& out) const;
};

struct VrStillGroup {
  std::array<std::uint8_t, 18> general{};  // 0: picture count, 1: stream entry, 12: start address
  std::vector<VrBytes> pictures;          // each picture entry as in the file (2, 5, 6 or 9 bytes)

  static std::size_t PictureEntrySize(std::uint8_t type);
  static std::uint64_t PictureSectors(const VrBytes& picture);
  int PictureCount() const { return static_cast<int>(pictures.size()); }
  int StreamNumber() const { return general[1]; }
  void SetStreamNumber(int n) { general[1] = static_cast<std::uint8_t>(n); }
  std::uint32_t StartAddress() const { return VrGet32(general.data() + 12); }
  void SetStartAddress(std::uint32_t a) { VrPut32(general.data() + 12, a); }
  std::uint64_t SectorCount() const;
  std::size_t Size() const;
  bool Read(VrReader& in);
  void Write(VrBytes& out) const;
};

struct VrAudioRecord {
  std::array<std::uint8_t, 6> head{};  // 0: entry count q
  VrBytes entries;                      // 5 bytes each
  std::size_t Size() const { return head.size() + entries.size(); }
};

struct VrStillFileTable {
  std::array<std::uint8_t, 8> head{};  // 0: still info, 1: audio info, 2: stream entries, 3: attribute words, 4: end
  std::vector<std::array<std::uint8_t, 54>> streams;
  bool hasStillInfo = false;
  std::vector<VrStillGroup> groups;
  std::vector<std::uint16_t> audioAttributes;
  bool hasAudioInfo = false;
  std::vector<VrAudioRecord> audio;

  std::size_t StillInfoSize() const;
  std::size_t AudioInfoSize() const;
  std::size_t Size() const {
    return 8 + 54 * streams.size() + StillInfoSize() + 2 * audioAttributes.size() + AudioInfoSize();
  }
  bool Read(const std::uint8_t* file, std::size_t size, std::size_t at);
  void Write(VrBytes& out) const;
};

// One entry point: the type byte, a 6-byte value (a movie cell's time or a
// still cell's picture number in its first byte) and a text, written only for
// a type byte of 0x40 and above.
struct VrEntryPoint {
  std::uint8_t type = 0;
  std::array<std::uint8_t, 6> value{};
  VrText text{};
};

struct VrCell {
  VrBytes record;  // 18 bytes for a movie cell, 8 for a still cell
  std::vector<VrEntryPoint> entries;

  int Type() const { return record[1]; }
  // Cells of type 0x40 and above are neither movie nor still cells; they are
  // read and written with the still layout so that their size is known.
  bool IsStill() const { return Type() >= 0x20; }
  int Number() const { return VrGet16(record.data() + 2); }
  void SetNumber(int n) { VrPut16(record.data() + 2, static_cast<std::uint32_t>(n)); }
  // The start and end fields: times of a movie cell, picture numbers of a still cell.
  std::uint32_t StartField() const { return IsStill() ? record[6] : VrGet32(record.data() + 6); }
  std::uint32_t EndField() const { return IsStill() ? record[7] : VrGet32(record.data() + 12); }
  std::uint32_t EntryValue(const VrEntryPoint& e) const { return IsStill() ? e.value[0] : VrGet32(e.value.data()); }
  std::size_t EntrySize(const VrEntryPoint& e) const { return (IsStill() ? 2 : 7) + (e.type >= 0x40 ? 128 : 0); }
  std::size_t Size() const;
  bool Read(VrReader& in);
  void Write(VrBytes& out) const;
};

struct VrProgramChain {
  std::array<std::uint8_t, 4> head{};  // 1: program count, 2: cell count
  std::vector<std::array<std::uint8_t, 142>> programs;
  std::vector<VrCell> cells;

  static int ProgramCells(const std::array<std::uint8_t, 142>& p) { return VrGet16(p.data() + 2); }
  static void SetProgramCells(std::array<std::uint8_t, 142>& p, int n) { VrPut16(p.data() + 2, static_cast<std::uint32_t>(n)); }
  std::size_t Size() const;
  bool Read(const std::uint8_t* file, std::size_t size, std::size_t at);
  void Write(VrBytes& out) const;
};

struct VrPlaylistTable {
  std::array<std::uint8_t, 6> head{};  // 1: count (written from the search table), 2: end address
  std::vector<VrProgramChain> chains;

  std::size_t Size() const;
  bool Read(const std::uint8_t* file, std::size_t size, std::size_t at, int count);
  void Write(VrBytes& out) const;
};

struct VrTextTable {
  std::array<std::uint8_t, 8> head{};  // 2: text count, 4: end address (kept as read)
  std::vector<std::array<std::uint8_t, 4>> pointers;
  std::vector<VrBytes> texts;  // each the run of items its pointer names

  std::size_t Size() const;
  bool Read(const std::uint8_t* file, std::size_t size, std::size_t at);
  void Write(VrBytes& out) const;
};

struct VrMakerEntry {
  std::array<std::uint8_t, 32> name{};
  std::array<std::uint8_t, 5> dateTime{};
  VrBytes data;
};

struct VrManufacturerTable {
  std::array<std::uint8_t, 38> head{};  // 0: entry count, 2: end address, 6: name
  std::vector<VrMakerEntry> entries;

  std::size_t Size() const;
  bool Read(const std::uint8_t* file, std::size_t size, std::size_t at);
  void Write(VrBytes& out) const;
};

// The 40-bit date-time of the manufacturer table: year (14 bits), month (4),
// day (5), hour (5), minute (6) and second (6), from the top bit down.
std::array<std::uint8_t, 5> VrPackDateTime(int year, int month, int day, int hour, int minute, int second);
