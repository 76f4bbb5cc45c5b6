/*
 * Decides whether the disc in the current recorder can be continued, and imports its last session
 * if the user agrees. TestImportableSession reads only records the device manager already holds,
 * so CheckDiscForImport refreshes them before calling it. The test gives up at the first failed
 * condition, before it touches the project's mode. Only an importable result leads to the question
 * and then to CLoadDiscDlg, which runs the import through a callback into the burn manager.
 */
#include "burning/manager/views/burn_manager_wnd_disc_check.h"

#include <QCursor>
#include <QGuiApplication>

#include "burning/jobs/burn_manager.h"
#include "burning/manager/dialogs/disc_prompts.h"
#include "platform/win/message_box.h"
#include "resources/strings/app_title.h"
#include "resources/strings/string_table.h"

namespace {

constexpr unsigned kCannotReadDiscText = 13040;
constexpr unsigned kAddToDiscText = 13041;

// Qt stacks override cursors, so each set needs exactly one restore; copying is deleted because a
// copy would restore twice.
class WaitCursor {
 public:
  WaitCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
  ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

DiscSessionTest TestImportableSession(CBurnManager& manager) {
  DiscSessionTest test;
  CBurnDeviceManager* devices = manager.GetDevices();
  CBurnProject* project = manager.GetBurnProject();
  if (!devices || !project) return test;
  const int current = devices->GetCurrentRecorder();
  RecorderRecord recorder{};
  if (!devices->GetRecorderInfo(current, &recorder)) return test;
  ITallyra* engine = nullptr;
  if (FAILED(devices->GetEngine(&engine)) || !engine) return test;
  const HRESULT opened = engine->Open(recorder.key);
  // Released before the result is checked, so the failure return below does not leak the
  // reference.
  engine->Release();
  if (FAILED(opened)) return test;
  DiscRecord disc{};
  if (!devices->GetDiscInfo(current, &disc) || disc.state != kDiscIncomplete || disc.trackCount < 1) return test;
  TrackRecord last{};
  // Track indexes start at zero: with three tracks the last is 2 and the one before it is 1.
  if (!devices->GetTrackInfo(current, disc.trackCount - 1, &last) || (last.mode != 1 && last.mode != 2)) return test;
  // The last session must hold exactly one track.
  TrackRecord before{};
  // Tracks in sessions 1, 1, 2 pass, while 1, 2, 2 fail; a lone track has no predecessor to
  // compare.
  if (disc.trackCount > 1 &&
      (!devices->GetTrackInfo(current, disc.trackCount - 2, &before) || before.session == last.session)) {
    return test;
  }
  project->SetMode2(last.mode == 2 ? 1 : 0);
  test.importable = true;
  test.trackCount = disc.trackCount;
  test.lastMode = last.mode;
  return test;
}

int CheckDiscForImport(CBurnManager& manager, CWindow* owner, int* hasSession) {
  if (hasSession) *hasSession = 0;
  CBurnDeviceManager* devices = manager.GetDevices();
  CBurnProject* project = manager.GetBurnProject();
  // Before the recorders are listed there is no disc to look at (and the
  // listing stays with whoever lists them first).
  if (!devices || !project || devices->GetRecorderCount() == 0) return 0;
  DiscSessionTest test;
  {
    // The block ends the wait cursor before the question appears.
    WaitCursor wait;
    devices->RefreshDiscInfo(devices->GetCurrentRecorder());
    test = TestImportableSession(manager);
  }
  if (!test.importable) return 0;
  HWND hwnd = owner ? owner->GetSafeHwnd() : nullptr;
  if (MessageBox(hwnd, LoadResString(kAddToDiscText), kAppTitle, MB_YESNO | MB_ICONINFORMATION) != IDYES) return 0;
  // Set before the import, so a failed read returns 0 with this still 1.
  if (hasSession) *hasSession = 1;
  RecorderRecord recorder{};
  devices->GetRecorderInfo(devices->GetCurrentRecorder(), &recorder);
  CLoadDiscDlg load(
      owner, *project,
      [&manager](std::uint32_t key, int tracks) { return static_cast<long>(manager.ImportSession(key, tracks)); },
      recorder.key, test.trackCount);
  if (load.Run() != 1) {
    MessageBox(hwnd, LoadResString(kCannotReadDiscText), kAppTitle, MB_OK | MB_ICONQUESTION);
    return 0;
  }
  return 1;
}
