// The face index's stored records and the small thumbnails' feature tables,
// read from a memory stream: CFacePayload::Load (a face record) and
// CFeatureReader::Load (the features after a small thumbnail's picture). A
// damaged record must be refused with 0 and never read past the data. A
// face record that loads is saved and must load again to the same faces and
// save to the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/misc_fuzz_seeds.h"
#include "imaging/core/stream.h"
#include "imaging/model/image_buffer.h"
#include "library/recognition/face_payload.h"
#include "library/recognition/feature_reader.h"
#include "library/storage/thumbnail_payloads.h"

namespace {

using corvala::fuzz::SeedBytes;

// Serves both payload types through the base class. The bytes are copied out while the stream
// still exists, so the result does not depend on the stream's buffer.
SeedBytes Saved(CThumbnailPayload& payload) {
  CMemoryStream out(nullptr, 256);
  if (payload.Save(out) < 0) std::abort();
  void* block = nullptr;
  const std::int64_t length = out.GetBuffer(&block);
  const auto* bytes = static_cast<const std::uint8_t*>(block);
  return SeedBytes(bytes, bytes + length);
}

// Order counts: faces are compared index by index. Pictures are compared by presence, size and
// depth only, not by pixel; ReadFaceRecord compares the saved bytes as well.
bool SameFaces(const CFacePayload& a, const CFacePayload& b) {
  if (a.m_faces.size() != b.m_faces.size()) return false;
  for (std::size_t i = 0; i < a.m_faces.size(); ++i) {
    const FaceEntry& x = a.m_faces[i];
    const FaceEntry& y = b.m_faces[i];
    if (x.x != y.x || x.y != y.y || x.width != y.width || x.height != y.height) return false;
    // The negations turn the pointers into booleans, so this fails when exactly one face has a
    // picture. Past it, testing x.picture alone also covers y.picture.
    if (!x.picture != !y.picture) return false;
    if (x.picture && (x.picture->GetWidth() != y.picture->GetWidth() ||
                      x.picture->GetHeight() != y.picture->GetHeight() ||
                      x.picture->GetBitsPerPixel() != y.picture->GetBitsPerPixel()))
      return false;
  }
  return true;
}

void ReadFaceRecord(const std::uint8_t* data, std::size_t size) {
  // A heap copy of the input's own length lets an address sanitizer notice a read just past the
  // end, which the position check below could miss.
  std::vector<std::uint8_t> copy(data, data + size);
  CMemoryStream stream(copy.empty() ? nullptr : copy.data(), static_cast<std::int64_t>(copy.size()));
  CFacePayload record;
  const int loaded = record.Load(stream);
  // Checked before the result is looked at, so that refused records are held to it too.
  if (stream.Tell() > static_cast<std::int64_t>(size)) std::abort();
  // Any result but 1 counts as a refusal, and a refused record must not keep faces read before the
  // damage.
  if (loaded != 1) {
    if (!record.m_faces.empty()) std::abort();
    return;
  }
  // The input is never compared with a save, only the first save with the second, so loading may
  // accept bytes that saving would write differently.
  SeedBytes first = Saved(record);
  CMemoryStream again(first.data(), static_cast<std::int64_t>(first.size()));
  CFacePayload reread;
  if (reread.Load(again) != 1 || !SameFaces(record, reread)) std::abort();
  if (Saved(reread) != first) std::abort();
}

void ReadFeatures(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> copy(data, data + size);
  CMemoryStream stream(copy.empty() ? nullptr : copy.data(), static_cast<std::int64_t>(copy.size()));
  CFeatureReader reader;
  // The result is ignored: whether the features load or not, only the stream position is checked.
  reader.Load(stream);
  if (stream.Tell() > static_cast<std::int64_t>(size)) std::abort();
}

void MakeSeeds(const std::function<void(const std::string&, const SeedBytes&)>& add) {
  CFacePayload record;
  auto picture = std::make_unique<CImageBuffer>(3, 2, 24);
  // The cast keeps the low byte, so the values wrap: index 8 gives 232 and index 9 gives 5, from
  // 261.
  for (std::int64_t i = 0; i < picture->GetImageSize(); ++i) picture->GetBits()[i] = static_cast<BYTE>(i * 29);
  record.m_faces.push_back(FaceEntry{12, 34, 56, 78, std::move(picture)});
  add("one_face.bin", Saved(record));
  // The record still holds the first face, so the second seed mixes one face with a picture and
  // two without.
  record.m_faces.push_back(FaceEntry{1, 2, 3, 4, nullptr});
  record.m_faces.push_back(FaceEntry{500, 600, 70, 80, nullptr});
  add("three_faces.bin", Saved(record));
  CSmallThumbnailPayload thumbnail;
  thumbnail.m_image = std::make_unique<CImageBuffer>(2, 2, 24);
  thumbnail.m_image->Clear();
  CSmallThumbnailPayload::Features features{};
  for (std::size_t i = 0; i < features.size(); ++i) features[i] = static_cast<std::uint8_t>(i);
  thumbnail.m_features = features;
  add("small_thumbnail.bin", Saved(thumbnail));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  corvala::fuzz::SeedEmptyCorpus(*argc, *argv, MakeSeeds);
  return 0;
}

// Each reader gets its own copy and stream from offset 0, so every input, seeds included, is tried
// as both formats.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ReadFaceRecord(data, size);
  ReadFeatures(data, size);
  return 0;
}
