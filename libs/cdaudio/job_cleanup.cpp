/*
 * Deletes the files a job no longer needs and takes their entries out of the plan, the options
 * choosing between originals, pieces and everything. The loops run from the last entry to the
 * first, so that an erase never shifts an entry still to be visited.
 */
#include "libs/cdaudio/job_cleanup.h"

#include <unistd.h>

void DeleteSplitOriginals(AudioCopyPlan& plan) {
  for (std::size_t a = plan.splits.size(); a-- > 0;) {
    if (::unlink(plan.splits[a].cSplittedTrack.szFileName) == 0) {
      plan.splits.erase(plan.splits.begin() + static_cast<std::ptrdiff_t>(a));
    } else {
      // The mark makes the piece writers refuse this entry with E_INVALIDARG.
      plan.splits[a].bDeleted = 1;
    }
  }
}

void DeleteNewPieces(AudioCopyPlan& plan) {
  for (std::size_t i = plan.tracks.size(); i-- > 0;) {
    if (!plan.tracks[i].bNewFile) continue;
    // A piece without a name has no file to delete, but still leaves the list.
    if (plan.tracks[i].szFileName[0] != '\0') ::unlink(plan.tracks[i].szFileName);
    plan.tracks.erase(plan.tracks.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

void DeleteAllFiles(AudioCopyPlan& plan) {
  for (std::size_t i = plan.tracks.size(); i-- > 0;) {
    if (plan.tracks[i].szFileName[0] != '\0') ::unlink(plan.tracks[i].szFileName);
  }
  plan.tracks.clear();
}

void CleanUpJob(AudioCopyPlan& plan, const PlanSettings& settings) {
  if (settings.options & OPTION_TEMPSOURCE) {
    DeleteSplitOriginals(plan);
    DeleteNewPieces(plan);
    DeleteAllFiles(plan);
    if (!settings.sourcePath.empty()) ::rmdir(settings.sourcePath.c_str());  // only when nothing is left
  } else if (settings.options & OPTION_KEEPINTERMEDIATE) {
    DeleteSplitOriginals(plan);
  } else {
    DeleteNewPieces(plan);
  }
}
