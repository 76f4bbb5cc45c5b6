#pragma once
// CMediaItem: one media file opened for the library. It carries the file's
// information record, the media kind and type code, and the thumbnail; it
// writes and reads the thumbnail as a thumbnail-file payload. Subclasses
// decode the file (MakeThumbnail, GetImage).
//
// Kinds: 0 picture, 1 video, 2 audio, 3 video scene (set by the library),
// 4 document, 255 none.

#include <cstdint>
#include <memory>
#include <string>

#include "imaging/model/base_image.h"
#include "library/storage/media_file_info.h"
#include "library/storage/media_kind.h"
#include "library/storage/thumbnail_payload.h"

class CDDrawDisplay;
class CStream;

// The bits per pixel of the screen, which the items use for the pictures
// they make "at the screen depth". The display is always 32 bits here.
constexpr int kItemScreenBits = 32;

class CMediaItem : public CThumbnailPayload {
 public:
  explicit CMediaItem(const std::string& path);
  ~CMediaItem() override;
  CMediaItem(const CMediaItem&) = delete;
  CMediaItem& operator=(const CMediaItem&) = delete;

  // The thumbnail-file payload: LoadThumbnail and SaveThumbnail.
  int Load(CStream& stream) override { return LoadThumbnail(stream) ? 1 : 0; }
  std::int64_t Save(CStream& stream) override { return SaveThumbnail(stream); }

  // Reads one image record into the thumbnail; true when an image was read.
  virtual bool LoadThumbnail(CStream& stream);
  // Writes the thumbnail as a 24-bit image record (YUV and other depths are
  // converted); pictures add the word 0xFFFE and their 1,520 feature bytes.
  // The bytes written; -1 when a write fails or there is no thumbnail.
  virtual std::int64_t SaveThumbnail(CStream& stream);
  // A new picture of the media fitted into width x height; null on failure.
  virtual std::unique_ptr<CBaseImage> GetImage(int width, int height, int bitsPerPixel,
                                               CDDrawDisplay* display) = 0;
  // Reads the file, fills the information and makes the thumbnail; nonzero
  // on success, 0 for a failure or media below the minimums.
  virtual int MakeThumbnail(int width, int height, int readExtra, int minWidth, int minHeight,
                            int minDurationSeconds) = 0;

  const std::string& GetPath() const { return m_info.m_path; }
  int GetKind() const { return m_kind; }
  void SetKind(int kind) { m_kind = kind; }
  int GetTypeCode() const { return m_typeCode; }
  CBaseImage* GetThumbnail() const { return m_thumbnail.get(); }
  // Hands the thumbnail over to the caller (the item keeps none).
  std::unique_ptr<CBaseImage> TakeThumbnail() { return std::move(m_thumbnail); }
  void SetThumbnail(std::unique_ptr<CBaseImage> image) { m_thumbnail = std::move(image); }

  CMediaFileInfo m_info;
  std::int32_t m_mediaId = 0;

 protected:
  std::int32_t m_kind = kMediaKindNone;
  std::int32_t m_typeCode = 0;
  std::unique_ptr<CBaseImage> m_thumbnail;
};

// The extension of a path, from the last dot of the file name on, in lower
// case ("" when the name has no dot).
std::string LowerExtension(const std::string& path);
