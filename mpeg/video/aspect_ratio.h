#pragma once
// The aspect field of a video sequence header. The same four bits mean
// different things by version: MPEG-2 gives the picture's display shape
// (1 square pels, 2 4:3, 3 16:9, 4 2.21:1), MPEG-1 the shape of one pel,
// its height over its width (pel_aspect_ratio of ISO/IEC 11172-2, codes
// 1 to 14).

// The pel height / width of an MPEG-1 code; 0 for the forbidden code 0,
// the reserved 15 and anything else.
double Mpeg1PelAspectRatio(int code);

// The MPEG-1 code whose pels show a width x height picture nearest to
// displayWidth:displayHeight. A 4:3 Video CD: 8 for 352 x 288 (625 lines),
// 12 for 352 x 240 (525 lines).
int Mpeg1PelAspectCodeFor(int width, int height, int displayWidth, int displayHeight);

// The display shape of a sequence in MPEG-2 terms (1 square pels, 2 4:3,
// 3 16:9, 4 2.21:1) from its header's field: an MPEG-2 code as it stands,
// an MPEG-1 pel shape as the nearest of the four display shapes of the
// width x height picture; 0 for an MPEG-1 code that gives no shape.
int DisplayAspectCode(bool mpeg2, int code, int width, int height);

// The width a picture of width x height is shown at for a display aspect
// code (1 square pels, 2 4:3, 3 16:9, 4 2.21:1): height x the shape,
// rounded; the stored width for square pels, any other code or an empty
// size.
int DisplayWidthForAspectCode(int code, int width, int height);
