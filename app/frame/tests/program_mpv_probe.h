#pragma once
// The program driver's run of the MPV disc task: its start shows the
// category tree of an MPV project whose document has its manifest writer;
// two pictures appended to the collection's list (which adds them to
// the document), an MP3 dragged from
// the library onto the music view and a text file dropped from the file
// manager onto the data view each show in their category's view.
// Prints "mpv ..." lines; "failed: ..." when a step cannot run.

class CMainApp;
class CMainFrame;

bool ProbeMpvTask(CMainApp& app, CMainFrame& frame);
