#pragma once
// CImageItem: a picture file of any type the image-file layer knows. It
// decodes thumbnails and display-size pictures, keeps the Exif block of a
// JPEG and reads its IPTC record when asked. CDocumentItem lives in
// document_item.h.
//
// A JPEG whose Exif Orientation says it was taken turned or mirrored is
// shown upright: its thumbnails and GetImage pictures have the orientation
// applied, and the width and height it records are those of the upright
// picture.

#include <memory>
#include <string>

#include "library/items/media_item.h"

class CExifInfo;
class CIptcInfo;

// Largest picture side the items decode (exclusive): 5,000 pixels, 15,000
// for JPEG, whose decoder can reduce while decoding.
constexpr int kImageDecodeLimit = 5000;
constexpr int kJpegDecodeLimit = 15000;

class CImageItem : public CMediaItem {
 public:
  explicit CImageItem(const std::string& path);
  ~CImageItem() override;

  std::unique_ptr<CBaseImage> GetImage(int width, int height, int bitsPerPixel,
                                       CDDrawDisplay* display) override;
  // readExtra asks for the IPTC record of a JPEG; the minimum duration is
  // ignored. 1 when a thumbnail was made.
  int MakeThumbnail(int width, int height, int readExtra, int minWidth, int minHeight,
                    int minDurationSeconds) override;

  // JPEG only: reads the Exif block once; with a buffer, the text of all its
  // tags. False for other types or a block that cannot be read.
  bool GetExifText(CStream& stream, std::string* text);
  // JPEG only, once: the IPTC record (none kept when the file has no APP13
  // segment). The record goes into the file information.
  void LoadIptc(CStream& stream);

  const CExifInfo* GetExif() const { return m_exif.get(); }
  // The Exif Orientation of a JPEG (1 to 8, read once), 1 for other types.
  int GetOrientation();

 private:
  bool MakeCodecThumbnail(CStream& stream, int width, int height, int minWidth, int minHeight);
  bool MakeJpegThumbnail(int width, int height, int minWidth, int minHeight);
  bool MakeSystemThumbnail(int width, int height, int minWidth, int minHeight);

  std::unique_ptr<CExifInfo> m_exif;
  bool m_iptcRead = false;
  // 0 until read.
  int m_orientation = 0;
};
