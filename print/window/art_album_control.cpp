/*
 * Opens the two menus of the art album chooser and carries out what is picked. A button click
 * reaches OnCommand, which opens a popup menu, and the menu's choice comes back through the same
 * OnCommand, where the range its id falls in decides who handles it. A template id is
 * kArtTemplateFirst plus a position, so the order in which BuildTemplateMenuItems lists its items
 * must match the index that CPrintPreview::SelectTemplate takes. The control keeps no state of its
 * own: each command looks up the print window through the parent and gives up when a link in the
 * chain is missing.
 */
#include "print/window/art_album_control.h"

#include <cstdio>
#include <vector>

#include "browser/tags/icon_set.h"
#include "imaging/model/image_buffer.h"
#include "imaging/settings/ini_settings.h"
#include "platform/ui/window/messages.h"
#include "imaging/settings/path_helpers.h"
#include "print/album/album_host.h"
#include "print/album/album_template_set.h"
#include "print/album/edge_templates.h"
#include "print/album/template_names.h"
#include "print/album/user_template_slots.h"
#include "print/views/album_page_list_view.h"
#include "print/views/art_album_template_dlg.h"
#include "print/window/print_wnd.h"
#include "resources/strings/string_table.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/graph_button.h"

namespace {

const GraphControlRow* ArtControlTable() {
  // Static, so that the rows behind the returned pointer outlive this call.
  static std::vector<GraphControlRow> table;
  return MakeGraphControlTable(table, {
    {"Control", 3, 0, 0, 0, 0, 0},
    {"SelectTemplate", 0, kArtSelectTemplate, 12314, 0, 0, 0},
    {"SelectFrame", 0, kArtSelectFrame, 12315, 0, 0, 0},
    {"Delete", 0, kArtDelete, 12316, 0, 0, 0},
  });
}

constexpr char kThemeSetName[] = "Theme";

}  // namespace

GraphPopupItems BuildTemplateMenuItems(const std::string& iconsFolder, int templateCount,
                                       const std::string& roreDozPath) {
  GraphPopupItems items;
  IconSet icons = LoadIconSet(iconsFolder, kThemeSetName, false);
  const int iconCount = static_cast<int>(icons.size());
  for (int i = 0; i < iconCount; ++i) {
    auto item = std::make_unique<CGraphPopupMenuItem>();
    // The id follows the icon's position even when the icon is null, so a gap in the set does not
    // shift the templates after it.
    item->id = kArtTemplateFirst + static_cast<UINT>(i);
    if (icons[i]) {
      item->text = TemplateDisplayName(icons[i]->m_name, [](int id) { return LoadResString(static_cast<UINT>(id)); });
      // The picture can be moved out because the icon set is local and goes away on return.
      item->picture = std::move(icons[i]->m_image);
    }
    items.push_back(std::move(item));
  }
  if (iconCount < templateCount) {
    int start = IniReadInt(roreDozPath, "Default", "UserDefineStart", -1);
    // The start number only chooses which section a name is read from; the ids below go on from
    // the icon count regardless.
    if (start == -1) start = iconCount;
    // With 10 icons and a templateCount of 12, two items are added: ids 9610 and 9611, named from
    // sections start and start + 1.
    for (int j = 0; j < templateCount - iconCount && j < kMaxTemplateCount; ++j) {
      auto item = std::make_unique<CGraphPopupMenuItem>();
      // The names live in the sections the template writer writes.
      item->text = ReadUserTemplateName(roreDozPath, start + j);
      item->id = kArtTemplateFirst + static_cast<UINT>(iconCount + j);
      items.push_back(std::move(item));
    }
  }
  auto separator = std::make_unique<CGraphPopupMenuItem>();
  separator->separator = TRUE;
  items.push_back(std::move(separator));
  auto customize = std::make_unique<CGraphPopupMenuItem>();
  customize->id = kArtCustomizeTheme;
  customize->text = LoadResString(IDS_CUSTOMIZE_THEME);
  items.push_back(std::move(customize));
  return items;
}

CArtAlbumControl::CArtAlbumControl() : CGraphWnd("ArtAlbumControl", ArtControlTable()) {}

CArtAlbumControl::~CArtAlbumControl() { DestroyWindow(); }

// Null when the parent is missing or is some other window, so callers test the result before use.
CPrintWnd* CArtAlbumControl::Owner() const { return dynamic_cast<CPrintWnd*>(GetParent()); }

void CArtAlbumControl::RegisterFocus() {
  CGraphFocusManager& focus = GetGraphFocusManager();
  focus.RegisterPage(this, TRUE);
  for (const char* name : {"SelectTemplate", "SelectFrame", "Delete"}) {
    auto* button = dynamic_cast<CGraphButton*>(GetLayout().FindButton(name));
    if (button != nullptr && button->GetSafeHwnd() != nullptr) focus.AddControl(this, button, button);
  }
}

BOOL CArtAlbumControl::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  if (id == kArtSelectTemplate) {
    OnTemplateMenu();
  } else if (id == kArtSelectFrame) {
    OnFrameMenu();
  } else if (id == kArtDelete) {
    CPrintWnd* owner = Owner();
    CAlbumThumbnailView* view = owner && owner->GetPreview() ? owner->GetPreview()->GetView() : nullptr;
    // The view's own key handling does the deletion, and SendMessage returns after it has run.
    if (view != nullptr) view->SendMessage(WM_KEYDOWN, VK_DELETE, 0);
  } else if (id >= kEdgeMenuFirstCommand && id < kEdgeMenuFirstCommand + 1000) {
    CPrintWnd* owner = Owner();
    auto* view = owner && owner->GetPreview() ? dynamic_cast<CAlbumPageListView*>(owner->GetPreview()->GetView())
                                              : nullptr;
    // The view gets the offset within the edge menu, so the fourth command of the range arrives as
    // 3.
    if (view != nullptr) view->ApplyToSelectedFrames(static_cast<int>(id - kEdgeMenuFirstCommand));
    if (CWindow* frame = GetLayout().FindButton("SelectFrame")) {
      GetGraphFocusManager().SetFocusControl(this, frame);
    }
  } else if (id >= kArtTemplateFirst && id <= kArtCustomizeTheme) {
    // The range ends with kArtCustomizeTheme itself, which leaves offsets 0 to 398 for templates
    // before an id would collide with it.
    OnTemplateChosen(id);
  } else {
    return CGraphWnd::OnCommand(wParam, lParam);
  }
  return TRUE;
}

void CArtAlbumControl::OnTemplateMenu() {
  CPrintWnd* owner = Owner();
  IAlbumHost* host = owner != nullptr ? owner->GetAlbumHost() : nullptr;
  if (host == nullptr) return;
  CAlbumTemplateSet* set = host->GetAlbumConfig();
  const int count = set != nullptr ? set->TemplateNumber : 0;
  // The owner needs no test here, because a host could only be found through one.
  const std::string roreDoz = CombinePath(owner->GetUserDataFolder(), "RoreDoz.cfg");
  GraphPopupItems items = BuildTemplateMenuItems(host->GetModuleFilePath("Icons"), count, roreDoz);
  RECT button{};
  if (CWindow* window = GetLayout().FindButton("SelectTemplate")) window->GetWindowRect(&button);
  TrackGraphPopupMenu(this, button.left + 50, button.bottom, items, host->GetUIFolder(), -1, 0, TRUE, "");
}

void CArtAlbumControl::OnTemplateChosen(UINT command) {
  CPrintWnd* owner = Owner();
  if (owner == nullptr) return;
  // Command 9603 gives template 3. For "Customize theme" this number is meaningless and is
  // replaced below.
  int index = static_cast<int>(command - kArtTemplateFirst);
  if (command == kArtCustomizeTheme) {
    ArtAlbumTemplateServices services;
    services.host = owner->GetAlbumHost();
    CArtAlbumTemplateDlg dialog(services);
    // Leaving the dialog without OK keeps the preview on the template it shows.
    if (dialog.DoModal(this) != IDOK) return;
    CAlbumTemplateSet* set = owner->GetAlbumHost() ? owner->GetAlbumHost()->GetAlbumConfig() : nullptr;
    if (set == nullptr) return;
    // The index is taken before the reload, so it is the one the set held when the dialog closed.
    index = set->CurrentTemplate;
    set->Reload();
  }
  if (CPrintPreview* preview = owner->GetPreview()) preview->SelectTemplate(index);
}

void CArtAlbumControl::OnFrameMenu() {
  CPrintWnd* owner = Owner();
  IAlbumHost* host = owner != nullptr ? owner->GetAlbumHost() : nullptr;
  if (host == nullptr) return;
  RECT button{};
  if (CWindow* window = GetLayout().FindButton("SelectFrame")) window->GetWindowRect(&button);
  ShowEdgeMenu(this, button.left - 10, button.bottom, -1, host->GetModuleFilePath(""), host->GetUIFolder());
}
