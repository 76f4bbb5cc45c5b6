// The VBI feeder's simulation files on any bytes: the first byte picks the
// kind (raw or record file ".vbi", data units ".dvb", program stream
// ".ps", transport stream ".ts"), the rest is written as that file and as
// its guide side file (".epg") into a private folder. The feeder registers
// the file and takes 40 steps through VBI_GetData (sharing the open file,
// as VBI_FeedData does), each followed by VBI_EPGFeedData, then 3 steps of
// VBI_FeedData: every step lies within the 65,536-byte sample buffer (a
// transport stream step is 188 bytes, a data unit 46, a guide record 46,
// a raw frame its layout's size), a format handed over is a whole
// tVbiFormat.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fuzz/misc_fuzz_seeds.h"
#include "libs/teletext/core/vbi_feeder.h"
#include "testing/teletext/dvb_ts.h"
#include "testing/teletext/teletext_stream.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void Touch(const BYTE* data, std::size_t size) {
  unsigned sum = 0;
  for (std::size_t i = 0; i < size; ++i) sum += data[i];
  (void)sum;
}

class CFuzzFeeder : public CVBIFeeder {
 public:
  explicit CFuzzFeeder(int kind) : m_kind(kind) {}
  ~CFuzzFeeder() override { VBI_Done(); }
  void Mode() { SetFileMode(m_kind == 1, m_kind == 3, m_kind == 2); }
  HRESULT VIDTEXT_DecodeVBI(const BYTE* data, WORD count, std::size_t size, BYTE kind) override {
    Check(data && count == 1 && size <= kSampleBytes);
    if (kind == kKindGuideRecord) Check(size == kEpgRecordBytes);
    if (m_kind == 1) Check(size == 46);
    Touch(data, size);
    return S_OK;
  }
  HRESULT VIDTEXT_DVB_DecodePS(const BYTE* data, DWORD, std::size_t length) override {
    Check(m_kind == 2 && data && length >= 6 && length <= kSampleBytes);
    Check(data[0] == 0 && data[1] == 0 && data[2] == 1 && length == 6u + ((data[4] << 8) | data[5]));
    Touch(data, length);
    return S_OK;
  }
  HRESULT VIDTEXT_DVB_DecodeTS(const BYTE* data, std::size_t length) override {
    Check(m_kind == 3 && data && length == 188);
    Touch(data, length);
    return S_OK;
  }
  HRESULT VIDTEXT_SetVbiFormat(const tVbiFormat* format) override {
    if (format) Touch(reinterpret_cast<const BYTE*>(format), sizeof *format);
    return S_OK;
  }

 private:
  int m_kind;
};

void PutLe(corvala::fuzz::SeedBytes& out, DWORD value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(value >> (8 * i)));
}

void AddChunk(corvala::fuzz::SeedBytes& out, DWORD tag, const std::vector<BYTE>& data) {
  PutLe(out, tag);
  PutLe(out, static_cast<DWORD>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
}

void MakeSeeds(const std::function<void(const std::string&, const corvala::fuzz::SeedBytes&)>& add) {
  // A record file: VBI media type, a format, three samples of sliced
  // records.
  const std::vector<SlicedFrame> frames = MakeTestStream(nullptr);
  corvala::fuzz::SeedBytes record{0};
  const auto type = MakeVbiMediaType(kVbiMajorType, 0, 48);
  AddChunk(record, kVbiRecordTagMediaType, std::vector<BYTE>(type.begin(), type.end()));
  std::vector<BYTE> format(48, 0);
  format[0] = 7;
  format[4] = 22;
  AddChunk(record, kVbiRecordTagFormat, format);
  for (int i = 0; i < 3; ++i) AddChunk(record, kVbiRecordTagSample, SlicedRecords(frames.at(static_cast<std::size_t>(i))));
  add("record", record);
  // A raw file of two frames of 16 x 1,440 samples.
  corvala::fuzz::SeedBytes raw{0};
  for (int i = 0; i < 2 * 23040; ++i) raw.push_back(static_cast<BYTE>(i * 7));
  add("raw_1440", raw);
  // Data units.
  corvala::fuzz::SeedBytes units{1};
  for (const auto& unit : DataUnits(frames.at(0))) units.insert(units.end(), unit.begin(), unit.end());
  add("units", units);
  // A program stream: a pack header, a system header, PES packets.
  corvala::fuzz::SeedBytes ps{2};
  const std::vector<BYTE> pack = {0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 0, 0, 3, 0xF8};
  const std::vector<BYTE> system = {0, 0, 1, 0xBB, 0, 3, 1, 2, 3};
  ps.insert(ps.end(), pack.begin(), pack.end());
  ps.insert(ps.end(), system.begin(), system.end());
  for (const auto& pes : PesPackets(frames)) {
    ps.insert(ps.end(), pack.begin(), pack.end());
    ps.insert(ps.end(), pes.begin(), pes.end());
  }
  ps.insert(ps.end(), {0, 0, 1, 0xB9});
  add("program_stream", ps);
  // A transport stream.
  corvala::fuzz::SeedBytes ts{3};
  const std::vector<BYTE> stream = MuxDvbTransportStream("", std::vector<SlicedFrame>(frames.begin(), frames.begin() + 2));
  ts.insert(ts.end(), stream.begin(), stream.end());
  add("transport_stream", ts);
}

const char* kExtensions[] = {".vbi", ".dvb", ".ps", ".ts"};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  corvala::fuzz::SeedEmptyCorpus(*argc, *argv, MakeSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int kind = data[0] % 4;
  const std::filesystem::path folder = corvala::fuzz::ScratchDir() / kExtensions[kind];
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const std::filesystem::path file = folder / (std::string("f") + kExtensions[kind]);
  Check(corvala::fuzz::WriteFileBytes(file, data + 1, size - 1));
  Check(corvala::fuzz::WriteFileBytes(folder / "f.epg", data + 1, size - 1));

  CFuzzFeeder feeder(kind);
  feeder.SetSimulationFolder(folder.string());
  feeder.Mode();
  if (kind == 0) feeder.VBI_RegisterFiles();
  Check(feeder.FileCount() == 1);
  std::FILE* open = nullptr;
  for (int step = 0; step < 40; ++step) {
    const BYTE* samples = nullptr;
    DWORD length = 0;
    BYTE dataKind = 0;
    bool newFile = false;
    if (feeder.VBI_GetData(&samples, &length, &dataKind, &newFile, &open) == S_OK) {
      Check(samples && length <= CVBIFeeder::kSampleBytes);
      Touch(samples, length);
      if (kind == 3) Check(length == 188 && dataKind == CVBIFeeder::kKindTransportStream);
      if (kind == 1) Check(length == 46 && dataKind == CVBIFeeder::kKindDataUnits);
      if (kind == 0 && dataKind != 0) Check(dataKind == 16 || dataKind == 0x40);
    }
    feeder.VBI_EPGFeedData(newFile);
  }
  if (open) std::fclose(open);
  for (int i = 0; i < 3; ++i) feeder.VBI_FeedData();
  return 0;
}
