// The teletext library's C interface through the shared library, linked as
// the program links it: calls without an engine, the engine's life,
// event routing to the host's callback and the second callback pair,
// page numbers typed and clicked on a window of the host's window layer,
// station names by buffer size, guide searches by date and time, and the
// separate guide database while closed.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "libs/teletext/guide/epg_mjd.h"
#include "libs/teletext/ttx_c_api.h"
#include "platform/com/task_memory.h"
#include "platform/ui/window/messages.h"
#include "platform/ui/window/window.h"
#include "testing/teletext/guide_encoder.h"
#include "testing/teletext/raw_vbi.h"
#include "testing/teletext/teletext_stream.h"
#include "testing/test_support.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"

namespace ttx_c_api_test {

struct SEvent {
  DWORD id;
  WORD channel;
  std::uintptr_t p;
  std::uintptr_t q;
  LONG n;
  bool operator==(const SEvent&) const = default;
};

std::vector<SEvent> g_userEvents;

HRESULT RecordUserEvent(DWORD id, WORD channel, std::uintptr_t p, std::uintptr_t q, LONG n) {
  g_userEvents.push_back({id, channel, p, q, n});
  return E_FAIL;  // ignored by the library
}

// The second callback pair of the page store: what it tells a display.
struct SPageNotice {
  DWORD event;
  std::uintptr_t a;
  std::uintptr_t b;
};
std::vector<SPageNotice> g_pageNotices;

HRESULT RecordPageNotice(DWORD event, std::uintptr_t a, std::uintptr_t b, std::uintptr_t, void*, std::uintptr_t,
                         std::uintptr_t) {
  g_pageNotices.push_back({event, a, b});
  return S_OK;
}

constexpr DWORD kPageNumberNotice = 0x20000000;

bool NoticedPage(int page) {
  for (const SPageNotice& notice : g_pageNotices) {
    if (notice.event == kPageNumberNotice && (notice.a == static_cast<std::uintptr_t>(page) ||
                                              notice.b == static_cast<std::uintptr_t>(page))) {
      return true;
    }
  }
  return false;
}

class TtxCApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_userEvents.clear();
    g_pageNotices.clear();
    // A data folder of its own: the guide and the page store files of one
    // test are not the next one's.
    setenv("XDG_DATA_HOME", corvala::testing::MakeTempDir("velthar-data").c_str(), 1);
  }
  void TearDown() override {
    while (TT_Done() == S_OK) {
    }
    EPGDB_Done();
  }
};

// ---- no engine ---------------------------------------------------------------------------------

TEST_F(TtxCApiTest, WithoutEngineEveryCallFailsAndChangesNothing) {
  BYTE xds[512];
  char name[40];
  tVTS_TSP_STATION station{};
  tSubtitlePages* pages = reinterpret_cast<tSubtitlePages*>(1);
  tVbiFormat format{};
  BYTE packet[188] = {0x47};
  BYTE sample[64] = {};
  RECT rect{0, 0, 400, 300};
  CWindow* window = nullptr;
  const std::vector<std::pair<const char*, std::function<HRESULT()>>> calls = {
      {"TT_Done", [] { return TT_Done(); }},
      {"TT_SetCallback", [] { return TT_SetCallback(&RecordUserEvent); }},
      {"TT_CallbackData", [] { return TT_CallbackData(0x23035F85, 0, nullptr, nullptr, 0); }},
      {"TT_DecodeVBI", [&] { return TT_DecodeVBI(sample, sizeof sample); }},
      {"TT_DVB_DecodeTS", [&] { return TT_DVB_DecodeTS(packet, sizeof packet); }},
      {"TT_DVB_DecodePS", [&] { return TT_DVB_DecodePS(packet, sizeof packet, 0x100); }},
      {"TT_DVB_SetPID", [] { return TT_DVB_SetPID(0x100); }},
      {"TT_SetVbiFormat", [&] { return TT_SetVbiFormat(&format); }},
      {"TT_SetMode", [] { return TT_SetMode(1); }},
      {"TT_ChannelChanged", [] { return TT_ChannelChanged(); }},
      {"TT_GetStationName", [&] { return TT_GetStationName(name, sizeof name); }},
      {"TT_GetNTSCData", [&] { return TT_GetNTSCData(xds); }},
      {"TT_GetVtsStation", [&] { return TT_GetVtsStation(&station); }},
      {"TT_GetSubtitles", [&] { return TT_GetSubtitles(pages); }},
      {"TT_PageSave", [] { return TT_PageSave("x.txt", 0x100, 0, 2); }},
      {"TT_DSP_Init", [&] { return TT_DSP_Init(&rect, nullptr); }},
      {"TT_DSP_Done", [] { return TT_DSP_Done(); }},
      {"TT_DSP_DlgProc", [] { return static_cast<HRESULT>(TT_DSP_DlgProc(WM_KEYUP, '1', 0)); }},
      {"TT_Navigate", [] { return TT_Navigate(0x150, 0); }},
      {"TT_DSP_DoubleHeight", [] { return TT_DSP_DoubleHeight(0); }},
      {"TT_DSP_Reveal", [] { return TT_DSP_Reveal(0); }},
      {"TT_DSP_Transparent", [] { return TT_DSP_Transparent(0, 0x11223300); }},
      {"TT_DSP_Hold", [] { return TT_DSP_Hold(false); }},
      {"TT_DSP_SetDisplayMode", [] { return TT_DSP_SetDisplayMode(0x12, 0); }},
      {"TT_EPG_Init()", [] { return TT_EPG_Init(); }},
      {"TT_EPG_Init(window)", [&] { return TT_EPG_Init(nullptr, rect, window, true); }},
      {"TT_EPG_Done", [] { return TT_EPG_Done(); }},
      {"TT_EPG_Process", [&] { return TT_EPG_Process(0, 0x101, sample); }},
      {"TT_EPG_SetFonts", [] { return TT_EPG_SetFonts(1, 10, "Tahoma"); }},
      {"TT_EPG_SetNavigationButtons", [] { return TT_EPG_SetNavigationButtons(1, 2, 3, 4, 5, 6, 7); }},
      {"TT_EPG_SetParameters", [] { return TT_EPG_SetParameters(1, 2, 3, 4, 5, 6, 7, 8, 9); }},
  };
  for (const auto& [what, call] : calls) EXPECT_EQ(call(), E_FAIL) << what;
  EXPECT_EQ(TT_EPG_GetData(0x102, 0, 0, 0), nullptr);
  EXPECT_EQ(pages, nullptr);
  EXPECT_EQ(station.name[0], 0);
  EXPECT_EQ(window, nullptr);
}

TEST_F(TtxCApiTest, SecondInitKeepsTheEngineAndOneDoneEndsItForAll) {
  ASSERT_EQ(TT_Init(), S_OK);
  ASSERT_EQ(TT_SetCallback(&RecordUserEvent), S_OK);
  EXPECT_EQ(TT_Init(), S_OK);
  // Still the same engine: the callback set before is in place.
  EXPECT_GE(TT_CallbackData(0x23035F85, 7, nullptr, nullptr, 3), 0);
  EXPECT_EQ(g_userEvents.size(), 1u);
  EXPECT_EQ(TT_Done(), S_OK);
  EXPECT_EQ(TT_Done(), E_FAIL);
  EXPECT_EQ(TT_CallbackData(0x23035F85, 7, nullptr, nullptr, 3), E_FAIL);
  EXPECT_EQ(g_userEvents.size(), 1u);
}

// ---- events ------------------------------------------------------------------------------------

TEST_F(TtxCApiTest, CaptionAndXdsRangeReachesTheHostCallbackUnchanged) {
  ASSERT_EQ(TT_Init(), S_OK);
  ASSERT_EQ(TT_SetCallback(&RecordUserEvent), S_OK);
  char text[] = "caption";
  struct SCase {
    DWORD id;
    bool toHost;
  };
  const SCase cases[] = {{0x23035F7F, false}, {0x23035F80, true}, {0x23035F85, true},
                         {0x23035F94, true},  {0x23035F9F, true}, {0x23035FA0, false}};
  for (const SCase& c : cases) {
    g_userEvents.clear();
    TT_CallbackData(c.id, 0x1234, reinterpret_cast<tTextpage*>(0x10), text, 7);
    if (c.toHost) {
      ASSERT_EQ(g_userEvents.size(), 1u) << std::hex << c.id;
      EXPECT_EQ(g_userEvents[0], (SEvent{c.id, 0x1234, 0x10, reinterpret_cast<std::uintptr_t>(text), 7}));
    } else {
      EXPECT_TRUE(g_userEvents.empty()) << std::hex << c.id;
    }
  }
  // The format notice, also without a format, and the renderer pair go to
  // the engine only.
  g_userEvents.clear();
  EXPECT_EQ(TT_CallbackData(0x23035F15, 0, nullptr, nullptr, 44), S_OK);
  TT_SetCallback(nullptr);
  EXPECT_GE(TT_CallbackData(0x23035F85, 0, nullptr, text, 7), 0);
  EXPECT_TRUE(g_userEvents.empty());
}

TEST_F(TtxCApiTest, RendererPairFromTheFilterDrawsOnceSelected) {
  ASSERT_EQ(TT_Init(), S_OK);
  ASSERT_EQ(TT_CallbackData(0x23035F16, 0, reinterpret_cast<tTextpage*>(&RecordPageNotice), nullptr, 4), S_OK);
  // The first pair (the library's own renderer) is selected: nothing here.
  ASSERT_EQ(TT_Navigate(0x150, 0), E_FAIL);  // searched for
  EXPECT_FALSE(NoticedPage(0x150));
  ASSERT_EQ(TT_DSP_SetDisplayMode(0x12, 0), S_OK);
  TT_Navigate(0x234, 0);
  EXPECT_TRUE(NoticedPage(0x234));
  ASSERT_EQ(TT_DSP_SetDisplayMode(0x10, 0), S_OK);
  g_pageNotices.clear();
  TT_Navigate(0x345, 0);
  EXPECT_TRUE(g_pageNotices.empty());
}

// ---- the display on a host window --------------------------------------------------------------

class CHostWindow : public CWindow {
 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_KEYUP) {
      answers.push_back(TT_DSP_DlgProc(message, wParam, lParam));
      return 0;
    }
    if (message == WM_PAINT || message == WM_SIZE) {
      TT_DSP_DlgProc(message, wParam, lParam);
      return 0;
    }
    return CWindow::WindowProc(message, wParam, lParam);
  }

 public:
  std::vector<LRESULT> answers;
};

TEST_F(TtxCApiTest, TypedDigitsMoveOnlyOnceANumberIsWhole) {
  ASSERT_EQ(TT_Init(), S_OK);
  CHostWindow host;
  const RECT frame{0, 0, 400, 300};
  ASSERT_TRUE(host.Create(nullptr, WS_POPUP | WS_VISIBLE, frame));
  ASSERT_EQ(TT_DSP_Init(&frame, host.GetSafeHwnd()), S_OK);
  ASSERT_EQ(TT_CallbackData(0x23035F16, 0, reinterpret_cast<tTextpage*>(&RecordPageNotice), nullptr, 4), S_OK);
  ASSERT_EQ(TT_DSP_SetDisplayMode(0x12, 0), S_OK);
  g_pageNotices.clear();
  // One digit: the renderer answers 1 (a digit more), which is no command.
  EXPECT_EQ(TT_DSP_DlgProc(WM_KEYUP, '1', 0), 1);
  EXPECT_EQ(TT_DSP_DlgProc(WM_KEYUP, '5', 0), 1);
  EXPECT_FALSE(NoticedPage(0x101));
  EXPECT_FALSE(NoticedPage(0x102));
  // The third digit completes the number: the page is asked for.
  TT_DSP_DlgProc(WM_KEYUP, '0', 0);
  EXPECT_TRUE(NoticedPage(0x150));
  // The window's own messages reach the renderer through the host layer.
  host.PostMessage(WM_KEYUP, '2', 0);
  ASSERT_TRUE(PumpUntil([&] { return !host.answers.empty(); }));
  EXPECT_EQ(host.answers.back(), 1);
  EXPECT_EQ(TT_DSP_Done(), S_OK);
  host.DestroyWindow();
}

// ---- pages -------------------------------------------------------------------------------------

// A page as the decoder hands it over: its record and 1,000 cells with
// odd parity.
struct SDecodedPage {
  tTextpage record{};
  BYTE cells[kTextpageDataBytes];
  SDecodedPage(int magazine, int page, WORD control, const char* row1) {
    record.magazine = magazine;
    record.page = page;
    record.nationalOption = 0;
    record.controlBits = control;
    record.rowMask = kRowMaskAll;
    record.data = cells;
    for (BYTE& cell : cells) cell = Parity(' ');
    for (int column = 0; row1[column] && column < kTextpageColumns; ++column) {
      cells[kTextpageColumns + column] = Parity(static_cast<BYTE>(row1[column]));
    }
  }
  static BYTE Parity(BYTE c) { return static_cast<BYTE>(__builtin_parity(c) ? c : c | 0x80); }
};

TEST_F(TtxCApiTest, PagesDecodedAreSavedAndListedForSubtitles) {
  ASSERT_EQ(TT_Init(), S_OK);
  const std::string folder = corvala::testing::MakeTempDir("velthar-pages").string();
  const std::string path = folder + "/page.txt";
  tSubtitlePages* lists = nullptr;
  EXPECT_EQ(TT_GetSubtitles(lists), E_FAIL);
  EXPECT_EQ(lists, nullptr);
  EXPECT_EQ(TT_PageSave(path.c_str(), 0x123, 0, 2), E_FAIL);  // not stored
  EXPECT_EQ(TT_PageSave(nullptr, 0x123, 0, 2), S_FALSE);
  SDecodedPage plain(1, 0x23, 0, "Plain text page");
  SDecodedPage subtitles(8, 0x88, kControlSubtitle, "Subtitles");
  for (SDecodedPage* page : {&plain, &subtitles}) {
    ASSERT_GE(TT_CallbackData(VBIDATA_EVENT_PAGE_DONE, 0, &page->record, page->cells, kTextpageDataBytes), 0);
  }
  ASSERT_EQ(TT_PageSave(path.c_str(), 0x123, 0, 2), S_OK);
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.substr(text.find("\r\n") + 2, 17), "Plain text page\r\n");
  ASSERT_EQ(TT_GetSubtitles(lists), S_OK);
  ASSERT_NE(lists, nullptr);
  ASSERT_EQ(lists->subtitleCount, 1);
  EXPECT_EQ(lists->subtitles[0].pageNumber, 0x888);
  EXPECT_EQ(lists->newsflashCount, 0);
  CoTaskMemFree(lists->subtitles);
  CoTaskMemFree(lists->newsflashes);
  CoTaskMemFree(lists);
}

// ---- station names -----------------------------------------------------------------------------

TEST_F(TtxCApiTest, StationNameBySizeAndMode) {
  ASSERT_EQ(TT_Init(), S_OK);
  char buffer[300];
  std::memset(buffer, 'x', sizeof buffer);
  // The decoder starts in NTSC mode: the XDS programme name, none yet.
  EXPECT_EQ(TT_GetStationName(buffer, 40), S_OK);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(TT_GetStationName(buffer, 7), E_FAIL);
  EXPECT_EQ(TT_GetStationName(nullptr, 40), E_FAIL);
  // Teletext mode, nothing received.
  ASSERT_EQ(TT_SetMode(0), S_OK);
  BYTE xds[512];
  EXPECT_EQ(TT_GetNTSCData(xds), E_FAIL);
  EXPECT_EQ(TT_GetNTSCData(nullptr), E_FAIL);
  EXPECT_EQ(TT_GetStationName(buffer, 40), E_FAIL);
  EXPECT_EQ(TT_GetStationName(nullptr, 40), S_FALSE);
  EXPECT_EQ(TT_GetStationName(buffer, 0x100), S_FALSE);  // the size's low byte is 0
  // A station named by the decoder.
  tVTS_TSP_STATION station{};
  std::strcpy(station.name, "KANAL ZWEI");
  station.cni[kCniVps] = 0xDC2;
  ASSERT_GE(TT_CallbackData(VBIDATA_EVENT_STATION, 5, nullptr, &station, 40), 0);
  struct SCase {
    int size;
    HRESULT result;
    const char* name;
  };
  const SCase cases[] = {{40, S_OK, "KANAL ZWEI"}, {6, S_OK, "KANAL"}, {0x106, S_OK, "KANAL"},
                         {2, S_OK, "K"},           {0x200, S_FALSE, nullptr}};
  for (const SCase& c : cases) {
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(TT_GetStationName(buffer, c.size), c.result) << c.size;
    if (c.name) {
      EXPECT_STREQ(buffer, c.name) << c.size;
    }
  }
  // Back in NTSC mode the XDS record answers, and its 512 bytes copy.
  ASSERT_EQ(TT_SetMode(1), S_OK);
  EXPECT_EQ(TT_GetNTSCData(xds), S_OK);
}

// ---- the programme guide -----------------------------------------------------------------------

// A guide of one network with three programmes on one day: 10:00-11:00,
// 11:00-12:30 and 23:30-00:30 (into the next day).
class TtxGuideTest : public TtxCApiTest {
 protected:
  static constexpr int kYear = 2026, kMonth = 12, kDay = 14;

  void SetUp() override {
    TtxCApiTest::SetUp();
    ASSERT_EQ(TT_Init(), S_OK);
    RECT rect{0, 0, 400, 300};
    CWindow* window = nullptr;
    ASSERT_EQ(TT_EPG_Init(nullptr, rect, window, true), S_OK);
    m_mjd = static_cast<DWORD>(CEPGMJD::DateToMJD(kDay, kMonth, kYear));
    tAINetwork network{};
    network.cni = 0x1DC1;
    network.days = 7;
    network.nameLength = 5;
    std::strcpy(network.name, "ERSTE");
    network.firstBlock = 1;
    network.lastBlock = 99;
    tAI ai{};
    ai.networkCount = 1;
    ai.networks = &network;
    ai.serviceNameLength = 5;
    std::strcpy(ai.serviceName, "Guide");
    ASSERT_EQ(TT_EPG_Process(0, kGuideApplicationInfo, &ai), S_OK);
    AddProgramme(1, 0x1000, 0x1100, "Morgen");
    AddProgramme(2, 0x1100, 0x1230, "Mittag");
    AddProgramme(3, 0x2330, 0x0030, "Nacht");
  }

  void AddProgramme(WORD block, WORD start, WORD stop, const char* title) {
    char text[16];
    std::strcpy(text, title);
    tPI pi{};
    pi.blockNumber = block;
    pi.network = 0;
    pi.start = (m_mjd << 16) | start;
    pi.stop = stop;
    pi.titleLength = static_cast<BYTE>(std::strlen(title));
    pi.title = text;
    ASSERT_EQ(TT_EPG_Process(0, kGuideProgrammeInfo, &pi), S_OK) << title;
  }

  static DWORD Date(int year, int month, int day) {
    return (static_cast<DWORD>(year) << 16) | (static_cast<DWORD>(month) << 8) | static_cast<DWORD>(day);
  }

  // The start time of day of the item found, 0 for none.
  static WORD StartOf(void* item) { return item ? static_cast<WORD>(static_cast<tPI*>(item)->start) : 0; }

  DWORD m_mjd = 0;
};

TEST_F(TtxGuideTest, GetDataFindsTheProgrammeRunningAtTheAskedTime) {
  struct SCase {
    DWORD date;
    DWORD time;  // hour << 8 | minute
    WORD start;  // of the programme found, 0 none
  };
  const SCase cases[] = {
      {0, 0, 0x1000},                                // no date: the first
      {Date(kYear, kMonth, kDay), 0x0A1E, 0x1000},   // 10:30
      {Date(kYear, kMonth, kDay), 0x0B00, 0x1000},   // 11:00, the first's end
      {Date(kYear, kMonth, kDay), 0x0B01, 0x1100},   // 11:01
      {Date(kYear, kMonth, kDay), 0x0D00, 0x2330},   // 13:00: the night programme runs into tomorrow
      {Date(kYear, kMonth, kDay), 0x173B, 0x2330},   // 23:59
      {Date(kYear, kMonth, kDay + 1), 0x000F, 0x2330},  // 00:15 the next day
      {Date(kYear, kMonth, kDay + 1), 0x0100, 0},       // 01:00 the next day: all ended
      {Date(kYear - 2000, kMonth, kDay), 0x0B01, 0x1100},  // a two-digit year
  };
  for (const SCase& c : cases) {
    EXPECT_EQ(StartOf(TT_EPG_GetData(kGuideProgrammeInfo, 0, c.date, c.time)), c.start)
        << std::hex << c.date << " " << c.time;
  }
  // Other kinds are the database's answers as they are.
  const tAI* ai = static_cast<const tAI*>(TT_EPG_GetData(kGuideApplicationInfo, 0, Date(kYear, kMonth, kDay), 0));
  ASSERT_NE(ai, nullptr);
  EXPECT_EQ(ai->networkCount, 1);
  EXPECT_EQ(TT_EPG_GetData(kGuideProgrammeInfo, 5, 0, 0), nullptr);  // no such station
  EXPECT_EQ(TT_EPG_GetData(0x999, 0, 0, 0), nullptr);
}

TEST_F(TtxGuideTest, ProcessTakesTheFourRecordKindsOnly) {
  BYTE record[64] = {};
  EXPECT_EQ(TT_EPG_Process(0, 0, record), E_FAIL);
  EXPECT_EQ(TT_EPG_Process(0, 0x103, record), E_FAIL);
  EXPECT_EQ(TT_EPG_Process(0, kGuideProgrammeInfo, nullptr), E_FAIL);
  // Without a window the window operations fail; a second windowless open
  // opens again (only a grid makes it answer 1).
  EXPECT_EQ(TT_EPG_SetFonts(1, 10, "Tahoma"), E_FAIL);
  EXPECT_EQ(TT_EPG_SetNavigationButtons(1, 16, 16, 101, 102, 103, 104), E_FAIL);
  EXPECT_EQ(TT_EPG_SetParameters(16, 60, 28, 3, 60, 3, 0, 0, 4), E_FAIL);
  EXPECT_EQ(TT_EPG_Done(), S_OK);
  EXPECT_EQ(TT_EPG_GetData(kGuideProgrammeInfo, 0, 0, 0), nullptr);
}

TEST_F(TtxCApiTest, GuideSentOnPage1DFFillsTheEnginesGuideNotTheSeparateOne) {
  constexpr unsigned kMjd = 61023;
  const SEpgGuide guide = MakeGuide(3, 12, kMjd);
  const std::vector<SlicedFrame> frames = GuideFrames(GuidePackets(GuideBlocks(guide), true, kMjd, 12, 30));
  ASSERT_EQ(TT_Init(), S_OK);
  RECT rect{0, 0, 400, 300};
  CWindow* window = nullptr;
  // The guide armed (and the decoder switched to teletext); a separate
  // database opened afterwards takes nothing of the decoder's.
  ASSERT_EQ(TT_EPG_Init(nullptr, rect, window, true), S_OK);
  ASSERT_EQ(EPGDB_Init(), S_OK);
  // Raw lines of a capture's format, a field a buffer.
  const SRawFormat layout = RawFormat1440();
  tVbiFormat format = VbiFormatOf(layout);
  ASSERT_EQ(TT_SetVbiFormat(&format), S_OK);
  for (const std::vector<BYTE>& buffer : RenderRawBuffers(frames, layout)) {
    TT_DecodeVBI(buffer.data(), static_cast<DWORD>(buffer.size()));
  }
  const tAI* ai = static_cast<const tAI*>(TT_EPG_GetData(kGuideApplicationInfo, 0, 0, 0));
  ASSERT_NE(ai, nullptr);
  ASSERT_EQ(ai->networkCount, 3);
  EXPECT_STREQ(ai->networks[2].name, "NET 3");
  int programmes = 0;
  for (DWORD network = 0; network < 3; ++network) {
    for (void* item = TT_EPG_GetData(kGuideProgrammeInfo, network, 0, 0); item;
         item = TT_EPG_GetData(0x112, network, 0, 0)) {
      EXPECT_EQ(static_cast<tPI*>(item)->start >> 16, kMjd);
      ++programmes;  // 0x112: the next programme
    }
  }
  EXPECT_EQ(programmes, static_cast<int>(guide.programmes.size()));
  const tAI* separate = nullptr;
  EPGDB_GetDataAI(&separate);
  EXPECT_TRUE(separate == nullptr || separate->networkCount == 0);
}

TEST_F(TtxCApiTest, GuideWindowOnAParentOnceThenOne) {
  ASSERT_EQ(TT_Init(), S_OK);
  CWindow parent;
  ASSERT_TRUE(parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 640, 480}));
  RECT rect{0, 0, 600, 400};
  CWindow* window = nullptr;
  ASSERT_GE(TT_EPG_Init(&parent, rect, window, true), 0);
  EXPECT_EQ(window, nullptr);  // not written
  EXPECT_EQ(TT_EPG_Init(&parent, rect, window, true), S_FALSE);
  EXPECT_EQ(TT_EPG_SetFonts(4, 9, "Tahoma"), S_OK);
  EXPECT_EQ(TT_EPG_SetParameters(16, 60, 28, 3, 60, 3, 0, 0, 4), S_OK);
  EXPECT_EQ(TT_EPG_Done(), S_OK);
  EXPECT_EQ(TT_EPG_SetFonts(4, 9, "Tahoma"), E_FAIL);
  parent.DestroyWindow();
}

// ---- the separate guide database ---------------------------------------------------------------

TEST_F(TtxCApiTest, SeparateGuideDatabaseWhileClosedAndOpen) {
  const tAI* ai = nullptr;
  CEPGProgramming* chain = nullptr;
  tProgramming* data = nullptr;
  int year = 0, month = 0, day = 0, hours = 0, minutes = 0;
  int handle = 0;
  EXPECT_EQ(EPGDB_Done(), E_POINTER);
  EXPECT_EQ(EPGDB_GetDataAI(&ai), E_POINTER);
  EXPECT_EQ(EPGDB_GetProgramming(0, &chain), E_POINTER);
  EXPECT_EQ(EPGDB_GetEPGMJD(0, true, &year, &month, &day, &hours, &minutes), E_POINTER);
  EXPECT_EQ(EPGDB_EnumCurNetworkProgramming(nullptr, 0, true, &chain, &data), E_FAIL);
  EXPECT_EQ(EPGDB_EnumCurNetworkProgramming(&handle, 0, true, &chain, &data), E_POINTER);
  EXPECT_EQ(chain, nullptr);
  ASSERT_EQ(EPGDB_Init(), S_OK);
  EXPECT_EQ(EPGDB_Init(), S_OK);
  const DWORD mjd = static_cast<DWORD>(CEPGMJD::DateToMJD(14, 12, 2026));
  ASSERT_EQ(EPGDB_GetEPGMJD((mjd << 16) | 0x2045, false, &year, &month, &day, &hours, &minutes), S_OK);
  EXPECT_EQ(year, 2026);
  EXPECT_EQ(month, 12);
  EXPECT_EQ(day, 14);
  EXPECT_EQ(hours, 20);
  EXPECT_EQ(minutes, 45);
  ASSERT_EQ(EPGDB_GetEPGMJD((mjd << 16) | 0x2045, true, &year, &month, &day, &hours, &minutes), S_OK);
  EXPECT_EQ(year, 26);
  // Stepping an empty cursor.
  chain = nullptr;
  EXPECT_EQ(EPGDB_EnumCurNetworkProgramming(&handle, 0, false, &chain, &data), E_FAIL);
  EXPECT_EQ(EPGDB_EnumCurNetworkProgramming(&handle, 0, false, nullptr, &data), E_FAIL);
  EXPECT_EQ(EPGDB_Done(), S_OK);
  EXPECT_EQ(EPGDB_Done(), E_POINTER);
}

}  // namespace ttx_c_api_test
