#pragma once
// The standard dialogs of the window layer: the message box behind
// MessageBox (platform/win/message_box.h), the open-file dialog, the
// folder chooser and the colour chooser, over Qt
// (the Qt types stay in the source).
//
// Both may be called from any thread. On the UI thread they show the dialog
// at once (modal, with its own event loop); from another thread the call is
// handed to the UI thread and blocks until the dialog is answered. As with
// SendMessage, a call from a thread that the UI thread is waiting for
// deadlocks. Without a QApplication no dialog can show: the message box
// then writes "caption: text" to stderr and answers with its default
// button, and the open-file dialog is cancelled.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/message_box.h"
#include "platform/win/types.h"

// Installs ShowStandardMessageBox as the handler of MessageBox and returns
// the handler it replaced. Call it once the QApplication exists. A box
// asked for without a caption is titled `untitledCaption` (a program gives
// its own title, so that every box carries it); empty: such boxes stay
// untitled.
MessageBoxHandler InstallStandardDialogs(std::string untitledCaption = {});

// The message box: `text` (plain text) with `caption` as its title, the
// buttons, icon and default button of `type` (MB_OK ... MB_CANCELTRYCONTINUE,
// MB_ICON*, MB_DEFBUTTON*; MB_TOPMOST and MB_SYSTEMMODAL keep it above other
// windows), owned by the top-level widget of `owner` when that is a live
// window (a gone or null owner shows it without one). Returns the id of the
// button that closed it (IDOK, IDCANCEL, IDYES, ...). Escape and the close
// button answer with the box's cautious choice: IDCANCEL, else IDNO, else
// IDABORT, else its only button; the same answer is given when the box is
// taken away without a button (its owner destroyed). 0 when the box could
// not be shown (the QApplication went while a worker thread waited).
int ShowStandardMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type);

// A notice that waits for no answer, for news that comes after the user
// has gone on (a program started for the user that failed afterwards):
// `text` (plain text) with `caption` as its title, the icon of `type` and
// one OK button, which closes it (as do Escape and the close button). It is
// owned by the top-level widget of `owner` when that is a live window and
// goes with it. Unlike MessageBox it blocks no window and leaves the
// keyboard where it was: it is shown without activating (an activation
// that the window system gives it on showing, with the mouse pointer
// elsewhere, is handed back to the window that was active), and it stands
// where the pointer is not, so the click the user is making lands where it
// was aimed. While a notice of the same owner, caption and text shows, no
// second one is shown. `keep` (what the text speaks of, such as files it
// names) is held until the box that shows the text is closed or goes with
// its owner. True when a new box was shown. Any thread (another thread
// waits until the UI thread has shown it); without a QApplication it writes
// "caption: text" to stderr and returns false.
bool ShowNoticeBox(HWND owner, const std::string& text, const std::string& caption, UINT type,
                   std::shared_ptr<const void> keep = {});

// One entry of the open-file dialog's type list: the text shown and the
// patterns ("*.jpg") of the files it lists.
struct OpenFileNameFilter {
  std::string description;
  std::vector<std::string> patterns;
};

struct OpenFileNameOptions {
  HWND owner = nullptr;                      // a live window, else none
  std::string title;                         // empty: the dialog's own
  std::string initialFolder;                 // empty: the current folder
  std::vector<OpenFileNameFilter> filters;   // entries without patterns are left out
  bool multiSelect = false;                  // several files from one folder
  bool fileMustExist = true;                 // single selection: only existing files
  int maxFiles = 1;                          // multiSelect: at most this many (at least 1)
};

// Shows the open-file dialog. True with the chosen files' full paths (in
// the order chosen) when the user accepted; false, with `paths` emptied,
// when the dialog was cancelled or could not be shown. With multiSelect the
// dialog does not accept more than maxFiles files: it tells the user and
// stays open.
bool ShowOpenFileNameDialog(const OpenFileNameOptions& options, std::vector<std::string>& paths);

struct SaveFileNameOptions {
  HWND owner = nullptr;                      // a live window, else none
  std::string title;                         // empty: the dialog's own
  std::string initialFolder;                 // empty: the current folder
  std::string initialName;                   // the name proposed in the name box
  std::string defaultExtension;              // added (with a dot) to a name typed without one
  std::vector<OpenFileNameFilter> filters;   // entries without patterns are left out
  int filterIndex = 1;                       // the filter chosen first, from 1
  int* chosenFilter = nullptr;               // when given and accepted: the filter in use, from 1
};

// Shows the save-file dialog: the folder of the name must exist (the file
// may be new); the dialog asks nothing about a file that exists (its
// caller decides). True with the chosen full path in `path` when the user
// accepted; false, with `path` emptied, when the dialog was cancelled or
// could not be shown. An accepted empty name gives true with an empty
// path.
bool ShowSaveFileNameDialog(const SaveFileNameOptions& options, std::string& path);

// Which folders the folder chooser's OK may take (the full path of the
// folder OK would give); empty: every folder.
using FolderChoiceFilter = std::function<bool(const std::string& folder)>;

// The folder chooser: folders only, titled `title`, starting in
// `startFolder` (any length; empty: the current folder). True with the
// chosen folder's full path in `folder` when the user accepted; `folder`
// stays as it was otherwise. With `canChoose`, OK is greyed whenever the
// folder it would give (the one selected, typed or entered) is one the
// filter refuses, and Enter does not accept such a folder either.
bool ShowBrowseForFolderDialog(HWND owner, const std::string& title, const std::string& startFolder,
                               std::string& folder, FolderChoiceFilter canChoose = {});

// The colour chooser: the start colour (with CC_RGBINIT) and 16 custom
// colours go in (COLORREF, red in the low byte); on OK rgbResult is the
// chosen colour. The custom colours the user left come back in
// lpCustColors (may be null) whatever the answer. Flags other than
// CC_RGBINIT change nothing here: every colour may be chosen. A handler
// set with SetChooseColorHandler answers instead of the dialog (tests).
constexpr DWORD CC_RGBINIT = 0x00000001;
constexpr DWORD CC_FULLOPEN = 0x00000002;
constexpr DWORD CC_ANYCOLOR = 0x00000100;
constexpr int kCustomColorCount = 16;

struct CHOOSECOLOR {
  HWND hwndOwner = nullptr;
  COLORREF rgbResult = 0;
  COLORREF* lpCustColors = nullptr;  // kCustomColorCount colours
  DWORD Flags = 0;
  // With placed set the dialog opens with its top-left corner at this
  // point of the screen (where a hook would have moved it).
  bool placed = false;
  POINT topLeft{};
};

// TRUE when the user chose a colour, FALSE when cancelled or when no dialog
// could show.
BOOL ChooseColor(CHOOSECOLOR* choose);
using ChooseColorHandler = std::function<BOOL(CHOOSECOLOR&)>;
// Returns the handler it replaces; null: the dialog again.
ChooseColorHandler SetChooseColorHandler(ChooseColorHandler handler);
