/*
 * Fills a new tag table from a built-in description of fields and nested values.
 * CreateDefaultFields walks the descriptions in order, creates each field at its slot and hands
 * its values to AddValues, which calls itself for deeper levels. Texts and icons come from two
 * optional callbacks; without them the English texts are used and no icons are set. A separate
 * lookup names the built-in fields, which are not created here.
 */
#include "library/storage/default_fields.h"

#include <vector>

#include "imaging/model/base_image.h"
#include "library/storage/tag_table.h"

namespace {

// One value and, nested, the values below it. Entries that leave out the icon numbers get 0 and so
// no icon.
struct ValueDef {
  int stringId;  // 0: the fixed text
  const char* english;
  int iconColor = 0;
  int iconAlpha = 0;
  std::vector<ValueDef> children = {};
};

// One field with its top-level values. The slot is both the requested position and the index that
// AddField has to return.
struct FieldDef {
  int slot;
  int stringId;  // 0: the fixed text
  const char* english;
  std::uint32_t flags;
  int iconColor;
  int iconAlpha;
  std::vector<ValueDef> values;
};

// Built once, on the first call, and shared afterwards. The order of the values here is the order
// in which they are created within their level.
const std::vector<FieldDef>& DefaultFieldDefs() {
  static const std::vector<FieldDef> defs = {
      {kSlotFileType, 10000, "File Type", 469, 137, 138,
       {{10050, "Image", 0, 0, {{10053, "BMP"}, {10054, "JPEG"}}},
        {10051, "Video", 0, 0, {{10055, "MPEG"}, {10056, "AVI"}}},
        {10052, "Music", 0, 0, {{10057, "WAV"}, {10058, "MP3"}}},
        {12251, "Document", 0, 0,
         {{12252, "Word"},
          {12253, "Excel"},
          {12254, "PowerPoint"},
          {12255, "Access Database"},
          {12256, "Project"},
          {12257, "Visio"},
          {12258, "Text"},
          {12259, "Adobe PDF"}}}}},
      {kSlotArtist, 10008, "Artist", 799, 129, 130, {}},
      {kSlotYear, 10002, "Year", 449, 0, 0, {{0, "2000"}, {0, "2001"}, {0, "2002"}, {0, "2003"}}},
      {kSlotLocation, 10003, "Location", 1023, 149, 150, {{10059, "United States"}, {10060, "Europe"}}},
      {kSlotRating, 10004, "Rating", 1015, 135, 136,
       {{10061, "Excellent", 133, 134}, {10062, "Very Good", 159, 160}, {10063, "Good", 143, 144}}},
      {kSlotSubject, 10005, "Subject", 1023, 155, 156,
       {{10064, "Trip", 157, 158},
        {10065, "Sports", 153, 154},
        {10066, "Birthday", 131, 132},
        {10067, "Wedding", 161, 162},
        {10068, "Nature", 145, 146},
        {10069, "Fun", 141, 142}}},
      {kSlotPeople, 10006, "People", 1023, 147, 148, {{10070, "Family"}, {10071, "Friend"}}},
      {kSlotFolder, 10007, "Folder", 453, 139, 140, {}},
      {kSlotFilmRoll, 10001, "Film Roll", 471, 151, 152, {}},
      {kSlotStatus, 0, "Status", 1, 0, 0, {{0, "Missing file"}}},
      {kSlotCameraModel, 10009, "Camera Model", 213, 0, 0, {}},
      {kSlotFocalLength, 10010, "Focal Length", 81, 0, 0, {}},
      {kSlotExposureTime, 10011, "Exposure Time", 81, 0, 0, {}},
      {kSlotFlash, 10012, "Flash", 81, 0, 0, {}},
      {kSlotFNumber, 10013, "FNumber", 81, 0, 0, {}},
      {kSlotIsoSpeed, 10014, "ISO Speed", 81, 0, 0, {}},
      {kSlotCdLabel, 10015, "CD Label", 85, 0, 0, {}},
      {kSlotImportHistory, 10016, "Import History", 469, 0, 0, {}},
      {kSlotAudioAlbum, 10018, "Audio Album", 259, 0, 0, {}},
      {kSlotGenre, 10017, "Genre", 259, 0, 0, {}},
      {kSlotAutoCategorize, 10019, "Auto Categorize", 71, 0, 0,
       {{10072, "Single"},
        {10073, "Group"},
        {10078, "In Room"},
        {10074, "Outdoor"},
        {10076, "Beach"},
        {10075, "Lawn"},
        {10077, "Flower"}}},
      {kSlotFaceCount, 0, "FaceCount", 1, 0, 0, {}},
  };
  return defs;
}

// The callback is tested first, since calling an empty std::function throws. An empty answer falls
// back to the English text, so a missing translation does not give a nameless field or value.
std::string Text(const StringTextProvider& texts, int stringId, const char* english) {
  if (stringId != 0 && texts) {
    std::string text = texts(stringId);
    if (!text.empty()) return text;
  }
  return english;
}

// Only the colour number decides whether there is an icon; the alpha number is passed on as it is.
std::unique_ptr<CBaseImage> Icon(const IconPairLoader& icons, int color, int alpha) {
  if (!icons || color == 0) return nullptr;
  return icons(color, alpha);
}

// Works in two passes over one level. For the file types, Image, Video, Music and Document are all
// created first; then BMP and JPEG go under Image, then MPEG and AVI under Video, and so on.
void AddValues(CTagTable& table, int field, int parent, const std::vector<ValueDef>& values,
               const StringTextProvider& texts, const IconPairLoader& icons) {
  for (const auto& def : values) {
    const int value = table.AddTagValue(field, parent, -1, Text(texts, def.stringId, def.english));
    // A value that could not be added is passed over, and the rest of the level still goes in.
    if (value < 0) continue;
    if (CTagValue* v = table.GetField(field)->GetValue(value)) v->m_icon = Icon(icons, def.iconColor, def.iconAlpha);
  }
  // Children after their whole level, so each level keeps creation order
  // and the indexes the file-type assignment relies on.
  for (const auto& def : values) {
    if (def.children.empty()) continue;
    // The parent is looked up again by its text, so the text callback has to give the same answer
    // for an id in both passes.
    const int parent2 = table.FindTagValue(field, Text(texts, def.stringId, def.english), parent);
    if (parent2 >= 0) AddValues(table, field, parent2, def.children, texts, icons);
  }
}

}  // namespace

int CreateDefaultFields(CTagTable& table, const StringTextProvider& texts, const IconPairLoader& icons) {
  for (const auto& def : DefaultFieldDefs()) {
    const int field = table.AddField(Text(texts, def.stringId, def.english), def.flags, def.slot);
    // Later code addresses these fields by slot, so one that lands elsewhere ends the setup.
    // Fields created before it stay in the table.
    if (field != def.slot) return 0;
    table.GetField(field)->m_icon = Icon(icons, def.iconColor, def.iconAlpha);
    // Parent -1 puts the values at the top level of the field.
    AddValues(table, field, -1, def.values, texts, icons);
  }
  return 1;
}

std::string BuiltinFieldEnglishName(int id) {
  static const char* const kNames[] = {"Filename", "File Path",  "File Size",        "Created",  "Modified",
                                       "Audio",    "Media Start Time", "Duration", "Resolution", "Price",
                                       "Description", "Time",   "Caption",          "Keyword",  "Age"};
  // The range test guards the table index, so the names must stay in id order, one for each id:
  // 256 is index 0, Filename, and 270 is index 14, Age.
  if (id < kFirstBuiltinField || id > kLastBuiltinField) return {};
  return kNames[id - kFirstBuiltinField];
}
