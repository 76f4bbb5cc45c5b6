#pragma once
// The menu template engine: a component is an ordered list of named picture
// and text objects over a template size, read from a .qmt file, scaled to an
// output size and drawn into a 32-bit image buffer. The menu page renderer
// drives it through the wc* operations below; each returns non-zero on
// success and 0 on failure (a bad handle, an index outside the list, an
// object of the wrong kind), changing nothing then.
//
// Geometry: the engine keeps positions in template pixels and reports and
// takes them in output pixels (template pixels times the component's
// percentages / 100). A text object's rectangle follows its text: the text
// is laid out at its font size (points, drawn at size x vertical scale
// pixels) and placed at its anchor point by its anchor flags (2 horizontal
// centre, 4 right, else left; 0x20 vertical middle, 0x40 bottom, else top).
//
// Object ids are unique in the process, so an object of one component (or a
// spare copy) can be inserted into another by id.

#include <cstddef>
#include <cstdint>
#include <string>

#include "components/menutemplate/image_buf32.h"

using HWCCOMP = struct WcComponent*;

// The object information record: 160 bytes.
struct WcObjectInfo {
  std::uint32_t size = sizeof(WcObjectInfo);
  char name[128] = {};
  std::int32_t shown = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t kind = 0;  // 1 picture, 2 text
  std::int32_t id = 0;
};
static_assert(sizeof(WcObjectInfo) == 160);
static_assert(offsetof(WcObjectInfo, shown) == 132);
static_assert(offsetof(WcObjectInfo, id) == 156);

// The attribute block of the colour operations: its size in word 0, the
// colour (0x00BBGGRR) in word 2.
struct WcColorBlock {
  std::uint32_t words[672] = {sizeof(WcColorBlock)};
};
static_assert(sizeof(WcColorBlock) == 2688);

struct WcPoint {
  int x = 0;
  int y = 0;
};
struct WcSize {
  int cx = 0;
  int cy = 0;
};

// Anchor flags.
inline constexpr int kWcAnchorCenter = 2;
inline constexpr int kWcAnchorRight = 4;
inline constexpr int kWcAnchorMiddle = 0x20;
inline constexpr int kWcAnchorBottom = 0x40;

// Called once per object in list order while it returns non-zero.
using WcEnumProc = int (*)(int index, const WcObjectInfo* info, void* user);

HWCCOMP wcCreateComponent();
void wcDeleteComponent(HWCCOMP component);
// Reads a .qmt file into an empty component (its pictures decoded); a file
// that cannot be read whole leaves the component empty. `owner` is not used.
int wcReadQmtToComp(HWCCOMP component, const char* path, int unused1, int unused2, void* owner);
int wcGetOriginalSize(HWCCOMP component, int* width, int* height);
// Percentages above 0 and at most 100,000.
int wcSetPercent2(HWCCOMP component, double horizontal, double vertical);
int wcGetPercent2(HWCCOMP component, double* horizontal, double* vertical);
// A new buffer (the caller's, buf32Free) of the component drawn at its
// scale: the output frame joined with every shown object's rectangle, at
// most one frame's width and height beyond each edge. `info` receives 0.
int wcGetComponentImage(HWCCOMP component, K32Buffer** image, int* info);
int wcEnumCompObjs(HWCCOMP component, WcEnumProc proc, void* user);
int wcGetObjInfo(HWCCOMP component, int index, WcObjectInfo* info);
int wcSetObjShow(HWCCOMP component, int index, int show);
// Sets a text object's text. With a box, lines are broken at blanks to fit
// its width and the font size is lowered point by point until the text fits
// its height; below 6 points, or when a word is wider than the box, it
// fails and the object keeps its text. Without a box the text is set as it
// is (lines at each '\n').
int wcSetTextBoundBox(HWCCOMP component, int index, const std::string& text, const WcSize* box);
int wcGetTextString(HWCCOMP component, int index, std::string* text);
int wcGetObjColor(HWCCOMP component, int index, WcColorBlock* block);
int wcSetObjColor(HWCCOMP component, int index, const WcColorBlock* block);
// Font names of up to 31 bytes; `name` receives at most 32 bytes.
int wcGetObjFontName(HWCCOMP component, int index, char* name);
int wcSetObjFontName(HWCCOMP component, int index, const char* name);
int wcGetObjFontSize(HWCCOMP component, int index, int* size);
int wcSetObjFontSize(HWCCOMP component, int index, int size);
int wcGetTextObjStyle(HWCCOMP component, int index, int* style);
int wcSetTextObjStyle(HWCCOMP component, int index, int style);
int wcGetTextObjAlign(HWCCOMP component, int index, int* alignment);
int wcSetTextObjAlign(HWCCOMP component, int index, int alignment);
// The anchor point in output pixels; a null point keeps the current one.
int wcSetObjAnchor(HWCCOMP component, int index, int flags, const WcPoint* point);
int wcGetObjAnchor(HWCCOMP component, int index, int* flags, WcPoint* point);
// A picture object shows a copy of the buffer, stretched to its rectangle.
int wcReplaceObjImage(HWCCOMP component, int index, const K32Buffer* picture);
// The position of the background (the first object whose upper-cased name
// holds IMG_BG and not /NAME) inside the picture of wcGetComponentImage, and
// its size; (0, 0) and the output frame's size without one.
int wcGetBackgroundPosition(HWCCOMP component, int* x, int* y, int* width, int* height);
// The id of the object at an index; -1 when there is none.
int wcFindIndex(HWCCOMP component, int index);
// The index of the object with an id; -1 when there is none.
int wcFindObject(HWCCOMP component, int id);
int wcMoveObject(HWCCOMP component, int index, int x, int y);
int wcResizeObject(HWCCOMP component, int index, int width, int height);
// Inserts a copy of the object with `sourceId` (of any component, or a
// spare copy) right behind `behind` (-1: at the start), at `position` when
// given, named `name` when given.
int wcInsertObject(HWCCOMP component, int behind, int sourceId, int unused1, int unused2, int unused3,
                   const WcPoint* position, const char* name);
int wcDuplicateAfter(HWCCOMP component, int index, const WcPoint* position, const char* name);
int wcDeleteObjectAt(HWCCOMP component, int index);
// A spare copy of an object, outside any component: its id, or 0.
int wcDuplicateObject(int id, int unused);
void wcDeleteObject(int spareId);
// Names of up to 127 bytes; a longer one is cut at a UTF-8 character.
int wcSetObjName(HWCCOMP component, int index, const char* name);
// Lays every text object out again at the current scale.
int wcRender(HWCCOMP component, int unused);
// The number of objects.
int wcGetObjCount(HWCCOMP component);
