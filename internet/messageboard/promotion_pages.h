#pragma once
// The message board's two windows, both hosted by the Options sheet when
// the message board is switched on (PROMOTION_SERVICE):
// - CPromotionMessagePage (304): the panel beside the sheet. It shows the
//   news one by one ("<" and ">" step through them) or the merged feature
//   page; button 1312 switches between the two and names the other view.
// - CPromotionSolutionPage (305, "Solution Center"): a page of the sheet
//   showing the merged solution page.
// Each starts on its default page from the program folder, registers with
// the store (when there is one) to be told when the merge run ends, and
// leaves the store when its window goes.
//
// UI thread only.

#include <memory>
#include <string>

#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/dialogs/property_sheet.h"
#include "platform/ui/window/window.h"

class CCorvalaIEBrowser;
class CMessageStore;
struct MessageRecord;

// The default pages, relative to the program folder.
inline constexpr char kDefaultMessagePage[] = "HTML/Default Message/CorvalaDefault.htm";
inline constexpr char kDefaultSolutionPage[] = "HTML/Default Message/Default_cross_Promotion.htm";

inline constexpr UINT IDD_PROMOTION_MESSAGE = 304;
inline constexpr UINT IDD_PROMOTION_SOLUTION = 305;
inline constexpr UINT IDC_PROMOTION_SWITCH = 1312;
inline constexpr UINT IDC_PROMOTION_BROWSER = 1386;
inline constexpr UINT IDC_PROMOTION_PREVIOUS = 1382;
inline constexpr UINT IDC_PROMOTION_NEXT = 1388;
inline constexpr UINT IDC_SOLUTION_BROWSER = 1387;
inline constexpr UINT IDS_ADD_ON_PACK_LIST = 24441;
inline constexpr UINT IDS_MESSAGE_BOARD = 24442;

// What the browser is sent to for a message's address: the local file of
// a "file:///" address (a drive path through the drive model), else the
// address itself.
std::string MessageBrowserAddress(const std::string& address);

class CPromotionMessagePage : public CWindow {
 public:
  // `store` may be null (no message board store): the page keeps its
  // default page and its buttons stay disabled.
  CPromotionMessagePage(CMessageStore* store, std::string defaultPage);
  ~CPromotionMessagePage() override;

  // The browser over the client, the buttons in a row beneath it: 1312 two
  // thirds of the width, "<" and ">" a seventh of the width plus 3 each.
  void PlaceControls(int width, int height);
  // The first message of the current view (also on WM_MESSAGES_MERGED).
  void ShowFirstMessage();

  CCorvalaIEBrowser* GetBrowser() const { return m_browser.get(); }
  CButton* GetButton(UINT id) const;
  int GetIndex() const { return m_index; }
  int GetCount() const { return m_count; }
  int GetFurthest() const { return m_furthest; }
  bool IsNewsMode() const { return m_newsMode != 0; }
  const std::string& GetDefaultPage() const { return m_defaultPage; }

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  void OnDestroy() override;
  void OnSize(UINT type, int cx, int cy) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  int Category() const { return m_newsMode != 0 ? 1 : 4; }
  void ShowRecord(const MessageRecord& record);
  void UpdateButtons();
  void OnPrevious();
  void OnNext();

  std::unique_ptr<CCorvalaIEBrowser> m_browser;
  CMessageStore* m_store;
  std::string m_defaultPage;
  int m_index = 0;
  int m_count = 0;
  int m_furthest = 0;
  int m_newsMode = 1;
  std::unique_ptr<CButton> m_switch;
  std::unique_ptr<CButton> m_previous;
  std::unique_ptr<CButton> m_next;
};

class CPromotionSolutionPage : public CPropertyPage {
 public:
  CPromotionSolutionPage(CMessageStore* store, std::string defaultPage);
  ~CPromotionSolutionPage() override;

  // The merged solution page (also on WM_MESSAGES_MERGED).
  void ShowSolution();
  CCorvalaIEBrowser* GetBrowser() const { return m_browser.get(); }
  int GetCount() const { return m_count; }

 protected:
  BOOL OnInitDialog() override;
  void OnDestroy() override;
  void OnSize(UINT type, int cx, int cy) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  std::unique_ptr<CCorvalaIEBrowser> m_browser;
  CMessageStore* m_store;
  std::string m_defaultPage;
  int m_count = 0;
  bool m_registered = false;
};
