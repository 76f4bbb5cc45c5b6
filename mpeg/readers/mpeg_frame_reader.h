#pragma once
// CMpegFrameReader: the picture of an MPEG file at a given time (used when a
// video's start is trimmed), through a CMpegFileReader, as an image codec.
// SetPositionMs, then Decode into an image of the size ChooseScale gives.

#include <memory>

#include "mpeg/readers/mpeg_thumbnail_reader.h"

class CMpegFileReader;

class CMpegFrameReader : public CMpegThumbnailReader {
 public:
  CMpegFrameReader();
  ~CMpegFrameReader() override;

  // mode and stream are not used: the file reader opens the path itself.
  bool Open(const char* path, int mode, CStream* stream) override;
  bool Decode(CBaseImage& target) override;
  // Stores the time of the picture to take; false without a file reader.
  bool SetPositionMs(int ms);

 private:
  std::unique_ptr<CMpegFileReader> m_fileReader;
};
