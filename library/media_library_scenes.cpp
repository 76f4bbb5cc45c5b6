// The library object's video scenes: the scene list of the views, scene
// field texts and marks, splitting and merging.

#include <cstdio>

#include "imaging/core/my_error.h"
#include "platform/win/trace_file.h"
#include "library/media_library.h"
#include "library/scenes/scene_manager.h"
#include "library/storage/media_table.h"

namespace {

// Whole seconds, rounded up.
std::int64_t WholeSeconds(std::int32_t ms) {
  if (ms <= 0) return 0;
  // Widening to 64 bits comes before the addition, so a time near the 32-bit limit cannot
  // overflow. 1 ms and 1000 ms both give 1, while 1001 ms gives 2.
  return (static_cast<std::int64_t>(ms) + 999) / 1000;
}

// Opens the video in the manager; false (traced) when its scene index is
// damaged.
bool OpenScenes(CSceneManager& manager, std::int32_t videoIndex) {
  try {
    // A result other than 1 also means failure, but it leaves no trace line; only the exception is
    // traced. Exceptions of unrelated types pass through to the caller.
    return manager.OpenVideo(videoIndex) == 1;
  } catch (const EMyUserDataError& error) {
    WriteTrace(0, "The scenes of video %d cannot be read: %s\n", videoIndex,
               error.GetMessage() != nullptr ? error.GetMessage() : "");
    return false;
  }
}

}  // namespace

// The time is rounded up before it is split, so 3661001 ms becomes 3662 s and the text 01:01:02.
// Hours are not wrapped at 24.
std::string CMediaLibrary::FormatSceneStart(std::int32_t startMs) {
  const std::int64_t seconds = WholeSeconds(startMs);
  char text[64];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  return text;
}

std::string CMediaLibrary::FormatSceneLength(std::int32_t lengthMs, int option) const {
  const std::int64_t seconds = WholeSeconds(lengthMs);
  const long long hours = seconds / 3600;
  const long long minutes = seconds / 60 % 60;
  const long long rest = seconds % 60;
  std::string text;
  if (option > 0) text = m_durationLabel + ":  ";
  // Only the numbers and units go through this buffer, where snprintf cuts them at 127 bytes; the
  // label is joined outside it and keeps its full length.
  char part[128];
  if (hours > 0) {
    std::snprintf(part, sizeof part, "%lld %s %lld %s", hours * 60 + minutes, m_minuteUnit.c_str(), rest,
                  m_secondUnit.c_str());
  } else {
    std::snprintf(part, sizeof part, "%lld %s", minutes * 60 + rest, m_secondUnit.c_str());
  }
  return text + part;
}

// A video already open in m_scenes1 is read from there; any other is opened in m_scenes2, so
// lookups leave the video of m_scenes1 in place. The library keeps ownership of the returned
// manager, and a later call may open another video in m_scenes2, so use the pointer at once.
CSceneManager* CMediaLibrary::ScenesOf(std::int32_t videoIndex) const {
  if (m_scenes1->GetOpenVideo() == videoIndex) return m_scenes1.get();
  return OpenScenes(*m_scenes2, videoIndex) ? m_scenes2.get() : nullptr;
}

bool CMediaLibrary::FindScene(std::int32_t sceneId, std::int32_t& start, std::int32_t& length,
                              std::int32_t& offset) const {
  CSceneManager* manager = ScenesOf(SceneVideoIndex(sceneId));
  const CVideoScene* scene = manager != nullptr ? manager->GetScene(-1, SceneNumber(sceneId), false) : nullptr;
  // On failure the three outputs keep the values the caller gave them.
  if (scene == nullptr) return false;
  start = scene->m_start;
  length = scene->m_length;
  offset = scene->m_thumbnailOffset;
  return true;
}

std::optional<std::string> CMediaLibrary::GetSceneFieldText(std::int32_t sceneId, int field, int option) const {
  std::int32_t start = 0, length = 0, offset = 0;
  // An unknown scene gives an empty text rather than no value, so callers cannot tell the two
  // apart by has_value().
  if (!FindScene(sceneId, start, length, offset)) return std::string();
  return field == kSceneTimeField ? FormatSceneStart(start) : FormatSceneLength(length, option);
}

// Marks are read and written through m_scenes1 alone. Asking about a scene of another video
// therefore opens that video in m_scenes1, unlike the lookups through ScenesOf.
bool CMediaLibrary::IsSceneMarked(std::int32_t sceneId) const {
  if (!OpenScenes(*m_scenes1, SceneVideoIndex(sceneId))) return false;
  return m_scenes1->GetSceneMark(-1, SceneNumber(sceneId)) != 0;
}

void CMediaLibrary::SetSceneMark(std::int32_t sceneId, std::int32_t value) {
  if (!OpenScenes(*m_scenes1, SceneVideoIndex(sceneId))) return;
  m_scenes1->SetSceneMark(-1, SceneNumber(sceneId), value);
}

void CMediaLibrary::BuildSceneList(int videoIndex, int parent) {
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return;
  // Clearing comes before the open, so a video whose scenes cannot be opened leaves an empty list
  // instead of the scenes of the previous video.
  m_sceneList.Clear();
  if (!OpenScenes(*m_scenes1, videoIndex)) return;
  const int count = m_scenes1->GetSceneCount(parent);
  for (int n = 0; n < count; ++n) {
    const std::int32_t id = MakeSceneId(videoIndex, n);
    if (id != kNoMediaId) m_sceneList.Append(id);
  }
}

void CMediaLibrary::AppendSceneToList(int videoIndex, int sceneNumber) {
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return;
  const std::int32_t id = MakeSceneId(videoIndex, sceneNumber);
  if (id != kNoMediaId) m_sceneList.Append(id);
}

// Splits the scene at offsetMs and returns the id of the scene at the position SplitScene reports,
// already marked. kNoMediaId stands for any failure, including a split that worked but whose
// position yields no id.
std::int32_t CMediaLibrary::AddVideoScene(std::int32_t sceneId, int offsetMs) {
  if (!IsSceneId(sceneId)) return kNoMediaId;
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return kNoMediaId;
  const std::int32_t video = SceneVideoIndex(sceneId);
  const std::string* path = m_mediaTable->GetPath(video);
  if (path == nullptr || !OpenScenes(*m_scenes1, video)) return kNoMediaId;
  const int position = m_scenes1->SplitScene(*path, -1, SceneNumber(sceneId), offsetMs);
  if (position < 0) return kNoMediaId;
  // Scene ids are made from scene numbers, so the list is built anew once the split has changed
  // the scenes. BuildSceneList takes the operation lock again while this method still holds it,
  // and without owning it would return with nothing done.
  BuildSceneList(video, -1);
  const std::int32_t id = MakeSceneId(video, position);
  if (id != kNoMediaId) SetSceneMark(id, 1);
  return id;
}

int CMediaLibrary::UpdateVideoScene(std::int32_t sceneId, int count) {
  if (!IsSceneId(sceneId)) return 0;
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return 0;
  const std::int32_t video = SceneVideoIndex(sceneId);
  if (!OpenScenes(*m_scenes1, video)) return 0;
  if (!m_scenes1->MergeScenes(SceneNumber(sceneId), count)) return 0;
  BuildSceneList(video, -1);
  return 1;
}
