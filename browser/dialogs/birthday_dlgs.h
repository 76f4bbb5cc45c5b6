#pragma once
// The age view's dialogs over the library's age list (Age.cfg):
// - CBirthdayInfoDlg ("Birthday Information", 187): one person's name and
//   birthday ("YYYY-MM-DD"); a blank name is refused with 12217, a name
//   another person has (compared without case) with 12218.
// - CBirthdayListDlg ("Birthday List", 186): the persons in two half-width
//   columns (dates without leading zeros, 1999-12-5), Add, Edit and Delete
//   (12216 without a selected row), and the chosen person after OK (the
//   first selected row; 0 without a selection, -1 on an empty list).
// Both change the list in memory only; the caller saves or reloads it.
//
// UI thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/dialogs/dialog.h"
#include "platform/win/time.h"
#include "skin/controls/date_time_edit.h"

class CAgeList;
class CEdit;
class CGraphListCtrl;

constexpr UINT IDD_BIRTHDAY_LIST = 186;
constexpr UINT IDD_BIRTHDAY_INFO = 187;
constexpr UINT IDC_BIRTHDAY_LIST = 1012;
constexpr UINT IDC_BIRTHDAY_ADD = 1014;
constexpr UINT IDC_BIRTHDAY_EDIT = 1015;
constexpr UINT IDC_BIRTHDAY_DELETE = 1016;
constexpr UINT IDC_BIRTHDAY_NAME = 1017;
constexpr UINT IDC_BIRTHDAY_DATE = 1018;

// The date edit of the birthday: the skin's date edit fixed to "YYYY-MM-DD".
class CBirthdayDateEdit : public CDateTimeEdit {
 public:
  CBirthdayDateEdit();
};

// Whether a person of the list other than the one at ownIndex has the name
// (compared without case); false for no list.
bool IsBirthdayNameTaken(const CAgeList* ages, const std::string& name, int ownIndex);
// "year-month-day" without leading zeros.
std::string FormatBirthday(const SYSTEMTIME& date);

class CBirthdayInfoDlg : public CDialogBase {
 public:
  CBirthdayInfoDlg(CAgeList* ages, int index, CWindow* parent = nullptr);
  ~CBirthdayInfoDlg() override;

  // A null name is ignored.
  void SetName(const char* name);
  const std::string& GetName() const { return m_name; }

  // 2000-01-01 at first; read after IDOK.
  SYSTEMTIME m_birthday{};

  CEdit* GetNameEdit() const { return m_nameEdit; }
  CBirthdayDateEdit* GetDateEdit() const { return m_dateEdit; }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;

 private:
  CAgeList* m_ages;
  int m_index;
  std::string m_name;
  std::vector<std::unique_ptr<CWindow>> m_controls;
  CEdit* m_nameEdit = nullptr;
  CBirthdayDateEdit* m_dateEdit = nullptr;
};

class CBirthdayListDlg : public CDialogBase {
 public:
  explicit CBirthdayListDlg(CAgeList* ages, CWindow* parent = nullptr);
  ~CBirthdayListDlg() override;

  // After IDOK: the chosen person, -1 none.
  int m_chosen = -1;

  CGraphListCtrl* GetList() const { return m_list; }
  // How Add and Edit ask for one person (tests put a driver here; by
  // default the Birthday Information dialog runs modally). True on OK.
  std::function<bool(CBirthdayInfoDlg&)> m_runInfo;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void Fill(int select);
  void OnAdd();
  void OnEdit();
  void OnDelete();

  CAgeList* m_ages;
  std::vector<std::unique_ptr<CWindow>> m_controls;
  CGraphListCtrl* m_list = nullptr;
};
