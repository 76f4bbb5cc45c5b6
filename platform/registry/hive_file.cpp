/*
 * Writes a tree of registry keys as line-based text and reads it back. The text is a header, a
 * stamp line, one bracketed section per key with its values below, and a closing "end" line.
 * Writing walks the tree depth first; parsing goes line by line, creates keys from the section
 * paths and adds values to the latest section. Both directions share one rule for which characters
 * need escaping, so a change to it affects files already written. Parsing gives either a whole
 * tree or an error with its line number.
 */
#include "platform/registry/hive_file.h"

#include <cstdio>
#include <set>
#include <utility>
#include <vector>

namespace corvala::registry {

namespace {

enum class Field { KeyName, ValueName, Data };

constexpr char kHexDigits[] = "0123456789abcdef";

// '%' must be escaped because it starts an escape, and control bytes because a raw line feed would
// split a line. Backslash separates key names, '=' ends a value name and '@' stands for the
// unnamed value. Unescape refuses these characters when bare, so adding one here makes files that
// contain it bare unreadable.
bool MustEscape(unsigned char c, Field field) {
  if (c == '%' || c < 0x20 || c == 0x7F) return true;
  switch (field) {
    case Field::KeyName: return c == '\\' || c == '[' || c == ']';
    case Field::ValueName: return c == '=' || c == '@' || c == '[' || c == ']';
    case Field::Data: return false;
  }
  return false;
}

void AppendEscapedByte(unsigned char c, std::string& out) {
  constexpr char kUpperHex[] = "0123456789ABCDEF";
  out += '%';
  out += kUpperHex[c >> 4];
  out += kUpperHex[c & 15];
}

// Appends to `out` without clearing it. Valid UTF-8 sequences are copied whole; a high byte that
// starts none is escaped alone and the scan resumes at the next byte, so arbitrary bytes survive.
// The bytes C3 A9 stay as they are, while a lone C3 becomes "%C3".
void Escape(std::string_view in, Field field, std::string& out) {
  while (!in.empty()) {
    const auto c = static_cast<unsigned char>(in[0]);
    if (c >= 0x80) {
      if (const std::size_t length = Utf8SequenceLength(in)) {
        out.append(in.substr(0, length));
        in.remove_prefix(length);
        continue;
      }
      AppendEscapedByte(c, out);
    } else if (MustEscape(c, field)) {
      AppendEscapedByte(c, out);
    } else {
      out += static_cast<char>(c);
    }
    in.remove_prefix(1);
  }
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reverses Escape; refuses bytes that Escape would never have left bare.
bool Unescape(std::string_view in, Field field, std::string& out, std::string& error) {
  while (!in.empty()) {
    const auto c = static_cast<unsigned char>(in[0]);
    if (c == '%') {
      // The size is checked before both digits are read, so "%4" at the end of the text is a bad
      // escape, not a read past it.
      const int high = in.size() >= 3 ? HexValue(in[1]) : -1;
      const int low = in.size() >= 3 ? HexValue(in[2]) : -1;
      if (high < 0 || low < 0) {
        error = "bad escape";
        return false;
      }
      // "%0A" gives 0 * 16 + 10, the line feed. Escapes that were not needed are accepted too:
      // "%41" is 'A'.
      out += static_cast<char>(high * 16 + low);
      in.remove_prefix(3);
      continue;
    }
    if (c >= 0x80) {
      const std::size_t length = Utf8SequenceLength(in);
      // Escape writes such bytes as "%XX", so a raw one cannot come from it.
      if (length == 0) {
        error = "invalid UTF-8";
        return false;
      }
      out.append(in.substr(0, length));
      in.remove_prefix(length);
      continue;
    }
    if (MustEscape(c, field)) {
      error = "character that must be escaped";
      return false;
    }
    out += static_cast<char>(c);
    in.remove_prefix(1);
  }
  return true;
}

void AppendHex(const std::vector<BYTE>& data, std::string& out) {
  for (BYTE b : data) {
    out += kHexDigits[b >> 4];
    out += kHexDigits[b & 15];
  }
}

bool ParseHexBytes(std::string_view text, std::vector<BYTE>& out) {
  // The size limit is checked before the reserve, so oversized text allocates nothing. Empty text
  // is valid and gives empty data.
  if (text.size() % 2 != 0 || text.size() / 2 > kMaxValueDataBytes) return false;
  out.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = HexValue(text[i]);
    const int low = HexValue(text[i + 1]);
    if (high < 0 || low < 0) return false;
    out.push_back(static_cast<BYTE>(high * 16 + low));
  }
  return true;
}

// A number of exactly `digits` hex digits (or 1 to `digits` when not exact).
bool ParseHexNumber(std::string_view text, std::size_t digits, bool exact, std::uint64_t& out) {
  // Callers pass at most 16 digits, which just fill the 64 bits, so the sum below cannot overflow.
  // After a failure `out` may hold a partial number.
  if (text.empty() || text.size() > digits || (exact && text.size() != digits)) return false;
  out = 0;
  for (char c : text) {
    const int v = HexValue(c);
    if (v < 0) return false;
    out = out * 16 + static_cast<unsigned>(v);
  }
  return true;
}

std::string HexNumber(std::uint64_t value, int digits) {
  std::string out(static_cast<std::size_t>(digits), '0');
  // Fills from the right, keeping leading zeros and dropping what exceeds `digits`: 0x1f with 8
  // digits gives "0000001f".
  for (int i = digits - 1; i >= 0; --i, value >>= 4) out[static_cast<std::size_t>(i)] = kHexDigits[value & 15];
  return out;
}

std::uint64_t LittleEndian(const std::vector<BYTE>& data) {
  std::uint64_t v = 0;
  // Starts at the last, highest byte: 78 56 34 12 gives 0x12345678. Callers pass 4 or 8 bytes;
  // beyond 8 the high ones would be shifted out.
  for (std::size_t i = data.size(); i-- > 0;) v = (v << 8) | data[i];
  return v;
}

std::vector<BYTE> LittleEndianBytes(std::uint64_t v, std::size_t size) {
  std::vector<BYTE> out(size);
  for (std::size_t i = 0; i < size; ++i, v >>= 8) out[i] = static_cast<BYTE>(v & 0xFF);
  return out;
}

// Uses the named kinds where the data fits them and hex(type) for the rest. A type 4 value with
// the two bytes 01 02 becomes "hex(4):0102", so its type and odd size both survive the round trip.
void FormatValue(const Value& value, std::string& out) {
  if (value.name.empty()) {
    // A bare '@' means the unnamed value; a value really named "@" is written as "%40".
    out += '@';
  } else {
    Escape(value.name, Field::ValueName, out);
  }
  out += '=';
  const auto& data = value.data;
  switch (value.type) {
    case 4:
      if (data.size() == 4) {
        out += "dword:" + HexNumber(LittleEndian(data), 8);
        return;
      }
      break;
    case 11:
      if (data.size() == 8) {
        out += "qword:" + HexNumber(LittleEndian(data), 16);
        return;
      }
      break;
    case 1:
    case 2:
    case 7:
      out += value.type == 1 ? "sz:" : value.type == 2 ? "expand_sz:" : "multi_sz:";
      // The data goes out with its exact length, so a terminating zero in it appears as "%00" and
      // comes back when parsed.
      Escape(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), Field::Data, out);
      return;
    case 0:
      out += "none:";
      AppendHex(data, out);
      return;
    case 3:
      out += "binary:";
      AppendHex(data, out);
      return;
    default:
      break;
  }
  char prefix[24];
  std::snprintf(prefix, sizeof prefix, "hex(%x):", static_cast<unsigned>(value.type));
  out += prefix;
  AppendHex(data, out);
}

// Each key gets a section even without values, so empty keys survive. The root's path is empty and
// gives "[]". `path` is already escaped; only the child's own name is escaped when it is added.
void FormatKey(const Key& key, const std::string& path, std::string& out) {
  out += '[';
  out += path;
  out += "]\n";
  for (const Value& value : key.values) {
    FormatValue(value, out);
    out += '\n';
  }
  for (const auto& [folded, child] : key.subkeys) {
    std::string childPath = path;
    // No separator before the first name: the parser would take a leading one for an empty key
    // name and refuse the file.
    if (!childPath.empty()) childPath += '\\';
    Escape(child->name, Field::KeyName, childPath);
    FormatKey(*child, childPath, out);
  }
}

bool ParseValueData(std::string_view kind, std::string_view text, DWORD& type, std::vector<BYTE>& data,
                    std::string& error) {
  std::uint64_t number = 0;
  if (kind == "dword" || kind == "qword") {
    const std::size_t size = kind == "dword" ? 4 : 8;
    if (!ParseHexNumber(text, size * 2, true, number)) {
      error = "bad " + std::string(kind);
      return false;
    }
    type = size == 4 ? 4 : 11;
    data = LittleEndianBytes(number, size);
    return true;
  }
  if (kind == "sz" || kind == "expand_sz" || kind == "multi_sz") {
    type = kind == "sz" ? 1 : kind == "expand_sz" ? 2 : 7;
    std::string bytes;
    if (!Unescape(text, Field::Data, bytes, error)) return false;
    // Checked after unescaping, because the limit counts data bytes and an escape takes three
    // characters for one.
    if (bytes.size() > kMaxValueDataBytes) {
      error = "value too large";
      return false;
    }
    data.assign(bytes.begin(), bytes.end());
    return true;
  }
  if (kind == "none" || kind == "binary") {
    type = kind == "none" ? 0 : 3;
  } else if (kind.size() > 5 && kind.substr(0, 4) == "hex(" && kind.back() == ')') {
    // Cuts out what stands between "hex(" and ")": for "hex(4)" the size is 6, so one character,
    // "4". Up to 8 digits fit the DWORD.
    if (!ParseHexNumber(kind.substr(4, kind.size() - 5), 8, false, number)) {
      error = "bad type number";
      return false;
    }
    type = static_cast<DWORD>(number);
  } else {
    error = "unknown value kind";
    return false;
  }
  if (!ParseHexBytes(text, data)) {
    error = "bad hex data";
    return false;
  }
  return true;
}

// Line number, error and the set of declared keys build up during a run and are never reset, so a
// Parser serves one Run.
class Parser {
 public:
  ParsedHive Run(std::string_view text) {
    ParsedHive result;
    if (!Parse(text, result)) {
      // Drops the partly built tree so that a caller cannot mistake it for a whole one. The stamp
      // may already be filled in, so it says nothing about success.
      result.root.reset();
      result.error = "line " + std::to_string(line_number_) + ": " + error_;
    }
    return result;
  }

 private:
  bool Fail(std::string message) {
    error_ = std::move(message);
    return false;
  }

  bool Parse(std::string_view text, ParsedHive& result) {
    if (text.size() > kMaxHiveFileBytes) return Fail("file too large");
    std::string_view rest = text;
    // Yields only lines ended by a line feed. An unfinished last line stays in `rest`, which is
    // how the end of Parse tells its two kinds of truncation apart.
    auto nextLine = [&](std::string_view& line) {
      const std::size_t end = rest.find('\n');
      if (end == std::string_view::npos) return false;
      line = rest.substr(0, end);
      rest.remove_prefix(end + 1);
      ++line_number_;
      return true;
    };
    std::string_view line;
    if (!nextLine(line) || line != kHiveHeader) return Fail("not a hive file of this version");
    if (!nextLine(line) || line.substr(0, 6) != "stamp " ||
        !ParseHexNumber(line.substr(6), 16, true, result.stamp))
      return Fail("bad stamp line");
    result.root = std::make_unique<Key>();
    Key* current = nullptr;
    while (nextLine(line)) {
      // Cannot be confused with content, since sections start with '[' and value lines need '='.
      // Without this line the file counts as truncated, even when every line before it was good.
      if (line == "end") {
        if (!rest.empty()) return Fail("data after the end line");
        return true;
      }
      if (!line.empty() && line[0] == '[') {
        current = Section(line, *result.root);
        if (!current) return false;
      } else {
        if (!current) return Fail("value outside a key");
        if (!ValueLine(line, *current)) return false;
      }
    }
    // The count covers complete lines only; the error belongs to the next one, which is missing or
    // unfinished.
    ++line_number_;
    return Fail(rest.empty() ? "no end line (truncated)" : "unterminated last line (truncated)");
  }

  // Walks the path from the root and creates the keys it lacks, so a child may be listed before
  // its parent. "[]" skips the loop and selects the root. Returns null with the error set on
  // failure.
  Key* Section(std::string_view line, Key& root) {
    if (line.size() < 2 || line.back() != ']') {
      Fail("unterminated section");
      return nullptr;
    }
    std::string_view path = line.substr(1, line.size() - 2);
    Key* key = &root;
    std::size_t depth = 0;
    while (!path.empty()) {
      const std::size_t sep = path.find('\\');
      std::string_view part = path.substr(0, sep);
      path = sep == std::string_view::npos ? std::string_view() : path.substr(sep + 1);
      std::string name;
      if (!Unescape(part, Field::KeyName, name, error_)) return nullptr;
      // The second test catches a trailing separator: after "a\" the path is empty, and the loop
      // would otherwise end and accept it as "a".
      if (name.empty() || (sep != std::string_view::npos && path.empty())) {
        Fail("empty key name");
        return nullptr;
      }
      if (name.size() > kMaxKeyNameBytes || ++depth > kMaxKeyDepth) {
        Fail("key name or path too long");
        return nullptr;
      }
      // Keys are looked up by folded name, while the new key keeps the spelling seen first.
      // Folding has to come before `name` is moved into that key.
      std::string folded = FoldName(name);
      Key* child = key->FindSubkey(folded);
      if (!child) {
        auto made = std::make_unique<Key>(std::move(name));
        child = made.get();
        key->subkeys.emplace(std::move(folded), std::move(made));
      }
      key = child;
    }
    // Only a key's own section counts as listing it, so a parent created on the way to a child may
    // still get its section later. The keys are held by unique_ptr, so their addresses stay fixed
    // while the tree grows.
    if (!declared_.insert(key).second) {
      Fail("key listed twice");
      return nullptr;
    }
    return key;
  }

  bool ValueLine(std::string_view line, Key& key) {
    // The first '=' ends the name, since one inside a name is escaped, and the first ':' after it
    // ends the kind. In "a=sz:x=y:z" the data is "x=y:z".
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return Fail("value line without '='");
    std::string_view rawName = line.substr(0, equals);
    std::string_view rest = line.substr(equals + 1);
    const std::size_t colon = rest.find(':');
    if (colon == std::string_view::npos) return Fail("value without a kind");
    std::string name;
    if (rawName != "@") {
      if (rawName.empty()) return Fail("empty value name");
      if (!Unescape(rawName, Field::ValueName, name, error_)) return false;
      if (name.empty()) return Fail("empty value name");
      if (name.size() > kMaxValueNameBytes) return Fail("value name too long");
    }
    DWORD type = 0;
    std::vector<BYTE> data;
    if (!ParseValueData(rest.substr(0, colon), rest.substr(colon + 1), type, data, error_)) return false;
    // Compares the unescaped, folded name, so "A" and "%41" in one key count as the same value and
    // the file is refused.
    if (key.FindValue(FoldName(name))) return Fail("value listed twice");
    key.SetValue(name, type, std::move(data));
    return true;
  }

  std::size_t line_number_ = 0;
  std::string error_;
  std::set<const Key*> declared_;
};

}  // namespace

std::string FormatHive(const Key& root, std::uint64_t stamp) {
  std::string out;
  out += kHiveHeader;
  // The fixed 16 digits put the stamp at a known offset, which PeekHiveStamp depends on.
  out += "\nstamp " + HexNumber(stamp, 16) + "\n";
  FormatKey(root, std::string(), out);
  out += "end\n";
  return out;
}

ParsedHive ParseHive(std::string_view text) { return Parser().Run(text); }

// Reads the stamp from the first bytes of a file without parsing the rest, so a result does not
// mean that the file is whole. It needs the header, its line feed and 23 more bytes: "stamp ", 16
// digits and a line feed. Anything shorter or different gives no value.
std::optional<std::uint64_t> PeekHiveStamp(std::string_view beginning) {
  const std::string_view expected = kHiveHeader;
  if (beginning.size() < expected.size() + 1 + 6 + 16 + 1) return std::nullopt;
  if (beginning.substr(0, expected.size()) != expected || beginning[expected.size()] != '\n')
    return std::nullopt;
  std::string_view line = beginning.substr(expected.size() + 1, 6 + 16 + 1);
  std::uint64_t stamp = 0;
  if (line.substr(0, 6) != "stamp " || line.back() != '\n' ||
      !ParseHexNumber(line.substr(6, 16), 16, true, stamp))
    return std::nullopt;
  return stamp;
}

}  // namespace corvala::registry
