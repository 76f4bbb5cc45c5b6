#pragma once
// CDateTimeEdit: a skinned edit that edits a date and time in a fixed
// picture, "YYYY-MM-DD hh:mm" for Chinese and "MM/DD/YYYY hh:mm" for other
// languages. In a picture the letters D, M, Y, h, m and s mark digit
// positions (a run of one letter is one field), every other character is a
// literal. Digits overwrite in place and are kept only when the text still
// forms a valid date and time; Up and Down step the field under the caret;
// nothing is ever inserted or deleted, and cut, paste and clear do nothing.
// The window text is the value.
//
// UI thread only.

#include <string>
#include <string_view>

#include "platform/ui/controls/ole_date_time.h"
#include "skin/controls/graph_edit.h"

// After trimming spaces: a non-empty text of decimal digits with an optional
// leading sign; its value in *value.
BOOL IsIntegerText(std::string_view text, int* value);

class CDateTimeEdit : public CGraphEdit {
 public:
  // The picture of the system's default language (platform/win/ui_language.h).
  CDateTimeEdit();
  ~CDateTimeEdit() override;

  // "YYYY-MM-DD hh:mm" for "zh", else "MM/DD/YYYY hh:mm".
  static std::string PictureForLanguage(std::string_view language);

  // The window text parsed.
  COleDateTime GetDateTime() const;
  // Shows the value (keeping the caret); nothing for a read-only edit or an
  // invalid value.
  void SetDateTime(const COleDateTime& value);
  // Shows the current value in the new picture.
  void SetFormat(std::string_view picture);
  const std::string& GetFormat() const { return m_picture; }

  // Set when typing or a step changed the value.
  BOOL IsModified() const { return m_modified; }
  void SetModified(BOOL modified) { m_modified = modified; }

  // The text read through the picture, starting from the local time now;
  // fields are clamped to their ranges (day 1-31, month 1-12, year
  // 1900-9990, hour 0-23, minute and second 0-59), and the result is
  // invalid when the text does not fit the picture or the date is
  // impossible.
  COleDateTime ParseText(std::string_view text) const;
  // The value printed in the picture, fields clamped and zero-padded.
  std::string FormatText(const COleDateTime& value) const;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  void OnChar(UINT ch, UINT repeat, UINT flags) override;
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;

 private:
  // The caret moved on over literal picture characters from pos.
  size_t SkipLiterals(size_t pos) const;
  void SetCaret(size_t pos);

  std::string m_picture;
  BOOL m_modified = FALSE;
};
