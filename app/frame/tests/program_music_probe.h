#pragma once
// The program driver's walk through the Music module as a user takes it,
// with --probe-music-road FILE (a piece of 8 s or more the library holds):
// - a text search in the Photo module, its result shown ("music road photo
//   search ..."), then the Music module, whose root shows every music record
//   ("music road root ...");
// - the music cells' pictures once every large thumbnail has come: how much
//   of each matches the music picture and the grey missing-file picture, and
//   the colour in its middle ("music road cell NAME ...");
// - the piece played from its cell in the music bar over a wide pane,
//   paused after 2 s, and the seek slider's filled part measured on the
//   bar's pixels along the track the user sees ("music road seek ..."; the
//   bar plays through the sound server: without one (no PULSE_SERVER) the
//   piece is not played and the look is left out).
// Prints one line per look; "failed: ..." when a step cannot run.

class CMainApp;
class CMainFrame;

// Takes "--probe-music-road FILE"; false for any other option.
bool ParseMusicRoadProbeOption(const char* name, const char* value);
// Walks the road when the option was given; false when a step could not
// run.
bool RunMusicRoadProbe(CMainApp& app, CMainFrame& frame);
