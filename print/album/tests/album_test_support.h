#pragma once
// Templates made in memory for the album tests.

#include <memory>

#include "print/album/album_template.h"

namespace album_test {

// A template of `frames` frames of 100 x 100 in a row (each with `lines`
// text lines, edge style 0x100 + index), on a page of 1000 x 500.
inline std::unique_ptr<CAlbumTemplate> RowTemplate(int frames, int lines = 1) {
  auto t = std::make_unique<CAlbumTemplate>();
  t->Width = 1000;
  t->Height = 500;
  t->MediaNumber = frames;
  t->FieldNumber = lines;
  t->SetBackground("back.jp");
  for (int i = 0; i < frames; ++i) {
    auto frame = std::make_unique<CAlbumFrame>();
    frame->frameRect = RECT{10 + 110 * i, 10, 110 + 110 * i, 110};
    frame->photoRect = RECT{0, 0, 100, 100 - 16 * lines};
    frame->edgeStyle = 0x100 + i;
    frame->alignment = 12;
    for (int j = 0; j < lines; ++j) frame->AppendLine(268 + j, 0, RECT{0, 84 - 16 * j, 100, 100 - 16 * j});
    t->frames.SetAtGrow(std::move(frame), -1);
  }
  return t;
}

}  // namespace album_test
