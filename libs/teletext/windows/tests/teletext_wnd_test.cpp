// The teletext window offscreen with the tests' binding (a real page store
// and renderer): creation and its refusals, the messages handed to the
// renderer, display modes and the renderer's colour key found in a graph,
// the filter's notices, pages typed and links clicked, the teardown and the
// object's own end.

#include <gtest/gtest.h>

#include <memory>

#include "libs/teletext/windows/teletext_wnd.h"
#include "libs/teletext/windows/tests/ttx_test_binding.h"
#include "libs/teletext/windows/tests/window_test_support.h"
#include "platform/graph/base_filter.h"
#include "platform/graph/filter_graph.h"
#include "platform/graph/video_renderer_keys.h"
#include "testing/ui/canvas.h"

namespace {

using namespace window_test;

// ---- a graph with renderers ---------------------------------------------------------------------

class CPlainFilter : public CBaseFilter {
 public:
  explicit CPlainFilter(const CLSID& clsid) : CBaseFilter(clsid) {}
};

// The Video Mixing Renderer's colour key.
class CMixingRenderer : public CBaseFilter, public IVMRWindowlessControl {
 public:
  explicit CMixingRenderer(COLORREF key) : CBaseFilter(CLSID_VideoMixingRenderer), m_key(key) {}
  CORVALA_FORWARD_UNKNOWN
  HRESULT GetColorKey(COLORREF* key) override {
    *key = m_key;
    return S_OK;
  }

 protected:
  void* QueryExtraInterface(REFIID riid) override {
    if (riid == IID_IVMRWindowlessControl) return static_cast<IVMRWindowlessControl*>(this);
    return CBaseFilter::QueryExtraInterface(riid);
  }

 private:
  COLORREF m_key;
};

// An input pin answering IOverlay with its key.
class COverlayPin : public CBaseInputPin, public IOverlay {
 public:
  COverlayPin(CBaseFilter* filter, COLORREF key) : CBaseInputPin(filter, u"In"), m_key(key) {}
  HRESULT QueryInterface(REFIID riid, void** out) override {
    if (riid == IID_IOverlay) {
      *out = static_cast<IOverlay*>(this);
      AddRef();
      return S_OK;
    }
    return CBaseInputPin::QueryInterface(riid, out);
  }
  ULONG AddRef() override { return CBaseInputPin::AddRef(); }
  ULONG Release() override { return CBaseInputPin::Release(); }
  HRESULT GetColorKey(COLORKEY* key) override {
    seenType = key->KeyType;
    key->LowColorValue = m_key;
    return S_OK;
  }
  DWORD seenType = 0;

 protected:
  HRESULT CheckMediaType(const AM_MEDIA_TYPE&) override { return S_OK; }
  HRESULT OnReceive(IMediaSample*) override { return S_OK; }

 private:
  COLORREF m_key;
};

class COverlayRenderer : public CBaseFilter {
 public:
  COverlayRenderer(const CLSID& clsid, COLORREF key) : CBaseFilter(clsid) {
    pin = static_cast<COverlayPin*>(AddPin(std::make_unique<COverlayPin>(this, key)));
  }
  COverlayPin* pin;
};

CComPtr<IGraphBuilder> MakeGraph() {
  CComPtr<IGraphBuilder> graph;
  EXPECT_EQ(CreateFilterGraph(IID_IGraphBuilder, reinterpret_cast<void**>(&graph)), S_OK);
  return graph;
}

template <class T, class... Args>
T* AddTo(IGraphBuilder* graph, const char16_t* name, Args&&... args) {
  auto* filter = new T(std::forward<Args>(args)...);
  EXPECT_EQ(graph->AddFilter(filter, name), S_OK);
  return filter;
}

// ---- the window ----------------------------------------------------------------------------------

class TeletextWndTest : public CBuiltFonts {
 protected:
  void SetUp() override {
    ASSERT_TRUE(parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 500, 400}));
    graph = MakeGraph();
    ASSERT_TRUE(graph);
  }
  void TearDown() override {
    if (window) {
      window->DestroyWindow();
      PumpUntil([&] { return deleted; });
    }
    parent.DestroyWindow();
  }

  // A window made at 50, 40 (400 x 300) on the parent.
  CTeletextWnd* Make() {
    window = new CWatchedWnd(&calls, &deleted);
    EXPECT_TRUE(window->Create(RECT{50, 40, 450, 340}, &parent, graph, true));
    PumpPending();
    return window;
  }
  // Sends a page through the store as the decoder does.
  void Arrive(SRawPage& page) { ASSERT_EQ(SendPage(calls.store, page), S_OK); }

  // A window that says when its object goes.
  class CWatchedWnd : public CTeletextWnd {
   public:
    CWatchedWnd(ITtxCalls* calls, bool* deleted) : CTeletextWnd(calls), m_deleted(deleted) {}
    ~CWatchedWnd() override { *m_deleted = true; }

   private:
    bool* m_deleted;
  };

  CWindow parent;
  CComPtr<IGraphBuilder> graph;
  CTestTtxCalls calls;
  CTeletextWnd* window = nullptr;
  bool deleted = false;
};

TEST_F(TeletextWndTest, CreateRefusesANullGraphOrParent) {
  auto wnd = std::make_unique<CTeletextWnd>(&calls);
  EXPECT_FALSE(wnd->Create(RECT{0, 0, 400, 300}, &parent, nullptr, true));
  EXPECT_EQ(wnd->GetSafeHwnd(), nullptr);
  EXPECT_FALSE(wnd->Create(RECT{0, 0, 400, 300}, nullptr, graph, true));
  EXPECT_EQ(wnd->GetSafeHwnd(), nullptr);
  EXPECT_TRUE(calls.calls.empty());
  // An engine that cannot start: FALSE, no window.
  calls.initResult = E_FAIL;
  EXPECT_FALSE(wnd->Create(RECT{0, 0, 400, 300}, &parent, graph, true));
  EXPECT_EQ(wnd->GetSafeHwnd(), nullptr);
  EXPECT_EQ(calls.calls, (std::vector<std::string>{"TT_Init()"}));
}

TEST_F(TeletextWndTest, CreateStepsAndTheWindowShowsTheRenderersPicture) {
  CTeletextWnd* wnd = Make();
  ASSERT_NE(wnd->GetSafeHwnd(), nullptr);
  EXPECT_EQ(wnd->GetWindowText(), "TeletextWindow");
  EXPECT_EQ(wnd->GetDlgCtrlID(), static_cast<UINT>(reinterpret_cast<std::uintptr_t>(wnd)));
  EXPECT_TRUE(wnd->IsWindowVisible());
  EXPECT_EQ(wnd->GetGraph(), graph.p);
  // The library calls in the order of creation (the window's first size
  // reaches the renderer before it is set up, which it ignores).
  std::vector<std::string> made = calls.calls;
  made.erase(std::remove_if(made.begin(), made.end(),
                            [](const std::string& c) { return c.rfind("TT_DSP_DlgProc(0x5,", 0) == 0 || c.rfind("TT_DSP_DlgProc(0xF,", 0) == 0 || c.rfind("TT_Navigate", 0) == 0; }),
             made.end());
  EXPECT_EQ(made, (std::vector<std::string>{"TT_Init()", "TT_EPG_Init(null,0,0,400,300,1)", "TT_SetCallback(set)",
                                            "TT_DSP_Init(50,40,450,340)"}));
  EXPECT_EQ(calls.CallsOf("TT_DSP_DlgProc(0x5,").back(), "TT_DSP_DlgProc(0x5,0x0,0x12C0190)");
  // Page 100, asked for at the start, arrives and shows.
  SRawPage page;
  page.Cells(1, "\x03" "Index page"sv);
  page.record.magazine = 1;
  page.record.page = 0x00;
  Arrive(page);
  SRawPage shown;
  calls.display.DSP_GetBuffer(shown.get());
  EXPECT_EQ(shown.Row(1).substr(1, 10), "Index page");
  RECT placed{};
  wnd->GetWindowRect(&placed);
  parent.ScreenToClient(&placed);
  EXPECT_EQ(placed.left, 50);
  EXPECT_EQ(placed.top, 40);
  ASSERT_TRUE(PumpUntil([&] { return DifferingPixels(Grab(*wnd), PictureOf(calls.display)) == 0; }));
  EXPECT_FALSE(calls.CallsOf("TT_DSP_DlgProc(0xF,0x0,0x0)").empty());
}

TEST_F(TeletextWndTest, InputReachesTheRendererAsItsTableSays) {
  CTeletextWnd* wnd = Make();
  calls.calls.clear();
  TypeKey(wnd->GetWidget(), Qt::Key_1, "1");
  SendMouse(wnd->GetWidget(), QEvent::MouseMove, QPoint(30, 20));
  SendMouse(wnd->GetWidget(), QEvent::MouseButtonPress, QPoint(30, 20), Qt::LeftButton, Qt::LeftButton);
  SendMouse(wnd->GetWidget(), QEvent::MouseButtonRelease, QPoint(30, 20), Qt::LeftButton, Qt::NoButton);
  wnd->MoveWindow(50, 40, 300, 200);
  std::vector<std::string> seen;
  for (const std::string& call : calls.CallsOf("TT_DSP_DlgProc(")) {
    if (call.rfind("TT_DSP_DlgProc(0xF,", 0) != 0) seen.push_back(call);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"TT_DSP_DlgProc(0x101,0x31,0xC000)", "TT_DSP_DlgProc(0x200,0x0,0x14001E)",
                                            "TT_DSP_DlgProc(0x202,0x0,0x14001E)", "TT_DSP_DlgProc(0x5,0x0,0xC8012C)"}));
}

TEST_F(TeletextWndTest, TypingOneFiveZeroShowsPage150AndALinkClickNavigates) {
  SRawPage index;
  index.record.magazine = 1;
  index.record.page = 0x00;
  index.Cells(3, "\x07" "News on 150, sport on 200"sv);
  Arrive(index);
  SRawPage news;
  news.record.magazine = 1;
  news.record.page = 0x50;
  news.Cells(1, "\x03" "NEWS PAGE"sv);
  Arrive(news);
  SRawPage sport;
  sport.record.magazine = 2;
  sport.record.page = 0x00;
  sport.Cells(1, "\x02" "SPORT PAGE"sv);
  Arrive(sport);
  CTeletextWnd* wnd = Make();
  for (int key : {Qt::Key_1, Qt::Key_5, Qt::Key_0}) {
    TypeKey(wnd->GetWidget(), key, QString(QChar(key)));
  }
  EXPECT_EQ(calls.CallsOf("TT_Navigate(0x150,0)").size(), 1u);
  SRawPage shown;
  calls.display.DSP_GetBuffer(shown.get());
  EXPECT_EQ(shown.record.page, 0x50);
  EXPECT_EQ(shown.Row(1).substr(1, 9), "NEWS PAGE");
  ASSERT_TRUE(PumpUntil([&] { return DifferingPixels(Grab(*wnd), PictureOf(calls.display)) == 0; }));
  // The picture is page 150 as the painter paints it, with its number in
  // row 0.
  STtxPaintState conceal;
  conceal.displayMode = kModeConceal;
  SRawPage expected = shown;
  EXPECT_EQ(PictureOf(calls.display).pixels, Paint(expected, conceal).pixels);
  EXPECT_EQ(shown.Row(0).substr(0, 8), "\x07" "150\x07   ");

  // Back to 100; its "200" names a stored page: a link. Clicking it
  // navigates there.
  ASSERT_EQ(calls.store.Navigate(0x100, kNavGoTo), S_OK);
  Click(wnd->GetWidget(), QPoint(23 * 10 + 5, 3 * 12 + 6));
  EXPECT_EQ(calls.CallsOf("TT_Navigate(0x200,0)").size(), 1u);
  calls.display.DSP_GetBuffer(shown.get());
  EXPECT_EQ(shown.record.magazine, 2);
  EXPECT_EQ(shown.Row(1).substr(1, 10), "SPORT PAGE");
  // Row 0 is never a link.
  const std::size_t navigations = calls.CallsOf("TT_Navigate").size();
  Click(wnd->GetWidget(), QPoint(15, 5));
  EXPECT_EQ(calls.CallsOf("TT_Navigate").size(), navigations);
}

TEST_F(TeletextWndTest, DisplayModesAndTheRenderersColourKey) {
  CTeletextWnd* wnd = Make();
  calls.calls.clear();
  // Before 0x12: straight to the renderer.
  wnd->TTW_SetDisplayMode(0x100, 0x5);
  EXPECT_EQ(calls.calls, (std::vector<std::string>{"TT_DSP_SetDisplayMode(0x100,0x00000005)"}));
  // After 0x12: 0x100 and 0x20 become the transparency with the key. No
  // renderer in the graph: key 0.
  calls.calls.clear();
  wnd->TTW_SetDisplayMode(0x12, 0);
  EXPECT_TRUE(wnd->SecondPairSelected());
  wnd->TTW_SetDisplayMode(0x20, 0x77);
  wnd->TTW_SetDisplayMode(0x100, 0x77);
  EXPECT_EQ(calls.calls, (std::vector<std::string>{"TT_DSP_SetDisplayMode(0x12,0x00000000)",
                                                   "TT_DSP_Transparent(0,0x00000000)",
                                                   "TT_DSP_Transparent(1,0x00000000)"}));
  // A Video Mixing Renderer keyed 0x112233.
  AddTo<CPlainFilter>(graph, u"Source", MakeGuid("{0B3F21A6-7C1D-4E4B-9A52-1F2E3D4C5B6A}"));
  AddTo<CMixingRenderer>(graph, u"VMR", RGB(0x33, 0x22, 0x11));
  calls.calls.clear();
  wnd->TTW_SetDisplayMode(0x20, 0);
  EXPECT_EQ(calls.calls, (std::vector<std::string>{"TT_DSP_Transparent(0,0x11223300)"}));
  // The renderer shows the key colour as the page's background.
  EXPECT_EQ(PictureOf(calls.display).At(200, 150), STtxCanvas::PixelOf(RGB(0x33, 0x22, 0x11)));
  // The Video Renderer is searched before it, the Overlay Mixer first of
  // all (the key of their input pin's IOverlay, asked as an RGB key).
  auto* renderer = AddTo<COverlayRenderer>(graph, u"Video Renderer", CLSID_VideoRenderer, RGB(1, 2, 3));
  calls.calls.clear();
  wnd->TTW_Transparent(true);
  EXPECT_EQ(calls.calls, (std::vector<std::string>{"TT_DSP_Transparent(1,0x03020100)"}));
  EXPECT_EQ(renderer->pin->seenType, CK_RGB);
  AddTo<COverlayRenderer>(graph, u"Overlay Mixer", CLSID_OverlayMixer, RGB(4, 5, 6));
  calls.calls.clear();
  wnd->TTW_Transparent(false);
  EXPECT_EQ(calls.calls, (std::vector<std::string>{"TT_DSP_Transparent(0,0x06050400)"}));
  // 0x10 selects the first pair again: 0x100 goes to the renderer.
  calls.calls.clear();
  wnd->TTW_SetDisplayMode(0x10, 0);
  wnd->TTW_SetDisplayMode(0x100, 0);
  EXPECT_FALSE(wnd->SecondPairSelected());
  EXPECT_EQ(calls.calls, (std::vector<std::string>{"TT_DSP_SetDisplayMode(0x10,0x00000000)",
                                                   "TT_DSP_SetDisplayMode(0x100,0x00000000)"}));
}

TEST_F(TeletextWndTest, TheFiltersNoticesAndTheForwarder) {
  CTeletextWnd* wnd = Make();
  calls.calls.clear();
  tVbiFormat format{};
  EXPECT_EQ(wnd->VBIDataCallback(0x23035F10, 3, nullptr, nullptr, 0), E_NOTIMPL);
  EXPECT_EQ(wnd->VBIDataCallback(0x23035F15, 0, nullptr, &format, 44), S_OK);
  EXPECT_EQ(wnd->VBIDataCallback(0x23035F16, 0, nullptr, nullptr, 4), S_OK);
  ASSERT_EQ(calls.calls.size(), 2u);
  EXPECT_EQ(calls.calls[0].rfind("TT_CallbackData(0x23035F15,0,", 0), 0u);
  EXPECT_EQ(calls.calls[1].rfind("TT_CallbackData(0x23035F16,0,", 0), 0u);
  // The engine's user callback reaches the window (and answers 0).
  ASSERT_NE(calls.userCallback, nullptr);
  EXPECT_EQ(calls.userCallback(0x23035F85, 1, 0, 0, 0), S_OK);
  // The operations that only pass on.
  calls.calls.clear();
  char name[32];
  wnd->TTW_GetStationName(name, sizeof name);
  wnd->TTW_SetVideoMode(true);
  wnd->TTW_Reveal(false);
  wnd->TTW_Navigate(0x123, 0);
  wnd->TTW_DoubleHeight(false);
  wnd->TTW_Hold(false);
  wnd->TTW_ChannelChange();
  wnd->TTW_PageSave(nullptr, 0, 0, 2);
  wnd->TTW_ResizeFrame(RECT{50, 40, 250, 190});
  EXPECT_EQ(calls.calls,
            (std::vector<std::string>{"TT_GetStationName(32)", "TT_SetMode(1)", "TT_DSP_Reveal(0)",
                                      "TT_Navigate(0x123,0)", "TT_DSP_DoubleHeight(0)", "TT_DSP_Hold(0)",
                                      "TT_ChannelChanged()", "TT_PageSave(null,0x0,0,2)",
                                      "TT_DSP_Init(50,40,250,190)", "TT_DSP_DlgProc(0x5,0x0,0x9600C8)"}));
  Canvas canvas(4, 4, 32);
  EXPECT_EQ(wnd->TTW_VBI_Paint(*canvas.dc), E_NOTIMPL);
}

TEST_F(TeletextWndTest, DestroyingTheWindowTearsDownInOrderAndDeletesTheObject) {
  CTeletextWnd* wnd = Make();
  calls.calls.clear();
  ASSERT_TRUE(wnd->DestroyWindow());
  // The object goes once control is back in the event loop.
  EXPECT_FALSE(deleted);
  ASSERT_TRUE(PumpUntil([&] { return deleted; }));
  window = nullptr;
  EXPECT_EQ(calls.calls, (std::vector<std::string>{"TT_EPG_Done()", "VBI_Decode(0,0)", "VBI_EnableData(0,0,0,0)",
                                                   "TT_SetCallback(null)", "TT_Done()"}));
  // The graph was only forgotten: the test's reference is its only one.
  graph.p->AddRef();
  EXPECT_EQ(graph.p->Release(), 1u);
  // Destroying the parent takes the child window and its object along.
  CTeletextWnd* second = Make();
  ASSERT_NE(second, nullptr);
  deleted = false;
  parent.DestroyWindow();
  ASSERT_TRUE(PumpUntil([&] { return deleted; }));
  window = nullptr;
}

}  // namespace
