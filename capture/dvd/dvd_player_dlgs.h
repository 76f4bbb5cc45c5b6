#pragma once
// The DVD playback's modal dialogs:
// - CDVDConfigurationDialog (289 "Configuration"): the preferred audio and
//   subtitle languages, the resume mode and the sound environment;
// - CDVDSnapShotDialog (292 "SnapShot"): the folder that receives snapshots
//   and whether to ask each time;
// - CDvdTimeSeekDlg (291 "Time Seek"): a time of the current title to jump
//   to, within 0 .. the title's length.
// The DVD settings (profile section DVD) and the snapshot settings (Path)
// are the application's; the dialogs change the record handed to them.
// UI thread only.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/dialogs/dialog.h"

class CDravionX;
class CGraphCombo;
class CGraphTextButton;
class CTimeCodeEdit;

// The application's DVD and snapshot settings the dialogs use.
struct DvdDialogSettings {
  int audioLanguage = 0;     // an index into the control's audio languages
  int subtitleLanguage = 0;  // into its subtitle languages
  int environment = 0;       // 0 Normal, 1 Theater, 2 Late Night
  std::string capturePicPath;
  int showSnapUI = 1;
};

inline constexpr UINT kDvdConfigDialogId = 289;
inline constexpr UINT kDvdTimeSeekDialogId = 291;
inline constexpr UINT kDvdSnapShotDialogId = 292;
inline constexpr UINT kDvdAudioLanguageCombo = 1349;
inline constexpr UINT kDvdSubtitleLanguageCombo = 1364;
inline constexpr UINT kDvdResumeCombo = 1365;
inline constexpr UINT kDvdEnvironmentCombo = 1368;
inline constexpr UINT kDvdSnapFolderEdit = 1179;
inline constexpr UINT kDvdSnapBrowse = 1312;
inline constexpr UINT kDvdSnapAskCheck = 1367;
inline constexpr UINT kDvdSeekLabel = 1366;
inline constexpr UINT kDvdSeekUp = 100;
inline constexpr UINT kDvdSeekDown = 101;

class CDVDConfigurationDialog : public CDialogBase {
 public:
  // `player` may be null: the lists stay empty and OK does nothing.
  CDVDConfigurationDialog(DvdDialogSettings& settings, CDravionX* player);
  ~CDVDConfigurationDialog() override;
  CGraphCombo* GetCombo(UINT id) const;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;

 private:
  DvdDialogSettings& m_settings;
  CDravionX* m_player;
  CGraphCombo* m_combos[4] = {};
};

class CDVDSnapShotDialog : public CDialogBase {
 public:
  // The folder chooser (owner, title, start, chosen) and the drive kind of
  // a path (DRIVE_CDROM 5 for an optical drive); tests give their own.
  using FolderChooser = std::function<bool(HWND, const std::string&, const std::string&, std::string&)>;
  using DriveTypeOf = std::function<unsigned(std::string_view)>;

  explicit CDVDSnapShotDialog(DvdDialogSettings& settings);
  ~CDVDSnapShotDialog() override;
  void SetFolderChooser(FolderChooser chooser) { m_chooser = std::move(chooser); }
  void SetDriveType(DriveTypeOf driveType) { m_driveType = std::move(driveType); }
  void OnBrowse();

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  DvdDialogSettings& m_settings;
  FolderChooser m_chooser;
  DriveTypeOf m_driveType;
};

class CDvdTimeSeekDlg : public CDialogBase {
 public:
  // `titleLengthMs` bounds the time; `player` (may be null) plays it on OK.
  CDvdTimeSeekDlg(CDravionX* player, int titleLengthMs);
  ~CDvdTimeSeekDlg() override;
  CTimeCodeEdit* GetTimeEdit() const { return m_edit.get(); }
  CGraphTextButton* GetStepButton(bool up) const { return up ? m_up.get() : m_down.get(); }
  // Accepts 0 <= value <= the title length (unsigned comparison).
  int TimeSeekValidate(int value) const;
  RECT GetTimeEditRect() const;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  void CreateTimeEdit();

  CDravionX* m_player;
  int m_maximum;
  std::unique_ptr<CTimeCodeEdit> m_edit;
  std::unique_ptr<CGraphTextButton> m_up;
  std::unique_ptr<CGraphTextButton> m_down;
};
