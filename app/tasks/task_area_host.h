#pragma once
// What the task area and its menus ask of the application: the tasks the
// modules offer, starting a task (the project type stored, task mode on),
// the photo-sharing messenger, the Internet module's media search, message
// boxes, the folders, and how sibling tools are started. The application
// implements it over CMainApp (CMainAppTaskHost); tests give a recording
// fake.
//
// UI thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "app/tasks/sibling_tools.h"
#include "platform/win/types.h"

class ITaskAreaHost {
 public:
  virtual ~ITaskAreaHost() = default;
  // The ids of the tasks whose modules share a bit with the mask, in the
  // order of the task configuration (an id listed twice comes twice).
  virtual std::vector<std::int32_t> QueryTasks(std::int32_t moduleMask) const = 0;
  // Stores the project type in the application and turns task mode on.
  virtual void StartTask(int projectType) = 0;
  // Whether the outside photo-sharing messenger is installed.
  virtual bool FindMessenger() { return false; }
  // The Internet module's browser searches the page it shows for media.
  virtual void SearchPageMedia() {}
  // An information message box of the string.
  virtual void ShowMessage(UINT textId);
  // An error message box of the string.
  virtual void ShowError(UINT textId);
  // The folder of the skin pictures and the program folder.
  virtual std::string GetUIFolder() const = 0;
  virtual std::string GetProgramFolder() const = 0;
  // How sibling tools run (empty: the desktop's process starter).
  virtual CSiblingTools::Launcher GetToolLauncher() { return {}; }
  // The window the keyboard focus returns to when a task menu closes.
  virtual HWND GetMainWindow() const { return nullptr; }
};
