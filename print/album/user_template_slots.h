#pragma once
// The three user slots of RoreDoz.cfg that the album template dialog
// writes: which templates they stand for, what the name list shows, which
// section a save goes to, the edge style the dialog's controls make, and
// the grid its photos are laid out in.
//
// [Default] values are bounded before use: TemplateNumber within
// 0..kMaxTemplateCount; a UserDefineStart outside 0..TemplateNumber (or
// missing) means no user templates, that is UserDefineStart =
// TemplateNumber. More than three templates from UserDefineStart on is a
// damaged file: none of them is listed by name, and a save overwrites one
// of the first three. A save never writes outside UserDefineStart ..
// UserDefineStart + 2, so built-in templates stay as they are.
//
// Plain C++.

#include <functional>
#include <string>
#include <vector>

#include "platform/win/types.h"
#include "print/album/album_frame.h"

class CAlbumTemplate;

constexpr int kUserTemplateSlots = 3;
// The dialog's page and photo limits.
constexpr int kUserTemplateWidth = 800;
constexpr int kUserTemplateHeight = 600;
constexpr int kUserTemplateMinPhotos = 1;
constexpr int kUserTemplateMaxPhotos = 9;
// With this many shapes or more the shape list shows entries 1 to 8 only.
constexpr int kEdgeShapeListLimit = 10;

struct UserTemplateSlots {
  int templateNumber = 0;
  int userDefineStart = 0;
  // Templates from UserDefineStart on (0 none; above 3 a damaged file).
  int UserCount() const { return templateNumber - userDefineStart; }
  // One to three user templates exist: their names are listed and a slot
  // loads its template.
  bool HasListedUserTemplates() const { return UserCount() >= 1 && UserCount() <= kUserTemplateSlots; }
};

// The bounded values (see above).
UserTemplateSlots BoundUserTemplateSlots(int templateNumber, int userDefineStart);
// [Default] TemplateNumber (missing: 0) and UserDefineStart (missing: -1)
// of the file, bounded.
UserTemplateSlots ReadUserTemplateSlots(const std::string& file);

// The three entries of the name list: the names of the user templates
// (readName gets the template's number), then placeholder + entry number
// (counted from 1, no space) up to three entries.
std::vector<std::string> ListUserTemplateEntries(const UserTemplateSlots& slots,
                                                 const std::function<std::string(int)>& readName,
                                                 const std::string& placeholder);
// The name of a template as the template writer stores it (section
// "Template%d", key "NAME").
std::string ReadUserTemplateName(const std::string& file, int templateIndex);

// Where a save from list entry `selection` goes: the slot (the section is
// UserDefineStart + slot) and TemplateNumber afterwards.
struct UserTemplateSave {
  int slot = 0;
  int templateNumber = 0;
};
UserTemplateSave ChooseUserTemplateSlot(const UserTemplateSlots& slots, int selection);

// Writes the template into its slot: the read-only state of the file is
// cleared, the slot's old section removed (so nothing of the template it
// replaces stays), the template written, then [Default] TemplateNumber and
// UserDefineStart. False when any of it failed (the slots stay as they
// were); on success the slots take the new values and *save says where.
bool SaveUserTemplate(const std::string& file, const CAlbumTemplate& albumTemplate, UserTemplateSlots* slots,
                      int selection, UserTemplateSave* save);

// The edge style of the dialog's controls: 0x100 alone without a frame;
// else the material bits and the shape's icon-set index in the low byte.
int BuildUserEdgeStyle(bool frame, bool colour, bool soft, int shapeIndex);
// The shape list shows every shape below kEdgeShapeListLimit shapes, else
// shapes 1 to 8: the icon-set index of list entry `entry`, and the entry
// of a stored index (0 for an index the list does not show).
int EdgeShapeIndexOfEntry(int entry, int shapeCount);
int EdgeShapeEntryOfIndex(int index, int shapeCount);
// How many entries the shape list has.
int EdgeShapeEntryCount(int shapeCount);

// Cell k (0-based) of the grid of n photos in a W x H page.
RECT UserTemplateGridCell(int n, int k, int W, int H);
// The photo count within the limits.
int ClampPhotoCount(int value, int minimum, int maximum);
