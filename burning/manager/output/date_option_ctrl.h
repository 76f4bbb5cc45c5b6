#pragma once
// CDateOptionCtrl: the file date of the next burn: 0 the files' own dates,
// 1 the time the burn starts, 2 a date and time the user gives in the two
// pickers (enabled only then; the date from 1970-01-01 to 2038-01-17).
//
// It does not own the controls it is given. UI thread only.

class CBurnProject;
class CDateTimeCtrl;
class CGraphButton;

class CDateOptionCtrl {
 public:
  CDateOptionCtrl(CBurnProject& project, CGraphButton* original, CGraphButton* current, CGraphButton* specified,
                  CDateTimeCtrl* date, CDateTimeCtrl* time);

  void LoadFromProject();
  void SetMode(int mode);
  void SaveToProject();

  int GetMode() const { return m_mode; }

 private:
  CBurnProject& m_project;
  CGraphButton* m_original;
  CGraphButton* m_current;
  CGraphButton* m_specified;
  CDateTimeCtrl* m_date;
  CDateTimeCtrl* m_time;
  int m_mode = 0;
};
