// The erase before a write when the engine fails it, which the real engine
// on its pseudo-drives never does (a scripted engine stands in): a refused
// erase ends the run at once, an erase that ends failed is not followed by
// a write over the old data, and a disc that cannot be prepared asks for
// another one.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "browser/dialogs/check_disc_dlg.h"
#include "burning/disc_size_table.h"
#include "burning/jobs/burn_manager.h"
#include "burning/manager/dialogs/disc_prompts.h"
#include "burning/manager/output/burning_status_dlg.h"
#include "components/burnengine/tallyra_unimplemented.h"
#include "platform/ui/window/window_qt.h"
#include "platform/win/tests/message_box_recorder.h"
#include "testing/ui/gui_test_environment.h"

namespace {

// Drives a burning status dialog through an erase that goes wrong and checks what the user sees
// and what reaches the engine. The scripted engine reports one writer holding an appendable disc,
// answers the erase with a preset result and logs the tray, erase and write calls. The burn
// manager gets this engine through a factory and must have the recorder selected and its disc read
// before the dialog is set up. A repeating timer answers the modal windows while the dialog
// blocks, and a recorder collects the message boxes. The log then shows whether a write followed
// the erase.
class ScriptedEngine : public CTallyraUnimplemented {
 public:
  HRESULT QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  // Only counts and never deletes, because the engine is a local of the test and not a heap
  // object.
  ULONG Release() override { return --refs; }
  HRESULT Init() override { return S_OK; }
  HRESULT EnumRecorders(int* count, TallyraRecorderRecord* records) override {
    TallyraRecorderRecord image{};
    TallyraRecorderRecord writer{};
    writer.key = 'Z';
    writer.capabilities = kMediaDvdPlusRw | kMediaDvdPlusR | kMediaCdR | kMediaCdRw;
    std::snprintf(writer.product, sizeof(writer.product), "%s", "WRITER");
    std::snprintf(writer.vendor, sizeof(writer.vendor), "%s", "MAKER");
    // The order fixes the indexes: the blank image entry is 0 and the writer is 1, which is why
    // the test selects recorder 1. A caller with room for one record would get the image entry
    // alone.
    const TallyraRecorderRecord list[] = {image, writer};
    *count = std::min(*count, 2);
    std::copy(list, list + *count, records);
    return S_OK;
  }
  HRESULT Open(std::uint32_t) override { return S_OK; }
  HRESULT Close(std::uint32_t) override { return S_OK; }
  HRESULT DiscInfo(std::uint32_t key, std::int32_t* values) override {
    if ((key & 0xFF) != 'Z') return E_FAIL;
    // An appendable DVD+RW holding one session.
    const std::array<std::int32_t, 9> disc = {static_cast<std::int32_t>(kMediaDvdPlusRw), 1, 1, 7, 1, 5000,
                                              2290000, 2295104, 1};
    // Writes nine values without checking, so the caller's array must hold at least that many.
    std::copy(disc.begin(), disc.end(), values);
    return S_OK;
  }
  HRESULT GetTracks(std::uint32_t, int* count, TallyraTrackRecord*) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetSpeeds(std::uint32_t, int, int, int* kbPerX, int* count, int* speeds) override {
    *kbPerX = 1385;
    *count = 1;
    speeds[0] = 4;
    return S_OK;
  }
  HRESULT Tray(std::uint32_t, int open) override {
    log.push_back("tray " + std::to_string(open));
    return S_OK;
  }
  HRESULT Erase(std::uint32_t, int) override {
    log.push_back("erase");
    return eraseResult;
  }
  HRESULT GetStatus(TallyraStatus* status) override {
    *status = TallyraStatus{};
    // Every poll gives the final state at once, so an accepted erase ends on the first poll
    // without any progress in between.
    status->state = eraseEndState;
    return S_OK;
  }
  HRESULT BeginData(std::uint32_t, BSTR, std::uint32_t, int, BSTR) override {
    // Logged before failing, so even a rejected attempt to write is visible to the test.
    log.push_back("write");
    return E_FAIL;
  }
  HRESULT EndData() override { return S_OK; }

  std::atomic<ULONG> refs{1};
  HRESULT eraseResult = S_OK;
  std::uint32_t eraseEndState = kTallyraFailed;
  std::vector<std::string> log;
};

TEST(BurningStatusEraseTest, AFailedEraseNeverLeadsToAWrite) {
  struct Case {
    const char* name;
    HRESULT erase;
    std::vector<std::string> boxes;
    INT_PTR result;
    bool discPrompt;
  };
  // The expected result differs with the moment of failure: a refused erase gives IDCANCEL, while
  // one that started and then ended failed gives IDOK although nothing was written. IDOK from Run
  // is therefore no proof of a finished burn.
  const Case cases[] = {
      {"the erase is refused: no poll", E_FAIL, {"Burning failed!"}, IDCANCEL, false},
      {"the erase ends failed", S_OK, {"Burning failed!"}, IDOK, false},
      {"the disc cannot be prepared: another disc, cancelled", kEraseNotReady, {"Aborting burning process..."},
       IDCANCEL, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the manager so that it is destroyed after it, since the manager is handed a
    // plain pointer to this local.
    ScriptedEngine engine;
    engine.eraseResult = c.erase;
    CBurnManager manager;
    manager.CreateMembers();
    manager.GetDevices()->SetEngineFactory([&engine](ITallyra** made) {
      engine.AddRef();
      *made = &engine;
      return S_OK;
    });
    manager.NewTaskProject(kBurnKindData);
    ASSERT_EQ(manager.GetDevices()->EnumRecorders(0), S_OK);
    manager.GetDevices()->SelectRecorder(1);
    manager.GetDevices()->RefreshDiscInfo(1);
    manager.GetOptions()->SetWriteFlags(1024 + 8);
    manager.GetOptions()->SetWriteSpeed(4);

    QTimer driver;
    driver.setInterval(5);
    bool prompted = false;
    QObject::connect(&driver, &QTimer::timeout, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      // The timer fires every 5 ms and can catch a window that has its answer but has not closed
      // yet. The property keeps it from being sent a second command.
      if (!modal || modal->property("answered").toBool()) return;
      CWindow* window = WindowFromWidget(modal);
      if (auto* ask = dynamic_cast<CBurnOptionDlg*>(window)) {
        modal->setProperty("answered", true);
        ask->PostMessage(WM_COMMAND, MAKEWPARAM(IDC_BURN_OPTION_ERASE, 0), 0);
      } else if (auto* insert = dynamic_cast<CCheckDiscDLg*>(window)) {
        modal->setProperty("answered", true);
        prompted = true;
        insert->PostMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
      }
    });
    // Must run before Setup, because the choice to erase is already expected when Setup returns
    // and only this timer makes it.
    driver.start();
    std::vector<std::string> boxes;
    CBurningStatusDlg dialog(nullptr, manager, kDiscTypeDvd, "", 0, 0);
    // Context object for the delayed call below. Being declared after the dialog it is destroyed
    // first, which drops a call still pending before it could touch a dead dialog.
    QObject alive;
    CMessageBoxRecorder recorder(boxes, [&](UINT) {
      // The box itself is answered at once by the return value. The OK for the status dialog is
      // put off to the event loop, so it arrives after the code that raised the box has moved on.
      QTimer::singleShot(0, &alive, [&dialog] {
        if (dialog.GetSafeHwnd()) dialog.PostMessage(WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
      });
      return IDOK;
    });
    ASSERT_EQ(dialog.Setup("4x", 1), 1);
    EXPECT_EQ(dialog.GetDiscAction(), static_cast<int>(IDC_BURN_OPTION_ERASE));
    EXPECT_EQ(dialog.Run(), c.result);
    driver.stop();
    EXPECT_EQ(boxes, c.boxes);
    EXPECT_EQ(prompted, c.discPrompt);
    // Finding the erase in the log matters as much as the missing write: without it, a run that
    // stopped before reaching the engine would pass too.
    EXPECT_NE(std::find(engine.log.begin(), engine.log.end(), "erase"), engine.log.end());
    EXPECT_EQ(std::find(engine.log.begin(), engine.log.end(), "write"), engine.log.end());
    EXPECT_FALSE(BurnRunning());
  }
}

}  // namespace
