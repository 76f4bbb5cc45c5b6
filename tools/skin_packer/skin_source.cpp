/*
 * Turns skin text into a CSkinSource and throws an error naming file and line on the first bad
 * input. SplitLine cuts lines into words and options, ParseSkinSource walks those statements with
 * one shared index and fills the source, and CheckSkinSource then resolves the names that
 * definitions use for one another. Several texts may go into the same source, so the check belongs
 * after the last of them, when forward references can be found. Colour definitions differ: they
 * are resolved while parsing, so they can use just the names defined before them.
 */
#include "tools/skin_packer/skin_source.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <set>
#include <sstream>

#include "skin/package/wui_package.h"

namespace {

// Succeeds only when the whole text is one number that fits an int: "12" passes, while "", "+5",
// "12px" and an overflowing number fail. *value must not be used after a failure, since "12px" has
// already stored 12 there.
bool ParseIntText(const std::string& text, int* value) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, *value);
  return ec == std::errc() && ptr == end;
}

// Anchor flags: a number or names joined with '+'.
std::int32_t ParseAnchor(const SkinStatement& at, const std::string& text) {
  int number = 0;
  // The number form is tried first and taken as it is, without a check against the known flags.
  // Other text is split, so "right+bottom" gives kWuiAnchorRight | kWuiAnchorBottom.
  if (ParseIntText(text, &number)) return number;
  std::int32_t flags = 0;
  std::stringstream parts(text);
  std::string part;
  while (std::getline(parts, part, '+')) {
    if (part == "right") flags |= kWuiAnchorRight;
    else if (part == "bottom") flags |= kWuiAnchorBottom;
    else if (part == "centrex") flags |= kWuiAnchorCentreX;
    else if (part == "centrey") flags |= kWuiAnchorCentreY;
    else at.Fail("unknown anchor \"" + part + "\" (right, bottom, centrex, centrey or a number)");
  }
  return flags;
}

// The line without its comment: a line whose first non-blank character is
// '#', or the rest of a line from a '#' followed by a blank (colours such as
// #1E2128 never are).
std::string StripComment(const std::string& line) {
  const std::size_t first = line.find_first_not_of(" \t\r");
  if (first == std::string::npos || line[first] == '#') return {};
  for (std::size_t i = first; i < line.size(); ++i) {
    // In "colour ink #1E2128 # dark" the first '#' is followed by '1' and stays, and the second
    // cuts the line. A '#' that ends the line counts as a comment too. The cast keeps isspace
    // defined for bytes above 127.
    if (line[i] == '#' && (i + 1 == line.size() || std::isspace(static_cast<unsigned char>(line[i + 1])))) {
      return line.substr(0, i);
    }
  }
  return line;
}

// Splits a line into a statement; false for a blank or comment line.
bool SplitLine(const std::string& file, int lineNumber, const std::string& line, SkinStatement* out) {
  SkinStatement statement;
  // File and line are set before the words are read, because Fail puts them into its message.
  statement.file = file;
  statement.line = lineNumber;
  std::stringstream words(StripComment(line));
  std::string word;
  while (words >> word) {
    const std::size_t eq = word.find('=');
    // A word that begins with '=' has no key and stays a plain word. The first '=' splits, so
    // a=b=c is option a with the value b=c.
    if (eq != std::string::npos && eq > 0) {
      const std::string key = word.substr(0, eq);
      if (statement.options.count(key)) statement.Fail("option \"" + key + "\" given twice");
      std::string value = word.substr(eq + 1);
      // A quoted value ("One Photo") runs to its closing quote across blanks.
      if (!value.empty() && value.front() == '"') {
        // The size test keeps a lone opening quote from passing as its own closing quote. The
        // stream has already dropped the blanks, so the pieces are joined again with one blank
        // each.
        while (value.size() < 2 || value.back() != '"') {
          std::string more;
          if (!(words >> more)) statement.Fail("option \"" + key + "\" lacks its closing quote");
          value += ' ' + more;
        }
        value = value.substr(1, value.size() - 2);
      }
      statement.options[key] = value;
    } else {
      statement.words.push_back(word);
    }
  }
  if (statement.words.empty() && statement.options.empty()) return false;
  // This guarantees words[0] for each statement handed on; the parser and AllowOptions read it
  // without a test.
  if (statement.words.empty()) statement.Fail("a statement starts with a word, not an option");
  *out = std::move(statement);
  return true;
}

// The position in this table is the index into SkinStatesDef::pictures, so the order matters:
// normal must stay 0, where CheckSkinSource looks for it, and checkeddisabled is 7.
const char* const kStateNames[kWuiButtonStates] = {"normal",  "highlight",        "down",        "disabled",
                                                   "checked", "checkedhighlight", "checkeddown", "checkeddisabled"};

// Gives -1 for an unknown name; the caller must test for it before using the result as an index.
int StateIndex(const std::string& name) {
  for (int i = 0; i < kWuiButtonStates; ++i) {
    if (name == kStateNames[i]) return i;
  }
  return -1;
}

// Reads a single element line. A group's children are added by ParseSkinSource, which tells
// through inGroup where the line stands. Names of pictures and states are stored unresolved for
// CheckSkinSource.
SkinElementDef ParseElement(const SkinStatement& s, bool inGroup) {
  SkinElementDef e;
  e.head = s;
  const std::string& what = s.Word(0);
  // The count includes the element word itself: kind, name and four numbers make six.
  if (s.words.size() != 6) s.Fail(what + " takes a name, x, y, width and height");
  e.name = s.Word(1);
  if (e.name.size() > kWuiMaxNameLength) s.Fail("name \"" + e.name + "\" longer than 31 characters");
  e.x = s.Int(2);
  e.y = s.Int(3);
  e.width = s.Int(4);
  e.height = s.Int(5);
  // Keeps the four values within an unsigned 16-bit range: 65535 passes, 65536 and -1 fail.
  for (int v : {e.x, e.y, e.width, e.height}) {
    if (v < 0 || v > 0xFFFF) s.Fail("position or size " + std::to_string(v) + " outside 0..65535");
  }
  // Read before the kind is known, since the four kinds all accept stretch and anchor. Without the
  // option, stretch is -1 and anchor 0.
  e.stretch = s.IntOption("stretch", -1);
  e.anchor = s.Has("anchor") ? ParseAnchor(s, s.Option("anchor")) : 0;
  if (what == "group") {
    if (inGroup) s.Fail("a group cannot stand inside a group");
    s.AllowOptions({"picture", "stretch", "stretch2", "anchor", "stretching"});
    e.kind = kWuiKindGroup;
    e.picture = s.Option("picture");
    e.stretch2 = s.IntOption("stretch2", -1);
    const std::string stretching = s.Option("stretching", "across");
    if (stretching != "across" && stretching != "down") s.Fail("stretching is across or down");
    // The orientation field serves two kinds: a group stores 1 for across and 0 for down, a scroll
    // bar stores the number given or -1 when there is none.
    e.orientation = stretching == "across" ? 1 : 0;
  } else if (what == "rect") {
    s.AllowOptions({"value", "stretch", "anchor"});
    e.kind = kWuiKindRect;
    // Kept as text because it may name a colour that is defined further on; RectValue settles it
    // later.
    e.valueText = s.Option("value", "0");
  } else if (what == "button") {
    if (!inGroup) s.Fail("buttons stand inside a group");
    s.AllowOptions({"states", "stretch", "anchor"});
    e.kind = kWuiKindButton;
    e.states = s.Option("states");
    // An empty "states=" fails like a missing one, so the size check in CheckSkinSource has a set
    // to compare for each button.
    if (e.states.empty()) s.Fail("a button needs states=");
  } else if (what == "scrollbar") {
    if (!inGroup) s.Fail("scroll bars stand inside a group");
    s.AllowOptions({"track", "thumb", "orientation", "stretch", "anchor"});
    e.kind = kWuiKindScrollBar;
    e.track = s.Option("track");
    e.thumb = s.Option("thumb");
    e.orientation = s.IntOption("orientation", -1);
  } else {
    s.Fail("unknown element \"" + what + "\" (group, button, scrollbar, rect)");
  }
  return e;
}

}  // namespace

// ---- statements ------------------------------------------------------------------------

void SkinStatement::Fail(const std::string& text) const {
  // Callers rely on this not returning: after a failed test they go straight on to use the value
  // the test has ruled out.
  throw CSkinSourceError(file + ":" + std::to_string(line) + ": " + text);
}

// The reference points into words, so it lasts as long as the statement's words are left alone.
// The message handles an empty statement, so that reporting the error does not itself read
// words[0].
const std::string& SkinStatement::Word(std::size_t i) const {
  if (i >= words.size()) Fail("\"" + (words.empty() ? std::string() : words[0]) + "\" needs more values");
  return words[i];
}

int SkinStatement::Int(std::size_t i) const {
  int value = 0;
  if (!ParseIntText(Word(i), &value)) Fail("\"" + Word(i) + "\" is not a whole number");
  return value;
}

float SkinStatement::Number(std::size_t i) const {
  const std::string& text = Word(i);
  std::size_t used = 0;
  float value = 0;
  try {
    value = std::stof(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  // used is the number of characters stof has read: "1.5x" gives 3 of 4 and fails. After an
  // exception it is 0, which equals the length of an empty text, hence the second test.
  if (used != text.size() || text.empty()) Fail("\"" + text + "\" is not a number");
  return value;
}

// The fallback replaces a missing key, not an empty value: "ext=" gives an empty text.
std::string SkinStatement::Option(const std::string& key, const std::string& fallback) const {
  const auto found = options.find(key);
  return found == options.end() ? fallback : found->second;
}

// A key that is present must hold a whole number, so "stretch=" fails instead of giving the
// fallback.
int SkinStatement::IntOption(const std::string& key, int fallback) const {
  const auto found = options.find(key);
  if (found == options.end()) return fallback;
  int value = 0;
  if (!ParseIntText(found->second, &value)) Fail(key + "=\"" + found->second + "\" is not a whole number");
  return value;
}

// The options map is sorted, so with several unknown options the first in key order is reported.
// The statement must have a first word for the message.
void SkinStatement::AllowOptions(std::initializer_list<const char*> keys) const {
  for (const auto& option : options) {
    const std::string& key = option.first;
    if (std::none_of(keys.begin(), keys.end(), [&](const char* k) { return key == k; })) {
      Fail("unknown option \"" + key + "\" for \"" + words[0] + "\"");
    }
  }
}

// A word that starts with '#' is never looked up as a name, so a malformed hex colour gets its own
// error.
std::uint32_t CSkinSource::Colour(const SkinStatement& at, const std::string& word) const {
  if (!word.empty() && word[0] == '#') {
    const std::string hex = word.substr(1);
    // The digits are tested before stoul, which would otherwise stop at the first character it
    // cannot read and return the part before it. Eight hex digits fit 32 bits, so the cast loses
    // nothing.
    if ((hex.size() == 6 || hex.size() == 8) && hex.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos) {
      const auto value = static_cast<std::uint32_t>(std::stoul(hex, nullptr, 16));
      // Six digits get a full alpha byte: #1E2128 becomes 0x1E2128FF.
      return hex.size() == 6 ? (value << 8) | 0xFF : value;
    }
    at.Fail("colour \"" + word + "\" is not #RRGGBB or #RRGGBBAA");
  }
  const auto found = colours.find(word);
  if (found == colours.end()) at.Fail("unknown colour \"" + word + "\"");
  return found->second;
}

std::int32_t CSkinSource::RectValue(const SkinElementDef& rect) const {
  int number = 0;
  // A whole number wins over a colour name, so a colour named with digits alone cannot be used
  // here.
  if (ParseIntText(rect.valueText, &number)) return number;
  // A colour is stored as a COLORREF (0x00BBGGRR).
  const std::uint32_t rgba = Colour(rect.head, rect.valueText);
  // Reverses the byte order and drops alpha: 0x1E2128FF splits into 1E, 21 and 28 and gives
  // 0x0028211E.
  const std::uint32_t r = (rgba >> 24) & 0xFF;
  const std::uint32_t g = (rgba >> 16) & 0xFF;
  const std::uint32_t b = (rgba >> 8) & 0xFF;
  return static_cast<std::int32_t>(r | (g << 8) | (b << 16));
}

// ---- parsing ---------------------------------------------------------------------------

void ParseSkinSource(const std::string& fileName, const std::string& text, CSkinSource& source) {
  // The whole text is split first, so a malformed line stops the parse before any definition is
  // added. The vector is not changed after that, which keeps the references taken into it below
  // valid.
  std::vector<SkinStatement> statements;
  {
    std::stringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
      // Counted before the split, so that blank and comment lines keep the reported numbers right.
      ++number;
      SkinStatement statement;
      if (SplitLine(fileName, number, line, &statement)) statements.push_back(std::move(statement));
    }
  }
  // Starts with the files already in the source, so a name repeated in a later text is found too.
  std::set<std::string> fileNames;
  for (const SkinFileDef& f : source.files) fileNames.insert(f.fileName);

  // Shared by the main loop, block and the nested loops. Whoever reads a block leaves i on its
  // "end", and the main loop's ++i steps past it.
  std::size_t i = 0;
  // The statements up to the matching "end".
  const auto block = [&](const SkinStatement& head) {
    std::vector<SkinStatement> body;
    for (++i; i < statements.size(); ++i) {
      // The first "end" closes the block, so bodies read this way cannot hold blocks of their own.
      if (statements[i].words[0] == "end") return body;
      body.push_back(statements[i]);
    }
    head.Fail("\"" + head.words[0] + "\" is not closed by \"end\"");
  };

  for (; i < statements.size(); ++i) {
    const SkinStatement& s = statements[i];
    const std::string& what = s.words[0];
    if (what == "colour") {
      if (s.words.size() != 3) s.Fail("colour takes a name and a value");
      if (source.colours.count(s.Word(1))) s.Fail("colour \"" + s.Word(1) + "\" defined twice");
      // The right side is evaluated before the map entry is created, so a colour defined by its
      // own name fails as unknown instead of finding an empty entry.
      source.colours[s.Word(1)] = source.Colour(s, s.Word(2));
    } else if (what == "picture") {
      if (s.words.size() != 4) s.Fail("picture takes a name, width and height");
      SkinPictureDef picture;
      picture.head = s;
      picture.name = s.Word(1);
      picture.width = s.Int(2);
      picture.height = s.Int(3);
      if (picture.width < 1 || picture.height < 1 || picture.width > 4096 || picture.height > 4096) {
        s.Fail("picture size outside 1..4096");
      }
      if (source.pictures.count(picture.name)) s.Fail("picture \"" + picture.name + "\" defined twice");
      // The commands are stored as plain statements; their words are not checked here.
      picture.commands = block(s);
      source.pictures[picture.name] = std::move(picture);
    } else if (what == "states") {
      SkinStatesDef states;
      states.head = s;
      states.name = s.Word(1);
      if (source.states.count(states.name)) s.Fail("states \"" + states.name + "\" defined twice");
      // Sized for all states even when a look is used, so the index below and pictures[0] are
      // always valid.
      states.pictures.assign(kWuiButtonStates, std::string());
      if (s.Has("look")) {
        if (s.words.size() != 4) s.Fail("states with a look take a name, width and height");
        states.width = s.Int(2);
        states.height = s.Int(3);
        if (states.width < 1 || states.height < 1) s.Fail("states size below 1");
        states.look = s.Option("look");
      } else {
        if (s.words.size() != 2 || !s.options.empty()) s.Fail("states without a look take a name and a block");
        // States without a line keep their empty name, meaning no picture. If a state is named
        // twice, the later line replaces the earlier.
        for (const SkinStatement& line : block(s)) {
          const int index = StateIndex(line.words[0]);
          if (index < 0) line.Fail("unknown state \"" + line.words[0] + "\"");
          if (line.words.size() != 2) line.Fail("a state takes one picture name");
          states.pictures[static_cast<std::size_t>(index)] = line.words[1];
        }
      }
      source.states[states.name] = std::move(states);
    } else if (what == "file" || what == "buttonfiles") {
      SkinFileDef file;
      file.head = s;
      if (s.words.size() != 2) s.Fail(what + " takes one name");
      if (what == "file") {
        s.AllowOptions({"picture", "back"});
        file.fileName = s.Word(1);
        file.picture = s.Option("picture");
        const std::size_t dot = file.fileName.rfind('.');
        // Takes the text after the last dot, so "a.b.UI" gives "UI". A name without a dot gets an
        // empty extension and fails the test below.
        file.extension = dot == std::string::npos ? std::string() : file.fileName.substr(dot + 1);
        if (file.picture.empty()) s.Fail("file needs picture=");
      } else {
        s.AllowOptions({"states", "ext", "back"});
        file.base = s.Word(1);
        // "buttonfiles Play" alone uses the states named Play and the extension UI.
        file.states = s.Option("states", file.base);
        file.extension = s.Option("ext", "UI");
        // The normal state's name stands for the whole set in the duplicate test below, for
        // example "Play_normal.UI".
        file.fileName = file.base + "_normal." + file.extension;
      }
      const bool jpeg = what == "file" && file.extension == "jp";
      const bool bmp = what == "file" && file.extension == "bmp";
      // The comparison is case-sensitive. jp and bmp are accepted for "file" alone, so
      // "buttonfiles" with ext=bmp fails.
      if (file.extension != "UI" && file.extension != "ui" && file.extension != "pn" && !jpeg && !bmp) {
        s.Fail("picture files end in .UI (.ui), .bmp, .pn or .jp");
      }
      if (!fileNames.insert(file.fileName).second) s.Fail("file \"" + file.fileName + "\" written twice");
      source.files.push_back(std::move(file));
    } else if (what == "section") {
      if (s.words.size() != 4) s.Fail("section takes a name, width and height");
      s.AllowOptions({"header3", "header4"});
      SkinSectionDef section;
      section.head = s;
      section.name = s.Word(1);
      section.width = s.Int(2);
      section.height = s.Int(3);
      section.header3 = s.IntOption("header3", 0);
      section.header4 = s.IntOption("header4", 0);
      for (const SkinSectionDef& other : source.sections) {
        if (WuiNamesEqual(other.name, section.name)) s.Fail("section \"" + section.name + "\" defined twice");
      }
      // Does not use block, because a group inside the section has an "end" of its own that must
      // not close the section.
      for (++i; i < statements.size() && statements[i].words[0] != "end"; ++i) {
        const SkinStatement& e = statements[i];
        SkinElementDef element = ParseElement(e, false);
        if (element.kind == kWuiKindGroup) {
          for (++i; i < statements.size() && statements[i].words[0] != "end"; ++i) {
            // Passing true makes a group inside a group fail, so one inner loop is deep enough.
            element.children.push_back(ParseElement(statements[i], true));
          }
          // If the inner loop found its "end", i rests on it and the section loop moves on from
          // there; reaching the size means the text ran out.
          if (i == statements.size()) e.Fail("group is not closed by \"end\"");
        }
        section.elements.push_back(std::move(element));
      }
      if (i == statements.size()) s.Fail("section is not closed by \"end\"");
      source.sections.push_back(std::move(section));
    } else if (what == "iconset") {
      if (s.words.size() != 2) s.Fail("iconset takes a name");
      s.AllowOptions({"back"});
      SkinIconSetDef set;
      set.head = s;
      set.name = s.Word(1);
      for (const SkinIconSetDef& other : source.iconSets) {
        if (other.name == set.name) s.Fail("icon set \"" + set.name + "\" defined twice");
      }
      for (++i; i < statements.size() && statements[i].words[0] != "end"; ++i) {
        const SkinStatement& e = statements[i];
        if (e.words[0] != "icon" || e.words.size() != 3) e.Fail("an icon set holds lines \"icon ORDER PICTURE\"");
        e.AllowOptions({"name", "values"});
        SkinIconDef icon;
        icon.head = e;
        icon.order = e.Int(1);
        icon.picture = e.Word(2);
        icon.name = e.Option("name");
        if (e.Has("values")) {
          const std::string values = e.Option("values");
          const std::size_t comma = values.find(',');
          try {
            icon.value1 = std::stoi(values.substr(0, comma));
            // "3,7" gives 3 and 7; "5" has no comma, so the first substr takes the whole text and
            // the second value is 0. A part that stoi cannot read or that overflows throws and
            // ends in the error below.
            icon.value2 = comma == std::string::npos ? 0 : std::stoi(values.substr(comma + 1));
          } catch (const std::exception&) {
            e.Fail("values= takes two whole numbers A,B");
          }
        }
        set.icons.push_back(std::move(icon));
      }
      if (i == statements.size()) s.Fail("iconset is not closed by \"end\"");
      source.iconSets.push_back(std::move(set));
    } else if (what == "end") {
      s.Fail("\"end\" without a block");
    } else {
      s.Fail("unknown statement \"" + what + "\"");
    }
  }
}

// Leaves the source unchanged and stops at the first problem. Some lookups are made just for their
// failure, and their results are dropped.
void CheckSkinSource(const CSkinSource& source) {
  const auto needPicture = [&](const SkinStatement& at, const std::string& name) -> const SkinPictureDef& {
    const auto found = source.pictures.find(name);
    if (found == source.pictures.end()) at.Fail("unknown picture \"" + name + "\"");
    return found->second;
  };
  const auto needStates = [&](const SkinStatement& at, const std::string& name) -> const SkinStatesDef& {
    const auto found = source.states.find(name);
    if (found == source.states.end()) at.Fail("unknown states \"" + name + "\"");
    return found->second;
  };
  for (const SkinIconSetDef& set : source.iconSets) {
    for (const SkinIconDef& icon : set.icons) {
      needPicture(icon.head, icon.picture);
      if (icon.name.size() > 39) icon.head.Fail("an icon's name holds at most 39 bytes");
    }
  }
  for (const auto& [name, states] : source.states) {
    // A look has no picture names to resolve; its size was checked while parsing.
    if (!states.look.empty()) continue;
    int width = 0;
    int height = 0;
    for (const std::string& picture : states.pictures) {
      if (picture.empty()) continue;
      const SkinPictureDef& def = needPicture(states.head, picture);
      // Zero can mark "no size yet" because parsing rejects pictures narrower than 1. The first
      // picture present sets the size the others must match.
      if (width == 0) {
        width = def.width;
        height = def.height;
      } else if (def.width != width || def.height != height) {
        states.head.Fail("the pictures of states \"" + name + "\" differ in size");
      }
    }
    // The button size check below reads pictures[0] and depends on this test having run first.
    if (states.pictures[0].empty()) states.head.Fail("states \"" + name + "\" has no normal picture");
  }
  for (const SkinFileDef& file : source.files) {
    // A "file" has a picture and no states, a "buttonfiles" the reverse, so the empty tests pick
    // the right lookup for each.
    if (!file.picture.empty()) needPicture(file.head, file.picture);
    if (!file.states.empty()) needStates(file.head, file.states);
    if (file.head.Has("back")) source.Colour(file.head, file.head.Option("back"));
  }
  for (const SkinSectionDef& section : source.sections) {
    // One set per section, shared by groups and their children: a button "Play" clashes with a
    // group "PLAY" in the same section, but another section may use the name again.
    std::set<std::string> names;
    const auto checkName = [&](const SkinElementDef& e) {
      std::string lower = e.name;
      std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
      if (!names.insert(lower).second) e.head.Fail("\"" + e.name + "\" appears twice in section " + section.name);
    };
    for (const SkinElementDef& e : section.elements) {
      checkName(e);
      // Called to make an unknown colour fail here, at the element's own line.
      if (e.kind == kWuiKindRect) source.RectValue(e);
      if (e.kind != kWuiKindGroup) continue;
      if (!e.picture.empty()) {
        const SkinPictureDef& picture = needPicture(e.head, e.picture);
        // A group may go without a picture, but one that is given must match the group's size
        // exactly.
        if (picture.width != e.width || picture.height != e.height) {
          e.head.Fail("group \"" + e.name + "\" is " + std::to_string(e.width) + " x " + std::to_string(e.height) +
                      " but its picture is " + std::to_string(picture.width) + " x " +
                      std::to_string(picture.height));
        }
      }
      for (const SkinElementDef& child : e.children) {
        checkName(child);
        if (child.kind == kWuiKindRect) source.RectValue(child);
        std::vector<std::string> sets;
        if (child.kind == kWuiKindButton) sets = {child.states};
        if (child.kind == kWuiKindScrollBar) sets = {child.track, child.thumb};
        for (const std::string& set : sets) {
          // A scroll bar may leave out its track or thumb. Those it names must exist, but their
          // size is not compared.
          if (set.empty()) continue;
          const SkinStatesDef& states = needStates(child.head, set);
          if (child.kind != kWuiKindButton) continue;
          int width = states.width;
          int height = states.height;
          if (states.look.empty()) {
            // The pictures of a set were shown above to be equal in size, so the normal one stands
            // for them all. With a look, the size comes from the states line instead.
            const SkinPictureDef& normal = needPicture(states.head, states.pictures[0]);
            width = normal.width;
            height = normal.height;
          }
          if (width != child.width || height != child.height) {
            child.head.Fail("button \"" + child.name + "\" is " + std::to_string(child.width) + " x " +
                            std::to_string(child.height) + " but states \"" + set + "\" are " +
                            std::to_string(width) + " x " + std::to_string(height));
          }
        }
      }
    }
  }
}
