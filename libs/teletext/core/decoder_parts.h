#pragma once
// The parts the VBI decoder works with besides its own packet decoding:
// the station part (channel table and station identification), the VBI
// sampling clock with its teletext slicer, and the sink of the teletext
// guide (the guide block decoder). The decoder holds each through one of
// these interfaces; the host owns the parts and keeps them alive while the
// decoder exists. Results follow the library's rule: 0 done, 1 nothing to
// do, negative a failure.

#include <cstddef>

#include "idl/teletext.h"
#include "platform/win/types.h"

// The station part: the channel table Channels.dat and the station
// identification from CNI codes and page headers.
class IStationPart {
 public:
  virtual ~IStationPart() = default;
  // Loads Channels.dat from `folder` (ending in a separator; null or empty
  // for the current folder) once; the outs may be null. 0 or E_FAIL.
  virtual HRESULT LoadChannels(const char* folder, DWORD* version, DWORD* date, WORD* count) = 0;
  // The 40 data bytes of a page header row: 0 when the header named a new
  // station, else E_FAIL.
  virtual HRESULT CheckHeader(const BYTE* row) = 0;
  // A CNI from source 0-3 (kCni*): 1 a new station was identified, 0 no
  // change, E_FAIL without a channel table.
  virtual HRESULT AcceptCNI(int source, WORD value) = 0;
  // The station's name, zero-terminated and cut to `length` - 1
  // characters, in the zeroed buffer; the channel id, 0 when no name is
  // known.
  virtual WORD GetStationName(char* buffer, int length) = 0;
  // A channel change (final: the tuning has settled).
  virtual void ResetChannel(bool final) = 0;
  // The confirmed CNI of a source (0 none) and the current channel id.
  virtual WORD GetCNI(int source) const = 0;
  virtual WORD GetChannelId() const = 0;
};

// The sampling clock: the layout of raw VBI buffers, the bit widths that
// follow from the sampling rate, and the teletext slicer.
class IClockPart {
 public:
  virtual ~IClockPart() = default;
  // The current raw format; 1 line of 0 samples means sliced records.
  virtual WORD Lines() const = 0;
  virtual WORD SamplesPerLine() const = 0;
  // Samples per VPS bit as 16.16 fixed point.
  virtual DWORD VpsStep() const = 0;
  // Derives the format from the VBI format the host gave for a buffer of
  // `size` bytes: 0, E_FAIL without a usable format.
  virtual HRESULT SYNCH_UpdateFromVbi(DWORD size) = 0;
  // Sets the format; clock class 0 derives the class from the samples.
  virtual HRESULT SYNCH_SetFormat(WORD lines, WORD samplesPerLine, int clockClass) = 0;
  // Slices one raw line of `length` samples into 45 bytes (run-in,
  // framing code, then the 42 packet bytes); `step` 0 uses the current
  // teletext step. 0 found, 1 not teletext, E_FAIL a read fault.
  virtual HRESULT SYNCH_SliceTeletext(const BYTE* line, BYTE out[45], std::size_t length, DWORD step) = 0;
  virtual HRESULT SYNCH_Start() = 0;
  virtual HRESULT SYNCH_Stop() = 0;
  virtual HRESULT SYNCH_AbortSearch() = 0;
};

// The block handed to the guide sink after every packet 8/30 (64 bytes,
// zeroed before each packet).
struct tPacket830Block {
  BYTE format;              // designation code: 0 format 1, 2 format 2
  BYTE reserved1[3];
  DWORD initialPage;        // bits 0-2 magazine as sent (0 = 8), bits 3-10 page byte
  WORD initialSubcode;      // S4 << 12 | S3 << 8 | S2 << 4 | S1
  BYTE reserved10[2];
  WORD networkId;           // format 1: packet bytes 9 and 10, low byte first
  BYTE reserved14[2];
  signed char timeOffsetSign;  // format 1: -1 or +1
  BYTE reserved17[3];
  DWORD mjd;                // format 1: Modified Julian Date
  BYTE utcHour;             // format 1
  BYTE utcMinute;
  BYTE utcSecond;
  BYTE reserved27;
  char text18[5];           // format 1: packet bytes 18-21 without bit 7, zero-terminated
  char statusDisplay[21];   // bytes 22-41 without bit 7, zero-terminated
  BYTE reserved54[2];
  DWORD pdcLabel;           // format 2: LCI, LUF, PRF, PCS, MI, day, month, hour, minute
  WORD cni;                 // format 2
  WORD programmeType;       // format 2
};
static_assert(sizeof(tPacket830Block) == 64);
static_assert(offsetof(tPacket830Block, networkId) == 12);
static_assert(offsetof(tPacket830Block, timeOffsetSign) == 16);
static_assert(offsetof(tPacket830Block, mjd) == 20);
static_assert(offsetof(tPacket830Block, utcHour) == 24);
static_assert(offsetof(tPacket830Block, text18) == 28);
static_assert(offsetof(tPacket830Block, statusDisplay) == 33);
static_assert(offsetof(tPacket830Block, pdcLabel) == 56);
static_assert(offsetof(tPacket830Block, cni) == 60);
static_assert(offsetof(tPacket830Block, programmeType) == 62);

// The guide's notification code for a decoded packet 8/30.
constexpr DWORD kGuidePacket830Notice = 0x180;

// The sink of the teletext guide's data: every packet of the guide page,
// the 8/30 blocks and the station's channel id.
class IGuideSink {
 public:
  virtual ~IGuideSink() = default;
  // One packet of the guide page: its 40 data bytes, magazine, page byte,
  // packet number and the page's subcode.
  virtual HRESULT PutRow(const BYTE* data, int magazine, int page, int packet, int subcode) = 0;
  virtual HRESULT Notify(DWORD code, const void* record) = 0;
  virtual HRESULT SetIdentifier(WORD channelId) = 0;
};

// A guide sink that takes everything and keeps nothing: the VBI decoder
// filter, which has no guide, decodes with it.
class CNullGuideSink final : public IGuideSink {
 public:
  HRESULT PutRow(const BYTE*, int, int, int, int) override { return S_OK; }
  HRESULT Notify(DWORD, const void*) override { return S_OK; }
  HRESULT SetIdentifier(WORD) override { return S_OK; }
};
