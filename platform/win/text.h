#pragma once
// Text helpers. The program's strings are UTF-8; interfaces that pass
// UTF-16 strings use std::u16string. Conversions never fail: every
// ill-formed UTF-8 sequence and every unpaired UTF-16 surrogate becomes
// U+FFFD. Case-insensitive comparison folds ASCII, Latin-1 and Latin
// Extended-A with a fixed table, so that it never depends on the locale.

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

inline constexpr char32_t kReplacementChar = 0xFFFD;

// ---- UTF-8 <-> UTF-16 ---------------------------------------------------------
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// ---- UTF-8 characters ---------------------------------------------------------
// Decodes the character that starts at byte `pos` and moves `pos` past it.
// An ill-formed sequence gives kReplacementChar and `pos` moves past its
// maximal well-formed start (at least one byte), so each bad sequence counts
// as one character; `valid` (when given) tells which case it was. `pos` must
// be below text.size().
char32_t DecodeUtf8(std::string_view text, std::size_t& pos, bool* valid = nullptr);

// Appends the UTF-8 form of a code point; surrogates and values above
// U+10FFFF are written as U+FFFD.
void AppendUtf8(std::string& out, char32_t code_point);

// Byte position of the character after the one at `pos` (never inside a
// sequence); text.size() at the end.
std::size_t NextUtf8Char(std::string_view text, std::size_t pos);

// Whether the text is well-formed UTF-8.
bool IsValidUtf8(std::string_view text);

// The text cut to at most `limit` bytes, never inside a UTF-8 sequence: a
// character that would be split is dropped whole.
std::string CutUtf8(std::string text, std::size_t limit);

// ---- case ---------------------------------------------------------------------
char ToLowerAscii(char c);
char ToUpperAscii(char c);
std::string ToLowerAscii(std::string_view text);
std::string ToUpperAscii(std::string_view text);

// The lower-case form of a code point for ASCII, Latin-1 and Latin
// Extended-A; every other code point is returned unchanged.
char32_t ToLowerChar(char32_t code_point);

// The text with every character lowered by ToLowerChar; ill-formed bytes are
// kept as they are.
std::string ToLower(std::string_view utf8);

// Case-insensitive comparison of UTF-8 text: < 0, 0 or > 0. Characters are
// compared by their lowered code points; an ill-formed byte sorts after every
// character and by its value, so different bad bytes never compare equal.
int CompareNoCase(std::string_view a, std::string_view b);
bool EqualsNoCase(std::string_view a, std::string_view b);
// Equality with only the ASCII letters folded; every other byte must match.
bool EqualsNoCaseAscii(std::string_view a, std::string_view b);

// ---- digits -------------------------------------------------------------------
// The value of a hexadecimal digit of either case; -1 for any other character.
int HexDigitValue(char c);

// ---- HTML ---------------------------------------------------------------------
// "&", "<", ">", '"' and "'" as character references; every other byte
// (UTF-8 sequences included) as it is. Safe in element text and in an
// attribute value quoted with either quote.
std::string EscapeHtml(std::string_view text);

// ---- texts with placeholders ----------------------------------------------------
// The text with each "%s" of `format` replaced by the next value, in order (a
// "%s" without a value leaves nothing in its place). Texts of the string
// table take their file names and counts this way.
std::string FillPlaceholders(std::string_view format, std::initializer_list<std::string_view> values);
