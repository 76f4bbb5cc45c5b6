#pragma once
// The panels of the print window's settings column, each a skinned page
// made hidden by the window and shown by its layout mode, each finding the
// window as its parent:
// - CPrintSinglePanel ("PrintSingle": 2160-2166) and CPrintContactPanel
//   ("PrintContact": 2170-2175): the picture sizes 2.1 x 2.8, 3.5 x 5,
//   4 x 6, 5 x 7 and 8 x 10 inches, Customize (the picture size dialog;
//   a custom size larger than the page is first reset to 2.1 x 2.8) and,
//   in Single, Fit To Page (0 x 0). A preset fits when its longer side is
//   below the page's longer side + 0.0001 inch and its shorter side below
//   the page's shorter side - 0.0001 inch (upright or turned); one that
//   does not is refused with "Picture size is greater than page size" and
//   nothing changes. A chosen size goes to the window in printer pixels and
//   the pages are built again.
// - CPrintArtPanel ("PrintArt"): the art album's hint text.
//
// UI thread only.

#include <memory>

#include "skin/pages/graph_wnd.h"

class CFont;
class CPrintWnd;

constexpr UINT kPrintSingleFirstSize = 2160;
constexpr UINT kPrintSingleFitToPage = 2166;
constexpr UINT kPrintContactFirstSize = 2170;
constexpr int kPrintPresetCount = 5;
constexpr int kPrintCustomIndex = 5;
constexpr int kPrintFitToPageIndex = 6;
// The presets, inches.
inline constexpr double kPrintPresetWidths[kPrintPresetCount] = {2.1, 3.5, 4.0, 5.0, 8.0};
inline constexpr double kPrintPresetHeights[kPrintPresetCount] = {2.8, 5.0, 6.0, 7.0, 10.0};
// The skin buttons of the table's rows.
inline constexpr const char* kPrintSizeButtons[7] = {"21x28", "35x5", "4x6", "5x7", "8x10", "Customize", "FitToPage"};
// The inch captions of the presets, by row.
inline constexpr UINT kPrintPresetCaptions[kPrintPresetCount] = {12317, 12319, 12321, 12318, 12320};
constexpr double kPrintDefaultCustomWidth = 2.1;
constexpr double kPrintDefaultCustomHeight = 2.8;

// Whether a picture of w x h inches fits the printable page pw x ph.
bool PrintSizeFits(double w, double h, double pw, double ph);

class CPrintSizePanel : public CGraphWnd {
 public:
  ~CPrintSizePanel() override;
  // The first preset becomes the window's picture size, its button the
  // only one on; no rebuild.
  void SelectFirstSize();
  // A button of the panel's range; 1 when a size was set.
  int OnSizeCommand(UINT command);
  // The size in printer pixels for a row (the dialog for Customize); 1 when
  // a size was set.
  int ComputePictureSize(UINT command, int* width, int* height);
  void RegisterFocus() override;
  double GetCustomWidth() const { return m_customWidth; }
  double GetCustomHeight() const { return m_customHeight; }
  void SetCustomSize(double width, double height) {
    m_customWidth = width;
    m_customHeight = height;
  }
  // The row whose button is on; -1 none.
  int GetCheckedIndex() const;

 protected:
  CPrintSizePanel(const char* section, UINT firstCommand, int buttonCount, int mode, UINT titleId);
  int OnCreate(const CREATESTRUCT& create) override;
  void OnPaint(CDC& dc) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  CPrintWnd* Owner() const;
  void CheckOnly(int index);

  UINT m_firstCommand;
  int m_buttonCount;
  int m_mode;
  UINT m_titleId;
  std::unique_ptr<CFont> m_titleFont;
  std::unique_ptr<CFont> m_captionFont;
  double m_customWidth = kPrintDefaultCustomWidth;
  double m_customHeight = kPrintDefaultCustomHeight;
};

class CPrintSinglePanel : public CPrintSizePanel {
 public:
  CPrintSinglePanel();
};

class CPrintContactPanel : public CPrintSizePanel {
 public:
  CPrintContactPanel();
};

class CPrintArtPanel : public CGraphWnd {
 public:
  CPrintArtPanel();
  ~CPrintArtPanel() override;

 protected:
  void OnPaint(CDC& dc) override;

 private:
  std::unique_ptr<CFont> m_titleFont;
  std::unique_ptr<CFont> m_textFont;
};
