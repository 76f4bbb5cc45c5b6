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

// The first look of a start, before anything has shown the tag tree: in
// each thumbnail layout of the Photo module's pane, with the tag-icon
// setting the runs before left, every tagged picture the pane lists bears
// its People tag's icon once scrolled into view ("start tag icons ...").
// With turnOn, "Show All Tag Icons" is then chosen from the view's menu
// when the setting is off.
bool ProbeStartTagIcons(CMainApp& app, CMainFrame& frame, bool turnOn);
