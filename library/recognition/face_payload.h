#pragma once
// CFacePayload: the face record of one picture in the face index's cache.
//
// Stored form, little-endian: face count (u16), then per face x, y, width,
// height (u16 each, in pixels of the full-size picture in the file) and the
// face picture as an image record (imaging/model/image_record.h; the
// 2-byte empty record when there is none). A planar YUV picture or a
// surface is stored as 24-bit RGB; memory images as they are.
//
// Load gives 1 for a whole record and 0, with no faces kept, for a damaged
// one: a count whose faces cannot fit in the data left (each takes at least
// 10 bytes), a face cut short, or a picture record that is not whole.

#include <cstdint>
#include <memory>
#include <vector>

#include "library/storage/thumbnail_payload.h"

class CBaseImage;

struct FaceEntry {
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::unique_ptr<CBaseImage> picture;
};

class CFacePayload : public CThumbnailPayload {
 public:
  int Load(CStream& stream) override;
  // The bytes written; -1 when a write failed, more than 65,535 faces are
  // held or a picture cannot be converted or stored.
  std::int64_t Save(CStream& stream) override;

  std::vector<FaceEntry> m_faces;
};
