#pragma once
// Text written into the album's pages: HTML escaping of element text and
// attribute values, the caption rule, and the escaping of a piece of a
// relative URL. Plain C++.

#include <string>
#include <string_view>

#include "platform/win/text.h"  // EscapeHtml

// A caption: escaped as EscapeHtml, then every line feed becomes "<br>"
// and every space "&nbsp;".
std::string EscapeCaption(std::string_view text);

// One piece of a relative URL (a file or folder name): every byte outside
// the letters, digits and "-._~" as "%XX", so that "/", "?", "#", "%",
// quotes and spaces stay part of the name. The result is also safe in an
// attribute value and inside a quoted CSS url() or a JavaScript string.
std::string EscapeUrlPiece(std::string_view text);

// Whether a title can name the album's folder: not empty, no "/" or "\",
// no NUL, and not "." or "..".
bool IsSingleFolderName(std::string_view name);
