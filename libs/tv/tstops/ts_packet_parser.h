#pragma once
// Splits a transport stream into its 188-byte packets and hands the
// payloads of the chosen packet identifiers to one PES handler each, which
// re-packs them as program-stream packs (pes_handler.h). The handlers share
// the parser's output clock, time offset, stream counters and the flag
// that the system header went out; the filter supplies the two output
// operations.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/win/types.h"

class CPesHandler;

class CTsPacketParser {
 public:
  static constexpr std::size_t kMaxPids = 16;
  static constexpr std::size_t kPacketSize = 188;
  static constexpr std::int64_t kTimeUnset = 0x7FFFFFFFFFFFFFFF;

  CTsPacketParser();
  virtual ~CTsPacketParser();
  CTsPacketParser(const CTsPacketParser&) = delete;
  CTsPacketParser& operator=(const CTsPacketParser&) = delete;

  // One output buffer: false when one is already held or none can be had.
  virtual bool GetOutputBuffer(std::uint8_t** data, std::size_t* size) = 0;
  // Sends the first `bytes` bytes of the held buffer on; E_FAIL without one.
  virtual HRESULT Deliver(std::size_t bytes) = 0;
  // Gives a held buffer back unsent.
  virtual void DropOutputBuffer() = 0;

  // Appends a handler for `pid` (kept as 16 bits, so above 0x1FFF it never
  // matches). E_FAIL when the table is full, E_OUTOFMEMORY when the handler
  // cannot be made; neither leaves an entry.
  HRESULT AddPid(std::uint16_t pid);
  // Deletes every handler and resets the stream counters (not the clock,
  // the time offset or the system-header flag); false when none was there.
  bool ClearPids();
  std::size_t PidCount() const { return m_handlers.size(); }
  std::uint16_t PidAt(std::size_t index) const;

  // Parses one block of input; a packet cut at the block's end is parsed
  // once the next block completes it.
  void Parse(const std::uint8_t* data, std::size_t length);
  // Writes out the PES each handler still holds (end of stream).
  void Flush();

  // Where the handlers made from now on append their error lines; they
  // log only when this file exists at their making. Empty: never.
  void SetErrorLogPath(std::filesystem::path path) { m_errorLog = std::move(path); }
  const std::filesystem::path& ErrorLogPath() const { return m_errorLog; }

  // State shared by the handlers.
  std::int64_t clock = 0;
  std::int64_t timeOffset = kTimeUnset;
  unsigned audioCounter = 0;
  unsigned videoCounter = 0;
  bool systemHeaderWritten = false;

  // Bytes kept from the last block (less than one packet).
  std::size_t PendingBytes() const { return m_pending.size(); }

 private:
  void ParsePacket(const std::uint8_t* packet);

  std::vector<std::unique_ptr<CPesHandler>> m_handlers;
  std::vector<std::uint8_t> m_pending;
  std::vector<std::uint8_t> m_work;
  std::filesystem::path m_errorLog;
};
