#pragma once
// The program driver's message board, with --message-board FOLDER: before
// start-up the board is switched on (PROMOTION_SERVICE, the panel shown)
// and a message service is registered that gives the pages of FOLDER as
// file:/// messages: news "news1.htm" and "news2.htm", solution
// "solution.htm", feature "feature.htm". Once the frame is ready it prints
// what the store holds ("message board store ..."), opens Tool > Option...
// and prints what the panel shows: the first news, ">" to the second, the
// feature view; then the Solution Center page; then Cancel ("message
// board ..." lines, "failed: ..." when a step cannot run).

class CMainApp;
class CMainFrame;

// Takes "--message-board FOLDER"; false for any other option.
bool ParseMessageBoardProbeOption(const char* name, const char* value);
// Looks at the board when the option was given; false when a step could
// not run.
bool RunMessageBoardProbe(CMainApp& app, CMainFrame& frame);
