// The version note of the file this object is linked into (version_note.h).
// The build adds this object to every executable and shared library that
// links platform_win; it defines nothing that code refers to, so it is kept
// only by the used attribute.

#include <cstdint>

#include "platform/win/version_note.h"

namespace {

struct VersionNote {
  std::uint32_t nameBytes;
  std::uint32_t descBytes;
  std::uint32_t type;
  char name[8];
  std::uint32_t mostSignificant;
  std::uint32_t leastSignificant;
};
static_assert(sizeof(VersionNote) == 28, "an ELF note of an 8-byte name and 8 bytes of description");

[[gnu::used, gnu::section(".note.corvala.version"), gnu::aligned(4)]] const VersionNote kVersionNote = {
    sizeof(kVersionNoteOwner),
    kVersionNoteDescBytes,
    kVersionNoteType,
    {'C', 'o', 'r', 'v', 'a', 'l', 'a', '\0'},
    static_cast<std::uint32_t>(kOwnFileVersion >> 32),
    static_cast<std::uint32_t>(kOwnFileVersion),
};

}  // namespace
