#pragma once
// The multi-selection open-file dialog of the program, and its filters.
//
// The dialog itself belongs to the window layer: it installs a handler with
// SetOpenFileDialogHandler. The handler gets the request (owner, initial
// folder, the filter in the double-NUL form and split into entries, the
// flags and the most files wanted) and answers with the chosen files in the
// multi-selection result form: the folder, NUL, every file name followed by
// a NUL, and a final NUL; or, for one file, its full path and two NULs.
// Until a handler is installed (and in tests of the core) the dialog is
// cancelled.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/core/owned_ptr_array.h"
#include "platform/win/types.h"

// The flags the dialog is shown with: hide read-only, no change of the
// current folder, multiple selection, path and file must exist, explorer
// style.
inline constexpr DWORD kOpenFileDialogFlags = 0x81A0C;

// The owning list of paths the dialog gives.
using CPathList = COwnedPtrArray<std::string>;

// The filter in the double-NUL form. With a title: the title, NUL, then
// "*.ext;" for every extension (the last keeps its semicolon), NUL. Then for
// every extension the pair description (descriptions[i], or "*.ext" without
// descriptions), NUL, "*.ext", NUL. Finally one more NUL. The extensions end
// at the first empty one; `descriptions` (optional) follows their order.
std::string BuildFileDialogFilter(const char* title, const std::vector<std::string>& extensions,
                                  const std::vector<std::string>* descriptions);

// One entry of a filter: the text shown and its patterns ("*.jpg").
struct FileDialogFilterEntry {
  std::string description;
  std::vector<std::string> patterns;
  friend bool operator==(const FileDialogFilterEntry&, const FileDialogFilterEntry&) = default;
};

// Splits a double-NUL filter into its entries: pairs of description and
// pattern list (patterns separated by ';', empty ones dropped). A pair
// without its pattern part ends the list.
std::vector<FileDialogFilterEntry> SplitFileDialogFilter(std::string_view filter);

struct OpenFileDialogRequest {
  HWND owner = nullptr;
  std::string initialFolder;                    // empty: the dialog's choice
  std::string filter;                           // double-NUL form
  std::vector<FileDialogFilterEntry> filters;   // the same, split
  DWORD flags = kOpenFileDialogFlags;
  int maxFiles = 1;                             // at least 1
};

// Returns true with the result (see above) when the user chose files, false
// when the dialog was cancelled or failed.
using OpenFileDialogHandler = std::function<bool(const OpenFileDialogRequest& request, std::string& result)>;

// Installs a handler (an empty one restores the default, which cancels) and
// returns the previous one.
OpenFileDialogHandler SetOpenFileDialogHandler(OpenFileDialogHandler handler);

// Shows the dialog with the filter BuildFileDialogFilter(filterTitle,
// extensions, none) and returns the chosen paths, or null when it was
// cancelled.
std::unique_ptr<CPathList> ShowOpenFileDialog(HWND owner, const char* initialFolder, const char* filterTitle,
                                              const std::vector<std::string>& extensions, int maxFiles);

// The paths of a multi-selection result: null for an empty result; else a
// list (capacity 5) holding, for every name after the first string, the
// first string (the folder) joined with the name, or, when no name follows,
// the first string itself.
std::unique_ptr<CPathList> SplitMultiSelectResult(std::string_view result);
