#pragma once
// The text form of a hive file.
//
//   CORVALA REGISTRY HIVE 1            header with the format version
//   stamp 5f0c8a11d2e94b07             random per write: tells one version from the next
//   []                                 the root key of the hive
//   [Software\Brannock]                a key: its path, names joined with '\'
//   @=sz:C:\Media%00                   the default value
//   Count=dword:0000002a               name=kind:data
//   end                                the last line; nothing follows it
//
// Every key has its own section, parents before their sub-keys; the values
// of a key follow its section in their order. Kinds: dword (8 hex digits),
// qword (16 hex digits), sz, expand_sz and multi_sz (the bytes, escaped),
// none and binary (hex, two digits a byte), and hex(<type in hex>):<hex> for
// every other type or for a dword or qword of another size.
//
// Names and string data are UTF-8 as far as they are valid UTF-8; every other
// byte, '%', control characters and the characters that delimit the field
// ('\', '[', ']' in key names; '=', '@', '[', ']' in value names) are written
// as %XX. Each line ends with a line feed and nothing is trimmed.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/registry/key_tree.h"

namespace corvala::registry {

// The first line of every hive file, without its line feed.
inline constexpr std::string_view kHiveHeader = "CORVALA REGISTRY HIVE 1";
// Largest hive file that is read or written.
constexpr std::size_t kMaxHiveFileBytes = 64u << 20;

struct ParsedHive {
  std::unique_ptr<Key> root;  // null when the text is damaged
  std::uint64_t stamp = 0;
  std::string error;          // what is wrong, for the log, when damaged
};

// The whole text of a hive.
std::string FormatHive(const Key& root, std::uint64_t stamp);

// Parses a whole hive text; any fault gives a null root and the reason.
ParsedHive ParseHive(std::string_view text);

// The stamp from the first two lines of a hive text (which may be only the
// beginning of the file), or nothing when they are not well formed.
std::optional<std::uint64_t> PeekHiveStamp(std::string_view beginning);

}  // namespace corvala::registry
