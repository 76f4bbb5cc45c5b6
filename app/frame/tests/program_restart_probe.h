#pragma once
// The program driver's look at what a new start kept of the runs before:
// the library's records (each file once), the tag-icon setting that the
// thumbnail view's menu turned on, the People tags attached to pictures
// (the tag walk of program_tag_probe.h) with their icons drawn on the
// tagged thumbnails, and the tags in the tag tree.
// Prints one line per look ("restart ..."); "failed: ..." when a look
// cannot run.

class CMainApp;
class CMainFrame;

// Returns false when a look could not run.
bool ProbeRestart(CMainApp& app, CMainFrame& frame);
