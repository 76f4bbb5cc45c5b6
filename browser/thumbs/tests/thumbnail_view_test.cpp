// The grid view over a real library offscreen: pixels of cells (a solid
// colour picture in its fitted rectangle, the placeholder, the hidden
// blend, the selection frame) and of a header band; the surface rules and a
// surface loss during a paint; wheel and line steps; the remembered
// position; the loader bringing every visible cell its large thumbnail
// without further input; and paints that never decode a large thumbnail on
// the UI thread, the cells drawn again when their large pictures come.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "browser/thumbs/library_thumbnail_renderer.h"
#include "browser/thumbs/media_item_list.h"
#include "browser/thumbs/thumbnail_cell.h"
#include "browser/thumbs/thumbnail_layout.h"
#include "browser/thumbs/thumbnail_list_view.h"
#include "browser/thumbs/thumbnail_loader.h"
#include "browser/thumbs/thumbnail_view.h"
#include "browser/thumbs/tests/thumbs_test_support.h"
#include "browser/thumbs/view_messages.h"
#include "browser/tree/tests/browser_tree_test_support.h"
#include "imaging/codecs/jpeg_codec.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_fill.h"
#include "platform/ui/display/display_screen.h"
#include "skin/controls/link_static.h"
#include "skin/pages/graph_button.h"

namespace {

using browser_test::FakeHost;
using imaging_test::Near;
using imaging_test::PixelAt;
using imaging_test::Rgb;

constexpr COLORREF kBackground = 0x00FFFFFF;

// A parent that keeps the widths its views report.
class WidthRecordingParent : public CWindow {
 public:
  std::vector<WPARAM> widths;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_VIEW_NOTIFY) {
      EXPECT_EQ(lParam, 0);
      widths.push_back(wParam);
    }
    return CWindow::WindowProc(message, wParam, lParam);
  }
};

// Counts the renders of the library's renderer.
class CountingRenderer : public CLibraryThumbnailRenderer {
 public:
  using CLibraryThumbnailRenderer::CLibraryThumbnailRenderer;
  std::unique_ptr<CBaseImage> RenderLargeThumbnail(std::int32_t id, int bits) override {
    ++renders;
    return CLibraryThumbnailRenderer::RenderLargeThumbnail(id, bits);
  }
  std::atomic<int> renders{0};
};

// A counting renderer whose renders wait until the test opens the gate, so
// the view's requests pile up in a known order first.
class GatedCountingRenderer : public CountingRenderer {
 public:
  using CountingRenderer::CountingRenderer;
  std::unique_ptr<CBaseImage> RenderLargeThumbnail(std::int32_t id, int bits) override {
    {
      std::unique_lock<std::mutex> guard(m_lock);
      m_opened.wait(guard, [this] { return m_open; });
    }
    return CountingRenderer::RenderLargeThumbnail(id, bits);
  }
  void Open() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_open = true;
    m_opened.notify_all();
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_opened;
  bool m_open = false;
};

// Records the thread of every large-thumbnail decode the loader asks for
// (cache reads and renders). The pictures read from the cache come in one
// marker colour, so that a cell drawn with one is told apart from the same
// cell with its small thumbnail.
class ThreadRecordingRenderer : public CLibraryThumbnailRenderer {
 public:
  using CLibraryThumbnailRenderer::CLibraryThumbnailRenderer;
  static constexpr DWORD kMarker = 0x10E020;  // RGB(16, 224, 32)

  std::unique_ptr<CBaseImage> LoadLargeThumbnail(std::int32_t id) override {
    Record(id, true);
    std::unique_ptr<CBaseImage> image = CLibraryThumbnailRenderer::LoadLargeThumbnail(id);
    if (image) FillImageRect(*image, 0, 0, image->GetWidth(), image->GetHeight(), kMarker);
    return image;
  }
  std::unique_ptr<CBaseImage> RenderLargeThumbnail(std::int32_t id, int bits) override {
    Record(id, false);
    return CLibraryThumbnailRenderer::RenderLargeThumbnail(id, bits);
  }
  // The decodes asked for on the thread, and on every other thread.
  int CountOn(std::thread::id thread, bool read) {
    std::lock_guard<std::mutex> guard(m_lock);
    int n = 0;
    for (const Call& call : m_calls) n += call.thread == thread && call.read == read ? 1 : 0;
    return n;
  }
  int CountOffUi(bool read) {
    std::lock_guard<std::mutex> guard(m_lock);
    int n = 0;
    for (const Call& call : m_calls) n += call.thread != m_ui && call.read == read ? 1 : 0;
    return n;
  }

 private:
  struct Call {
    std::int32_t id;
    bool read;
    std::thread::id thread;
  };
  void Record(std::int32_t id, bool read) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_calls.push_back(Call{id, read, std::this_thread::get_id()});
  }
  std::mutex m_lock;
  std::vector<Call> m_calls;
  const std::thread::id m_ui = std::this_thread::get_id();
};

class ThumbnailViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_library = thumbs_test::OpenViewLibrary(m_folder, m_host);
    ASSERT_NE(m_library, nullptr);
    m_layoutPath = (m_folder.Folder() / "layout.cfg").string();
    // 0: small boxes of 80 x 60; 1: large boxes of 160 x 120.
    std::ofstream(m_layoutPath)
        << thumbs_test::kSmallCellLayout
        << "[thumbnail01]\nWidth=170\nHeight=130\nThumbPosX=5\nThumbPosY=5\nThumbWidth=160\nThumbHeight=120\n";
  }
  void TearDown() override {
    m_view.reset();
    StopThumbnailLoader();
    SetThumbnailRenderer(nullptr);
    ResetDisplayScreen();
  }

  // A picture of one colour, w x h.
  std::int32_t AddPicture(const std::string& name, Rgb colour, int w = 200, int h = 150) {
    return thumbs_test::AddColourMedia(m_folder, *m_library, name, kMediaKindPicture, colour, w, h);
  }

  void Open(int layoutIndex, std::vector<std::int32_t> ids, std::unique_ptr<CGroupList> groups, int w, int h) {
    m_layout = std::make_unique<CThumbnailLayout>(m_layoutPath, "thumbnail", layoutIndex);
    m_layout->Read();
    m_list = std::make_unique<CMediaItemList>(*m_layout, m_library.get());
    m_list->SetIds(std::move(ids), std::move(groups));
    MakeView(w, h);
  }
  void MakeView(int w, int h) {
    m_view = std::make_unique<CThumbnailGridView>(m_host, kBackground);
    m_view->SetItemList(m_list.get());
    ASSERT_TRUE(m_view->Create(nullptr, WS_POPUP, RECT{0, 0, w, h}, 0));
    m_view->UpdateScrollBars();
    m_view->RestoreScroll(1, 0);
  }
  static std::unique_ptr<CGroupList> Groups(const std::vector<std::pair<int, int>>& keyAndCount) {
    auto groups = std::make_unique<CGroupList>(4, true);
    for (const auto& [key, count] : keyAndCount) {
      auto record = std::make_unique<CGroupRecord>();
      record->m_node = key;
      record->m_count = count;
      record->m_title = "Group " + std::to_string(key);
      groups->SetAtGrow(record.release(), -1);
    }
    return groups;
  }
  Rgb CellCentre(int visible) {
    const std::vector<CMediaThumbnailCell*> cells = m_view->GetVisibleCells();
    const RECT r = cells[static_cast<std::size_t>(visible)]->GetThumbnailRect(false);
    return PixelAt(*m_view->GetBackSurface(), (r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  int Position() { return m_view->GetVerticalPosition(); }

  corvala::testing::CLibraryFolder m_folder;
  std::unique_ptr<CMediaLibrary> m_library;
  FakeHost m_host;
  std::string m_layoutPath;
  std::unique_ptr<CThumbnailLayout> m_layout;
  std::unique_ptr<CMediaItemList> m_list;
  std::unique_ptr<CThumbnailGridView> m_view;
};

TEST_F(ThumbnailViewTest, CellsShowTheirPicturePlaceholderHiddenBlendAndSelectionFrame) {
  const std::int32_t red = AddPicture("red.jpg", {200, 30, 30});
  const std::int32_t blue = AddPicture("blue.jpg", {30, 40, 220});
  const std::int32_t gone = AddPicture("gone.jpg", {0, 200, 0});
  std::filesystem::remove(m_folder.Media("gone.jpg"));
  const std::int32_t hidden = AddPicture("hidden.jpg", {0, 0, 0});
  m_library->SetMediaListHidden(std::vector<std::int32_t>{1, hidden}.data(), true);
  m_library->SetMediaMark(blue, 1);
  Open(0, {red, blue, gone, hidden}, nullptr, 430, 200);
  ASSERT_EQ(m_view->GetVisibleCount(), 4);
  EXPECT_TRUE(Near(CellCentre(0), {200, 30, 30}));
  EXPECT_TRUE(Near(CellCentre(1), {30, 40, 220}));
  // The placeholder: grey 128 around the "Miss" picture.
  const std::vector<CMediaThumbnailCell*> cells = m_view->GetVisibleCells();
  const RECT missing = cells[2]->GetThumbnailRect(false);
  EXPECT_EQ(cells[2]->GetPicture()->GetWidth(), kPlaceholderSide);
  EXPECT_TRUE(Near(PixelAt(*m_view->GetBackSurface(), missing.left + 2, missing.top + 2), {128, 128, 128}, 2));
  // Hidden: black blended toward grey 0x80 at 200/256.
  EXPECT_TRUE(Near(CellCentre(3), {100, 100, 100}, 6));
  // The selected cell has the 3-pixel frame inside its picture.
  const RECT framed = cells[1]->GetThumbnailRect(false);
  EXPECT_TRUE(Near(PixelAt(*m_view->GetBackSurface(), framed.left + 1, framed.top + 10), {255, 208, 43}, 0));
  EXPECT_TRUE(Near(PixelAt(*m_view->GetBackSurface(), framed.left + 4, framed.top + 10), {30, 40, 220}));
  const RECT plain = cells[0]->GetThumbnailRect(false);
  EXPECT_TRUE(Near(PixelAt(*m_view->GetBackSurface(), plain.left + 1, plain.top + 10), {200, 30, 30}));
}

TEST_F(ThumbnailViewTest, GroupHeadersBandsAndTheRememberedHeader) {
  std::vector<std::int32_t> ids;
  for (int i = 0; i < 14; ++i) ids.push_back(AddPicture("p" + std::to_string(i) + ".jpg", {90, 90, 90}, 40, 30));
  // 9, 0 and 5 items; client 430 wide: 4 columns of 100; 551 high.
  Open(0, ids, Groups({{7, 9}, {8, 0}, {9, 5}}), 430, 100);
  m_view->ScrollToTop(1);
  ASSERT_EQ(m_view->GetHeaders().size(), 3u);
  EXPECT_TRUE(Near(PixelAt(*m_view->GetBackSurface(), 300, 5), {217, 223, 235}, 0));
  // Scroll into the third group's header: 24 + 3 * 80 + 24 + 80 = 368, plus 10.
  m_view->GetScrollBars().SetTrackPos(kScrollBarVert, 378);
  m_view->SendMessage(WM_VSCROLL, kScrollThumbTrack, 0);
  EXPECT_EQ(Position(), 378);
  EXPECT_EQ(m_list->GetRememberedPosition().groupKey, 9);
  EXPECT_EQ(m_list->GetRememberedPosition().offset, 10);
  EXPECT_EQ(m_view->GetFirstVisibleIndex(), 9);
  // A view made again over the list reopens at the same header.
  m_view.reset();
  MakeView(430, 100);
  EXPECT_EQ(Position(), 378);
  EXPECT_EQ(m_view->GetFirstVisibleIndex(), 9);
}

TEST_F(ThumbnailViewTest, SceneButtonsOnlyForScenesAndTheSearchLinkOnlyForDesktopSearch) {
  const std::int32_t a = AddPicture("a.jpg", {10, 10, 10}, 40, 30);
  Open(0, {a}, Groups({{3, 1}}), 430, 200);
  m_view->ScrollToTop(1);
  EXPECT_EQ(m_view->GetMovieButton(), nullptr);
  EXPECT_EQ(m_view->GetSearchLink(), nullptr);
  // A scene list: the buttons sit in the first header, its text stops there.
  const std::int32_t scene = static_cast<std::int32_t>(0x80000000u | 0x10001u);
  m_list->SetIds({scene, scene + 1}, Groups({{-2, 2}}));
  m_view->Reset();
  m_view->UpdateScrollBars();
  m_view->ScrollToTop(1);
  ASSERT_NE(m_view->GetMovieButton(), nullptr);
  RECT button{};
  m_view->GetMovieButton()->GetWindowRect(&button);
  m_view->ScreenToClient(&button);
  EXPECT_EQ(button.left, 430 - 66 - 20);
  ASSERT_NE(m_view->GetMergeButton(), nullptr);
  RECT merge{};
  m_view->GetMergeButton()->GetWindowRect(&merge);
  m_view->ScreenToClient(&merge);
  // Both are as large as their skin pictures, 20 pixels apart.
  EXPECT_EQ(button.right - button.left, 66);
  EXPECT_EQ(button.bottom - button.top, 19);
  EXPECT_EQ(merge.right - merge.left, 66);
  EXPECT_EQ(merge.right + 20, button.left);
  EXPECT_EQ(m_view->GetHeaders().front()->GetTextLimit(), merge.left);
  // Desktop-search results: the link, and no buttons.
  m_host.desktopSearch = true;
  m_host.searchText = "holiday";
  m_list->SetIds({a}, Groups({{-1, 1}}));
  m_view->Reset();
  m_view->UpdateScrollBars();
  m_view->ScrollToTop(1);
  EXPECT_EQ(m_view->GetMovieButton(), nullptr);
  ASSERT_NE(m_view->GetSearchLink(), nullptr);
  EXPECT_NE(m_view->GetSearchLink()->GetText().find("holiday"), std::string::npos);
  m_view->SendMessage(kLinkClickedMessage, kSearchLinkId, 0);
  EXPECT_EQ(m_host.Count("web search"), 1);
}

TEST_F(ThumbnailViewTest, SceneButtonsLeaveAHeaderPartlyScrolledOffOrTooNarrowAndTheNameStopsBeforeThem) {
  // Twenty scenes in one group under a long name: 4 columns of 100, rows of
  // 80, so the list scrolls in a view 200 high.
  std::vector<std::int32_t> scenes;
  for (int i = 0; i < 20; ++i) scenes.push_back(static_cast<std::int32_t>(0x80000000u | (0x80000u * (i + 1)) | 1u));
  std::unique_ptr<CGroupList> groups = Groups({{-2, 20}});
  groups->GetAt(0)->m_title = std::string(200, 'W');
  Open(0, scenes, std::move(groups), 430, 200);
  m_view->ScrollToTop(1);
  ASSERT_NE(m_view->GetMovieButton(), nullptr);
  ASSERT_NE(m_view->GetMergeButton(), nullptr);

  // The name is clipped before the leftmost button: from there to the
  // header's end the band shows nothing but its own colour.
  RECT merge{};
  m_view->GetMergeButton()->GetWindowRect(&merge);
  m_view->ScreenToClient(&merge);
  const Rgb band{217, 223, 235};
  int inked = 0;
  int inkedBefore = 0;
  for (int y = 6; y < 24; ++y) {
    for (int x = 20; x < 430; ++x) {
      if (Near(PixelAt(*m_view->GetBackSurface(), x, y), band, 8)) continue;
      if (x >= merge.left) {
        ++inked;
      } else {
        ++inkedBefore;
      }
    }
  }
  EXPECT_GT(inkedBefore, 0);  // the name is drawn up to there
  EXPECT_EQ(inked, 0);

  // Scrolled by a few pixels: the header is partly off, the buttons go.
  m_view->GetScrollBars().SetTrackPos(kScrollBarVert, 10);
  m_view->SendMessage(WM_VSCROLL, kScrollThumbTrack, 0);
  ASSERT_EQ(Position(), 10);
  EXPECT_EQ(m_view->GetMovieButton(), nullptr);
  EXPECT_EQ(m_view->GetMergeButton(), nullptr);
  // Back at the top they return.
  m_view->GetScrollBars().SetTrackPos(kScrollBarVert, 0);
  m_view->SendMessage(WM_VSCROLL, kScrollThumbTrack, 0);
  EXPECT_NE(m_view->GetMovieButton(), nullptr);
  EXPECT_NE(m_view->GetMergeButton(), nullptr);

  // Views too narrow for both buttons show neither, at any width where
  // one of them would stick out on the left.
  for (int width : {170, 150, 100, 60}) {
    m_view->MoveWindow(0, 0, width, 200);
    m_view->Redraw();
    EXPECT_EQ(m_view->GetMovieButton(), nullptr) << width;
    EXPECT_EQ(m_view->GetMergeButton(), nullptr) << width;
  }
  m_view->MoveWindow(0, 0, 430, 200);
  m_view->ScrollToTop(1);
  EXPECT_NE(m_view->GetMovieButton(), nullptr);
}

TEST_F(ThumbnailViewTest, SurfacesFollowTheWindowAndALostSurfaceIsMadeAgain) {
  Open(0, {AddPicture("a.jpg", {200, 30, 30})}, nullptr, 400, 300);
  CBaseImage* back = m_view->GetBackSurface();
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetWidth(), 464);
  EXPECT_EQ(back->GetHeight(), 364);
  m_view->MoveWindow(0, 0, 430, 330);
  EXPECT_EQ(m_view->GetBackSurface(), back);  // kept
  m_view->MoveWindow(0, 0, 464, 300);
  EXPECT_EQ(m_view->GetBackSurface()->GetWidth(), 528);
  EXPECT_EQ(m_view->GetBackSurface()->GetHeight(), 364);
  m_view->MoveWindow(0, 0, 800, 600);
  m_view->MoveWindow(0, 0, 735, 600);
  EXPECT_EQ(m_view->GetBackSurface()->GetWidth(), 799);

  // The screen loses its surfaces: the paint makes them again and draws
  // the items before presenting.
  m_view->Redraw();
  InjectDisplaySurfaceLoss();
  m_view->PresentBack();
  ASSERT_NE(m_view->GetBackSurface(), nullptr);
  EXPECT_TRUE(Near(CellCentre(0), {200, 30, 30}));
  // A paint that fails throws away the display objects and starts afresh,
  // without a message.
  DisplayFaults faults;
  faults.failRestore = true;
  faults.failPrimary = true;
  SetDisplayFaults(faults);
  InjectDisplaySurfaceLoss();
  m_view->PresentBack();
  SetDisplayFaults(DisplayFaults{});
  EXPECT_GE(m_view->GetPaintRecoveries(), 1);
  m_view->Redraw();
  ASSERT_NE(m_view->GetBackSurface(), nullptr);
  EXPECT_TRUE(Near(CellCentre(0), {200, 30, 30}));
}

TEST_F(ThumbnailViewTest, WheelAndLineStepsSnapToRows) {
  std::vector<std::int32_t> ids;
  for (int i = 0; i < 40; ++i) ids.push_back(AddPicture("w" + std::to_string(i) + ".jpg", {50, 50, 50}, 40, 30));
  // 4 columns of 100 x 80: 10 rows, 800 high; page 200.
  Open(0, ids, nullptr, 430, 200);
  m_view->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-240)), 0);
  EXPECT_EQ(Position(), 160);  // two lines down
  m_view->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(MK_LBUTTON, static_cast<WORD>(-240)), 0);
  EXPECT_EQ(Position(), 160);  // not while the left button is held
  EXPECT_GE(m_host.Count("pause"), 2);
  // A position inside a row: line-down ends at the next row start.
  m_view->GetScrollBars().SetTrackPos(kScrollBarVert, 170);
  m_view->SendMessage(WM_VSCROLL, kScrollThumbTrack, 0);
  m_view->SendMessage(WM_VSCROLL, kScrollLineDown, 0);
  EXPECT_EQ(Position(), 320);
  m_view->SendMessage(WM_VSCROLL, kScrollBottom, 0);
  EXPECT_EQ(Position(), 600);
  m_view->SendMessage(WM_VSCROLL, kScrollTop, 0);
  EXPECT_EQ(Position(), 0);
}

TEST_F(ThumbnailViewTest, ShowRefreshRecheckResumeAndZoomReload) {
  std::vector<std::int32_t> ids;
  for (int i = 0; i < 40; ++i) ids.push_back(AddPicture("s" + std::to_string(i) + ".jpg", {60, 60, 60}, 40, 30));
  Open(0, ids, nullptr, 430, 200);
  m_view->ScrollToTop(1);
  // Bringing item 21 (row 5, top 400) into view.
  m_view->ShowMedia(ids[21], 0);
  EXPECT_EQ(Position(), 400);
  EXPECT_EQ(m_view->GetFirstVisibleIndex(), 20);
  EXPECT_EQ(m_view->IsItemFullyVisible(21), 1);
  // Refreshing a cell drops its picture and draws it again.
  CMediaThumbnailCell* cell = m_view->GetVisibleCells()[1];
  const CBaseImage* before = cell->GetPicture();
  m_view->RefreshMediaCell(ids[21]);
  EXPECT_NE(m_view->GetVisibleCells()[1]->GetPicture(), nullptr);
  EXPECT_NE(m_view->GetVisibleCells()[1]->GetPicture(), before);
  // A visible file that went missing is noticed once.
  std::filesystem::remove(m_folder.Media("s22.jpg"));
  EXPECT_EQ(m_view->RecheckVisibleFiles(), 1);
  EXPECT_EQ(m_view->RecheckVisibleFiles(), 0);
  // The scan paused by a step resumes after the scroll ends.
  m_view->SendMessage(WM_VSCROLL, kScrollLineDown, 0);
  m_view->SendMessage(WM_VSCROLL, kScrollEndScroll, 0);
  EXPECT_EQ(m_host.Count("resume"), 0);
  ASSERT_TRUE(PumpUntil([&] { return m_host.Count("resume") > 0; }));

  // Zooming from 160-pixel boxes down to 80: the large pictures give way to
  // the small ones.
  const std::int32_t big = AddPicture("big.jpg", {60, 60, 60}, 480, 360);
  m_view.reset();
  m_list.reset();
  // The renderer is in place before the view's first request (a loader
  // without one ends and serves nothing).
  CountingRenderer renderer([this] { return m_library.get(); }, [this] { return m_view->GetSafeHwnd(); });
  SetThumbnailRenderer(&renderer);
  Open(1, {big}, nullptr, 430, 200);
  m_view->ScrollToTop(1);
  ASSERT_TRUE(PumpUntil([&] { return m_view->GetVisibleCells()[0]->GetPicture()->GetWidth() > 100; }));
  m_layout->SwitchTo(0, false);
  m_view->ReadCellSize();
  m_view->Redraw();
  EXPECT_LE(m_view->GetVisibleCells()[0]->GetPicture()->GetWidth(), 96);
  StopThumbnailLoader();
  SetThumbnailRenderer(nullptr);
}

TEST_F(ThumbnailViewTest, EveryVisibleCellEndsWithItsLargeThumbnailWithoutFurtherInput) {
  std::vector<std::int32_t> ids;
  for (int i = 0; i < 70; ++i) {
    ids.push_back(AddPicture("l" + std::to_string(i) + ".jpg", {static_cast<int>(i * 3), 120, 60}, 480, 360));
  }
  Open(1, {}, nullptr, 720, 540);
  CountingRenderer renderer([this] { return m_library.get(); }, [this] { return m_view->GetSafeHwnd(); });
  SetThumbnailRenderer(&renderer);
  // Handing the view its list: 4 columns x 5 rows (the last partly) = 20,
  // the window's cells 4 x 6; more than 25 cells with the next page.
  m_list->SetIds(ids, nullptr);
  m_view->UpdateScrollBars();
  m_view->RestoreScroll(1, 0);
  const auto allLarge = [&] {
    for (CMediaThumbnailCell* cell : m_view->GetVisibleCells()) {
      if (cell->GetPicture() == nullptr || cell->GetPicture()->GetWidth() <= 96) return false;
    }
    return true;
  };
  ASSERT_TRUE(PumpUntil(allLarge, 60000));
  const int first = renderer.renders;
  EXPECT_EQ(first, m_view->GetVisibleCount());
  // Two pages down: the new visible cells all get theirs; nothing is
  // rendered twice.
  m_view->SendMessage(WM_VSCROLL, kScrollPageDown, 0);
  m_view->SendMessage(WM_VSCROLL, kScrollPageDown, 0);
  ASSERT_TRUE(PumpUntil(allLarge, 60000));
  PumpPending();
  ASSERT_TRUE(PumpUntil([] { return !IsThumbnailLoaderRunning(); }));
  EXPECT_LE(renderer.renders, 70);
  // Back at the top the cells are made again: they show their small
  // thumbnails at once and get their large ones from the cache, nothing
  // rendered again.
  const int rendered = renderer.renders;
  m_view->SendMessage(WM_VSCROLL, kScrollTop, 0);
  EXPECT_TRUE(PumpUntil(allLarge, 60000));
  EXPECT_EQ(renderer.renders, rendered);
  StopThumbnailLoader();
  SetThumbnailRenderer(nullptr);
}

// With every large thumbnail in the cache, a paint (the first one, and a
// step to the bottom) draws the cells with their small thumbnails and decodes no
// large one on the UI thread: the loader reads them from the cache on its
// own thread, and each cell is drawn again with its large picture as it
// comes, without further input.
TEST_F(ThumbnailViewTest, PaintsNeverDecodeALargeThumbnailAndCellsAreDrawnAgainWithTheirsWhenTheyCome) {
  const Rgb colour{200, 60, 40};
  std::vector<std::int32_t> ids;
  for (int i = 0; i < 60; ++i) ids.push_back(AddPicture("w" + std::to_string(i) + ".jpg", colour, 480, 360));
  ThreadRecordingRenderer renderer([this] { return m_library.get(); }, [this] { return m_view->GetSafeHwnd(); });
  // The large cache made beforehand (not through the recording renderer).
  for (const std::int32_t id : ids) {
    ASSERT_NE(renderer.CLibraryThumbnailRenderer::RenderLargeThumbnail(id, 32), nullptr);
  }
  SetThumbnailRenderer(&renderer);
  const std::thread::id ui = std::this_thread::get_id();
  const Rgb marker{16, 224, 32};
  // 4 columns of 170 x 130 cells: 20 visible, of 15 rows.
  Open(1, ids, nullptr, 720, 540);
  const auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    const std::vector<CMediaThumbnailCell*> cells = m_view->GetVisibleCells();
    ASSERT_GE(cells.size(), 20u);
    // The cells whose picture's centre is on the screen (the top row may
    // be partly scrolled off).
    std::vector<int> shown;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      const RECT r = cells[i]->GetThumbnailRect(false);
      if ((r.top + r.bottom) / 2 >= 0 && (r.top + r.bottom) / 2 < 540) shown.push_back(static_cast<int>(i));
    }
    ASSERT_GE(shown.size(), 16u);
    for (std::size_t i = 0; i < cells.size(); ++i) {
      // Drawn, at once, with the small thumbnail, the large one asked for.
      ASSERT_NE(cells[i]->GetPicture(), nullptr);
      EXPECT_LE(cells[i]->GetPicture()->GetWidth(), 96) << i;
      EXPECT_TRUE(cells[i]->WantsLarge()) << i;
    }
    for (const int i : shown) EXPECT_TRUE(Near(CellCentre(i), colour, 12)) << i;
    EXPECT_EQ(renderer.CountOn(ui, true), 0);
    EXPECT_EQ(renderer.CountOn(ui, false), 0);
    const auto allMarked = [&] {
      for (const int i : shown) {
        if (!Near(CellCentre(i), marker, 2)) return false;
      }
      return true;
    };
    // Each cell drawn again in the back surface with its large picture.
    ASSERT_TRUE(PumpUntil(allMarked, 60000));
    ASSERT_TRUE(PumpUntil([] { return !IsThumbnailLoaderRunning(); }));
    PumpPending();
    for (CMediaThumbnailCell* cell : cells) {
      EXPECT_GT(cell->GetPicture()->GetWidth(), 96);
      EXPECT_FALSE(cell->WantsLarge());
    }
  };
  check("first paint");
  ASSERT_EQ(m_view->GetVisibleCount(), 20);
  EXPECT_EQ(renderer.CountOffUi(true), 20);
  // To the bottom: none of the cells there was shown before.
  m_view->SendMessage(WM_VSCROLL, kScrollBottom, 0);
  ASSERT_GE(m_view->GetFirstVisibleIndex(), 20);
  check("step to the bottom");
  EXPECT_EQ(renderer.CountOffUi(true), 20 + m_view->GetVisibleCount());
  // Read from the cache, never rendered again, never on the UI thread.
  EXPECT_EQ(renderer.CountOffUi(false), 0);
  EXPECT_EQ(renderer.CountOn(ui, true), 0);
  StopThumbnailLoader();
  SetThumbnailRenderer(nullptr);
}

// Cells that come back into view still waiting (the loader passed over
// their requests while they were out of it) and cells first drawn while the
// scroll box was dragged (small thumbnails only, no requests) ask for their
// large thumbnails when the scroll ends.
TEST_F(ThumbnailViewTest, CellsSkippedOrDrawnWhileTrackingGetTheirLargeThumbnailsWhenTheScrollEnds) {
  std::vector<std::int32_t> ids;
  for (int i = 0; i < 70; ++i) {
    ids.push_back(AddPicture("t" + std::to_string(i) + ".jpg", {static_cast<int>(i * 3), 60, 120}, 480, 360));
  }
  GatedCountingRenderer renderer([this] { return m_library.get(); }, [this] { return m_view->GetSafeHwnd(); });
  SetThumbnailRenderer(&renderer);
  // 4 columns of 170 x 130 cells; 20 visible, the window's cells 4 x 6.
  Open(1, ids, nullptr, 720, 540);
  const auto allLarge = [&] {
    for (CMediaThumbnailCell* cell : m_view->GetVisibleCells()) {
      if (cell->GetPicture() == nullptr || cell->GetPicture()->GetWidth() <= 96) return false;
    }
    return true;
  };
  const auto idle = [&] { return !IsThumbnailLoaderRunning(); };
  // (No assertion before the gate opens: the loader thread waits on it.)
  EXPECT_EQ(m_view->GetFirstVisibleIndex(), 0);
  // A row down asks for items 20..23; a row up, before the loader gets to
  // them, takes them out of the view again, so the loader passes over them.
  m_view->SendMessage(WM_VSCROLL, kScrollLineDown, 0);
  EXPECT_EQ(m_view->GetFirstVisibleIndex(), 4);
  m_view->SendMessage(WM_VSCROLL, kScrollLineUp, 0);
  EXPECT_EQ(m_view->GetFirstVisibleIndex(), 0);
  renderer.Open();
  ASSERT_TRUE(PumpUntil(allLarge));
  ASSERT_TRUE(PumpUntil(idle));
  PumpPending();
  EXPECT_EQ(renderer.renders, 20);
  // Back a row down: 20..23 still wait and are asked for again.
  m_view->SendMessage(WM_VSCROLL, kScrollLineDown, 0);
  ASSERT_EQ(m_view->GetFirstVisibleIndex(), 4);
  EXPECT_TRUE(PumpUntil(allLarge));
  ASSERT_TRUE(PumpUntil(idle));
  PumpPending();
  EXPECT_EQ(renderer.renders, 24);

  // Dragging the scroll box far down draws the cells there with their small
  // thumbnails only; letting it go asks for the large ones.
  const int rowTop = 10 * 130;
  m_view->GetScrollBars().SetTrackPos(kScrollBarVert, rowTop);
  m_view->SendMessage(WM_VSCROLL, kScrollThumbTrack, 0);
  ASSERT_EQ(m_view->GetFirstVisibleIndex(), 40);
  PumpPending();
  EXPECT_EQ(renderer.renders, 24);
  m_view->SendMessage(WM_VSCROLL, kScrollThumbPosition, 0);
  m_view->SendMessage(WM_VSCROLL, kScrollEndScroll, 0);
  EXPECT_TRUE(PumpUntil(allLarge));
  ASSERT_TRUE(PumpUntil(idle));
  PumpPending();
  EXPECT_EQ(renderer.renders, 44);
  StopThumbnailLoader();
  SetThumbnailRenderer(nullptr);
}

TEST_F(ThumbnailViewTest, GridAndListViewsTellTheirParentTheirWidthAfterEachSizeChange) {
  const std::int32_t id = AddPicture("a.jpg", {200, 30, 30});
  for (const bool listView : {false, true}) {
    SCOPED_TRACE(listView ? "list view" : "grid view");
    WidthRecordingParent parent;
    ASSERT_TRUE(parent.Create(nullptr, WS_POPUP, RECT{0, 0, 900, 700}));
    m_layout = std::make_unique<CThumbnailLayout>(m_layoutPath, "thumbnail", 0);
    m_layout->Read();
    m_list = std::make_unique<CMediaItemList>(*m_layout, m_library.get());
    m_list->SetIds({id}, nullptr);
    if (listView) {
      auto list = std::make_unique<CThumbnailListView>(m_host, kBackground);
      list->SetItemList(m_list.get());
      ASSERT_TRUE(list->Create(&parent, WS_CHILD | WS_VISIBLE, RECT{0, 0, 400, 300}, 5));
      m_view = std::move(list);
    } else {
      m_view = std::make_unique<CThumbnailGridView>(m_host, kBackground);
      m_view->SetItemList(m_list.get());
      ASSERT_TRUE(m_view->Create(&parent, WS_CHILD | WS_VISIBLE, RECT{0, 0, 400, 300}, 5));
    }
    parent.widths.clear();
    m_view->MoveWindow(10, 0, 530, 300);
    ASSERT_FALSE(parent.widths.empty());
    EXPECT_EQ(parent.widths.back(), 530u);
    m_view->MoveWindow(0, 0, 211, 250);
    EXPECT_EQ(parent.widths.back(), 211u);
    m_view.reset();
  }
}

}  // namespace
