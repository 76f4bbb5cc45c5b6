/*
 * Decodes picture files into thumbnails and display pictures, choosing the decoder by the type
 * code set in the constructor. BMP, TGA, PCX and PNG go through a common codec interface, JPEG has
 * its own path because of its orientation, and other types go to the system loader. MakeThumbnail
 * also gathers the file times and JPEG metadata from one open stream, while GetImage opens the
 * file by path. Exif block, orientation and IPTC state are cached in the item, so the order of
 * calls decides which one does the reading.
 */
#include "library/items/image_item.h"

#include "imaging/codecs/bmp_codec.h"
#include "imaging/codecs/exif_info.h"
#include "imaging/codecs/image_files.h"
#include "imaging/codecs/jpeg_codec.h"
#include "imaging/codecs/pcx_codec.h"
#include "imaging/codecs/png_codec.h"
#include "imaging/codecs/tga_codec.h"
#include "imaging/core/stream.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_geometry.h"
#include "imaging/pixels/blit.h"
#include "library/items/iptc_jpeg.h"
#include "imaging/codecs/picture_orientation.h"
#include "library/storage/iptc_info.h"

namespace {

// Null means that the type has no codec here. GetImage relies on this to fall through to the GDI+
// loader, so a type added to this switch also leaves that route.
std::unique_ptr<CImageCodec> MakeCodec(int type) {
  switch (type) {
    case kImageTypeBmp: return std::make_unique<CBmpCodec>();
    case kImageTypeTga: return std::make_unique<CTgaCodec>();
    case kImageTypePcx: return std::make_unique<CPcxCodec>();
    case kImageTypePng: return std::make_unique<CPngCodec>();
    default: return nullptr;
  }
}

// Only the size of the centred rectangle is kept: top 20 and bottom 100 in a 160 x 120 box give a
// height of 80.
SIZE FitShrink(int w, int h, int boxW, int boxH) {
  RECT rect{};
  FitSizeCentered(w, h, boxW, boxH, &rect);
  return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

}  // namespace

CImageItem::CImageItem(const std::string& path) : CMediaItem(path) {
  m_kind = kMediaKindPicture;
  m_typeCode = GetImageTypeFromName(m_info.m_path);
}

CImageItem::~CImageItem() = default;

bool CImageItem::MakeCodecThumbnail(CStream& stream, int width, int height, int minWidth, int minHeight) {
  std::unique_ptr<CImageCodec> codec = MakeCodec(m_typeCode);
  if (!codec) return false;
  // PNG reads only by path; the others read the open stream.
  const bool opened = m_typeCode == kImageTypePng ? codec->Open(m_info.m_path.c_str(), 0, nullptr)
                                                  : codec->Open(m_info.m_path.c_str(), 0, &stream);
  if (!opened) return false;
  const int w = codec->GetWidth();
  const int h = codec->GetHeight();
  // The limit is exclusive, so a side of 4999 passes and 5000 does not. It also guarantees that
  // both sides fit the 16-bit fields set next.
  if (w <= 0 || h <= 0 || w >= kImageDecodeLimit || h >= kImageDecodeLimit) return false;
  m_info.m_width = static_cast<std::uint16_t>(w);
  m_info.m_height = static_cast<std::uint16_t>(h);
  // The size is already recorded here, so a picture refused as too small still has its dimensions
  // in the file information.
  if (w < minWidth || h < minHeight) return false;
  m_thumbnail = DecodeImageResized(*codec, width, height, 32, true);
  return m_thumbnail != nullptr;
}

bool CImageItem::MakeJpegThumbnail(int width, int height, int minWidth, int minHeight) {
  CJpegCodec codec;
  if (!codec.Open(m_info.m_path.c_str(), 0, nullptr)) return false;
  const int w = codec.GetWidth();
  const int h = codec.GetHeight();
  if (w <= 0 || h <= 0 || w >= kJpegDecodeLimit || h >= kJpegDecodeLimit) return false;
  // The record and the minimums take the picture as it is shown; the
  // decoder is asked for the stored picture fitted into the box turned the
  // same way.
  const int orientation = GetOrientation();
  // When the sides swap, a stored 4000 x 3000 picture is recorded as 3000 x 4000, and for a 160 x
  // 120 box the decoder is asked for 120 x 160. Turning that result brings it back into the box;
  // without the swap the turned thumbnail could stick out of it.
  const bool swap = OrientationSwapsSides(orientation);
  const int shownWidth = swap ? h : w;
  const int shownHeight = swap ? w : h;
  m_info.m_width = static_cast<std::uint16_t>(shownWidth);
  m_info.m_height = static_cast<std::uint16_t>(shownHeight);
  if (shownWidth < minWidth || shownHeight < minHeight) return false;
  m_thumbnail = OrientImage(codec.CreateOutputImage(swap ? height : width, swap ? width : height, 32, 0, true),
                            orientation);
  return m_thumbnail != nullptr;
}

bool CImageItem::MakeSystemThumbnail(int width, int height, int minWidth, int minHeight) {
  std::unique_ptr<CImageBuffer> picture =
      ReadSystemPicture(m_info.m_path.c_str(), m_typeCode, 24, nullptr, nullptr);
  if (!picture) return false;
  const int w = picture->GetWidth();
  const int h = picture->GetHeight();
  if (w == 0 || w < minWidth || h < minHeight || w >= kImageDecodeLimit || h >= kImageDecodeLimit) return false;
  const SIZE fitted = FitShrink(w, h, width, height);
  auto thumbnail = std::make_unique<CImageBuffer>(fitted.cx, fitted.cy, 24);
  if (BlitImage(*thumbnail, nullptr, *picture, nullptr) == 0) return false;
  // Unlike the other two thumbnail methods, this one records the size only once the scaled copy
  // has been made.
  m_info.m_width = static_cast<std::uint16_t>(w);
  m_info.m_height = static_cast<std::uint16_t>(h);
  m_thumbnail = std::move(thumbnail);
  return true;
}

int CImageItem::MakeThumbnail(int width, int height, int readExtra, int minWidth, int minHeight,
                              int /*minDurationSeconds*/) {
  CWin32FileStream stream(m_info.m_path, 0);
  if (stream.GetHandle() < 0) return 0;
  m_info.ReadFileTimes(stream);
  if (m_typeCode == kImageTypeJpeg && !m_exif) {
    // The Exif loader gets the stream from its first byte, whatever was read from it before.
    stream.Seek(0, 0);
    m_exif = CExifInfo::Load(m_info.m_path.c_str(), &stream);
  }
  // Filling the cache from the open stream lets the GetOrientation call in MakeJpegThumbnail use
  // the value found here. 0 means not read yet.
  if (m_typeCode == kImageTypeJpeg && m_orientation == 0) m_orientation = ReadJpegOrientation(stream);
  if (readExtra) LoadIptc(stream);
  stream.Seek(0, 0);
  // The old thumbnail goes before any decoding, since the return value is judged by whether one
  // exists; a leftover would make a failed decode look like success.
  m_thumbnail.reset();
  // A width of 0 gets the metadata read without decoding, yet the result is 0 and the former
  // thumbnail is gone.
  if (width == 0) return 0;
  switch (m_typeCode) {
    case kImageTypeBmp:
    case kImageTypeTga:
    case kImageTypePcx:
    case kImageTypePng:
      MakeCodecThumbnail(stream, width, height, minWidth, minHeight);
      break;
    case kImageTypeJpeg:
      MakeJpegThumbnail(width, height, minWidth, minHeight);
      break;
    default:
      MakeSystemThumbnail(width, height, minWidth, minHeight);
      break;
  }
  return m_thumbnail ? 1 : 0;
}

std::unique_ptr<CBaseImage> CImageItem::GetImage(int width, int height, int bitsPerPixel,
                                                 CDDrawDisplay* /*display*/) {
  if (m_typeCode < 0 || width <= 0 || height <= 0) return nullptr;
  if (m_typeCode == kImageTypeJpeg) {
    CJpegCodec codec;
    if (!codec.Open(m_info.m_path.c_str(), 0, nullptr)) return nullptr;
    // The stored picture is decoded for the box turned as the picture is,
    // then shown upright.
    const int orientation = GetOrientation();
    const bool swap = OrientationSwapsSides(orientation);
    LONG w = swap ? height : width;
    LONG h = swap ? width : height;
    codec.ChooseScale(&w, &h);
    // The image is sized from w and h as ChooseScale leaves them, so the call must come before the
    // allocation.
    auto image = std::make_unique<CImageBuffer>(static_cast<int>(w), static_cast<int>(h), bitsPerPixel);
    // The picture is handed out whatever the decoder reports: a damaged
    // stream still shows what was decoded.
    codec.Decode(*image);
    return OrientImage(std::move(image), orientation);
  }
  if (std::unique_ptr<CImageCodec> codec = MakeCodec(m_typeCode)) {
    if (!codec->Open(m_info.m_path.c_str(), 0, nullptr)) return nullptr;
    // A picture already of the asked size is decoded straight into the result. Any other size is
    // first fitted to the box, so the returned image can be smaller than asked on one side.
    if (codec->GetWidth() == width && codec->GetHeight() == height) {
      auto image = std::make_unique<CImageBuffer>(width, height, bitsPerPixel);
      if (!codec->Decode(*image)) return nullptr;
      return image;
    }
    const SIZE fitted = FitShrink(codec->GetWidth(), codec->GetHeight(), width, height);
    return DecodeImageResized(*codec, fitted.cx, fitted.cy, bitsPerPixel, true);
  }
  int w = width;
  int h = height;
  // Any depth other than 32 is asked for as 24 on this route, so 16 becomes 24.
  int bits = bitsPerPixel == 32 ? 32 : 24;
  return LoadImageGdiplusScaled(m_info.m_path.c_str(), &w, &h, &bits, true);
}

int CImageItem::GetOrientation() {
  if (m_orientation == 0) {
    m_orientation = m_typeCode == kImageTypeJpeg ? ReadPictureOrientation(m_info.m_path) : kOrientationUpright;
  }
  return m_orientation;
}

bool CImageItem::GetExifText(CStream& stream, std::string* text) {
  if (m_typeCode != kImageTypeJpeg) return false;
  if (!m_exif) {
    stream.Seek(0, 0);
    m_exif = CExifInfo::Load(m_info.m_path.c_str(), &stream);
    if (!m_exif) return false;
  }
  // A null text only loads the block and reports whether that worked.
  if (text) m_exif->FormatAllTags(text);
  return true;
}

void CImageItem::LoadIptc(CStream& stream) {
  if (m_typeCode != kImageTypeJpeg || m_info.GetIptcRecord() != nullptr || m_iptcRead) return;
  // Set before the attempt, so a file without a readable segment is not searched again by later
  // calls.
  m_iptcRead = true;
  auto record = std::make_unique<CIptcInfo>();
  record->Clear();
  if (ReadIptcFromJpeg(*record, stream)) m_info.SetIptcRecord(std::move(record));
}
