#pragma once
// CEnjoySettingDialog: the slide show's settings dialog (268, "Slideshow
// Settings"): the picture time in seconds, transitions, effects and
// captions, and the music list with Import, Move Up, Move Down and Delete.
//
// The list's changes stay in the driver until OK, which saves the list to
// AudioAlbum.cfg, applies the settings to the running show (going on at
// the element shown) and starts the music again from the saved list. Cancel
// reads the list back from the file; when lines were deleted (the music was
// stopped for it) the music starts again, otherwise paused music resumes.
//
// UI thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/dialogs/dialog.h"
#include "viewers/slideshow/slide_show_wnd.h"

class CEdit;
class CListBox;
class CSlideShowDriver;

inline constexpr UINT kEnjoySettingDialogId = 268;
inline constexpr UINT kEnjoyPictureTime = 1179;
inline constexpr UINT kEnjoyTransition = 1302;
inline constexpr UINT kEnjoyEffect = 1303;
inline constexpr UINT kEnjoyText = 1309;
inline constexpr UINT kEnjoyMusicList = 1259;
inline constexpr UINT kEnjoyImport = 1305;
inline constexpr UINT kEnjoyMoveUp = 1306;
inline constexpr UINT kEnjoyMoveDown = 1308;
inline constexpr UINT kEnjoyDelete = 1312;
inline constexpr UINT kEnjoyAudioFilesText = 17057;
inline constexpr UINT kEnjoyImportingText = 24362;
inline constexpr int kEnjoyImportMaxFiles = 1000;

class CEnjoySettingDialog : public CDialogBase {
 public:
  CEnjoySettingDialog(CSlideShowDriver& driver, SSlideShowSettings settings);
  ~CEnjoySettingDialog() override;

  // The files to import: false when the user cancelled. The open-file
  // dialog unless a test puts in another.
  using FileAsker = std::function<bool(std::vector<std::string>* paths)>;
  void SetFileAsker(FileAsker asker) { m_asker = std::move(asker); }
  // The import's progress (file i of n, from 1): false once the user
  // cancelled. The progress window unless a test puts in another.
  using ImportProgress = std::function<bool(int current, int total)>;
  void SetImportProgress(ImportProgress progress) { m_progress = std::move(progress); }

  CEdit* GetTimeEdit() const { return m_time; }
  CButton* GetCheck(UINT id) const;
  CListBox* GetMusicList() const { return m_list; }
  bool IsListChanged() const { return m_listChanged; }

  void OnImport();
  void OnMoveUp() { Move(true); }
  void OnMoveDown() { Move(false); }
  void OnDelete();

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  void Move(bool up);
  bool AskFiles(std::vector<std::string>* paths);

  CSlideShowDriver& m_driver;
  SSlideShowSettings m_settings;
  CEdit* m_time = nullptr;
  CButton* m_transition = nullptr;
  CButton* m_effect = nullptr;
  CButton* m_text = nullptr;
  CListBox* m_list = nullptr;
  bool m_listChanged = false;
  FileAsker m_asker;
  ImportProgress m_progress;
};
