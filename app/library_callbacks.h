#pragma once
// The media library's questions to the application: the texts it shows or
// stores (built-in field captions, unit and format words, the default
// fields of a new library), the progress windows of its long jobs and its
// scan reports. The library has no user interface and no string table of
// its own; InstallLibraryCallbacks hands it these answers before it opens.
//
// The progress windows and the scan report's receiver belong to the window
// side of the program: it installs them with SetLibraryUiHost. Without a
// host (tests, or before the main window exists) no window is shown and
// every job goes on.
//
// All of this runs on the UI thread.

#include <functional>
#include <memory>
#include <string>

#include "platform/win/types.h"

class CBaseImage;
class CMediaLibrary;
class CTagTable;

// String ids of the progress windows' captions.
inline constexpr UINT IDS_LIBRARY_COPYING = 11005;
inline constexpr UINT IDS_LIBRARY_DELETE_MEDIA = 11006;
// "Video scene detecting"
inline constexpr UINT IDS_SCENE_DETECTING = 12560;

// Kinds of JobProgressCallback.
enum LibraryJobStep : int {
  kJobStart = 0,   // a new job window (an old one is replaced)
  kJobUpdate = 1,  // a new position
  kJobEnd = 2,     // a last position, then the window goes
  kJobRedraw = 4,  // the caption is drawn again
};

// A progress window as the callbacks use it.
class ILibraryProgressWindow {
 public:
  virtual ~ILibraryProgressWindow() = default;
  // FALSE once the user has cancelled.
  virtual BOOL SetPos(DWORD current, DWORD total) = 0;
  // Draws the bar and its caption again.
  virtual void Redraw() = 0;
};

enum class LibraryProgressKind {
  Copying,  // captioned IDS_LIBRARY_COPYING
  Job,      // captioned IDS_LIBRARY_DELETE_MEDIA
  SceneDetecting,  // captioned IDS_SCENE_DETECTING
};

struct CLibraryUiHost {
  // Makes a progress window of the kind owned by the window; null when none
  // can be shown.
  std::function<std::unique_ptr<ILibraryProgressWindow>(LibraryProgressKind, HWND owner)> makeProgressWindow;
  // The main window (owner of the progress windows); null when there is none.
  std::function<HWND()> mainWindow;
  // Hands a scan report to the left tree pane's scan window; false when the
  // main window, its module container or the pane does not exist.
  std::function<bool(int, int, int, CBaseImage*, const std::string&, int)> scanReport;
};

// Installs the window side (an empty host removes it); open progress windows
// are closed first.
void SetLibraryUiHost(CLibraryUiHost host);

// ---- text callbacks -----------------------------------------------------------
// Built-in field ids 256-270 give their captions; any other id leaves the
// text as it was.
void FieldCaptionCallback(int fieldId, std::string& text);
// 263 "Duration", 264 "Resolution"; any other id leaves the text as it was.
void UnitTextCallback(int fieldId, std::string& text);
// The sample format ("%dHZ,%dBits"), "Mono", "Stereo", "No Audio", "Audio".
void AudioFormatTextsCallback(std::string& format, std::string& mono, std::string& stereo, std::string& none,
                              std::string& audio);
// "Years", "Years Old", "Months", "Days".
void AgeTextsCallback(std::string& years, std::string& yearsOld, std::string& months, std::string& days);
// "Landscape", "Portrait".
void OrientationTextsCallback(std::string& landscape, std::string& portrait);
// The picture of a default field or value: its colour picture and alpha
// ("TagBitmap<colour id>.pn" of the skin folder, whose PNG carries the
// pair's alpha); null when the skin has none.
std::unique_ptr<CBaseImage> LoadFieldPicture(int colorId, int alphaId);
// Fills a new tag table with the default fields and their values, named
// from the string table, with their pictures; 1.
int DefaultFieldsCallback(CTagTable& table);

// ---- progress and scan callbacks ----------------------------------------------
// (-1, -1) opens the copying window, or closes it when it is open; 1. Any
// other pair moves an open window and answers it (0 once the user
// cancelled); without a window 1.
int CopyingProgressCallback(int current, int total);
// See LibraryJobStep. Without a job window an update, end or redraw answers
// 1 (the job goes on); an unknown kind 0.
int JobProgressCallback(int kind, int current, int total);
// Passes the report on to the host; nothing without one.
void ScanReportCallback(int a, int b, int c, CBaseImage* image, const std::string& text, int flag);

// Whether a copying or job window is open.
bool IsCopyingWindowOpen();
bool IsJobWindowOpen();

// Installs the library object's hooks (copying progress as its busy
// callback, job progress, scan report, the tag table's caption and
// default-field hooks) and the process-wide text providers of the field
// texts.
void InstallLibraryCallbacks(CMediaLibrary& library);
