/*
 * Appends captions to an album item's fixed array, cutting long texts and refusing any beyond the
 * sixth.
 */
#include "export/webalbum/web_album_item.h"

#include "platform/win/text.h"

bool CWebAlbumItem::AddCaption(const RECT& box, std::string text) {
  if (captionCount < 0 || captionCount >= kMaxCaptions) return false;
  captions[captionCount].rect = box;
  captions[captionCount].text = CutUtf8(std::move(text), kMaxCaptionText);
  ++captionCount;
  return true;
}
