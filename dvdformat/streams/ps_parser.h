#pragma once
// Program-stream parser (ISO/IEC 11172-1 and 13818-1 with the DVD-Video
// private streams): packs, system headers and PES packets parsed into
// records, written back byte for byte from those records and printed as an
// indented listing through a caller's text sink.
//
// Parsed records point into the parsed bytes (payloads, header parts that
// have no fields of their own): the input must outlive Write.

#include <cstdint>
#include <memory>
#include <vector>

// The text sink of the dumps. Print writes one line at the current
// indentation; BeginGroup indents the following lines one level, EndGroup
// returns one level.
class CPsDumpSink {
 public:
  virtual ~CPsDumpSink() = default;
  virtual void Print(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
  virtual void BeginGroup() = 0;
  virtual void EndGroup() = 0;
};

// Base of the parsed elements.
class CPsElement {
 public:
  virtual ~CPsElement() = default;
  virtual int Reserved1() const { return 0; }
  virtual int Reserved2() const { return 0; }
  // Bytes consumed, or -1.
  virtual int Parse(const std::uint8_t* begin, const std::uint8_t* end) = 0;
  // Bytes written to out (the caller gives room for the parsed size).
  virtual int Write(std::uint8_t* out) const = 0;
  virtual int Dump(CPsDumpSink& sink) const = 0;
};

// One PES packet.
class CPsPacket : public CPsElement {
 public:
  int Parse(const std::uint8_t* begin, const std::uint8_t* end) override;
  int Write(std::uint8_t* out) const override;
  int Dump(CPsDumpSink& sink) const override;

  // "video<0>", "ac3<1>", "dvd_pci"... (see the dump).
  void StreamName(char* out, int size) const;
  bool HasPts() const { return (ptsDtsFlags & 2) != 0; }
  bool HasDts() const { return ptsDtsFlags == 3; }

  std::uint8_t streamId = 0;
  std::uint16_t packetLength = 0;
  bool mpeg2 = false;
  // MPEG-2 flag bytes.
  std::uint8_t markerBits = 2;
  std::uint8_t scramblingControl = 0;
  std::uint8_t priority = 0;
  std::uint8_t dataAlignment = 0;
  std::uint8_t copyright = 0;
  std::uint8_t originalOrCopy = 0;
  std::uint8_t ptsDtsFlags = 0;
  std::uint8_t escrFlag = 0;
  std::uint8_t esRateFlag = 0;
  std::uint8_t trickModeFlag = 0;
  std::uint8_t additionalCopyInfoFlag = 0;
  std::uint8_t crcFlag = 0;
  std::uint8_t extensionFlag = 0;
  std::uint8_t headerDataLength = 0;
  std::uint64_t pts = 0;
  std::uint64_t dts = 0;
  // Bit 32 of the time stamps, kept apart as well as inside pts/dts.
  std::uint8_t ptsBit32 = 0;
  std::uint8_t dtsBit32 = 0;
  // The 4-bit prefixes found before the time stamps (0010, 0011, 0001).
  std::uint8_t ptsPrefix = 0;
  std::uint8_t dtsPrefix = 0;
  std::uint64_t escr = 0;  // 27 MHz
  std::uint32_t esRate = 0;
  std::uint8_t trickMode = 0;
  std::uint8_t additionalCopyInfo = 0;
  std::uint16_t previousCrc = 0;
  std::uint8_t extensionFlags = 0;
  bool hasPstd = false;
  std::uint8_t pstdScale = 0;
  std::uint16_t pstdSize = 0x4000;
  int stuffing = 0;
  // MPEG-1: the 0F byte that closes a header without time stamps.
  bool mpeg1NoTimeByte = false;
  std::uint8_t substreamId = 0;
  bool hasSubstream = false;
  // DVD audio sub-header (LPCM: all; AC-3: frame headers and pointer).
  int subHeaderKind = 0;  // 0 none, 1 AC-3, 2 LPCM
  std::uint8_t frameHeaders = 0;
  std::uint16_t firstAccessUnit = 0;
  std::uint8_t emphasisByte = 0;
  std::uint8_t formatByte = 0;
  std::uint8_t dynamicRange = 0;

  const std::uint8_t* payload = nullptr;
  int payloadLength = 0;

 private:
  // Header parts kept as bytes: the extension's private data, pack header
  // field, sequence counter and second extension, and header bytes after
  // the stuffing.
  const std::uint8_t* extensionBody_ = nullptr;
  int extensionBodyLength_ = 0;
  int pstdOffsetInExtension_ = -1;
  const std::uint8_t* headerTail_ = nullptr;
  int headerTailLength_ = 0;
};

class CPsPackHeader : public CPsElement {
 public:
  int Parse(const std::uint8_t* begin, const std::uint8_t* end) override;
  int Write(std::uint8_t* out) const override;
  int Dump(CPsDumpSink& sink) const override;  // the field lines only

  std::uint64_t scr = 0;  // 27 MHz for MPEG-2, the 33-bit base for MPEG-1
  std::uint64_t scrBase = 0;
  std::uint32_t scrExtension = 0;
  std::uint32_t muxRate = 0;
  int stuffingLength = 0;
  bool mpeg2 = false;
  // Offset of the first packet after pack and system header.
  int payloadOffset = 0;
  std::uint8_t reservedBits = 0x1F;
};

class CPsStdEntry : public CPsElement {
 public:
  int Parse(const std::uint8_t* begin, const std::uint8_t* end) override;
  int Write(std::uint8_t* out) const override;
  int Dump(CPsDumpSink& sink) const override;

  std::uint8_t streamId = 0;
  std::uint8_t boundScale = 0;
  std::uint16_t sizeBound = 0;
  std::uint8_t markerBits = 3;
};

class CPsSystemHeader : public CPsElement {
 public:
  int Parse(const std::uint8_t* begin, const std::uint8_t* end) override;
  int Write(std::uint8_t* out) const override;
  int Dump(CPsDumpSink& sink) const override;

  std::uint16_t headerLength = 0;
  std::uint32_t rateBound = 0;
  std::uint8_t audioBound = 0;
  std::uint8_t fixedFlag = 0;
  std::uint8_t cspsFlag = 0;
  std::uint8_t audioLock = 0;
  std::uint8_t videoLock = 0;
  std::uint8_t markerBit = 1;
  std::uint8_t videoBound = 0;
  std::uint8_t packetRateRestriction = 0;
  std::uint8_t reserved = 0x7F;
  std::vector<std::unique_ptr<CPsStdEntry>> entries;

 private:
  const std::uint8_t* tail_ = nullptr;  // header bytes after the entries
  int tailLength_ = 0;
};

// One pack: its header, an optional system header and its packets.
class CPsDump {
 public:
  int Parse(const std::uint8_t* begin, const std::uint8_t* end);
  int Write(std::uint8_t* out) const;
  int Dump(CPsDumpSink& sink, int index) const;

  CPsPackHeader packHeader;
  std::unique_ptr<CPsSystemHeader> systemHeader;
  std::vector<std::unique_ptr<CPsPacket>> packets;
};

// Parses and prints one pack; bytes of the pack, or -1 after printing
// "pack: invalid" ("pack[%d]: invalid" with an index of 0 or more).
int PsDumpPack(const std::uint8_t* begin, const std::uint8_t* end, CPsDumpSink& sink, int index);
// Prints the next element that parses (pack header, system header or
// packet) after the line "invalid size:%d" when bytes were skipped; returns
// the offset after it, or where the walk stopped.
int PsDumpNext(const std::uint8_t* begin, const std::uint8_t* end, CPsDumpSink& sink, int index);
