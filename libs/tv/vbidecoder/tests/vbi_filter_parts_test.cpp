// The filter's parts on their own (the static library): media types of both
// pins, frames written within the sample, the control object's sink
// notices and property table, the requested page and the rolling header,
// XDS texts, and samples decoded once.

#include <gtest/gtest.h>

#include <climits>

#include "libs/teletext/pages/ttx_font.h"
#include "libs/tv/vbidecoder/tests/sordane_test_support.h"
#include "libs/tv/vbidecoder/vbi_decoder_filter.h"
#include "testing/build_paths.h"
#include "testing/test_support.h"
#include "testing/teletext/line21_stream.h"

namespace {

using namespace sordane_test;

// Fixture that builds a fresh filter through its public factory for each test and reaches the
// control object, the input pin and the renderer through it. Tests drive those parts directly,
// without a filter graph.
class VbiFilterPartsTest : public ::testing::Test {
 protected:
  // The font folder has to be set before Create: a filter whose renderer finds no font is not
  // handed out, as a test further down shows, and the assertion here would then stop the test.
  void SetUp() override {
    CTtxFontSet::SetFolder(TTX_FONT_DIR);
    IBaseFilter* made = nullptr;
    ASSERT_EQ(CVBIDecoderFilter::Create(IID_IBaseFilter, reinterpret_cast<void**>(&made)), S_OK);
    // Attach takes over the reference that Create returned without adding another, so the
    // fixture's release balances it.
    m_filter.Attach(static_cast<CVBIDecoderFilter*>(made));
  }
  CVBIDecoderFilter& Filter() { return *m_filter.p; }
  CVBIDecoderControl& Control() { return m_filter->Control(); }
  CVBIInputPin& Input() { return *m_filter->InputPin(); }

  // The page shown by the renderer.
  std::string ShownRow(int row) {
    // The renderer writes into memory the caller supplies, so the buffer must hold a whole page of
    // kTextpageDataBytes. Cells lie row after row: with 40 columns, row 1 is cells 40 to 79. Only
    // the low seven bits of a cell are kept as its character. The row is not range checked.
    std::vector<BYTE> cells(kTextpageDataBytes);
    tTextpage page{};
    page.data = cells.data();
    Input().Display().DSP_GetBuffer(&page);
    std::string text;
    for (int c = 0; c < kTextpageColumns; ++c) text += static_cast<char>(cells[row * kTextpageColumns + c] & 0x7F);
    return text;
  }
  // Goes straight to the control object, past the pin's Receive, so no allocator, sample or
  // running state is needed. The cast is there because ProcessVBI takes a non-const pointer. The
  // test that uses this calls GiveRawFormat first.
  void Feed(const std::vector<TtxPacket>& packets) {
    for (const auto& field : RawFields(packets)) {
      Control().ProcessVBI(const_cast<BYTE*>(field.data()), static_cast<long>(field.size()), nullptr);
    }
  }
  // CheckMediaType is more than a query on this pin: it also takes over the VBI format from the
  // type. The sink test relies on that, as a format checked before a sink exists is still reported
  // to it later.
  void GiveRawFormat() {
    AM_MEDIA_TYPE mt;
    mt.majortype = KSDATAFORMAT_TYPE_VBI;
    mt.SetFormat(VbiFormatOf(RawFormat1440()));
    Input().CheckMediaType(mt);
  }

  CComPtr<CVBIDecoderFilter> m_filter;
};

// ---- media types ---------------------------------------------------------------------------------

TEST_F(VbiFilterPartsTest, OutputTakesRgb32OfAtLeastThePageInEitherOrientation) {
  CTeletextOutputPin& out = *Filter().OutputPin();
  // Each of these four types starts from the accepted 400 x 300 type and changes one thing, so a
  // refusal can only come from that change.
  AM_MEDIA_TYPE rgb24 = Rgb32Type(400, 300);
  rgb24.subtype = MEDIASUBTYPE_RGB24;
  AM_MEDIA_TYPE audio = Rgb32Type(400, 300);
  audio.majortype = MEDIATYPE_Audio;
  AM_MEDIA_TYPE variable = Rgb32Type(400, 300);
  variable.bFixedSizeSamples = FALSE;
  AM_MEDIA_TYPE noFormat = Rgb32Type(400, 300);
  // A missing format block is answered with E_INVALIDARG, as a picture that is too small is, while
  // a wrong major type, subtype or sample kind gives VFW_E_TYPE_NOT_ACCEPTED.
  noFormat.format.clear();
  const struct {
    const char* what;
    AM_MEDIA_TYPE mt;
    HRESULT result;
  } kCases[] = {
      {"RGB24", rgb24, VFW_E_TYPE_NOT_ACCEPTED},
      {"audio", audio, VFW_E_TYPE_NOT_ACCEPTED},
      {"variable samples", variable, VFW_E_TYPE_NOT_ACCEPTED},
      {"no format", noFormat, E_INVALIDARG},
      {"320 x 240", Rgb32Type(320, 240), E_INVALIDARG},
      {"400 x 299", Rgb32Type(400, 299), E_INVALIDARG},
      {"400 x -299", Rgb32Type(400, -299), E_INVALIDARG},
      {"400 x 300", Rgb32Type(400, 300), S_OK},
      {"400 x -300", Rgb32Type(400, -300), S_OK},
      {"800 x 600", Rgb32Type(800, 600), S_OK},
      {"the most negative height", Rgb32Type(400, INT_MIN), S_OK},
  };
  // The sign of the height gives only the orientation, so 299 and -299 both fail against the
  // page's 300 rows. INT_MIN is a case of its own because its magnitude does not fit an int: plain
  // negation would overflow, yet the type must count as tall enough.
  for (const auto& c : kCases) EXPECT_EQ(out.CheckMediaType(c.mt), c.result) << c.what;

  AM_MEDIA_TYPE offered;
  ASSERT_EQ(out.GetMediaTypeAt(0, &offered), S_OK);
  EXPECT_EQ(offered.subtype, MEDIASUBTYPE_RGB32);
  EXPECT_EQ(offered.FormatAs<VIDEOINFOHEADER>()->bmiHeader.biHeight, 300);
  // 400 x 300 pixels of 4 bytes.
  EXPECT_EQ(offered.lSampleSize, 480000u);
  // One type is offered, and the position after it is an error here; the input pin answers the
  // same situation with VFW_S_NO_MORE_ITEMS.
  EXPECT_EQ(out.GetMediaTypeAt(1, &offered), E_INVALIDARG);
}

// The order of the table is part of the expectation, since position n is compared with row n.
// Sizes are 400 x 320 pixels times the bytes per pixel: 4 give 512000, 3 give 384000, 2 give
// 256000 and 1 gives 128000.
TEST_F(VbiFilterPartsTest, InputProposesFivePictureTypes) {
  const struct {
    GUID subtype;
    WORD bits;
    DWORD size;
    DWORD firstMask;
  } kTypes[] = {{MEDIASUBTYPE_RGB32, 32, 512000, 0},
                {MEDIASUBTYPE_RGB24, 24, 384000, 0},
                {MEDIASUBTYPE_RGB565, 16, 256000, 0xF800},
                {MEDIASUBTYPE_RGB555, 16, 256000, 0x7C00},
                {MEDIASUBTYPE_RGB8, 8, 128000, 0}};
  for (int position = 0; position < 5; ++position) {
    AM_MEDIA_TYPE mt;
    ASSERT_EQ(Input().GetMediaTypeAt(position, &mt), S_OK) << position;
    const auto& expected = kTypes[position];
    EXPECT_EQ(mt.majortype, MEDIATYPE_Video);
    EXPECT_EQ(mt.subtype, expected.subtype) << position;
    const VIDEOINFOHEADER* info = mt.FormatAs<VIDEOINFOHEADER>();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->bmiHeader.biWidth, 400);
    EXPECT_EQ(info->bmiHeader.biHeight, 320);
    EXPECT_EQ(info->bmiHeader.biBitCount, expected.bits) << position;
    EXPECT_EQ(mt.lSampleSize, expected.size) << position;
    EXPECT_FALSE(mt.bTemporalCompression);
    DWORD mask = 0;
    // The colour masks or the palette follow the header directly, so the format block needs at
    // least four bytes beyond VIDEOINFOHEADER. For the 16-bit types the first entry is the red
    // mask: 0xF800 for 5-6-5 and 0x7C00 for 5-5-5. The other types must have zero there.
    std::memcpy(&mask, mt.format.data() + sizeof(VIDEOINFOHEADER), sizeof mask);
    EXPECT_EQ(mask, expected.firstMask) << position;
  }
  AM_MEDIA_TYPE mt;
  // VFW_S_NO_MORE_ITEMS is a success code, so a caller that loops on SUCCEEDED would not stop at
  // the end; it has to compare with S_OK.
  EXPECT_EQ(Input().GetMediaTypeAt(5, &mt), VFW_S_NO_MORE_ITEMS);
  EXPECT_EQ(Input().GetMediaTypeAt(-1, &mt), E_INVALIDARG);
}

// ---- frames --------------------------------------------------------------------------------------

TEST_F(VbiFilterPartsTest, FramesStayWithinTheSample) {
  const std::size_t stride = 400 * 4;
  const struct {
    const char* what;
    // As in a bitmap header, a negative height means top-down rows and a positive one bottom-up.
    LONG height;
    std::size_t size;
  } kCases[] = {
      {"top-down, 100 rows of room", -300, 100 * stride},
      {"bottom-up, 100 rows of room", 300, 100 * stride},
      {"the most negative height", INT_MIN, 300 * stride},
      {"less than a row", -300, stride - 4},
  };
  for (const auto& c : kCases) {
    // RenderFrame is told of c.size bytes only; the 4096 behind them keep their filler unless it
    // writes too far. The first case has room for 100 rows, 160000 bytes, where the whole page
    // needs 480000.
    std::vector<BYTE> buffer(c.size + 4096, 0xA5);
    const std::size_t written = Input().RenderFrame(buffer.data(), c.size, 400, c.height, false);
    EXPECT_LE(written, c.size) << c.what;
    EXPECT_TRUE(std::all_of(buffer.begin() + static_cast<std::ptrdiff_t>(c.size), buffer.end(),
                            [](BYTE b) { return b == 0xA5; }))
        << c.what;
  }
  // A wider picture: the page at the top left, black beside and below it.
  std::vector<BYTE> wide(800 * 600 * 4, 0xA5);
  // The height is negative so that memory starts with the top row, which the offsets below depend
  // on. A row is 800 x 4 = 3200 bytes, and the return value must cover the whole picture, not just
  // the page.
  ASSERT_EQ(Input().RenderFrame(wide.data(), wide.size(), 800, -600, false), wide.size());
  // The page fills 400 pixels, the first 1600 bytes of row 0; the other 1600 belong to the area
  // beside it.
  EXPECT_TRUE(std::all_of(wide.begin() + 1600, wide.begin() + 3200, [](BYTE b) { return b == 0; }));
  // Row 300 is the first below the page and starts at byte 960000.
  EXPECT_TRUE(std::all_of(wide.begin() + 300 * 3200, wide.end(), [](BYTE b) { return b == 0; }));
}

// ---- the sink -------------------------------------------------------------------------------------

TEST_F(VbiFilterPartsTest, AFirstSinkGetsTheRendererAndTheFormatOnce) {
  CRecordingSink sink;
  // With no sink registered there is nobody to forward to, which is reported as an error, not
  // ignored.
  EXPECT_EQ(Control().ForwardData(VBIDATA_EVENT_RESET, 0, nullptr, nullptr, 0), E_NOINTERFACE);
  // The format comes before the sink on purpose: SetCallback must then pass on the format already
  // known.
  GiveRawFormat();
  ASSERT_EQ(Control().SetCallback(&sink), S_OK);
  // TakeNotices also empties the list, so each later call shows only what arrived since the one
  // before.
  auto notices = sink.TakeNotices();
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0].eventId, VBIDATA_EVENT_RENDER_CALLBACKS);
  EXPECT_NE(notices[0].p, nullptr);
  EXPECT_EQ(notices[0].n, 4);
  EXPECT_EQ(notices[1].eventId, VBIDATA_EVENT_VBI_FORMAT);
  ASSERT_EQ(notices[1].q.size(), sizeof(tVbiFormat));
  const tVbiFormat expected = VbiFormatOf(RawFormat1440());
  EXPECT_EQ(std::memcmp(notices[1].q.data(), &expected, sizeof expected), 0);
  // The same sink again: nothing.
  ASSERT_EQ(Control().SetCallback(&sink), S_OK);
  EXPECT_TRUE(sink.TakeNotices().empty());
  CVBIDecodeInterface* registered = nullptr;
  EXPECT_EQ(Control().GetCallback(&registered), S_OK);
  EXPECT_EQ(registered, &sink);

  // Another major type: a format of end line 1 alone.
  AM_MEDIA_TYPE other = Rgb32Type(400, 300);
  // With a sink registered the notice goes out during CheckMediaType itself, and the renderer
  // notice is not repeated.
  EXPECT_EQ(Input().CheckMediaType(other), S_OK);
  notices = sink.TakeNotices();
  ASSERT_EQ(notices.size(), 1u);
  // The comparison below is bytewise, so the members other than endLine must be zero as well.
  tVbiFormat lineOne{};
  lineOne.endLine = 1;
  ASSERT_EQ(notices[0].q.size(), sizeof lineOne);
  EXPECT_EQ(std::memcmp(notices[0].q.data(), &lineOne, sizeof lineOne), 0);
  // The sink is a local and dies before the fixture's filter does, so it is deregistered while it
  // still exists.
  Control().SetCallback(nullptr);
}

// ---- properties -----------------------------------------------------------------------------------

TEST_F(VbiFilterPartsTest, PropertyTable) {
  // One property id with its expected results. Reading depends on the teletext or NTSC mode and is
  // checked in both; setting is checked once, after the reads.
  struct SRow {
    DWORD id;
    HRESULT set;          // SetMode (id, 0) without sink
    HRESULT getTeletext;  // GetMode in teletext mode
    HRESULT getNtsc;      // GetMode in NTSC mode
  };
  const SRow kRows[] = {
      {0x1000, E_NOTIMPL, E_NOTIMPL, E_NOTIMPL},
      {VBIPROP_REFRESH_STATUS, E_FAIL, S_OK, S_OK},
      {0x2000, E_NOTIMPL, E_NOTIMPL, E_NOTIMPL},
      {0x2001, E_NOTIMPL, E_NOTIMPL, E_NOTIMPL},
      {0x3000, E_NOTIMPL, E_NOTIMPL, E_NOTIMPL},
      {VBIPROP_NTSC_CHANNELCHANGE, E_NOTIMPL, S_OK, S_OK},
      {VBIPROP_XDS_RECORD, E_NOTIMPL, E_FAIL, S_OK},
      {VBIPROP_STATION_INFORMATION, 1, E_FAIL, E_FAIL},
      {VBIPROP_PROGRAMME_TITLE, E_NOTIMPL, E_FAIL, S_OK},
      {VBIPROP_PROGRAMME_TYPE, E_NOTIMPL, E_FAIL, S_OK},
      {VBIPROP_CONTENT_ADVISORY, E_NOTIMPL, E_FAIL, S_OK},
      {0x3108, E_NOTIMPL, E_FAIL, S_OK},
      {0x3109, E_NOTIMPL, 1, 1},
      {VBIPROP_PROGRAMME_DESCRIPTION, E_NOTIMPL, E_FAIL, S_OK},
      {VBIPROP_NETWORK_NAME, E_NOTIMPL, E_FAIL, S_OK},
      {VBIPROP_CALL_LETTERS, E_NOTIMPL, E_FAIL, S_OK},
      {0x3504, E_NOTIMPL, E_NOTIMPL, E_NOTIMPL},
      {0x3701, E_NOTIMPL, E_NOTIMPL, E_NOTIMPL},
      {0x3704, E_NOTIMPL, E_NOTIMPL, E_NOTIMPL},
      {0x4000, E_NOTIMPL, E_NOTIMPL, E_NOTIMPL},
      {VBIPROP_OUTPUT_ON, 1, E_NOTIMPL, E_NOTIMPL},
      {VBIPROP_STATION_RECORD, E_FAIL, S_OK, S_OK},
      {VBIPROP_SINK_ENABLED, S_OK, E_FAIL, E_FAIL},
      {VBIPROP_TRANSPARENCY, E_FAIL, E_FAIL, E_FAIL},
      {0x4005, E_FAIL, E_FAIL, E_FAIL},
      {0x1234, E_FAIL, E_FAIL, E_FAIL},
  };
  // NTSC comes last, so the filter is still in that mode when the SetMode rows run below.
  for (bool ntsc : {false, true}) {
    ASSERT_EQ(Control().SetMode(VBIPROP_NTSC_MODE, ntsc ? 1 : 0), S_OK);
    // One byte written.
    BYTE mode[8];
    std::memset(mode, 0xEE, sizeof mode);
    ASSERT_EQ(Control().GetMode(VBIPROP_NTSC_MODE, mode), S_OK);
    EXPECT_EQ(mode[0], ntsc ? 1 : 0);
    EXPECT_TRUE(std::all_of(mode + 1, mode + 8, [](BYTE b) { return b == 0xEE; }));
    for (const SRow& row : kRows) {
      // The filler tells an untouched answer from one that was written, even if zeros were
      // written.
      std::vector<BYTE> answer(1024, 0xEE);
      const HRESULT got = Control().GetMode(row.id, answer.data());
      EXPECT_EQ(got, ntsc ? row.getNtsc : row.getTeletext) << std::hex << row.id << (ntsc ? " NTSC" : " teletext");
      // The value 1 is a success code to FAILED, so it is tested by itself; id 0x3109 answers with
      // it in both modes and must leave the buffer alone too.
      if (FAILED(got) || got == 1) {
        EXPECT_TRUE(std::all_of(answer.begin(), answer.end(), [](BYTE b) { return b == 0xEE; }))
            << std::hex << row.id << " wrote on failure";
      }
    }
  }
  for (const SRow& row : kRows) {
    // Switching the output changes the output pin's source, so it is checked below together with
    // that effect.
    if (row.id == VBIPROP_OUTPUT_ON) continue;
    EXPECT_EQ(Control().SetMode(row.id, 0), row.set) << std::hex << row.id;
  }
  EXPECT_EQ(Control().SetMode(VBIPROP_OUTPUT_ON, 0), 1);
  // Off takes the input pin away as the source of the output pin, and on puts it back. Both calls
  // return 1.
  EXPECT_EQ(Filter().OutputPin()->Source(), nullptr);
  EXPECT_EQ(Control().SetMode(VBIPROP_OUTPUT_ON, 1), 1);
  EXPECT_EQ(Filter().OutputPin()->Source(), &Input());
  // Transparency: applied, then the second stage knows no such id.
  EXPECT_EQ(Control().SetMode(VBIPROP_TRANSPARENCY, 1), E_FAIL);
  // E_FAIL does not mean that nothing happened here: the display mode has changed all the same, so
  // the effect is read from the renderer and not from the result.
  EXPECT_TRUE(Input().Display().DSP_GetDisplayMode() & kModeTransparent);
  EXPECT_EQ(ShownRow(0), std::string(40, ' '));
  EXPECT_EQ(Control().SetMode(VBIPROP_TRANSPARENCY, 0), E_FAIL);
  EXPECT_TRUE(Input().Display().DSP_GetDisplayMode() & kModeOpaque);
}

TEST_F(VbiFilterPartsTest, XdsTextsStayWithinTheirFieldsAndEachFieldIsDecodedOnce) {
  // In teletext mode GetMode refuses the XDS texts with E_FAIL, so the reads at the end need NTSC
  // mode.
  ASSERT_EQ(Control().SetMode(VBIPROP_NTSC_MODE, 1), S_OK);
  const SLine21Layout layout = Line21Layout1440();
  const SLine21Script script = MakeLine21Script();
  // A sink that declines every sample: the filter decodes each once.
  CRecordingSink sink;
  sink.answer = 1;
  Control().SetCallback(&sink);
  ASSERT_EQ(Filter().Pause(), S_OK);
  CComPtr<CMemAllocator> allocator = CMemAllocator::Make();
  // One buffer of exactly one field, without prefix. The sample pointer below lives inside the
  // inner loop, so the buffer is given back before the next GetBuffer asks for it.
  ALLOCATOR_PROPERTIES request{1, static_cast<LONG>(layout.FieldBytes()), 1, 0}, actual;
  allocator->SetProperties(&request, &actual);
  allocator->Commit();
  // After every frame of the script one whose second field carries no
  // line 21: a field the filter decoded twice would turn the parity of
  // every field after it.
  std::vector<SLine21Frame> frames;
  // A script of n frames becomes 2n frames, and so 4n samples, as each field is delivered
  // separately.
  for (const SLine21Frame& frame : script.frames) {
    frames.push_back(frame);
    frames.push_back(SLine21Frame{Line21Null(), -1});
  }
  for (const SLine21Frame& frame : frames) {
    const std::vector<BYTE> both = RenderLine21Frame(frame.field1, frame.field2, layout);
    for (int field = 0; field < 2; ++field) {
      CComPtr<IMediaSample> sample;
      ASSERT_EQ(allocator->GetBuffer(&sample.p), S_OK);
      BYTE* bytes = nullptr;
      sample->GetPointer(&bytes);
      // Both fields lie one behind the other in the rendered frame, so the second starts at
      // FieldBytes().
      std::memcpy(bytes, both.data() + field * layout.FieldBytes(), layout.FieldBytes());
      sample->SetActualDataLength(static_cast<LONG>(layout.FieldBytes()));
      ASSERT_EQ(Input().Receive(sample), S_OK);
      // The sample is cleared after use.
      EXPECT_EQ(bytes[layout.FieldBytes() / 2], 0);
    }
  }
  Filter().Stop();
  Control().SetCallback(nullptr);
  // Shows that the sink really was offered samples, so the texts below come from the path where it
  // declined them.
  EXPECT_GT(sink.samples.load(), 0);
  const struct {
    DWORD id;
    std::size_t field;
    std::string expected;
  } kTexts[] = {
      {VBIPROP_PROGRAMME_TITLE, kXdsTitleBytes, script.title},
      {VBIPROP_NETWORK_NAME, kXdsNetworkBytes, script.network},
      {VBIPROP_CALL_LETTERS, kXdsCallLettersBytes, script.callLetters},
      {VBIPROP_PROGRAMME_TYPE, kXdsTypeBytes, ""},
      {VBIPROP_PROGRAMME_DESCRIPTION, kXdsDescriptionBytes, ""},
  };
  for (const auto& text : kTexts) {
    // The 64 bytes behind the field hold filler that must survive. The search for the end stops at
    // the field size, so a text without its terminator gives length == field and fails the next
    // check.
    std::vector<char> answer(text.field + 64, '\x7F');
    ASSERT_EQ(Control().GetMode(text.id, answer.data()), S_OK) << std::hex << text.id;
    const std::size_t length = strnlen(answer.data(), text.field);
    EXPECT_LT(length, text.field) << std::hex << text.id;
    // An empty expectation means that the content is left open; the terminator and the bounds are
    // still checked.
    if (!text.expected.empty()) {
      EXPECT_EQ(std::string(answer.data()), text.expected) << std::hex << text.id;
    }
    EXPECT_TRUE(std::all_of(answer.begin() + static_cast<std::ptrdiff_t>(text.field), answer.end(),
                            [](char c) { return c == '\x7F'; }))
        << std::hex << text.id;
  }
}

// ---- pages -----------------------------------------------------------------------------------------

TEST_F(VbiFilterPartsTest, RequestedPagesHexPagesAndTheRollingHeader) {
  ASSERT_EQ(Control().SetMode(VBIPROP_NTSC_MODE, 0), S_OK);
  GiveRawFormat();
  // Page numbers carry one decimal digit per hex digit, so 0x123 is page 123. 0x8A0 contains an A
  // and is no such number: the call succeeds, but page 100 is requested.
  EXPECT_EQ(Control().SetPage(0x8A0), S_OK);
  EXPECT_EQ(Input().RequestedPage(), 0x100u);
  EXPECT_EQ(Control().SetPage(0x123), S_OK);
  EXPECT_EQ(Input().RequestedPage(), 0x123u);

  SPageText other = ColoursPage();
  other.page = 0x45;
  SPageText hex = ColoursPage();
  hex.page = 0xFF;
  hex.rows[0] = Cells("HEX PAGE");
  SPageText wanted = ColoursPage();
  wanted.page = 0x23;
  // Text row 0 of a page appears as row 1 on screen, because the header and status line take row
  // 0.
  wanted.rows[0] = Cells("PAGE 123 HERE");

  // Page 145 arrives (twice, so it is finished) while 123 is searched: the
  // status field shows the search, nothing else.
  auto packets = PagePackets(other);
  const auto again = PagePackets(other);
  packets.insert(packets.end(), again.begin(), again.end());
  Feed(packets);
  std::string row0 = ShownRow(0);
  // Columns 1 to 3 hold the page searched for and columns 5 to 7 the one passing by.
  EXPECT_EQ(row0.substr(1, 3), "123");
  EXPECT_EQ(row0.substr(5, 3), "145");
  EXPECT_EQ(Input().CurrentPage(), 0u);

  // A hex page is never shown, even when asked for.
  Input().SetRequestedPage(0x1FF);
  Feed(PagePackets(hex));
  Feed({ClosingHeader(1)});
  EXPECT_EQ(Input().CurrentPage(), 0u);
  EXPECT_NE(ShownRow(1).substr(0, 8), "HEX PAGE");

  // 123 arrives: it becomes current and is drawn.
  EXPECT_EQ(Control().SetPage(0x123), S_OK);
  Feed(PagePackets(wanted));
  // A page counts as complete only when another header follows it, so without this one page 123
  // would stay open.
  Feed({ClosingHeader(1)});
  EXPECT_EQ(Input().CurrentPage(), 0x123u);
  // Zero means that no search is pending; finding the page moves its number from requested to
  // current.
  EXPECT_EQ(Input().RequestedPage(), 0u);
  EXPECT_EQ(ShownRow(1).substr(0, 13), "PAGE 123 HERE");
  EXPECT_EQ(ShownRow(0).substr(1, 3), "123");

  // The clock: a header whose clock differs from the one before leaves
  // row 0's clock; the next equal one shows it.
  const std::string clockBefore = ShownRow(0).substr(32);
  std::string header = wanted.header;
  // The clock is the last 8 of the header's 32 characters. The header starts at screen column 8,
  // so characters 24 to 31 appear in columns 32 to 39.
  header.replace(24, 8, "23:59:00");
  auto twice = PagePackets(wanted, &header);
  const auto second = PagePackets(wanted, &header);
  twice.insert(twice.end(), second.begin(), second.end());
  Feed(twice);
  // Both headers with 23:59:00 have been fed, but the second page is still open. The old clock
  // stands until the closing header ends that page.
  EXPECT_EQ(ShownRow(0).substr(32), clockBefore);
  Feed({ClosingHeader(1)});
  EXPECT_EQ(ShownRow(0).substr(32), "23:59:00");
}

TEST_F(VbiFilterPartsTest, AFilterWithoutItsRendererIsNotHandedOut) {
  // No font for the renderer: the filter cannot be completed.
  const auto empty = corvala::testing::MakeTempDir("no_fonts");
  // The folder is a static setting, shared by all filters. The fixture's own filter was already
  // built with the real fonts, so only the Create below meets the empty folder.
  CTtxFontSet::SetFolder(empty.string());
  CTtxFontSet::Load(-1, false);
  // Starts as a non-null dummy, so that the null afterwards proves Create cleared the output on
  // failure.
  IBaseFilter* made = reinterpret_cast<IBaseFilter*>(1);
  EXPECT_EQ(CVBIDecoderFilter::Create(IID_IBaseFilter, reinterpret_cast<void**>(&made)), E_OUTOFMEMORY);
  EXPECT_EQ(made, nullptr);
  // Put back because the setting outlives this test.
  CTtxFontSet::SetFolder(TTX_FONT_DIR);
}

TEST_F(VbiFilterPartsTest, OnlyTheFiltersOwnInputPinIsTaken) {
  // Another filter's pin is refused; the own one is known.
  IBaseFilter* made = nullptr;
  ASSERT_EQ(CVBIDecoderFilter::Create(IID_IBaseFilter, reinterpret_cast<void**>(&made)), S_OK);
  CComPtr<CVBIDecoderFilter> other;
  other.Attach(static_cast<CVBIDecoderFilter*>(made));
  // This pin has the right class and belongs to a complete filter, so only its identity can tell
  // it from the own one.
  EXPECT_EQ(Control().SetInputPin(other->InputPin()), E_INVALIDARG);
  EXPECT_EQ(Control().SetInputPin(nullptr), E_INVALIDARG);
  EXPECT_EQ(Control().SetInputPin(&Input()), S_OK);
}

}  // namespace
