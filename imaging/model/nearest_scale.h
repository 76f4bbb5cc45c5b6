#pragma once
// Nearest-neighbour scaling of RGB images (8 bits a pixel or more, the same
// depth on both sides), from a whole source image or from a source that
// delivers rows on demand.
//
// Destination column x takes source column (sw / 2 + x * sw) / dw, row y
// takes source row (sh / 2 + y * sh) / dh (integer divisions). A destination
// row whose source row equals the previous row's is copied from the previous
// destination row instead of being gathered again.

#include "imaging/model/base_image.h"

// Row source: called with the user data, the address of the row-buffer
// pointer and a row index, it leaves that source row (in the destination's
// pixel format, source width pixels) in the buffer the pointer designates.
// The scaler allocates the buffer (an aligned block) before the first call
// and frees, with AlignedFree, whatever the pointer designates at the end; a
// row source that replaces the buffer gives an aligned block. It reports a
// failure by throwing; the scaler then frees its buffers, unlocks and lets
// the exception through.
using ImageRowSource = void (*)(void* userData, BYTE** rowBuffer, int row);

// true when both locks gave bits and the destination was written; false for
// differing depths, depths below 8 bits, empty images or a lock that gave
// nothing.
bool ScaleImageNearest(CBaseImage& destination, CBaseImage& source);

// The same mapping from a row source: the source is asked for the rows the
// destination needs in increasing order, and after the last destination row
// once more for row sourceHeight - 1, so that a decoder is driven to its end.
// false (and the row source is not called) when a size is below 1 or the
// destination's lock gives nothing.
bool ScaleRowsNearest(int sourceWidth, int sourceHeight, CBaseImage& destination,
                      ImageRowSource rowSource, void* userData);
