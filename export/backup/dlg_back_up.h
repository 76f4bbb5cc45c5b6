#pragma once
// CDlgBackUp: the Export dialog (256, "Export"). It backs up the media the
// export window gathered (four lists: videos, pictures, music, documents)
// to a folder, to a disc in a recorder, or to a disc image file.
//
// The dialog offers the recorders the burning engine lists ("X: vendor
// model"); with none, "Folder:" is chosen and the disc controls are
// disabled. The backup name (default "My Media BackUp") makes the target
// folder below the base folder ("<Documents>/Brannock Exports"). Pictures
// of a folder backup may be resized to one of seven sizes; discs and images
// keep them as they are.
//
// OK sets the program's busy flag and stages every file through the
// target, under the progress window ("Back Up"). A folder backup then opens
// the folder and ends; a disc or image backup hands the staged files to the
// disc writer, whose worker ends the run with WM_EXPORT_BURN_DONE (0
// failed, 1 complete, 2 cancelled). Files that could not be copied, resized
// or added do not stop the run; its end names how many were left out.
//
// The disc writer and the dialog go only after the writer's worker ended.
//
// UI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/dialogs/dialog.h"

class CBackupDiscWriter;
class CBackupFolderWriter;
class CBackupNameEdit;
class CBackupTarget;
class CButton;
class CCollectionList;
class CEdit;
class CGraphCombo;
class CMediaLibrary;
class CProgressWindow;

inline constexpr UINT kBackupDialogId = 256;
inline constexpr UINT kBackupDiscRadio = 1266;
inline constexpr UINT kBackupFolderRadio = 1267;
inline constexpr UINT kBackupImageRadio = 1268;
inline constexpr UINT kBackupFolderEdit = 1269;
inline constexpr UINT kBackupDriveCombo = 1270;
inline constexpr UINT kBackupBrowseFolder = 1271;
inline constexpr UINT kBackupImageEdit = 1272;
inline constexpr UINT kBackupBrowseImage = 1273;
inline constexpr UINT kBackupNameEditId = 1274;
inline constexpr UINT kBackupKeepRadio = 1275;
inline constexpr UINT kBackupResizeRadio = 1276;
inline constexpr UINT kBackupSizeCombo = 1277;

// Texts of the dialog and its run.
inline constexpr UINT kBackupDefaultNameText = 12741;     // "My Media BackUp"
inline constexpr UINT kBackupReplaceText = 13172;         // "%s already exists, ..."
inline constexpr UINT kBackupBurningText = 13182;         // "Burning"
inline constexpr UINT kBackupErasingText = 13183;         // "Erasing"
inline constexpr UINT kBackupBrowseTitleText = 13184;     // "Select Folder to Export to"
inline constexpr UINT kBackupFailedText = 13185;          // "BackUp Failed"
inline constexpr UINT kBackupNotReadyText = 13186;        // "The device is not ready or is not available."
inline constexpr UINT kBackupEraseQuestionText = 13187;   // "This disc is not empty, ..."
inline constexpr UINT kBackupNoDiscText = 13188;          // "The device is not ready, or no recordable disc ..."
inline constexpr UINT kBackupCaptionText = 13189;         // "Back Up"
inline constexpr UINT kBackupCompleteText = 13190;        // "Backup Complete"
inline constexpr UINT kBackupCancelText = 13191;          // "Backup Cancel"
inline constexpr UINT kBackupLeftOutText = 24510;         // "... %d file(s) could not be backed up."
inline constexpr UINT kBackupNotShownText = 24570;        // the backup is in %s; no file manager showed it
inline constexpr UINT kBackupImageTitleText = 24401;      // "Export to file"

// Where a backup goes.
inline constexpr int kBackupToFolder = 0;
inline constexpr int kBackupToDisc = 1;
inline constexpr int kBackupToImage = 2;

// What the dialog needs of the program around it.
struct SBackupContext {
  // The export window's lists (not owned; any may be null).
  CCollectionList* videos = nullptr;
  CCollectionList* pictures = nullptr;
  CCollectionList* audio = nullptr;
  CCollectionList* documents = nullptr;
  // The library the items' ids belong to (required for a run).
  CMediaLibrary* library = nullptr;
  // The program's busy flag (may be empty).
  std::function<void(bool busy)> setBusy;
  // The main frame: repainted when the dialog hides, owner of the opened
  // folder (may be null).
  CWindow* mainFrame = nullptr;
};

// One recorder of the drive list.
struct SBackupDrive {
  char letter = 0;
  std::string vendor;
  std::string model;
};

class CDlgBackUp : public CDialogBase {
 public:
  explicit CDlgBackUp(SBackupContext context);
  ~CDlgBackUp() override;

  // The backup name (at most 99 bytes); the task panel gives the export
  // window's folder name before DoModal.
  void SetBackupName(std::string_view name);

  // ---- choices (tests and the task panel read them) ----
  int GetLocation() const { return m_location; }
  int GetResizeLength() const { return m_resizeLength; }
  bool GetKeepOriginalSize() const { return m_keepOriginal != 0; }
  const std::string& GetBackupName() const { return m_backupName; }
  const std::string& GetBaseFolder() const { return m_baseFolder; }
  const std::string& GetTargetFolder() const { return m_targetFolder; }
  const std::string& GetImagePath() const { return m_imagePath; }
  const std::vector<SBackupDrive>& GetDrives() const { return m_drives; }
  // The files of the last run that could not be put into the backup.
  int GetLeftOutCount() const { return m_leftOut; }
  // True when the last OK started a backup that failed or was cancelled
  // (the caller keeps the user's selection for another try).
  bool RunFailed() const { return m_runFailed; }
  // Whether a disc or image write runs.
  bool IsWriting() const;

  // Tests and the program put their choosers in: the folder browser (true
  // with the chosen folder) and the image save dialog (true with the path).
  using FolderChooser = std::function<bool(HWND owner, const std::string& start, std::string& folder)>;
  using ImageChooser = std::function<bool(HWND owner, const std::string& current, std::string& path)>;
  void SetFolderChooser(FolderChooser chooser) { m_folderChooser = std::move(chooser); }
  void SetImageChooser(ImageChooser chooser) { m_imageChooser = std::move(chooser); }
  // Tests give the base folder and the image path before the dialog opens
  // (empty: the user's folders).
  void SetBaseFolder(std::string folder);
  void SetImagePath(std::string path);
  // Called after each staged item with the count done before it (tests
  // cancel the progress window there).
  void SetItemHook(std::function<void(int done)> hook) { m_itemHook = std::move(hook); }
  // Called with every disc writer a run makes, before it is used (tests
  // shorten its timings).
  void SetDiscWriterHook(std::function<void(CBackupDiscWriter&)> hook) { m_writerHook = std::move(hook); }

  // The control actions, as the buttons run them.
  void BrowseFolder();
  void BrowseImage();
  void ChooseLocation(int location);
  // The end of a disc or image run (what WM_EXPORT_BURN_DONE carries).
  void OnBurnDone(LPARAM result);

  CGraphCombo* GetDriveList() const { return m_driveList; }
  CBackupNameEdit* GetNameEdit() const { return m_nameEdit; }
  CGraphCombo* GetSizeList() const { return m_sizeList; }
  // The progress window of a run (null outside one).
  CProgressWindow* GetProgressWindow() const { return m_progress.get(); }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  struct Failure;
  void BuildControls();
  void SetUpControls();
  void ApplySizeRule();
  void UpdateTarget();
  void OnNameChanged(int reason);
  // The staging of OK; false with the failure to show.
  bool Stage(Failure& failure);
  bool CheckDisc(Failure& failure);
  bool ExportFile(std::int32_t id);
  bool ExportPicture(std::int32_t id);
  void EndRun(UINT messageId);
  // Stops and deletes the target; a disc writer's worker is joined first.
  void DeleteTarget();
  void SetBusy(bool busy);
  void ShowText(const std::string& text, UINT type);

  SBackupContext m_context;
  CGraphCombo* m_driveList = nullptr;
  std::unique_ptr<CBackupTarget> m_target;
  std::unique_ptr<CProgressWindow> m_progress;
  std::string m_targetFolder;
  std::string m_imagePath;
  std::string m_baseFolder;
  std::string m_backupName;
  std::vector<SBackupDrive> m_drives;
  int m_location = kBackupToFolder;
  int m_resizeLength = 800;
  int m_keepOriginal = 1;
  int m_leftOut = 0;
  bool m_runFailed = false;
  bool m_busy = false;
  CEdit* m_folderEdit = nullptr;
  CEdit* m_imageEdit = nullptr;
  CBackupNameEdit* m_nameEdit = nullptr;
  CGraphCombo* m_sizeList = nullptr;
  FolderChooser m_folderChooser;
  ImageChooser m_imageChooser;
  std::function<void(int)> m_itemHook;
  std::function<void(CBackupDiscWriter&)> m_writerHook;
  std::int32_t m_imageResult = 0;  // handed to the image write
};

// The process-wide "Burning" and "Erasing" captions, loaded by the first
// Export dialog; the disc writer shows them.
const std::string& GetBackupBurningCaption();
const std::string& GetBackupErasingCaption();
