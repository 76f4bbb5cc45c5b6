#pragma once
// The program's DVD page: installs the DVD window's maker and the DVD
// category for the Capture module over the application's settings (the
// snapshot folder, ShowSnapUI, the preferred languages, the sound
// environment), its media library (snapshots are added), the main window
// (messages, the dialogs' parent, the full-screen loop's owner) and the
// viewers' host (full screen with the DVD bar).

#include <functional>

class CMainApp;
class IViewerHost;

void InstallProgramDvdWindow(CMainApp& app, std::function<IViewerHost*()> viewerHost);
