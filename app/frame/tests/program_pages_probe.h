#pragma once
// The walk over every page of the program as the X server shows it: every
// module, and in the Capture module every device page, at the main
// window's default (maximised) size and at the smallest size it allows.
// Each view is grabbed from the screen into FOLDER as
// "<size>-<page>.png" and judged; one line per view:
//
//   pages view SIZE PAGE file FILE black SIDE at X Y cut N [NAMES] covered M [NAMES] buttons B hidden H
//
// SIDE is the side of the largest square of never-painted (pure black)
// pixels in the module container and the task area, video pictures left
// out; "cut" counts the controls of skinned pages that reach past the
// visible part of their page or the window; "covered" the visible skinned
// buttons and bars that another control of their page lies over; B the
// skinned buttons and bars of the shown pages, H those hidden. Then
// "pages walked N".

#include <string>

class CMainApp;
class CMainFrame;

// The option that asks for the walk (--probe-pages FOLDER); true when taken.
bool ParsePagesProbeOption(const char* name, const char* value);
// Whether the walk was asked for.
bool PagesProbeAsked();
// Runs it; false when a view could not be reached.
bool RunPagesProbe(CMainApp& app, CMainFrame& frame);
