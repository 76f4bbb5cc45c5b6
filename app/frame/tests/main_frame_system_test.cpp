// The frame's system events, offscreen on the default skin with fake panes
// and the table burn services: the messages injected through the frame's
// own hub of system events, as the desktop's sources send them (device
// changes in and out of the Capture module and in a disc task with and
// without a burn, the suspend query while busy and not, the end of the
// session while the camcorder records, session changes by module, display
// depth, media keys by module), the timers they arm, and the busy flag
// reaching the hub.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <functional>

#include "app/app_version.h"
#include "app/frame/main_frame.h"
#include "app/frame/main_menu.h"
#include "app/frame/module_container.h"
#include "app/frame/tests/frame_hook_fakes.h"
#include "browser/collection/tests/collection_test_host.h"
#include "browser/dialogs/hibernation_warning_dlg.h"
#include "browser/dialogs/task_dialogs.h"
#include "burning/table_burn_services.h"
#include "platform/session/system_events.h"
#include "testing/ui/modal_driver.h"
#include "platform/ui/window/window_qt.h"

namespace {

using frame_test::CountingWindow;
using frame_test::HookFactory;
using frame_test::ScriptedMessageBoxes;

constexpr DWORD kDriveE = 1u << 4;

class MainFrameSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame_test::UseDefaultSkin();
    host.collectionHost = &collection;
    host.collectionPages = &pages;
    frame = std::make_unique<CMainFrame>("main_tervel", host, factory);
    ASSERT_TRUE(frame->CreateFrame(RECT{40, 40, 840, 640}, WS_POPUP | WS_CLIPCHILDREN));
    events = frame->GetSystemEvents();
    ASSERT_NE(events, nullptr);
  }
  void TearDown() override {
    frame.reset();
    PumpPending();
  }
  void Command(UINT id) { frame->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0); }
  // A disc task with the collection container and its task panel.
  void StartDiscTask(int type) {
    host.projectType = type;
    collection.context.type = type;
    host.burnServices = &burn;
    frame->BeginTaskMode();
    ASSERT_NE(frame->GetCollectionContainer(), nullptr);
    ASSERT_NE(frame->GetCollectionContainer()->GetTaskPanel(), nullptr);
  }
  // The answer of the power warning: its 20-second expiry at once, or a
  // button.
  INT_PTR AnswerPowerWarning(UINT button, std::string* text) {
    INT_PTR automatic = -1;
    ModalDriver<QDialog> driver([&](QDialog& dialog) {
      auto* warning = dynamic_cast<CHibernationWarningDlg*>(WindowFromWidget(&dialog));
      ASSERT_NE(warning, nullptr);
      *text = warning->GetMessage();
      automatic = warning->GetAutomaticAnswer();
      if (button == 0) {
        warning->SendMessage(WM_TIMER, kHibernationTimer, 0);
      } else {
        warning->EndDialog(static_cast<int>(button));
      }
    });
    result = events->QuerySuspend();
    EXPECT_TRUE(driver.Acted());
    return automatic;
  }

  CFrameHostState host;
  collection_test::FakeHost collection;
  frame_test::CountingPages pages;
  HookFactory factory;
  CTableBurnServices burn;
  std::unique_ptr<CMainFrame> frame;
  CSystemEvents* events = nullptr;
  LRESULT result = 0;
};

TEST_F(MainFrameSystemTest, TheFrameReceivesItsEventsWhileItsWindowExists) {
  EXPECT_EQ(events->GetReceiver() != nullptr, true);
  EXPECT_TRUE(events->IsSessionNotificationRegistered());
  // The busy flag reaches the hub (which holds the inhibitor meanwhile).
  frame->OnBusyChanged(true);
  EXPECT_TRUE(events->IsBusy());
  frame->OnBusyChanged(false);
  EXPECT_FALSE(events->IsBusy());
  frame->DestroyWindow();
  EXPECT_EQ(frame->GetSystemEvents(), nullptr);
}

TEST_F(MainFrameSystemTest, DeviceChangesArmTheDeviceTreeInCaptureAndFlagOtherwise) {
  // Outside the Capture module: the flags; the Data tree's drives follow
  // after its timer once the Data module exists.
  host.currentModule = kModulePhoto;
  EXPECT_EQ(events->Inject(WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0), TRUE);
  EXPECT_TRUE(frame->GetDeviceChangeFlag());
  EXPECT_TRUE(host.driveChanged);
  EXPECT_EQ(factory.driveListRebuilds, 0);
  Command(ID_MODULE_DATA);
  EXPECT_EQ(events->InjectVolumeChange(DBT_DEVICEARRIVAL, kDriveE, 0), TRUE);
  frame->SendMessage(WM_TIMER, kDriveListTimer, 0);
  EXPECT_EQ(factory.driveListRebuilds, 1);

  // In the Capture module the device tree is rebuilt once by timer 1000.
  frame->SetDeviceChangeFlag(FALSE);
  Command(ID_MODULE_CAPTURE);
  EXPECT_EQ(events->InjectVolumeChange(DBT_DEVICEREMOVECOMPLETE, kDriveE, 0), TRUE);
  EXPECT_FALSE(frame->GetDeviceChangeFlag());
  frame->SendMessage(WM_TIMER, kDeviceTreeTimer, 0);
  frame->SendMessage(WM_TIMER, kTunerChannelTimer, 0);
  EXPECT_EQ(factory.devices.calls, (std::vector<std::string>{"device tree", "tuner channel"}));
}

TEST_F(MainFrameSystemTest, ADiscRemovedInADataTaskReachesThePanelOnlyWithoutABurn) {
  StartDiscTask(35);
  CountingWindow target(WM_DISC_CHANGED);
  ASSERT_TRUE(target.Create(nullptr, WS_POPUP, RECT{0, 0, 10, 10}));
  frame->SetDiscChangeTarget(target.GetSafeHwnd());
  struct Case {
    const char* name;
    bool burning;
    WPARAM event;
    WORD flags;
    int panel;
    int target;
  };
  const Case cases[] = {
      {"removed", false, DBT_DEVICEREMOVECOMPLETE, DBTF_MEDIA, 1, 0},
      {"removed while burning", true, DBT_DEVICEREMOVECOMPLETE, DBTF_MEDIA, 0, 0},
      {"arrived", false, DBT_DEVICEARRIVAL, DBTF_MEDIA, 1, 1},
      {"arrived while burning", true, DBT_DEVICEARRIVAL, DBTF_MEDIA, 0, 1},
      {"a volume, no disc", false, DBT_DEVICEARRIVAL, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pages.discChanges = 0;
    target.count = 0;
    host.driveChanged = false;
    burn.SetBurning(c.burning);
    EXPECT_EQ(events->InjectVolumeChange(c.event, kDriveE, c.flags), TRUE);
    PumpPending();
    EXPECT_EQ(pages.discChanges, c.panel);
    EXPECT_EQ(target.count, c.target);
    // The frame took the drive change itself.
    EXPECT_FALSE(host.driveChanged);
  }
  // Other device nodes leave the discs alone.
  pages.discChanges = 0;
  EXPECT_EQ(events->Inject(WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0), TRUE);
  EXPECT_EQ(pages.discChanges, 0);

  // The bootable task: its dialog hears of a removal too, and the panel
  // without a burn.
  frame->EndTaskMode();
  StartDiscTask(197);
  pages.discChanges = 0;
  target.count = 0;
  burn.SetBurning(false);
  events->InjectVolumeChange(DBT_DEVICEREMOVECOMPLETE, kDriveE, DBTF_MEDIA);
  PumpPending();
  EXPECT_EQ(pages.discChanges, 1);
  EXPECT_EQ(target.count, 1);
  // It hears of every device change, a disc or not.
  target.count = 0;
  events->Inject(WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
  events->InjectVolumeChange(DBT_DEVICEARRIVAL, kDriveE, 0);
  PumpPending();
  EXPECT_EQ(target.count, 2);

  // Outside disc tasks, or without burn services, the flag stays for the
  // panel's next refresh.
  frame->EndTaskMode();
  StartDiscTask(64);
  events->InjectVolumeChange(DBT_DEVICEARRIVAL, kDriveE, DBTF_MEDIA);
  EXPECT_TRUE(host.driveChanged);
  frame->SetDiscChangeTarget(nullptr);
}

TEST_F(MainFrameSystemTest, ASuspendQueryWhileBusyIsDeniedWhenNobodyAnswers) {
  host.busy = true;
  std::string text;
  // Unanswered: the warning denies by itself.
  EXPECT_EQ(AnswerPowerWarning(0, &text), IDCANCEL);
  EXPECT_EQ(result, BROADCAST_QUERY_DENY);
  EXPECT_EQ(text, "Tervel RodEdu Reriro is burning a disc or playing video! Are you sure you want to perform this "
                  "operation?");
  // The user may still allow it; the program stays.
  AnswerPowerWarning(IDOK, &text);
  EXPECT_EQ(result, TRUE);
  PumpPending();
  EXPECT_NE(frame->GetSafeHwnd(), nullptr);
  // Every other power event is simply acknowledged.
  EXPECT_EQ(events->Inject(WM_POWERBROADCAST, PBT_APMSUSPEND, 0), TRUE);
  EXPECT_EQ(events->Inject(WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, 0), TRUE);
}

TEST_F(MainFrameSystemTest, ASuspendQueryWhenIdleSaysTheProgramClosesAndOkClosesIt) {
  std::string text;
  AnswerPowerWarning(IDCANCEL, &text);
  EXPECT_EQ(result, BROADCAST_QUERY_DENY);
  EXPECT_EQ(text, "Tervel RodEdu Reriro will be closed");
  EXPECT_NE(frame->GetSafeHwnd(), nullptr);
  // Unanswered, it approves and the frame closes.
  EXPECT_EQ(AnswerPowerWarning(0, &text), IDOK);
  EXPECT_EQ(result, TRUE);
  ASSERT_TRUE(PumpUntil([&] { return frame->GetSafeHwnd() == nullptr; }));
  EXPECT_EQ(host.closings, 1);
}

TEST_F(MainFrameSystemTest, EndingTheSessionAsksInCaptureAndWhileBusy) {
  ScriptedMessageBoxes boxes;
  Command(ID_MODULE_CAPTURE);
  factory.devices.recording = true;
  boxes.answers = {IDCANCEL};
  EXPECT_EQ(events->QueryEndSession(), FALSE);
  EXPECT_EQ(boxes.shown, std::vector<std::string>{"If you change to another mode the recording will be stopped"});
  EXPECT_TRUE(factory.devices.calls.empty());
  // OK: the devices stop (the TV tuner too, with TV support) and, while a
  // disc is written, the busy question decides.
  boxes.shown.clear();
  host.busy = true;
  boxes.answers = {IDOK, IDNO};
  EXPECT_EQ(events->QueryEndSession(), FALSE);
  EXPECT_EQ(factory.devices.calls, std::vector<std::string>{"stop tv"});
  ASSERT_EQ(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[1], "Tervel RodEdu Reriro is burning a disc or playing video! Are you sure you want to "
                            "perform this operation?");
  factory.devices.recording = false;
  boxes.answers = {IDYES};
  EXPECT_EQ(events->QueryEndSession(), TRUE);
  host.busy = false;
  host.currentModule = kModulePhoto;
  boxes.shown.clear();
  EXPECT_EQ(events->QueryEndSession(), TRUE);
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(MainFrameSystemTest, SessionChangesStopThePlayersOfTheModule) {
  // Music: the audio bar.
  host.currentModule = kModuleMusic;
  EXPECT_EQ(events->Inject(WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, 1), 0);
  EXPECT_EQ(factory.media.calls, std::vector<std::string>{"stop audio"});
  // Capture: the devices.
  Command(ID_MODULE_CAPTURE);
  host.tvSupport = false;
  events->Inject(WM_WTSSESSION_CHANGE, WTS_CONSOLE_DISCONNECT, 1);
  EXPECT_EQ(factory.devices.calls, std::vector<std::string>{"stop"});
  // Video: a modal window over the frame ends with 0.
  host.currentModule = kModuleVideo;
  CDialogBase dialog(100, "Modal", SIZE{120, 80});
  INT_PTR answer = -1;
  ModalDriver<QDialog> driver([&](QDialog&) { events->Inject(WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, 1); });
  answer = dialog.DoModal(frame.get());
  EXPECT_TRUE(driver.Acted());
  EXPECT_EQ(answer, 0);
}

TEST_F(MainFrameSystemTest, MediaKeysGoByModule) {
  const LPARAM play = MakeAppCommandLParam(APPCOMMAND_MEDIA_PLAY_PAUSE, FAPPCOMMAND_KEY, 0);
  // Music: the audio bar.
  host.currentModule = kModuleMusic;
  EXPECT_EQ(events->Inject(WM_APPCOMMAND, 0, play), 0);
  EXPECT_EQ(factory.media.calls, std::vector<std::string>{"audio key 14"});
  // Document, Data, Internet: nobody before the Capture module's windows
  // exist, nobody while none of them is visible, then the visible one.
  for (int module : {kModuleDocument, kModuleData, kModuleInternet}) {
    host.currentModule = module;
    events->Inject(WM_APPCOMMAND, 0, play);
  }
  EXPECT_TRUE(factory.devices.calls.empty());
  Command(ID_MODULE_CAPTURE);
  for (int module : {kModuleDocument, kModuleData, kModuleInternet}) {
    host.currentModule = module;
    events->Inject(WM_APPCOMMAND, 0, play);
  }
  EXPECT_TRUE(factory.devices.calls.empty());
  factory.devices.visibleWindow = true;
  host.currentModule = kModuleData;
  events->Inject(WM_APPCOMMAND, 0, play);
  EXPECT_EQ(factory.devices.calls, std::vector<std::string>{"device key 14"});
  // Photo and Video: the single page (the preview or the picture editor).
  host.currentModule = kModulePhoto;
  auto page = std::make_unique<CountingWindow>(WM_APPCOMMAND);
  CountingWindow* shown = page.get();
  ASSERT_NE(frame->ShowSinglePage(std::move(page)), nullptr);
  events->Inject(WM_APPCOMMAND, 0, play);
  host.currentModule = kModuleVideo;
  events->Inject(WM_APPCOMMAND, 0, play);
  EXPECT_EQ(shown->count, 2);
  EXPECT_EQ(factory.media.calls.size(), 1u);
}

TEST_F(MainFrameSystemTest, OnActivationTheVisibleMediaPaneLooksAtItsFilesAgain) {
  frame->ShowWindow(SW_SHOW);
  // After the deferred start, which shows its own module.
  ASSERT_TRUE(PumpUntil([&] { return frame->IsReady() != FALSE; }));
  Command(ID_MODULE_PHOTO);
  PumpPending();
  factory.media.calls.clear();
  EXPECT_EQ(events->Inject(WM_ACTIVATEAPP, TRUE, 0), 0);
  EXPECT_EQ(factory.media.calls, std::vector<std::string>{"refresh if dirty"});
  // Deactivation only repaints; the hidden media pane of another module is
  // left alone.
  events->Inject(WM_ACTIVATEAPP, FALSE, 0);
  Command(ID_MODULE_DATA);
  events->Inject(WM_ACTIVATEAPP, TRUE, 0);
  EXPECT_EQ(factory.media.calls, std::vector<std::string>{"refresh if dirty"});
}

TEST_F(MainFrameSystemTest, ALowDisplayDepthIsReportedAndTheProgramGoesOn) {
  ScriptedMessageBoxes boxes;
  events->Inject(WM_DISPLAYCHANGE, 32, MAKELPARAM(1024, 768));
  EXPECT_TRUE(boxes.shown.empty());
  events->Inject(WM_DISPLAYCHANGE, 16, MAKELPARAM(1024, 768));
  EXPECT_EQ(boxes.shown, std::vector<std::string>{"Tervel RodEdu Reriro cannot run in current display mode, please "
                                                  "adjust your display mode to true color."});
  EXPECT_NE(frame->GetSafeHwnd(), nullptr);
}

// Every message box of the frame, the window and About carry the one
// title of the program, and About its version.
TEST_F(MainFrameSystemTest, TheProgramsTitleIsOnTheWindowAboutAndEveryBoxOfTheFrame) {
  const struct Case {
    const char* name;
    std::function<void()> act;
  } cases[] = {
      {"display mode", [this] { events->Inject(WM_DISPLAYCHANGE, 16, MAKELPARAM(1024, 768)); }},
      {"help button", [this] { Command(ID_FRAME_HELP); }},
      {"capture prompt",
       [this] {
         Command(ID_MODULE_CAPTURE);
         factory.devices.recording = true;
         Command(ID_MODULE_PHOTO);
         factory.devices.recording = false;
       }},
      {"busy at the session's end",
       [this] {
         host.busy = true;
         events->QueryEndSession();
         host.busy = false;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedMessageBoxes boxes;
    boxes.answers = {IDCANCEL, IDNO};
    c.act();
    ASSERT_FALSE(boxes.titles.empty());
    for (const std::string& title : boxes.titles) EXPECT_EQ(title, "Tervel RodEdu Reriro");
  }
  EXPECT_EQ(frame->GetWidget()->windowTitle().toStdString(), "Tervel RodEdu Reriro");
  std::string aboutTitle, aboutVersion;
  ModalDriver<QDialog> driver([&](QDialog& dialog) {
    auto* about = dynamic_cast<CCorvalaAboutDlg*>(WindowFromWidget(&dialog));
    ASSERT_NE(about, nullptr);
    aboutTitle = dialog.windowTitle().toStdString();
    aboutVersion = about->VersionLine();
    about->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  });
  Command(ID_HELP_ABOUT);
  EXPECT_TRUE(driver.Acted());
  EXPECT_EQ(aboutTitle, "About Tervel RodEdu Reriro");
  EXPECT_EQ(aboutVersion, std::string("Version ") + GetProgramVersion());
  EXPECT_EQ(CCorvalaAboutDlg::TitleLine(), "Tervel RodEdu Reriro");
}

}  // namespace
