#pragma once
// What the unlocked part of an add (reading the file, making its thumbnail)
// hands to the locked part (storing the record). Private to the library
// object's add sources.

#include <cstdint>
#include <memory>
#include <vector>

#include "library/items/media_item.h"
#include "library/media_library.h"
#include "library/recognition/face_index.h"
#include "library/storage/thumbnail_payload.h"

// A payload written ahead into memory and stored as those bytes: the small
// thumbnail of an add, whose writing (the picture and its colour features)
// then runs on the reading thread instead of under the table lock.
class CWrittenPayload : public CThumbnailPayload {
 public:
  // Writes the source into memory; false when it wrote nothing.
  bool WriteFrom(CThumbnailPayload& source);
  int Load(CStream& /*stream*/) override { return 0; }
  std::int64_t Save(CStream& stream) override;

 private:
  std::vector<std::uint8_t> m_bytes;
};

struct CMediaLibrary::CPreparedAdd {
  // Set when the add ended before storing: the result.
  bool done = false;
  int result = kAddFailed;
  // The record of the path, found without force.
  std::int32_t existing = -1;
  std::unique_ptr<CMediaItem> ownedItem;
  CMediaItem* item = nullptr;
  bool analysed = false;
  int faceId = kFaceIdNothingStored;
  int autoCategorize = -1;
  int faceCount = -1;
  // The thumbnails as the caches store them, written before the lock is
  // taken (null: none): the small one (the picture and its colour
  // features) and the large one (a JPEG stream).
  bool thumbnailsWritten = false;
  std::unique_ptr<CWrittenPayload> smallThumbnail;
  std::unique_ptr<CWrittenPayload> largeThumbnail;
  // The large thumbnail is the one of a large size: the media is offline.
  bool offline = false;
};
