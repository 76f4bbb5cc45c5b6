#pragma once
// The version that the project's own program and libraries carry, and the
// note that holds it inside each of their files. Every executable and shared
// library that links platform_win gets the note (version_note.cpp, added to
// each of them by the build); GetFileVersion (imaging/settings) finds a file
// to be one of ours by it.
//
// The note is an ELF note in the section ".note.corvala.version": owner
// "Corvala", type 1, and 8 bytes of description: the file version's most
// significant 32 bits (major << 16 | minor) and least significant 32 bits
// (patch << 16 | build), each little-endian, the form the program's version
// comparisons take.

#include <cstdint>

#include "platform/win/types.h"
#include "platform/win/version_config.h"

inline constexpr char kVersionNoteSection[] = ".note.corvala.version";
inline constexpr char kVersionNoteOwner[] = "Corvala";  // 8 bytes with its NUL
inline constexpr std::uint32_t kVersionNoteType = 1;
inline constexpr std::uint32_t kVersionNoteDescBytes = 8;

// The project's version as a file version (most significant 32 bits first).
inline constexpr ULONGLONG kOwnFileVersion =
    (static_cast<ULONGLONG>((CORVALA_VERSION_MAJOR << 16) | CORVALA_VERSION_MINOR) << 32) |
    static_cast<ULONGLONG>((CORVALA_VERSION_PATCH << 16) | CORVALA_VERSION_BUILD);

static_assert(CORVALA_VERSION_MAJOR <= 0xFFFF && CORVALA_VERSION_MINOR <= 0xFFFF &&
                  CORVALA_VERSION_PATCH <= 0xFFFF && CORVALA_VERSION_BUILD <= 0xFFFF,
              "each part of a file version is 16 bits");
