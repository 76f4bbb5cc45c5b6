#pragma once
// Steps shared by the whole-program probes of the disc tasks whose content
// is a disc document (MPV, HighMAT): their media made, the task started and
// its burn manager window found, pictures appended through the collection,
// files dropped on a view, and the task cancelled with the module the probe
// found shown again.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/win/types.h"

class CMainApp;
class CMainFrame;
class CBurnManagerWnd;
class CWindow;

namespace disc_task_steps {

// The task panel's commands of the audio CD, MP3 disc and data disc tasks.
inline constexpr UINT kAudioCdTaskCommand = 2101;
inline constexpr UINT kMp3TaskCommand = 2102;
inline constexpr UINT kDataTaskCommand = 2109;

// A 3 s MP3 tone `song.mp3` and two small JPEG-headed pictures in
// `folder`; false (with a "failed:" line naming `probe`) when ffmpeg fails.
bool MakeMedia(const std::filesystem::path& folder, const char* probe, std::string* song,
               std::vector<std::string>* pictures);

// Sends the task's command and waits for its burn manager window showing
// UI project `code` over a project of `kind`; null when none shows.
CBurnManagerWnd* StartTask(CMainFrame& frame, UINT command, int code, int kind);

// The pictures appended to the collection's first list; how many it took.
int AppendPictures(CMainApp& app, const std::vector<std::string>& pictures);

// `paths` dropped on `view` as a file drag; the answer of the drag-over.
DWORD DropFiles(CWindow* view, const std::vector<std::string>& paths);

// The data task's file list shows the project root; `file` is dropped
// twice on the root's first folder row, whose folder already holds a file
// of that name: the file-exists dialog is answered No, then Yes. Prints
// "data task drop again ..." with the dialogs shown, the name the first
// one showed, and whether the folder still holds one file of that name
// (kept after No, replaced after Yes); false when no folder row holds it.
bool DropExistingFile(CBurnManagerWnd& wnd, const std::string& file);

// The task cancelled from its panel, then the module `moduleBefore` shown
// again; the project type after the cancel.
int CancelTask(CMainApp& app, CMainFrame& frame, int moduleBefore);

}  // namespace disc_task_steps
