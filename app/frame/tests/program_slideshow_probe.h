#pragma once
// The program driver's slide show with music, as a user runs it: in the
// Photo module's library view the first of a run of pictures is selected
// and F2 starts the full-screen show; the slide-show bar's Setting opens
// "Slideshow Settings", where the picture time is set so that the pictures
// pass in the show's time and the music files are imported into the music
// list (the open-file dialog answered); OK saves the list (AudioAlbum.cfg)
// and starts the music. The show runs for its time while the driver
// follows the item shown, the music thread and what the window shows; Esc
// leaves full screen. Prints one line per step ("slide show ...");
// "failed: ..." when a step cannot run.
//
//   --slide-show-music FILE      a music file to import (repeatable)
//   --slide-show-pictures N      pictures the show should pass (10)
//   --slide-show-seconds N       how long the show runs (10)

#include <string>
#include <vector>

class CMainApp;
class CMainFrame;

struct SlideShowProbeOptions {
  std::vector<std::string> music;
  int pictures = 10;
  int seconds = 10;
};

// Takes one of the options above into `options`; false for another one.
bool ParseSlideShowProbeOption(const char* name, const char* value, SlideShowProbeOptions* options);

// Runs the show (nothing without music files); false when a step could not
// run.
bool ProbeSlideShowWithMusic(CMainApp& app, CMainFrame& frame, const SlideShowProbeOptions& options);
