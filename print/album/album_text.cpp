/*
 * Copies and limits the texts of an album page and scales its placed pictures along one axis.
 */
#include "print/album/album_text.h"

#include "platform/win/text.h"
#include "print/album/album_frame.h"

void CAlbumText::CopyFrom(const CAlbumText& other) {
  text = other.text;
  font = other.font;
  color = other.color;
  rect = other.rect;
  for (int i = 0; i < 3; ++i) words[i] = other.words[i];
  selected = other.selected;
  marked = other.marked;
  last = 0;
}

// The limit counts bytes: 128 two-byte characters (256 bytes) are cut to 127.
void CAlbumText::SetText(const std::string& value) { text = CutUtf8(value, kAlbumTextMaxBytes); }

int CAlbumPicture::Scale(double factor, int axis) {
  rect = ScaleRectAxis(rect, factor, axis);
  return 1;
}
