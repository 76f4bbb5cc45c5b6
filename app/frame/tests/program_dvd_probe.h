#pragma once
// The program driver's DVD steps: a disc image registered as drive "E:" for
// the DVD player control, and the DVD page the "-DVD" start shows.

#include <string>

class CMainApp;
class CMainFrame;

// The control lists "E:" holding the image.
void RegisterDvdImage(const std::string& iso);
// Waits for the DVD page to play the disc's menu (the DVD category's first
// drive selected), plays title 1 chapter 2 by the menu's button, pauses
// through the context menu opened by a right click, plays a typed chapter,
// opens and cancels the configuration dialog, goes full screen and back,
// plays title 1 chapter 2 through the title tree and prints what it saw;
// false on a failure.
bool ProbeDvdPage(CMainApp& app, CMainFrame& frame);
