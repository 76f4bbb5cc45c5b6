#pragma once
// Conversions between the program's 8-bit text and UTF-16 into caller
// buffers and new buffers, for code that hands paths and names to UTF-16
// interfaces. The 8-bit code page is UTF-8; ill-formed input becomes U+FFFD
// (platform/win/text.h). A string is never split inside a character: a
// UTF-8 sequence or a UTF-16 surrogate pair is converted whole or not at all.

#include <memory>

#include "platform/win/types.h"

// Characters of the path buffers (the terminating NUL included).
inline constexpr int kWidePathChars = MAX_PATH;

// Converts `ansi` into `wide`, a buffer of kWidePathChars characters, and
// returns `wide`. A text longer than the buffer holds is cut at the last
// whole character that fits; the result is always terminated. A null `ansi`
// gives the empty string; a null `wide` returns null.
WCHAR* AnsiToWide260(const char* ansi, WCHAR* wide);

// Converts the whole of `ansi`, its terminator included, into `buffer` of
// `characters` UTF-16 units. Returns the units written (terminator
// included); with `characters` 0, the units needed and nothing written.
// Returns 0 with ERROR_INSUFFICIENT_BUFFER as the last error when the buffer
// is too small (the buffer then holds the empty string, never a partial
// one), and 0 with ERROR_INVALID_PARAMETER for a null text, a null buffer
// of nonzero size or a negative size.
int AnsiToWide(const char* ansi, WCHAR* buffer, int characters);

// The same from UTF-16 to 8-bit text: `bytes` is the buffer's size, and the
// result counts bytes.
int WideToAnsi(const WCHAR* wide, char* buffer, int bytes);

// A new terminated copy of the text in the other encoding, in a buffer one
// byte (or one character) larger than the converted text with its
// terminator; null for a null text.
std::unique_ptr<char[]> WideToAnsiAlloc(const WCHAR* wide);
std::unique_ptr<WCHAR[]> AnsiToWideAlloc(const char* ansi);
