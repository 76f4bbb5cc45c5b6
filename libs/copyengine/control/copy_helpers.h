#pragma once
// Small helpers every copy engine uses: folder chains, text to BSTR, and
// the comparisons of the engines' 8-bit strings (std::string, UTF-8).

#include <string>
#include <string_view>

#include "platform/com/bstr.h"

// Creates every missing folder of `path` from its first separator on (the
// part before it, the root, is never created). An existing prefix must be
// a folder; one that exists as anything else fails the chain. True when
// every step succeeded or already existed.
bool CreateDirectoryChain(const std::string& path);

// A new BSTR from `length` bytes of UTF-8 text (null for null text).
BSTR AnsiToBstr(const char* text, std::size_t length);

// Compares two 8-bit strings: byte for byte when `caseSensitive`, else
// without regard to ASCII case. An empty string sorts before any other.
int CompareNarrow(std::string_view a, std::string_view b, bool caseSensitive);

// `path` with one trailing separator: a folder path lacking it gets '/'.
std::string WithTrailingSeparator(std::string path);
