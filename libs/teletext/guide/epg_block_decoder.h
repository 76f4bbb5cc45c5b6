#pragma once
// The guide block decoder: the rows of the guide page (1DF), laid out in
// the page format "clean" of ETS 300 708 (every row starts with a Hamming
// 8/4 block pointer; blocks begin with a separator and a four-nibble
// structure header giving application id and size), become the blocks of
// the teletext programme guide of ETS 300 707. Three kinds are decoded:
// the bundle inventory (tBI), the application information (tAI with its
// networks) and the programme information (tPI). Every record goes to one
// callback, which in the library is the guide database.
//
// The VBI decoder (core CVBIDecode) reaches the decoder through its guide
// sink: every row of the guide page (`PutRow`), every packet 8/30 block
// (`Notify`, code 0x180) and the station's channel id (`SetIdentifier`).
// Two assembly streams (0 and 1) are kept apart. The rows come on the
// thread that decodes teletext; `SetCallback` (arming the decoder when the
// guide opens) and `Reset` may come from another thread while they flow:
// those four entries and `SetIdentifier` hold the decoder's lock, the
// callback is called under it (it must not call the decoder back).
//
// Results: 0 done, E_FAIL a failure, 1 nothing to do, as each operation
// says.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "idl/teletext.h"
#include "libs/teletext/core/decoder_parts.h"
#include "libs/teletext/guide/epg_records.h"
#include "platform/win/types.h"

// The decoder's callback: record code, identifier (the station's channel
// id), 0, the record's address, and a value (100 for records, the length
// for a serialised record).
using EPGDecoderCallback = HRESULT (*)(DWORD code, DWORD identifier, DWORD zero, std::uintptr_t record,
                                       DWORD value);

// The header of a block: the structure header (application id and size in
// nibbles after its four) and the first bytes of the block.
struct tEPGBlockHeader {
  BYTE applicationId;  // 5 bits
  WORD size;           // 11 bits
  BYTE checksum;
  WORD blockLength;    // 10 bits: the coded part is blockLength + 2 bytes
  BYTE blockType;      // 6 bits
  BYTE lengthHigh;     // the two high bits of the block length again
  BYTE flag1;
  BYTE flag2;
};

// The bundle inventory as notified (code 0x100).
struct tBI {
  BYTE checksum;
  BYTE count;
  WORD* entries;  // `count` entries, owned by the decoder
};

constexpr BYTE kEpgSeparator = 0xA1;  // the Hamming code word of 12
constexpr BYTE kEpgFiller = 0x5E;     // the Hamming code word of 3
constexpr std::size_t kEpgSendBufferBytes = 8192;
constexpr DWORD kEpgRecordValue = 100;  // the fifth value of every record notice

class CEPGBlockDecoder : public IGuideSink {
 public:
  // The state of one assembly stream.
  struct SStream {
    bool collecting = false;  // a block is being filled
    BYTE phase = 0;           // 0 idle, 1 searching a separator, 2-5 header nibbles
    WORD expected = 0;        // block length in raw bytes (nibbles), 0 none
    WORD filled = 0;
    std::vector<BYTE> block;  // the raw bytes of the block, header first
    std::array<BYTE, 4> header{};
    CAIRecord ai;
    tBI bi{};
    std::vector<WORD> biEntries;
    CPIRecord pi;
  };

  CEPGBlockDecoder();
  ~CEPGBlockDecoder() override;
  CEPGBlockDecoder(const CEPGBlockDecoder&) = delete;
  CEPGBlockDecoder& operator=(const CEPGBlockDecoder&) = delete;

  // Empties both streams (records and block buffers) and releases the
  // page buffer; rows are refused until `SetCallback` again.
  virtual HRESULT Reset();
  // Stores the callback and the user value (the engine's window; stored
  // only), allocates and clears the 1,000-byte page buffer. 0.
  virtual HRESULT SetCallback(EPGDecoderCallback callback, std::uintptr_t user);
  // Adds the 84-byte network and its texts (the name when its length is
  // not 0, the optional text) to `offset`, copying them into `buffer` when
  // one is given and they fit in its `size` (else E_FAIL). 0.
  virtual HRESULT SerialiseNetwork(const tAINetwork* network, BYTE* buffer, std::size_t size, std::size_t& offset);
  // The same for the 100-byte application information and its service
  // name (name length + 1 bytes). 1 without a record.
  virtual HRESULT SerialiseAI(const tAI* ai, BYTE* buffer, std::size_t size, std::size_t& offset);
  // One flat programme record to the callback (code 0x23035F61, its
  // length): the 88-byte form, then title, short and long information as
  // length + 1 bytes each when the length is not 0 (a missing text as "*"
  // and zeros). The callback's result; 1 without record or callback.
  virtual HRESULT SendPI(const tPI* pi);
  HRESULT SetIdentifier(WORD identifier) override;
  // The data nibble of a Hamming 8/4 byte, 0xFF for two bit errors.
  virtual BYTE Hamming84(BYTE byte) const;
  // The process-wide busy flag: E_FAIL while set, else 0.
  virtual HRESULT IsBusy();
  // With `test`: E_FAIL while the flag is set, else 0. Without: stores
  // `value`; E_FAIL when it is not 0, else 0.
  virtual HRESULT Lock(BYTE value, bool test);
  // `length` characters of `source` without parity bits, with the German
  // national characters as code page 1252, into a new string; with
  // `remaining` below `length` nothing (1, `out` empty).
  virtual HRESULT ConvertText(std::unique_ptr<char[]>& out, const BYTE* source, std::size_t length,
                              std::ptrdiff_t remaining);
  // Releases a stream's records. ReleaseAI answers 1 when there was no
  // network table.
  virtual HRESULT ReleaseAI(SStream& stream);
  virtual HRESULT ReleaseBI(SStream& stream);
  virtual HRESULT ReleasePI(SStream& stream);
  // The structure header of `count` raw bytes: application id and size
  // from the first four; with `header`, also the next twelve (checksum,
  // block length, type, flags). E_FAIL for a Hamming error or too few
  // bytes.
  virtual HRESULT DecodeBlockHeader(const BYTE* raw, std::size_t count, tEPGBlockHeader* header,
                                    BYTE* applicationId, WORD* size) const;
  // The negated sum of all nibbles of `count` bytes (its low byte).
  virtual BYTE Checksum(const BYTE* bytes, std::size_t count) const;
  virtual HRESULT DecodeBI(SStream& stream);
  virtual HRESULT DecodePI(SStream& stream, const tEPGBlockHeader& header);
  virtual HRESULT DecodeAI(SStream& stream, const tEPGBlockHeader& header);
  // Block types 4 and 5 are refused.
  virtual HRESULT DecodeType4(SStream& stream);
  virtual HRESULT DecodeType5(SStream& stream);
  // 1 for a null record or without callback; else the callback's result
  // for (code, identifier, 0, record, 100).
  HRESULT Notify(DWORD code, const void* record) override;
  // One row (packet) of the guide page with the page's subcode.
  HRESULT PutRow(const BYTE* data, int magazine, int page, int row, int subcode) override;
  // Walks rows 1 to `rows` of a page for the blocks of `stream`; the
  // blocks found are dispatched. Always E_FAIL (its effect is the blocks).
  virtual HRESULT AssemblePage(const BYTE* page, int stream, int rows);
  virtual HRESULT DispatchBlock(SStream& stream);

  // For tests and the engine.
  bool RowsReceived() const { return m_rowsReceived; }
  bool AIReceived() const { return m_aiReceived; }
  WORD Identifier() const { return m_identifier; }
  const SStream& Stream(int index) const { return m_streams[static_cast<std::size_t>(index)]; }

 private:
  // Notify's work, for the decoder's own records (the lock is held).
  HRESULT NotifyLocked(DWORD code, const void* record);
  void ReleaseBlock(SStream& stream);
  // The coded part of a complete block as bytes (low nibble first): false
  // on a Hamming error, a short block or a checksum mismatch.
  bool DecodeCodedPart(const SStream& stream, const tEPGBlockHeader& header, std::vector<BYTE>& bytes) const;

  // Held by the entries from the feeding thread and by arming and reset.
  std::mutex m_feedMutex;
  std::array<SStream, 2> m_streams;
  std::vector<BYTE> m_page;  // 25 rows of 40 bytes once armed
  std::vector<BYTE> m_sendBuffer;
  std::vector<BYTE> m_coded;  // the coded part of the block being decoded (kept between blocks)
  EPGDecoderCallback m_callback = nullptr;
  std::uintptr_t m_user = 0;
  WORD m_identifier = 0;
  bool m_rowsReceived = false;
  bool m_aiReceived = false;
  // The page being received: its header's stream and row count.
  bool m_firstHeader = true;
  int m_pageStream = 0;
  int m_pageRows = 0;
  int m_rowCounter = 0;
};
