/*
 * Turns a write page's kind into the list of skin controls for that page: a fixed sequence of
 * elements and buttons, with the kind's command ids filled in and its tab buttons placed after
 * Info. WritePageControlTable builds a kind's list on the first request and hands out the stored
 * one afterwards.
 */
#include "burning/pages/write_page_table.h"

#include <map>
#include <string>

std::vector<GraphControlRow> WritePageControlRows(const WritePageKind& kind) {
  std::vector<GraphControlRow> rows;
  // Makes each row through MakeGraphControlTable and keeps just the first one, so the table's end
  // row is the one pushed last.
  auto add = [&rows](const char* name, int kindHint, int id, int toolTip, int caption, int x, int y) {
    std::vector<GraphControlRow> one;
    MakeGraphControlTable(one, {{name, kindHint, id, toolTip, caption, x, y}});
    rows.push_back(one.front());
  };
  auto element = [&add](const char* name, int kindHint) { add(name, kindHint, 0, 0, 0, 0, 0); };
  element("Top", 3);
  element("Action", 3);
  element("Rect_Title", 4);
  element("Rect_Action", 4);
  add("Write", 0, kind.write, -1, 12454, 20, -1);
  add("Simulation", 0, kind.simulation, -1, 12455, 20, -1);
  element("Info", 3);
  for (int i = 0; i < kind.tabCount; ++i) {
    const WriteTabSpec& tab = kind.tabs[i];
    add(WriteTabButton(tab.tab), 0, tab.id, -1, static_cast<int>(WriteTabCaption(tab.tab)), -1, -1);
  }
  for (const char* name : {"Rect_Info"}) element(name, 4);
  element("WriteOption", 3);
  for (const char* name : {"Rect_WriteOp", "Rect_MethodCombo", "Rect_Method", "Rect_SpeedCombo", "Rect_Speed",
                           "Rect_Copy", "Rect_CopyEdit"}) {
    element(name, 4);
  }
  add("AddCopy", 0, kind.addCopy, 0, 0, 0, 0);
  add("MinusCopy", 0, kind.minusCopy, 0, 0, 0, 0);
  add("Finalize", 0, kind.finalize, -1, 12459, 20, -1);
  element("Collection", 3);
  add("Delete", 0, kind.del, 12133, 0, 0, 0);
  element("Rect_List", 4);
  element("LeftMargin", 3);
  element("RightMargin", 3);
  element("Bottom", 3);
  add("Back", 0, kind.back, -1, 12451, -1, -1);
  add("Output", 0, kind.output, -1, 12753, -1, -1);
  add("Cancel", 0, kind.cancel, -1, 12115, -1, -1);
  for (const char* name : {"Rect_DeviceCombo", "Rect_TypeCombo", "Rect_Progress", "Rect_Size", "StoryRect"}) {
    element(name, 4);
  }
  rows.push_back(GraphControlRow{});
  return rows;
}

const GraphControlRow* WritePageControlTable(const WritePageKind& kind) {
  // Keyed by section, so two kinds sharing a section would get the ids of whichever asked first.
  // Map nodes do not move on later insertions, which keeps the returned pointers valid.
  static std::map<std::string, std::vector<GraphControlRow>> tables;
  auto found = tables.find(kind.section);
  if (found == tables.end()) found = tables.emplace(kind.section, WritePageControlRows(kind)).first;
  return found->second.data();
}
