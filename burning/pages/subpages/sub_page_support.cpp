/*
 * Holds the helpers that the write pages' tabs use to set up their controls and to ask for a file.
 * Control tables and drop-down lists are built while a page is being made, and labels are drawn at
 * each paint from the skin's rectangles. For Browse, the filter text is first cut into
 * descriptions and patterns, which then go to the open-file dialog. The helpers keep no state of
 * their own; the control table belongs to the caller.
 */
#include "burning/pages/subpages/sub_page_support.h"

#include <cstdio>

#include "imaging/display/font_text.h"
#include "platform/ui/dialogs/standard_dialogs.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/font.h"
#include "platform/win/module_path.h"
#include "resources/strings/string_table.h"
#include "skin/controls/graph_combo.h"

namespace {

constexpr DWORD kSubPageComboStyle = WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | CBS_DROPDOWNLIST |
                                     CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | 0x0400 /* CBS_NOINTEGRALHEIGHT */;

}  // namespace

const GraphControlRow* MakeSubPageTable(std::vector<GraphControlRow>& table,
                                        const std::vector<GraphControlSpec>& rows) {
  // Only an empty table is filled, so a second call with the same table ignores its rows and
  // returns the existing ones. The storage then stays put and pointers given out earlier remain
  // valid.
  if (table.empty()) {
    for (const GraphControlSpec& spec : rows) {
      GraphControlRow row;
      std::snprintf(row.name, sizeof(row.name), "%s", spec.name);
      row.kindHint = spec.kind;
      row.controlId = spec.id;
      row.toolTipId = spec.toolTip;
      row.captionId = spec.caption;
      row.captionX = spec.captionX;
      row.captionY = spec.captionY;
      table.push_back(row);
    }
    // The default row marks the end, since the caller gets a bare pointer without a length.
    table.push_back(GraphControlRow{});
  }
  return table.data();
}

LOGFONT SubPageFont(int height, int weight) {
  LOGFONT font{};
  InitLogFont(&font, height, weight, DEFAULT_CHARSET, 0, 0, 6, 0, "Tahoma");
  return font;
}

int DrawSubPageLabels(CDC& dc, const CGraphLayout& layout, const LOGFONT& font, COLORREF colour,
                      const std::vector<SubPageLabel>& labels) {
  std::unique_ptr<CFont> made = CFont::CreateFontIndirect(font);
  // Without a font the labels are still drawn, in whatever font the DC already holds.
  CFont* old = made ? dc.SelectObject(made.get()) : nullptr;
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(colour);
  int drawn = 0;
  for (const SubPageLabel& label : labels) {
    RECT rect{};
    if (!layout.FindRect(label.rect, &rect)) break;
    dc.DrawText(LoadResString(label.textId), &rect, DT_VCENTER);
    ++drawn;
  }
  // The old font goes back before `made` is destroyed, because a GDI font must not be deleted
  // while it is selected into a DC.
  if (old != nullptr) dc.SelectObject(old);
  return drawn;
}

std::unique_ptr<CGraphCombo> MakeSubPageCombo(CWindow* parent, const RECT& rect, UINT id, const LOGFONT& font) {
  auto combo = std::make_unique<CGraphCombo>();
  combo->SetBackFlag(1);
  combo->LoadImages({}, "combobox");
  combo->SetFont(font);
  // The combo window is the selection field (the rectangle); its list
  // opens down to 400 pixels below the top.
  if (!combo->CreateAt(parent, kSubPageComboStyle, rect, id)) return nullptr;
  combo->SetDroppedReach(400);
  return combo;
}

// "Text (*.mp3)|*.mp3|Other|*.wma||" gives the parts "Text (*.mp3)", "*.mp3", "Other", "*.wma" and
// an empty one. The loop below takes them in twos and yields two pairs; a last part without a
// partner is dropped.
std::vector<std::pair<std::string, std::vector<std::string>>> SplitFileFilter(const std::string& filter) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start < filter.size()) {
    const std::size_t bar = filter.find('|', start);
    const std::size_t end = bar == std::string::npos ? filter.size() : bar;
    parts.push_back(filter.substr(start, end - start));
    start = end + 1;
  }
  std::vector<std::pair<std::string, std::vector<std::string>>> out;
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    // An empty description ends the list, even if more parts follow.
    if (parts[i].empty()) break;
    std::vector<std::string> patterns;
    std::size_t from = 0;
    const std::string& list = parts[i + 1];
    while (from <= list.size()) {
      const std::size_t semi = list.find(';', from);
      const std::size_t end = semi == std::string::npos ? list.size() : semi;
      // "*.mp3;;*.wma" gives two patterns, as the empty piece between the semicolons is skipped.
      if (end > from) patterns.push_back(list.substr(from, end - from));
      if (semi == std::string::npos) break;
      from = semi + 1;
    }
    out.emplace_back(parts[i], std::move(patterns));
  }
  return out;
}

bool ShowSubPageOpenDialog(const SubPageFileRequest& request, std::string* path) {
  OpenFileNameOptions options;
  options.owner = request.owner;
  options.fileMustExist = false;
  if (!request.initialFile.empty()) options.initialFolder = std::string(PathFolder(request.initialFile));
  for (auto& [description, patterns] : SplitFileFilter(request.filter)) {
    options.filters.push_back({description, patterns});
  }
  std::vector<std::string> paths;
  // On cancel `path` is left untouched, so the caller's earlier value survives.
  if (!ShowOpenFileNameDialog(options, paths) || paths.empty()) return false;
  *path = paths.front();
  return true;
}
