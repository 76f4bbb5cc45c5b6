#pragma once
// The program's open-file dialog (file_dialog.h) on the window layer's
// standard open-file dialog (platform/ui/dialogs/standard_dialogs.h): the request's
// filter entries become the dialog's type list, its flags and file count
// the selection mode, and the chosen files come back in the
// multi-selection result form that ShowOpenFileDialog reads.

#include <string>
#include <vector>

#include "imaging/settings/file_dialog.h"

// Installs ShowStandardFileDialog as the open-file dialog handler. Call it
// once the QApplication exists.
void InstallStandardFileDialog();

// The handler: shows the dialog for the request (any thread). Several files
// are chosen only when the flags allow multiple selection and maxFiles is
// above 1, and then at most maxFiles of them; a single selection needs an
// existing file when the flags ask for one. True with the result when the
// user chose files, false when the dialog was cancelled.
bool ShowStandardFileDialog(const OpenFileDialogRequest& request, std::string& result);

// The multi-selection result form of absolute paths: for one path, the path
// and two NULs; for several, their common folder, NUL, every path relative
// to it followed by a NUL, and a final NUL. Empty for no paths and for
// several paths without a common folder (relative ones).
std::string MakeMultiSelectResult(const std::vector<std::string>& paths);
