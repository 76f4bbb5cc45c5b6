#pragma once
// The keyword list rule of the Caption page's Film Roll text: trimmed; a
// text with "&" is split at every "&", each part trimmed, sorted without
// regard to case with one of each case-insensitive duplicate kept (the
// first), and joined with " & " (an empty part sorts first); the result is
// cut to 255 bytes, never inside a UTF-8 sequence.

#include <string>

std::string NormalizeKeywordList(const std::string& text);
