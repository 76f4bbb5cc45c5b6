#pragma once
// CTaskArea: the strip of task buttons in the main window (the group
// "TaskArea" of the main frame's package). For the current module it shows
// one button per run of a task group that the task configuration gives the
// module: Print, E-mail and photo sharing start their task at once, Search
// Media asks the Internet module's browser to search its page, Create,
// Advanced and Utility open a task menu (CTaskMenu) whose items start the
// group's tasks or, in the Utility menu, the sibling tools installed on
// the machine. Starting a task stores the project type and turns task
// mode on through the host.
//
// Buttons, in one row along the strip: x = 10 + 105 per button already
// placed, y = 1; Utility at the client width - 105 (anchored to the right
// edge); Utility and Search Media are pulled left to end one pixel inside
// "TaskArea" when it is narrower. Captions at (-1, 38)
// in red 70, green 84, blue 147, the shared bold caption font; each
// button's background is the crop of the "TaskArea" picture under it.
//
// UI thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "app/frame/module_pane.h"
#include "app/tasks/sibling_tools.h"

class CTaskMenu;
class CTransparentGraphButton;
class ITaskAreaHost;

inline constexpr char kTaskAreaGroup[] = "TaskArea";

class CTaskArea : public CModulePane {
 public:
  // Over the main window's loaded package (not owned).
  CTaskArea(CWuiPackage* package, ITaskAreaHost& host);
  ~CTaskArea() override;

  // The module changed: the buttons of the module's tasks.
  void BuildTaskButtons(int moduleMask) override { BuildButtons(moduleMask); }
  void BuildButtons(std::int32_t moduleMask);
  // Enables the Search Media button (the Internet module's browser, when
  // it navigates).
  void EnableSubControl(bool enable);
  void EnableUtilityButton(bool enable);
  void RegisterFocus() override;

  // Opens the menu of a group (Create, Advanced, Utility) above its button;
  // nothing without the button.
  void OpenMenu(int group);

  std::int32_t GetModuleMask() const { return m_moduleMask; }
  const std::vector<std::unique_ptr<CTransparentGraphButton>>& GetButtons() const { return m_buttons; }
  CTransparentGraphButton* GetSearchMediaButton() const { return m_searchButton; }
  CTransparentGraphButton* GetUtilityButton() const { return m_utilityButton; }
  // The button of a command, null when none.
  CTransparentGraphButton* FindButton(unsigned command) const;
  // The menu opened last (null when none was opened, or it closed and a
  // later one replaced it).
  CTaskMenu* GetMenu() const { return m_menu.get(); }
  const CSiblingTools& GetSiblingTools() const { return m_tools; }

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  void OnDestroy() override;
  void OnSize(UINT type, int cx, int cy) override;
  BOOL OnEraseBkgnd(CDC& dc) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  void AddGroupButton(int group, int x);
  void DestroyButtons();

  ITaskAreaHost& m_host;
  CSiblingTools m_tools;
  std::vector<std::unique_ptr<CTransparentGraphButton>> m_buttons;
  int m_createWidth = 0;
  int m_createHeight = 0;
  std::int32_t m_moduleMask = 0;
  CTransparentGraphButton* m_searchButton = nullptr;
  CTransparentGraphButton* m_utilityButton = nullptr;
  std::unique_ptr<CTaskMenu> m_menu;
};
