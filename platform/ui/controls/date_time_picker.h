#pragma once
// CDateTimeCtrl: the date and time picker: an edit of the date (or, with
// DTS_TIMEFORMAT, the time of day) whose fields step with spin buttons
// (DTS_UPDOWN; the picker always shows them). The value is a SYSTEMTIME;
// SetRange limits it (a value outside is held to the range).
//
// UI thread only.

#include "platform/ui/window/window.h"
#include "platform/win/time.h"

constexpr DWORD DTS_UPDOWN = 0x0001;
constexpr DWORD DTS_TIMEFORMAT = 0x0009;
constexpr DWORD GDTR_MIN = 0x0001;
constexpr DWORD GDTR_MAX = 0x0002;
constexpr UINT DTM_SETRANGE = 0x1004;  // wParam: GDTR_ flags, lParam: SYSTEMTIME[2]

class CDateTimeCtrl : public CWindow {
 public:
  CDateTimeCtrl();
  ~CDateTimeCtrl() override;

  // The range's ends named by `flags` (GDTR_MIN, GDTR_MAX) from
  // range[0] and range[1].
  BOOL SetRange(DWORD flags, const SYSTEMTIME range[2]);
  BOOL SetTime(const SYSTEMTIME& time);
  // False while the window does not exist.
  bool GetTime(SYSTEMTIME* time) const;

 protected:
  QWidget* MakeWidget(QWidget* parent, int flags) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};
