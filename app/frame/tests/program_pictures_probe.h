#pragma once
// The program driver's walk with a photo taken on its side (Exif
// Orientation 6, four flat quadrants as the camera stored them): selected in
// the Photo module's view and opened with Enter, the picture page shows it
// upright (the stored bottom-left quadrant at the top-left, by the view's
// pixels); Edit shows it upright on the editor's canvas; Effects, Negative,
// Apply and OK with the "_fixed" choice write the edited copy, whose Exif
// block (read back with libexif) keeps the camera's date and make and model
// and says Orientation 1 for its upright pixels; Back closes the editor.
// After the first round the library holds the edited copy instead of the
// photo: the walk then takes the copy, which is saved over itself.
// Prints one line per look ("pictures ..."); "failed: ..." when a step
// cannot run.

#include <string>

class CMainApp;
class CMainFrame;

// `path` is the photo's file; false when a step could not run.
bool ProbeTurnedPicture(CMainApp& app, CMainFrame& frame, const std::string& path);
