#pragma once
// The channel table Channels.dat and the identification of the station
// being received: from the CNI codes the decoder finds (packet 8/30
// formats 1 and 2, packet X/26, the VPS line) matched against the table,
// and, when no known CNI arrives, from the station word of the page
// headers. The result is the current channel id (reported with every
// decoder event) and the station name.
//
// Channels.dat (little-endian): "VXN CHANNELS.DAT" at 0; the version at 20
// (bits 16 and 24 set); the file size at 28; the name lengths 10 and 18 at
// 32 and 36; the record count at 40 (low 16 bits); the table's date at 44;
// "HDR.CHAN" at 64; from 96 records of 156 bytes: CNIs by source at 4, 6,
// 8, 10, the channel id at 12, the short name (10 bytes) at 22, the long
// name (18 bytes) at 32, both stored XORed with 0x6B and zero-padded (a
// full name has no terminator).
//
// One thread: the decoder's.

#include <cstddef>
#include <memory>

#include "libs/teletext/core/decoder_parts.h"

constexpr std::size_t kChannelsHeaderBytes = 96;
constexpr std::size_t kChannelRecordBytes = 156;
constexpr std::size_t kChannelShortName = 10;
constexpr std::size_t kChannelLongName = 18;
constexpr BYTE kChannelNameKey = 0x6B;

// One station of the table, names unscrambled.
struct SChannelRecord {
  WORD cni[4] = {};  // by source (kCni*); 0 none
  WORD channelId = 0;
  char shortName[kChannelShortName] = {};  // zero-padded, not terminated when full
  char longName[kChannelLongName] = {};
};

class CChannels : public IStationPart {
 public:
  CChannels();
  // Clears the state and frees the records.
  ~CChannels() override;
  CChannels(const CChannels&) = delete;
  CChannels& operator=(const CChannels&) = delete;

  // Loads `folder` + "Channels.dat" ("./" for a null or empty folder);
  // 0 at once when a table is loaded. A file that cannot be read, shorter
  // than 64 bytes, with another magic, other name lengths, version bits
  // 16 or 24 clear, a stored size other than its own, records that cannot
  // be allocated or no "HDR.CHAN" chunk: E_FAIL and no table. Version,
  // date and record count go to the outs that are given once the size
  // test has passed.
  HRESULT LoadChannels(const char* folder, DWORD* version, DWORD* date, WORD* count) override;
  // 1 without a table, else 0 after a 20 ms pause.
  virtual HRESULT ChannelSeekStart();
  // 0 after a 20 ms pause.
  virtual HRESULT ChannelSeekStop();
  // Between the two channel numberings; 255 outside them.
  virtual BYTE ConvertChannelNumber(bool forward, int number);
  // Hands the records to the caller and leaves no table: 0; E_FAIL when
  // there were none.
  virtual HRESULT TakeChannelTable(std::unique_ptr<SChannelRecord[]>& records, WORD& count);
  // The five-header window: 1 while counting, 0 when a CNI identified a
  // station during the last five of ten headers, else E_FAIL.
  virtual HRESULT HeaderTick();
  void ResetChannel(bool final) override;
  virtual void ClearChannelState();
  // The 40 data bytes of a page header: 0 when its station word named a
  // new station (asked only every tenth header without a CNI), else E_FAIL.
  HRESULT CheckHeader(const BYTE* row) override;
  // The station's name in the zeroed buffer: the matched record's long
  // name when shorter than `length`, else its short name cut to
  // `length` - 1; else the header name cut likewise; the channel id, 0
  // when no name is known.
  WORD GetStationName(char* buffer, int length) override;
  // The station word of a header row after three equal readings: 0 for a
  // new name, 1 for a null row, else E_FAIL.
  virtual HRESULT NameFromHeader(const BYTE* row);
  // A CNI of source 0-3: 1 accepted (or below 0x100 or a bad source:
  // nothing changed), 0 no change, E_FAIL without a table.
  virtual HRESULT UpdateCNI(int source, WORD value, int ignored);
  HRESULT AcceptCNI(int source, WORD value) override;
  // The first record (file order) matching a confirmed CNI: 0 when the
  // channel id changed, else E_FAIL.
  virtual HRESULT Channel_Update();

  WORD GetCNI(int source) const override;
  WORD GetChannelId() const override { return m_channelId; }
  WORD RecordCount() const { return m_recordCount; }
  const SChannelRecord* Records() const { return m_records.get(); }
  // The confirmed header name ("" for none).
  const char* HeaderName() const { return m_headerName; }

 private:
  struct SCniSource {
    WORD confirmed = 0;
    WORD candidate = 0;
    int repeats = 0;
  };

  WORD m_channelId = 0;
  SCniSource m_sources[4];
  bool m_searching = true;
  std::unique_ptr<SChannelRecord[]> m_records;
  WORD m_recordCount = 0;
  char m_headerCandidate[32] = {};
  char m_headerName[32] = {};
  WORD m_matchedRecord = 0;  // index + 1; 0 none
  int m_confirmationsLeft = 2;
  int m_headerCountdown = 1;
  WORD m_windowCni = 0;
};
