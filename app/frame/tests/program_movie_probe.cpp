/*
 * Prints the current storyboard project as text: a line of totals, then its clips, transitions and
 * music pieces in index order. The track counts are taken first by probing for elements, and they
 * bound the later loops over the same tracks.
 */
#include "app/frame/tests/program_movie_probe.h"

#include <cstdio>
#include <string>

#include "app/main_app.h"
#include "library/items/mpeg_item.h"
#include "playback/engine/media_clip.h"
#include "playback/engine/music_clip.h"
#include "playback/engine/timeline_element.h"
#include "playback/engine/video_clip.h"
#include "storyboard/model/story_project.h"

namespace {

// Needs a non-null element. The two clip classes are asked for their own path first; other
// elements give their file path, or "-" when that is null.
std::string FileOf(CTimelineElement* element) {
  if (auto* picture = dynamic_cast<CMediaClip*>(element)) return picture->GetPath();
  if (auto* music = dynamic_cast<CMusicClip*>(element)) return music->GetPath();
  const char* path = element->GetFilePath();
  return path != nullptr ? path : "-";
}

// Counts up to the first null element, so every index below the result had an element, which is
// why the transition and music loops use theirs without a null test.
int CountOf(CStoryProject& project, int track) {
  int count = 0;
  while (project.GetTrackElement(track, count) != nullptr) ++count;
  return count;
}

}  // namespace

bool PrintMovieProject(CMainApp& app) {
  CStoryProject* project = app.GetStoryProject();
  if (project == nullptr) return false;
  const int transitions = CountOf(*project, CStoryProject::kTransitionTrack);
  const int music = CountOf(*project, CStoryProject::kMusicTrack);
  std::printf("movie project length %d clips %d transitions %d music %d\n", project->GetTotalLength(),
              project->GetClipCount(), transitions, music);
  for (int i = 0; i < project->GetClipCount(); ++i) {
    CTimelineElement* clip = project->GetClip(i);
    // A skipped clip leaves a gap in the printed indexes, as i still advances.
    if (clip == nullptr) continue;
    // Stays 0 for clips that are not video and for a video clip without an item.
    int trim = 0;
    if (auto* video = dynamic_cast<CVideoClip*>(clip); video != nullptr && video->GetVideoItem() != nullptr) {
      trim = video->GetVideoItem()->m_info.m_start;
    }
    std::printf("movie clip %d kind %d start %d duration %d in %d out %d trim %d title %d file %s\n", i, clip->kind,
                clip->start, clip->duration, clip->inTransition, clip->outTransition, trim,
                clip->GetTitle() != nullptr ? 1 : 0, FileOf(clip).c_str());
  }
  for (int i = 0; i < transitions; ++i) {
    const CTimelineElement* transition = project->GetTrackElement(CStoryProject::kTransitionTrack, i);
    std::printf("movie transition %d start %d duration %d\n", i, transition->start, transition->duration);
  }
  for (int i = 0; i < music; ++i) {
    CTimelineElement* piece = project->GetTrackElement(CStoryProject::kMusicTrack, i);
    std::printf("movie music %d start %d duration %d file %s\n", i, piece->start, piece->duration,
                FileOf(piece).c_str());
  }
  // Pushes the lines out at once even when stdout is a pipe or file, where it is normally fully
  // buffered.
  std::fflush(stdout);
  return true;
}
