#pragma once
// The title's text macros and the byte limit of its block's text.
//
// "{yourtitle}", "{yourname}", "{date}", "{logo}", "{yoursubtitle}" and
// "{subtitle}" become the server's texts 16384-16389, "{now}" the local
// time as the C library's asctime writes it (24 characters and a newline),
// "{ESC}" the character 0x1B and "{SP}" a space; every occurrence, case
// sensitive, in that order.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace overlay {

// The server's text of an id (the language module's when one is loaded).
using TextLookup = std::function<std::string(int id)>;
// The text "{now}" becomes.
using ClockText = std::function<std::string()>;

constexpr int kMacroTextFirst = 16384;

// At most `maxBytes` of `text`, cut before a UTF-8 sequence that would not
// fit whole.
std::string CutAtCharacterBoundary(std::string_view text, std::size_t maxBytes);

// The built-in English text of a macro's id (16384-16389), else empty.
std::string BuiltInMacroText(int id);

// The macros replaced (a text the lookup leaves empty is the built-in
// one); the result is not cut.
std::string ExpandTextMacros(std::string_view text, const TextLookup& lookup, const ClockText& clock);

// asctime's form of the current local time: "Wed Jun 30 21:49:08 1993\n".
std::string LocalTimeText();

}  // namespace overlay
