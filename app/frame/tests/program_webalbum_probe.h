#pragma once
// The program driver's web album road, with --probe-web-album FOLDER: the
// pictures and videos of FOLDER/media are dropped on the library; then, for
// each of the three layouts (templates 0 pop-up, 1 slide, 2 frames), the
// web album task starts with those media in its collection, the panel's OK
// opens the web album view, the template is chosen, Output makes the album
// in the documents folder and the launcher is asked to open its entry page
// (recorded, nothing started). It prints "web album media ..." and per
// layout "web album layout ..." lines, "failed: ..." when a step cannot run.

class CMainApp;
class CMainFrame;

// Takes "--probe-web-album FOLDER"; false for any other option.
bool ParseWebAlbumProbeOption(const char* name, const char* value);
// Makes the three albums when the option was given; false when a step
// could not run.
bool RunWebAlbumProbe(CMainApp& app, CMainFrame& frame);
