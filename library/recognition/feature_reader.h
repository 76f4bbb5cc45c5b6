#pragma once
// CFeatureReader: reads only the region colour features of a small
// thumbnail slot (library/storage/thumbnail_payloads.h), skipping the
// picture without decoding it.
//
// Layout read: the image record's width, height and bits per pixel (u16
// each), its int32 pixel byte count and that many bytes, then the marker
// 0xFFFE and the 1,520 feature bytes. Load gives 1 when the features were
// read into the histogram, 0 for an empty record (width 0 or 0xFFFF), a
// byte count below 0 or past the data, another marker (videos, documents,
// old entries) or features cut short.

#include "imaging/filters/color_histogram.h"
#include "library/storage/thumbnail_payload.h"

class CFeatureReader : public CThumbnailPayload {
 public:
  CFeatureReader();

  int Load(CStream& stream) override;
  // The reader writes nothing: -1.
  std::int64_t Save(CStream& stream) override;

  const CColorHistogram& GetHistogram() const { return m_histogram; }

 private:
  CColorHistogram m_histogram;
};
