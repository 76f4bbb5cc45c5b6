// The video file player against a fake framework class registered in the
// process: the order of the calls that open it, a class that cannot be
// made (Open false, a later Play tries again), a file refused, positions
// sent past 7 minutes and before the clip's start, the end of play, the
// window query, the volume handed over unchanged, and damaged frames
// (short, negative height, huge width, a bit count it does not take, rows
// past the buffer) giving no image while a sound one is turned top-down.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "components/media/haldor_video_interfaces.h"
#include "imaging/model/image_buffer.h"
#include "platform/com/com_runtime.h"
#include "platform/com/local_object.h"
#include "playback/players/haldor_video_player.h"
#include "playback/players/tests/player_test_support.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"

namespace {

using namespace corvala::testing;

// What the fake framework was asked, and what it answers.
struct FakeFrameworkScript {
  std::vector<std::string> calls;
  HRESULT openResult = S_OK;
  // The first field is the average frame time in 100-ns units: 400000 is 40 ms, which is where the
  // step of 40 in the notices comes from.
  WyvVideoInfo info{400000, 320, 240};
  std::vector<BYTE> frame;  // what GetCurrentImage hands out
  // A claim that differs from frame.size() lets a test have the framework lie about the size while
  // the frame itself is complete.
  LONG reportedSize = -1;   // the size it claims for a null buffer (-1: the frame's)
  LONG volume = -1;
  // Holds a reference to the player's callback, so a test can call it as the framework would and
  // can keep it alive after the player is gone.
  CComPtr<IWyvPlayerCallback> callback;
  // Both positions are in 100-ns units. Nothing in the fake advances them, so play stays where
  // SetPositions or the test itself puts it.
  LONGLONG current = 0;
  LONGLONG stop = 0;
};

// The fakes are made through the class object, which hands them no test data, so they reach the
// running test's script through this pointer. The fixture sets it in SetUp and clears it in
// TearDown; a fake method that reads the script outside that span would dereference null.
FakeFrameworkScript* g_fakeScript = nullptr;

// Stands in for the framework's main object. Each call is written to the shared script as a line
// of text, so one vector shows the order across the separate interface objects.
class CFakeFramework final : public CLocalComObject<CFakeFramework, IWyvDSDVD> {
 public:
  // The other interfaces are separate objects that share the script.
  HRESULT QueryInterface(REFIID riid, void** object) override;

  HRESULT OpenFile(BSTR path) override {
    g_fakeScript->calls.push_back("open " + BstrToUtf8(path));
    return g_fakeScript->openResult;
  }
  HRESULT SetCallback(IWyvPlayerCallback* callback) override {
    g_fakeScript->calls.push_back("callback");
    g_fakeScript->callback = callback;
    return S_OK;
  }
};

class CFakeControl final : public CLocalComObject<CFakeControl, IWyvPlaybackControl> {
 public:
  HRESULT SetOutputWindow(HWND) override {
    g_fakeScript->calls.push_back("window");
    return S_OK;
  }
  HRESULT SetOutputRect(const RECT* r) override {
    g_fakeScript->calls.push_back("rect " + std::to_string(r->right) + "x" + std::to_string(r->bottom));
    return S_OK;
  }
  // Besides noting the call, this stores both values, so that GetPositions answers with them until
  // a test overwrites current to pretend that play has moved on.
  HRESULT SetPositions(LONGLONG* start, LONGLONG* stop) override {
    g_fakeScript->calls.push_back("positions " + std::to_string(*start) + ".." + std::to_string(*stop));
    g_fakeScript->current = *start;
    g_fakeScript->stop = *stop;
    return S_OK;
  }
  HRESULT GetPositions(LONGLONG* current, LONGLONG* stop) override {
    *current = g_fakeScript->current;
    *stop = g_fakeScript->stop;
    return S_OK;
  }
  HRESULT SetRenderOption(LONG value) override {
    g_fakeScript->calls.push_back("option " + std::to_string(value));
    return S_OK;
  }
  // Running changes no position and fires no callback: a test that wants progress or the end calls
  // OnPosition or OnEndOfPlay on the stored callback.
  HRESULT Run() override {
    g_fakeScript->calls.push_back("run");
    return S_OK;
  }
  HRESULT Pause() override {
    g_fakeScript->calls.push_back("pause");
    return S_OK;
  }
};

class CFakeInfo final : public CLocalComObject<CFakeInfo, IWyvStreamInfo> {
 public:
  HRESULT GetVideoInfo(const WyvVideoInfo** info) override {
    *info = &g_fakeScript->info;
    return S_OK;
  }
};

class CFakeReader final : public CLocalComObject<CFakeReader, IWyvReadVideo3> {
 public:
  // Works in two calls: with a null buffer it gives the size to allocate, then with a buffer it
  // copies the frame.
  HRESULT GetCurrentImage(LONG* size, BYTE* buffer) override {
    const auto& frame = g_fakeScript->frame;
    if (buffer == nullptr) {
      *size = g_fakeScript->reportedSize >= 0 ? g_fakeScript->reportedSize : static_cast<LONG>(frame.size());
      return S_OK;
    }
    // Copies the smaller of the frame and the caller's size, so a false reportedSize overruns
    // neither the frame nor a buffer of the size passed in.
    const std::size_t n = std::min(frame.size(), static_cast<std::size_t>(*size));
    std::memcpy(buffer, frame.data(), n);
    return S_OK;
  }
};

class CFakeVolume final : public CLocalComObject<CFakeVolume, IWyvVolume> {
 public:
  HRESULT SetVolume(LONG volume) override {
    g_fakeScript->volume = volume;
    return S_OK;
  }
};

// A query for one of the four side interfaces makes a new object each time. That works because
// these objects hold no state of their own: two of the same kind read and write the same script.
// Other ids go to the base class.
HRESULT CFakeFramework::QueryInterface(REFIID riid, void** object) {
  IUnknown* made = nullptr;
  if (riid == IID_IWyvPlaybackControl) made = new CFakeControl();
  if (riid == IID_IWyvStreamInfo) made = new CFakeInfo();
  if (riid == IID_IWyvReadVideo3) made = new CFakeReader();
  if (riid == IID_IWyvVolume) made = new CFakeVolume();
  if (made != nullptr) {
    // This reference keeps the new object alive during its own QueryInterface. After the Release
    // below, the caller's reference is the one left, or the object goes away if the query failed.
    made->AddRef();
    const HRESULT result = made->QueryInterface(riid, object);
    made->Release();
    return result;
  }
  return CLocalComObject<CFakeFramework, IWyvDSDVD>::QueryInterface(riid, object);
}

// The class object: makes fakes, or fails when asked to.
class CFakeFactory final : public CLocalComObject<CFakeFactory, IClassFactory> {
 public:
  explicit CFakeFactory(bool fail) : m_fail(fail) {}
  HRESULT CreateInstance(IUnknown*, REFIID riid, void** object) override {
    *object = nullptr;
    // Fails after clearing the out pointer, so the caller sees a class that is registered but
    // cannot be made, which differs from a class that is not registered at all.
    if (m_fail) return E_FAIL;
    // The smart pointer owns the framework during the query; on return its reference goes and the
    // one given to the caller remains.
    CComPtr<CFakeFramework> made(new CFakeFramework());
    return made->QueryInterface(riid, object);
  }
  HRESULT LockServer(BOOL) override { return S_OK; }

 private:
  bool m_fail;
};

// Registers the fake class for as long as the object lives. Tests place it in a block to decide
// when the framework can be made: leaving the block revokes it.
class CFakeClass {
 public:
  explicit CFakeClass(bool fail) {
    CComPtr<CFakeFactory> factory(new CFakeFactory(fail));
    EXPECT_EQ(CoRegisterClassObject(CLSID_HaldorVideoFramework, factory.Get(), CLSCTX_INPROC_SERVER,
                                    REGCLS_MULTIPLEUSE, &m_cookie),
              S_OK);
  }
  ~CFakeClass() { CoRevokeClassObject(m_cookie); }

 private:
  DWORD m_cookie = 0;
};

class HaldorVideoPlayerFake : public ::testing::Test {
 protected:
  void SetUp() override {
    g_fakeScript = &m_script;
    // The client size of 400 x 300 is what the opening test expects back as "rect 400x300".
    ASSERT_TRUE(m_display.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 400, 300}));
    ASSERT_TRUE(m_notices.Create(nullptr, WS_POPUP, RECT{0, 0, 10, 10}));
  }
  void TearDown() override {
    m_display.DestroyWindow();
    m_notices.DestroyWindow();
    // The fixture's members outlive TearDown, so the callback is let go here, while g_fakeScript
    // still points at the script.
    m_script.callback.Release();
    g_fakeScript = nullptr;
  }
  std::unique_ptr<CHaldorVideoPlayer> MakePlayer(CTestVideoItem& item) {
    return std::make_unique<CHaldorVideoPlayer>(&item, m_display.GetSafeHwnd(), m_notices.GetSafeHwnd(), 7);
  }

  FakeFrameworkScript m_script;
  CWindow m_display;
  CNoticeWindow m_notices;
};

TEST_F(HaldorVideoPlayerFake, OpensOnceInItsOrderWithTheClipsPositions) {
  CFakeClass fake(false);
  // The numbers are start, length and whole duration in ms. Times 10000 they become 100-ns units:
  // start 10000000, length 20000000, and stop 30000000 as their sum.
  CTestVideoItem item("/videos/clip.avi", 1000, 2000, 5000);
  auto player = MakePlayer(item);
  EXPECT_EQ(player->GetStart(), 10000000);
  EXPECT_EQ(player->GetLength(), 20000000);
  EXPECT_EQ(player->GetStop(), 30000000);
  EXPECT_EQ(player->GetDuration(), 50000000);
  // Must be set before Open for the step to follow it: 333667 units are 33.3667 ms, and the step
  // keeps the whole 33.
  m_script.info.averageFrameTime = 333667;
  ASSERT_TRUE(player->Open());
  // A second Open succeeds without touching the framework: the expected list below holds each
  // opening call once.
  EXPECT_TRUE(player->Open());
  EXPECT_EQ(player->GetStep(), 33);
  const std::vector<std::string> expected = {"open /videos/clip.avi", "callback", "window", "rect 400x300",
                                             "option 1", "positions 10000000..30000000", "run", "pause"};
  EXPECT_EQ(m_script.calls, expected);

  // The window query answers the display window and an empty rectangle.
  HWND window = nullptr;
  // Starts with nonzero values, so the check for an empty rectangle fails if the callback leaves
  // it untouched.
  RECT rect{1, 2, 3, 4};
  ASSERT_EQ(m_script.callback->GetOutputWindow(&window, &rect), S_OK);
  EXPECT_EQ(window, m_display.GetSafeHwnd());
  EXPECT_EQ(rect, RECT{});
  CComPtr<IUnknown> unknown;
  EXPECT_EQ(m_script.callback->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  CComPtr<IWyvPlaybackControl> other;
  EXPECT_EQ(m_script.callback->QueryInterface(IID_IWyvPlaybackControl, reinterpret_cast<void**>(&other)),
            E_NOINTERFACE);

  // The volume goes over unchanged.
  for (const int v : {0, 57, 100}) {
    player->SetVolume(v);
    EXPECT_EQ(m_script.volume, v);
  }
}

TEST_F(HaldorVideoPlayerFake, AClassThatCannotBeMadeFailsOpenAndALaterPlayTriesAgain) {
  CTestVideoItem item("/videos/clip.avi", 0, 0, 4000);
  auto player = MakePlayer(item);
  {
    CFakeClass failing(true);
    EXPECT_FALSE(player->Open());
    EXPECT_FALSE(player->IsOpened());
    // Play on a closed player tries to open it first, so it meets the same failure and returns 0.
    EXPECT_EQ(player->Play(), 0);
    EXPECT_EQ(player->Seek(100, TRUE), 0);
    EXPECT_EQ(player->GetCurrentImage(), nullptr);
  }
  {
    // No class registered at all.
    EXPECT_EQ(player->Play(), 0);
  }
  {
    CFakeClass refusing(false);
    // Now the class can be made but the file is refused. The player must stay closed, so that the
    // next Play starts the opening anew.
    m_script.openResult = E_FAIL;
    EXPECT_EQ(player->Play(), 0);
    EXPECT_FALSE(player->IsOpened());
    m_script.openResult = S_OK;
    EXPECT_EQ(player->Play(), 1);
    EXPECT_TRUE(player->IsOpened());
    EXPECT_EQ(player->GetState(), 0);
    // Opening ends with "pause", so a last call of "run" shows that Play went on to start the clip
    // after opening it.
    EXPECT_EQ(m_script.calls.back(), "run");
  }
}

TEST_F(HaldorVideoPlayerFake, PositionsAreMultipliedInSixtyFourBitsAndCountFromTheStart) {
  CFakeClass fake(false);
  CTestVideoItem item("/videos/long.avi", 60000, 600000, 900000);
  auto player = MakePlayer(item);
  ASSERT_TRUE(player->Open());
  m_notices.Clear();
  const struct {
    std::int64_t time;   // 100-ns units
    WPARAM position;     // ms from the clip's start
  } cases[] = {
      {8LL * 60 * 10000000, 420000},             // 8 minutes: past 32 bits of 100 ns
      {10LL * 60 * 10000000 + 10240000, 541024},  // 10 minutes and a bit
      {60LL * 10000000, 0},                      // the clip's start
      {30LL * 10000000, 0},                      // before the start
  };
  for (const auto& c : cases) {
    // The callback counts in units of 1024 x 100 ns. For 8 minutes 4800000000 / 1024 = 4687500 is
    // sent; multiplied back it exceeds 32 bits, and less the start of 600000000 it gives 420000
    // ms. The clip's start does not divide evenly: it comes back as 599999488, just before the
    // start, and must still give 0.
    m_script.callback->OnPosition(static_cast<DWORD>(c.time / 1024), 0);
    EXPECT_EQ(player->GetPosition(), c.position) << c.time;
  }
  // Positions held at 0 are posted too, so four callbacks give four notices.
  ASSERT_TRUE(PumpUntil([&] { return m_notices.Count() == 4; }));
  const std::vector<Notice> notices = m_notices.Take();
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(notices[i].position, cases[i].position);
    EXPECT_EQ(notices[i].step, 40);
  }

  // The end: stopped, and the length twice.
  ASSERT_EQ(player->Play(), 1);
  m_script.callback->OnEndOfPlay();
  EXPECT_EQ(player->GetState(), 2);
  ASSERT_TRUE(PumpUntil([&] { return m_notices.Has(600000, 600000); }));

  // Play at or past the stop sets the positions back to the clip.
  m_script.current = m_script.stop;
  m_script.calls.clear();
  ASSERT_EQ(player->Play(), 1);
  EXPECT_EQ(m_script.calls, (std::vector<std::string>{"positions 600000000..6600000000", "run"}));
  // 70 s into the file is 10 s into the clip, which starts at 60 s, so Play runs on without
  // setting positions.
  m_script.current = 700000000;
  m_script.calls.clear();
  ASSERT_EQ(player->Play(), 1);
  EXPECT_EQ(m_script.calls, (std::vector<std::string>{"run"}));
}

TEST_F(HaldorVideoPlayerFake, ReopenReadsTheClipAgainAndSetOutputSizeOpens) {
  CFakeClass fake(false);
  CTestVideoItem item("/videos/clip.avi", 1000, 2000, 5000);
  auto player = MakePlayer(item);
  ASSERT_EQ(player->SetOutputSize(1, 1, TRUE), 1);
  EXPECT_TRUE(player->IsOpened());
  // Moves off 0 first, so that the position of 0 after Reopen proves a reset.
  ASSERT_EQ(player->Seek(700, TRUE), 1);
  item.m_info.m_start = 3000;
  item.m_info.m_duration = 1500;
  m_script.calls.clear();
  ASSERT_EQ(player->Reopen(), 1);
  EXPECT_EQ(player->GetPosition(), 0u);
  EXPECT_EQ(player->GetStart(), 30000000);
  EXPECT_EQ(player->GetStop(), 45000000);
  // There is no "open" in the list: Reopen keeps the file and sends the changed span to the
  // framework.
  EXPECT_EQ(m_script.calls, (std::vector<std::string>{"pause", "positions 30000000..45000000", "pause"}));
  // Keep-aspect, thread priority and the loop change nothing.
  player->SetKeepAspect(1);
  player->SetThreadPriority(2);
  player->PlayLoop();
  EXPECT_EQ(player->IsFramePending(), 0);
  EXPECT_EQ(m_script.calls.size(), 3u);
}

// A packed DIB: the header, then `rows` bytes (the rows, bottom-up).
std::vector<BYTE> Dib(LONG width, LONG height, WORD bits, std::size_t rowBytes, DWORD headerSize = 40) {
  BITMAPINFOHEADER header;
  header.biSize = headerSize;
  header.biWidth = width;
  header.biHeight = height;
  header.biPlanes = 1;
  header.biBitCount = bits;
  std::vector<BYTE> dib(sizeof header + rowBytes, 0);
  std::memcpy(dib.data(), &header, sizeof header);
  return dib;
}

TEST_F(HaldorVideoPlayerFake, DamagedFramesGiveNoImage) {
  CFakeClass fake(false);
  CTestVideoItem item("/videos/clip.avi", 0, 0, 4000);
  auto player = MakePlayer(item);
  ASSERT_TRUE(player->Open());
  // Each case breaks one rule. The huge ones carry all their bytes, so their dimensions alone must
  // refuse them. The 4 x 4 case has 63 of 64 bytes; the 24-bit one has 22 of 24, as rows of 9
  // bytes are padded to 12.
  const struct {
    const char* name;
    std::vector<BYTE> frame;
    LONG reported;
  } cases[] = {
      {"shorter than a header", std::vector<BYTE>(20, 0), -1},
      {"header size too small", Dib(2, 2, 32, 16, 12), -1},
      {"header size past the buffer", Dib(2, 2, 32, 16, 4000), -1},
      {"negative height", Dib(2, -2, 32, 16), -1},
      {"zero width", Dib(0, 2, 32, 16), -1},
      {"huge width", Dib(20000, 1, 32, 80000), -1},
      {"huge height", Dib(1, 16385, 32, 4 * 16385), -1},
      {"16 bits a pixel", Dib(2, 2, 16, 8), -1},
      {"rows past the buffer", Dib(4, 4, 32, 63), -1},
      {"24-bit rows without their padding", Dib(3, 2, 24, 22), -1},
      {"a size below the header", Dib(2, 2, 32, 16), 10},
  };
  for (const auto& c : cases) {
    m_script.frame = c.frame;
    m_script.reportedSize = c.reported;
    EXPECT_EQ(player->GetCurrentImage(), nullptr) << c.name;
  }
}

TEST_F(HaldorVideoPlayerFake, ASoundFrameIsTurnedTopDown) {
  CFakeClass fake(false);
  CTestVideoItem item("/videos/clip.avi", 0, 0, 4000);
  auto player = MakePlayer(item);
  ASSERT_TRUE(player->Open());
  for (const WORD bits : {WORD{24}, WORD{32}}) {
    SCOPED_TRACE(bits);
    // 3 x 2 pixels: rows of 9 (padded to 12) or 12 bytes; bottom row first.
    const std::size_t row = bits == 24 ? 12 : 12;
    // Bytes of real pixels in a row: 9 at 24 bits, 12 at 32. The padding is neither filled nor
    // compared.
    const std::size_t used = 3 * bits / 8;
    std::vector<BYTE> frame = Dib(3, 2, bits, 2 * row);
    for (std::size_t i = 0; i < used; ++i) {
      // The pixels begin at byte 40, right after the header. The two rows get separate ranges,
      // from 100 and from 200, so swapped rows cannot pass.
      frame[40 + i] = static_cast<BYTE>(100 + i);       // bottom row
      frame[40 + row + i] = static_cast<BYTE>(200 + i);  // top row
    }
    m_script.frame = frame;
    m_script.reportedSize = -1;
    std::unique_ptr<CImageBuffer> image = player->GetCurrentImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetWidth(), 3);
    EXPECT_EQ(image->GetHeight(), 2);
    EXPECT_EQ(image->GetBitsPerPixel(), bits);
    BYTE* pixels = nullptr;
    ASSERT_EQ(image->LockBits(&pixels), S_OK);
    for (std::size_t i = 0; i < used; ++i) {
      EXPECT_EQ(pixels[i], 200 + i);
      // The second row is found by the image's own pitch, so the test assumes no row width for the
      // result.
      EXPECT_EQ(pixels[image->GetPitch() + static_cast<std::int64_t>(i)], 100 + i);
    }
    image->UnlockBits();
  }
}

TEST_F(HaldorVideoPlayerFake, AStopPostsTheStartAndALateCallbackFindsNoPlayer) {
  CFakeClass fake(false);
  CTestVideoItem item("/videos/clip.avi", 0, 0, 4000);
  auto player = MakePlayer(item);
  ASSERT_TRUE(player->Open());
  m_notices.Clear();
  player->Stop(FALSE);
  EXPECT_EQ(player->GetState(), 2);
  ASSERT_TRUE(PumpUntil([&] { return m_notices.Has(0, 40); }));
  // This second reference keeps the callback object alive past the player's end, as a framework
  // that calls late would.
  CComPtr<IWyvPlayerCallback> kept = m_script.callback;
  player.reset();
  // The player's last notice is its own stop.
  PumpUntil([] { return false; }, 50);
  EXPECT_TRUE(m_notices.Has(0, 40));
  m_notices.Clear();
  // With its player gone the callback still answers S_OK, but it must not post to the window.
  EXPECT_EQ(kept->OnPosition(1000, 0), S_OK);
  EXPECT_EQ(kept->OnEndOfPlay(), S_OK);
  // The condition is never true, so this pumps for the full 50 ms and gives a stray notice time to
  // arrive before the count.
  PumpUntil([] { return false; }, 50);
  EXPECT_EQ(m_notices.Count(), 0u);
}

}  // namespace
