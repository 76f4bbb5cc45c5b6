#pragma once
// CSnapshotDialog: dialog 248 "Snapshot", which asks where the video pages'
// snapshots go and at what size: the folder (1260, with the folder chooser
// behind "..." 1279), "Keep original size" (1261) or "Resize to:" (1262)
// width (1263) x height (1264), and whether the dialog shows before each
// snapshot (1361). OK takes keep size or a size within 1..3999 x 1..2999
// (else string 24413), refuses a folder on an optical drive (24417) and
// makes a missing folder (one that cannot be made is refused with 24399);
// a refusal leaves the dialog open.
//
// The seam for the video pages: TakeVideoSnapshot runs a whole snapshot of
// a frame the page grabbed (the dialog when the settings ask for it, the
// file written and added to the library, a failure told), and
// ShowSnapshotDialog shows the dialog alone.
//
// UI thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/dialogs/dialog.h"
#include "viewers/video/snapshot_entries.h"
#include "viewers/video/snapshot_file.h"
#include "viewers/video/snapshot_request.h"

class CBaseImage;
class CEdit;
class IViewerHost;

inline constexpr UINT kSnapshotDialogId = 248;
inline constexpr UINT kSnapshotFolderEdit = 1260;
inline constexpr UINT kSnapshotKeepSize = 1261;
inline constexpr UINT kSnapshotResize = 1262;
inline constexpr UINT kSnapshotWidthEdit = 1263;
inline constexpr UINT kSnapshotHeightEdit = 1264;
inline constexpr UINT kSnapshotBrowse = 1279;
inline constexpr UINT kSnapshotShowDialog = 1361;
// "Open a folder.": the folder chooser's title.
inline constexpr UINT kSnapshotFolderTitleText = 12433;

// The snapshot settings of the application (group Path: CapturePicPath and
// ShowSnapUI) as the dialog reads and, on OK, changes them.
struct CSnapshotSettings {
  std::string folder;
  bool showDialog = true;
};

// Where the settings live; the application saves them.
class ISnapshotSettingsStore {
 public:
  virtual ~ISnapshotSettingsStore() = default;
  virtual CSnapshotSettings ReadSnapshotSettings() = 0;
  virtual void WriteSnapshotSettings(const CSnapshotSettings& settings) = 0;
};


// The folder chooser: owner, title, start folder; true with the folder
// when the user accepted.
using SnapshotFolderChooser =
    std::function<bool(HWND owner, const std::string& title, const std::string& start, std::string& folder)>;

// The drive kind of a path from the drive model of the mounted file
// systems (DRIVE_CDROM 5 for an optical drive).
unsigned SystemSnapshotDriveType(std::string_view path);

class CSnapshotDialog : public CDialogBase {
 public:
  explicit CSnapshotDialog(const CSnapshotSettings& settings);
  ~CSnapshotDialog() override;

  // Tests put their own folder chooser and drive kinds in.
  void SetFolderChooser(SnapshotFolderChooser chooser) { m_chooser = std::move(chooser); }
  void SetDriveType(SnapshotDriveType driveType) { m_driveType = std::move(driveType); }

  // After OK: the settings with the folder and the check of 1361, and the
  // size asked.
  const CSnapshotSettings& GetSettings() const { return m_settings; }
  const CSnapshotRequest& GetRequest() const { return m_request; }

  CEdit* GetEdit(UINT id) const;
  CButton* GetButton(UINT id) const;

  // "...": the folder chooser, starting at the folder of 1260.
  void Browse();

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  void EnableSize(bool enabled);
  void Tell(const std::string& text);

  CSnapshotSettings m_settings;
  CSnapshotRequest m_request;
  SnapshotFolderChooser m_chooser;
  SnapshotDriveType m_driveType;
};

// Shows dialog 248 modally over `parent`. On OK `settings` takes the
// folder and the show-dialog choice and `request` the size; false on
// Cancel (both left as they were). The chooser and drive kinds default to
// the system's.
bool ShowSnapshotDialog(CWindow* parent, CSnapshotSettings& settings, CSnapshotRequest* request,
                        SnapshotFolderChooser chooser = {}, SnapshotDriveType driveType = {});

// A video page's snapshot of a grabbed frame: when the settings say so the
// dialog asks first (Cancel ends here; OK's settings are written back to
// the store); then the JPEG is written into the folder under the clock's
// UTC name and added to the library, the tree refreshed. A file that
// cannot be written is told (24397) and nothing is added. The path
// written, "" when none.
struct CVideoSnapshotOptions {
  SnapshotClock clock;                 // empty: the system clock
  SnapshotFolderChooser chooser;       // empty: the system's folder chooser
  SnapshotDriveType driveType;         // empty: the drive model
};
// The program's snapshot asker over the settings: the dialog first when
// they ask for it (Cancel: false; OK's folder and choice written back to
// the store), then the folder and the size in `request` (keep size
// without the dialog).
bool AskSnapshotWithSettings(CWindow* parent, ISnapshotSettingsStore& store, CSnapshotRequest* request,
                             SnapshotFolderChooser chooser = {}, SnapshotDriveType driveType = {});

std::string TakeVideoSnapshot(CWindow* parent, IViewerHost& host, ISnapshotSettingsStore& store, CBaseImage& frame,
                              const CVideoSnapshotOptions& options = {});

// A text of the string table with its "%d" placeholders replaced by the
// numbers in order.
std::string FormatSnapshotText(UINT id, const std::vector<int>& numbers);
