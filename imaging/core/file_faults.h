#pragma once
// Injected file faults. The file layer (CCrtFileStream's writes and close,
// the library's syncs and renames) asks before each operation whether it
// should fail, so a save can be driven through a full disk, an I/O error, a
// short write or a failed sync at any step without filling a real disk.
// Tests and the crash driver install a hook; without one the check is a
// single atomic load.

#include <functional>
#include <string>

enum class FileOperation { kWrite, kClose, kSync, kRename };

enum class FileFault {
  kNone,
  kNoSpace,     // the operation fails with ENOSPC
  kIoError,     // the operation fails with EIO
  kShortWrite,  // a write stores only part of its bytes (ENOSPC for the rest)
};

// (operation, path of the file) -> the fault to simulate.
using FileFaultHook = std::function<FileFault(FileOperation, const std::string&)>;

// Installs the hook for every thread of the process; an empty hook removes it.
void SetFileFaultHook(FileFaultHook hook);

// The fault the hook asks for (kNone without a hook). A failing fault sets
// errno to ENOSPC or EIO.
FileFault CheckFileFault(FileOperation operation, const std::string& path);
