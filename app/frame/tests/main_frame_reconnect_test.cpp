// The main frame's WM_LIBRARY_UPDATED handler and "Maintain Media Library":
// the full check of a library with nothing missing says so (12676); the
// single-id and id-block forms list their media in the reconnect dialog,
// whose Cancel marks them missing; the block is freed in every case; the
// maintenance dialog runs over the frame.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/frame/main_frame.h"
#include "app/frame/tests/frame_test_support.h"
#include "idl/messages.h"
#include "browser/dialogs/reconnect/database_option_page.h"
#include "browser/dialogs/reconnect/media_reconnect_dlg.h"
#include "library/media_library.h"
#include "library/tests/add_test_support.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/window/window_qt.h"

namespace {

using corvala::testing::AddArgs;
using corvala::testing::CLibraryFolder;

// Drives a real main frame over a temporary library and checks what its handler does with media
// whose files are gone. The fixture builds the library, hands it to the host and then creates the
// frame on that host, so the handler, the dialogs and the assertions all share one library. Since
// a modal dialog holds up the call that opens it, a polling timer set up beforehand reads the
// dialog and cancels it. Once the call returns, the tests compare the entry count, the link states
// and the reload counter.
struct ReconnectFrameHost : CFrameHostState, IReconnectHost, ILibraryLocationHost {
  IReconnectHost* GetReconnectHost() override { return this; }
  ILibraryLocationHost* GetLibraryLocationHost() override { return this; }
  void ReloadMediaView() override { ++reloads; }
  // The maintenance dialog's path edit is expected to show exactly this text in the last test.
  std::string GetLibraryFolder() const override { return "/library/"; }
  void SetLibraryFolder(const std::string&) override {}
  void OpenLibraryFile(const std::string&) override {}
  void RequestFullCheck() override {}
  int reloads = 0;
};

// Answers the first modal dialog of type T from a timer.
template <class T>
class ModalAnswer {
 public:
  // Must be constructed before the call that opens the dialog: that call does not return until the
  // dialog closes, so only a timer tick from the dialog's own event loop can reach it.
  explicit ModalAnswer(std::function<void(T&)> act) : m_act(std::move(act)) {
    m_timer.setInterval(5);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = dynamic_cast<T*>(WindowFromWidget(widget));
        if (!dialog || !dialog->IsModal() || !widget->isVisible()) continue;
        // Stopping before the action runs keeps a later tick from answering again if the action
        // processes events, so the count never exceeds 1.
        m_timer.stop();
        ++m_count;
        m_act(*dialog);
        return;
      }
    });
    m_timer.start();
  }
  int Count() const { return m_count; }

 private:
  std::function<void(T&)> m_act;
  QTimer m_timer;
  int m_count = 0;
};

class MainFrameReconnectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame_test::UseDefaultSkin();
    library = folder.Make();
    ASSERT_NE(library, nullptr);
    host.library = library.get();
    frame = std::make_unique<CMainFrame>("main_tervel", host, factory);
    ASSERT_TRUE(frame->CreateFrame(RECT{0, 0, 800, 600}, WS_POPUP));
  }
  // Destroys the frame while the scripted message boxes, declared after it, still exist; default
  // member order would destroy them first.
  void TearDown() override { frame.reset(); }

  // The file has to exist while it is added, and is deleted afterwards, which leaves a library
  // entry whose path leads nowhere.
  int AddGone(const std::string& relative) {
    const std::string path = folder.Jpeg(relative);
    const int id = library->AddMedia(AddArgs(path));
    std::filesystem::remove(path);
    return id;
  }

  CLibraryFolder folder;
  std::unique_ptr<CMediaLibrary> library;
  ReconnectFrameHost host;
  frame_test::RecordingFactory factory;
  std::unique_ptr<CMainFrame> frame;
  frame_test::ScriptedMessageBoxes boxes;
};

TEST_F(MainFrameReconnectTest, TheFullCheckOfALibraryWithNothingMissingSaysSo) {
  folder.Jpeg("here/a.jpg");
  library->AddMedia(AddArgs(folder.Media("here/a.jpg")));
  EXPECT_EQ(frame->SendMessage(WM_LIBRARY_UPDATED, LIBRARY_UPDATED_CHECK_ALL, 0), 0);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0], "Update media library successfully.");
}

TEST_F(MainFrameReconnectTest, IdFormsListTheirMediaAndCancelMarksThemMissing) {
  const int a = AddGone("gone/a.jpg");
  const int b = AddGone("gone/b.jpg");
  int listed = 0;
  {
    ModalAnswer<CMediaReconnectDlg> answer([&](CMediaReconnectDlg& dialog) {
      listed = dialog.GetState().GetEntryCount();
      dialog.SendMessage(WM_COMMAND, IDCANCEL, 0);
    });
    // The id travels in wParam with lParam 0. The send is synchronous, so the dialog has been
    // answered by the time the count is checked.
    EXPECT_EQ(frame->SendMessage(WM_LIBRARY_UPDATED, static_cast<WPARAM>(a), 0), 1);
    EXPECT_EQ(answer.Count(), 1);
  }
  EXPECT_EQ(listed, 1);
  EXPECT_EQ(library->GetLinkState(a), kLinkMissing);
  EXPECT_EQ(host.reloads, 1);

  // Undoes the first Cancel; otherwise the later check of a would pass on the old state even if
  // the block form marked nothing.
  library->SetLinkState(a, kLinkNormal);
  auto ids = std::make_unique<MediaIdList>();
  ids->ids = {a, b};
  // Ownership of the block passes to the post call. The message waits in the queue, so the
  // answerer can still be set up before pumping starts.
  ASSERT_TRUE(PostLibraryUpdatedList(frame->GetSafeHwnd(), std::move(ids)));
  {
    ModalAnswer<CMediaReconnectDlg> answer([&](CMediaReconnectDlg& dialog) {
      listed = dialog.GetState().GetEntryCount();
      dialog.SendMessage(WM_COMMAND, IDCANCEL, 0);
    });
    PumpPending();
    // Covers the case where the first pump returns before the dialog has been answered.
    ASSERT_TRUE(PumpUntil([&] { return answer.Count() == 1; }));
  }
  EXPECT_EQ(listed, 2);
  EXPECT_EQ(library->GetLinkState(a), kLinkMissing);
  EXPECT_EQ(library->GetLinkState(b), kLinkMissing);
}

TEST_F(MainFrameReconnectTest, TheFullCheckListsMissingMediaAndMaintainLibraryRuns) {
  const int gone = AddGone("gone/c.jpg");
  int listed = 0;
  {
    ModalAnswer<CMediaReconnectDlg> answer([&](CMediaReconnectDlg& dialog) {
      listed = dialog.GetState().GetEntryCount();
      dialog.SendMessage(WM_COMMAND, IDCANCEL, 0);
    });
    frame->SendMessage(WM_LIBRARY_UPDATED, LIBRARY_UPDATED_CHECK_ALL, 0);
  }
  // Stays 0 if no dialog appears, so this also proves that the full check opened one.
  EXPECT_EQ(listed, 1);
  EXPECT_EQ(library->GetLinkState(gone), kLinkMissing);

  std::string shown;
  ModalAnswer<CDatabaseOptionPage> answer([&](CDatabaseOptionPage& dialog) {
    shown = dialog.GetPathEdit()->GetText();
    dialog.SendMessage(WM_COMMAND, IDCANCEL, 0);
  });
  frame->RunMaintainLibrary();
  EXPECT_EQ(answer.Count(), 1);
  EXPECT_EQ(shown, "/library/");
}

}  // namespace
