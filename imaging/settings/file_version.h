#pragma once
// The file version of one of the project's own files (the program and its
// libraries), read from the version note that each of them carries
// (platform/win/version_note.h). Other files have no version.

#include "platform/win/types.h"

// Stores the file version (most significant 32 bits: major << 16 | minor;
// least significant: patch << 16 | build) of the file at `path` (UTF-8) in
// *version. S_OK when the file is a 64-bit little-endian ELF file holding
// the note; E_INVALIDARG for a null path or version; E_FAIL for a file that
// cannot be read, is not such an ELF file, is damaged, or has no note (any
// file that is not ours). *version is left as it was on failure.
HRESULT GetFileVersion(const char* path, ULONGLONG* version);
