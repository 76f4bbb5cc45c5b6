#pragma once
// The program driver's walk through the Capture module as a new user meets
// it on a machine without capture devices or CD drives: the camera
// categories say that no device was found, "My DVD" plays a DVD-Video
// folder chosen with "Select source" (its menu painted and worked with the
// mouse, the page's Play and Pause, moving pictures), and "My Audio CD"
// then shows the audio CD window in place of the DVD page, saying why it
// lists nothing or listing the disc of a drive.

#include <string>

class CMainApp;
class CMainFrame;

// `dvdFolder` "-": "My DVD" plays its first drive's disc when it lists one
// (the drives printed) in place of a chosen folder. A folder of the test disc
// made as users make one (StamplessStartDvdDisc: its menu's buttons and
// painted frame numbers are known): two pictures of the page (the DVD
// picture as the window shows it, at 720 x 576) are written into the
// temporary folder, their paths printed, for the test to compare with the
// disc's frames. With `anyDisc` (the program's own disc folders) only what
// every disc shows is checked: its menu painted, Return on the picture
// playing a title, moving pictures. False on a failure (printed).
bool ProbeCaptureModule(CMainApp& app, CMainFrame& frame, const std::string& dvdFolder, bool anyDisc = false);
