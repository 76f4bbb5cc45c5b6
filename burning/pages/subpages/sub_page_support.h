#pragma once
// What the write pages' sub-pages share: control tables built from row
// lists, the Tahoma fonts, the labels drawn over the skin, the skinned
// drop-down lists, and the open-file dialog of the Browse buttons.
//
// UI thread only.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/gdi/gdi_types.h"
#include "platform/win/types.h"
#include "skin/pages/graph_layout.h"

class CDC;
class CGraphCombo;
class CGraphLayout;
class CWindow;

// Fills `table` once with the rows and an empty last row and returns it.
const GraphControlRow* MakeSubPageTable(std::vector<GraphControlRow>& table, const std::vector<GraphControlSpec>& rows);

// Tahoma of the given height and weight, character set 1, quality 6.
LOGFONT SubPageFont(int height, int weight);

struct SubPageLabel {
  const char* rect;
  UINT textId;
};

// Draws the labels in order with DT_VCENTER alone (from each rectangle's
// top-left corner) in the font and colour, transparent; stops at the first
// rectangle the skin lacks. Returns how many were drawn.
int DrawSubPageLabels(CDC& dc, const CGraphLayout& layout, const LOGFONT& font, COLORREF colour,
                      const std::vector<SubPageLabel>& labels);

// A skinned drop-down list over `rect` (the selection field, as high as
// the combo pictures) whose list reaches 400 pixels below its top, with the
// id and the font. Null when the window cannot be made.
std::unique_ptr<CGraphCombo> MakeSubPageCombo(CWindow* parent, const RECT& rect, UINT id, const LOGFONT& font);

// One request of the open-file dialog: the filter in the string table's
// form ("Text (*.mp3)|*.mp3|Other|*.wma||"), the default extension ("*.mp3")
// and the file first proposed (may be empty).
struct SubPageFileRequest {
  HWND owner = nullptr;
  std::string filter;
  std::string defaultExtension;
  std::string initialFile;
};
// Answers true with the chosen path, false when cancelled.
using SubPageFileChooser = std::function<bool(const SubPageFileRequest& request, std::string* path)>;
// The open-file dialog of the window layer: files need not exist (a name
// may be typed), the first filter chosen, starting in the initial file's
// folder.
bool ShowSubPageOpenDialog(const SubPageFileRequest& request, std::string* path);
// The filter text split into (description, patterns) pairs.
std::vector<std::pair<std::string, std::vector<std::string>>> SplitFileFilter(const std::string& filter);
