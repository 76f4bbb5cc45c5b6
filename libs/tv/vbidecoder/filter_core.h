#pragma once
// The filter's decoding core: the library's NTSC and teletext decoder over
// the channel table and the sampling clock, with no programme guide (a
// guide sink that keeps nothing) and no DVB input. Its events go to the
// owner given at construction, so that every filter of a process gets its
// own pages.
//
// Differences from the library's decoder: a buffer of the guide record
// kind (0xC0) is sliced as raw VBI lines, like kind 0.

#include <cstdint>

#include "libs/teletext/core/channels.h"
#include "libs/teletext/core/decoder_parts.h"
#include "libs/teletext/core/ntsc_decode.h"
#include "libs/teletext/core/vbi_synch.h"

// What takes the core's events (VBIDATA_EVENT_*; the answer is passed back
// to the decoder).
class IFilterCoreEvents {
 public:
  virtual HRESULT OnCoreEvent(DWORD eventId, WORD channelId, std::uintptr_t first, std::uintptr_t second,
                              LONG third) = 0;

 protected:
  ~IFilterCoreEvents() = default;
};

class CFilterDecode final : public CNTSCDecode {
 public:
  CFilterDecode(IStationPart& station, IClockPart& clock, IGuideSink& guide, IFilterCoreEvents& owner)
      : CNTSCDecode(station, clock, guide), m_station(station), m_owner(owner) {}
  ~CFilterDecode() override;

  // Every event to the owner, with the channel id.
  HRESULT SendEvent(DWORD eventId, std::uintptr_t first, std::uintptr_t second, LONG third) override;
  // Kind 0xC0 as raw lines.
  HRESULT DecodeData(const BYTE* buffer, WORD count, std::size_t size, BYTE kind) override;

 private:
  IStationPart& m_station;
  IFilterCoreEvents& m_owner;
};

// The parts and the decoder in the order they must be built and ended.
class CFilterCore {
 public:
  explicit CFilterCore(IFilterCoreEvents& owner) : m_decode(m_channels, m_synch, m_guide, owner) {}

  CFilterDecode& Decoder() { return m_decode; }
  CVBISynch& Clock() { return m_synch; }

 private:
  CChannels m_channels;
  CVBISynch m_synch;
  CNullGuideSink m_guide;
  CFilterDecode m_decode;
};
