#pragma once
// CCdTextCtrl: the disc's CD-Text over the controls of a CD-Text page: the
// "WriteCDText" check button and the title, artist, copyright, producer,
// UPC/EAN code and comment edits. It loads them from the project, keeps the
// edits enabled only while CD-Text is on, checks the code when its edit
// loses the focus, and writes the fields back at Burn.
//
// A code that is not 12 digits (nor empty) is never stored: the project
// gets an empty code in its place.
//
// It does not own the controls. UI thread only.

#include <array>
#include <string>
#include <string_view>

#include "platform/win/types.h"

class CBurnProject;
class CGraphButton;
class CGraphEdit;

class CCdTextCtrl {
 public:
  static constexpr UINT kIncorrectCodeText = 13054;
  static constexpr int kCodeDigits = 12;
  enum Field : int { kTitle, kArtist, kCopyright, kProducer, kCode, kComment, kFieldCount };

  CCdTextCtrl(CBurnProject& project, CGraphEdit* title, CGraphEdit* artist, CGraphEdit* copyright,
              CGraphEdit* producer, CGraphEdit* code, CGraphEdit* comment, CGraphButton* writeCdText);

  void LoadFromProject();
  void OnWriteCdTextClicked();
  // 1 when the code edit holds 12 digits or nothing; otherwise message
  // 13054, the focus back to the code edit with the caret at the start, 0.
  int ValidateCode();
  void SaveToProject();
  // 0: CD-Text off and "WriteCDText" disabled; 1: the remembered choice
  // back and the button enabled.
  void EnableCdText(int enable);

  // 1 for an empty text or exactly 12 decimal digits, 0 otherwise; for 12
  // digits and an output, the 13-digit EAN form (the check digit added).
  static int MakeEanCode(std::string_view text, std::string* ean);

  const std::string& GetCodeString() const { return m_code; }
  int GetRememberedCheck() const { return m_rememberedCheck; }

 private:
  void EnableEdits(bool enable);

  CBurnProject& m_project;
  std::array<CGraphEdit*, kFieldCount> m_edits;
  std::string m_code;
  CGraphButton* m_writeCdText;
  int m_rememberedCheck = 0;
  // The refusal's message box is up: focus changes it causes are not
  // checked again.
  bool m_validating = false;
};
