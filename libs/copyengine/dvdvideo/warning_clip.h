#pragma once
// The short clips that stand in a copy where content was left out: a
// deselected cell ("content"), and the cells of a split copy that are on
// the other disc ("nextdisc", "previousdisc"). A clip occupies exactly ten
// sectors (20,480 bytes) of the layout: the clip file, padded, its first
// NAV pack made one VOBU of ten sectors and retimed to the VOBU it
// replaces. The files "ntsc_/pal_" + kind + "_warning.mpg" lie beside the
// copy server's module.

#include <cstdint>
#include <string>

enum WarningClipKind : int {
  kClipNtscContent = 0,
  kClipNtscNextDisc = 1,
  kClipNtscPreviousDisc = 2,
  kClipPalContent = 4,
  kClipPalNextDisc = 5,
  kClipPalPreviousDisc = 6,
};

inline constexpr std::uint32_t kWarningClipBytes = 20480;

// The times of the NAV pack a clip replaces.
struct ReplacedVobuTimes {
  std::uint32_t vobVideoStart = 0;  // DSI vob_v_s_ptm
  std::uint32_t vobVideoEnd = 0;    // DSI vob_v_e_ptm
  std::uint32_t vobuStart = 0;      // PCI vobu_s_ptm
  std::uint64_t scrBase = 0;        // the pack header's SCR
  std::uint32_t scrExtension = 0;
};

// NAV pack readers: false unless the pack is a NAV pack.
bool GetVobVideoTimes(const std::uint8_t* pack, std::uint32_t* start, std::uint32_t* end);
bool GetVobuTimes(const std::uint8_t* pack, std::uint32_t* start, std::uint32_t* end);
bool GetPackScr(const std::uint8_t* pack, std::uint64_t* base, std::uint32_t* extension);
// 1 when the PCI's frame rate code (byte 72, bits 7-6) is 01 (25 frames).
int IsPalVobu(const std::uint8_t* pack);
// The times of a replaced VOBU from its NAV pack; false when it is none.
bool ReadReplacedTimes(const std::uint8_t* pack, ReplacedVobuTimes* times);

// The clip file's name for a kind (any other kind is the NTSC content clip).
std::string WarningClipName(int kind);
// The folder the clip files are read from: the one holding this module's
// file, unless a test named another.
std::string WarningClipFolder();
void SetWarningClipFolder(const std::string& folder);

// Fits `size` bytes of clip file into `limit` bytes of `out`: the bytes
// (at most the limit), padding packs up to the limit, and when the first
// pack is a NAV pack its VOBU end 9 and times of `replaced` (null: the
// clip is not retimed). Answers the limit (whole packs).
std::uint32_t FitWarningClip(const std::uint8_t* clip, std::size_t size, const ReplacedVobuTimes* replaced,
                             std::uint32_t limit, std::uint8_t* out);
// The clip file of `kind` fitted (a missing file gives padding packs).
std::uint32_t LoadWarningClip(int kind, const ReplacedVobuTimes* replaced, std::uint32_t limit, std::uint8_t* out);
