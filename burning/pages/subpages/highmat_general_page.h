#pragma once
// CCreateHighMATGeneral: the General tab of the HighMAT write page: the
// summary, the disc menu's background image (a JPEG chosen with Browse and
// handed to the HighMAT document at once) with a stretched preview, and a
// tip on the best image size.
//
// A new page shows the document's image when it holds one; only a document
// without an image gets the default "<program folder>/HighMATBKImage/
// HighBK.jpg", so that a page made again keeps the user's choice.
//
// UI thread only.

#include <memory>
#include <string>

#include "burning/pages/subpages/general_pages.h"
#include "burning/pages/subpages/sub_page_support.h"
#include "platform/win/module_path.h"

class CContextMenuEdit;

class CCreateHighMATGeneral final : public CGeneralPage {
 public:
  static constexpr UINT kBrowseId = 9225;
  static constexpr UINT kTypeText = 13052;
  static constexpr UINT kBkImageText = 12699;
  static constexpr UINT kTipText = 13195;
  static constexpr UINT kFilterText = 13128;
  static constexpr UINT kRefusedText = 13213;

  explicit CCreateHighMATGeneral(CBurnProject& project, std::string programFolder = GetProgramFolder());
  ~CCreateHighMATGeneral() override;

  // Browse: the open-file dialog; a file the shell resolves becomes the
  // image path, goes to the document and the preview is repainted;
  // otherwise message 13213 and nothing changes.
  void OnBrowse();
  void RegisterFocus() override;

  void SetFileChooser(SubPageFileChooser chooser) { m_chooser = std::move(chooser); }
  CContextMenuEdit* GetImageEdit() const { return m_imageEdit.get(); }
  const std::string& GetImagePath() const { return m_imagePath; }
  std::string GetDefaultImagePath() const;

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void MakePathEdit() override;
  void PaintPreview(CDC& dc, const RECT& rect) override;
  void PaintTips(CDC& dc, const RECT& rect) override;
  std::string OptionText(DrawItem item) const override;

 private:
  std::string m_programFolder;
  LOGFONT m_tipFont{};
  std::unique_ptr<CContextMenuEdit> m_imageEdit;
  std::string m_imagePath;
  SubPageFileChooser m_chooser = &ShowSubPageOpenDialog;
};
