#pragma once
// The program's edge templates: the icon set "Edge" in the program's
// "Icons" folder (each entry's first two values are the template's kind and
// amount) and the pictures EdgeTemplate/%03d_color.jp and %03d_mask.jp,
// read at 32 bits; and the edge template menu.
//
// UI thread.

#include <memory>
#include <string>
#include <vector>

#include "print/album/frame_edge_renderer.h"
#include "skin/controls/graph_popup_menu.h"

class CWindow;

// The command of edge template i in the edge menu.
constexpr UINT kEdgeMenuFirstCommand = 6000;

class CProgramEdgeTemplates : public IEdgeTemplateSource {
 public:
  explicit CProgramEdgeTemplates(std::string programFolder) : m_programFolder(std::move(programFolder)) {}
  std::vector<EdgeRecord> LoadRecords() override;
  std::unique_ptr<CBaseImage> LoadPicture(int n, bool mask) override;

 private:
  std::string m_programFolder;
};

// A renderer over the program's edge templates.
std::unique_ptr<CFrameEdgeRenderer> MakeProgramEdgeRenderer(const std::string& programFolder);

// The menu items of the "Edge" set: command 6000 + i, the entry's icon and
// its name, localised when the name is in the template name table.
GraphPopupItems BuildEdgeMenuItems(const std::string& programFolder);

// Pops the edge menu up at a screen point, entry `chosenIndex` shown as
// chosen when it is not above the entry count (-1: none); the chosen
// command reaches the parent as WM_COMMAND. Nonzero when one was chosen.
int ShowEdgeMenu(CWindow* parent, int x, int y, int chosenIndex, const std::string& programFolder,
                 const std::string& uiFolder);
