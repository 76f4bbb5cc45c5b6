#pragma once
// The Date tab of the write pages (CFileDatePage and its six classes, one
// per skin section and id block): which date the written files carry: their
// own ("Use original file date"), the time of the burn ("Use current system
// date") or the date and time of the two pickers ("Use specified date").
// A CDateOptionCtrl over the three radios and the pickers holds the rules;
// the project changes only when the write page saves the controller at the
// burn.
//
// UI thread only.

#include <memory>

#include "skin/pages/graph_wnd.h"

class CDateOptionCtrl;
class CDateTimeCtrl;
class CFont;

struct FileDatePageIds {
  const char* section;
  int original;
  int current;
  int specified;
};

class CFileDatePage : public CGraphWnd {
 public:
  explicit CFileDatePage(const FileDatePageIds& ids);
  ~CFileDatePage() override;

  // The controller (null until the window is created, and after a failed
  // creation).
  CDateOptionCtrl* GetController() const { return m_ctrl.get(); }
  CDateTimeCtrl* GetDatePicker() const { return m_date.get(); }
  CDateTimeCtrl* GetTimePicker() const { return m_time.get(); }
  const FileDatePageIds& GetIds() const { return m_ids; }

  void RegisterFocus() override;

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  void OnPaint(CDC& dc) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  FileDatePageIds m_ids;
  std::unique_ptr<CFont> m_captionFont;
  std::unique_ptr<CDateTimeCtrl> m_date;
  std::unique_ptr<CDateTimeCtrl> m_time;
  std::unique_ptr<CDateOptionCtrl> m_ctrl;
};

class CCreateMP3Date : public CFileDatePage {
 public:
  CCreateMP3Date();
};
class CCreateDataCDDate : public CFileDatePage {
 public:
  CCreateDataCDDate();
};
class CCreateBootableCDDate : public CFileDatePage {
 public:
  CCreateBootableCDDate();
};
class CCreateWMADate : public CFileDatePage {
 public:
  CCreateWMADate();
};
class CCreateEnhanceDate : public CFileDatePage {
 public:
  CCreateEnhanceDate();
};
class CCreateMixModeCDDate : public CFileDatePage {
 public:
  CCreateMixModeCDDate();
};
