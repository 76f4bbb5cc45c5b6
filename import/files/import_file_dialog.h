#pragma once
// CImportFileDialog: the open-file dialog behind File > Import, with a
// narrow column on the right of the file list: a preview of the selected
// file, a line that counts the selected files and folders, and "Get Media",
// which takes the whole selection, folders included: every file below them
// that the library makes a media of (pictures, videos, music and
// documents), at any depth. Whatever the user confirms (Open, a double
// click, Enter, or Get Media) ends up in the chosen-path list; the files
// found in chosen folders that are of no kind the library takes are kept
// aside to be named to the user. Cancel leaves no list.
//
// Open and Get Media are enabled while something is chosen: items selected
// in the list, or names typed in the name box. Open on one folder (selected
// in the list, or typed with nothing selected) opens the folder; on
// anything else it takes the choice as Get Media does. A typed name may be
// a folder anywhere (a full path): Get Media takes every file below it.
//
// The type list offers every kind the library takes (pictures, videos,
// music, documents) together and each kind alone. Without an initial
// folder the dialog opens where the last import chose its files, else in
// the user's pictures folder.
//
// UI thread only.

#include <memory>
#include <string>
#include <vector>

#include "imaging/settings/file_dialog.h"
#include "platform/ui/dialogs/file_dialog.h"
#include "platform/ui/gdi/gdi_types.h"

class CButton;
class CGraphStatic;
class CImageStatic;

constexpr UINT IDC_GET_MEDIA = 1101;

class CImportFileDialog : public CFileDialogBase {
 public:
  // Above this many selected files the count reads "More than 1000"; the
  // walk over the selected files stops past the second number.
  static constexpr int kFolderFileLimit = 1000;
  static constexpr int kSelectionWalkLimit = 10000;

  // initialFolder: null or empty for the dialog's own choice (GetStartFolder).
  CImportFileDialog(CWindow* parent, const char* initialFolder);
  ~CImportFileDialog() override;

  // Runs the dialog modally over the parent given at construction.
  INT_PTR RunModal() { return DoModal(m_parent); }
  // The font of the button and labels; set before the dialog runs.
  void SetDialogFont(const LOGFONT& font);
  // The chosen paths, null when nothing was chosen (or it was cancelled).
  const CPathList* GetChosenList() const { return m_chosen.get(); }
  std::unique_ptr<CPathList> TakeChosenList() { return std::move(m_chosen); }
  // The files below the chosen folders that are of no kind the library
  // takes (hidden files apart), and how many folders were chosen.
  const std::vector<std::string>& GetLeftOutFiles() const { return m_leftOut; }
  int GetChosenFolderCount() const { return m_chosenFolders; }

  // The folder of the last import while it exists, else the pictures
  // folder, else the home folder.
  static std::string GetStartFolder();

  int GetSelectedFileCount() const { return m_fileCount; }
  int GetSelectedFolderCount() const { return m_folderCount; }
  bool IsPreviewShown() const { return m_previewShown; }
  int GetListWidth() const { return m_listWidth; }
  CButton* GetGetMediaButton() const { return m_getMedia.get(); }
  CImageStatic* GetPreview() const { return m_preview.get(); }
  CGraphStatic* GetPreviewLabel() const { return m_previewLabel.get(); }
  CGraphStatic* GetInfoLabel() const { return m_infoLabel.get(); }

  // Walks the selection: with a list, collects (folders through the folder
  // scan, then the names of the name box); with firstPath, stores the path
  // to preview (the preferred one when it is still chosen, else the first).
  void CollectSelection(CPathList* list, std::string* firstPath, const std::string* preferred);
  void UpdateButtons();
  void UpdateSelectionInfo();

 protected:
  BOOL OnInitDialog() override;
  void OnFileNameChange() override;
  void OnFolderChange() override;
  BOOL OnFileNameOK() override;
  void OnCancel() override;
  void OnClose() override;
  void OnSize(UINT type, int cx, int cy) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  void OnGetMedia();
  // The names in the name box: its quoted names, else its one name.
  std::vector<std::string> TypedNames() const;
  // Keeps the shown folder for the next dialog.
  void RememberFolder();

  CWindow* m_parent;
  int m_listWidth = 0;
  int m_fileCount = 0;
  int m_folderCount = 0;
  bool m_previewShown = true;
  bool m_takenByGetMedia = false;
  std::unique_ptr<LOGFONT> m_font;
  std::unique_ptr<CButton> m_getMedia;
  std::unique_ptr<CImageStatic> m_preview;
  std::unique_ptr<CGraphStatic> m_previewLabel;
  std::unique_ptr<CGraphStatic> m_infoLabel;
  std::unique_ptr<CPathList> m_chosen;
  std::vector<std::string> m_leftOut;
  int m_chosenFolders = 0;
};
