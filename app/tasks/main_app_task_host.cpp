/*
 * Forwards the task area's requests to the application object, which is held by reference and so
 * must outlive this host. A missing task list or main frame gives an empty list or a null handle.
 */
#include "app/tasks/main_app_task_host.h"

#include "app/main_app.h"
#include "app/main_frame_host.h"
#include "app/task_config.h"
#include "export/sharing/photo_share.h"

std::vector<std::int32_t> CMainAppTaskHost::QueryTasks(std::int32_t moduleMask) const {
  const TaskList* tasks = m_app.GetTaskList();
  return tasks ? tasks->QueryByMainType(moduleMask) : std::vector<std::int32_t>{};
}

void CMainAppTaskHost::StartTask(int projectType) {
  // Stored first, so the project type is already current when task mode turns on.
  m_app.SetCurrentProjectType(projectType);
  m_app.SetTaskMode(true);
}

std::string CMainAppTaskHost::GetUIFolder() const { return m_app.GetUIFolder(); }

std::string CMainAppTaskHost::GetProgramFolder() const { return m_app.GetModuleFilePath({}); }

HWND CMainAppTaskHost::GetMainWindow() const {
  const IMainFrame* frame = m_app.GetMainFrame();
  return frame ? frame->GetHwnd() : nullptr;
}

bool CMainAppTaskHost::FindMessenger() { return CPhotoShare::HasMessenger(); }
