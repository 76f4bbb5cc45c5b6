/*
 * Turns a document's path into a type code and its icon into a picture. The constructor takes the
 * code from the extension's place in the shared extension list. MakeThumbnail first proves that
 * the file opens and reads its times, then gets its picture from GetImage, which blends the icon
 * over an opaque background.
 */
#include "library/items/document_item.h"

#include "imaging/core/stream.h"
#include "imaging/model/image_buffer.h"
#include "components/media/document_icon.h"
#include "library/items/media_item_factory.h"

int DocumentTypeCode(const std::string& ext) {
  const std::vector<std::string>& extensions = GetDocumentItemExtensions();
  for (std::size_t i = 0; i < extensions.size(); ++i) {
    // The code is the list position plus 1024, so index 7 gives 1031; reordering the list would
    // change the codes. The comparison is exact, hence the lowered extension from the constructor.
    if (ext == extensions[i]) return 1024 + static_cast<int>(i);
  }
  return 0;
}

CDocumentItem::CDocumentItem(const std::string& path) : CMediaItem(path) {
  m_kind = kMediaKindDocument;
  m_typeCode = DocumentTypeCode(LowerExtension(m_info.m_path));
}

std::unique_ptr<CBaseImage> CDocumentItem::GetImage(int /*width*/, int /*height*/, int /*bitsPerPixel*/,
                                                    CDDrawDisplay* /*display*/) {
  CIconPixels icon;
  LoadDocumentIcon(m_info.m_path, kDocumentIconSize, icon);
  if (icon.width != kDocumentIconSize || icon.height != kDocumentIconSize) return nullptr;
  auto image = std::make_unique<CImageBuffer>(kDocumentIconSize, kDocumentIconSize, 32);
  CImageLock lock(*image);
  if (lock.Bits() == nullptr) return nullptr;
  const int background[3] = {static_cast<int>(kDocumentIconBackground & 0xFF),
                             static_cast<int>((kDocumentIconBackground >> 8) & 0xFF),
                             static_cast<int>((kDocumentIconBackground >> 16) & 0xFF)};
  for (int y = 0; y < kDocumentIconSize; ++y) {
    BYTE* row = lock.Bits() + y * image->GetPitch();
    for (int x = 0; x < kDocumentIconSize; ++x) {
      const std::uint8_t* s = &icon.bgra[(static_cast<std::size_t>(y) * kDocumentIconSize + x) * 4];
      const int alpha = s[3];
      // Adding 127 before dividing by 255 rounds to nearest: colour 0 at alpha 51 over 249 gives
      // 50923 / 255 = 199.
      for (int c = 0; c < 3; ++c) row[x * 4 + c] = static_cast<BYTE>((s[c] * alpha + background[c] * (255 - alpha) + 127) / 255);
      row[x * 4 + 3] = 0;
    }
  }
  return image;
}

int CDocumentItem::MakeThumbnail(int width, int height, int /*readExtra*/, int /*minWidth*/, int /*minHeight*/,
                                 int /*minDurationSeconds*/) {
  {
    // The inner block closes the stream before the icon is loaded.
    CWin32FileStream stream(m_info.m_path, 0);
    if (stream.GetHandle() < 0) return 0;
    m_info.ReadFileTimes(stream);
  }
  m_thumbnail = GetImage(width, height, 32, nullptr);
  return 1;
}
