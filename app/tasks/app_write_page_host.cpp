/*
 * Passes the write pages' requests on to the application and the task panel's host, and hands out
 * two callbacks that run later: one asks for the image file, the other reports changed disc lists.
 * Both callbacks and the deferred cancel capture this object, so it must outlive whatever still
 * holds them.
 */
#include "app/tasks/app_write_page_host.h"

#include <QTimer>
#include <QWidget>

#include "app/frame/main_frame.h"
#include "app/main_app.h"
#include "app/tasks/main_app_task_panel.h"
#include "burning/manager/output/write_option_ctrl.h"
#include "burning/pages/subpages/sub_page_support.h"
#include "idl/messages.h"
#include "platform/ui/dialogs/standard_dialogs.h"
#include "platform/win/module_path.h"

CBurnManager* CAppWritePageHost::GetBurnManager() { return m_app.GetBurnManager(); }

bool CAppWritePageHost::HasMainFrame() const { return m_panelHost.GetFrame() != nullptr; }

void CAppWritePageHost::PopTaskPage() { m_panelHost.PopTaskPage(); }

void CAppWritePageHost::CancelTask() {
  CMainFrame* frame = m_panelHost.GetFrame();
  if (!frame) return;
  // The write page's own command asked: the pages go once it has
  // returned. The frame's window is the context: a frame gone before the
  // turn drops it.
  QTimer::singleShot(0, frame->GetWidget(), [this] {
    m_panelHost.CloseTaskPages(true);
    m_panelHost.CloseProjectViews();
    m_panelHost.ClearCollection();
    m_panelHost.EndTaskMode();
  });
}

void CAppWritePageHost::PrepareWriteOptions(CWriteOptionCtrl& options) {
  options.SetImageFileChooser([this](const std::string& proposed, const std::string& filter,
                                     const std::string& extension, std::string* chosen) {
    SaveFileNameOptions dialog;
    CMainFrame* frame = m_panelHost.GetFrame();
    dialog.owner = frame ? frame->GetSafeHwnd() : nullptr;
    dialog.initialFolder = std::string(PathFolder(proposed));
    dialog.initialName = std::string(PathFileName(proposed));
    dialog.defaultExtension = extension;
    for (const auto& [description, patterns] : SplitFileFilter(filter)) dialog.filters.push_back({description, patterns});
    std::string path;
    // Cancel and an empty path both give false, and `chosen` is then left as the caller had it.
    if (!ShowSaveFileNameDialog(dialog, path) || path.empty()) return false;
    *chosen = path;
    return true;
  });
}

BurningStatusHooks CAppWritePageHost::GetStatusHooks() {
  BurningStatusHooks hooks;
  hooks.discListsChanged = [this] {
    // The handle is read through the slot when the hook runs, so a panel made after the hook was
    // handed out is still reached and a destroyed one is skipped. Posting lets the hook return
    // before the panel reads the disc.
    if (m_panel && IsWindow(*m_panel)) ::PostMessage(*m_panel, WM_DISC_CHANGED, 0, 0);
  };
  return hooks;
}
