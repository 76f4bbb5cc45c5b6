#pragma once
// What tells the nine write pages apart: one row per disc project kind
// (WritePageKind) with its skin section, title, command ids, tabs and the
// differences in behaviour, and the operations the page calls on each of
// its sub-pages (WriteSubPageOps). The rows live in write_pages.cpp with
// the nine page classes.

#include <memory>

class CBurnProject;
class CGraphWnd;

enum class WriteTab { kGeneral, kDate, kFileSystem, kFileInfo, kAudioInfo, kSlideShow };

// The tab button of a tab ("General", "Date", ...) and its caption id.
const char* WriteTabButton(WriteTab tab);
unsigned WriteTabCaption(WriteTab tab);

// What the write page does with a sub-page; a null operation is not
// called. Date and FileSystem tabs are reached through their controllers.
struct WriteSubPageOps {
  // Makes the sub-page over the project (null: none).
  std::unique_ptr<CGraphWnd> (*make)(CBurnProject& project) = nullptr;
  // General: the summary recomputed and repainted.
  void (*updateSummary)(CGraphWnd&) = nullptr;
  // Before PrepareWrite (General of MPV, AudioInfo, FileInfo, SlideShow).
  void (*save)(CGraphWnd&) = nullptr;
  // FileInfo: the list of files read again from the project.
  void (*reload)(CGraphWnd&) = nullptr;
  // AudioInfo: CD-Text on (1, the remembered choice) or off (0).
  void (*enableCdText)(CGraphWnd&, int) = nullptr;
};

struct WriteTabSpec {
  WriteTab tab = WriteTab::kGeneral;
  int id = 0;
  WriteSubPageOps ops;
};

// The steps of Burn before PrepareWrite, in the page's order.
enum class WriteBurnStep { kSaveDate, kSaveFileSystem, kApplyRecorder, kSaveAudio, kSaveFileInfo, kSaveGeneral, kSaveSlideShow };

struct WritePageKind {
  int projectType = 0;
  int projectKind = 0;
  const char* section = "";
  unsigned title = 0;
  // Command ids.
  int write = 0, simulation = 0, addCopy = 0, minusCopy = 0, finalize = 0, del = 0, back = 0, output = 0, cancel = 0;
  int methodCombo = 0, speedCombo = 0, recorderCombo = 0, typeCombo = 0, copies = 0;
  WriteTabSpec tabs[4];
  int tabCount = 0;
  // The recorder and disc type combos and the space bar keep their
  // distance to Output (MPV: measured at "Rect_DeviceCombo", audio CD at
  // "Rect_TypeCombo"); null: they follow the height change.
  const char* comboOffsetRect = nullptr;
  // Finalize toggles its own button (the burn follows the button).
  bool ownFinalize = false;
  // Delete starts disabled (no selection yet).
  bool deleteStartsDisabled = false;
  // Track-At-Once turns CD-Text off and disables the AudioInfo tab.
  bool cdTextFollowsMethod = false;
  // A disc type change refills the speeds.
  bool typeRefillsSpeeds = false;
  // Delete and removals reload the FileInfo list.
  bool removalReloadsFileList = false;
  WriteBurnStep steps[6] = {};
  int stepCount = 0;
};

// The row of a project type (33, 34, 35, 37, 193-197); null for others.
const WritePageKind* FindWritePageKind(int projectType);
