/*
 * Turns a title's source text into the text to draw by replacing its macros. ExpandTextMacros
 * walks a fixed table and takes replacements from the caller's lookup or clock, falling back on
 * BuiltInMacroText and LocalTimeText. Its result can be longer than the source, so a caller with a
 * byte limit has to pass it through CutAtCharacterBoundary afterwards.
 */
#include "libs/overlay/effects/title/text_macros.h"

#include <cstdio>
#include <ctime>

namespace overlay {

// text[end] is the first byte to be dropped, so a continuation byte there means the cut splits a
// sequence. For the bytes 61 C3 A9 and a limit of 2, the cut moves back to 1 and only 61 stays.
std::string CutAtCharacterBoundary(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return std::string(text);
  std::size_t end = maxBytes;
  // Back over continuation bytes to the lead byte of the sequence at the cut.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end));
}

std::string BuiltInMacroText(int id) {
  static constexpr const char* kTexts[] = {"Your Title", "Your Name", "Jan. 1, 2002", "Logo", "Your Subtitle",
                                           "Subtitle"};
  if (id < kMacroTextFirst || id >= kMacroTextFirst + 6) return {};
  return kTexts[id - kMacroTextFirst];
}

std::string ExpandTextMacros(std::string_view source, const TextLookup& lookup, const ClockText& clock) {
  struct Macro {
    const char* name;
    int textId;  // 0: not a text
  };
  // Table order counts: inserted text is searched again for the macros further down, so a
  // looked-up title that holds "{now}" gets the time as well.
  static constexpr Macro kMacros[] = {
      {"{yourtitle}", kMacroTextFirst},     {"{yourname}", kMacroTextFirst + 1}, {"{date}", kMacroTextFirst + 2},
      {"{logo}", kMacroTextFirst + 3},      {"{yoursubtitle}", kMacroTextFirst + 4},
      {"{subtitle}", kMacroTextFirst + 5},  {"{now}", 0},                        {"{ESC}", 0},
      {"{SP}", 0},
  };
  std::string text(source);
  for (const Macro& macro : kMacros) {
    const std::string_view name = macro.name;
    std::size_t at = text.find(name);
    if (at == std::string::npos) continue;
    std::string replacement;
    if (macro.textId != 0) {
      if (lookup) replacement = lookup(macro.textId);
      if (replacement.empty()) replacement = BuiltInMacroText(macro.textId);
    }
    else if (name == "{now}") replacement = clock ? clock() : LocalTimeText();
    else if (name == "{ESC}") replacement = "\x1b";
    else replacement = " ";
    while (at != std::string::npos) {
      text.replace(at, name.size(), replacement);
      // The search resumes behind the inserted text, so a replacement that holds its own macro
      // name cannot loop for ever.
      at = text.find(name, at + replacement.size());
    }
  }
  return text;
}

std::string LocalTimeText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[64] = {};
  // asctime's layout, written without its static buffer.
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The day is padded to three characters, which keeps the length constant for one- and two-digit
  // days.
  std::snprintf(buffer, sizeof buffer, "%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", kDays[local.tm_wday % 7],
                kMonths[local.tm_mon % 12], local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                1900 + local.tm_year);
  return buffer;
}

}  // namespace overlay
