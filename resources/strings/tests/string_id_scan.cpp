/*
 * Scans C++ sources as plain text for the string ids they pass to loader functions.
 * ReadProgramSources reads the files under a root into a map from path to text, and ScanSources
 * hands such a map to a Scanner. Its constructor cuts each file into tokens, marks the class
 * around each token and then records constants and arrays, in that order, because each step reads
 * what an earlier one stored. Run first grows the table of loaders until a round adds nothing, and
 * only then resolves the arguments of their calls to numbers.
 */
#include "resources/strings/tests/string_id_scan.h"

#include <cctype>
#include <deque>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

namespace string_scan {
namespace {

namespace fs = std::filesystem;

// Character literals count as kLiteral too. A literal's token carries a fixed placeholder text, so
// quoted words or brackets can't be taken for code.
enum class Kind { kIdent, kNumber, kPunct, kLiteral };

struct Token {
  Kind kind;
  std::string text;
  int line;
};

struct SourceFile {
  std::string path;
  std::string folder;
  std::vector<Token> tokens;
  std::vector<std::string> includes;
  // The class whose body holds each token, as an index into classNames
  // (0: "", outside any class).
  std::vector<int> classOf;
  std::vector<std::string> classNames{std::string()};
  // Valid only after ReadClassScopes has given classOf one entry per token.
  const std::string& ClassAt(std::size_t token) const { return classNames[static_cast<std::size_t>(classOf[token])]; }
  // Named constants with a number, by name and then by the class that
  // holds them ("" at namespace scope), and constant arrays (their elements
  // as written), defined in this file.
  std::map<std::string, std::map<std::string, std::set<unsigned>>> values;
  // Keyed by name alone, unlike values. Elements stay as text because a name among them may be
  // defined in another file, and not all files are read yet.
  std::map<std::string, std::vector<std::string>> arrays;
};

// The cast matters: the cctype functions are undefined for a negative char, which a byte above 127
// can be.
bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// "kTitleText", "IDS_OK": the names constants carry here.
bool IsConstantName(std::string_view name) {
  // These would pass the all-capitals test below, yet they name no string id.
  if (name == "TRUE" || name == "FALSE" || name == "NULL") return false;
  if (name.size() >= 2 && name[0] == 'k' && std::isupper(static_cast<unsigned char>(name[1]))) return true;
  bool letter = false;
  for (char c : name) {
    if (std::islower(static_cast<unsigned char>(c))) return false;
    if (std::isupper(static_cast<unsigned char>(c))) letter = true;
  }
  // Digits and underscores are allowed but don't count as letters, so "_1" fails, and so does a
  // one-letter name such as "T".
  return letter && name.size() >= 2;
}

// A decimal or hexadecimal integer literal, suffixes and separators allowed.
std::optional<unsigned> ParseInteger(std::string_view text) {
  std::string digits;
  for (char c : text) {
    if (c != '\'') digits += c;
  }
  // Neither u nor l is a hexadecimal digit, so cutting the suffix can't eat into a number: "0x1Fu"
  // becomes "0x1F".
  while (!digits.empty() && (digits.back() == 'u' || digits.back() == 'U' || digits.back() == 'l' ||
                             digits.back() == 'L')) {
    digits.pop_back();
  }
  if (digits.empty()) return std::nullopt;
  int base = 10;
  std::size_t start = 0;
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    base = 16;
    start = 2;
  }
  unsigned long long value = 0;
  for (std::size_t i = start; i < digits.size(); ++i) {
    const char c = digits[i];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    // A point ends up here, so "1.5" gives nothing instead of 1.
    if (digit < 0) return std::nullopt;
    value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
    // Tested after each digit, so the value is below 2^32 before the next multiplication and the
    // 64-bit sum can't wrap.
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<unsigned>(value);
}

// Skips a quoted literal starting at text[i] (the quote); returns the index
// after it and counts the lines it spans.
std::size_t SkipQuoted(std::string_view text, std::size_t i, int& line) {
  const char quote = text[i++];
  while (i < text.size() && text[i] != quote) {
    // Steps over the escaped character, so \" doesn't end the literal. An escaped line break is
    // still counted by the next test.
    if (text[i] == '\\' && i + 1 < text.size()) ++i;
    if (text[i] == '\n') ++line;
    ++i;
  }
  // A literal that never closes ends at the end of the text.
  return i < text.size() ? i + 1 : i;
}

// A raw string literal: text[i] is the opening quote after the R prefix.
std::size_t SkipRaw(std::string_view text, std::size_t i, int& line) {
  const std::size_t open = text.find('(', i + 1);
  if (open == std::string_view::npos) return text.size();
  // The closing mark repeats the delimiter: for R"x(a)x" the text between quote and bracket is x,
  // so the search is for )x" and a lone )" inside the literal doesn't end it.
  const std::string close = ")" + std::string(text.substr(i + 1, open - i - 1)) + "\"";
  const std::size_t end = text.find(close, open + 1);
  const std::size_t stop = end == std::string_view::npos ? text.size() : end + close.size();
  for (std::size_t k = i; k < stop; ++k) {
    if (text[k] == '\n') ++line;
  }
  return stop;
}

// A preprocessor line: #include "x" and #define NAME number are kept.
void ReadDirective(std::string_view directive, SourceFile& file) {
  // Index 0 is the # itself. Spaces after it are skipped by word().
  std::size_t i = 1;
  auto skipSpace = [&] {
    while (i < directive.size() && std::isspace(static_cast<unsigned char>(directive[i]))) ++i;
  };
  // Leaves i just after the word and returns "" when none is there, so the callers below go on
  // from that point.
  auto word = [&] {
    skipSpace();
    const std::size_t start = i;
    while (i < directive.size() && IsIdentChar(directive[i])) ++i;
    return std::string(directive.substr(start, i - start));
  };
  const std::string keyword = word();
  if (keyword == "include") {
    skipSpace();
    // Only the quoted form is kept; an include in angle brackets is ignored.
    if (i < directive.size() && directive[i] == '"') {
      const std::size_t close = directive.find('"', i + 1);
      if (close != std::string_view::npos) file.includes.emplace_back(directive.substr(i + 1, close - i - 1));
    }
  } else if (keyword == "define") {
    const std::string name = word();
    // This test has to come before the spaces are skipped: in "#define A(x)" the bracket touches
    // the name, while "#define A (5)" is a plain constant.
    if (name.empty() || (i < directive.size() && directive[i] == '(')) return;  // a function-like macro
    skipSpace();
    // Opens any brackets around the value, so ((5)) is read as 5.
    while (i < directive.size() && directive[i] == '(') {
      ++i;
      skipSpace();
    }
    const std::size_t start = i;
    while (i < directive.size() && IsIdentChar(directive[i])) ++i;
    if (start == i || !std::isdigit(static_cast<unsigned char>(directive[start]))) return;
    if (const auto value = ParseInteger(directive.substr(start, i - start)); value && IsConstantName(name)) {
      // Stored under the empty class name even when the line stands inside a class body, since
      // macros know no scope.
      file.values[name][""].insert(*value);
    }
  }
}

// Appends the tokens of the text to the file and drops comments and directives. Each punctuation
// character is a token of its own, so "::" is two ":" tokens and "->" ends in ">"; the matching
// code further down counts on this.
void Tokenize(std::string_view text, SourceFile& file) {
  int line = 1;
  // Stays true across spaces and comments, so a # is a directive when no token stands before it on
  // its line.
  bool lineStart = true;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\n') {
      ++line;
      lineStart = true;
      ++i;
      continue;
    }
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
      continue;
    }
    if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
      while (i < text.size() && text[i] != '\n') ++i;
      // The line break is left for the branch above, which counts it and sets lineStart again.
      continue;
    }
    if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      const std::size_t end = text.find("*/", i + 2);
      const std::size_t stop = end == std::string_view::npos ? text.size() : end + 2;
      for (std::size_t k = i; k < stop; ++k) {
        if (text[k] == '\n') ++line;
      }
      i = stop;
      continue;
    }
    if (c == '#' && lineStart) {
      // The directive with its continuation lines, comments cut.
      std::string directive;
      while (i < text.size() && text[i] != '\n') {
        // Dropping the backslash and the break joins a continued directive into one line for
        // ReadDirective, while the line count stays right.
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\n') {
          ++line;
          i += 2;
          continue;
        }
        if (text[i] == '/' && i + 1 < text.size() && (text[i + 1] == '/' || text[i + 1] == '*')) break;
        directive += text[i++];
      }
      while (i < text.size() && text[i] != '\n') ++i;
      ReadDirective(directive, file);
      continue;
    }
    lineStart = false;
    if (IsIdentStart(c)) {
      const std::size_t start = i;
      while (i < text.size() && IsIdentChar(text[i])) ++i;
      // A prefix such as L or u8R reads as an identifier at first; only a quote directly after it
      // turns the two into one literal.
      const std::string_view ident = text.substr(start, i - start);
      if (i < text.size() && text[i] == '"' && !ident.empty() && ident.back() == 'R' &&
          (ident == "R" || ident == "u8R" || ident == "uR" || ident == "UR" || ident == "LR")) {
        i = SkipRaw(text, i, line);
        file.tokens.push_back({Kind::kLiteral, "\"\"", line});
        continue;
      }
      if (i < text.size() && (text[i] == '"' || text[i] == '\'') &&
          (ident == "u8" || ident == "u" || ident == "U" || ident == "L")) {
        i = SkipQuoted(text, i, line);
        file.tokens.push_back({Kind::kLiteral, "\"\"", line});
        continue;
      }
      file.tokens.push_back({Kind::kIdent, std::string(ident), line});
      continue;
    }
    if (std::isdigit(static_cast<unsigned char>(c))) {
      // The separator has to be taken here: in 57'344 the quote would otherwise open a character
      // literal and swallow the code after it.
      const std::size_t start = i;
      while (i < text.size() && (IsIdentChar(text[i]) || text[i] == '.' || text[i] == '\'')) ++i;
      file.tokens.push_back({Kind::kNumber, std::string(text.substr(start, i - start)), line});
      continue;
    }
    if (c == '"' || c == '\'') {
      // SkipQuoted moves the line on when the literal spans several, so the line it starts on is
      // kept first.
      const int at = line;
      i = SkipQuoted(text, i, line);
      file.tokens.push_back({Kind::kLiteral, "\"\"", at});
      continue;
    }
    file.tokens.push_back({Kind::kPunct, std::string(1, c), line});
    ++i;
  }
}

// Answers false past the end, so callers may ask about an index that MatchingClose returned for an
// unclosed bracket.
bool Is(const std::vector<Token>& tokens, std::size_t i, std::string_view text) {
  return i < tokens.size() && tokens[i].text == text && tokens[i].kind != Kind::kLiteral;
}

// Angle brackets are left out because a lone < may be a comparison; code that needs them counts
// them itself.
bool IsOpen(const Token& t) { return t.kind == Kind::kPunct && (t.text == "(" || t.text == "[" || t.text == "{"); }
bool IsClose(const Token& t) { return t.kind == Kind::kPunct && (t.text == ")" || t.text == "]" || t.text == "}"); }

// The index of the bracket that closes the one at `open`, or tokens.size().
std::size_t MatchingClose(const std::vector<Token>& tokens, std::size_t open) {
  // All three bracket kinds share one depth, so the text must be balanced and `open` must be an
  // opening bracket.
  int depth = 0;
  for (std::size_t i = open; i < tokens.size(); ++i) {
    if (IsOpen(tokens[i])) ++depth;
    if (IsClose(tokens[i]) && --depth == 0) return i;
  }
  return tokens.size();
}

using Arg = std::vector<Token>;

// The arguments of the bracket group at `open`, split at its own commas.
std::vector<Arg> SplitArgs(const std::vector<Token>& tokens, std::size_t open) {
  // Starts with one empty argument to fill; a call without arguments leaves it empty and it is
  // removed at the end.
  std::vector<Arg> args(1);
  int depth = 0;
  for (std::size_t i = open; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    // The outer bracket raises the depth from 0 and isn't stored; inner ones are stored with their
    // contents. So (a, g(b, c)) gives two arguments, a and g(b, c).
    if (IsOpen(t) && depth++ == 0) continue;
    if (IsClose(t) && --depth == 0) break;
    if (depth == 1 && t.kind == Kind::kPunct && t.text == ",") {
      args.emplace_back();
      continue;
    }
    args.back().push_back(t);
  }
  if (args.size() == 1 && args[0].empty()) args.clear();
  return args;
}

// The argument without casts and enclosing brackets.
Arg Normalise(Arg arg) {
  // Peels one layer per turn until none is left: static_cast<UINT>((kTitle)) becomes (kTitle) and
  // then kTitle. Each turn shortens the argument, so the loop ends.
  for (;;) {
    if (arg.size() >= 6 && arg[0].text == "static_cast" && arg[1].text == "<") {
      std::size_t k = 2;
      while (k < arg.size() && arg[k].text != ">") ++k;
      if (k + 1 < arg.size() && arg[k + 1].text == "(" && arg.back().text == ")") {
        arg = Arg(arg.begin() + static_cast<std::ptrdiff_t>(k + 2), arg.end() - 1);
        continue;
      }
    }
    // The first and last brackets must be a pair. In (a) + (b) they are not, and cutting them
    // would leave a) + (b.
    if (arg.size() >= 3 && arg[0].text == "(" && arg.back().text == ")" &&
        MatchingClose(arg, 0) == arg.size() - 1) {
      arg = Arg(arg.begin() + 1, arg.end() - 1);
      continue;
    }
    if (arg.size() >= 4 && arg[0].text == "(" && arg[1].kind == Kind::kIdent && arg[2].text == ")") {
      arg = Arg(arg.begin() + 3, arg.end());  // a C-style cast
      continue;
    }
    return arg;
  }
}

// Words that can stand before "(" without naming a function. EnclosingParameter uses this to
// refuse, say, the head of a for loop as a parameter list.
bool IsKeyword(std::string_view word) {
  static const std::unordered_set<std::string_view> kKeywords = {
      "if", "for", "while", "switch", "catch", "return", "sizeof", "decltype", "alignof", "static_assert"};
  return kKeywords.count(word) != 0;
}

// Compared with the one word directly before a parameter's name, so "unsigned int id" matches
// through "int".
bool IsIntegerType(std::string_view word) {
  static const std::unordered_set<std::string_view> kTypes = {"UINT", "int", "unsigned", "DWORD", "INT",
                                                              "UINT_PTR", "long"};
  return kTypes.count(word) != 0;
}

// Marks each token with the class whose body holds it.
void ReadClassScopes(SourceFile& file) {
  const std::vector<Token>& t = file.tokens;
  // First pass: maps the index of each class body's opening brace to the class name. The second
  // pass below walks all braces and needs these to tell a class body from other blocks.
  std::unordered_map<std::size_t, std::string> classBraces;
  for (std::size_t i = 0; i + 1 < t.size(); ++i) {
    if (t[i].kind != Kind::kIdent || (t[i].text != "class" && t[i].text != "struct")) continue;
    // Leaves out "enum class" and template parameters such as <class T, class U>, which open no
    // class body.
    if (i > 0 && (t[i - 1].text == "enum" || t[i - 1].text == "<" || t[i - 1].text == ",")) continue;
    std::string name;
    for (std::size_t j = i + 1; j < t.size(); ++j) {
      const std::string& x = t[j].text;
      if (x == "{") {
        // A struct without a name isn't recorded, so its tokens count for the class around it, if
        // there is one.
        if (!name.empty()) classBraces[j] = name;
        break;
      }
      // One of these before any brace means a forward declaration, a parameter or a variable, not
      // a body.
      if (x == ";" || x == "(" || x == ")" || x == "=" || x == ">" || x == "}") break;
      if (x == ":") {
        // The base list: the name is settled.
        while (j + 1 < t.size() && t[j + 1].text != "{" && t[j + 1].text != ";") ++j;
        continue;
      }
      // The last identifier before the body or the base list wins, so in "class EXPORT Foo final :
      // public Base {" EXPORT is replaced by Foo, and final and Base are passed over.
      if (t[j].kind == Kind::kIdent && x != "final" && (j == i + 1 || t[j - 1].text != ":")) name = x;
    }
  }
  file.classOf.assign(t.size(), 0);
  std::vector<int> scopes;  // per open brace: its class's index, or -1
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i].kind == Kind::kPunct && t[i].text == "{") {
      const auto it = classBraces.find(i);
      if (it == classBraces.end()) {
        scopes.push_back(-1);
      } else {
        // Each body gets an entry of its own, even when a name repeats. Entry 0 is taken from the
        // start, so a class's index is above 0.
        file.classNames.push_back(it->second);
        scopes.push_back(static_cast<int>(file.classNames.size() - 1));
      }
    } else if (t[i].kind == Kind::kPunct && t[i].text == "}" && !scopes.empty()) {
      scopes.pop_back();
    }
    // The innermost class wins. Function bodies and other blocks hold -1 and are passed over, so a
    // token deep in an inline method still belongs to its class.
    int current = 0;
    for (auto it = scopes.rbegin(); it != scopes.rend(); ++it) {
      if (*it > 0) {
        current = *it;
        break;
      }
    }
    file.classOf[i] = current;
  }
}

// Matches token patterns and needs the class marks to be in place. The loop bound guarantees three
// tokens after i, which the patterns read.
void ReadDefinitions(SourceFile& file) {
  const std::vector<Token>& t = file.tokens;
  for (std::size_t i = 0; i + 3 < t.size(); ++i) {
    if (t[i].kind != Kind::kIdent) continue;
    const std::string& name = t[i].text;
    // A name after "." or "->" is a member being assigned, not a constant being defined.
    const bool member = i > 0 && (t[i - 1].text == "." || t[i - 1].text == ">");
    // NAME = number ; or , or }   and   NAME{number}
    if (!member && IsConstantName(name) && t[i + 2].kind == Kind::kNumber &&
        ((t[i + 1].text == "=" && (t[i + 3].text == ";" || t[i + 3].text == "," || t[i + 3].text == "}")) ||
         (t[i + 1].text == "{" && t[i + 3].text == "}" && i > 0 && t[i - 1].kind == Kind::kIdent))) {
      // In "enum { kA = 1, kB = 2 };" the comma accepts kA and the brace kB. Two numbers for one
      // name in one class are both kept, and Resolve reports them as ambiguous.
      if (const auto value = ParseInteger(t[i + 2].text)) file.values[name][file.ClassAt(i)].insert(*value);
      continue;
    }
    // NAME[...] = { a, b, ... } of numbers and names.
    if (t[i + 1].text == "[" && !member) {
      // An unclosed bracket gives an index past the end, which Is answers with false, so the name
      // is skipped.
      const std::size_t close = MatchingClose(t, i + 1);
      std::size_t brace = close + 1;
      if (Is(t, brace, "=")) ++brace;
      if (!Is(t, brace, "{")) continue;
      // The declaration must begin a statement's tail: a type name before it.
      if (i == 0 || t[i - 1].kind != Kind::kIdent) continue;
      std::vector<std::string> elements;
      bool plain = true;
      // Each element must be one number or name once casts are removed. A nested row or an
      // expression rules out the whole array.
      for (const Arg& element : SplitArgs(t, brace)) {
        const Arg e = Normalise(element);
        if (e.size() != 1 || (e[0].kind != Kind::kIdent && e[0].kind != Kind::kNumber)) {
          plain = false;
          break;
        }
        elements.push_back(e[0].text);
      }
      if (plain && !elements.empty()) file.arrays[name] = std::move(elements);
    }
  }
}

// The file list is complete when the constructor ends and isn't changed after that, so indices
// into it and pointers to its tables stay valid during Run.
class Scanner {
 public:
  explicit Scanner(const std::map<std::string, std::string>& sources) {
    for (const auto& [path, text] : sources) {
      SourceFile file;
      file.path = path;
      file.folder = fs::path(path).parent_path().generic_string();
      Tokenize(text, file);
      ReadClassScopes(file);
      ReadDefinitions(file);
      // Taken before the push, so it is the index the file is about to get.
      m_index[path] = m_files.size();
      m_files.push_back(std::move(file));
    }
  }

  // The order matters: loads through a wrapper can be found only once the wrapper is in m_loaders.
  // The rounds end because each must add a new pair of function and position, and the sources hold
  // a limited number of them.
  ScanResult Run() {
    ScanResult result;
    // Function name to the zero-based positions of its id argument: LoadTextFrom takes the id
    // second, the others first.
    m_loaders = {{"LoadSkinText", {0}},      {"LoadResString", {0}}, {"FindResString", {0}},
                 {"LoadResStringInto", {0}}, {"LoadTextFrom", {1}}};
    // Functions that pass a parameter of their own to a loader are loaders
    // too; a wrapper of a wrapper is found on a later round.
    while (FindWrappers()) {
    }
    for (std::size_t f = 0; f < m_files.size(); ++f) CollectLoads(f, result);
    result.loaders = m_loaders;
    return result;
  }

 private:
  // Calls visit with the index of the function's name, that name and the cleaned argument, once
  // per id position.
  template <typename Visit>
  void ForEachLoaderArg(const SourceFile& file, Visit visit) {
    const std::vector<Token>& t = file.tokens;
    for (std::size_t i = 0; i + 1 < t.size(); ++i) {
      // Declarations match as well, but their argument is a type and a name, such as "UINT id",
      // which neither visitor accepts.
      if (t[i].kind != Kind::kIdent || t[i + 1].text != "(") continue;
      const auto it = m_loaders.find(t[i].text);
      if (it == m_loaders.end()) continue;
      const std::vector<Arg> args = SplitArgs(t, i + 1);
      for (int position : it->second) {
        // A call with fewer arguments than the position needs is passed over.
        if (position < static_cast<int>(args.size())) visit(i, it->first, Normalise(args[static_cast<std::size_t>(position)]));
      }
    }
  }

  bool FindWrappers() {
    bool added = false;
    for (const SourceFile& file : m_files) {
      // Gathered first and inserted after the walk, so m_loaders doesn't change while
      // ForEachLoaderArg goes through its positions.
      std::vector<std::pair<std::string, int>> found;
      ForEachLoaderArg(file, [&](std::size_t call, const std::string&, const Arg& arg) {
        // A wrapper hands on a plain variable. A constant is a load of its own and is left to
        // CollectLoads.
        if (arg.size() != 1 || arg[0].kind != Kind::kIdent || IsConstantName(arg[0].text)) return;
        if (auto wrapper = EnclosingParameter(file.tokens, call, arg[0].text)) found.push_back(*wrapper);
      });
      // insert reports true only for a new pair, and this is what lets the rounds in Run come to
      // an end.
      for (const auto& [name, position] : found) added |= m_loaders[name].insert(position).second;
    }
    return added;
  }

  // Whether the token `call` lies in the body (or initialiser list) of the
  // function whose parameter list opens at `open`, not after a
  // declaration or after the body's end.
  static bool InsideDefinition(const std::vector<Token>& t, std::size_t open, std::size_t call) {
    const std::size_t close = MatchingClose(t, open);
    // Also refuses a call inside the parameter list itself, such as a default argument, and a list
    // that never closes.
    if (close >= call) return false;
    int braces = 0;
    bool body = false;
    for (std::size_t k = close + 1; k < call; ++k) {
      if (t[k].text == "{") {
        ++braces;
        body = true;
      } else if (t[k].text == "}") {
        // The body closed before the call was reached, so the call belongs to later code.
        if (--braces <= 0 && body) return false;
      } else if (!body && t[k].text == ";") {
        return false;
      }
    }
    // Reached inside an open body, or with no brace seen yet, as in "T(UINT id) :
    // m_text(LoadResString(id)) {".
    return true;
  }

  // When the call at `call` lies in a function with an integer parameter
  // `name`: that function and the parameter's position.
  static std::optional<std::pair<std::string, int>> EnclosingParameter(const std::vector<Token>& t, std::size_t call,
                                                                       const std::string& name) {
    // Searches backwards for the nearest "type name" followed by a comma, a closing bracket or
    // "=". A type must come before the name, so index 0 can't match and stands for "not found"
    // below.
    std::size_t at = call;
    while (at-- > 1) {
      if (t[at].text == name && t[at].kind == Kind::kIdent && IsIntegerType(t[at - 1].text) && at + 1 < t.size() &&
          (t[at + 1].text == "," || t[at + 1].text == ")" || t[at + 1].text == "=")) {
        break;
      }
    }
    if (at == 0) return std::nullopt;
    // The bracket that opens the parameter list.
    std::size_t open = at;
    // Going left, closed groups such as a default value f(1) are skipped whole, until the bracket
    // that is still open around the parameter.
    int depth = 0;
    for (;;) {
      if (open == 0) return std::nullopt;
      --open;
      if (IsClose(t[open])) ++depth;
      if (IsOpen(t[open])) {
        if (depth == 0) break;
        --depth;
      }
    }
    // Local variables fail here: "int id = 3;" in a body is enclosed by "{", and "for (int id = 0;
    // ...)" by a bracket after a keyword.
    if (t[open].text != "(" || open == 0 || t[open - 1].kind != Kind::kIdent || IsKeyword(t[open - 1].text)) {
      return std::nullopt;
    }
    int position = 0;
    // Angle brackets count here, so in (std::map<int, int> m, UINT id) the comma inside the type
    // is ignored and id gets position 1, not 2.
    int nested = 0;
    for (std::size_t k = open + 1; k < at; ++k) {
      if (IsOpen(t[k]) || t[k].text == "<") ++nested;
      if (IsClose(t[k]) || t[k].text == ">") --nested;
      if (nested == 0 && t[k].text == ",") ++position;
    }
    if (!InsideDefinition(t, open, call)) return std::nullopt;
    // The bare function name without its class, which is also how ForEachLoaderArg looks calls up.
    return std::make_pair(t[open - 1].text, position);
  }

  // The class of the member function that holds the token `call`: the
  // class body it is written in, else the qualifier of the definition
  // `Class::Method(...) {` around it; "" for a free function.
  static std::string CallClass(const SourceFile& file, std::size_t call) {
    if (!file.ClassAt(call).empty()) return file.ClassAt(call);
    const std::vector<Token>& t = file.tokens;
    // Goes backwards, so the nearest head around the call wins. The bound keeps the four tokens
    // before the bracket in range: Class, two colons and Method.
    for (std::size_t k = call; k-- > 4;) {
      if (t[k].text == "(" && t[k - 1].kind == Kind::kIdent && t[k - 2].text == ":" && t[k - 3].text == ":" &&
          t[k - 4].kind == Kind::kIdent && (k == 4 || t[k - 5].text != ":") && IsDefinitionHead(t, k) &&
          InsideDefinition(t, k, call)) {
        return t[k - 4].text;
      }
    }
    return {};
  }

  // Whether the parameter list at `open` is followed by a body or an
  // initialiser list (after const, override, noexcept and the like), as a
  // definition's is and a call's is not.
  static bool IsDefinitionHead(const std::vector<Token>& t, std::size_t open) {
    // An unclosed list gives an index past the end, and the bounds tests below then answer false.
    std::size_t k = MatchingClose(t, open) + 1;
    while (k < t.size() && t[k].kind == Kind::kIdent &&
           (t[k].text == "const" || t[k].text == "override" || t[k].text == "noexcept" || t[k].text == "final")) {
      ++k;
    }
    return k < t.size() && (t[k].text == "{" || t[k].text == ":");
  }

  // The files `file` includes, directly first, then through others, in
  // rounds of the same distance.
  const std::vector<std::vector<std::size_t>>& Included(std::size_t file) {
    auto cached = m_included.find(file);
    if (cached != m_included.end()) return cached->second;
    std::vector<std::vector<std::size_t>> rounds;
    // Holds the file itself from the start, so circular includes end and a file never appears in
    // its own rounds.
    std::unordered_set<std::size_t> seen{file};
    std::vector<std::size_t> current{file};
    while (!current.empty()) {
      std::vector<std::size_t> next;
      for (std::size_t f : current) {
        for (const std::string& include : m_files[f].includes) {
          // Tries the include as a path from the root and then from the including file's folder:
          // "string_table.h" in resources/strings is found as resources/strings/string_table.h.
          for (const std::string& candidate : {include, (fs::path(m_files[f].folder) / include).generic_string()}) {
            const auto it = m_index.find(candidate);
            // The insert admits a file once, so it stays in the nearest round that reaches it.
            if (it != m_index.end() && seen.insert(it->second).second) next.push_back(it->second);
          }
        }
      }
      if (!next.empty()) rounds.push_back(next);
      current = std::move(next);
    }
    // The returned reference survives later insertions, since an unordered_map doesn't move its
    // elements when it grows.
    return m_included[file] = std::move(rounds);
  }

  // The definitions of `name` nearest to `file`: its own, else those of the
  // nearest round of included files, else its folder's, else all.
  template <typename Table>
  std::vector<const typename Table::mapped_type*> Lookup(std::size_t file, const std::string& name,
                                                         Table SourceFile::*table) {
    // Several entries come back when files at the same distance define the name; the caller
    // decides what that means. `table` selects constants or arrays.
    std::vector<const typename Table::mapped_type*> found;
    auto from = [&](std::size_t f) {
      const auto it = (m_files[f].*table).find(name);
      if (it != (m_files[f].*table).end()) found.push_back(&it->second);
    };
    from(file);
    if (!found.empty()) return found;
    // Stops at the first round with a hit, so a nearer definition hides those farther away.
    for (const std::vector<std::size_t>& round : Included(file)) {
      for (std::size_t f : round) from(f);
      if (!found.empty()) return found;
    }
    for (std::size_t f = 0; f < m_files.size(); ++f) {
      if (f != file && m_files[f].folder == m_files[file].folder) from(f);
    }
    if (!found.empty()) return found;
    for (std::size_t f = 0; f < m_files.size(); ++f) from(f);
    return found;
  }

  // The ids a named constant stands for at the token `at` of `file`: a
  // member of the class named by `qualifier` (or of the enclosing class),
  // else one at namespace scope, else any; ambiguity is recorded.
  std::set<unsigned> Resolve(std::size_t file, std::size_t at, const Token& name, const std::string& qualifier,
                             ScanResult& result) {
    const auto found = Lookup(file, name.text, &SourceFile::values);
    // A qualifier in the code wins; without one the class around the call is used, as C++ looks a
    // member up before a namespace name.
    const std::string owner = qualifier.empty() ? CallClass(m_files[file], at) : qualifier;
    std::set<unsigned> values;
    auto collect = [&](auto&& wanted) {
      for (const auto* byClass : found) {
        for (const auto& [cls, numbers] : *byClass) {
          if (wanted(cls)) values.insert(numbers.begin(), numbers.end());
        }
      }
    };
    if (!owner.empty()) collect([&](const std::string& cls) { return cls == owner; });
    // Skipped for a written qualifier, because Class::kName can't mean a constant outside the
    // class.
    if (values.empty() && qualifier.empty()) collect([](const std::string& cls) { return cls.empty(); });
    // The last resort covers an inherited constant, where the class that defines it isn't the one
    // named.
    if (values.empty()) collect([](const std::string&) { return true; });
    // The set merges equal numbers, so a name defined as 5 in two places is still clear. With 5
    // and 6 the case is recorded and no id is returned, rather than picking one.
    if (values.size() > 1) {
      result.ambiguous.push_back({name.text, m_files[file].path, name.line, values});
      return {};
    }
    return values;
  }

  void Add(std::size_t file, const std::string& loader, const Token& at, const std::string& name, unsigned id,
           ScanResult& result) {
    // 0 stands for "no text" where an id is optional.
    if (id != 0) result.loads.push_back({id, name, m_files[file].path, at.line, loader});
  }

  // Takes three argument shapes: a number, a constant with or without its class, and an element of
  // an array. Others, such as a wrapper's own parameter, give no load here.
  void CollectLoads(std::size_t f, ScanResult& result) {
    ForEachLoaderArg(m_files[f], [&](std::size_t call, const std::string& loader, const Arg& arg) {
      if (arg.size() == 1 && arg[0].kind == Kind::kNumber) {
        if (const auto id = ParseInteger(arg[0].text)) Add(f, loader, arg[0], arg[0].text, *id, result);
        return;
      }
      // kName, or Class::kName.
      if (!arg.empty() && arg.back().kind == Kind::kIdent && IsConstantName(arg.back().text)) {
        std::string qualifier;
        // Class::kName is four tokens because each colon is one. Longer forms, such as a choice
        // between two constants, are left out.
        if (arg.size() == 4 && arg[0].kind == Kind::kIdent && arg[1].text == ":" && arg[2].text == ":") {
          qualifier = arg[0].text;
        } else if (arg.size() != 1) {
          return;
        }
        for (unsigned id : Resolve(f, call, arg.back(), qualifier, result)) {
          Add(f, loader, arg.back(), arg.back().text, id, result);
        }
        return;
      }
      // The index isn't evaluated: kTitles[i] counts as a load of each element that resolves to an
      // id.
      if (arg.size() >= 3 && arg[0].kind == Kind::kIdent && arg[1].text == "[" && arg.back().text == "]") {
        const auto arrays = Lookup(f, arg[0].text, &SourceFile::arrays);
        // With two arrays of that name equally near, it isn't known which one is meant, so neither
        // is used.
        if (arrays.size() != 1) return;
        for (const std::string& element : *arrays.front()) {
          if (std::isdigit(static_cast<unsigned char>(element[0]))) {
            if (const auto id = ParseInteger(element)) Add(f, loader, arg[0], arg[0].text + "[]", *id, result);
          } else if (IsConstantName(element)) {
            // The element gets the line of the use, and its name is looked up from the using file,
            // not from the one that defines the array.
            const Token token{Kind::kIdent, element, arg[0].line};
            for (unsigned id : Resolve(f, call, token, {}, result)) Add(f, loader, token, element, id, result);
          }
        }
      }
    });
  }

  // In path order, since the sources come from a sorted map. The index in this list identifies a
  // file throughout the class.
  std::vector<SourceFile> m_files;
  std::unordered_map<std::string, std::size_t> m_index;
  std::map<std::string, std::set<int>> m_loaders;
  std::unordered_map<std::size_t, std::vector<std::vector<std::size_t>>> m_included;
};

}  // namespace

ScanResult ScanSources(const std::map<std::string, std::string>& sources) { return Scanner(sources).Run(); }

// Paths are stored relative to the root with forward slashes, so that Included can compare them
// with the text of an #include.
std::map<std::string, std::string> ReadProgramSources(const std::filesystem::path& root) {
  static const std::unordered_set<std::string> kSkipped = {"tests", "fuzz",    "bench", "testing",
                                                           "tools", "scripts", "cmake"};
  std::map<std::string, std::string> sources;
  std::error_code error;
  // Errors are reported through `error`, not thrown: a failed start or step ends the walk, and
  // what was read so far is returned.
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
    const fs::path& path = it->path();
    const std::string name = path.filename().string();
    if (it->is_directory(error)) {
      // Applies at any depth. A folder with CMakeCache.txt is a CMake build tree, whose generated
      // sources aren't part of the program.
      if (kSkipped.count(name) != 0 || name.starts_with(".") || fs::exists(path / "CMakeCache.txt", error)) {
        // Must be called before the iterator moves on, or the walk would already have entered the
        // folder.
        it.disable_recursion_pending();
      }
      continue;
    }
    if (path.extension() != ".cpp" && path.extension() != ".h") continue;
    // Binary mode keeps the bytes as they are on disk. A carriage return between tokens is skipped
    // by Tokenize as a space.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    sources[fs::relative(path, root).generic_string()] = text.str();
  }
  return sources;
}

}  // namespace string_scan
