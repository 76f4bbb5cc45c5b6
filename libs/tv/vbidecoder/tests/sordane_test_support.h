#pragma once
// What the filter's tests share: teletext pages as libzvbi-made raw VBI
// (and a record file of them), a push source that replays such a file into
// a graph, a collecting RGB32 renderer, and a recording teletext sink.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "idl/vbi_decoder.h"
#include "libs/teletext/core/vbi_feeder.h"
#include "libs/teletext/pages/page_painter.h"
#include "platform/graph/base_filter.h"
#include "platform/graph/media_sample.h"
#include "platform/graph/source.h"
#include "testing/teletext/raw_vbi.h"
#include "testing/teletext/teletext_stream.h"

namespace sordane_test {

using namespace std::string_view_literals;

// ---- pages --------------------------------------------------------------------------------------

// A page as rows of 40 cells (row 0: the header's 32 characters).
struct SPageText {
  int magazine = 1;
  int page = 0x00;
  int national = 1;
  std::string header;             // 32 characters
  std::vector<std::string> rows;  // rows 1-24, 40 characters each (spaces when empty)
};

inline std::string Cells(std::string_view text) {
  std::string row(text.substr(0, 40));
  row.resize(40, ' ');
  return row;
}

// The header row of the painter's golden pages, as a broadcaster sends it.
inline std::string GoldenHeader() { return Cells("\x03" "CORVALA" "\x07" " 100 Mo 14 Dez" "\x06" "12:34:56"sv).substr(0, 32); }

// The painter's golden page "colours" (libs/teletext/pages/tests/golden).
inline SPageText ColoursPage() {
  SPageText page;
  page.header = GoldenHeader();
  page.rows.assign(24, Cells(""));
  page.rows[0] = Cells("\x07" "White " "\x01" "Red " "\x02" "Green " "\x03" "Yellow"sv);
  page.rows[1] = Cells("\x04" "Blue " "\x05" "Magenta " "\x06" "Cyan " "\x07" "White"sv);
  page.rows[3] = Cells("\x01" "\x1D" "\x07" "white on red " "\x1C" " black again"sv);
  page.rows[4] = Cells("\x06" "\x1D" "\x04" "blue on cyan " "\x02" "\x1D" "\x00" "black on green"sv);
  page.rows[5] = Cells("\x05" "\x1D" "\x03" "yellow on magenta"sv);
  page.rows[7] = Cells("German: [ \\ ] { | } ~ and <b> & 100"sv);
  page.rows[9] = Cells("\x03" "The index is on page 200 and 300"sv);
  page.rows[21] = Cells("\x04" "\x1D" "\x07" "A bar in blue across the row"sv);
  page.rows[23] = Cells("\x01" "Red   " "\x02" "Green  " "\x03" "Yellow  " "\x06" "Cyan"sv);
  return page;
}

// The painter's golden page "mosaics".
inline SPageText MosaicsPage() {
  SPageText page;
  page.national = 0;
  page.header = GoldenHeader();
  page.rows.assign(24, Cells(""));
  page.rows[0] = Cells("\x07" "Contiguous and separated mosaics"sv);
  page.rows[1] = Cells("\x12" " !\"#$%&'()*+,-./0123456789:;<=>?"sv);
  page.rows[2] = Cells("\x12" "`abcdefghijklmnopqrstuvwxyz{|}~\x7F"sv);
  page.rows[3] = Cells("\x13" "\x1A" " !\"#$%&'()*+,-./0123456789:;<=>?"sv);
  page.rows[4] = Cells("\x13" "\x1A" "`abcdefghijklmnopqrstuvwxyz{|}~\x7F"sv);
  page.rows[6] = Cells("\x07" "Held mosaics:"sv);
  page.rows[7] = Cells("\x14" "\x7F" "\x7F" "\x1E" "\x7F" "\x11" "\x15" "\x16" "\x1F" "\x12" "\x7F" "\x17" "\x7F"sv);
  page.rows[9] = Cells("\x07" "Letters in mosaic mode stay letters:"sv);
  page.rows[10] = Cells("\x16" "ABC" "\x7F" "xyz" "\x7F" "[\\]^_@"sv);
  page.rows[12] = Cells("\x11" "\x1D" "\x16" "ppppp" "\x1A" "ppppp" "\x19" "\x7F" "\x7F"sv);
  return page;
}

// The packets of a page, the header first.
inline std::vector<TtxPacket> PagePackets(const SPageText& page, const std::string* header = nullptr) {
  std::vector<TtxPacket> packets;
  SHeaderFields fields;
  fields.magazine = page.magazine;
  fields.page = page.page;
  fields.national = page.national;
  fields.text = header ? *header : page.header;
  packets.push_back(MakeHeader(fields));
  for (std::size_t row = 0; row < page.rows.size(); ++row) {
    packets.push_back(MakeRow(page.magazine, static_cast<int>(row) + 1, page.rows[row]));
  }
  return packets;
}

// A closing header (page FF) of a magazine: ends the page before it.
inline TtxPacket ClosingHeader(int magazine) {
  SHeaderFields fields;
  fields.magazine = magazine;
  fields.page = 0xFF;
  fields.subcode = 0x3F7F;
  fields.text = std::string(32, ' ');
  return MakeHeader(fields);
}

// Packets as frames of 32 lines (the first field's lines 7-22, the second's
// 320-335).
inline std::vector<SlicedFrame> PackFrames(const std::vector<TtxPacket>& packets) {
  std::vector<SlicedFrame> frames;
  for (std::size_t i = 0; i < packets.size(); ++i) {
    if (i % 32 == 0) frames.emplace_back();
    const unsigned slot = static_cast<unsigned>(i % 32);
    frames.back().push_back(TeletextLine(packets[i], slot < 16 ? 7 + slot : 320 + slot - 16));
  }
  return frames;
}

// A page sent three times (so that its clock shows) and closed.
inline std::vector<TtxPacket> PageStream(const SPageText& page) {
  std::vector<TtxPacket> packets;
  for (int i = 0; i < 3; ++i) {
    const auto sent = PagePackets(page);
    packets.insert(packets.end(), sent.begin(), sent.end());
  }
  packets.push_back(ClosingHeader(page.magazine));
  return packets;
}

// Raw 1440-sample fields of the packets, a buffer a field.
inline std::vector<std::vector<BYTE>> RawFields(const std::vector<TtxPacket>& packets) {
  return RenderRawBuffers(PackFrames(packets), RawFormat1440());
}

// Writes a VBI record file of the fields (media type, format, samples).
inline void WriteRecordFile(const std::filesystem::path& path, const std::vector<std::vector<BYTE>>& fields,
                            const tVbiFormat& format) {
  CVBIFeeder writer;
  const auto mediaType = MakeVbiMediaType(kVbiMajorType, static_cast<DWORD>(fields.front().size()), sizeof format);
  ASSERT_EQ(writer.VBI_Create(path.c_str(), mediaType.data(), mediaType.size(), reinterpret_cast<const BYTE*>(&format),
                              sizeof format),
            S_OK);
  for (const auto& field : fields) ASSERT_EQ(writer.VBI_Write(field.data(), field.size()), S_OK);
  writer.VBI_Close();
}

// ---- a push source replaying a record file -----------------------------------------------------

constexpr CLSID kReplaySourceClsid = MakeGuid("{6A0C7E21-5B3D-4F8A-9C11-2E7D4B6F0A31}");
constexpr CLSID kFrameCollectorClsid = MakeGuid("{6A0C7E21-5B3D-4F8A-9C11-2E7D4B6F0A32}");

struct SRecordFile {
  tVbiFormat format{};
  std::vector<std::vector<BYTE>> samples;
};

// Reads the chunks of a record file; every length checked against the file.
SRecordFile ReadRecordFile(const std::filesystem::path& path);

class CReplayStream final : public CSourceStream {
 public:
  CReplayStream(CSource* filter, SRecordFile file, int loops);
  std::atomic<int> delivered{0};

 protected:
  HRESULT GetMediaType(int position, AM_MEDIA_TYPE* mt) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
  HRESULT FillBuffer(IMediaSample* sample) override;

 private:
  SRecordFile m_file;
  int m_loops;  // -1: until stopped
  std::size_t m_next = 0;
  int m_loop = 0;
};

class CReplaySource final : public CSource {
 public:
  CReplaySource(SRecordFile file, int loops);
  CReplayStream* stream = nullptr;
};

// ---- a collecting renderer ---------------------------------------------------------------------

struct SFrameStamp {
  bool timed = false;
  REFERENCE_TIME start = 0;
  REFERENCE_TIME end = 0;
};

class CFrameCollector;

class CFrameCollectorPin final : public CBaseInputPin {
 public:
  CFrameCollectorPin(CFrameCollector* owner);

 protected:
  HRESULT CheckMediaType(const AM_MEDIA_TYPE& mt) override;
  HRESULT OnReceive(IMediaSample* sample) override;

 private:
  CFrameCollector* m_owner;
};

class CFrameCollector final : public CBaseFilter {
 public:
  CFrameCollector();
  IPin* Pin() { return m_pin; }

  // Waits until `done` holds for the last frame and the stamps so far.
  bool WaitFor(const std::function<bool(const std::vector<BYTE>& frame, const std::vector<SFrameStamp>& stamps)>& done,
               std::chrono::milliseconds bound = std::chrono::seconds(20));
  std::vector<SFrameStamp> Stamps();
  // A lateness the renderer reports upstream once, on receiving frame
  // `frame` (counted from 0).
  void ReportLateOn(int frame, REFERENCE_TIME late) {
    m_lateFrame = frame;
    m_late = late;
  }

 private:
  friend class CFrameCollectorPin;
  void Take(IMediaSample* sample);

  CFrameCollectorPin* m_pin;
  std::mutex m_mutex;
  std::condition_variable m_arrived;
  std::vector<BYTE> m_last;
  std::vector<SFrameStamp> m_stamps;
  int m_lateFrame = -1;
  REFERENCE_TIME m_late = 0;
};

// The RGB32 video type of `width` x `height` a renderer asks the filter's
// output for.
AM_MEDIA_TYPE Rgb32Type(LONG width, LONG height);

// ---- frames and pictures -----------------------------------------------------------------------

// The frame as a top-down 400 x 300 picture (a positive height: bottom-up
// rows turned over).
STtxCanvas FramePicture(const std::vector<BYTE>& frame, LONG height);
// The golden picture `name` of the page painter.
STtxCanvas GoldenPicture(const std::string& name);
// The number of pixels that differ.
std::size_t DifferentPixels(const STtxCanvas& a, const STtxCanvas& b);

// ---- a recording sink --------------------------------------------------------------------------

struct SSinkNotice {
  unsigned long eventId;
  void* p;
  std::vector<BYTE> q;  // n bytes of q when both are given
  int n;
};

class CRecordingSink final : public CVBIDecodeInterface {
 public:
  std::atomic<long> answer{0};
  std::atomic<int> samples{0};
  std::atomic<bool> detached{false};
  std::atomic<int> callsAfterDetach{0};
  std::mutex mutex;
  std::vector<SSinkNotice> notices;
  tVTS_TSP_STATION station{};

  long VBICallback(unsigned char*, long, IMediaSample*) override {
    if (detached.load()) ++callsAfterDetach;
    ++samples;
    return answer.load();
  }
  long VBIDataCallback(unsigned long eventId, unsigned short, void* p, void* q, int n) override {
    std::lock_guard guard(mutex);
    SSinkNotice notice{eventId, p, {}, n};
    if (q && n > 0 && eventId == VBIDATA_EVENT_VBI_FORMAT) {
      notice.q.assign(static_cast<BYTE*>(q), static_cast<BYTE*>(q) + n);
    } else if (q) {
      notice.q.assign(reinterpret_cast<BYTE*>(&q), reinterpret_cast<BYTE*>(&q) + sizeof q);
    }
    notices.push_back(std::move(notice));
    return 0;
  }
  long VBIGetVtsStation(tVTS_TSP_STATION* out) override {
    std::lock_guard guard(mutex);
    *out = station;
    return 0;
  }
  long VBIChannelChanged() override { return 1; }
  long EPG_Process(unsigned short, unsigned long, void*) override { return 0; }

  std::vector<SSinkNotice> TakeNotices() {
    std::lock_guard guard(mutex);
    return std::exchange(notices, {});
  }
};

}  // namespace sordane_test
