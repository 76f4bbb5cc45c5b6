// The H.264 parsers against streams made by libx264, field by field against
// FFmpeg's trace_headers listing; the information functions on hand-built
// units; the VC-1 sequence-header table.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "dvdformat/streams/es_bit_reader.h"
#include "dvdformat/streams/es_h264.h"
#include "dvdformat/streams/es_info.h"
#include "testing/test_support.h"

namespace es_h264_test {

namespace fs = std::filesystem;
using corvala::testing::HaveTool;
using corvala::testing::MakeTempDir;
using corvala::testing::ReadFileBytes;

using Bytes = std::vector<std::uint8_t>;

// Tests the stream parsers in two ways: libx264 output is parsed and compared with FFmpeg's trace
// of the same file, and small units put together bit by bit cover limits and special cases. Trace
// turns the text into titled blocks, BlocksTitled selects one kind and ExpectField compares single
// values. On the other side BitWriter serves MakeSps, MakePps and MakeSlice, and Join puts their
// units together with kEndCode behind them, because an H.264 unit is found only when another start
// code follows. The access-unit functions keep state between calls, so their test resets it before
// and after.
std::string Capture(const std::string& command) { return corvala::testing::CommandOutput(command); }

// One syntax structure of the trace: its title and its fields by name.
struct TraceBlock {
  std::string title;
  // A name that occurs twice in one structure keeps its last value.
  std::map<std::string, long> fields;
};

// Runs FFmpeg with the trace_headers filter and reads its log, which comes on stderr, hence the
// 2>&1. After the tag, a line that begins with a digit is a field and anything else opens a new
// block.
std::vector<TraceBlock> Trace(const fs::path& stream) {
  const std::string text = Capture("ffmpeg -hide_banner -nostats -i '" + stream.string() +
                                   "' -c copy -bsf:v trace_headers -f null - 2>&1");
  std::vector<TraceBlock> blocks;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    const std::size_t tag = line.find("[trace_headers @ ");
    if (tag == std::string::npos) continue;
    line = line.substr(line.find("] ", tag) + 2);
    if (line.empty()) continue;
    if (line[0] < '0' || line[0] > '9') {
      blocks.push_back({line, {}});
      continue;
    }
    const std::size_t eq = line.rfind(" = ");
    // A field ahead of the first title has no block to go into and is dropped.
    if (eq == std::string::npos || blocks.empty()) continue;
    char name[128] = "";
    // Skips the bit position and takes the name; the width 127 leaves room for the terminator. A
    // line such as "0 profile_idc 01001101 = 77" stores 77 under profile_idc.
    if (std::sscanf(line.c_str(), "%*d %127s", name) != 1) continue;
    blocks.back().fields[name] = std::stol(line.substr(eq + 3));
  }
  return blocks;
}

// The pointers lead into `blocks`, which must outlive the result and not grow meanwhile. Order is
// kept, so the n-th slice block belongs to the n-th slice of the stream.
std::vector<const TraceBlock*> BlocksTitled(const std::vector<TraceBlock>& blocks, const std::string& title) {
  std::vector<const TraceBlock*> out;
  for (const auto& b : blocks) {
    if (b.title == title) out.push_back(&b);
  }
  return out;
}

// The stream with a start code after its last unit, so that the last unit
// is found too.
Bytes Terminated(const fs::path& path) {
  Bytes bytes = ReadFileBytes(path);
  // 0x21 has unit type 1, a slice, but nothing follows it, so the extraction loop ends before it
  // and the slice count still matches the trace.
  bytes.insert(bytes.end(), {0, 0, 1, 0x21});
  return bytes;
}

// A field missing from the trace is passed over, since many are coded only under a condition
// (cpb_cnt_minus1 needs an HRD). That lets one table serve every stream.
void ExpectField(const TraceBlock& block, const char* name, long ours) {
  const auto it = block.fields.find(name);
  if (it == block.fields.end()) return;
  EXPECT_EQ(it->second, ours) << block.title << " " << name;
}

struct X264Case {
  const char* name;
  const char* options;
  // Set for the interlaced stream, whose frame slices the parser is expected to refuse.
  bool mbaff;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// X264Case; otherwise a failure would print the raw bytes of the struct.
void PrintTo(const X264Case& c, std::ostream* os) { *os << c.name; }

class X264Streams : public ::testing::TestWithParam<X264Case> {};

// Parses the first SPS and PPS, then walks the slices and the picture timing messages in step with
// the trace, and last asks the information functions about the same bytes.
TEST_P(X264Streams, FieldsAgreeWithTraceHeaders) {
  if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg not installed";
  const X264Case& c = GetParam();
  const fs::path dir = MakeTempDir("x264");
  const fs::path stream = dir / "s.264";
  ASSERT_EQ(std::system(("ffmpeg -v error -f lavfi -i testsrc=size=720x576:rate=25 -t 0.6 -pix_fmt yuv420p "
                         "-c:v libx264 -preset ultrafast " + std::string(c.options) + " -f h264 -y '" +
                         stream.string() + "'").c_str()),
            0);
  const std::vector<TraceBlock> trace = Trace(stream);
  const Bytes bytes = Terminated(stream);
  const std::uint8_t* begin = bytes.data();
  const std::uint8_t* end = begin + bytes.size();

  H264Sps sps;
  ASSERT_TRUE(ParseSps(begin, end, &sps));
  const auto spsBlocks = BlocksTitled(trace, "Sequence Parameter Set");
  ASSERT_FALSE(spsBlocks.empty());
  const TraceBlock& s = *spsBlocks.front();
  const H264Vui& v = sps.vui;
  // The parser stores finished values and the trace shows coded ones, so the offsets are taken off
  // again: 720 pixels are 45 macroblocks, coded as pic_width_in_mbs_minus1 = 44.
  const std::pair<const char*, long> spsFields[] = {
      {"profile_idc", sps.profileIdc}, {"level_idc", sps.levelIdc}, {"seq_parameter_set_id", sps.spsId},
      {"chroma_format_idc", sps.chromaFormatIdc}, {"log2_max_frame_num_minus4", sps.log2MaxFrameNum - 4},
      {"pic_order_cnt_type", sps.picOrderCntType},
      {"log2_max_pic_order_cnt_lsb_minus4", sps.log2MaxPocLsb - 4}, {"max_num_ref_frames", sps.numRefFrames},
      {"pic_width_in_mbs_minus1", sps.widthInMbs - 1}, {"pic_height_in_map_units_minus1", sps.heightInMapUnits - 1},
      {"frame_mbs_only_flag", sps.frameMbsOnly}, {"mb_adaptive_frame_field_flag", sps.mbAdaptiveFrameField},
      {"direct_8x8_inference_flag", sps.direct8x8Inference}, {"frame_cropping_flag", sps.frameCropping},
      {"frame_crop_bottom_offset", sps.cropBottom}, {"vui_parameters_present_flag", sps.vuiPresent},
      {"aspect_ratio_idc", v.aspectRatioIdc}, {"num_units_in_tick", v.numUnitsInTick},
      {"time_scale", v.timeScale}, {"fixed_frame_rate_flag", v.fixedFrameRate},
      {"nal_hrd_parameters_present_flag", v.nalHrdPresent}, {"cpb_cnt_minus1", v.nalHrd.cpbCount - 1},
      {"bit_rate_scale", v.nalHrd.bitRateScale}, {"cpb_size_scale", v.nalHrd.cpbSizeScale},
      {"bit_rate_value_minus1[0]", v.nalHrd.bitRate[0] - 1}, {"cpb_size_value_minus1[0]", v.nalHrd.cpbSize[0] - 1},
      {"cbr_flag[0]", v.nalHrd.cbrFlag[0]},
      {"initial_cpb_removal_delay_length_minus1", v.nalHrd.initialCpbRemovalDelayLength - 1},
      {"cpb_removal_delay_length_minus1", v.nalHrd.cpbRemovalDelayLength - 1},
      {"dpb_output_delay_length_minus1", v.nalHrd.dpbOutputDelayLength - 1},
      {"time_offset_length", v.nalHrd.timeOffsetLength}, {"vcl_hrd_parameters_present_flag", v.vclHrdPresent},
      {"pic_struct_present_flag", v.picStructPresent},
  };
  for (const auto& [name, value] : spsFields) ExpectField(s, name, value);
  // Coded only when an HRD is present. Here absence counts as 0 and is compared, unlike in
  // ExpectField.
  EXPECT_EQ(s.fields.count("low_delay_hrd_flag") ? s.fields.at("low_delay_hrd_flag") : 0L, v.lowDelayHrd);

  H264Pps pps;
  ASSERT_TRUE(ParsePps(begin, end, &sps, &pps));
  const auto ppsBlocks = BlocksTitled(trace, "Picture Parameter Set");
  ASSERT_FALSE(ppsBlocks.empty());
  const TraceBlock& p = *ppsBlocks.front();
  const std::pair<const char*, long> ppsFields[] = {
      {"pic_parameter_set_id", pps.ppsId}, {"seq_parameter_set_id", pps.spsId},
      {"entropy_coding_mode_flag", pps.entropyCodingMode},
      {"bottom_field_pic_order_in_frame_present_flag", pps.picOrderPresent},
      {"num_slice_groups_minus1", pps.numSliceGroups - 1},
      {"num_ref_idx_l0_default_active_minus1", pps.numRefIdxL0Active - 1},
      {"num_ref_idx_l1_default_active_minus1", pps.numRefIdxL1Active - 1},
      {"weighted_pred_flag", pps.weightedPred}, {"weighted_bipred_idc", pps.weightedBipredIdc},
      {"pic_init_qp_minus26", pps.picInitQp - 26}, {"pic_init_qs_minus26", pps.picInitQs - 26},
      {"chroma_qp_index_offset", pps.chromaQpIndexOffset},
      {"deblocking_filter_control_present_flag", pps.deblockingFilterControlPresent},
      {"constrained_intra_pred_flag", pps.constrainedIntraPred},
      {"redundant_pic_cnt_present_flag", pps.redundantPicCntPresent},
  };
  for (const auto& [name, value] : ppsFields) ExpectField(p, name, value);

  // Every slice header in stream order.
  const auto sliceBlocks = BlocksTitled(trace, "Slice Header");
  ASSERT_FALSE(sliceBlocks.empty());
  std::size_t index = 0;
  EsNalUnit unit;
  const std::uint8_t* next = nullptr;
  int refused = 0;
  // NalExtract sets `next` to where the search goes on, and the loop ends when no further complete
  // unit is found.
  for (const std::uint8_t* at = begin; NalExtract(at, end, &unit, &next); at = next) {
    // Types 1 to 5 carry slice data; parameter sets, SEI and delimiters have no entry among the
    // slice blocks.
    if (unit.type < 1 || unit.type > 5) continue;
    ASSERT_LT(index, sliceBlocks.size());
    const TraceBlock& t = *sliceBlocks[index++];
    H264SliceHeader slice;
    // The parser reports errors in the SPS it is given, so each slice gets a fresh copy and a
    // refusal does not carry over to the next.
    H264Sps work = sps;
    if (!ParseSliceHeaderPayload(unit, &work, pps, &slice)) {
      // Frame pictures of a field-coded sequence are refused.
      EXPECT_TRUE(c.mbaff);
      EXPECT_EQ(t.fields.at("field_pic_flag"), 0);
      EXPECT_EQ(work.error, -103);
      ++refused;
      continue;
    }
    const std::pair<const char*, long> sliceFields[] = {
        {"first_mb_in_slice", slice.firstMbInSlice}, {"pic_parameter_set_id", slice.ppsId},
        {"frame_num", slice.frameNum}, {"field_pic_flag", slice.fieldPic}, {"bottom_field_flag", slice.bottomField},
        {"idr_pic_id", slice.idrPicId}, {"pic_order_cnt_lsb", slice.picOrderCntLsb},
        {"delta_pic_order_cnt_bottom", slice.deltaPicOrderCntBottom},
        {"direct_spatial_mv_pred_flag", slice.directSpatialMvPred},
        {"num_ref_idx_active_override_flag", slice.numRefIdxOverride},
    };
    for (const auto& [name, value] : sliceFields) ExpectField(t, name, value);
    EXPECT_EQ(t.fields.at("slice_type") % 5, slice.sliceType);
    EXPECT_EQ(t.fields.at("nal_unit_type") == 5, slice.idr == 1);
  }
  // Refused slices are counted too, because the index moves on before the parse.
  EXPECT_EQ(index, sliceBlocks.size());
  // The MBAFF stream must have at least one refusal, the others none.
  EXPECT_EQ(refused > 0, c.mbaff);

  // Picture timing messages in stream order.
  const auto timingBlocks = BlocksTitled(trace, "Picture Timing");
  std::vector<H264PicTiming> timings;
  for (const std::uint8_t* at = begin; end - at >= 5; ++at) {
    // The low five bits of the header byte are the unit type; 6 is SEI.
    if (at[0] != 0 || at[1] != 0 || at[2] != 1 || (at[3] & 0x1F) != 6) continue;
    // The payload starts after the header byte and stops at 00 00 00 or 00 00 01. Emulation
    // prevention keeps both out of a unit, so the extra zero of a four-byte start code is left out
    // as well.
    const std::uint8_t* stop = at + 4;
    while (end - stop >= 3 && !(stop[0] == 0 && stop[1] == 0 && stop[2] <= 1)) ++stop;
    EsNalUnit sei;
    sei.type = 6;
    sei.payload.assign(at + 4, stop);
    H264PicTiming timing;
    // Only units for which the parser reports picture timing are kept; libx264 also writes an SEI
    // with its settings as text, which has no timing block in the trace.
    if (ParseSeiPayload(sei, sps, &timing)) timings.push_back(timing);
  }
  // Has to be fatal, as the loop below indexes both lists with the same i.
  ASSERT_EQ(timings.size(), timingBlocks.size());
  for (std::size_t i = 0; i < timings.size(); ++i) {
    ExpectField(*timingBlocks[i], "cpb_removal_delay", timings[i].cpbRemovalDelay);
    ExpectField(*timingBlocks[i], "dpb_output_delay", timings[i].dpbOutputDelay);
    ExpectField(*timingBlocks[i], "pic_struct", timings[i].picStruct);
  }

  // The information functions over the same bytes.
  int width = 0, height = 0;
  ASSERT_EQ(EsGetPictureSize(begin, end, &width, &height), 1);
  EXPECT_EQ(width, 720);
  EXPECT_EQ(height, 576);
  // Starts at -1 so that an output left unwritten fails the comparison.
  int flag = -1;
  EsIsMbaff(begin, end, &flag);
  EXPECT_EQ(flag, c.mbaff ? 1 : 0);
  if (!c.mbaff) {
    double rate = 0;
    ASSERT_EQ(EsGetFrameRate(begin, end, &rate), 1);
    // libx264 writes fixed_frame_rate_flag 0 and a time scale of two ticks a
    // frame; without the fixed flag the tick rate is the answer.
    EXPECT_EQ(v.fixedFrameRate, 0);
    EXPECT_NEAR(rate, 50.0, 1e-9);
  }
}

// The lambda turns the case name into part of the test name, so names must be unique and consist
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Libx264, X264Streams,
    ::testing::Values(X264Case{"baseline", "-profile:v baseline", false},
                      X264Case{"main", "-profile:v main -bf 2", false},
                      X264Case{"high_hrd_pic_struct",
                               "-profile:v high -bf 3 -b:v 1M -maxrate 1M -bufsize 1M "
                               "-x264-params nal-hrd=vbr:pic-struct=1",
                               false},
                      X264Case{"mbaff", "-profile:v high -flags +ildct+ilme -x264-params tff=1", true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- bit writer for hand-built units ------------------------------------------

class BitWriter {
 public:
  // Writes the low n bits, highest first. n may be 0, which writes nothing, but not above 32,
  // where the shift would be undefined.
  void Bits(std::uint32_t value, int n) {
    for (int i = n - 1; i >= 0; --i) Bit((value >> i) & 1);
  }
  void Bit(std::uint32_t b) {
    // used_ counts the bits taken in the last byte; at 0 that byte is full or there is none yet,
    // so a new one begins. The first bit lands on 0x80.
    if (used_ == 0) bytes_.push_back(0);
    if (b) bytes_.back() = static_cast<std::uint8_t>(bytes_.back() | (0x80 >> used_));
    used_ = (used_ + 1) & 7;
  }
  // Unsigned Exp-Golomb code: v + 1 in binary, preceded by one zero fewer than it has digits. For
  // v = 5, x is 6 (110), length is 2 and the bits are 00110. The sum is 64 bits wide so that the
  // largest v does not wrap to 0.
  void Ue(std::uint32_t v) {
    const std::uint64_t x = std::uint64_t{v} + 1;
    int length = 0;
    while ((x >> length) > 1) ++length;
    Bits(0, length);
    for (int i = length; i >= 0; --i) Bit(static_cast<std::uint32_t>((x >> i) & 1));
  }
  // Adds the stop bit and zeros up to the byte boundary; data that already ends on a boundary
  // gains a whole byte 0x80. Call it once, after the last field, since a second call would add
  // another stop bit.
  Bytes Finish() {
    Bit(1);
    while (used_ != 0) Bit(0);
    return bytes_;
  }

 private:
  Bytes bytes_;
  int used_ = 0;
};

// An SPS (header 0x67) of the given profile and size with optional timing.
Bytes MakeSps(int profile, int widthMbs, int heightMapUnits, bool frameMbsOnly, std::uint32_t units,
              std::uint32_t scale, int fixed, int picStruct) {
  BitWriter w;
  w.Bits(static_cast<std::uint32_t>(profile), 8);
  w.Bits(0, 8);
  w.Bits(40, 8);
  w.Ue(0);
  // High profile codes extra fields here: chroma format 1 (4:2:0), two bit depths of 8, no
  // transform bypass and no scaling matrices.
  if (profile == 100) {
    w.Ue(1);
    w.Ue(0);
    w.Ue(0);
    w.Bit(0);
    w.Bit(0);
  }
  w.Ue(0);  // log2_max_frame_num - 4
  w.Ue(0);  // poc type 0
  // log2_max_pic_order_cnt_lsb - 4, giving 6 bits. MakeSlice writes frame_num in 4 bits and the
  // order count in 6 to match these values, so change them together.
  w.Ue(2);
  w.Ue(1);
  w.Bit(0);
  w.Ue(static_cast<std::uint32_t>(widthMbs - 1));
  w.Ue(static_cast<std::uint32_t>(heightMapUnits - 1));
  w.Bit(frameMbsOnly ? 1 : 0);
  // mb_adaptive_frame_field_flag exists only when frame_mbs_only_flag is 0.
  if (!frameMbsOnly) w.Bit(0);
  w.Bit(1);
  // No cropping, so 68 map units give the full 1088 lines and not 1080.
  w.Bit(0);
  // Zero units leaves out the whole VUI, and with it the timing.
  w.Bit(units != 0 ? 1 : 0);
  if (units != 0) {
    // Aspect ratio, overscan, video signal and chroma location are absent; the 1 after them
    // announces the timing fields.
    w.Bit(0);
    w.Bit(0);
    w.Bit(0);
    w.Bit(0);
    w.Bit(1);
    w.Bits(units, 32);
    w.Bits(scale, 32);
    w.Bit(static_cast<std::uint32_t>(fixed));
    // Neither NAL nor VCL HRD, hence no low_delay_hrd_flag before pic_struct_present_flag.
    w.Bit(0);
    w.Bit(0);
    w.Bit(static_cast<std::uint32_t>(picStruct));
    w.Bit(0);
  }
  Bytes unit = {0, 0, 0, 1, 0x67};
  const Bytes rbsp = w.Finish();
  // Emulation prevention as an encoder writes it.
  int zeros = 0;
  for (std::uint8_t b : rbsp) {
    // After two zeros a byte of 0 to 3 gets a 3 in front, and the count restarts before the byte
    // itself is counted: 00 00 00 00 becomes 00 00 03 00 00. The 32-bit timing numbers begin with
    // zeros and could otherwise look like a start code.
    if (zeros >= 2 && b <= 3) {
      unit.push_back(3);
      zeros = 0;
    }
    unit.push_back(b);
    zeros = b == 0 ? zeros + 1 : 0;
  }
  return unit;
}

// PPS 0 for SPS 0 with CAVLC, one slice group and deblocking control present. Its payload is CE 3C
// 80, which has no zero bytes, so no emulation prevention step is needed.
Bytes MakePps() {
  BitWriter w;
  w.Ue(0);
  w.Ue(0);
  w.Bit(0);
  w.Bit(0);
  w.Ue(0);
  w.Ue(0);
  w.Ue(0);
  w.Bit(0);
  w.Bits(0, 2);
  w.Ue(0);
  w.Ue(0);
  w.Ue(0);
  w.Bit(1);
  w.Bit(0);
  w.Bit(0);
  Bytes unit = {0, 0, 1, 0x68};
  const Bytes rbsp = w.Finish();
  unit.insert(unit.end(), rbsp.begin(), rbsp.end());
  return unit;
}

// Writes a slice header only as far as the reference count override. It fits an SPS made with
// frameMbsOnly true, because no field_pic_flag is written. frameNum must be below 16 and pocLsb
// below 64, or the upper bits are lost.
Bytes MakeSlice(int frameNum, int pocLsb, bool idr) {
  BitWriter w;
  w.Ue(0);
  w.Ue(idr ? 7 : 5);
  w.Ue(0);
  w.Bits(static_cast<std::uint32_t>(frameNum), 4);
  if (idr) w.Ue(0);
  w.Bits(static_cast<std::uint32_t>(pocLsb), 6);
  if (!idr) w.Bit(0);
  Bytes unit = {0, 0, 1, static_cast<std::uint8_t>(idr ? 0x65 : 0x41)};
  const Bytes rbsp = w.Finish();
  unit.insert(unit.end(), rbsp.begin(), rbsp.end());
  return unit;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

const Bytes kEndCode = {0, 0, 1, 0x21};

TEST(EsBitReader, DropsEmulationPreventionAndReadsZerosPastTheEnd) {
  const Bytes data = {0x00, 0x00, 0x03, 0x01, 0xFF};
  EsBitReader r(data.data(), data.data() + data.size());
  // The 03 after two zeros is dropped, so the first 24 bits are 00 00 01 and the next byte is FF.
  EXPECT_EQ(r.ReadBits(24), 0x000001u);
  EXPECT_EQ(r.ReadBits(8), 0xFFu);
  EXPECT_EQ(r.ReadBits(32), 0u);
  EXPECT_EQ(r.ReadBits(0), 0u);
  // Split into codes the bits read 1, 010, 011, 00100; the last one crosses the byte boundary.
  const Bytes codes = {0b10100110, 0b01000000};  // ue 0, 1, 2; se of 3 = +2... see below
  EsBitReader g(codes.data(), codes.data() + codes.size());
  EXPECT_EQ(g.ReadUe(), 0u);
  EXPECT_EQ(g.ReadUe(), 1u);
  EXPECT_EQ(g.ReadUe(), 2u);
  EXPECT_EQ(g.ReadSe(), 2);  // 00100 → k = 3 → +2
}

TEST(EsNal, StartBytesAndUnitsWithoutAFollowingStartCode) {
  EXPECT_TRUE(NalIsStartByte(0x01));
  EXPECT_FALSE(NalIsStartByte(0x06));
  EXPECT_TRUE(NalIsStartByte(0x1F));
  EXPECT_TRUE(NalIsStartByte(0xAF));
  EXPECT_FALSE(NalIsStartByte(0xB0));
  const Bytes sps = MakeSps(77, 120, 68, true, 0, 0, 0, 0);
  H264Sps parsed;
  EXPECT_FALSE(ParseSps(sps.data(), sps.data() + sps.size(), &parsed));  // nothing after it
  const Bytes closed = Join({sps, kEndCode});
  ASSERT_TRUE(ParseSps(closed.data(), closed.data() + closed.size(), &parsed));
  // The start code at the very beginning is not the answer; the offset is that of the one behind
  // the SPS.
  EXPECT_EQ(EsNextNalOffset(closed.data(), closed.data() + closed.size()), static_cast<long>(sps.size()));
}

struct ProfileCase {
  int profile;
  int code;
};

TEST(EsInfo, ProfilesSizesAndRates) {
  // The code comes back both as the result and through the pointer; 118 stands for a profile
  // without a code and gives 0.
  for (const ProfileCase c : {ProfileCase{66, 1}, {77, 2}, {88, 3}, {100, 4}, {118, 0}}) {
    const Bytes s = Join({MakeSps(c.profile, 120, 68, true, 0, 0, 0, 0), kEndCode});
    int code = -1;
    EXPECT_EQ(EsGetProfile(s.data(), s.data() + s.size(), &code), c.code) << c.profile;
    EXPECT_EQ(code, c.code);
  }
  const Bytes s = Join({MakeSps(100, 120, 68, true, 0, 0, 0, 0), kEndCode});
  int width = 0, height = 0;
  ASSERT_EQ(EsGetPictureSize(s.data(), s.data() + s.size(), &width, &height), 1);
  EXPECT_EQ(width, 1920);
  EXPECT_EQ(height, 1088);
  const Bytes field = Join({MakeSps(77, 45, 18, false, 0, 0, 0, 0), kEndCode});
  ASSERT_EQ(EsGetPictureSize(field.data(), field.data() + field.size(), &width, &height), 1);
  // Without frame_mbs_only_flag a map unit is two macroblocks high: 18 × 2 × 16 = 576.
  EXPECT_EQ(height, 576);

  struct RateCase {
    int fixed;
    int picStruct;
    double rate;
  };
  // 60000 / 1001 is about 59.94 ticks a second. The fixed flag halves it to 29.97 frames, with or
  // without pic_struct; without the flag the tick rate itself is expected.
  for (const RateCase r : {RateCase{1, 0, 60000.0 / 1001 / 2}, {0, 0, 60000.0 / 1001}, {1, 1, 60000.0 / 1001 / 2}}) {
    const Bytes stream = Join({MakeSps(77, 120, 68, true, 1001, 60000, r.fixed, r.picStruct), MakePps(),
                               MakeSlice(0, 0, true), kEndCode});
    double rate = 0;
    ASSERT_EQ(EsGetFrameRate(stream.data(), stream.data() + stream.size(), &rate), 1);
    EXPECT_NEAR(rate, r.rate, 1e-9) << r.fixed << " " << r.picStruct;
  }
}

TEST(EsInfo, NewPicturesAndAccessUnits) {
  const Bytes sps = Join({MakeSps(77, 20, 15, true, 0, 0, 0, 0), kEndCode});
  const Bytes pps = Join({MakePps(), kEndCode});
  const Bytes first = Join({MakeSlice(0, 0, true), kEndCode});
  const Bytes same = Join({MakeSlice(0, 0, true), kEndCode});
  const Bytes second = Join({MakeSlice(1, 2, false), kEndCode});
  H264Sps s;
  H264Pps p;
  ASSERT_EQ(EsParseSps(sps.data(), sps.data() + sps.size(), &s), 1);
  long offset = 0;
  ASSERT_EQ(EsParsePps(pps.data(), pps.data() + pps.size(), &p, &offset), 1);
  H264SliceHeader previous, work;
  ASSERT_EQ(EsParseSliceHeader(first.data(), first.data() + first.size(), &s, p, &previous, &work), 1);
  // Same frame_num and order count as `previous`, so still the same picture. The next call has
  // frame_num 1, order count 2 and a non-IDR unit.
  EXPECT_EQ(EsIsNewPicture(same.data(), same.data() + same.size(), &s, p, previous, &work), 0);
  EXPECT_EQ(EsIsNewPicture(second.data(), second.data() + second.size(), &s, p, previous, &work), 1);

  // The state is shared by all callers, so traces of earlier tests have to go first. The parameter
  // sets are then fed ahead of the slices, whose field widths depend on them.
  EsResetAccessUnitState();
  const auto feed = [](const Bytes& b) { return EsIsNewAccessUnit(b.data(), b.data() + b.size()); };
  EXPECT_EQ(feed(sps), 0);
  EXPECT_EQ(feed(pps), 0);
  EXPECT_EQ(feed(first), 0);  // starts
  EXPECT_EQ(feed(same), 0);
  // Reported at the first slice of the new picture; feeding the same slice again gives 0. The very
  // first slice gave 0 too, as no picture came before it.
  EXPECT_EQ(feed(second), 1);
  EXPECT_EQ(feed(second), 0);
  // Two threads feeding at once leave the records whole (the lock).
  std::thread a([&] { for (int i = 0; i < 200; ++i) feed(i % 2 ? first : second); });
  std::thread b([&] { for (int i = 0; i < 200; ++i) feed(i % 2 ? second : first); });
  a.join();
  b.join();
  EsResetAccessUnitState();
}

TEST(EsLimits, OversizedCountsStopTheParse) {
  // A PPS with slice-group map type 6 over 240,001 map units.
  BitWriter w;
  w.Ue(0);
  w.Ue(0);
  w.Bit(0);
  w.Bit(0);
  w.Ue(1);  // two slice groups
  // Type 6 lists a group id for each map unit, so the count that follows sets how much would have
  // to be read.
  w.Ue(6);
  w.Ue(240000);  // 240,001 ids
  Bytes unit = {0, 0, 1, 0x68};
  const Bytes rbsp = w.Finish();
  unit.insert(unit.end(), rbsp.begin(), rbsp.end());
  unit.insert(unit.end(), kEndCode.begin(), kEndCode.end());
  H264Pps pps;
  // No ids follow in the unit. EsBitReader yields zeros past its end, so missing data alone need
  // not stop a parse; the count has to.
  EXPECT_FALSE(ParsePps(unit.data(), unit.data() + unit.size(), nullptr, &pps));

  // A pic_struct past the table: error -106 and no clock timestamps.
  H264Sps sps;
  sps.vui.picStructPresent = 1;
  EsNalUnit sei;
  sei.type = 6;
  // No HRD flag is set above, so no delays come first and pic_struct is the top four bits of 0x9F,
  // which is 9. The call still answers true and reports the problem in timing.error.
  sei.payload = {0x01, 0x01, 0x9F, 0x80};  // type 1, size 1, pic_struct 9
  H264PicTiming timing;
  ASSERT_TRUE(ParseSeiPayload(sei, sps, &timing));
  EXPECT_EQ(timing.error, -106);
  EXPECT_EQ(timing.clockCount, 0);
}

// Width and height are the coded values, half the size less one: 959 stands for (959 + 1) × 2 =
// 1920 and 539 for 1080.
struct Vc1Case {
  int width;   // MAX_CODED_WIDTH
  int height;  // MAX_CODED_HEIGHT
  int frmrtq;
  int interlace;
  int expectWidth, expectHeight;
  double expectRate;
};

// Builds an advanced-profile sequence header with its start code. Width and height take 12 bits
// each and share h[7]: 959 (0x3BF) and 539 (0x21B) give 3B F2 1B. Values of 4096 and above do not
// fit.
Bytes Vc1Header(const Vc1Case& c) {
  Bytes h(12, 0);
  h[2] = 1;
  h[3] = 0x0F;
  h[4] = static_cast<std::uint8_t>(0xC0 | (c.frmrtq >> 2));  // profile 3 (advanced), FRMRTQ high bit
  h[5] = static_cast<std::uint8_t>((c.frmrtq & 3) << 6);
  h[6] = static_cast<std::uint8_t>(c.width >> 4);
  h[7] = static_cast<std::uint8_t>((c.width & 0x0F) << 4 | (c.height >> 8));
  h[8] = static_cast<std::uint8_t>(c.height);
  h[9] = static_cast<std::uint8_t>(c.interlace << 6);
  return h;
}

TEST(Vc1, SequenceInfoTable) {
  const Vc1Case cases[] = {
      {959, 539, 7, 0, 1920, 1080, 30.0},
      {359, 239, 3, 1, 720, 480, -1.0},
      {639, 359, 7, 1, 1280, 720, 30.0},
  };
  for (const Vc1Case& c : cases) {
    const Bytes h = Vc1Header(c);
    int width = 0, height = 0, interlace = -1;
    // The preset -1 is also the expected rate for FRMRTQ 3 in the table.
    double rate = -1.0;
    ASSERT_EQ(Vc1GetSequenceInfo(h.data(), h.data() + h.size(), &width, &height, &interlace, &rate), 1);
    EXPECT_EQ(width, c.expectWidth);
    EXPECT_EQ(height, c.expectHeight);
    EXPECT_EQ(interlace, c.interlace);
    EXPECT_EQ(rate, c.expectRate);
    // Cleared so that the value from the first call cannot hide what the second one does.
    width = 0;
    Vc1GetSequenceInfo(h.data(), h.data() + h.size(), &width, nullptr, nullptr, nullptr);
    EXPECT_EQ(width, 0);  // sizes only with both outs
  }
}

TEST(Vc1, SequenceAndFrameSizes) {
  // Only the coded fields matter here, so the expected ones are 0. The pieces are 12, 7 and 9
  // bytes long.
  const Bytes header = Vc1Header({959, 539, 7, 0, 0, 0, 0});
  const Bytes entry = {0, 0, 1, 0x0E, 0x11, 0x22, 0x33};
  const Bytes frame = {0, 0, 1, 0x0D, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE};
  const Bytes all = Join({header, entry, frame, frame});
  // The size covers the header and the entry point up to the frame, 12 + 7 = 19. Without an entry
  // point the answer is 0, while the end of the buffer may close the entry point.
  EXPECT_EQ(Vc1SequenceHeaderSize(all.data(), all.data() + all.size()),
            static_cast<long>(header.size() + entry.size()));
  const Bytes noEntry = Join({header, frame});
  EXPECT_EQ(Vc1SequenceHeaderSize(noEntry.data(), noEntry.data() + noEntry.size()), 0);
  const Bytes headerAndEntry = Join({header, entry});
  EXPECT_EQ(Vc1SequenceHeaderSize(headerAndEntry.data(), headerAndEntry.data() + headerAndEntry.size()),
            static_cast<long>(headerAndEntry.size()));
  const Bytes frames = Join({frame, frame});
  EXPECT_EQ(Vc1FrameSize(frames.data(), frames.data() + frames.size()), static_cast<long>(frame.size()));
  // A frame, in contrast, needs another start code behind it.
  EXPECT_EQ(Vc1FrameSize(frame.data(), frame.data() + frame.size()), 0);
  // Whatever precedes the first frame is counted with it: 12 + 7 + 9 = 28.
  EXPECT_EQ(Vc1FrameSize(all.data(), all.data() + all.size()),
            static_cast<long>(header.size() + entry.size() + frame.size()));
}

}  // namespace es_h264_test
