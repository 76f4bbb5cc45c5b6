#pragma once
// The path rules of saving an edited picture, without windows: which
// pictures may be overwritten, the "_fixed" name proposed for a picture and
// shortening a path for the save dialog's display.
//
// Paths are UTF-8; folder separators are '/' and '\'. Lengths and limits
// count characters (one UTF-8 sequence is one character; a byte that
// starts no valid sequence counts as one), so no result splits a sequence.

#include <string>
#include <string_view>

// The extensions an edited picture may be written over its own file with,
// compared without regard to case: .jpg .jpeg .bmp .png .tga .pcx.
bool CanOverwritePicture(std::string_view path);

// The path without its extension + "_fixed" + ".jpg". The suffix is not
// added again when the file name (not a folder) already holds "_fixed".
std::string FixedNameFor(std::string_view path);

// Characters of a UTF-8 text.
int Utf8Length(std::string_view text);

// The path shortened to about `limit` characters around its last component
// (s: the index of the last separator, -1 for none; L: the length):
// - when the last component with its separator is longer than the limit:
//   "For ..." + the limit - 7 characters from the separator (from the
//   start when there is none);
// - otherwise head + "..." + the separator and last component, the head
//   being limit + s - L - 3 characters; a head below 1 falls back to the
//   first form.
std::string ShortenPath(std::string_view path, int limit);

// What the save dialog's path display shows for a path whose text is
// `textWidth` pixels wide in a display `clientWidth` pixels wide: the whole
// path, or ShortenPath(path, m + 8) when m + 8 < its length, m being the
// client width over the average character width. An empty path or an
// average width of 0 shows the whole path.
std::string PathForDisplay(std::string_view path, int textWidth, int clientWidth);
