#pragma once
// CDocumentItem: an office document, PDF or text file, shown by the icon of
// its file type. Type codes 1024 .doc, 1025 .xls, 1026 .ppt, 1027 .mdb,
// 1028 .mpp, 1029 .vsd, 1030 .txt, 1031 .pdf.

#include <string>

#include "library/items/media_item.h"

// The near-white colour (0x00RRGGBB) under a document's icon.
constexpr std::uint32_t kDocumentIconBackground = 0xFBFBF9;
constexpr int kDocumentIconSize = 32;

class CDocumentItem : public CMediaItem {
 public:
  explicit CDocumentItem(const std::string& path);

  // The 32 x 32 icon of the file's type over the near-white background,
  // whatever the size asked.
  std::unique_ptr<CBaseImage> GetImage(int width, int height, int bitsPerPixel,
                                       CDDrawDisplay* display) override;
  // Reads the file times; the thumbnail is the icon. 0 when the file cannot
  // be opened.
  int MakeThumbnail(int width, int height, int readExtra, int minWidth, int minHeight,
                    int minDurationSeconds) override;
};

// The document type code of an extension (".pdf"), 0 when it is none.
int DocumentTypeCode(const std::string& lowerExtension);
