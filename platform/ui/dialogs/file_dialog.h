#pragma once
// CFileDialogBase: the open-file dialog with room for the program's own
// controls, over Qt's own (non-native) file dialog. Subclasses add controls
// as child windows of the dialog, placed by hand beside the file list, and
// follow the dialog through three hooks:
//   OnFileNameChange - the selection or the typed file name changed;
//   OnFolderChange   - the dialog shows another folder;
//   OnFileNameOK     - the user confirmed (Open, Enter, a double click on
//                      a file); nonzero keeps the dialog open.
// Open on one selected folder enters it (no hook). Cancel, Escape and the
// close box run OnCancel, which ends the dialog with IDCANCEL.
//
// "The file list" is the list of the folder's items (GetListRect: the
// rectangle of the view area in the dialog's client coordinates); "the
// file-name box" is the name edit. Items are files or folders as the file
// system says. The folder's list is read in the background: tests wait
// until GetListItemCount shows what they expect.
//
// UI thread only.

#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/dialogs/standard_dialogs.h"
#include "platform/ui/window/window.h"

struct FileDialogOptions {
  std::string caption;
  std::string initialFolder;                // empty: the current folder
  std::string fileName;                     // the name box at the start
  std::vector<OpenFileNameFilter> filters;  // entries without patterns are left out
  bool multiSelect = false;
};

class CFileDialogBase : public CWindow {
 public:
  explicit CFileDialogBase(FileDialogOptions options);
  ~CFileDialogBase() override;

  // IDOK or IDCANCEL (or the code given to EndDialog); -1 when the window
  // could not be made. The window is destroyed before it returns.
  INT_PTR DoModal(CWindow* parent = nullptr);
  // Makes, initialises and shows the dialog without waiting; EndDialog then
  // destroys it.
  BOOL CreateModeless(CWindow* parent = nullptr);
  void EndDialog(INT_PTR result);
  INT_PTR GetResult() const { return m_result; }

  // ---- the dialog's state ----
  // The folder shown (no trailing "/" apart from the root).
  std::string GetFolderPath() const;
  void SetFolderPath(const std::string& folder);
  // The text of the name box, and its first name (unquoted).
  std::string GetFileNameText() const;
  void SetFileNameText(std::string_view text);
  std::string GetFileName() const;
  // Whether the name box is the dialog's focused control (the user types
  // there; the list's selection then follows the typed names).
  bool IsFileNameBoxFocused() const;

  // ---- the file list ----
  // Whether the shown folder's items have all been read.
  bool IsFolderLoaded() const;
  BOOL GetListRect(RECT* rect) const;
  // Items of the shown folder (in the list's order), and the selected ones
  // among them (a path typed in the name box may select an item of another
  // folder, which is not the list's).
  int GetListItemCount() const;
  std::vector<std::string> GetListItems() const;
  std::vector<std::string> GetSelectedItems() const;
  // Selects exactly the named items (as a user's click and Ctrl-clicks).
  BOOL SelectListItems(const std::vector<std::string>& names);
  // The first item whose name starts with `prefix` (no regard to case);
  // -1 when none.
  int FindListItem(std::string_view prefix) const;
  // Makes the item the focused one and scrolls it into view.
  BOOL FocusListItem(int index);
  std::string GetFocusedListItem() const;

  // ---- the Open button ----
  void EnableOpenButton(BOOL enable);
  BOOL IsOpenButtonEnabled() const;
  // What a press of Open does (nothing while it is disabled).
  void ClickOpen();
  void ClickCancel();

  // Fixes the width of the file list's area (the dialog's layout leaves
  // the room beside it free for the program's controls).
  void SetListWidth(int width);

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  // Runs the hooks as the dialog would (also for tests).
  void NotifyFileNameChange();
  void NotifyFolderChange();
  // A press of Open: a single folder is entered; else OnFileNameOK.
  void Accept();
  // The window system asked the dialog to go (Escape, the close box).
  void Reject();

 protected:
  virtual BOOL OnInitDialog();
  virtual void OnFileNameChange();
  virtual void OnFolderChange();
  virtual BOOL OnFileNameOK();
  virtual void OnCancel();
  // The shown folder's items have been read (after OnFolderChange).
  virtual void OnFolderLoaded();
  void OnClose() override;
  QWidget* MakeWidget(QWidget* parent, int flags) override;

 private:
  BOOL Make(CWindow* parent);

  FileDialogOptions m_options;
  bool m_modal = false;
  bool m_ending = false;
  std::string m_notifiedFolder;
  std::string m_loadedFolder;
  int m_openWanted = -1;  // the state the program asked for; -1 none
  INT_PTR m_result = -1;
};
