#pragma once
// CTimeCodeEdit: a time position edited as two-digit fields for hours,
// minutes, seconds and optionally frames (hh:mm:ss.ff), with a frame rate,
// a minimum and a maximum in milliseconds and an optional validation
// callback. Spin buttons of the callers call StepUp and StepDown. Every
// change of a field is reported to the parent as WM_PLAYER_CHILD_NOTIFY
// (wParam the control's handle, lParam 0).
//
// CTimeCodeFieldEdit: one field, a skinned edit that takes a digit only
// while the field's value stays below its limit (99 hours, 60 minutes and
// seconds, the frame rate rounded for frames) and beeps otherwise; Left and
// Right at its ends move to the neighbouring field; leaving it with a value
// the owner refuses restores the value it had when it got the focus.
//
// UI thread only.

#include <array>
#include <functional>
#include <memory>

#include "skin/controls/graph_edit.h"
#include "skin/pages/skin_messages.h"


class CTimeCodeEdit;

class CTimeCodeFieldEdit : public CGraphEdit {
 public:
  CTimeCodeFieldEdit(CTimeCodeEdit* owner, int limit) : m_owner(owner), m_limit(limit) {}
  ~CTimeCodeFieldEdit() override;

  int GetLimit() const { return m_limit; }
  void SetLimit(int limit) { m_limit = limit; }
  // The decimal value of the first (at most three) characters.
  int ReadValue() const;

 protected:
  void OnSetFocus(CWindow* oldFocus) override;
  void OnKillFocus(CWindow* newFocus) override;
  void OnChar(UINT ch, UINT repeat, UINT flags) override;
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;

 private:
  CTimeCodeEdit* m_owner;
  int m_focusValue = 0;
  BOOL m_changed = FALSE;
  int m_limit;
};

class CTimeCodeEdit : public CWindow {
 public:
  // (parent window, tested ms, composed ms) -> non-zero accepts.
  using ValidateCallback = std::function<int(CWindow* parent, int tested, int composed)>;

  enum Field { kHours = 0, kMinutes = 1, kSeconds = 2, kFrames = 3 };

  CTimeCodeEdit();
  ~CTimeCodeEdit() override;

  // FALSE when the rectangle is 54 pixels wide or narrower, 4 high or lower,
  // or when the window cannot be made.
  BOOL Create(CWindow* parent, const RECT& rect, DWORD style, UINT id, BOOL withFrames);

  // With validate, FALSE unless Validate accepts ms; then shown.
  BOOL SetTimeMs(int ms, BOOL validate);
  // The time the fields show.
  int GetTimeMs();
  void SetMaxTime(int h, int m, int s, int f);
  void SetMinTime(int h, int m, int s, int f);
  int GetMaxTime() const { return m_maximum; }
  int GetMinTime() const { return m_minimum; }
  // Rates of 0 and below are refused (the rate stays).
  void SetFrameRate(double rate);
  double GetFrameRate() const { return m_frameRate; }
  void SetValidateCallback(ValidateCallback callback);
  void SetBkColor(COLORREF colour);
  void SetTextColor(COLORREF colour);
  void SetFont(const LOGFONT& logFont);
  COLORREF GetBkColor() const { return m_backColour; }
  COLORREF GetTextColor() const { return m_textColour; }
  const LOGFONT& GetLogFont() const { return m_font; }
  // All fields (and the control).
  BOOL EnableWindow(BOOL enable);

  // Field 0 hours .. 3 frames; -1: the last focused field, else the focused
  // one, else frames (seconds without a frames field).
  void StepUp(int field);
  void StepDown(int field);

  // Whether `proposed` (or, with a field, the time the fields compose) may
  // be shown: inside minimum..maximum and accepted by the callback, else a
  // beep and FALSE. A call made while another runs (the callback showing a
  // box, a field losing the focus) answers TRUE.
  int Validate(CTimeCodeFieldEdit* field, int proposed);

  // The values of the field texts into hours .. frames.
  void ReadFields();
  // hours .. frames of ms (frames rounded to the nearest frame).
  void SplitTime(int ms);
  // Stores and shows the four values ("%02d").
  void SetFields(int h, int m, int s, int f);
  // ((h × 60 + m) × 60 + s) × 1000 + f × 1000 / rate.
  int ComposeMs(int h, int m, int s, int f) const;

  int GetHours() const { return m_hours; }
  int GetMinutes() const { return m_minutes; }
  int GetSeconds() const { return m_seconds; }
  int GetFrames() const { return m_frames; }
  CTimeCodeFieldEdit* GetField(int index) const;
  CTimeCodeFieldEdit* GetLastFocusedField() const { return m_lastFocused; }
  void SetLastFocusedField(CTimeCodeFieldEdit* field) { m_lastFocused = field; }
  // hours, first colon, minutes, second colon, seconds, dot, frames.
  const std::array<RECT, 7>& GetLayout() const { return m_layout; }

 protected:
  // Sends WM_PLAYER_CHILD_NOTIFY to the parent.
  virtual void NotifyChange();
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnEraseBkgnd(CDC& dc) override;
  void OnPaint(CDC& dc) override;

 private:
  void Step(int field, bool up);

  std::unique_ptr<CTimeCodeFieldEdit> m_fields[4];
  CTimeCodeFieldEdit* m_lastFocused = nullptr;
  ValidateCallback m_callback;
  int m_hours = 0;
  int m_minutes = 0;
  int m_seconds = 0;
  int m_frames = 0;
  double m_frameRate = 29.97;
  int m_maximum = 18000000;
  int m_minimum = 0;
  COLORREF m_backColour = 0xFFFFFF;
  COLORREF m_textColour = 0;
  LOGFONT m_font{};
  std::array<RECT, 7> m_layout{};
};
