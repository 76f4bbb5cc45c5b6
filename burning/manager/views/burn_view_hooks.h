#pragma once
// What the burn views ask of the program around them: clearing the
// library view's selection when a burn list is clicked, whether a drag
// from the library's thumbnail view or media tree is running, and the
// main window the add-progress dialog is made over. The program sets them
// at start-up; unset, a click clears nothing, no library drag runs and the
// dialog has no owner.
//
// UI thread only.

#include <functional>

class CWindow;

struct BurnViewHooks {
  std::function<void()> clearLibrarySelection;
  std::function<bool()> isLibraryDragRunning;
  // The Video module shows the library's scene list (scenes are not files).
  std::function<bool()> isVideoSceneListShown;
  std::function<CWindow*()> mainWindow;
};

BurnViewHooks& GetBurnViewHooks();
