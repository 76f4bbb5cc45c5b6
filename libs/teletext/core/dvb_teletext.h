#pragma once
// DVB teletext input: demultiplexes a transport stream (188-byte packets)
// by PID, reassembles PES packets and PSI sections, reads the programme
// association and programme map tables to find the teletext PID of the
// selected programme, and hands every complete teletext PES packet to
// PESComplete, which the owner overrides (the library's engine hands it
// to CVBIDecode::DecodePES; a null packet means "the channel changed").
//
// No locking: one thread feeds the decoder.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/win/types.h"

class CDVBTeletextDecoder {
 public:
  static constexpr std::size_t kTsPacketBytes = 188;
  static constexpr std::size_t kMaxPids = 256;
  static constexpr std::size_t kMaxPrograms = 128;
  static constexpr std::size_t kCollectBytes = 65536;
  static constexpr DWORD kNullPid = 0x1FFF;
  // Sections given with a PID above this are dispatched by their table id.
  static constexpr DWORD kLastRealPid = 0x2000;

  CDVBTeletextDecoder();
  // Resets everything and frees the buffers.
  virtual ~CDVBTeletextDecoder();
  CDVBTeletextDecoder(const CDVBTeletextDecoder&) = delete;
  CDVBTeletextDecoder& operator=(const CDVBTeletextDecoder&) = delete;

  // A complete (or, after lost packets, incomplete) teletext PES packet,
  // or null when the selected programme changed. E_NOTIMPL here.
  virtual HRESULT PESComplete(const BYTE* pes, std::size_t length);
  // Service description and event information tables: E_NOTIMPL here; a
  // derived decoder may read them.
  virtual HRESULT ParseSDT(const BYTE* section, std::size_t length);
  virtual HRESULT ParseEIT(const BYTE* section, std::size_t length);

  // Index above 0: that PID entry's collection and flags are cleared (PID,
  // counter and buffer stay). 0: every entry and the programme table are
  // freed. 0.
  virtual HRESULT ResetStream(WORD index);
  // Network information table: E_FAIL for 13 bytes or less or another
  // table id; read and changes nothing otherwise.
  virtual HRESULT ParseNIT(const BYTE* section, std::size_t length);
  // Programme association table: the PMT PIDs of at most 128 programmes,
  // in order. 0; E_FAIL for a section too short for its header.
  virtual HRESULT ParsePAT(const BYTE* section, std::size_t length);
  // Programme map table on a PID the PAT lists: when it is the selected
  // programme's, the last stream of type 6 carrying a stream identifier
  // descriptor with component tag 3 becomes the teletext PID. 0; E_FAIL
  // for a PID not listed or a section longer than the data.
  virtual HRESULT ParsePMT(DWORD pid, const BYTE* section, std::size_t length);
  virtual HRESULT ResetAll();
  // One transport stream packet: 0, E_FAIL for a damaged or overlong one.
  virtual HRESULT DecodeTS(const BYTE* packet, std::size_t length);
  // A PES packet or a section on `pid`: the hand-over's result for a PES
  // on the teletext PID, E_FAIL for a PES on another PID, the table
  // parser's result for a section; 1 for null or empty data.
  virtual HRESULT DecodePS(const BYTE* data, std::size_t length, DWORD pid);
  // A section to its table's parser: by PID up to 0x2000, by table id
  // above. E_FAIL for tables not read here.
  virtual HRESULT DispatchSection(const BYTE* section, std::size_t length, DWORD pid);
  // Selects the programme by its PMT PID; a new one forgets the teletext
  // PID and hands over a null packet (the decoder's channel resets). 0.
  virtual HRESULT SetPID(DWORD pmtPid);

  // State, for the owner's diagnostics and the tests.
  DWORD TeletextPid() const { return m_teletextPid; }
  DWORD SelectedPmtPid() const { return m_selectedPmtPid; }
  std::size_t PidCount() const { return m_pidCount; }
  std::size_t ProgramCount() const { return m_programCount; }
  DWORD ProgramPmtPid(std::size_t index) const { return index < m_programCount ? m_programs[index] : 0; }

 private:
  struct SPidEntry {
    DWORD pid = 0;
    DWORD lastCounter = 0;
    DWORD collected = 0;
    DWORD expected = 0;  // PES_packet_length of the PES being collected; 0 none
    bool carriesPes = false;
    bool carriesSections = false;
    std::unique_ptr<BYTE[]> buffer;
  };

  SPidEntry* FindEntry(DWORD pid);
  static void ClearEntry(SPidEntry& entry);
  // Appends to the entry's buffer; false (the entry cleared) past 65,536.
  bool Append(SPidEntry& entry, const BYTE* data, std::size_t count);
  // Hands the collected PES over and clears the entry.
  void HandOver(SPidEntry& entry);

  std::unique_ptr<DWORD[]> m_programs;
  std::size_t m_programCount = 0;
  DWORD m_selectedPmtPid = 0;
  DWORD m_teletextPid = 0;
  std::size_t m_pidCount = 0;
  SPidEntry m_entries[kMaxPids];
};
