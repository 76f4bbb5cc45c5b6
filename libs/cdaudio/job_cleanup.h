#pragma once
// What Close deletes: with OPTION_TEMPSOURCE the unsplit originals, the
// pieces, every listed file and then the source folder when it is empty;
// else with OPTION_KEEPINTERMEDIATE the unsplit originals; else the pieces.

#include "libs/cdaudio/split_plan.h"

// From the last entry of the split list: a deleted original removes its
// entry; one that cannot be deleted stays, marked bDeleted.
void DeleteSplitOriginals(AudioCopyPlan& plan);
// From the last entry of the track list: every piece's file is deleted
// (a failure ignored) and the piece leaves the list.
void DeleteNewPieces(AudioCopyPlan& plan);
// Every listed file, from the last entry; the list is emptied.
void DeleteAllFiles(AudioCopyPlan& plan);
// The clean-up of Close by the options.
void CleanUpJob(AudioCopyPlan& plan, const PlanSettings& settings);
