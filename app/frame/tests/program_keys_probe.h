#pragma once
// The program driver's walk of the thumbnail view's keys, switched on by
// --probe-keys cancel|delete, with input as the window system delivers it
// (mouse and key events handed to the main window's QWindow, which Qt
// routes to the widget under the mouse and to the focus widget):
// - a click on the Photo module's tree node (the tree takes the keyboard),
//   then a click on a thumbnail: the view holds the keyboard focus and is
//   the focus ring's current page;
// - Right: the next item is selected, the tree's selection stays;
// - Ctrl+R: the picture file turns clockwise and its record follows; Ctrl+L
//   turns it back;
// - Left: the clicked item again;
// - Delete: the delete dialog asks; "cancel" keeps the media, "delete"
//   answers with the file deleted too (the library and the folder lose it).
// Prints one line per step ("keys ..."); "failed: ..." when a step cannot
// run.

#include <string>

class CMainApp;
class CMainFrame;

// `deleteAnswer` is "cancel" or "delete". Returns false when a step could
// not run.
bool ProbeThumbnailKeys(CMainApp& app, CMainFrame& frame, const std::string& deleteAnswer);
