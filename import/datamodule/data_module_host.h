#pragma once
// What the Data module's trees and file list ask of the program around
// them: the current project type (-1: no project), the main frame's window
// (the clipboard's owner and the shell commands' owner) and the disc
// project's paste (the burn manager's data view, or its MPV view), which
// adds the clipboard's file list to the project.
//
// The program installs its host at start-up; without one there is no
// project and no main frame.
//
// UI thread only.

#include "platform/win/types.h"

inline constexpr int kNoProject = -1;
// Project types whose disc project takes files from the Data module.
inline constexpr int kProjectDataDisc = 37;
inline constexpr int kProjectEnhancedCd = 193;
inline constexpr int kProjectMixedModeCd = 194;
inline constexpr int kProjectMpv = 195;
inline constexpr int kProjectBootableCd = 197;

// The disc project's views that paste.
inline constexpr int kDiscPasteDataView = 0;
inline constexpr int kDiscPasteMpvView = 1;

class IDiscProjectPaste {
 public:
  virtual ~IDiscProjectPaste() = default;
  // Adds the clipboard's CF_HDROP files to the project through the view
  // (nothing while the view is busy).
  virtual void PasteFromClipboard(int view) = 0;
};

class IDataModuleHost {
 public:
  virtual ~IDataModuleHost() = default;
  virtual int GetCurrentProjectType() const = 0;
  virtual HWND GetMainFrameWindow() const = 0;
  // Null when no disc project view exists.
  virtual IDiscProjectPaste* GetDiscProjectPaste() = 0;
};

// The host in use (null: none) and its installation; returns the previous.
IDataModuleHost* GetDataModuleHost();
IDataModuleHost* SetDataModuleHost(IDataModuleHost* host);

// Whether a project type takes files (Add To Project acts), and its view.
bool ProjectTakesFiles(int projectType);
int DiscPasteViewOf(int projectType);
