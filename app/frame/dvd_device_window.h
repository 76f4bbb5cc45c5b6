#pragma once
// The program's DVD page: installs the DVD window's maker and the DVD
// category for the Capture module over the application's settings (the
// snapshot folder, ShowSnapUI, the preferred languages), its media library
// (snapshots are added) and the main window (messages).

class CMainApp;

void InstallProgramDvdWindow(CMainApp& app);
