#pragma once
// CWebAlbumItem: one picture of a web album, or the entry that stands for
// an album page without frames. The view makes the items and hands them to
// the generator, which owns them from then on.

#include <array>
#include <string>

#include "platform/win/types.h"

struct CWebAlbumCaption {
  RECT rect{};  // the caption box on the album page, in output pixels
  std::string text;
};

struct CWebAlbumItem {
  static constexpr int kMaxCaptions = 6;
  // Longest caption text kept (characters; longer texts are cut).
  static constexpr std::size_t kMaxCaptionText = 259;

  // The picture's frame on its album page, in output pixels; all 0 for an
  // empty-page item.
  RECT rect{};
  // 0-based index of the album page that holds the picture.
  int pageIndex = 0;
  // Before the picture step the source file; after it the full path of the
  // picture saved in "Images".
  std::string path;
  // File name of the thumbnail in "thumbnails" ("Thumb%d.jpg"); empty for
  // an empty-page item.
  std::string thumbName;
  std::array<CWebAlbumCaption, kMaxCaptions> captions{};
  int captionCount = 0;
  // Media id in the library; -1 for none.
  int mediaId = -1;
  // 1: the item stands for an album page without frames.
  int emptyPage = 0;

  // Adds a caption (text cut to kMaxCaptionText); false when all six are
  // used.
  bool AddCaption(const RECT& box, std::string text);
};
