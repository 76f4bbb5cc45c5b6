#pragma once
// What the guide tests share: a recorder of the block decoder's records
// (copied as they arrive), feeding pages row by row, and the whole road of
// sliced or raw lines through the VBI decoder into a block decoder.

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "libs/teletext/core/vbi_decode.h"
#include "libs/teletext/core/vbi_synch.h"
#include "libs/teletext/guide/epg_block_decoder.h"
#include "testing/teletext/guide_encoder.h"
#include "testing/teletext/raw_vbi.h"
#include "testing/teletext/teletext_test_parts.h"

namespace guide_test {

inline std::string Text(const char* text) { return text ? std::string(text) : std::string("<null>"); }

// An application information as notified.
struct SAIRecord {
  tAI fields{};  // `networks` cleared
  std::vector<tAINetwork> networks;
};

// A programme information as notified, texts as strings ("<null>" for
// none).
struct SPIRecord {
  tPI fields{};  // text references cleared
  std::string title;
  std::string shortInfo;
  std::string longInfo;
};

struct SBIRecord {
  BYTE checksum = 0;
  std::vector<WORD> entries;
};

// Records the decoder's callback while it lives (one at a time).
class CRecordSink {
 public:
  CRecordSink() { s_active = this; }
  ~CRecordSink() { s_active = nullptr; }
  CRecordSink(const CRecordSink&) = delete;
  CRecordSink& operator=(const CRecordSink&) = delete;

  static HRESULT Callback(DWORD code, DWORD identifier, DWORD zero, std::uintptr_t record, DWORD value) {
    CRecordSink* sink = s_active;
    if (!sink) return S_OK;
    std::lock_guard<std::mutex> lock(sink->m_mutex);
    sink->codes.push_back(code);
    sink->identifiers.push_back(identifier);
    sink->zeros.push_back(zero);
    sink->values.push_back(value);
    switch (code) {
      case kGuideApplicationInfo: {
        const auto* ai = reinterpret_cast<const tAI*>(record);
        SAIRecord copy;
        copy.fields = *ai;
        copy.fields.networks = nullptr;
        if (ai->networks) copy.networks.assign(ai->networks, ai->networks + ai->networkCount);
        sink->ais.push_back(copy);
        break;
      }
      case kGuideProgrammeInfo: {
        const auto* pi = reinterpret_cast<const tPI*>(record);
        SPIRecord copy;
        copy.fields = *pi;
        copy.fields.title = copy.fields.info = copy.fields.shortInfo = copy.fields.longInfo = nullptr;
        copy.title = Text(pi->title);
        copy.shortInfo = Text(pi->shortInfo);
        copy.longInfo = Text(pi->longInfo);
        sink->pis.push_back(copy);
        break;
      }
      case kGuideBundleInventory: {
        const auto* bi = reinterpret_cast<const tBI*>(record);
        SBIRecord copy;
        copy.checksum = bi->checksum;
        if (bi->entries) copy.entries.assign(bi->entries, bi->entries + bi->count);
        sink->bis.push_back(copy);
        break;
      }
      case kGuideStationTime: {
        tPacket830Block block;
        std::memcpy(&block, reinterpret_cast<const void*>(record), sizeof block);
        sink->times.push_back(block);
        break;
      }
      case kGuideSerialisedPI: {
        const auto* bytes = reinterpret_cast<const BYTE*>(record);
        sink->serialised.emplace_back(bytes, bytes + value);
        break;
      }
      default:
        break;
    }
    return sink->answer;
  }

  HRESULT answer = S_OK;
  std::vector<DWORD> codes;
  std::vector<DWORD> identifiers;
  std::vector<DWORD> zeros;
  std::vector<DWORD> values;
  std::vector<SAIRecord> ais;
  std::vector<SPIRecord> pis;
  std::vector<SBIRecord> bis;
  std::vector<tPacket830Block> times;
  std::vector<std::vector<BYTE>> serialised;

 private:
  static inline CRecordSink* s_active = nullptr;
  std::mutex m_mutex;
};

// The 40 data bytes of a header row (the decoder reads only the subcode).
inline EpgRow HeaderRow() {
  EpgRow row;
  row.fill(0x20);
  return row;
}

// One page row by row: its header (row 0) with the page's subcode, then
// rows 1 ... n. The results of PutRow in order.
inline std::vector<HRESULT> FeedPage(CEPGBlockDecoder& decoder, const SEpgPage& page) {
  std::vector<HRESULT> results;
  const EpgRow header = HeaderRow();
  results.push_back(decoder.PutRow(header.data(), 1, 0xDF, 0, page.subcode));
  for (std::size_t i = 0; i < page.rows.size(); ++i) {
    results.push_back(decoder.PutRow(page.rows[i].data(), 1, 0xDF, static_cast<int>(i + 1), page.subcode));
  }
  return results;
}

// Pages, then a header that closes the last one.
inline void FeedPages(CEPGBlockDecoder& decoder, const std::vector<SEpgPage>& pages) {
  for (const SEpgPage& page : pages) FeedPage(decoder, page);
  const EpgRow header = HeaderRow();
  decoder.PutRow(header.data(), 1, 0xDF, 0, GuideSubcode(15, 0, 0));
}

// A block decoder armed with the recorder.
inline void Arm(CEPGBlockDecoder& decoder) { decoder.SetCallback(&CRecordSink::Callback, 0); }

// Blocks packed on stream 0 in pages of `rows` rows, fed and closed.
inline void FeedBlocks(CEPGBlockDecoder& decoder, const std::vector<std::vector<BYTE>>& blocks, int rows = 23) {
  SEpgPageOptions options;
  options.rowsPerPage = rows;
  FeedPages(decoder, PackGuidePages(blocks, options));
}

// A guide sink that hands every call to a block decoder and keeps the
// rows it was given.
class CRowTap : public IGuideSink {
 public:
  explicit CRowTap(CEPGBlockDecoder& decoder) : m_decoder(decoder) {}
  HRESULT PutRow(const BYTE* data, int magazine, int page, int packet, int subcode) override {
    SGuideRow row{packet, {}};
    std::memcpy(row.data.data(), data, row.data.size());
    rows.push_back(row);
    return m_decoder.PutRow(data, magazine, page, packet, subcode);
  }
  HRESULT Notify(DWORD code, const void* record) override { return m_decoder.Notify(code, record); }
  HRESULT SetIdentifier(WORD identifier) override { return m_decoder.SetIdentifier(identifier); }
  std::vector<SGuideRow> rows;

 private:
  CEPGBlockDecoder& m_decoder;
};

// Frames as 43-byte sliced records through the VBI decoder into `guide`.
inline void DecodeSliced(const std::vector<SlicedFrame>& frames, IGuideSink& guide) {
  CEventLog log;
  CRecordingStation station;
  CFixedClock clock;
  CVBIDecode decoder(station, clock, guide);
  decoder.Init(&CEventLog::Callback);
  clock.SetSliced();
  for (const SlicedFrame& frame : frames) {
    const std::vector<BYTE> records = SlicedRecords(frame);
    decoder.Decode(records.data(), records.size(), kVbiKindRawLines);
  }
}

// Frames as raw lines made by libzvbi (vbi_raw_vbi_image) through the VBI
// decoder and its sampling clock into `guide`.
inline void DecodeRaw(const std::vector<SlicedFrame>& frames, const SRawFormat& layout, IGuideSink& guide) {
  CEventLog log;
  CRecordingStation station;
  CVBISynch clock;
  CVBIDecode decoder(station, clock, guide);
  decoder.Init(&CEventLog::Callback);
  const tVbiFormat format = VbiFormatOf(layout);
  clock.SYNCH_SetVbiFormat(&format);
  for (const std::vector<BYTE>& buffer : RenderRawBuffers(frames, layout)) {
    decoder.Decode(buffer.data(), buffer.size(), kVbiKindRawLines);
  }
}

}  // namespace guide_test
