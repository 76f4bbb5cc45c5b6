#pragma once
// Profile (INI) files: the GetPrivateProfile* / WritePrivateProfile* family
// with the semantics the program's settings code relies on.
//
// File format (UTF-8, a leading byte-order mark is skipped and kept):
//   [Section]
//   Key=Value
// - Section and key names are compared without regard to case (CompareNoCase
//   of text.h) and keep the spelling they were written with. Names and values
//   are trimmed of spaces and tabs; a value enclosed in a matching pair of
//   double or single quotes loses them when read as a string.
// - A line starting with ';' is a comment. Lines before the first section,
//   a '[' line without ']' and a line without '=' (or with an empty key) are
//   ignored by every read and kept by every write. When a section name occurs
//   more than once, the first occurrence is the one read and written.
// - Lines end with LF or CR LF; a file that uses CR LF keeps it when
//   rewritten, new files use LF.
//
// Reads never change the file. A missing file reads as an empty one
// (GetLastError() is ERROR_FILE_NOT_FOUND). Parsed files are cached by path;
// a cached file is used only while its identity, size and change times are
// unchanged and it was last changed well before it was read, so a change by
// another process (or the same second) is always seen.
//
// Writes replace the whole file atomically (a temporary file in the same
// folder renamed over it) under a lock on the folder, so readers see the old
// or the new file, never a mix, and concurrent writers in any process do not
// lose each other's changes. A symbolic link is followed: its target is
// rewritten. The folder must exist (else ERROR_PATH_NOT_FOUND); a file that
// the user may not write is refused (ERROR_ACCESS_DENIED). Names and values
// holding a line break, keys holding '=' or starting with '[' or ';', and
// section names holding ']' would break the file and are refused
// (ERROR_INVALID_PARAMETER).
//
// Truncation: a value that does not fit the caller's buffer of `size` bytes
// is cut to at most size - 1 bytes (never inside a UTF-8 sequence) and
// terminated; a double-NUL-terminated list is cut to at most size - 2 bytes
// and ends with two NULs. GetLastError() is then ERROR_MORE_DATA. The
// returned length is the number of bytes stored before the (last)
// terminating NUL.

#include <cstddef>

#include "platform/win/types.h"

// Error codes of the struct form, beside those of types.h.
inline constexpr LONG ERROR_INVALID_DATA = 13;
inline constexpr LONG ERROR_BAD_LENGTH = 24;
inline constexpr LONG ERROR_FILE_TOO_LARGE = 223;

// The largest profile file handled. A larger file reads as empty and is not
// rewritten; GetLastError() is ERROR_FILE_TOO_LARGE.
inline constexpr std::size_t kMaxProfileFileBytes = 16u * 1024u * 1024u;

// - section null: the names of every section, as a double-NUL-terminated list.
// - key null: the names of every key of the section, as such a list.
// - otherwise the key's value, or the default when the key (or section, or
//   file) is missing: a null default is "", and trailing spaces of the default
//   are dropped. A key that is present with an empty value gives "".
// Returns the length stored (see Truncation); 0 with a null buffer or size 0.
DWORD GetPrivateProfileString(const char* section, const char* key, const char* default_value,
                              char* returned, DWORD size, const char* file);

// The value read as an integer: optional spaces, an optional sign, then
// decimal digits or "0x" and hex digits, up to the first other character
// ("55zz" gives 55, "abc" gives 0), wrapping like an unsigned 32-bit
// number. A missing key or an empty value gives the default.
UINT GetPrivateProfileInt(const char* section, const char* key, INT default_value, const char* file);

// Every "key=value" line of the section (names and values trimmed, quotes
// kept) as a double-NUL-terminated list; 0 when the section is missing.
DWORD GetPrivateProfileSection(const char* section, char* returned, DWORD size, const char* file);

// Every section name, once each (case-insensitively), in file order, as a
// double-NUL-terminated list.
DWORD GetPrivateProfileSectionNames(char* returned, DWORD size, const char* file);

// Sets key=value in the section, adding the section at the end of the file
// and the key after the last key line of the section when they are missing.
// A null value deletes the key, a null key deletes the section with all its
// lines. Deleting something that is not there succeeds and writes nothing.
// All three of section, key and value null only flushes (there is no write
// cache): TRUE. Otherwise a null section is an error.
BOOL WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file);

// Replaces every line of the section with the "key=value" lines of `lines`
// (a double-NUL-terminated list; entries without '=' are refused), adding
// the section when it is missing. A null `lines` deletes the section.
BOOL WritePrivateProfileSection(const char* section, const char* lines, const char* file);

// The struct form: the bytes as upper-case hex pairs followed by one more
// pair, the checksum (the sum of the bytes modulo 256). Reading accepts
// either case and fills `data` only when the text is exactly 2 * (size + 1)
// hex digits (else ERROR_BAD_LENGTH) and the checksum matches (else
// ERROR_INVALID_DATA); a missing key gives FALSE with ERROR_FILE_NOT_FOUND.
// Writing null data deletes the key.
BOOL GetPrivateProfileStruct(const char* section, const char* key, void* data, UINT size, const char* file);
BOOL WritePrivateProfileStruct(const char* section, const char* key, const void* data, UINT size,
                               const char* file);
