#pragma once
// The piece files of the cut tracks: WAV pieces with a canonical 44-byte
// header and their slice of the source's audio, MP3 pieces as byte ranges
// of the source, WMA pieces through the cutter. A piece whose name is
// taken gets "<volume>_<track>_<s>.<ext>" with the first free s from its
// sub number + 1. A piece that cannot be made fails the job, and what was
// begun of it is removed.

#include <string>

#include "libs/cdaudio/split_plan.h"

// True only when opening `path` fails because it does not exist.
bool IsMissingFile(const std::string& path);

// Write the pieces of entry `index` of the split list. E_INVALIDARG when
// the entry's unsplit file is gone or unreadable; E_FAIL when a piece
// cannot be written; with OPTION_KEEPINTERMEDIATE the unsplit file is
// deleted (its entry removed, or S_FALSE when it stays).
HRESULT WritePiecesWav(AudioCopyPlan& plan, const PlanSettings& settings, std::size_t index);
HRESULT WritePiecesMp3(AudioCopyPlan& plan, const PlanSettings& settings, std::size_t index);
HRESULT WritePiecesWma(AudioCopyPlan& plan, const PlanSettings& settings, std::size_t index);

// The pieces of every cut track, from the last entry of the split list to
// the first; the first failure ends it and is returned.
HRESULT ProduceParts(AudioCopyPlan& plan, const PlanSettings& settings);
