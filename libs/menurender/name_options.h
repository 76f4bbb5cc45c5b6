#pragma once
// Options written in object names: a key (such as /NAME or /HL) found
// anywhere in the upper-cased name, followed by its value. The character
// right behind the key decides: the end of the name or a blank means the
// key is present with an empty value; ':' or '_' is skipped with any blanks
// behind it; any other character starts the value at once. A value runs up
// to a comma, a blank or the end; after a comma (and blanks) a second value
// runs the same way. Values are cut to a byte limit at a UTF-8 character
// (11 bytes for options, 39 for the template name).

#include <cstddef>
#include <string>

inline constexpr std::size_t kOptionValueLimit = 11;
inline constexpr std::size_t kTemplateNameLimit = 39;

struct NameOption {
  bool present = false;
  std::string first;   // as written in the name (not upper-cased)
  std::string second;
};

// The upper-cased name (ASCII letters only, so byte offsets are kept).
std::string UpperName(const std::string& name);
// The option `key` (upper case) of `name`.
NameOption FindOption(const std::string& name, const std::string& key, std::size_t limit = kOptionValueLimit);
// True when the upper-cased name holds `key`.
bool HasKey(const std::string& name, const std::string& key);
// A number from 1 to 99 written as the option's first value; 0 otherwise.
int SlotNumber(const NameOption& option);
// At most `limit` bytes of a text, cut at a UTF-8 character.
std::string CutUtf8(const std::string& text, std::size_t limit);
