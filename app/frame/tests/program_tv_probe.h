#pragma once
// The program driver's walk through the TV tuner window on the simulated
// tuner CORVALA_EXTRA_TUNERS names: "My TV" lists it, its first open
// scans and names the stations, the picture shows the station's bars, the
// channel buttons step through the stations, and leaving the Capture module
// stops the preview that coming back resumes. Each step is printed.

class CMainApp;
class CMainFrame;

// False on a failure (printed).
bool ProbeTvWindow(CMainApp& app, CMainFrame& frame);
