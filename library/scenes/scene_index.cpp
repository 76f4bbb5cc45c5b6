/*
 * Converts a video's scene list to and from its index file. Reading checks each count against the
 * bytes left before reserving memory, and any mismatch throws through Damaged, so the caller gets
 * a complete index or none. Writing goes through the same record layout in the same order, so
 * ReadRecord and WriteRecord must change together.
 */
#include "library/scenes/scene_index.h"

#include <string>

#include "imaging/core/my_error.h"
#include "imaging/core/stream.h"
#include "library/storage/storage_io.h"

namespace {

[[noreturn]] void Damaged(const std::string& name, const char* what) {
  EMyUserDataError error;
  error.FormatMessage("Scene index file %s is damaged: %s", name.c_str(), what);
  throw error;
}

bool ReadRecord(CStorageReader& reader, CVideoScene& scene) {
  return reader.ReadI32(scene.m_start) && reader.ReadI32(scene.m_length) &&
         reader.ReadI32(scene.m_thumbnailOffset) && reader.ReadI32(scene.m_thumbnailId);
}

void WriteRecord(CStorageWriter& writer, const CVideoScene* scene) {
  // The zero record keeps the layout fixed, so the sub-scene count that follows stays where the
  // reader looks for it.
  if (scene == nullptr) {
    writer.WriteZeros(kSceneRecordBytes);
    return;
  }
  writer.WriteI32(scene->m_start);
  writer.WriteI32(scene->m_length);
  writer.WriteI32(scene->m_thumbnailOffset);
  writer.WriteI32(scene->m_thumbnailId);
}

}  // namespace

CSceneIndex ReadSceneIndex(const std::uint8_t* data, std::size_t size, const std::string& name) {
  // The memory stream only reads the block.
  CMemoryStream stream(const_cast<std::uint8_t*>(data), static_cast<std::int64_t>(size));
  CStorageReader reader(stream);
  CSceneIndex index;
  std::int32_t count = 0;
  if (!reader.ReadI32(index.m_firstValue) || !reader.ReadI32(count)) Damaged(name, "the header is cut short");
  // An entry takes at least its record and its sub-scene count.
  if (count < 0 || count > reader.Remaining() / (kSceneRecordBytes + 4))
    Damaged(name, "the scene count does not fit the file");
  index.m_entries.reserve(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) {
    auto entry = std::make_unique<CSceneEntry>();
    entry->m_scene = std::make_unique<CVideoScene>();
    std::int32_t subCount = 0;
    if (!ReadRecord(reader, *entry->m_scene) || !reader.ReadI32(subCount))
      Damaged(name, "a scene record is cut short");
    // Every entry still to come needs its record and count too.
    const std::int64_t laterEntries = static_cast<std::int64_t>(count - 1 - i) * (kSceneRecordBytes + 4);
    // With 3 entries in all, the first must leave 40 bytes for the other two: of 100 bytes left,
    // 60 are free, which allows 3 sub-scenes of 16 bytes.
    if (subCount < 0 || subCount > (reader.Remaining() - laterEntries) / kSceneRecordBytes)
      Damaged(name, "a sub-scene count does not fit the file");
    entry->m_subScenes.reserve(static_cast<std::size_t>(subCount));
    for (std::int32_t k = 0; k < subCount; ++k) {
      auto scene = std::make_unique<CVideoScene>();
      if (!ReadRecord(reader, *scene)) Damaged(name, "a sub-scene record is cut short");
      entry->m_subScenes.push_back(std::move(scene));
    }
    index.m_entries.push_back(std::move(entry));
  }
  return index;
}

bool WriteSceneIndex(CStream& stream, std::int32_t firstValue,
                     const std::vector<std::unique_ptr<CSceneEntry>>& entries) {
  CStorageWriter writer(stream);
  writer.WriteI32(firstValue);
  writer.WriteI32(static_cast<std::int32_t>(entries.size()));
  for (const auto& entry : entries) {
    WriteRecord(writer, entry->m_scene.get());
    writer.WriteI32(static_cast<std::int32_t>(entry->m_subScenes.size()));
    for (const auto& scene : entry->m_subScenes) WriteRecord(writer, scene.get());
  }
  // The writes above are not checked one by one; the result of the flush stands for the whole
  // index.
  return writer.Flush();
}
