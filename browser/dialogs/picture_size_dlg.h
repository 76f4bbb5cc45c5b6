#pragma once
// CPictureSizeDlg: "Customize Picture Size" (190): a width and a height kept
// in inches, shown in inches (three significant digits) or in centimetres
// (rounded to whole centimetres) by the unit flag, each held between 0.3
// inches and its maximum: a value outside is corrected and shown corrected
// when its edit loses the focus and on OK. An edit left as shown keeps its
// value exactly. CPictureSizeEdit, its number
// edit, takes only digits, "." and backspace.
//
// UI thread only.

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/controls/edit.h"

constexpr UINT IDD_PICTURE_SIZE = 190;
constexpr UINT IDC_PICTURE_WIDTH = 1122;
constexpr UINT IDC_PICTURE_HEIGHT = 1123;
constexpr UINT IDC_PICTURE_WIDTH_UNIT = 1126;
constexpr UINT IDC_PICTURE_HEIGHT_UNIT = 1127;

class CPictureSizeDlg;

class CPictureSizeEdit : public CEdit {
 public:
  explicit CPictureSizeEdit(CPictureSizeDlg* dialog) : m_dialog(dialog) {}
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  CPictureSizeDlg* m_dialog;
};

class CPictureSizeDlg : public CDialogBase {
 public:
  // Sizes in inches; `inches` is the application's unit flag.
  CPictureSizeDlg(double maxWidth, double maxHeight, double width, double height, bool inches);
  ~CPictureSizeDlg() override;

  void GetSize(double* width, double* height) const;
  // Reads both edits, clamps and rewrites what was corrected.
  void Validate();
  // A size as the edits show it.
  std::string Format(double inches) const;

  CPictureSizeEdit* GetWidthEdit() const { return m_widthEdit; }
  CPictureSizeEdit* GetHeightEdit() const { return m_heightEdit; }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;

 private:
  // An edit whose text is still what the dialog showed keeps the stored
  // value (a rounded centimetre text read back would move it).
  double ValidateOne(CEdit* edit, double stored, std::string* shown, double minimum, double maximum);

  std::vector<std::unique_ptr<CWindow>> m_controls;
  CPictureSizeEdit* m_widthEdit = nullptr;
  CPictureSizeEdit* m_heightEdit = nullptr;
  double m_maxWidth, m_maxHeight;
  double m_minWidth = 0.3, m_minHeight = 0.3;
  double m_width, m_height;
  bool m_inches;
  std::string m_widthShown, m_heightShown;
};
