#include "library/recognition/face_payload.h"

#include "imaging/core/stream.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_record.h"
#include "imaging/pixels/rgb24_copy.h"
#include "library/storage/storage_io.h"

namespace {

// Each face takes its four values and at least the empty picture record.
constexpr std::int64_t kMinFaceBytes = 8 + 2;

// The picture as it is stored: YUV pictures and surfaces as a 24-bit RGB
// copy (in `converted`), memory images as they are. Null when a conversion
// fails.
CBaseImage* StoredForm(CBaseImage& picture, std::unique_ptr<CImageBuffer>& converted) {
  if (picture.GetFormat() == kImageFormatMemory) return &picture;
  converted = CopyAsRgb24(picture);
  return converted.get();
}

}  // namespace

int CFacePayload::Load(CStream& stream) {
  m_faces.clear();
  CStorageReader reader(stream);
  std::uint16_t count = 0;
  if (!reader.ReadU16(count) || count * kMinFaceBytes > reader.Remaining()) return 0;
  std::vector<FaceEntry> faces(count);
  for (FaceEntry& face : faces) {
    if (!reader.ReadU16(face.x) || !reader.ReadU16(face.y) || !reader.ReadU16(face.width) ||
        !reader.ReadU16(face.height))
      return 0;
    // The record reader gives no picture both for the empty record (2 bytes)
    // and for a damaged one; only the first is part of a whole face record.
    const std::int64_t before = stream.Tell();
    std::unique_ptr<CImageBuffer> picture = ReadImageFromStream(stream);
    const std::int64_t consumed = stream.Tell() - before;
    reader.Resync();
    if (!picture) {
      if (consumed != 2) return 0;
    } else {
      face.picture = std::move(picture);
    }
  }
  m_faces = std::move(faces);
  return 1;
}

std::int64_t CFacePayload::Save(CStream& stream) {
  if (m_faces.size() > 0xFFFF) return -1;
  CStorageWriter writer(stream);
  writer.WriteU16(static_cast<std::uint16_t>(m_faces.size()));
  std::int64_t written = 0;
  for (FaceEntry& face : m_faces) {
    writer.WriteU16(face.x);
    writer.WriteU16(face.y);
    writer.WriteU16(face.width);
    writer.WriteU16(face.height);
    CBaseImage* stored = nullptr;
    std::unique_ptr<CImageBuffer> converted;
    if (face.picture) {
      stored = StoredForm(*face.picture, converted);
      if (stored == nullptr) return -1;
    }
    const std::int64_t record = WriteImageToStream(stored, writer.Stream());
    if (record < 0) return -1;
    written += record;
  }
  if (!writer.Flush()) return -1;
  return writer.Written() + written;
}
