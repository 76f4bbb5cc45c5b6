#pragma once
// The server's own texts by string id (English, built in), and the
// formatting of those with a %1 placeholder.

#include <string>
#include <string_view>

namespace overlay {

constexpr int kTextAddKeyframe = 15101;
constexpr int kTextDeleteKeyframe = 15102;
constexpr int kTextMoveKeyframe = 15103;
constexpr int kTextChangeKeyframe = 15104;

// The built-in text of `id`; empty for an unknown id.
std::string_view BuiltInText(int id);
// The text of `id` in the server's language (SetOverlayLanguage) with
// each "%1" replaced by `argument`.
std::string FormatOverlayText(int id, std::string_view argument);

}  // namespace overlay
