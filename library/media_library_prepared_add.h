#pragma once
// What the unlocked part of an add (reading the file, making its thumbnail)
// hands to the locked part (storing the record). Private to the library
// object's add sources.

#include <cstdint>
#include <memory>

#include "library/items/media_item.h"
#include "library/media_library.h"
#include "library/recognition/face_index.h"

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
};
