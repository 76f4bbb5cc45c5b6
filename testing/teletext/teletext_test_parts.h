#pragma once
// Stand-ins for the VBI decoder's parts that come later, for the tests,
// the fuzz target and the benchmark: a station part that records what the
// decoder tells it, a clock that keeps the format it is given and slices
// nothing, a guide sink that records, and a log of the decoder's events.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "idl/teletext.h"
#include "libs/teletext/core/decoder_parts.h"

// Records every call; answers as its fields say.
class CRecordingStation : public IStationPart {
 public:
  struct SCni {
    int source;
    WORD value;
    bool operator==(const SCni&) const = default;
  };

  HRESULT LoadChannels(const char* folder, DWORD* version, DWORD* date, WORD* count) override;
  HRESULT CheckHeader(const BYTE* row) override;
  HRESULT AcceptCNI(int source, WORD value) override;
  WORD GetStationName(char* buffer, int length) override;
  void ResetChannel(bool final) override;
  WORD GetCNI(int source) const override;
  WORD GetChannelId() const override { return channelId; }

  // What the station answers.
  std::string name;            // empty: no name known (GetStationName gives 0)
  WORD channelId = 0;
  HRESULT acceptAnswer = S_OK;  // AcceptCNI
  HRESULT headerAnswer = E_FAIL;  // CheckHeader

  // What it was told.
  std::vector<std::string> loadFolders;
  std::vector<std::vector<BYTE>> headers;  // 40 bytes each
  std::vector<SCni> cnis;
  std::vector<bool> resets;

 private:
  WORD m_cni[4] = {};
};

// Keeps the format it is given; 27 MHz steps; every line is "not
// teletext". A VBI format given with SetVbiFormat is turned into a format
// once, as the real clock does.
class CFixedClock : public IClockPart {
 public:
  static constexpr DWORD kVpsStep27MHz = 353894;

  WORD Lines() const override { return m_lines; }
  WORD SamplesPerLine() const override { return m_samples; }
  DWORD VpsStep() const override { return kVpsStep27MHz; }
  HRESULT SYNCH_UpdateFromVbi(DWORD size) override;
  HRESULT SYNCH_SetFormat(WORD lines, WORD samplesPerLine, int clockClass) override;
  HRESULT SYNCH_SliceTeletext(const BYTE* line, BYTE out[45], std::size_t length, DWORD step) override;
  HRESULT SYNCH_Start() override;
  HRESULT SYNCH_Stop() override;
  HRESULT SYNCH_AbortSearch() override;

  void SetVbiFormat(const tVbiFormat& format) { m_vbiFormat = format; }
  // Sliced records: 1 line of 0 samples.
  void SetSliced() {
    m_lines = 1;
    m_samples = 0;
  }

  struct SFormat {
    WORD lines;
    WORD samples;
    int clockClass;
    bool operator==(const SFormat&) const = default;
  };
  std::vector<SFormat> formats;  // every SYNCH_SetFormat
  int starts = 0;
  int stops = 0;
  int aborts = 0;
  int slices = 0;

 private:
  WORD m_lines = 0;
  WORD m_samples = 0;
  std::optional<tVbiFormat> m_vbiFormat;
};

class CRecordingGuideSink : public IGuideSink {
 public:
  struct SRow {
    std::vector<BYTE> data;  // 40 bytes
    int magazine;
    int page;
    int packet;
    int subcode;
  };
  HRESULT PutRow(const BYTE* data, int magazine, int page, int packet, int subcode) override;
  HRESULT Notify(DWORD code, const void* record) override;
  HRESULT SetIdentifier(WORD channelId) override;

  std::vector<SRow> rows;
  std::vector<std::pair<DWORD, tPacket830Block>> notices;
  std::vector<WORD> identifiers;
};

// The decoder's events, copied as they arrive. One log is active at a time
// (the callback is a plain function); it is installed by its constructor
// and removed by its destructor. Events from several threads are taken
// under a lock.
class CEventLog {
 public:
  struct SEvent {
    DWORD id = 0;
    WORD channelId = 0;
    LONG count = 0;
    tTextpage page{};         // PAGE_DONE, HEADER, PACKET27 (data and cellLinks cleared)
    std::vector<BYTE> bytes;  // PAGE_DONE: 1,000 cells; PACKET27: 42 bytes; STATION: 40 bytes;
                              // CAPTION: the text; XDS events: the 512-byte block
  };

  CEventLog();
  ~CEventLog();
  CEventLog(const CEventLog&) = delete;
  CEventLog& operator=(const CEventLog&) = delete;

  static HRESULT Callback(DWORD eventId, WORD channelId, std::uintptr_t first, std::uintptr_t second, LONG third);

  std::vector<SEvent> Events() const;
  std::vector<SEvent> Events(DWORD id) const;
  void Clear();

 private:
  mutable std::mutex m_mutex;
  std::vector<SEvent> m_events;
};

// The events in a form that compares field by field: id, page number,
// subcode, control bits, national option, mask, and the row bytes.
std::string DescribeEvent(const CEventLog::SEvent& event);
