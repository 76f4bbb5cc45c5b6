/*
 * Builds the context menus as plain rows and tag entries, and turns a chosen tag command id back
 * into a field and value. The item menu is laid out first and its enabled states are set in a
 * second pass. The attach and remove builders pack their data into ids and keys that
 * DecodeTagCommand unpacks, so both sides must use the same ranges and list order. The last
 * function lays out the selected paths as a drop block. Nothing is kept between calls.
 */
#include "browser/thumbs/media_item_menus.h"

#include <algorithm>
#include <cstring>

#include "imaging/codecs/image_files.h"
#include "library/scenes/scene_id.h"
#include "library/storage/media_table.h"
#include "library/storage/tag_table.h"

namespace {

constexpr std::size_t kDropPathShare = 260;

ItemMenuRow Row(UINT textId, UINT id, const char* picture = "", const char* accelerator = "") {
  ItemMenuRow row;
  row.id = id;
  row.textId = textId;
  row.picture = picture;
  row.accelerator = accelerator;
  return row;
}

ItemMenuRow Separator() {
  ItemMenuRow row;
  row.separator = true;
  return row;
}

// Writes the low byte first, whatever the machine's byte order: 260 becomes 4, 1, 0, 0. The block
// must already hold four bytes from the given offset.
void PutDword(std::vector<BYTE>& block, std::size_t at, DWORD value) {
  for (int i = 0; i < 4; ++i) block[at + static_cast<std::size_t>(i)] = static_cast<BYTE>(value >> (8 * i));
}

}  // namespace

std::vector<ItemMenuRow> BuildItemMenuRows(const ItemMenuState& s) {
  std::vector<ItemMenuRow> rows;
  const bool picture = s.menuKind == 0;
  rows.push_back(Row(12128, kItemFullScreen, "fullScreen", "F2"));
  rows.push_back(Row(12129, kItemLocateOnDisk, "LocateDisc"));
  if (picture) {
    rows.push_back(Row(12140, kItemEditPhoto, "fix", "Ctrl+I"));
    rows.push_back(Separator());
    rows.push_back(Row(12141, kItemRotateRight, "rotateRight", "Ctrl+R"));
    rows.push_back(Row(12142, kItemRotateLeft, "rotateLeft", "Ctrl+L"));
    rows.push_back(Row(12131, kItemCopyTo));
    rows.push_back(Row(12143, kItemWallpaper));
    rows.push_back(Separator());
  } else {
    rows.push_back(Row(12130, kItemPreview, "fix", "Ctrl+I"));
    rows.push_back(Separator());
    rows.push_back(Row(12131, kItemCopyTo));
  }
  rows.push_back(Row(12132, kItemMoveToNewAlbum));
  rows.push_back(Row(12133, kItemDelete));
  // Hide and Show share one place in the menu, so only the one that applies is offered.
  rows.push_back(s.hidden ? Row(12144, kItemShow) : Row(12134, kItemHide));
  rows.push_back(Row(12135, kItemUpdateThumbnails));
  rows.push_back(Separator());
  if (!picture) {
    rows.push_back(Row(12136, kItemSceneManager));
    rows.push_back(Separator());
  }
  rows.push_back(Row(12137, kAttachTagFirst));
  rows.push_back(Row(12138, kRemoveTagFirst));
  rows.push_back(Separator());
  rows.push_back(Row(12139, kItemProperties));

  const bool video = s.itemMade && s.mediaKind == 1;
  // Rows are matched by id because their positions differ between the two menus. Rows without a
  // case, separators included, keep the default enabled state.
  for (ItemMenuRow& row : rows) {
    switch (row.id) {
      case kItemMoveToNewAlbum: row.enabled = s.canMoveToNewAlbum; break;
      // In the other-media menu only a video whose item was made qualifies; audio, scenes and
      // documents leave the row disabled. A running scan disables it in both menus.
      case kItemUpdateThumbnails: row.enabled = !s.scanRunning && (picture || video); break;
      case kItemSceneManager: row.enabled = video && s.canOpenSceneManager; break;
      case kItemRotateRight:
      case kItemRotateLeft:
        // Only a single picture is judged; a larger selection skips what
        // cannot be rotated.
        if (s.selectedCount == 1) {
          row.enabled = s.itemMade && s.imageType != kImageTypeGif && s.imageType != kImageTypeTiff;
        }
        break;
      case kItemFullScreen:
        // Audio and documents have no full screen view here. Videos and scenes also need a
        // thumbnail state of at least 1, while a picture needs only its item.
        if (!s.itemMade || s.mediaKind == 2 || s.mediaKind == 4) {
          row.enabled = false;
        } else if ((s.mediaKind == 1 || s.mediaKind == 3) && s.thumbnailState < 1) {
          row.enabled = false;
        }
        break;
      default: break;
    }
  }
  return rows;
}

std::vector<ItemMenuRow> BuildSceneMenuRows(int mode) {
  std::vector<ItemMenuRow> rows{Row(12133, kItemDelete), Row(12147, kItemCombineScenes), Row(12148, kItemBackToMovie)};
  // The index relies on Combine Scenes being the second row in the list above.
  rows[1].enabled = mode != 3 && mode != 4;
  return rows;
}

bool CanCombineScenes(const std::vector<std::int32_t>& ids) {
  if (ids.size() < 2 || !IsSceneId(ids[0])) return false;
  for (std::size_t i = 1; i < ids.size(); ++i) {
    if (!IsSceneId(ids[i])) return false;
    const int step = SceneNumber(ids[i]) - SceneNumber(ids[i - 1]);
    // The step must be exactly 1, so scene numbers 4, 5, 6 pass, while 4, 6 or 5, 4 or a repeated
    // 4 fail. The ids are therefore expected in ascending scene order.
    if (step < 1 || step > 1) return false;
  }
  return true;
}

std::vector<AttachTagField> BuildAttachTagFields(const CTagTable& tags) {
  std::vector<AttachTagField> fields;
  const int filmRoll = tags.GetFieldIndexBySlot(kSlotFilmRoll);
  for (int field = 0; field < tags.GetFieldSlotCount(); ++field) {
    // Twenty slots of 50 values fill 3024 to 4023. One more field would run into the remove
    // commands, which start at 4024.
    if (static_cast<int>(fields.size()) >= kAttachTagMaxFields) break;
    if (tags.GetField(field) == nullptr || field == filmRoll || !tags.TestFieldFlag(field, kTagFieldFlag)) continue;
    AttachTagField entry;
    entry.field = field;
    if (const std::string* name = tags.GetFieldName(field)) entry.name = *name;
    // The slot is the field's place in the result, not its table index. A field without values is
    // not added and uses up no slot, so DecodeTagCommand needs the fields in this same order.
    const UINT slot = static_cast<UINT>(fields.size());
    for (int k = 0; k < kAttachTagValuesPerField; ++k) {
      const std::string* value = tags.GetTagValueName(field, k);
      if (value == nullptr) continue;
      // Value 7 in slot 2 gets 3024 + 2 * 50 + 7 = 3131. Missing values leave gaps in the ids, so
      // the value index can still be recovered.
      entry.values.push_back({kAttachTagFirst + slot * kAttachTagValuesPerField + static_cast<UINT>(k), *value});
    }
    if (!entry.values.empty()) fields.push_back(std::move(entry));
  }
  return fields;
}

std::vector<RemoveTagItem> BuildRemoveTagItems(const CTagTable& tags, const CMediaTable& media,
                                               const std::vector<std::int32_t>& selectedIndexes) {
  std::vector<RemoveTagItem> items;
  const int filmRoll = tags.GetFieldIndexBySlot(kSlotFilmRoll);
  for (const std::int32_t index : selectedIndexes) {
    if (index < 0 || media.GetRecord(index) == nullptr) continue;
    for (int field = 0; field < tags.GetFieldSlotCount(); ++field) {
      if (tags.GetField(field) == nullptr || field == filmRoll || !tags.TestFieldFlag(field, kTagFieldFlag)) continue;
      const std::int32_t value = media.GetFieldValue(index, field);
      // The value shares the key with the field and must fit its low 16 bits; a negative one would
      // overwrite the field part.
      if (value < 0 || value >= 0xFFFF) continue;
      // Field 3 with value 7 gives 196608 + 7 = 196615.
      const std::int32_t key = (field << 16) | value;
      if (std::any_of(items.begin(), items.end(), [key](const RemoveTagItem& i) { return i.key == key; })) continue;
      // Checked after the duplicate test, so only a new item can hit the limit. The 1000th item
      // has id 5023, the last tag command.
      if (static_cast<int>(items.size()) >= kRemoveTagMaxItems) return items;
      const std::string* name = tags.GetTagValueName(field, value);
      // The id counts items in order, so the caller's key list must keep this order for decoding.
      // A value without a name still gets an item, with blank text.
      items.push_back({kRemoveTagFirst + static_cast<UINT>(items.size()), key, name != nullptr ? *name : std::string()});
    }
  }
  return items;
}

TagCommand DecodeTagCommand(UINT id, const std::vector<int>& attachFields, const std::vector<std::int32_t>& removeKeys) {
  TagCommand command;
  if (id < kAttachTagFirst || id > kTagCommandLast) return command;
  if (id < kRemoveTagFirst) {
    // Reverses the packing of the attach ids: 3131 - 3024 = 107, so the slot is 107 / 50 = 2 and
    // the value is 107 % 50 = 7. Whether that value still exists is not checked here.
    const std::size_t slot = (id - kAttachTagFirst) / kAttachTagValuesPerField;
    if (slot >= attachFields.size()) return command;
    command.kind = TagCommand::kAttach;
    command.field = attachFields[slot];
    command.value = static_cast<int>((id - kAttachTagFirst) % kAttachTagValuesPerField);
    return command;
  }
  const std::size_t n = id - kRemoveTagFirst;
  if (n >= removeKeys.size()) return command;
  command.kind = TagCommand::kRemove;
  // The key 196615 splits back into field 3 and value 7.
  command.field = removeKeys[n] >> 16;
  command.value = removeKeys[n] & 0xFFFF;
  return command;
}

std::vector<BYTE> BuildSelectionDropFiles(const std::vector<std::string>& paths, POINT point) {
  // Each path with its NUL, the final NUL and the header; a long path
  // (UTF-8 easily passes 259 bytes) makes the block larger rather than
  // running over the next path's share.
  std::size_t needed = 20 + 1;
  for (const std::string& path : paths) needed += path.size() + 1;
  // One path of 300 bytes needs 21 + 301 = 322 bytes, more than the 281 its share gives. No paths
  // at all still yield the 21 bytes of header and final NUL.
  const std::size_t size = std::max(kDropPathShare * paths.size() + 21, needed);
  std::vector<BYTE> block(size, 0);
  PutDword(block, 0, 20);
  PutDword(block, 4, static_cast<DWORD>(point.x));
  PutDword(block, 8, static_cast<DWORD>(point.y));
  PutDword(block, 12, 0);
  PutDword(block, 16, 0);
  std::size_t at = 20;
  for (const std::string& path : paths) {
    std::memcpy(block.data() + at, path.data(), path.size());
    // Only the path bytes are copied; the extra step passes over a zero already in the block,
    // which ends the path. The final NUL comes from the zero fill too.
    at += path.size() + 1;
  }
  return block;
}
