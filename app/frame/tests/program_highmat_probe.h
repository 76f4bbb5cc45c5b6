#pragma once
// The program driver's run of the HighMAT disc task: its start shows the
// category tree of a HighMAT project whose document has its structure
// writer; two pictures appended to the collection's list (which adds them
// to the document) and an MP3 dragged from the library onto the music
// view show in the document and the view. The module the probe found is
// shown again at its end.
// Prints "highmat ..." lines; "failed: ..." when a step cannot run.

class CMainApp;
class CMainFrame;

bool ProbeHighMatTask(CMainApp& app, CMainFrame& frame);
