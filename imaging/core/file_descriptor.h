#pragma once
// Descriptor primitives for the library files: open by mode, typed reads
// with fixed fallback values at the end of a file, and the counted-string
// encoding used by every library file. Values are little-endian.
//
// Counted string: u16 n = byte count including the terminating NUL, then the
// characters and the NUL. n = 0 is no string; readers also take n = 0xFFFF as
// no string. So a stored string holds at most kMaxCountedStringLength
// characters.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

inline constexpr std::size_t kMaxCountedStringLength = 65533;

// Open modes of FdOpen and FdOpenW. Any other value is passed to open() as
// its flags.
enum FdOpenMode : int {
  kFdRead = 0,         // read only
  kFdWriteCreate = 1,  // write only, create, truncate
  kFdReadWrite = 2,    // read and write, create
  kFdWriteKeep = 3     // write only, create, existing contents kept
};

// Opens a file in binary mode (files are created readable and writable).
// Result: the descriptor (always 1 or more), or 0 when the open fails.
int FdOpen(const char* path, int mode);
// The open(2) flags FdOpen uses for a mode (without O_CLOEXEC).
int FdOpenFlags(int mode);
int FdOpen(const std::string& path, int mode);
// The same for a UTF-16 path, converted to the file system's UTF-8.
int FdOpenW(std::u16string_view widePath, int mode);

// Reads or writes up to count bytes (retrying short transfers); the bytes
// transferred, or -1 when an error came before any byte.
std::int64_t FdReadBytes(int fd, void* buffer, std::size_t count);
std::int64_t FdWriteBytes(int fd, const void* buffer, std::size_t count);

// Typed reads. When nothing can be read they give their fallback: 0xFFFF,
// 0xFF, -1 and -1.0; a partly read value keeps the fallback's remaining bytes.
std::uint16_t FdReadWord(int fd);
std::uint8_t FdReadByte(int fd);
std::int32_t FdReadDword(int fd);
double FdReadDouble(int fd);

// Reads a counted string. Result: the text (up to its first NUL), or no value
// for a missing string (n = 0 or 0xFFFF). A count that runs past the end of
// the file, a short read or a string without its terminating NUL is damaged
// data: no value, and *damaged (when given) is set to true; otherwise
// *damaged is set to false. A count past the end is not followed: the
// position stays just after the count.
std::optional<std::string> FdReadCountedString(int fd, bool* damaged = nullptr);

// Writes a counted string and returns the bytes written: n + 2 for a string
// (n = length + 1), 2 for null (n = 0 alone). A string longer than
// kMaxCountedStringLength is refused (nothing written), and a failed write
// reports -1.
std::int64_t FdWriteCountedString(int fd, const char* text);

// Closes a descriptor of 1 or more.
void FdClose(int fd);

// The system's SEEK_SET, SEEK_CUR or SEEK_END for a seek origin of 0 (begin),
// 1 (current) or 2 (end); -1 for any other origin.
int SeekOriginToWhence(int origin);

// 64-bit seek (origin 0 begin, 1 current, 2 end), length and position; -1 on
// error.
std::int64_t FdSeek64(int fd, std::int64_t offset, int origin);
std::int64_t FdLength64(int fd);
std::int64_t FdTell64(int fd);

// Removes the read-only state (no write permission for the owner) when it
// is set: 1 when it was not set or was removed, 0 when it could not be
// removed, the file is missing or the path is null.
int ClearReadOnly(const char* path);
