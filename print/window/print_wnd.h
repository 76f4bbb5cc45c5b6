#pragma once
// CPrintWnd: the task page of the print task (skin section "Print"). It
// prints the pictures and videos of the task's collection as single
// pictures, contact sheets or art album pages, with a scrollable preview of
// the pages before printing.
//
// The right-hand column holds the printer list (301), Option (108, the
// printer setup), Portrait and Landscape (109, 110), the copies (201, with
// 122 and 123), the layout modes Single, Contact and Art Album (104, 105,
// 106), one of the size panels, Crop To Match (107), the prints per image
// (202, with 124 and 125) and Show Image Info (126); the bottom row Back
// (127), Print (120) and Cancel (121). The pages come from the page
// builder (CPrintPreview) in the preview rectangle; printing runs its jobs
// on the printer of CPrinterHelper. With no picture on any page every
// setting and Print are disabled; Back and Cancel stay usable.
//
// Nothing is kept between print tasks: every task starts in Single with
// the first size, one print per image, one copy, both switches off and the
// default printer.
//
// A job that fails (anything but the user's cancel) is reported once with
// a message naming the printer; the pages and settings stay. A missing
// layout.cfg that cannot be restored is reported (EMyUserDataError) and
// the pages stay as they were.
//
// UI thread only.

#include <memory>
#include <string>

#include "platform/win/types.h"
#include "print/printing/print_preview.h"
#include "print/printing/printer_helper.h"
#include "skin/pages/graph_wnd.h"

class CArtAlbumControl;
class CCollectionList;
class CCopiesEdit;
class CFont;
class CGraphButton;
class CGraphCombo;
class CPrintArtPanel;
class CPrintContactPanel;
class CPrintSinglePanel;
class CPrintsPerImageEdit;
class IAlbumHost;
class IPrintWindowHost;

// Commands and control ids of the page.
enum PrintWindowCommand : UINT {
  kPrintSingle = 104,
  kPrintContact = 105,
  kPrintArtAlbum = 106,
  kPrintCropToMatch = 107,
  kPrintOption = 108,
  kPrintPortrait = 109,
  kPrintLandscape = 110,
  kPrintPrint = 120,
  kPrintCancel = 121,
  kPrintCopyAdd = 122,
  kPrintCopyMinus = 123,
  kPrintNumberAdd = 124,
  kPrintNumberMinus = 125,
  kPrintShowInfo = 126,
  kPrintBack = 127,
  kPrintCopiesEdit = 201,
  kPrintPerImageEdit = 202,
  kPrintPrinterCombo = 301,
};

inline constexpr char kPrintSection[] = "Print";
// The prints-per-image box's text colour while it is in use.
constexpr COLORREF kPrintNumberColor = RGB(59, 104, 153);
// Strings of the page.
constexpr UINT IDS_PRINT_PRINTER_LABEL = 12181;
constexpr UINT IDS_PRINT_DIRECTION_LABEL = 12182;
constexpr UINT IDS_PRINT_COPIES_LABEL = 12183;
constexpr UINT IDS_PRINT_LAYOUT_LABEL = 12184;
constexpr UINT IDS_PRINT_PER_IMAGE_LABEL = 12186;
constexpr UINT IDS_PRINT_SIZE_TOO_LARGE = 14016;
constexpr UINT IDS_PRINT_PDF_PRINTER = 14017;
constexpr UINT IDS_PRINT_FAILED = 14018;

class CPrintWnd : public CGraphWnd, public IPrintPreviewOwner {
 public:
  // The collection and both hosts must outlive the window.
  CPrintWnd(IPrintWindowHost& host, IAlbumHost* albumHost, CCollectionList* collection);
  ~CPrintWnd() override;

  // ---- what the task panel, the builder and the panels call ----
  void SelectSavedMode();
  void SelectMode(int command, int fromCollection);
  void RefreshPreview() override;
  void UpdateControls() override;
  void SetPictureSize(int width, int height);
  SIZE GetPrintableSize() const;
  void GetPageSizeInches(double* width, double* height) const;
  void GetPageGeometry(PrintPageGeometry* geometry) override;
  int GetPrintsPerImage() const;
  int IsCropToMatch() const;
  int ClampCount(int value) const;
  void OnCopiesChanged();
  void OnPrintsPerImageChanged();
  CWindow* GetPreviewParent() override { return this; }
  std::string GetUserDataFolder() override;
  std::string GetConfigFolder() override;
  void RegisterFocus() override;
  void PrintPages();

  // ---- state (the panels and tests read it) ----
  CPrinterHelper& GetPrinterHelper() { return m_printer; }
  const CPrinterHelper& GetPrinterHelper() const { return m_printer; }
  CPrintPreview* GetPreview() const { return m_preview.get(); }
  IAlbumHost* GetAlbumHost() const { return m_albumHost; }
  int GetLayoutMode() const { return m_layoutMode; }
  SIZE GetPictureSize() const { return SIZE{m_pictureWidth, m_pictureHeight}; }
  int HasPictures() const { return m_hasPictures; }
  CGraphButton* GetButton(const char* name) const;
  CGraphCombo* GetPrinterCombo() const { return m_printers.get(); }
  CCopiesEdit* GetCopiesEdit() const { return m_copies.get(); }
  CPrintsPerImageEdit* GetPerImageEdit() const { return m_perImage.get(); }
  CPrintSinglePanel* GetSinglePanel() const { return m_single.get(); }
  CPrintContactPanel* GetContactPanel() const { return m_contact.get(); }
  CPrintArtPanel* GetArtPanel() const { return m_art.get(); }
  CArtAlbumControl* GetArtAlbumControl() const { return m_artControl.get(); }
  // The text the page shows in "Rect_Info".
  std::string GetPageInfoText() const;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  int OnCreate(const CREATESTRUCT& create) override;
  void OnPaint(CDC& dc) override;
  void OnSize(UINT type, int cx, int cy) override;

 private:
  int CreationFails(const char* element);
  void OnModeCommand(UINT command);
  void ToggleCropToMatch();
  void OnToggleShowInfo();
  void OnSelectPrinter();
  void FillPrinterCombo();
  void SelectOrientation(UINT command, bool refresh);
  void PrinterSetup();
  void StepCount(bool copies, int step);
  bool IsChecked(const char* name) const;
  void SetChecked(const char* name, bool on);
  void EnableButton(const char* name, bool on);
  void EnablePerImage(bool on);
  // Runs a builder call; a layout.cfg that cannot be restored is shown and
  // the pages stay.
  template <class Call>
  void Guarded(Call call);
  void ShowMessage(const std::string& text);

  IPrintWindowHost& m_host;
  IAlbumHost* m_albumHost;
  CCollectionList* m_collection;
  std::unique_ptr<CPrintPreview> m_preview;
  std::unique_ptr<CArtAlbumControl> m_artControl;
  std::unique_ptr<CPrintSinglePanel> m_single;
  std::unique_ptr<CPrintContactPanel> m_contact;
  std::unique_ptr<CPrintArtPanel> m_art;
  std::unique_ptr<CGraphCombo> m_printers;
  std::unique_ptr<CPrintsPerImageEdit> m_perImage;
  std::unique_ptr<CCopiesEdit> m_copies;
  std::unique_ptr<CFont> m_labelFont;
  std::unique_ptr<CFont> m_headingFont;
  COLORREF m_labelColor = RGB(0, 0, 0);
  COLORREF m_textColor = RGB(0, 0, 0);
  int m_hasPictures = 0;
  int m_layoutMode = 2;
  int m_pictureWidth = 0;
  int m_pictureHeight = 0;
  int m_largestCount = 99;
  int m_smallestCount = 1;
  CPrinterHelper m_printer;
  RECT m_previewRect{};
};

// The command of a layout mode: 104 Single (2), 105 Contact (1), 106 Art
// album (0); 104 for any other mode.
UINT PrintModeCommand(int mode);
