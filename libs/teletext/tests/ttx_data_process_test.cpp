// The exported decoder classes through the shared library: binding the VBI
// decoder filter found in a graph (a stand-in answering the filter's class
// id and control interface), the graph's references, the guide object's
// life over the shared engine, and a VBI record file made with libzvbi
// replayed through the feeder into the engine: page 100 exported as text
// equals libzvbi's own page.

#include <gtest/gtest.h>
#include <libzvbi.h>

#include <filesystem>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "idl/vbi_decoder.h"
#include "libs/teletext/ttx_data_process.h"
#include "libs/teletext/tests/fake_vbi_decoder.h"
#include "libs/teletext/tests/index_page_stream.h"
#include "testing/teletext/raw_vbi.h"
#include "testing/teletext/teletext_stream.h"
#include "testing/test_support.h"
#include "testing/ui/gui_test_environment.h"

namespace ttx_data_process_test {

namespace fs = std::filesystem;
using namespace velthar_test;

// References held on an object besides the caller's.
ULONG References(IUnknown* object) {
  const ULONG count = object->AddRef();
  object->Release();
  return count - 1;
}

constexpr CLSID kOtherClass = MakeGuid("{11111111-2222-3333-4444-555555555555}");

class TtxDataProcessTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("XDG_DATA_HOME", corvala::testing::MakeTempDir("velthar-data").c_str(), 1); }
  void TearDown() override {
    while (TT_Done() == S_OK) {
    }
  }
};

TEST_F(TtxDataProcessTest, BindingFindsTheDecoderFilterByClassId) {
  CTtxDataProcess process;
  EXPECT_EQ(process.VBI_Decode(1, 0), E_POINTER);
  // A graph without the filter, then one whose filter of that id lacks
  // the control interface.
  CComPtr<IGraphBuilder> graph = MakeGraph();
  AddTo<CPlainFilter>(graph, u"Source", kOtherClass);
  ASSERT_EQ(process.SetGraphBuilder(graph), S_OK);
  EXPECT_EQ(process.VBI_Decode(1, 0), S_FALSE);
  {
    CComPtr<IGraphBuilder> lacking = MakeGraph();
    AddTo<CPlainFilter>(lacking, u"Decoder", CLSID_SordaneVbiDecoder);
    CTtxDataProcess other;
    other.SetGraphBuilder(lacking);
    EXPECT_EQ(other.VBI_Decode(1, 0), E_NOINTERFACE);
  }
  CFakeVbiDecoder* decoder = AddTo<CFakeVbiDecoder>(graph, u"Decoder");
  AddTo<CPlainFilter>(graph, u"Renderer", kOtherClass);
  struct SCase {
    int attach;
    bool registers;
  };
  const SCase cases[] = {{1, true}, {0, false}, {1, true}, {2, false}, {-1, false}};
  for (const SCase& c : cases) {
    ASSERT_EQ(process.VBI_Decode(c.attach, 0), CFakeVbiDecoder::kSetCallbackAnswer) << c.attach;
    // The sink pointer is the object's address: the interface comes first.
    EXPECT_EQ(decoder->registered.back(), c.registers ? static_cast<CVBIDecodeInterface*>(&process) : nullptr);
    if (c.registers) {
      EXPECT_EQ(static_cast<void*>(decoder->registered.back()), static_cast<void*>(&process));
    }
  }
}

TEST_F(TtxDataProcessTest, SamplesFromTheFilterReachTheEngine) {
  CComPtr<IGraphBuilder> graph = MakeGraph();
  CFakeVbiDecoder* decoder = AddTo<CFakeVbiDecoder>(graph, u"Decoder");
  CTtxDataProcess process;
  process.SetGraphBuilder(graph);
  ASSERT_EQ(process.VBI_Decode(1, 0), CFakeVbiDecoder::kSetCallbackAnswer);
  std::vector<BYTE> sample(43 * 16, 0);
  // No engine: the sample is refused.
  EXPECT_EQ(decoder->ProcessVBI(sample.data(), static_cast<long>(sample.size()), nullptr), E_FAIL);
  ASSERT_EQ(TT_Init(), S_OK);
  EXPECT_GE(decoder->ProcessVBI(sample.data(), static_cast<long>(sample.size()), nullptr), 0);
  EXPECT_EQ(decoder->ProcessVBI(sample.data(), 45, nullptr), S_OK);  // too short: ignored
  // Notices are the teletext window's, not this object's.
  EXPECT_EQ(decoder->ForwardData(0x23035F15, 0, nullptr, nullptr, 44), E_NOTIMPL);
  tVTS_TSP_STATION station{};
  EXPECT_EQ(process.VBIGetVtsStation(&station), S_OK);
  EXPECT_EQ(process.VBIChannelChanged(), S_OK);
  EXPECT_EQ(process.EPG_Process(0, 0, nullptr), E_FAIL);
  ASSERT_EQ(process.VBI_Decode(0, 0), CFakeVbiDecoder::kSetCallbackAnswer);
  EXPECT_EQ(decoder->sink, nullptr);
}

TEST_F(TtxDataProcessTest, TheGraphIsHeldByAReferenceOfItsOwnAndCopiesAddOne) {
  CComPtr<IGraphBuilder> graph = MakeGraph();
  CComPtr<IGraphBuilder> second = MakeGraph();
  ASSERT_EQ(References(graph), 1u);
  {
    CTtxDataProcess process;
    process.SetGraphBuilder(graph);
    EXPECT_EQ(References(graph), 2u);
    {
      CTtxDataProcess copy(process);
      EXPECT_EQ(copy.GraphBuilder(), graph.p);
      EXPECT_EQ(References(graph), 3u);
      CTtxDataProcess other;
      other.SetGraphBuilder(second);
      other = process;
      EXPECT_EQ(References(graph), 4u);
      EXPECT_EQ(References(second), 1u);
      const CTtxDataProcess& self = other;
      other = self;
      EXPECT_EQ(References(graph), 4u);
    }
    EXPECT_EQ(References(graph), 2u);
    process.SetGraphBuilder(second);
    EXPECT_EQ(References(graph), 1u);
    EXPECT_EQ(References(second), 2u);
  }
  // The object's end gives back only its own reference.
  EXPECT_EQ(References(graph), 1u);
  EXPECT_EQ(References(second), 1u);
}

TEST_F(TtxDataProcessTest, GuideObjectsShareOneEngine) {
  CComPtr<IGraphBuilder> graph = MakeGraph();
  AddTo<CFakeVbiDecoder>(graph, u"Decoder");
  const RECT rect{0, 0, 400, 300};
  CTeletextEPG first;
  CTeletextEPG second;
  // Keeping no graph: the binding has none.
  ASSERT_EQ(first.TtxEPG_Init(nullptr, rect, graph, true, true), S_OK);
  EXPECT_EQ(first.VBI_Decode(1, 0), E_POINTER);
  ASSERT_EQ(second.TtxEPG_Init(nullptr, rect, graph, true, false), S_OK);
  EXPECT_EQ(second.VBI_Decode(1, 0), CFakeVbiDecoder::kSetCallbackAnswer);
  EXPECT_EQ(second.SimVBI_Enable(false), S_OK);
  EXPECT_EQ(References(graph), 2u);
  // Without a grid the window calls fail.
  EXPECT_EQ(second.TtxEPG_SetFonts(1, 10, nullptr), E_FAIL);
  EXPECT_EQ(second.TtxEPG_SetNavigationButtons(1, 16, 16, 101, 102, 103, 104), E_FAIL);
  EXPECT_EQ(second.TtxEPG_SetParameters(16, 60, 28, 3, 60, 3, 0, 0, 4), E_FAIL);
  // One object's end ends the engine under the other.
  std::vector<BYTE> sample(43 * 16, 0);
  EXPECT_GE(second.VBICallback(sample.data(), static_cast<long>(sample.size()), nullptr), 0);
  EXPECT_EQ(first.TtxEPG_Done(), S_OK);
  EXPECT_EQ(second.VBICallback(sample.data(), static_cast<long>(sample.size()), nullptr), E_FAIL);
  EXPECT_EQ(second.VBIChannelChanged(), E_FAIL);
  EXPECT_EQ(second.VBI_Decode(0, 0), CFakeVbiDecoder::kSetCallbackAnswer);
  EXPECT_EQ(second.TtxEPG_Done(), S_OK);
  EXPECT_EQ(second.GraphBuilder(), nullptr);
  EXPECT_EQ(References(graph), 1u);
}

// ---- recorded VBI replayed -------------------------------------------------------------------------

TEST_F(TtxDataProcessTest, RecordedRawVbiReplayedThroughTheFeederShowsLibzvbisPage) {
  const fs::path folder = corvala::testing::MakeTempDir("velthar-replay");
  const std::vector<SlicedFrame> frames = IndexPageStream();
  const SRawFormat format = RawFormat1440();
  const tVbiFormat vbiFormat = VbiFormatOf(format);
  {
    // The record file as a capture writes it: media type, format, a
    // sample per field.
    CTtxDataProcess writer;
    const auto type = MakeVbiMediaType(kVbiMajorType, static_cast<DWORD>(format.BufferBytes()), sizeof vbiFormat);
    ASSERT_EQ(writer.VBI_Create((folder / "capture.vbi").c_str(), type.data(), type.size(),
                                reinterpret_cast<const BYTE*>(&vbiFormat), sizeof vbiFormat),
              S_OK);
    for (const std::vector<BYTE>& buffer : RenderRawBuffers(frames, format)) {
      ASSERT_EQ(writer.VBI_Write(buffer.data(), buffer.size()), S_OK);
    }
    ASSERT_EQ(writer.VBI_Close(), S_OK);
  }
  const std::vector<std::string> expected = ZvbiPageRows(frames);
  ASSERT_EQ(expected.size(), 25u);
  ASSERT_EQ(expected[1], IndexRowText(1));

  CTeletextEPG process;
  const RECT rect{0, 0, 400, 300};
  ASSERT_EQ(process.TtxEPG_Init(nullptr, rect, nullptr, true, true), S_OK);
  process.SetSimulationFolder(folder.string());
  ASSERT_EQ(process.SimVBI_Init(true, true), S_OK);
  ASSERT_EQ(process.SimVBI_Enable(true), S_OK);
  // The file plays round until page 100 is stored whole.
  const fs::path out = folder / "page100.txt";
  std::vector<std::string> rows;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    if (TT_PageSave(out.c_str(), 0x100, 0, 2) == S_OK) {
      rows = ExportedRows(out);
      if (rows.size() == 24 && rows[23] == IndexRowText(23)) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(process.SimVBI_Enable(false), S_OK);
  ASSERT_EQ(rows.size(), 24u);
  for (int row = 1; row < 24; ++row) EXPECT_EQ(rows[row], expected[row]) << "row " << row;
  EXPECT_EQ(process.TtxEPG_Done(), S_OK);
}

}  // namespace ttx_data_process_test
