#pragma once
// The VBI decoder: takes raw VBI lines, DVB teletext PES packets, single
// DVB data units and pre-sliced 43-byte records, assembles one page per
// magazine from the teletext packets, reads VPS, packet X/26 and packet
// 8/30 for the station identification, hands the guide page and 8/30 to
// the guide sink, and reports through one event callback (idl/teletext.h).
//
// Calling order: Init (with the callback) once, Decode per buffer on the
// thread that delivers the data, ChannelChanged on every tuning, GetStatus
// at any time on that thread, Done at the end (the destructor runs it).
// The decoder takes no lock: one thread decodes at a time. A second raw
// line decode arriving while one runs on this decoder returns 0 at once.
//
// The station part, the clock and the guide sink are the host's; they
// must outlive the decoder.

#include <atomic>
#include <cstddef>
#include <memory>

#include "idl/teletext.h"
#include "libs/teletext/core/decoder_parts.h"

// Buffer kinds of Decode and DecodeData.
constexpr BYTE kVbiKindRawLines = 0x00;
constexpr BYTE kVbiKindDataUnit = 0x80;     // Decode: a PES packet; DecodeData: one data unit
constexpr BYTE kVbiKindGuideRecord = 0xC0;  // DecodeData: one pre-decoded guide packet

constexpr std::size_t kDataUnitBytes = 46;
constexpr std::size_t kSlicedRecordBytes = 43;
constexpr std::size_t kPacketBytes = 42;

class CVBIDecode {
 public:
  CVBIDecode(IStationPart& station, IClockPart& clock, IGuideSink& guide);
  virtual ~CVBIDecode();
  CVBIDecode(const CVBIDecode&) = delete;
  CVBIDecode& operator=(const CVBIDecode&) = delete;

  // ---- life ----
  // Stores the callback, starts the clock, allocates the eight page
  // buffers and the 8/30 block and loads Channels.dat from the folder of
  // the module holding this code. 0; 1 when a buffer cannot be allocated
  // (the decoder stays uninitialised). A second Init does nothing.
  virtual HRESULT Init(VBIDATA_EVENT_CALLBACK callback);
  // Stops the clock and frees the buffers. 0.
  virtual HRESULT Done();
  // Raises the reset event, aborts a clock search and clears the pages.
  virtual HRESULT ResetDecoder();
  // A channel change: the next buffers are ignored (4 of them, none when
  // final) and the one after starts with ResetDecoder. 0.
  virtual HRESULT ChannelChanged(bool final);
  // The station record: the last one sent, with the station part's CNIs
  // and channel id and the seen flags. E_INVALIDARG for null.
  virtual HRESULT GetStatus(tVTS_TSP_STATION* record);

  // ---- intake (vbi_intake.cpp) ----
  // Kind 0x80: a PES packet; any other kind: Decode_VBI.
  virtual HRESULT Decode(const BYTE* buffer, std::size_t size, BYTE kind);
  // Recognises the shape of a buffer: a PES packet, raw lines of the
  // clock's format, sliced records, or a shape guessed from the size.
  virtual HRESULT Decode_VBI(const BYTE* buffer, std::size_t size);
  // Kind 0xC0: one guide record of 46 bytes; kind 0x80: one data unit of
  // `size` bytes; else raw lines (`count` lines of `size` samples).
  virtual HRESULT DecodeData(const BYTE* buffer, WORD count, std::size_t size, BYTE kind);
  // A DVB teletext PES packet: 0, 1 for an empty one, E_FAIL for one too
  // short for its header.
  virtual HRESULT DecodePES(const BYTE* buffer, std::size_t size);
  // Whole 43-byte records: a first byte of 0 skips the record; a record
  // whose bytes after the 13 VPS bytes are all zero carries VPS, any
  // other a teletext packet. 0.
  virtual HRESULT DecodeSlicedRecords(const BYTE* buffer, std::size_t size);
  // Raw lines through the clock's slicer, else tried as VPS.
  virtual HRESULT DecodeLines(const BYTE* buffer, WORD lines, std::size_t bytesPerLine);
  // A raw VPS line of `length` samples: 0 found, 1 not VPS.
  virtual HRESULT DecodeVPSLine(const BYTE* line, std::size_t length, int index);
  // VPS bytes with data[n] = VPS byte n + 2 (data[1] .. data[12] read).
  virtual HRESULT ProcessVPSData(const BYTE* data, int index);

  // ---- packets ----
  // One teletext packet (2 address bytes, 40 data bytes): 0 when a row
  // was stored or a packet 8/30 handled, 1 otherwise.
  virtual HRESULT DecodePacket(const BYTE* packet);
  // Fills the 8/30 block and hands it to the guide: 0; E_FAIL for a
  // designation other than 0 and 2 or before Init.
  virtual HRESULT DecodePacket830(const BYTE* packet);
  // A CNI to the station part: 1 when refused or a new station was named
  // (the station record then goes out), else 0.
  virtual HRESULT ReportCNI(int source, WORD value);
  // Raises the station event with the station record. E_FAIL when no
  // station name is known.
  virtual HRESULT SendStationRecord();
  // The callback's result, E_FAIL without callback.
  virtual HRESULT SendEvent(DWORD eventId, std::uintptr_t first, std::uintptr_t second, LONG third);
  // Zeroes the page data of the eight magazines, closes their open pages
  // and clears the teletext-seen and guide-page-seen flags.
  virtual void ClearPageBuffers();
  // Blanks a page number (three digits, hexadecimal unless `decimalOnly`,
  // or "TOP") at `column` of a 40-byte row, and a "P" before it that
  // follows a space or control character.
  virtual HRESULT BlankPageNumber(BYTE* row, BYTE column, bool decimalOnly);
  // Trace only.
  virtual HRESULT ReportError(WORD code, const char* text);

  // The magazine record of magazine 1-8 (for tests and the frame's
  // diagnostics); none outside 1-8.
  const tTextpage* MagazineRecord(int magazine) const;
  bool IsInitialized() const { return m_bInitialized; }

 private:
  // One VPS or teletext byte at a 16.16 position, least significant bit
  // first; false when a sample lies past the line.
  bool SliceByte(const BYTE* line, std::size_t length, DWORD& position, int offset, BYTE& byte) const;
  HRESULT DecodeDataUnit(const BYTE* unit, std::size_t size);
  HRESULT DecodeRawLines(const BYTE* buffer, WORD lines, std::size_t samples);

  IStationPart& m_station;
  IClockPart& m_clock;
  IGuideSink& m_guide;
  VBIDATA_EVENT_CALLBACK m_callback = nullptr;

  std::unique_ptr<tPacket830Block> m_block830;
  tTextpage m_pages[8];
  std::unique_ptr<BYTE[]> m_pageBuffers[8];
  int m_lastRow[8];

  bool m_bTeletextSeen = false;
  bool m_bVpsSeen = false;
  bool m_bGuidePageSeen = false;
  DWORD m_guideSelector = 0x1DF;  // page byte in bits 0-7, magazine in bits 8-11
  DWORD m_settle = 0;
  bool m_bInitialized = false;
  tVTS_TSP_STATION m_stationRecord{};
  // Set around a raw line decode; a second call meanwhile is dropped.
  std::atomic<bool> m_busy{false};
};
