/*
 * Ranks the media of a table by how near their stored colour features lie to those of one
 * reference picture. SetReference has to come before Run, since it fills the reference features
 * and creates the list that Run inserts into. Run then takes the features of an eligible record
 * from the thumbnail cache, turns the distance into a score and files the record's index under it.
 */
#include "library/recognition/similar_image_search.h"

#include <cstring>
#include <new>
#include <vector>

#include "library/recognition/feature_reader.h"
#include "library/recognition/top_n_list.h"
#include "library/storage/media_table.h"
#include "library/storage/thumbnail_cache.h"

namespace {

constexpr std::int32_t kKindAudio = 2;

// Region features of locked pixels rows `pitch` apart: 24-bit rows as they
// are, 32-bit rows packed to 24 bits first. False for other depths.
bool ComputeFeatures(CColorHistogram& histogram, const BYTE* bits, LONG width, LONG height,
                     std::int64_t pitch, LONG bitsPerPixel) {
  if (bitsPerPixel == 24) {
    histogram.ComputeRegionFeatures(bits, width, height, pitch);
    return true;
  }
  if (bitsPerPixel != 32) return false;
  // Rows are padded to a multiple of 4 bytes: width 5 gives 15 + 3 = 18, masked down to 16.
  const std::int64_t packedPitch = (static_cast<std::int64_t>(width) * 3 + 3) & ~std::int64_t{3};
  std::vector<BYTE> packed(static_cast<std::size_t>(packedPitch * height));
  for (LONG y = 0; y < height; ++y) {
    const BYTE* from = bits + pitch * y;
    BYTE* to = packed.data() + packedPitch * y;
    for (LONG x = 0; x < width; ++x) std::memcpy(to + 3 * x, from + 4 * x, 3);
  }
  histogram.ComputeRegionFeatures(packed.data(), width, height, packedPitch);
  return true;
}

}  // namespace

CSimilarImageSearch::CSimilarImageSearch(const CMediaTable& table, CThumbnailCache& smallCache, int topN)
    : m_topNSize(topN), m_reference(4, 4, 4), m_table(table), m_smallCache(smallCache) {}

// Defined here because the unique_ptr member needs the complete CTopNList, which the header only
// declares.
CSimilarImageSearch::~CSimilarImageSearch() = default;

bool CSimilarImageSearch::SetReference(CComPtr<IImageBits> picture) {
  // Cleared before any check, so a failed call leaves nothing of the previous reference behind.
  m_reference.Reset();
  m_topN = std::make_unique<CTopNList>(0, m_topNSize);
  if (!picture) return false;
  LONG width = 0, height = 0, bitsPerPixel = 0;
  std::int64_t pitch = 0;
  BYTE* bits = nullptr;
  // LockBits comes last, so every failure in this chain returns with nothing to unlock.
  if (FAILED(picture->GetSize(&width, &height)) || FAILED(picture->GetBitCount(&bitsPerPixel)) ||
      FAILED(picture->GetPitch(&pitch)) || width <= 0 || height <= 0 || FAILED(picture->LockBits(&bits)))
    return false;
  // Unlocks (and the parameter then releases) on every way out.
  struct Unlock {
    IImageBits* picture;
    ~Unlock() { picture->UnlockBits(); }
  } unlock{picture.Get()};
  return bits != nullptr && ComputeFeatures(m_reference, bits, width, height, pitch, bitsPerPixel);
}

bool CSimilarImageSearch::ScoreOfDistance(double distance, std::int32_t* score) {
  // Written as a negation so that a NaN distance is refused too. A distance of 0.5528 scores 2211
  // (2211.2 truncated).
  if (!(distance < kSimilarDistanceLimit)) return false;
  if (score != nullptr) *score = static_cast<std::int32_t>(distance * kSimilarScoreScale);
  return true;
}

int CSimilarImageSearch::Run() {
  if (!m_topN) return 0;
  int hits = 0;
  const int count = m_table.GetRecordCount();
  for (int index = 0; index < count; ++index) {
    const CMediaRecord* record = m_table.GetRecord(index);
    if (record == nullptr || !record->m_valid || record->m_kind == kKindAudio) continue;
    if (record->m_smallThumbId < 0) continue;
    // A new reader for each record keeps one media's features out of the next comparison.
    CFeatureReader reader;
    if (m_smallCache.Get(record->m_smallThumbId, reader) != 1) continue;
    std::int32_t score = 0;
    if (ScoreOfDistance(m_reference.Similarity(reader.GetHistogram()), &score)) {
      m_topN->Insert(score, index);
      ++hits;
    }
  }
  return hits;
}
