#pragma once
// The program driver's run of the bootable CD task: its start shows the
// bootable disc dialog (the modal driver answers it) with the main frame's
// disc-change listener pointed at it; OK keeps the boot settings in the
// project; a second start cancelled in the dialog leaves task mode.
// The task allows the Data module only: the module buttons it disabled
// come back with their faces when it ends.
// Prints "bootable ..." lines; "failed: ..." when a step cannot run.

class CMainApp;
class CMainFrame;

bool ProbeBootableTask(CMainApp& app, CMainFrame& frame);
