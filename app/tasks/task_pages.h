#pragma once
// What the OK of the common task panel opens for a project type: the write
// page of a disc task, the storyboard editor, the print window, the web
// page view. The print window and the write pages are the panel's own
// (common_area.cpp, when its host gives their hosts); a page that does not
// exist yet, or whose host is not given, is a placeholder page (section
// "TaskPage") that names its task. Export and e-mail end the task; the photo-sharing messenger is
// never found.
//
// UI thread only.

#include <memory>
#include <string>

#include "skin/pages/graph_wnd.h"

inline constexpr char kTaskPageSection[] = "TaskPage";

// What OK does for a project type.
enum class TaskOkAction { kPushPage, kPrint, kEndTask };
TaskOkAction GetTaskOkAction(int projectType);

class CTaskPlaceholderPage : public CGraphWnd {
 public:
  explicit CTaskPlaceholderPage(int projectType);
  // A page that stands in for a viewer or editor not built yet, titled
  // with what it would show (project type -1).
  explicit CTaskPlaceholderPage(std::string title);
  ~CTaskPlaceholderPage() override;

  int GetProjectType() const { return m_type; }
  // The task's name drawn in "Rect_Title".
  const std::string& GetTitle() const { return m_title; }

 protected:
  void OnPaint(CDC& dc) override;

 private:
  int m_type;
  std::string m_title;
};

// The page OK opens for the project type; null for types that open none.
std::unique_ptr<CTaskPlaceholderPage> CreateTaskPage(int projectType);
// The string of a task's name; 0 for a type without one.
unsigned GetTaskNameId(int projectType);
