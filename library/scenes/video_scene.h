#pragma once
// CVideoScene: one scene of a video: start and length in ms, the offset of
// its picture in ms, the picture while it lives in memory, and the id of the
// picture in the video's scene cache. As a thumbnail-file payload it reads
// and writes the picture as one image record.
//
// CSceneEntry: a top-level scene and its sub-scenes.

#include <cstdint>
#include <memory>
#include <vector>

#include "library/items/image_holder.h"
#include "library/storage/thumbnail_payload.h"

// A thumbnail id that names no stored picture.
inline constexpr std::int32_t kNoScenePicture = -1;

class CVideoScene : public CImageHolder, public CThumbnailPayload {
 public:
  CVideoScene() = default;
  CVideoScene(std::int32_t start, std::int32_t length) : CImageHolder(start, length, nullptr) {}

  // Reads one image record into the picture: 1 when an image was read, 0
  // for the empty record or a damaged one (the picture then stays none).
  int Load(CStream& stream) override;
  // Writes the picture (none: the empty record); the bytes written, -1 when
  // a write fails.
  std::int64_t Save(CStream& stream) override;

  // The picture's id in the scene cache. Ids start at 0, so a scene whose
  // picture was never stored carries kNoScenePicture rather than 0, which
  // would name the first stored picture of the video.
  std::int32_t m_thumbnailId = kNoScenePicture;
  std::int32_t m_flag = 1;
  // The scene's selection mark.
  std::int32_t m_mark = 0;
};

struct CSceneEntry {
  // The top-level scene; none for an entry made without one.
  std::unique_ptr<CVideoScene> m_scene;
  // Never holds null.
  std::vector<std::unique_ptr<CVideoScene>> m_subScenes;
};
