#pragma once
// The program driver's road through the write pages: the data disc, audio
// CD and MP3 disc tasks started from the task area, their files dropped on
// the project's views, the task panel's OK opening the kind's write page,
// and Burn writing the disc to the image recorder (the image file dialog
// answered with a file of `folder`) until the burning status dialog shows
// "Finished". The volume label and the ISO 9660-only choice are set on the
// data page's File System tab, a specified date on its Date tab. Cancel on
// the write page ends the task.
// Prints "write road ..." lines naming the images and the sources, which
// the program test reads back outside the program; "failed: ..." when a
// step cannot run.

#include <string>

class CMainApp;
class CMainFrame;

bool ProbeWriteRoad(CMainApp& app, CMainFrame& frame, const std::string& folder);
