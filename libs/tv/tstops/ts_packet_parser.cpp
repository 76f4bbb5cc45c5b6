/*
 * Finds packet boundaries in arbitrary blocks of bytes and routes each packet's payload to the
 * handler registered for its PID. Parse joins a block with the bytes left from the one before,
 * passes whole packets to ParsePacket and keeps the remainder. Flush is needed after the last
 * block, because handlers may still hold a PES.
 */
#include "libs/tv/tstops/ts_packet_parser.h"

#include <cstring>
#include <new>

#include "libs/tv/tstops/pes_handler.h"

CTsPacketParser::CTsPacketParser() = default;
CTsPacketParser::~CTsPacketParser() = default;

HRESULT CTsPacketParser::AddPid(std::uint16_t pid) {
  if (m_handlers.size() >= kMaxPids) return E_FAIL;
  try {
    // Reserving the full table first means push_back never reallocates, and an allocation failure
    // leaves the existing entries untouched.
    m_handlers.reserve(kMaxPids);
    m_handlers.push_back(std::make_unique<CPesHandler>(this, pid, m_errorLog));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

bool CTsPacketParser::ClearPids() {
  if (m_handlers.empty()) return false;
  m_handlers.clear();
  audioCounter = 0;
  videoCounter = 0;
  return true;
}

std::uint16_t CTsPacketParser::PidAt(std::size_t index) const { return m_handlers.at(index)->Pid(); }

void CTsPacketParser::ParsePacket(const std::uint8_t* packet) {
  const unsigned pid = ((packet[1] & 0x1F) << 8) | packet[2];
  CPesHandler* handler = nullptr;
  // The first match wins, so a second handler with the same PID gets no payload.
  for (const auto& h : m_handlers) {
    if (h->Pid() == pid) {
      handler = h.get();
      break;
    }
  }
  if (!handler) return;
  const bool unitStart = (packet[1] & 0x40) != 0;
  const unsigned control = (packet[3] >> 4) & 0x03;
  const int continuity = packet[3] & 0x0F;
  // Control values 0 and 2 carry no payload, so such packets are dropped.
  if (control == 1) {
    handler->AddPayload(packet + 4, 184, unitStart, continuity);
  } else if (control == 3) {
    const unsigned adaptation = packet[4];
    // An adaptation length of 7 puts the payload at offset 12, with 176 bytes.
    handler->AddPayload(packet + 5 + adaptation, 183 - static_cast<long>(adaptation), unitStart, continuity);
  }
}

void CTsPacketParser::Parse(const std::uint8_t* data, std::size_t length) {
  // Parse straight from the block when nothing is pending; otherwise join
  // the pending bytes and the block first.
  const std::uint8_t* bytes = data;
  std::size_t size = length;
  if (!m_pending.empty()) {
    m_work.clear();
    m_work.reserve(m_pending.size() + length);
    m_work.insert(m_work.end(), m_pending.begin(), m_pending.end());
    m_work.insert(m_work.end(), data, data + length);
    bytes = m_work.data();
    size = m_work.size();
  }
  std::size_t i = 0;
  while (size - i >= kPacketSize) {
    if (bytes[i] != 0x47) {
      // The search ends at size - 188, the last offset where a whole packet fits. Without a hit,
      // 187 bytes remain, which may hold the start of a packet.
      const void* next = std::memchr(bytes + i + 1, 0x47, size - i - kPacketSize);
      i = next ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(next) - bytes) : size - kPacketSize + 1;
      continue;
    }
    ParsePacket(bytes + i);
    i += kPacketSize;
  }
  // What is left is shorter than one packet, so the buffer stays bounded
  // however long no sync byte comes.
  m_pending.assign(bytes + i, bytes + size);
}

void CTsPacketParser::Flush() {
  for (const auto& h : m_handlers) h->Flush();
}
