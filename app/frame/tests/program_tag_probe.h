#pragma once
// The program driver's walk through the tags of the Photo module, as a user
// takes it: two pictures selected, a new tag added under People and
// attached with the tag strip's Attach button, then the tag's icon on the
// thumbnails (with the tag-icon setting as it was: off for a new user), a
// text search for the tag, a
// double click on it in the tag tree, the tree categorized by People, and
// tag mode entered again with the tag still checked.
// Prints one line per step ("tag ..."); "failed: ..." when a step cannot
// run.

class CBaseImage;
class CMainApp;
class CMainFrame;

// Returns false when a step could not run.
bool ProbeTags(CMainApp& app, CMainFrame& frame);

// Whether the icon lies on the surface with its top-left at (x, y): every
// pixel of it but its key colour, within a small error.
bool TagIconShownAt(CBaseImage& surface, CBaseImage& icon, int x, int y);
