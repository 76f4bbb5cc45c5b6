/*
 * Supplies edge templates from the program folder to the frame edge renderer and to a popup menu.
 * The renderer owns the template source and can ask it for records and pictures; the menu reads
 * the same icon set separately and uses its icons and names. Nothing is kept here between calls,
 * so a call loads its data again.
 */
#include "print/album/edge_templates.h"

#include <cstdio>

#include "browser/tags/icon_set.h"
#include "imaging/codecs/jpeg_codec.h"
#include "imaging/model/image_buffer.h"
#include "imaging/settings/path_helpers.h"
#include "print/album/template_names.h"
#include "resources/strings/string_table.h"

namespace {

const char kEdgeSetName[] = "Edge";

}  // namespace

std::vector<EdgeRecord> CProgramEdgeTemplates::LoadRecords() {
  std::vector<EdgeRecord> records;
  for (const auto& entry : LoadIconSet(CombinePath(m_programFolder, "Icons"), kEdgeSetName, false)) {
    if (!entry) continue;
    EdgeRecord record;
    record.kind = entry->m_value1;
    record.amount = entry->m_value2;
    record.name = entry->m_name;
    records.push_back(std::move(record));
  }
  return records;
}

std::unique_ptr<CBaseImage> CProgramEdgeTemplates::LoadPicture(int n, bool mask) {
  char name[32];
  // Numbers are padded to three digits: 7 gives 007_color.jp, or 007_mask.jp for the mask.
  std::snprintf(name, sizeof name, "%03d%s", n, mask ? "_mask.jp" : "_color.jp");
  const std::string path = CombinePath(CombinePath(m_programFolder, "EdgeTemplate"), name);
  if (!PathExists(path)) return nullptr;
  return LoadJpegFile(path.c_str(), 32, nullptr);
}

std::unique_ptr<CFrameEdgeRenderer> MakeProgramEdgeRenderer(const std::string& programFolder) {
  return std::make_unique<CFrameEdgeRenderer>(std::make_unique<CProgramEdgeTemplates>(programFolder));
}

GraphPopupItems BuildEdgeMenuItems(const std::string& programFolder) {
  GraphPopupItems items;
  IconSet set = LoadIconSet(CombinePath(programFolder, "Icons"), kEdgeSetName, false);
  for (std::size_t i = 0; i < set.size(); ++i) {
    if (!set[i]) continue;
    auto item = std::make_unique<CGraphPopupMenuItem>();
    // The command follows the slot in the icon set, not the place in the menu: with slot 1 empty,
    // slots 0 and 2 get 6000 and 6002.
    item->id = kEdgeMenuFirstCommand + static_cast<UINT>(i);
    // The picture can be moved out instead of copied because the set is local and dropped on
    // return.
    item->picture = std::move(set[i]->m_image);
    item->text = TemplateDisplayName(set[i]->m_name, [](int id) { return LoadResString(static_cast<UINT>(id)); });
    items.push_back(std::move(item));
  }
  return items;
}

int ShowEdgeMenu(CWindow* parent, int x, int y, int chosenIndex, const std::string& programFolder,
                 const std::string& uiFolder) {
  GraphPopupItems items = BuildEdgeMenuItems(programFolder);
  const int checked = chosenIndex <= static_cast<int>(items.size()) ? chosenIndex : -1;
  return TrackGraphPopupMenu(parent, x, y, items, uiFolder, checked, 0, TRUE, "");
}
