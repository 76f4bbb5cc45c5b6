#pragma once
// The program driver's browsing steps, as a user takes them, switched on by
// --probe-browse 1:
// - the library tree's date view (the Browse button's view menu, Calendar,
//   List): the day groups it shows with their counts, a click on the fifth
//   day and the names the media pane then shows; then the folder view (the
//   menu's Folder entry) and the pane's names again;
// - on the picture page: Next until it has been pressed five times, each
//   step checked against the pane's order and the picture shown; Rotate
//   Right on the shown picture, checked on the file, the library record,
//   its thumbnail and the view;
// - on the video page: play until 5 s, then the page's Snapshot with its
//   dialog answered (OK, original size): the file written and its record.
// Prints one line per step ("browse ...", "next picture five ...",
// "rotate picture ...", "video snapshot ..."); "failed: ..." when a step
// cannot run.

class CMainApp;
class CMainFrame;
class CMediaPane;
class CPreviewPictureWnd;
class CPreviewVideoWnd;

// Whether the steps run (the page steps below do nothing otherwise).
void EnableBrowseProbe(bool enabled);
bool IsBrowseProbeEnabled();

// The date view and the folder view of the Photo module's tree; false when
// a step could not run.
bool ProbeBrowseByDate(CMainApp& app, CMainFrame& frame);
// Next pressed again until five presses in all from the strip index
// `first` (the page has had one press).
void ProbePictureNextFive(CMainApp& app, CMediaPane& pane, CPreviewPictureWnd& page, int first);
// Rotate Right on the picture the page shows.
void ProbePictureRotate(CMainApp& app, CPreviewPictureWnd& page);
// Play to 5 s and take a snapshot from the video page.
void ProbeVideoSnapshot(CMainApp& app, CPreviewVideoWnd& page);
