/*
 * Folds names for comparison and implements the key tree on top of that. FoldName splits a name
 * into UTF-8 sequences, upper-cases each with SimpleUpper and encodes it again. Look-ups compare
 * folded names, so callers fold before they call FindSubkey, FindValue or DeleteValue, while
 * SetValue folds for itself. Ids come from one counter for the whole process, and AdoptIds carries
 * them over when a reloaded tree takes the place of an old one.
 */
#include "platform/registry/key_tree.h"

#include <algorithm>
#include <atomic>
#include <utility>

namespace corvala::registry {

namespace {

// Starts at 1, so 0 is free to mean that no key has been found yet.
std::atomic<std::uint64_t> g_next_key_id{1};

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Decodes the well-formed sequence of the given length at text.
char32_t Decode(std::string_view text, std::size_t length) {
  // The cast matters: a plain char may be signed, and a byte from 0x80 up would spread its sign
  // bits over the result.
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  switch (length) {
    case 1: return b(0);
    case 2: return (char32_t(b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    // E2 82 AC gives 0x2000 | 0x80 | 0x2C = 0x20AC.
    case 3: return (char32_t(b(0) & 0x0F) << 12) | (char32_t(b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    default:
      return (char32_t(b(0) & 0x07) << 18) | (char32_t(b(1) & 0x3F) << 12) |
             (char32_t(b(2) & 0x3F) << 6) | (b(3) & 0x3F);
  }
}

void Encode(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Simple upper-casing of the letters of the Latin-1, Latin Extended-A, Greek
// and Cyrillic blocks; every other character maps to itself.
char32_t SimpleUpper(char32_t c) {
  if (c >= U'a' && c <= U'z') return c - 0x20;
  if (c < 0xE0) return c;
  // 0xF7 is the division sign, which sits among the letters and has no case.
  if (c <= 0xFE) return c == 0xF7 ? c : c - 0x20;
  if (c == 0xFF) return 0x178;
  // In these runs the capital is even and its small letter the next odd number: 0x101 becomes
  // 0x100.
  if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
    return (c & 1) ? c - 1 : c;
  // Here the capital is odd: 0x13A becomes 0x139.
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c : c - 1;
  // Final sigma folds to the same capital as 0x3C3, so both spellings name one key.
  if (c == 0x3C2) return 0x3A3;
  if ((c >= 0x3B1 && c <= 0x3C1) || (c >= 0x3C3 && c <= 0x3CB)) return c - 0x20;
  if (c >= 0x430 && c <= 0x44F) return c - 0x20;
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;
  return c;
}

}  // namespace

std::size_t Utf8SequenceLength(std::string_view text) {
  if (text.empty()) return 0;
  const auto b0 = static_cast<unsigned char>(text[0]);
  if (b0 < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    // A second byte below A0 would make an overlong form; after ED, one above 9F would make a
    // surrogate.
    if (b0 == 0xE0) low = 0xA0;
    if (b0 == 0xED) high = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    // The same for four bytes: below 90 after F0 is overlong, above 8F after F4 lies beyond
    // 0x10FFFF.
    if (b0 == 0xF0) low = 0x90;
    if (b0 == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  const auto b1 = static_cast<unsigned char>(text[1]);
  if (b1 < low || b1 > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (!IsContinuation(static_cast<unsigned char>(text[i]))) return 0;
  return length;
}

bool IsValidUtf8(std::string_view text) {
  while (!text.empty()) {
    const std::size_t length = Utf8SequenceLength(text);
    if (length == 0) return false;
    text.remove_prefix(length);
  }
  return true;
}

std::string FoldName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  while (!name.empty()) {
    const std::size_t length = Utf8SequenceLength(name);
    // An invalid byte is copied alone, so decoding picks up again at the very next byte.
    if (length == 0) {
      out += name[0];
      name.remove_prefix(1);
      continue;
    }
    Encode(SimpleUpper(Decode(name, length)), out);
    name.remove_prefix(length);
  }
  return out;
}

Key::Key() : id(g_next_key_id.fetch_add(1)) {}

Key::Key(std::string keyName) : name(std::move(keyName)), id(g_next_key_id.fetch_add(1)) {}

Key* Key::FindSubkey(std::string_view foldedName) {
  auto it = subkeys.find(std::string(foldedName));
  return it == subkeys.end() ? nullptr : it->second.get();
}

const Key* Key::FindSubkey(std::string_view foldedName) const {
  auto it = subkeys.find(std::string(foldedName));
  return it == subkeys.end() ? nullptr : it->second.get();
}

// The pointer lasts only until a value is added or deleted, since the values sit in a vector.
Value* Key::FindValue(std::string_view foldedName) {
  for (auto& v : values)
    if (v.folded == foldedName) return &v;
  return nullptr;
}

const Value* Key::FindValue(std::string_view foldedName) const {
  for (const auto& v : values)
    if (v.folded == foldedName) return &v;
  return nullptr;
}

void Key::SetValue(std::string_view valueName, DWORD type, std::vector<BYTE> data) {
  std::string folded = FoldName(valueName);
  if (Value* existing = FindValue(folded)) {
    existing->type = type;
    existing->data = std::move(data);
    return;
  }
  values.push_back(Value{std::string(valueName), std::move(folded), type, std::move(data)});
}

bool Key::DeleteValue(std::string_view foldedName) {
  auto it = std::find_if(values.begin(), values.end(),
                         [&](const Value& v) { return v.folded == foldedName; });
  if (it == values.end()) return false;
  values.erase(it);
  return true;
}

// Goes down only where both trees have the key. A key found only in fresh keeps its new id, so
// handles to an earlier key do not match it.
void AdoptIds(Key& fresh, const Key& old) {
  fresh.id = old.id;
  for (auto& [folded, child] : fresh.subkeys)
    if (const Key* before = old.FindSubkey(folded)) AdoptIds(*child, *before);
}

}  // namespace corvala::registry
