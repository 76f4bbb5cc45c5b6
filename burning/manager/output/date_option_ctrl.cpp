/*
 * Carries the file date choice between the project and its buttons and pickers. Loading sets the
 * pickers' range and then goes through SetMode, which keeps the buttons and the pickers' enabled
 * state in step with m_mode. Saving writes m_mode and does not read the buttons, so a click has to
 * reach SetMode to count. Absent controls are skipped throughout.
 */
#include "burning/manager/output/date_option_ctrl.h"

#include <ctime>

#include "burning/manager/output/button_state.h"
#include "burning/project/burn_project.h"
#include "platform/ui/controls/date_time_picker.h"

using output_buttons::Check;

namespace {

void EnablePicker(CDateTimeCtrl* picker, bool enable) {
  if (picker && picker->GetSafeHwnd()) picker->EnableWindow(enable ? TRUE : FALSE);
}

SYSTEMTIME Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  SYSTEMTIME today;
  // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
  today.wYear = static_cast<WORD>(local.tm_year + 1900);
  today.wMonth = static_cast<WORD>(local.tm_mon + 1);
  today.wDay = static_cast<WORD>(local.tm_mday);
  return today;
}

}  // namespace

CDateOptionCtrl::CDateOptionCtrl(CBurnProject& project, CGraphButton* original, CGraphButton* current,
                                 CGraphButton* specified, CDateTimeCtrl* date, CDateTimeCtrl* time)
    : m_project(project),
      m_original(original),
      m_current(current),
      m_specified(specified),
      m_date(date),
      m_time(time) {}

void CDateOptionCtrl::LoadFromProject() {
  if (m_date && m_date->GetSafeHwnd()) {
    SYSTEMTIME range[2];
    range[0].wYear = 1970;
    range[0].wMonth = 1;
    range[0].wDay = 1;
    range[1].wYear = 2038;
    range[1].wMonth = 1;
    range[1].wDay = 17;
    m_date->SetRange(GDTR_MIN | GDTR_MAX, range);
  }
  Check(m_original, true);
  const int mode = m_project.GetDateMode();
  // The mode starts at 0: a project in mode 0 still gets its buttons set.
  m_mode = -1;
  SetMode(mode);
  if (mode != 2) return;
  int values[6] = {};
  m_project.GetSpecifiedDate(values);
  SYSTEMTIME day;
  day.wYear = static_cast<WORD>(values[0]);
  day.wMonth = static_cast<WORD>(values[1]);
  day.wDay = static_cast<WORD>(values[2]);
  if (m_date && m_date->GetSafeHwnd()) m_date->SetTime(day);
  // The stored clock needs a full date around it, and today's serves: values of 13, 30, 0 set the
  // picker to today at 13:30:00.
  SYSTEMTIME clock = Today();
  clock.wHour = static_cast<WORD>(values[3]);
  clock.wMinute = static_cast<WORD>(values[4]);
  clock.wSecond = static_cast<WORD>(values[5]);
  if (m_time && m_time->GetSafeHwnd()) m_time->SetTime(clock);
}

void CDateOptionCtrl::SetMode(int mode) {
  if (mode == m_mode) return;
  m_mode = mode;
  Check(m_original, mode == 0);
  Check(m_current, mode == 1);
  // Modes above 2 would check this button too, but the pickers open, load and save only for
  // exactly 2.
  Check(m_specified, mode >= 2);
  EnablePicker(m_date, mode == 2);
  EnablePicker(m_time, mode == 2);
}

void CDateOptionCtrl::SaveToProject() {
  m_project.SetDateMode(m_mode);
  // Outside mode 2 six zeros are stored, replacing a date given earlier. In mode 2 a picker that
  // is absent or yields no time leaves its three values at 0.
  int values[6] = {};
  if (m_mode == 2) {
    SYSTEMTIME day;
    SYSTEMTIME clock;
    if (m_date && m_date->GetTime(&day)) {
      values[0] = day.wYear;
      values[1] = day.wMonth;
      values[2] = day.wDay;
    }
    if (m_time && m_time->GetTime(&clock)) {
      values[3] = clock.wHour;
      values[4] = clock.wMinute;
      values[5] = clock.wSecond;
    }
  }
  m_project.SetSpecifiedDate(values);
}
