#pragma once
// CSimilarImageSearch: finds the library's pictures whose colours are laid
// out like a reference picture's, by comparing the reference's region
// colour features with those stored after every small thumbnail.
//
// Run reads the features of every media that is not audio (through the
// small thumbnail cache, without decoding the thumbnails); a media whose
// distance (CColorHistogram::Similarity: 0.5528 for a picture against
// itself, 1 for nothing in common) is below 0.74 is a hit, kept in the
// top-N list (order 0, the smallest scores) with the score distance x 4000
// truncated and the media index as value.

#include <cstdint>
#include <memory>

#include "imaging/filters/color_histogram.h"
#include "imaging/model/image_bits.h"
#include "platform/com/com_ptr.h"

class CMediaTable;
class CThumbnailCache;
class CTopNList;

// Distances below this are hits.
inline constexpr double kSimilarDistanceLimit = 0.74;
// Score of a hit: distance times this, truncated.
inline constexpr double kSimilarScoreScale = 4000.0;

class CSimilarImageSearch {
 public:
  // Searches `table` through `smallCache` (both used, not owned) and keeps
  // the `topN` best hits.
  CSimilarImageSearch(const CMediaTable& table, CThumbnailCache& smallCache, int topN);
  ~CSimilarImageSearch();
  CSimilarImageSearch(const CSimilarImageSearch&) = delete;
  CSimilarImageSearch& operator=(const CSimilarImageSearch&) = delete;

  // Takes the reference picture through a reference of its bits interface,
  // which is released by the time the call returns: hand over a counted
  // reference (an image held only through its class pointer is deleted by
  // that release). Computes the reference's features from its 24- or 32-bit
  // pixels and starts an empty top-N list. False, with empty features (no
  // media will be a hit), for a null picture, another depth or pixels that
  // cannot be read.
  bool SetReference(CComPtr<IImageBits> picture);

  // Compares every media with the reference; the number of hits (which may
  // be more than the list keeps). 0 before a reference was set.
  int Run();

  // Whether a distance is a hit, and its score (distance x 4000, truncated).
  static bool ScoreOfDistance(double distance, std::int32_t* score);

  // The hits of the last run (null before a reference was set).
  const CTopNList* GetTopNList() const { return m_topN.get(); }
  const CColorHistogram& GetReferenceFeatures() const { return m_reference; }

 private:
  int m_topNSize = 0;
  CColorHistogram m_reference;
  const CMediaTable& m_table;
  CThumbnailCache& m_smallCache;
  std::unique_ptr<CTopNList> m_topN;
};
