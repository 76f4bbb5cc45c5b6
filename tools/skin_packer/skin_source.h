#pragma once
// The readable text form of the skin (resources/skin/*.skin; the format is
// described in resources/skin/README.md): colours, pictures drawn by
// commands, button state sets, picture files and sections of elements.
// ParseSkinSource reads one file's text into a CSkinSource; every error
// carries the file and line.

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

// An error in a source file, with "file:line: " in front of its text.
class CSkinSourceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A statement's words: the plain words in order and the key=value options.
struct SkinStatement {
  std::string file;
  int line = 0;
  std::vector<std::string> words;
  std::map<std::string, std::string> options;

  // "file:line: " + text.
  [[noreturn]] void Fail(const std::string& text) const;
  // Word i as an integer / a number; fails when missing or malformed.
  int Int(std::size_t i) const;
  float Number(std::size_t i) const;
  const std::string& Word(std::size_t i) const;
  bool Has(const std::string& key) const { return options.count(key) != 0; }
  // An option's text, or the fallback.
  std::string Option(const std::string& key, const std::string& fallback = {}) const;
  int IntOption(const std::string& key, int fallback) const;
  // Fails on an option not in the list.
  void AllowOptions(std::initializer_list<const char*> keys) const;
};

struct SkinPictureDef {
  SkinStatement head;  // picture NAME W H
  std::string name;
  int width = 0;
  int height = 0;
  std::vector<SkinStatement> commands;
};

// Eight state pictures: drawn by a look (one line) or named one by one.
struct SkinStatesDef {
  SkinStatement head;
  std::string name;
  int width = 0;
  int height = 0;
  std::string look;                     // empty: the pictures below
  std::vector<std::string> pictures;    // 8 names, empty = no picture
};

struct SkinFileDef {
  SkinStatement head;
  std::string fileName;  // "file" statements: the whole name
  std::string picture;
  std::string states;    // "buttonfiles": the set and the base name
  std::string base;
  std::string extension;  // UI or pn
};

struct SkinElementDef {
  SkinStatement head;
  std::int32_t kind = 0;
  std::string name;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  std::int32_t stretch = -1;
  std::int32_t stretch2 = -1;
  std::int32_t anchor = 0;
  std::int32_t orientation = 0;
  std::string valueText;  // rectangle: a whole number or a colour
  std::string picture;    // group background
  std::string states;   // button
  std::string track;    // scroll bar
  std::string thumb;
  std::vector<SkinElementDef> children;
};

struct SkinSectionDef {
  SkinStatement head;
  std::string name;
  int width = 0;
  int height = 0;
  std::int32_t header3 = 0;
  std::int32_t header4 = 0;
  std::vector<SkinElementDef> elements;
};

// One icon of an icon set package: its order index, picture, name and the
// two values its users read.
struct SkinIconDef {
  SkinStatement head;
  std::int32_t order = 0;
  std::string picture;
  std::string name;
  std::int32_t value1 = 0;
  std::int32_t value2 = 0;
};

// "iconset NAME [back=C]": a package of icons written into the icons folder.
struct SkinIconSetDef {
  SkinStatement head;
  std::string name;
  std::vector<SkinIconDef> icons;
};

struct CSkinSource {
  std::map<std::string, std::uint32_t> colours;  // name -> 0xRRGGBBAA
  std::map<std::string, SkinPictureDef> pictures;
  std::map<std::string, SkinStatesDef> states;
  std::vector<SkinFileDef> files;
  std::vector<SkinSectionDef> sections;
  std::vector<SkinIconSetDef> iconSets;

  // A colour word: #RRGGBB, #RRGGBBAA or a colour name; fails through the
  // statement.
  std::uint32_t Colour(const SkinStatement& at, const std::string& word) const;
  // A rectangle's value: its whole number, or its colour as a COLORREF.
  std::int32_t RectValue(const SkinElementDef& rect) const;
};

// Adds the statements of one file's text to `source`. CSkinSourceError on
// any error (unknown statement, bad number, duplicate name, block not
// closed, ...).
void ParseSkinSource(const std::string& fileName, const std::string& text, CSkinSource& source);

// Checks references between definitions (pictures, states and sizes named
// by files and elements); CSkinSourceError on the first problem.
void CheckSkinSource(const CSkinSource& source);
