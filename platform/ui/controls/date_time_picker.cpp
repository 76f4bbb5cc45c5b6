/*
 * Shows a date or time picker as a QDateTimeEdit and converts between SYSTEMTIME and Qt's date and
 * time. MakeWidget picks the display format from the window style. The setters and GetTime find
 * the edit through GetWidget and report failure when there is none, and DTM_SETRANGE leads to
 * SetRange.
 */
#include "platform/ui/controls/date_time_picker.h"

#include <QDateTimeEdit>

#include "platform/ui/window/window_qt.h"

namespace {

class DateTimeWidget : public QDateTimeEdit, public WindowWidgetLink {
 public:
  DateTimeWidget(CWindow* owner, QWidget* parent, Qt::WindowFlags flags)
      : QDateTimeEdit(parent), WindowWidgetLink(owner) {
    setWindowFlags(flags);
  }
  ~DateTimeWidget() override {
    // Tells the window that its widget is gone, unless the link to the owner has already been cut.
    if (CWindow* owner = GetOwner()) window_qt::WidgetDeleted(*owner);
  }
};

QDateTime ToQt(const SYSTEMTIME& time) {
  return QDateTime(QDate(time.wYear, time.wMonth, time.wDay), QTime(time.wHour, time.wMinute, time.wSecond));
}

}  // namespace

CDateTimeCtrl::CDateTimeCtrl() = default;

CDateTimeCtrl::~CDateTimeCtrl() { DestroyWindow(); }

QWidget* CDateTimeCtrl::MakeWidget(QWidget* parent, int flags) {
  auto* edit = new DateTimeWidget(this, parent, Qt::WindowFlags::fromInt(flags));
  // Compared with the whole mask because DTS_TIMEFORMAT has more than one bit; a style sharing
  // just one of them stays a date picker.
  const bool timeFormat = (GetStyle() & DTS_TIMEFORMAT) == DTS_TIMEFORMAT;
  edit->setDisplayFormat(timeFormat ? "HH:mm:ss" : "yyyy-MM-dd");
  edit->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
  edit->setDateTime(QDateTime::currentDateTime());
  return edit;
}

BOOL CDateTimeCtrl::SetRange(DWORD flags, const SYSTEMTIME range[2]) {
  auto* edit = qobject_cast<QDateTimeEdit*>(GetWidget());
  if (!edit || !range) return FALSE;
  // Each end is read only when its flag is set, so the other entry may be left unfilled.
  if (flags & GDTR_MIN) edit->setMinimumDateTime(ToQt(range[0]));
  if (flags & GDTR_MAX) edit->setMaximumDateTime(ToQt(range[1]));
  return TRUE;
}

BOOL CDateTimeCtrl::SetTime(const SYSTEMTIME& time) {
  auto* edit = qobject_cast<QDateTimeEdit*>(GetWidget());
  if (!edit) return FALSE;
  const QDateTime value = ToQt(time);
  // Refuses a date that does not exist, such as 30 February, and keeps the value shown.
  if (!value.isValid()) return FALSE;
  edit->setDateTime(value);
  return TRUE;
}

bool CDateTimeCtrl::GetTime(SYSTEMTIME* time) const {
  auto* edit = qobject_cast<QDateTimeEdit*>(GetWidget());
  if (!edit || !time) return false;
  const QDateTime value = edit->dateTime();
  *time = SYSTEMTIME{};
  time->wYear = static_cast<WORD>(value.date().year());
  time->wMonth = static_cast<WORD>(value.date().month());
  time->wDay = static_cast<WORD>(value.date().day());
  // Qt counts Monday as 1 to Sunday as 7, SYSTEMTIME counts Sunday as 0: 7 % 7 gives 0 and the
  // other days stay as they are.
  time->wDayOfWeek = static_cast<WORD>(value.date().dayOfWeek() % 7);
  time->wHour = static_cast<WORD>(value.time().hour());
  time->wMinute = static_cast<WORD>(value.time().minute());
  time->wSecond = static_cast<WORD>(value.time().second());
  return true;
}

LRESULT CDateTimeCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == DTM_SETRANGE) {
    return SetRange(static_cast<DWORD>(wParam), reinterpret_cast<const SYSTEMTIME*>(lParam));
  }
  return CWindow::WindowProc(message, wParam, lParam);
}
