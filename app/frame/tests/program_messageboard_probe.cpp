/*
 * Feeds the message board from a local folder, then walks the Options sheet and prints what its
 * browsers show. Parsing the option writes the registry values and registers a factory for the
 * folder's message service. The run waits for the store, opens the sheet by its menu command and
 * inspects it from a timer, as the command does not return while the sheet is open. Cancelling the
 * sheet from that timer lets the run continue.
 */
#include "app/frame/tests/program_messageboard_probe.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "app/app_profile.h"
#include "app/frame/main_frame.h"
#include "app/frame/main_menu.h"
#include "app/frame/tests/driver_settle.h"
#include "app/frame/tests/program_probe_report.h"
#include "app/main_app.h"
#include "app/sheets/options_sheet.h"
#include "internet/browser/ie_browser.h"
#include "internet/messageboard/message_store.h"
#include "internet/messageboard/promotion_pages.h"
#include "platform/registry/registry.h"
#include "platform/ui/window/window_qt.h"

namespace {

// Bounds one page wait; LookAtSheet makes four in a row, so pages that never load can hold the
// sheet for about two minutes.
constexpr int kLoadBoundMs = 30000;

std::string g_folder;

// The folder's pages as the service's messages.
class CFolderMessageService : public IMessageService {
 public:
  explicit CFolderMessageService(std::string folder) : m_folder(std::move(folder)) {}
  // Replaces the caller's list and ignores the second argument; a category other than news or
  // solution gets the feature page.
  HRESULT Query(const std::string& category, const std::string&, std::vector<MessageRecord>* messages) override {
    if (category == "news") {
      *messages = {{Address("news1.htm"), "first"}, {Address("news2.htm"), "second"}};
    } else if (category == "solution") {
      *messages = {{Address("solution.htm"), "solution"}};
    } else {
      *messages = {{Address("feature.htm"), "feature"}};
    }
    return S_OK;
  }

 private:
  std::string Address(const char* name) const { return "file://" + m_folder + "/" + name; }
  std::string m_folder;
};

// The file name the browser shows ("" while it shows nothing).
std::string ShownPage(CCorvalaIEBrowser* browser) {
  const std::string location = browser ? browser->GetLocationURL() : std::string();
  const std::size_t slash = location.rfind('/');
  return slash == std::string::npos ? location : location.substr(slash + 1);
}

bool WaitForPage(CCorvalaIEBrowser* browser, const std::string& name) {
  return SettleUntil([&] { return ShownPage(browser) == name; }, kLoadBoundMs);
}

void LookAtSheet(COptionsSheet& sheet) {
  CPromotionMessagePage* panel = sheet.GetPanel();
  if (!panel || !panel->GetBrowser()) {
    Failed("the Options sheet has no message board panel");
    return;
  }
  CCorvalaIEBrowser* browser = panel->GetBrowser();
  // The wait's result is not used here or below; the page name printed afterwards shows whether
  // the expected page arrived.
  WaitForPage(browser, "news1.htm");
  CButton* toggle = panel->GetButton(IDC_PROMOTION_SWITCH);
  std::printf("message board panel shown %d page \"%s\" switch \"%s\" enabled %d next %d\n",
              panel->IsWindowVisible() ? 1 : 0, ShownPage(browser).c_str(), toggle->GetWindowText().c_str(),
              toggle->IsWindowEnabled() ? 1 : 0, panel->GetButton(IDC_PROMOTION_NEXT)->IsWindowEnabled() ? 1 : 0);
  panel->GetButton(IDC_PROMOTION_NEXT)->Click();
  WaitForPage(browser, "news2.htm");
  std::printf("message board next page \"%s\" index %d\n", ShownPage(browser).c_str(), panel->GetIndex());
  toggle->Click();
  WaitForPage(browser, "FeatureMergeTemp.html");
  std::printf("message board features page \"%s\" switch \"%s\"\n", ShownPage(browser).c_str(),
              toggle->GetWindowText().c_str());
  const int last = sheet.GetPageCount() - 1;
  // The solution page is taken to be the sheet's last one; the title printed below is that of the
  // last page, the browser that of GetSolutionPage.
  sheet.SetActivePage(last);
  CCorvalaIEBrowser* solution = sheet.GetSolutionPage().GetBrowser();
  WaitForPage(solution, "SolutionMergeTemp.html");
  std::printf("message board solution tab \"%s\" page \"%s\"\n", sheet.GetPage(last)->GetTitle().c_str(),
              ShownPage(solution).c_str());
}

}  // namespace

bool ParseMessageBoardProbeOption(const char* name, const char* value) {
  if (std::strcmp(name, "--message-board") != 0) return false;
  g_folder = value;
  namespace reg = corvala::registry;
  reg::WriteDword(HKEY_CURRENT_USER, kProductKey, "PROMOTION_SERVICE", 1);
  reg::WriteDword(HKEY_CURRENT_USER, kProductKey, "SHOWMSGPANEL", 1);
  // The lambda holds its own copy of the folder and makes a new service at each call.
  RegisterMessageService([folder = g_folder] { return std::make_shared<CFolderMessageService>(folder); });
  return true;
}

bool RunMessageBoardProbe(CMainApp& app, CMainFrame& frame) {
  if (g_folder.empty()) return true;
  CMessageStore* store = app.GetMessageStore();
  if (!store) return Failed("no message store");
  const bool idle = store->WaitIdle(10000);
  // The kinds combine as bits. The service offers two news, one solution and one feature message,
  // so a store holding just these would print 2 and 4.
  std::printf("message board store idle %d news %d all %d\n", idle ? 1 : 0, store->GetCount(kMessageNews),
              store->GetCount(kMessageNews | kMessageSolution | kMessageFeature));
  // Tool > Option...: the sheet is looked at from inside its own loop,
  // then cancelled.
  bool answered = false;
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* sheet = dynamic_cast<COptionsSheet*>(WindowFromWidget(QApplication::activeModalWidget()));
    if (!sheet || !sheet->IsModal()) return;
    // Stopped before the sheet is looked at, because the waits in LookAtSheet process events and a
    // further tick would start a second walk inside the first.
    poll.stop();
    answered = true;
    LookAtSheet(*sheet);
    sheet->SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  });
  poll.start();
  frame.SendMessage(WM_COMMAND, MAKEWPARAM(ID_TOOL_OPTION, 0), 0);
  if (!answered) return Failed("no Options sheet");
  return true;
}
