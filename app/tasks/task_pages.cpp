/*
 * Maps a project type to what OK does and to its task's name, and builds a page showing that name.
 * CreateTaskPage asks GetTaskOkAction first, so a type that ends its task gets no page. For the
 * others the constructor looks the name up once and OnPaint draws the stored title.
 */
#include "app/tasks/task_pages.h"

#include <memory>

#include "app/tasks/task_fonts.h"
#include "imaging/model/image_buffer.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/font.h"
#include "resources/strings/string_table.h"

namespace {

const GraphControlRow kPageControls[] = {
    {"TaskPage", 3},
    {"Rect_Title", 4},
    {},
};

struct TaskName {
  int type;
  unsigned text;
};

constexpr TaskName kNames[] = {
    {33, 12758},  {34, 12757},  {35, 12756},  {36, 12750},  {37, 12751},  {64, 12071},  {160, 15017}, {193, 12083},
    {194, 12084}, {195, 12085}, {196, 12086}, {197, 12087}, {198, 12073}, {199, 12074}, {224, 12072},
};

constexpr COLORREF kTitleColour = RGB(70, 84, 147);

}  // namespace

// Types not listed, such as 199, 224 or -1, fall to the default and end the task.
TaskOkAction GetTaskOkAction(int projectType) {
  switch (projectType) {
    case 33:
    case 34:
    case 35:
    case 36:
    case 37:
    case 193:
    case 194:
    case 195:
    case 196:
    case 197:
    case 198: return TaskOkAction::kPushPage;
    case 64: return TaskOkAction::kPrint;
    default: return TaskOkAction::kEndTask;
  }
}

unsigned GetTaskNameId(int projectType) {
  for (const TaskName& name : kNames) {
    if (name.type == projectType) return name.text;
  }
  return 0;
}

CTaskPlaceholderPage::CTaskPlaceholderPage(int projectType)
    : CGraphWnd(kTaskPageSection, kPageControls), m_type(projectType) {
  // An id of 0 means no name, and the title stays empty.
  if (const unsigned id = GetTaskNameId(projectType)) m_title = LoadResString(id);
}

CTaskPlaceholderPage::CTaskPlaceholderPage(std::string title)
    : CGraphWnd(kTaskPageSection, kPageControls), m_type(-1), m_title(std::move(title)) {}

CTaskPlaceholderPage::~CTaskPlaceholderPage() { DestroyWindow(); }

void CTaskPlaceholderPage::OnPaint(CDC& dc) {
  RECT client{};
  GetClientRect(&client);
  dc.FillSolidRect(client, RGB(0xF4, 0xF6, 0xF8));
  // Must follow the fill, which would otherwise cover what the base class draws.
  CGraphWnd::OnPaint(dc);
  RECT title{};
  if (!GetLayout().FindRect("Rect_Title", &title)) return;
  // The right margin mirrors the left: with left at 20 and a client 400 wide, the title ends at
  // 380.
  title.right = client.right - title.left;
  std::unique_ptr<CFont> font = CFont::CreateFontIndirect(TaskCaptionFont());
  CFont* previous = font ? dc.SelectObject(font.get()) : nullptr;
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(kTitleColour);
  dc.DrawText(m_title, &title, DT_SINGLELINE | DT_VCENTER);
  // The previous font goes back before the new one is deleted at scope end.
  if (font) dc.SelectObject(previous);
}

std::unique_ptr<CTaskPlaceholderPage> CreateTaskPage(int projectType) {
  if (GetTaskOkAction(projectType) == TaskOkAction::kEndTask) return nullptr;
  return std::make_unique<CTaskPlaceholderPage>(projectType);
}
