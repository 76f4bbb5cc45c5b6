#pragma once
// The program driver's movie-to-disc steps of the DVD video task: the
// collection filled as a user fills it (pictures from the Photo module, a
// video from the Video module), music imported in the editor's music tab,
// and the reopened project written through the output step to the disc
// image writer with a menu.

#include <string>

class CMainApp;
class CMainFrame;
class CCollectionCommonWnd;

// In task mode before the editor opens: pictures of the Photo module's
// pane added one by one until the collection holds three, the video file
// `video` added from the Video module's pane, then pictures again until
// six; the editor opened with the panel's OK, `music` imported through its
// music tab (the open dialog answered) and the editor left with Back (the
// collection shows again). Prints "dvd story collection ..." and "dvd story
// music ..."; false on a failure.
bool FillDvdStoryCollection(CMainApp& app, CMainFrame& frame, CCollectionCommonWnd& container,
                            const std::string& video, const std::string& music);

// In task mode: the collection's Load Project opens `projectFile` (the
// dialogs answered); the panel's OK opens the editor; the project's clips,
// length and chapter starts are printed ("dvd story project ..."); Next
// opens the output step, whose disc image recorder writes the movie with a
// menu under the volume label "Story Disc"; the page's Back and the
// editor's Back return to the collection, which keeps the project. Prints
// "dvd story disc ..." with the folder and the image written; false on a
// failure.
bool WriteDvdStoryDisc(CMainApp& app, CMainFrame& frame, CCollectionCommonWnd& container,
                       const std::string& projectFile);
