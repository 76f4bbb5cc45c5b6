/*
 * Writes the state of an opened library as one canonical text and hashes it, so that two states
 * can be compared by a short string. LibraryDigestText runs the Append functions in a fixed order
 * under one table lock: tags, records, tree with album states, then scenes. Missing values and
 * unreadable scene indexes become text of their own instead of stopping the digest, so damage
 * shows up as a difference. Digests compare only when the same wording made both, so a change to
 * the text makes earlier logged digests useless.
 */
#include "tools/crash_session/library_digest.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "imaging/core/my_error.h"
#include "library/media_library.h"
#include "library/scenes/scene_index.h"
#include "library/scenes/scene_manager.h"
#include "library/storage/album_list.h"
#include "library/storage/media_record.h"
#include "library/storage/media_table.h"
#include "library/storage/storage_io.h"
#include "library/storage/tag_table.h"
#include "library/tree/media_tree.h"

namespace {

// The value's name with its ancestors' ("Places/Paris"); walks at most as
// many links as the field has values, so damaged links cannot loop.
std::string ValuePath(const CTagField& field, int value) {
  std::string path;
  int current = value;
  // Following the parents from "Paris" gives "Paris" and then "Places/Paris", as each ancestor
  // goes in front.
  for (int steps = 0; steps <= field.GetValueSlotCount() && current >= 0 && current != kNoValue; ++steps) {
    const CTagValue* tag = field.GetValue(current);
    // A missing ancestor discards the names gathered so far, and the number given is that of the
    // value asked for: value 7 with a missing parent 3 gives "?7".
    if (tag == nullptr) return "?" + std::to_string(value);
    path = path.empty() ? tag->m_name : tag->m_name + "/" + path;
    current = tag->m_parent;
  }
  return path;
}

void AppendTagTable(const CTagTable& tags, std::string& out) {
  out += "fields\n";
  for (int f = 0; f < tags.GetFieldSlotCount(); ++f) {
    const CTagField* field = tags.GetField(f);
    if (field == nullptr) continue;
    std::vector<std::string> values;
    for (int v = 0; v < field->GetValueSlotCount(); ++v) {
      // The number is part of the text, so renumbering a value changes the digest even when its
      // path stays the same.
      if (field->GetValue(v) != nullptr) values.push_back(std::to_string(v) + "=" + ValuePath(*field, v));
    }
    // Sorted as text, so "10=" comes before "9=". That does not matter as long as the order is the
    // same each time.
    std::sort(values.begin(), values.end());
    out += "F" + std::to_string(f) + ":" + field->m_name + ":" + std::to_string(field->m_flags) + "\n";
    for (const std::string& value : values) out += " " + value + "\n";
  }
}

// Gives "field=value" in names, with a question mark for what the tag table lacks. An unknown
// field 12 with value 3 becomes "?f12=?3"; a known field "Places" without value 9 becomes
// "Places=?9".
std::string FieldValueText(const CTagTable& tags, int field, int value) {
  const CTagField* tagField = field < kMaxTagFields ? tags.GetField(field) : nullptr;
  std::string text = tagField != nullptr ? tagField->m_name : "?f" + std::to_string(field);
  text += "=";
  if (tagField == nullptr || tagField->GetValue(value) == nullptr) return text + "?" + std::to_string(value);
  return text + ValuePath(*tagField, value);
}

void AppendRecords(const CMediaTable& table, const CTagTable& tags, std::string& out) {
  out += "records\n";
  const std::uint16_t* columns = table.GetColumnList();
  const int columnCount = table.GetFieldCount();
  for (int i = 0; i < table.GetRecordCount(); ++i) {
    const CMediaRecord* record = table.GetRecord(i);
    if (record == nullptr || !record->m_valid) continue;
    std::vector<std::string> values;
    for (int c = 0; c < columnCount; ++c) {
      const int field = columns[c];
      const std::int32_t value = table.GetFieldValue(i, field);
      // A column without a value leaves no text, so adding a column that no record uses does not
      // change this section.
      if (value < 0 || value == kNoTagValue) continue;
      values.push_back(FieldValueText(tags, field, value));
    }
    // Sorting makes the text independent of the order of the table's columns.
    std::sort(values.begin(), values.end());
    out += "R" + std::to_string(i) + ":" + std::to_string(record->m_kind) + ":" + record->GetPath() + "\n";
    for (const std::string& value : values) out += " " + value + "\n";
  }
}

void AppendTree(const CMediaTree& tree, const CAlbumList& albums, std::string& out) {
  out += "tree\n";
  std::string albumStates;
  // Pre-order from the root, children in their order; bounded by the node
  // slots so that damaged links cannot loop.
  int budget = tree.GetNodeSlotCount() + 1;
  // Each node visited takes one from the budget. With 3 slots it starts at 4, so a loop of links
  // ends at the fifth visit, when the budget falls to -1.
  std::function<void(int, int)> walk = [&](int node, int depth) {
    const CTreeNode* record = tree.GetNode(node);
    if (record == nullptr || --budget < 0) return;
    out += std::string(static_cast<std::size_t>(depth), ' ') + "N" + std::to_string(record->m_field) + ":" +
           std::to_string(record->m_value) + ":" + tree.GetNodeText(node) + ":";
    for (std::int32_t media : tree.GetNodeMedia(node, true)) out += " " + std::to_string(media);
    out += "\n";
    std::int32_t value1 = 0, value2 = 0, layout = 0;
    // States are looked up by the node's key but written with its path text. They gather in a
    // string of their own because the walk is still writing the tree to `out`.
    if (albums.GetState(tree.GetNodeKey(node), &value1, &value2, &layout)) {
      albumStates += "A" + tree.GetNodePathText(node) + ":" + std::to_string(value1) + ":" + std::to_string(value2) +
                     ":" + std::to_string(layout) + "\n";
    }
    // The budget is tested here too: once it is spent, walk returns at once, but a ring of
    // siblings would keep this loop going.
    for (int child = record->m_firstChild; child != kNoNode && budget >= 0;) {
      walk(child, depth + 1);
      const CTreeNode* next = tree.GetNode(child);
      child = next != nullptr ? next->m_nextSibling : kNoNode;
    }
  };
  walk(0, 0);
  // The count is that of the whole list, so a state that belongs to no node of the tree still
  // shows in the number.
  out += "albums " + std::to_string(albums.GetCount()) + "\n" + albumStates;
}

void AppendSceneList(const std::vector<std::unique_ptr<CSceneEntry>>& entries, std::string& out) {
  auto scene = [&](const CVideoScene& s, const char* indent) {
    // Only whether there is a picture is written, not its id, so a picture stored again under
    // another id leaves the digest alone.
    const bool picture = s.m_thumbnailId >= 0 || s.m_picture != nullptr;
    out += std::string(indent) + std::to_string(s.m_start) + "+" + std::to_string(s.m_length) +
           (picture ? " picture" : " none") + "\n";
  };
  for (const auto& entry : entries) {
    // An entry may lack its top scene; " S-" marks the gap and its sub-scenes still follow.
    if (entry->m_scene) {
      scene(*entry->m_scene, " S");
    } else {
      out += " S-\n";
    }
    for (const auto& sub : entry->m_subScenes) scene(*sub, "  s");
  }
}

void AppendScenes(const CMediaLibrary& library, CSceneManager* openScenes, std::string& out) {
  out += "scenes\n";
  const CMediaTable& table = *library.GetMediaTable();
  const std::string folder = library.GetSettingsFolder() + kSceneFolderName;
  for (int i = 0; i < table.GetRecordCount(); ++i) {
    const CMediaRecord* record = table.GetRecord(i);
    if (record == nullptr || !record->m_valid || record->m_kind != kMediaKindVideo) continue;
    out += "V" + std::to_string(i) + "\n";
    // The manager stands in only for the video it has open; the other videos are read from disk.
    if (openScenes != nullptr && openScenes->GetOpenVideo() == i) {
      // The scenes are copied into the form an index file is read into, so both sources go through
      // AppendSceneList and give equal text for equal lists.
      std::vector<std::unique_ptr<CSceneEntry>> entries;
      for (int e = 0; e < openScenes->GetSceneCount(-1); ++e) {
        auto entry = std::make_unique<CSceneEntry>();
        const auto* top = openScenes->GetScene(-1, e, false);
        if (top != nullptr) {
          entry->m_scene = std::make_unique<CVideoScene>(top->m_start, top->m_length);
          // 0 merely says that there is a picture. One held in memory without an id yet counts
          // like a stored one.
          entry->m_scene->m_thumbnailId = top->m_thumbnailId >= 0 || top->m_picture ? 0 : kNoScenePicture;
        }
        for (int s = 0; s < openScenes->GetSceneCount(e); ++s) {
          const auto* sub = openScenes->GetScene(e, s, false);
          auto copy = std::make_unique<CVideoScene>(sub->m_start, sub->m_length);
          copy->m_thumbnailId = sub->m_thumbnailId >= 0 || sub->m_picture ? 0 : kNoScenePicture;
          entry->m_subScenes.push_back(std::move(copy));
        }
        entries.push_back(std::move(entry));
      }
      AppendSceneList(entries, out);
      continue;
    }
    const std::string path = CSceneManager::IndexFilePath(folder, i);
    std::vector<std::uint8_t> bytes;
    if (!LoadWholeFile(path, bytes)) {
      out += " no index\n";
      continue;
    }
    try {
      // The whole index is read before any of it is written out, so a damaged one leaves just its
      // marker under the video's line.
      const CSceneIndex index = ReadSceneIndex(bytes.data(), bytes.size(), path);
      AppendSceneList(index.m_entries, out);
    } catch (const EMyError&) {
      out += " damaged index\n";
    }
  }
}

// 64-bit FNV-1a: xor the byte, then multiply, wrapping modulo 2^64. The loop variable is unsigned
// because a signed char above 127 would spread its sign into the upper bits.
std::uint64_t Fnv1a(const std::string& text, std::uint64_t basis) {
  std::uint64_t hash = basis;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

}  // namespace

std::string LibraryDigestText(const CMediaLibrary& library, CSceneManager* openScenes) {
  // One lock spans all sections, so they describe the same moment.
  CMediaLibrary::CTableLock lock(library);
  std::string out;
  out.reserve(1 << 20);
  AppendTagTable(*library.GetTagTable(), out);
  AppendRecords(*library.GetMediaTable(), *library.GetTagTable(), out);
  AppendTree(*library.GetMediaTree(), *library.GetAlbumList(), out);
  AppendScenes(library, openScenes, out);
  return out;
}

// Goes by the number itself: a value that exists but has a missing ancestor is not counted,
// although ValuePath writes it with a question mark.
int CountUnknownTagValues(const CMediaLibrary& library) {
  CMediaLibrary::CTableLock lock(library);
  const CMediaTable& table = *library.GetMediaTable();
  const CTagTable& tags = *library.GetTagTable();
  const std::uint16_t* columns = table.GetColumnList();
  int unknown = 0;
  for (int i = 0; i < table.GetRecordCount(); ++i) {
    const CMediaRecord* record = table.GetRecord(i);
    if (record == nullptr || !record->m_valid) continue;
    for (int c = 0; c < table.GetFieldCount(); ++c) {
      const std::int32_t value = table.GetFieldValue(i, columns[c]);
      if (value < 0 || value == kNoTagValue) continue;
      // Field numbers from kMaxTagFields up are not looked up and count as unknown.
      const CTagField* field = columns[c] < kMaxTagFields ? tags.GetField(columns[c]) : nullptr;
      if (field == nullptr || field->GetValue(value) == nullptr) ++unknown;
    }
  }
  return unknown;
}

std::string DigestOf(const std::string& text) {
  char hex[40];
  // The same hash runs twice from two starting values, the second being the first with its halves
  // swapped. Each half is padded to 16 digits, so the result is 32 characters long.
  std::snprintf(hex, sizeof hex, "%016llx%016llx", static_cast<unsigned long long>(Fnv1a(text, 0xcbf29ce484222325ULL)),
                static_cast<unsigned long long>(Fnv1a(text, 0x84222325cbf29ce4ULL)));
  return hex;
}
