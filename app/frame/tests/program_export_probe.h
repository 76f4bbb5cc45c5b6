#pragma once
// The program driver's road through the export tasks: two pictures, a song
// and a document added to the library and gathered in the export window
// (each on its tab), backed up by the Export dialog to a folder with the
// pictures resized to 800 x 600 and again to an .iso image through the
// burning engine's image recorder; the pictures then mailed at the medium
// size (the mail program is whatever `xdg-email` PATH finds) and shared
// with the photo-sharing messenger named by CORVALA_EXPORT_ROAD_MESSENGER.
// Prints "export road ..." lines with what each step gave, which the
// program test reads back outside the program; "failed: ..." when a step
// cannot run.

#include <string>

class CMainApp;
class CMainFrame;

bool ProbeExportRoad(CMainApp& app, CMainFrame& frame, const std::string& folder);
