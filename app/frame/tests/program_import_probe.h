#pragma once
// The program driver's folder import as a user takes it, with
// --probe-import FOLDER: in the Music module, File > Import, the folder's
// parent shown in the dialog, the folder selected and Get Media. Prints
// what the library took from below the folder by kind, whether the scan
// progress showed, the library's records of each kind and what the Music
// root shows afterwards ("import ..."); the box naming what could not be
// imported is printed by the driver's answer to message boxes.
// "failed: ..." when a step cannot run.

class CMainApp;
class CMainFrame;

// Takes "--probe-import FOLDER"; false for any other option.
bool ParseImportProbeOption(const char* name, const char* value);
// Imports the folder when the option was given; false when a step could
// not run.
bool RunImportProbe(CMainApp& app, CMainFrame& frame);
