#pragma once
// CPropertySheet and CPropertyPage: a modal dialog of tabbed pages with OK
// and Cancel (no Apply, no Help). A page is a child dialog made, and its
// OnInitDialog run, the first time it is shown; a page never shown has no
// window. The sheet's OK runs OnOK of the sheet (which ends it with IDOK by
// default); Cancel ends it with IDCANCEL.
//
// The sheet lays itself out around its largest page: the tab row at the
// top (control AFX_IDC_TAB_CONTROL), the pages beneath, OK (IDOK) and
// Cancel (IDCANCEL) at the bottom right. Subclasses may move them.
//
// UI thread only.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/dialogs/dialog.h"

class CPropertySheet;

// The id of the sheet's tab row.
inline constexpr UINT AFX_IDC_TAB_CONTROL = 0x3020;

class CPropertyPage : public CDialogBase {
 public:
  // The page's resource number, tab title and client size.
  CPropertyPage(UINT templateId, std::string_view title, SIZE size);
  ~CPropertyPage() override;
  const std::string& GetTitle() const { return m_title; }
  CPropertySheet* GetSheet() const { return m_sheet; }

 protected:
  QWidget* MakeWidget(QWidget* parent, int flags) override;
  // A page's own buttons do not end the sheet.
  void OnOK() override {}
  void OnCancel() override {}

 private:
  friend class CPropertySheet;
  // Makes the page's window in the sheet at the rectangle and initialises it.
  BOOL CreatePage(CPropertySheet& sheet, const RECT& rect);

  std::string m_title;
  CPropertySheet* m_sheet = nullptr;
};

// The row of tabs: one per page, the current one raised. A click on a tab
// makes its page current (WM_NOTIFY is not used: the sheet is told
// directly).
class CSheetTabCtrl : public CWindow {
 public:
  explicit CSheetTabCtrl(CPropertySheet& sheet) : m_sheet(sheet) {}
  ~CSheetTabCtrl() override;
  int GetCurSel() const { return m_current; }
  void SetCurSel(int index);
  int GetItemCount() const;
  // The tab's rectangle in the control's client coordinates.
  RECT GetItemRect(int index) const;

 protected:
  void OnPaint(CDC& dc) override;
  void OnLButtonDown(UINT flags, POINT point) override;

 private:
  CPropertySheet& m_sheet;
  int m_current = -1;
};

class CPropertySheet : public CDialogBase {
 public:
  CPropertySheet(UINT templateId, std::string_view caption);
  ~CPropertySheet() override;

  // Pages in tab order (not owned; they live as long as the sheet).
  void AddPage(CPropertyPage* page);
  int GetPageCount() const { return static_cast<int>(m_pages.size()); }
  CPropertyPage* GetPage(int index) const;
  // The page shown first (before DoModal).
  void SetStartPage(int index) { m_startPage = index; }
  // Shows the page, making it (and running its OnInitDialog) the first
  // time; FALSE for an index out of range.
  BOOL SetActivePage(int index);
  int GetActiveIndex() const { return m_active; }
  CPropertyPage* GetActivePage() const { return GetPage(m_active); }
  CSheetTabCtrl* GetTabControl() const { return m_tabs.get(); }
  CButton* GetOkButton() const { return m_ok.get(); }
  CButton* GetCancelButton() const { return m_cancel.get(); }

 protected:
  BOOL OnInitDialog() override;

 private:
  std::vector<CPropertyPage*> m_pages;
  std::unique_ptr<CSheetTabCtrl> m_tabs;
  std::unique_ptr<CButton> m_ok;
  std::unique_ptr<CButton> m_cancel;
  int m_startPage = 0;
  int m_active = -1;
  RECT m_pageRect{};
};
