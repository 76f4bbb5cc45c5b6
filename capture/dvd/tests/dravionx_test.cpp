/*
 * Checks CDravionX, the window around a DVD control, first over a scripted control and last over
 * the registered one with a test disc. The scripted control records the id, types and values of
 * what it is asked and gives back preset answers, so a test clears its calls, uses the wrapper and
 * reads what arrived. Events run the other way, from Raise on the control over to the UI thread
 * and into a RecordingSink, so the event loop has to be pumped before the sink is examined. Each
 * test destroys the wrapper's window before the parent window that holds it.
 */
#include "capture/dvd/dravionx.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <QMouseEvent>
#include <QThread>
#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "capture/dvd/tests/scripted_dravionx.h"
#include "components/dvd/tests/dvd_test_disc.h"
#include "platform/com/bstr.h"
#include "platform/com/server.h"
#include "platform/ui/window/messages.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"

namespace {

// Adds one entry to each of three parallel lists per event, so the same index in all three
// describes the same event. The lists have no lock: they rely on events arriving on the UI thread,
// which is also the thread that reads them.
class RecordingSink : public IDravionXEvents {
 public:
  void OnControlEvent(int id, const std::vector<CComVariant>& args) override {
    ids.push_back(id);
    // Only the first argument is kept, read as a long: a time event raised with 12 and 30 leaves
    // 12. An event without arguments records 0, which keeps the lists equally long.
    values.push_back(args.empty() ? 0 : args[0].lVal);
    // The application object lives on the UI thread, so comparing with its thread tells whether
    // the event was handed over or ran on the raising thread.
    onUiThread.push_back(QThread::currentThread() == QCoreApplication::instance()->thread());
  }
  std::vector<int> ids;
  std::vector<long> values;
  std::vector<bool> onUiThread;
};

// One wrapper and one control serve the table and the checks after it. Answers set along the way
// stay in force, so the CheckSource answer set for SetSourcePath is also the one GetDiscType gets
// at the end.
TEST(DravionXWrapperCalls, EachOperationIsOneCallWithItsIdAndTypes) {
  CWindow parent;
  ASSERT_TRUE(parent.Create(nullptr, WS_POPUP, RECT{0, 0, 320, 240}));
  CComPtr<ScriptedControl> control = ScriptedControl::Make();
  CDravionX wrapper;
  ASSERT_TRUE(wrapper.Create(control, "DvdPlayBack", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, RECT{0, 0, 320, 240},
                             &parent, 20));
  // 20 is the last argument given to Create.
  EXPECT_EQ(wrapper.GetControlId(), 20u);
  // One row of the table: the wrapper method to run, the id it must arrive under and the variant
  // types of its arguments in order. An empty type list demands a call with no arguments at all.
  struct Case {
    const char* name;
    std::function<void(CDravionX&)> call;
    int id;
    std::vector<VARTYPE> types;
  };
  // The ids are plain numbers rather than kDx constants, so the table does not follow a change to
  // those constants. The types matter as much as the ids: the TRUE of GetTitleCount and
  // EnablePlayer has to arrive as VT_BOOL, not as a 32-bit integer.
  const std::vector<Case> cases = {
      {"PreviousChapter", [](CDravionX& w) { w.PreviousChapter(); }, 5, {}},
      {"NextChapter", [](CDravionX& w) { w.NextChapter(); }, 6, {}},
      {"Stop", [](CDravionX& w) { w.Stop(); }, 7, {}},
      {"Eject", [](CDravionX& w) { w.Eject(); }, 8, {}},
      {"ToggleMute", [](CDravionX& w) { w.ToggleMute(); }, 9, {}},
      {"Play", [](CDravionX& w) { w.Play(); }, 10, {}},
      {"PlayChapter", [](CDravionX& w) { w.PlayChapter(3); }, 11, {VT_I4}},
      {"PlayAtTime", [](CDravionX& w) { w.PlayAtTime(15); }, 13, {VT_I4}},
      {"OpenDisc", [](CDravionX& w) { w.OpenDisc(); }, 15, {}},
      {"Pause", [](CDravionX& w) { w.Pause(); }, 17, {}},
      {"GetVolume", [](CDravionX& w) { w.GetVolume(); }, 22, {}},
      {"SetVolume", [](CDravionX& w) { w.SetVolume(8); }, 23, {VT_I4}},
      {"GetSourcePath", [](CDravionX& w) { w.GetSourcePath(); }, 30, {}},
      {"GetResumeMode", [](CDravionX& w) { w.GetResumeMode(); }, 42, {}},
      {"SetResumeMode", [](CDravionX& w) { w.SetResumeMode(1); }, 43, {VT_I4}},
      {"SaveSnapshot", [](CDravionX& w) { w.SaveSnapshot("/tmp"); }, 49, {VT_BSTR}},
      {"SelectAudioStream", [](CDravionX& w) { w.SelectAudioStream(1); }, 57, {VT_I4}},
      {"SelectSubtitleStream", [](CDravionX& w) { w.SelectSubtitleStream(-1); }, 58, {VT_I4}},
      {"SelectAngle", [](CDravionX& w) { w.SelectAngle(1); }, 60, {VT_I4}},
      {"PlayTitle", [](CDravionX& w) { w.PlayTitle(2); }, 63, {VT_I4}},
      {"ShowMenu", [](CDravionX& w) { w.ShowMenu(2); }, 65, {VT_I4}},
      {"GetStatus", [](CDravionX& w) { w.GetStatus(3); }, 81, {VT_I4}},
      {"GetAudioLanguageCount", [](CDravionX& w) { w.GetAudioLanguageCount(); }, 82, {}},
      {"GetAudioLanguageName", [](CDravionX& w) { w.GetAudioLanguageName(0); }, 83, {VT_I4}},
      {"GetSubtitleLanguageCount", [](CDravionX& w) { w.GetSubtitleLanguageCount(); }, 84, {}},
      {"GetSubtitleLanguageName", [](CDravionX& w) { w.GetSubtitleLanguageName(0); }, 85, {VT_I4}},
      {"GetDriveCount", [](CDravionX& w) { w.GetDriveCount(); }, 86, {}},
      {"GetDriveName", [](CDravionX& w) { w.GetDriveName(0); }, 87, {VT_I4}},
      {"MenuUp", [](CDravionX& w) { w.MenuUp(); }, 94, {}},
      {"MenuDown", [](CDravionX& w) { w.MenuDown(); }, 95, {}},
      {"MenuLeft", [](CDravionX& w) { w.MenuLeft(); }, 96, {}},
      {"MenuRight", [](CDravionX& w) { w.MenuRight(); }, 97, {}},
      {"CallControl102", [](CDravionX& w) { w.CallControl102(1, 2); }, 102, {VT_I4, VT_I4}},
      {"MenuSelect", [](CDravionX& w) { w.MenuSelect(); }, 103, {}},
      {"GetSnapshotFileName", [](CDravionX& w) { w.GetSnapshotFileName(); }, 109, {}},
      {"SetPlaySpeed", [](CDravionX& w) { w.SetPlaySpeed(-2000); }, 111, {VT_I4}},
      {"CheckSource", [](CDravionX& w) { w.CheckSource("E:"); }, 112, {VT_BSTR}},
      {"SetAudioEnvironment", [](CDravionX& w) { w.SetAudioEnvironment(2); }, 117, {VT_I4}},
      {"GetSubtitleStreamCount", [](CDravionX& w) { w.GetSubtitleStreamCount(); }, 119, {}},
      {"GetSubtitleStreamName", [](CDravionX& w) { w.GetSubtitleStreamName(1); }, 120, {VT_I4}},
      {"GetAudioStreamCount", [](CDravionX& w) { w.GetAudioStreamCount(); }, 121, {}},
      {"GetAudioStreamName", [](CDravionX& w) { w.GetAudioStreamName(0); }, 122, {VT_I4}},
      {"GetAngleCount", [](CDravionX& w) { w.GetAngleCount(); }, 123, {}},
      {"GetAngleName", [](CDravionX& w) { w.GetAngleName(-1); }, 124, {VT_I4}},
      {"GetChapterCount", [](CDravionX& w) { w.GetChapterCount(); }, 125, {}},
      {"GetTitleCount", [](CDravionX& w) { w.GetTitleCount(TRUE); }, 127, {VT_BOOL}},
      {"GetMenuAvailability", [](CDravionX& w) { w.GetMenuAvailability(); }, 131, {}},
      {"SetRepeatMode", [](CDravionX& w) { w.SetRepeatMode(2); }, 132, {VT_I4}},
      {"EnablePlayer", [](CDravionX& w) { w.EnablePlayer(TRUE); }, 136, {VT_BOOL}},
      {"GetTitleChapterCount", [](CDravionX& w) { w.GetTitleChapterCount(1); }, 178, {VT_I4}},
  };
  for (const auto& c : cases) {
    // Without this the calls of earlier rows would pile up and calls[0] would still be the first
    // row's.
    control->calls.clear();
    c.call(wrapper);
    // Exactly one call also rules out a method that asks the control something extra. It is an
    // ASSERT because the next lines read calls[0].
    ASSERT_EQ(control->calls.size(), 1u) << c.name;
    EXPECT_EQ(control->calls[0].id, c.id) << c.name;
    EXPECT_EQ(control->calls[0].types, c.types) << c.name;
  }
  // Argument values pass unchanged.
  control->calls.clear();
  // A negative speed shows that the sign survives the trip through the variant.
  wrapper.SetPlaySpeed(-2000);
  EXPECT_EQ(control->calls[0].args[0].lVal, -2000);
  control->calls.clear();
  wrapper.CheckSource("E:");
  EXPECT_EQ(BstrToUtf8(control->calls[0].args[0].bstrVal), "E:");
  // A VARIANT_BOOL result becomes 1 or 0; strings come back as they were.
  control->answers[kDxOpenDisc] = CComVariant(true);
  // A true VARIANT_BOOL is stored as -1, so passing the raw value on would give -1 here instead of
  // 1.
  EXPECT_EQ(wrapper.OpenDisc(), 1);
  control->answers[kDxGetAudioStreamName] = CComVariant("English (AC3 2ch)");
  EXPECT_EQ(wrapper.GetAudioStreamName(0), "English (AC3 2ch)");
  control->answers[kDxGetStatus] = CComVariant(-1);
  // Unlike the boolean above, an integer answer of -1 has to stay -1.
  EXPECT_EQ(wrapper.GetStatus(3), -1);
  // The source kind is taken after each SetSourcePath: CheckSource("").
  control->calls.clear();
  control->answers[kDxCheckSource] = CComVariant(1);
  wrapper.SetSourcePath("E:");
  // The first call sets the path, the second asks for the kind. The answer 1 to that second call
  // is what GetSourceKind gives below.
  ASSERT_EQ(control->calls.size(), 2u);
  EXPECT_EQ(control->calls[1].id, kDxCheckSource);
  EXPECT_EQ(BstrToUtf8(control->calls[1].args[0].bstrVal), "");
  EXPECT_EQ(wrapper.GetSourceKind(), 1);
  // The drive list asks through the same calls.
  EXPECT_EQ(wrapper.GetDiscType("E:"), 1);
  wrapper.DestroyWindow();
  parent.DestroyWindow();
}

// The scripted control refuses a single id, failId, with the HRESULT in failWith; other ids keep
// working, which shows that one failure does not disable the wrapper.
TEST(DravionXWrapperCalls, AFailedCallThrowsWithItsId) {
  CWindow parent;
  ASSERT_TRUE(parent.Create(nullptr, WS_POPUP, RECT{0, 0, 320, 240}));
  CComPtr<ScriptedControl> control = ScriptedControl::Make();
  CDravionX wrapper;
  ASSERT_TRUE(wrapper.Create(control, "DvdPlayBack", WS_CHILD | WS_VISIBLE, RECT{0, 0, 320, 240}, &parent, 20));
  control->failId = kDxPlayTitle;
  control->failWith = DISP_E_TYPEMISMATCH;
  try {
    wrapper.PlayTitle(1);
    // Reached only when PlayTitle returns normally. Without this line a wrapper that swallowed the
    // error would pass the test.
    FAIL() << "no exception";
  } catch (const EDispatchError& e) {
    // The exception carries both the id that failed and the control's own HRESULT, so a handler
    // can tell which operation failed and why.
    EXPECT_EQ(e.DispId(), kDxPlayTitle);
    EXPECT_EQ(e.Result(), DISP_E_TYPEMISMATCH);
  }
  // Other calls still go through.
  EXPECT_NO_THROW(wrapper.Play());
  // Without a control every call throws.
  CDravionX empty;
  // This wrapper was never created, so it holds no control; the call has to end in the exception
  // rather than return as if it had worked.
  EXPECT_THROW(empty.Play(), EDispatchError);
  wrapper.DestroyWindow();
  parent.DestroyWindow();
}

// Raises events on a plain std::thread and expects them at the sink on the UI thread, in the order
// raised and with none lost.
TEST(DravionXWrapperCalls, EventsFromOtherThreadsReachTheSinkOnTheUiThread) {
  CWindow parent;
  ASSERT_TRUE(parent.Create(nullptr, WS_POPUP, RECT{0, 0, 320, 240}));
  CComPtr<ScriptedControl> control = ScriptedControl::Make();
  CDravionX wrapper;
  ASSERT_TRUE(wrapper.Create(control, "DvdPlayBack", WS_CHILD | WS_VISIBLE, RECT{0, 0, 320, 240}, &parent, 20));
  RecordingSink sink;
  wrapper.SetEventSink(&sink);
  std::thread player([&] {
    control->Raise(kDxEventChapter, {CComVariant(2)});
    control->Raise(kDxEventTime, {CComVariant(12), CComVariant(30)});
    control->Raise(kDxEventVolume, {CComVariant(8)});
  });
  // After the join the three events are raised but not yet delivered, because the UI thread was
  // blocked here. Delivery happens while PumpUntil runs the loop, up to its limit of 10000.
  player.join();
  ASSERT_TRUE(PumpUntil([&] { return sink.ids.size() == 3; }, 10000));
  EXPECT_EQ(sink.ids, (std::vector<int>{kDxEventChapter, kDxEventTime, kDxEventVolume}));
  // The time event carried 12 and 30; the sink keeps the 12.
  EXPECT_EQ(sink.values, (std::vector<long>{2, 12, 8}));
  EXPECT_EQ(sink.onUiThread, (std::vector<bool>{true, true, true}));
  // A new picture is fetched with the events.
  control->shown.width = 4;
  control->shown.height = 2;
  control->shown.serial = 1;
  // Four bytes per pixel: 4 x 2 pixels need 32 bytes. The buffer has to agree with the width and
  // height set above.
  control->shown.bgra.assign(4 * 2 * 4, 0x80);
  control->Raise(kDxEventPlayState, {CComVariant(0)});
  ASSERT_TRUE(PumpUntil([&] { return sink.ids.size() == 4; }, 10000));
  // After the window is gone the control's waker posts nothing.
  wrapper.DestroyWindow();
  // The sink is still set and the control still alive, so only the destroyed window can keep this
  // event from arriving.
  control->Raise(kDxEventPlayState, {CComVariant(4)});
  // Gives a wrongly posted event the chance to arrive; without pumping, the count would stay at 4
  // in either case.
  PumpPending();
  EXPECT_EQ(sink.ids.size(), 4u);
  parent.DestroyWindow();
}

// A mouse button event through Qt to the widget at a point of it.
void SendMouse(QWidget* widget, QEvent::Type type, QPoint at) {
  // Qt reports the buttons held after the event, so a press includes the left button and its
  // release no longer does. A move is sent with nothing held, which makes it a hover and not a
  // drag.
  const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
  // The button that caused the event; a move is caused by none.
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), button, held, Qt::NoModifier);
  // sendEvent returns only after the widget has handled the event, so callers can check the effect
  // at once, and the event may live on the stack.
  QCoreApplication::sendEvent(widget, &event);
}

// The wide limits allow for colours blended when the picture is scaled. Pure yellow (255, 255, 0)
// passes, while white fails on its blue part.
bool IsYellowAt(const QImage& image, int x, int y) {
  const QColor c = image.pixelColor(x, y);
  return c.red() > 150 && c.green() > 150 && c.blue() < 100;
}

// The mouse reaches the control in the picture's own pixels, which the
// window stretches over its client area: a move highlights, a click runs.
TEST(DravionXWrapperCalls, TheMouseReachesTheControlInThePicturesPixels) {
  CWindow parent;
  ASSERT_TRUE(parent.Create(nullptr, WS_POPUP, RECT{0, 0, 360, 288}));
  CComPtr<ScriptedControl> control = ScriptedControl::Make();
  CDravionX wrapper;
  ASSERT_TRUE(wrapper.Create(control, "DvdPlayBack", WS_CHILD | WS_VISIBLE, RECT{0, 0, 360, 288}, &parent, 20));
  RecordingSink sink;
  wrapper.SetEventSink(&sink);
  // Before any picture nothing is passed on.
  SendMouse(wrapper.GetWidget(), QEvent::MouseButtonPress, QPoint(100, 165));
  // With no picture yet there is no size to convert the point to, so the press leaves no trace at
  // the control.
  EXPECT_TRUE(control->pointer.empty());
  // Twice the client area of 360 x 288 in both directions, so a window point doubles on its way to
  // the control.
  control->shown.width = 720;
  control->shown.height = 576;
  control->shown.serial = 1;
  control->shown.bgra.assign(720 * 576 * 4, 0x40);
  control->Raise(kDxEventPlayState, {CComVariant(0)});
  // The wrapper takes up the picture along with an event, so the mouse has to wait for this one.
  // The sink is searched for the id instead of counted, since the earlier press may have left an
  // event of its own.
  ASSERT_TRUE(PumpUntil(
      [&] { return std::find(sink.ids.begin(), sink.ids.end(), static_cast<int>(kDxEventPlayState)) != sink.ids.end(); },
      10000));
  SendMouse(wrapper.GetWidget(), QEvent::MouseMove, QPoint(100, 165));
  SendMouse(wrapper.GetWidget(), QEvent::MouseButtonPress, QPoint(50, 65));
  ASSERT_EQ(control->pointer.size(), 2u);
  // 100 * 720 / 360 = 200 and 165 * 576 / 288 = 330; the press at (50, 65) becomes (100, 130) in
  // the same way.
  EXPECT_EQ(control->pointer[0].x, 200);
  EXPECT_EQ(control->pointer[0].y, 330);
  EXPECT_FALSE(control->pointer[0].activate);
  EXPECT_EQ(control->pointer[1].x, 100);
  EXPECT_EQ(control->pointer[1].y, 130);
  EXPECT_TRUE(control->pointer[1].activate);
  // The click is still the activity event of the picture.
  EXPECT_NE(std::find(sink.ids.begin(), sink.ids.end(), static_cast<int>(kDxEventActivity)), sink.ids.end());
  wrapper.DestroyWindow();
  parent.DestroyWindow();
}

TEST(DravionXWrapperOnTheControl, PlaysTheTestDiscAndListsItsDrive) {
  const auto& disc = corvala::testing::TestDvdDisc();
  // Skips where the disc image could not be made, before any drives are set that would have to be
  // taken back.
  if (!disc.Made()) GTEST_SKIP() << disc.why;
  RegisterDravionXClass();
  // The first function lists the drive names, the second turns a name into the image behind it:
  // "E:" gives the test disc's file, any other name an empty string.
  SetDravionXDrives({[] { return std::vector<std::string>{"Default", "E:"}; },
                     [&](const std::string& name) { return name == "E:" ? disc.iso.string() : std::string(); },
                     {}});
  CWindow parent;
  ASSERT_TRUE(parent.Create(nullptr, WS_POPUP, RECT{0, 0, 360, 288}));
  CDravionX wrapper;
  ASSERT_TRUE(wrapper.Create("DvdPlayBack", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, RECT{0, 0, 360, 288}, &parent,
                             20));
  RecordingSink sink;
  wrapper.SetEventSink(&sink);
  wrapper.EnablePlayer(TRUE);
  // The DVD drive list is built from the control's drives.
  CDVDDriveList drives([](const std::string&) { return std::string("CORVALA_TEST"); });
  drives.SetPlayer(&wrapper);
  // Of the two names the control offers, "Default" is left out and only "E:" counts.
  EXPECT_EQ(drives.Refresh(), 1);
  ASSERT_EQ(drives.Entries().size(), 1u);
  EXPECT_EQ(drives.Entries()[0].name, "E:");
  // The entry's text is the name, a backslash and the volume label returned by the function given
  // to the list.
  EXPECT_EQ(drives.Entries()[0].text, "E:\\CORVALA_TEST");

  wrapper.SetSourcePath("E:");
  EXPECT_EQ(wrapper.GetSourceKind(), 0);
  EXPECT_EQ(wrapper.GetSourcePath(), "E:");
  // The path has to be set before this, and the title count is read only once the disc is open.
  wrapper.OpenDisc();
  EXPECT_EQ(wrapper.GetTitleCount(TRUE), 3);
  wrapper.Play();
  // Play returns before the menu is up, so the status is asked again and again while the loop
  // runs.
  EXPECT_TRUE(PumpUntil([&] { return wrapper.GetStatus(kDxStatusMenu) > 0; }, 20000));
  // The window paints the menu (a still: no event follows its pictures)
  // with its first button highlighted, at half size.
  EXPECT_TRUE(PumpUntil([&] { return IsYellowAt(wrapper.GetWidget()->grab().toImage(), 100, 65); }, 20000));
  // A click on the second button (title 2) runs it.
  SendMouse(wrapper.GetWidget(), QEvent::MouseButtonPress, QPoint(100, 165));
  // In the scripted test the press alone already activates; the release completes the pair as a
  // real mouse would.
  SendMouse(wrapper.GetWidget(), QEvent::MouseButtonRelease, QPoint(100, 165));
  EXPECT_TRUE(PumpUntil([&] { return wrapper.GetStatus(kDxStatusTitle) == 2; }, 20000));
  wrapper.PlayTitle(1);
  EXPECT_TRUE(PumpUntil(
      [&] { return std::find(sink.ids.begin(), sink.ids.end(), static_cast<int>(kDxEventChapter)) != sink.ids.end(); },
      20000));
  EXPECT_EQ(wrapper.GetChapterCount(), 3);
  // An operation the control refuses ends in the exception.
  EXPECT_THROW(wrapper.InvokeOther(4242, {}), EDispatchError);
  wrapper.Stop();
  // Read without pumping: the control must already report itself stopped when Stop returns.
  EXPECT_EQ(wrapper.GetStatus(kDxStatusPlayState), kDxStopped);
  wrapper.DestroyWindow();
  parent.DestroyWindow();
  // The drives are set through a free function and would outlive this wrapper, so the empty set
  // takes the test's "E:" away again.
  SetDravionXDrives({});
}

}  // namespace
