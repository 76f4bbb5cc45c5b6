/*
 * Reads and writes a scene's picture as an image record, replacing the held picture only after a
 * successful read.
 */
#include "library/scenes/video_scene.h"

#include "imaging/model/image_buffer.h"
#include "imaging/model/image_record.h"

int CVideoScene::Load(CStream& stream) {
  std::unique_ptr<CImageBuffer> image = ReadImageFromStream(stream);
  if (!image) return 0;
  m_picture = std::move(image);
  return 1;
}

std::int64_t CVideoScene::Save(CStream& stream) {
  return WriteImageToStream(m_picture.get(), stream);
}
