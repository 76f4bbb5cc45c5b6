#pragma once
// The VBI decoder with the NTSC line-21 data service: closed captions of
// data channels 1 and 2 (first field) and Extended Data Services (XDS,
// second field) as EIA-608 sends them. In NTSC mode, on from construction,
// every VBI buffer is read as line-21 data; with NTSC mode off the decoder
// is the teletext decoder it derives from.
//
// Captions are reported line by line (VBIDATA_EVENT_CAPTION): the text of
// a data channel up to a flush, with 0x0A where a preamble address code
// started a new row and 0x82 / 0x83 where a mid-row code stood. XDS packets
// fill a 512-byte block (layout below) that goes with the XDS events.
//
// Threads: one thread decodes (as for the teletext decoder). A watchdog
// thread clears the programme part of the XDS block when no content
// advisory arrived for a period (5 s); the block is guarded between the
// two, and every event carries the decoding thread's own copy of it, which
// the watchdog never touches. The host may read the block (NTSC_GetXDSBlock,
// NTSC_GetProgramName) and switch the mode from any thread.
// The watchdog calls NTSC_StationInformationChanged; a class that
// overrides it stops the watchdog (NTSC_SetMode(false)) in its own
// destructor.

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>

#include "libs/teletext/core/vbi_decode.h"

// The XDS block: offsets and sizes of its fields.
constexpr std::size_t kXdsBlockBytes = 512;
constexpr std::size_t kXdsNetworkAt = 0;        // network name, class channel type 1
constexpr std::size_t kXdsNetworkBytes = 34;
constexpr std::size_t kXdsCallLettersAt = 34;   // call letters and native channel, channel type 2
constexpr std::size_t kXdsCallLettersBytes = 34;
constexpr std::size_t kXdsTitleAt = 68;         // programme name, current type 3
constexpr std::size_t kXdsTitleBytes = 128;
constexpr std::size_t kXdsDescriptionAt = 196;  // description rows joined with spaces, current 0x10-0x17
constexpr std::size_t kXdsDescriptionBytes = 260;
constexpr std::size_t kXdsTypeAt = 456;         // programme type (packet bytes), current type 4
constexpr std::size_t kXdsTypeBytes = 32;
constexpr std::size_t kXdsProgramIdAt = 492;    // packet bytes 0-3, byte 0 lowest (current 1)
constexpr std::size_t kXdsLengthAt = 496;       // bytes 0 + 256 x 1 (current 2)
constexpr std::size_t kXdsTimeInShowAt = 498;   // bytes 2 + 256 x 3
constexpr std::size_t kXdsLengthExtraAt = 500;  // bytes 4 + 256 x 5
constexpr std::size_t kXdsAdvisoryAt = 502;     // current 5
constexpr std::size_t kXdsAudioAt = 504;        // current 6
constexpr std::size_t kXdsCaptionServicesAt = 506;  // current 7
constexpr std::size_t kXdsCgmsAt = 508;         // current 8

// Caption text of one data channel: at most this many characters.
constexpr std::size_t kCaptionLineMax = 255;
// How long the watchdog waits for a content advisory.
constexpr DWORD kXdsWatchdogMs = 5000;

class CEvent;

class CNTSCDecode : public CVBIDecode {
 public:
  CNTSCDecode(IStationPart& station, IClockPart& clock, IGuideSink& guide);
  ~CNTSCDecode() override;

  // ---- overrides of the teletext decoder ----
  // The line-21 side first (the XDS block, the watchdog), then the base.
  HRESULT Init(VBIDATA_EVENT_CALLBACK callback) override;
  // NTSC_ChannelChanged, then the base.
  HRESULT ChannelChanged(bool final) override;
  // Below 46 bytes 0; in NTSC mode NTSC_Decode, else the teletext intake.
  HRESULT Decode_VBI(const BYTE* buffer, std::size_t size) override;

  // ---- line 21 ----
  // The programme name, zero-terminated within `length`: 0; E_INVALIDARG
  // when not in NTSC mode; E_FAIL for a null buffer, a length below 8 or
  // no XDS block.
  virtual HRESULT NTSC_GetProgramName(char* buffer, int length);
  // A copy of the 512-byte XDS block: 0; E_FAIL when null, no block or
  // not in NTSC mode.
  virtual HRESULT NTSC_GetXDSBlock(BYTE* buffer);
  // On starts the watchdog when none runs; off stops it (bounded). 0.
  virtual HRESULT NTSC_SetMode(bool on);
  // 0; E_INVALIDARG for null.
  virtual HRESULT NTSC_GetMode(bool* on);
  // True when the average of the 23 samples is not above `level`.
  virtual bool NTSC_IsLow(const BYTE* samples, int level);
  // One field: 0 decoded, 1 nothing decoded (no line-21 data, a refused
  // pair, a buffer too short for the format).
  virtual HRESULT NTSC_Decode(const BYTE* buffer, std::size_t size);
  // The 16 data bits of a line-21 line of `samples` samples (first byte in
  // bits 0-7, parity bits kept): 0; E_FAIL when no run-in or data is found.
  virtual HRESULT NTSC_SliceLine21(const BYTE* line, int unused, int samples, WORD* out);
  // Zeroes the XDS block, clears the advisory flag, empties the captions. 0.
  virtual HRESULT NTSC_ChannelChanged();
  // Clears the programme part of the XDS block (name, description, type
  // and the words from 488 to 509) and the advisory flag. 0.
  virtual HRESULT NTSC_StationInformationChanged();
  // Allocates the XDS block when missing; in NTSC mode starts the
  // watchdog when none runs. 0.
  virtual HRESULT NTSC_Start(int unused);
  // A first-field pair (first byte in bits 0-7, second in bits 8-15): 0;
  // 1 when the pair starts an XDS packet; E_FAIL for text before a control
  // code chose a data channel.
  virtual HRESULT NTSC_CaptionData(int pair);
  // A second-field pair, or -1 (E_FAIL): 0; 1 for a start code of no
  // known class; E_FAIL for an end without a packet or a wrong checksum.
  virtual HRESULT NTSC_XDSData(int pair);
  // The layout of a buffer of `size` bytes: 0 for a known size, 1 for any
  // other (the layout stays as it was).
  virtual HRESULT NTSC_SetBufferSize(std::size_t size);

  // The watchdog's period, taken when it next starts (tests use a short
  // one).
  void SetWatchdogPeriod(DWORD ms) { m_watchdogPeriodMs.store(ms); }
  bool IsWatchdogRunning() const;
  WORD Line21Lines() const { return m_lines; }
  WORD Line21SamplesPerLine() const { return m_samplesPerLine; }
  float Line21SamplesPerBit() const { return m_samplesPerBit; }

 private:
  struct SWatchdog;
  struct SPacketBuffers;

  // Starts the watchdog thread when none runs.
  void StartWatchdog();
  // Signals the watchdog and waits up to `boundMs` for its end; a thread
  // that does not end is reported and left to end on its own (it no
  // longer reaches this object). 0, E_FAIL after a time-out.
  HRESULT StopWatchdog(DWORD boundMs);
  static void RunWatchdog(const std::shared_ptr<SWatchdog>& shared);

  // Appends to the text of `channel`, keeping it within kCaptionLineMax.
  void AppendCaption(int channel, const char* bytes, std::size_t count);
  void AppendSpaces(int channel, std::size_t count);
  void FlushCaption(int channel);
  // A finished XDS packet into the block, under the block's lock; the
  // event to raise (the event copy then holds the block), 0 for none.
  DWORD StoreXdsPacket(int code, int type, const BYTE* packet, std::size_t length);
  DWORD StoreXdsFields(int code, int type, const BYTE* packet, std::size_t length);
  // Raises an XDS event with the event copy of the block.
  void SendXdsEvent(DWORD eventId);

  // Watchdog.
  mutable std::mutex m_watchdogMutex;  // start and stop
  std::shared_ptr<SWatchdog> m_watchdog;
  std::thread m_watchdogThread;
  std::atomic<DWORD> m_watchdogPeriodMs{kXdsWatchdogMs};
  std::atomic<bool> m_advisoryReceived{false};

  // XDS block, guarded; the copy the events carry (decoding thread only).
  mutable std::mutex m_xdsMutex;
  std::unique_ptr<BYTE[]> m_xdsBlock;
  std::unique_ptr<BYTE[]> m_xdsEventCopy;

  // XDS packet assembly (decoding thread).
  std::unique_ptr<SPacketBuffers> m_packets;
  BYTE m_xdsChecksum = 0;
  BYTE* m_xdsWrite = nullptr;  // into the packet being assembled, or none
  std::size_t m_xdsLength = 0;
  int m_xdsCode = 0;
  int m_xdsType = 0;

  std::atomic<bool> m_ntscMode{true};
  // The field of the next buffer: clear the caption field, set the XDS
  // field. Each decoder keeps its own.
  bool m_xdsField = false;

  // Line-21 layout.
  std::size_t m_lastSize = 0;
  WORD m_lines = 0;
  WORD m_samplesPerLine = 0;
  float m_samplesPerBit = 54.0f;

  // Captions (decoding thread).
  int m_lastPair = -1;
  int m_captionChannel = 0;
  char m_captionText[3][kCaptionLineMax + 1] = {};
  std::size_t m_captionLength[3] = {};
};
