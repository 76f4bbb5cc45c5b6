#pragma once
// CRipAudioDlg: dialog 240 "Rip Audio File", asked before a rip when the
// settings' ShowRipUI is set: the format (1336 MP3, 1337 WMA, 1338 WAV),
// the folder (edit 1240, CaptureAudioPath at first) with Browse (1342,
// the folder chooser titled 12433; a folder on a CD-ROM drive is refused
// with 24417), and whether the dialog shows next time (1363). OK makes the
// folder when missing and writes ShowRipUI and the format back to the
// settings; the rip then goes to the folder shown in the edit, the one
// Browse chose included.
//
// UI thread only.

#include <string>

#include "platform/ui/dialogs/dialog.h"

class CButton;
class CEdit;
class IAudioCdHost;

inline constexpr UINT kRipAudioDialogId = 240;
inline constexpr UINT kRipAudioMp3 = 1336;
inline constexpr UINT kRipAudioWma = 1337;
inline constexpr UINT kRipAudioWav = 1338;
inline constexpr UINT kRipAudioFolderEdit = 1240;
inline constexpr UINT kRipAudioBrowse = 1342;
inline constexpr UINT kRipAudioShowDialog = 1363;

class CRipAudioDlg : public CDialogBase {
 public:
  explicit CRipAudioDlg(IAudioCdHost& host);
  ~CRipAudioDlg() override;

  int GetFormat() const { return m_format; }
  const std::string& GetFolder() const { return m_folder; }
  CEdit* GetEdit(UINT id) const;
  CButton* GetButton(UINT id) const;
  void Browse();

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  IAudioCdHost& m_host;
  int m_format = 0;
  std::string m_folder;
};
