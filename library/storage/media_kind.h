#pragma once
// Media kinds, shared by the media table's records and the media items:
// 0 picture, 1 video, 2 audio, 3 video scene (set by the library for scene
// ids, never stored), 4 document, 255 none.

enum MediaKind : int {
  kMediaKindPicture = 0,
  kMediaKindVideo = 1,
  kMediaKindAudio = 2,
  kMediaKindScene = 3,
  kMediaKindDocument = 4,
  kMediaKindNone = 255,
};
