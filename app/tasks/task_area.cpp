/*
 * Lays out the task buttons of the current module and turns their commands into work. BuildButtons
 * stores the module mask, asks the host for the task ids, lets PlanTaskButtons place them and
 * makes a window for each planned button. A click reaches OnCommand, which starts a task through
 * the host, starts a sibling tool or opens a CTaskMenu; a chosen menu item comes back to the same
 * OnCommand as a posted command. OnCreate must record the creation size before buttons can follow
 * a resize, and m_searchButton and m_utilityButton only point into m_buttons.
 */
#include "app/tasks/task_area.h"

#include <algorithm>

#include "app/tasks/task_area_host.h"
#include "app/tasks/task_fonts.h"
#include "app/tasks/task_groups.h"
#include "app/tasks/task_menu.h"
#include "imaging/codecs/image_files.h"
#include "imaging/core/my_error.h"
#include "platform/win/trace_file.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_copy.h"
#include "platform/win/module_path.h"
#include "platform/win/message_box.h"
#include "resources/strings/app_title.h"
#include "resources/strings/string_table.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/transparent_graph_button.h"

namespace {

const GraphControlRow kTaskAreaControls[] = {
    {"TaskArea", 3},
    {},
};

constexpr int kCaptionOffsetX = -1;
constexpr int kCaptionOffsetY = 38;

}  // namespace

void ITaskAreaHost::ShowMessage(UINT textId) {
  ::MessageBox(GetMainWindow(), LoadResString(textId), kAppTitle, MB_OK | MB_ICONINFORMATION);
}

void ITaskAreaHost::ShowError(UINT textId) {
  ::MessageBox(GetMainWindow(), LoadResString(textId), kAppTitle, MB_OK | MB_ICONERROR);
}

CTaskArea::CTaskArea(CWuiPackage* package, ITaskAreaHost& host)
    : CModulePane(package, kTaskAreaControls),
      m_host(host),
      m_tools(host.GetProgramFolder(), host.GetToolLauncher()) {}

CTaskArea::~CTaskArea() {
  // Both steps must run here: once this destructor ends, a destroy from the base class would no
  // longer reach this class's OnDestroy, and the members it uses would be gone.
  m_menu.reset();
  DestroyWindow();
}

int CTaskArea::OnCreate(const CREATESTRUCT& create) {
  if (CModulePane::OnCreate(create) == -1) return -1;
  RECT client{};
  GetClientRect(&client);
  // This size is the baseline for later growth; while both values are 0, OnSize moves no button
  // and AddGroupButton counts no growth.
  m_createWidth = client.right;
  m_createHeight = client.bottom;
  return 0;
}

void CTaskArea::OnDestroy() {
  m_menu.reset();
  DestroyButtons();
  CModulePane::OnDestroy();
}

void CTaskArea::DestroyButtons() {
  for (const auto& button : m_buttons) button->DestroyWindow();
  m_buttons.clear();
  // These two do not own their buttons, which the clear has just freed; null makes
  // EnableSubControl and EnableUtilityButton do nothing until a rebuild.
  m_searchButton = nullptr;
  m_utilityButton = nullptr;
}

void CTaskArea::BuildButtons(std::int32_t moduleMask) {
  // Kept even when no button can be made yet, because OpenMenu queries the tasks again with this
  // mask.
  m_moduleMask = moduleMask;
  DestroyButtons();
  if (!GetSafeHwnd() || !GetLayout().FindGroup(kTaskAreaGroup)) return;
  RECT client{};
  GetClientRect(&client);
  for (const PlannedTaskButton& planned : PlanTaskButtons(m_host.QueryTasks(moduleMask), client.right)) {
    AddGroupButton(planned.group, planned.x);
  }
}

void CTaskArea::AddGroupButton(int group, int x) {
  const TaskGroupButton* info = FindTaskGroupButton(group);
  RECT area{};
  CGraphGroup* areaGroup = GetLayout().FindGroup(kTaskAreaGroup);
  if (!info || !areaGroup || !GetLayout().FindRect(kTaskAreaGroup, &area)) return;
  auto button = std::make_unique<CTransparentGraphButton>(static_cast<int>(info->command));
  button->LoadImages(m_host.GetUIFolder(), info->image);
  button->SetCaptionId(static_cast<int>(info->captionId));
  button->SetCaptionFont(TaskCaptionFont(), FALSE);
  button->SetTextColor(kTaskCaptionColour, FALSE);
  button->SetTextOffset(kCaptionOffsetX, kCaptionOffsetY);
  const int width = button->GetWidth();
  const int height = button->GetHeight();
  // The Utility button follows the right edge: OnSize moves it by the
  // growth since the area was made. Its x is taken at the current width,
  // so its place at the area's creation size is that x less the growth,
  // and it is moved by the growth once made (else a rebuild after a task,
  // on a wider area, would move it by the growth twice).
  RECT client{};
  GetClientRect(&client);
  const bool anchored = group == kTaskGroupUtility;
  const int growX = m_createWidth == 0 && m_createHeight == 0 ? 0 : client.right - m_createWidth;
  const int growY = m_createWidth == 0 && m_createHeight == 0 ? 0 : client.bottom - m_createHeight;
  // For example, created 800 wide and now 1000: the plan gives x 895, growX is 200, x becomes 695
  // here and, unless the button is pulled left, ApplyResize brings it back to 895.
  if (anchored) x -= growX;
  if ((group == kTaskGroupUtility || group == kTaskGroupSearchMedia) && x + width > area.right - 1) {
    x = area.right - 1 - width;
  }
  // The background under the button: the crop of the area's picture.
  if (CImageBuffer* picture = areaGroup->GetPicture()) {
    const int left = x - areaGroup->GetX();
    const int top = kTaskButtonY - areaGroup->GetY();
    // Only a crop wholly inside the picture is taken; otherwise the button is given no back image
    // here.
    if (width > 0 && height > 0 && left >= 0 && top >= 0 && left + width <= picture->GetWidth() &&
        top + height <= picture->GetHeight()) {
      std::unique_ptr<CBaseImage> crop = CropImage(*picture, left, top, width, height);
      if (auto* buffer = dynamic_cast<CImageBuffer*>(crop.get())) {
        // Ownership moves only after the cast succeeds, so exactly one pointer owns the crop; if
        // the cast fails, crop still frees it.
        crop.release();
        button->SetBackImage(std::unique_ptr<CImageBuffer>(buffer));
      }
    }
  }
  if (anchored) button->SetAnchor(kAnchorRight);
  // A button whose window cannot be made is dropped here, before a pointer to it is stored.
  if (!button->CreateAt(this, x, kTaskButtonY)) return;
  if (anchored) button->ApplyResize(growX, growY);
  if (group == kTaskGroupUtility) m_utilityButton = button.get();
  if (group == kTaskGroupSearchMedia) m_searchButton = button.get();
  m_buttons.push_back(std::move(button));
}

void CTaskArea::OnSize(UINT type, int cx, int cy) {
  CModulePane::OnSize(type, cx, cy);
  if (m_createWidth == 0 && m_createHeight == 0) return;
  // The growth is counted from the creation size, not from the last size: 800 at creation, then
  // 900, then 1000 passes 100 and then 200.
  for (const auto& button : m_buttons) button->ApplyResize(cx - m_createWidth, cy - m_createHeight);
}

BOOL CTaskArea::OnEraseBkgnd(CDC& /*dc*/) { return FALSE; }

void CTaskArea::EnableSubControl(bool enable) {
  if (m_searchButton) m_searchButton->SetEnabled(enable ? TRUE : FALSE, TRUE);
}

void CTaskArea::EnableUtilityButton(bool enable) {
  if (m_utilityButton) m_utilityButton->SetEnabled(enable ? TRUE : FALSE, TRUE);
}

void CTaskArea::RegisterFocus() {
  CGraphFocusManager& focus = GetGraphFocusManager();
  focus.RegisterPage(this, m_buttons.empty() ? FALSE : TRUE);
  for (const auto& button : m_buttons) focus.AddControl(this, button.get(), button.get());
}

CTransparentGraphButton* CTaskArea::FindButton(unsigned command) const {
  for (const auto& button : m_buttons) {
    if (static_cast<unsigned>(button->GetControlId()) == command) return button.get();
  }
  return nullptr;
}

void CTaskArea::OpenMenu(int group) {
  const TaskGroupButton* info = FindTaskGroupButton(group);
  CTransparentGraphButton* button = info ? FindButton(info->command) : nullptr;
  if (!button || !button->GetSafeHwnd()) return;
  // The old menu goes first, so the area holds at most one; if the new one cannot be shown, m_menu
  // stays null.
  m_menu.reset();
  try {
    auto menu = std::make_unique<CTaskMenu>(m_host.GetUIFolder());
    for (std::int32_t id : m_host.QueryTasks(m_moduleMask)) {
      const TaskMenuItem* item = FindTaskMenuItem(group, id);
      if (!item) continue;
      // Utility lists a tool only when m_tools reports it present; the other groups skip this
      // test.
      if (group == kTaskGroupUtility && !m_tools.IsPresent(item->taskId)) continue;
      const std::string path = PathJoin(m_host.GetUIFolder(), item->icon);
      menu->AddItem(item->command, item->captionId, item->infoId, LoadBmpFile(path.c_str(), -1, nullptr));
    }
    RECT rect{};
    button->GetWindowRect(&rect);
    // The Utility menu ends at its button's right edge and extends left: a right edge of 990 and a
    // menu width of 180 give x 810.
    const int x = group == kTaskGroupUtility ? rect.right - menu->GetMenuWidth() : rect.left;
    menu->SetFocusBack(m_host.GetMainWindow());
    if (menu->Popup(this, x, rect.top - 1)) m_menu = std::move(menu);
  } catch (const EMyError& error) {
    // The menu's skin package cannot be read (missing or damaged): this
    // menu is refused with the interface error, each time it is asked for,
    // and the rest of the program goes on.
    WriteTrace(0, "The task menu cannot be made: %s\n", error.what());
    m_host.ShowError(IDS_TASK_MENU_SKIN_ERROR);
  }
}

BOOL CTaskArea::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT command = LOWORD(wParam);
  switch (command) {
    case ID_TASK_PRINT:
    case ID_TASK_EMAIL: m_host.StartTask(ProjectTypeOfCommand(command)); return TRUE;
    case ID_TASK_PHOTO_SHARING:
      if (m_host.FindMessenger()) {
        m_host.StartTask(ProjectTypeOfCommand(command));
      } else {
        m_host.ShowMessage(IDS_INSTALL_MESSENGER);
      }
      return TRUE;
    case ID_TASK_CREATE_MENU: OpenMenu(kTaskGroupCreate); return TRUE;
    case ID_TASK_ADVANCED_MENU: OpenMenu(kTaskGroupAdvanced); return TRUE;
    case ID_TASK_UTILITY_MENU: OpenMenu(kTaskGroupUtility); return TRUE;
    case ID_TASK_SEARCH_MEDIA: m_host.SearchPageMedia(); return TRUE;
    default: break;
  }
  // Tools are told apart by command range, since their table rows carry project type -1: 2160
  // starts a tool, while 2103 falls through to project type 35 and StartTask.
  if (command >= kToolFirstCommand && command <= kToolLastCommand) {
    m_tools.StartTool(command);
    return TRUE;
  }
  if (const int type = ProjectTypeOfCommand(command); type != -1) {
    m_host.StartTask(type);
    return TRUE;
  }
  return CModulePane::OnCommand(wParam, lParam);
}
