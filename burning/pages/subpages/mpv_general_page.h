#pragma once
// CCreateMPVGeneral: the General tab of the MPV write page: the summary,
// and below it the background music (chosen with Browse, handed to the MPV
// document at once) and "Add MPV player to output disc", which decides at
// Burn whether the player page goes onto the disc.
//
// UI thread only.

#include <memory>
#include <string>

#include "burning/pages/subpages/general_pages.h"
#include "burning/pages/subpages/sub_page_support.h"
#include "platform/win/module_path.h"

class CContextMenuEdit;

class CCreateMPVGeneral final : public CGeneralPage {
 public:
  static constexpr UINT kBrowseId = 9025;
  static constexpr UINT kAddPlayerId = 9026;
  static constexpr UINT kTypeText = 13051;
  static constexpr UINT kBkMusicText = 12472;
  static constexpr UINT kAddPlayerText = 12473;
  static constexpr UINT kFilterText = 13139;
  static constexpr UINT kRefusedText = 13212;

  // programFolder: where "MPVPlayer/player.htm" lies.
  explicit CCreateMPVGeneral(CBurnProject& project, std::string programFolder = GetProgramFolder());
  ~CCreateMPVGeneral() override;

  // Browse: the open-file dialog; the chosen file becomes the remembered
  // path at once and, when the shell resolves it and the document takes
  // it, the background music shown in the edit. Otherwise message 13212.
  void OnBrowse();
  // Toggles the add-player flag and the button's check.
  void OnAddPlayer();
  // At Burn: the flag from the button, the document's player page cleared
  // and, with the flag, set to "<program folder>/MPVPlayer/player.htm".
  void SaveToProject();
  void RegisterFocus() override;

  void SetFileChooser(SubPageFileChooser chooser) { m_chooser = std::move(chooser); }
  CContextMenuEdit* GetMusicEdit() const { return m_musicEdit.get(); }
  const std::string& GetMusicPath() const { return m_musicPath; }
  int GetAddPlayer() const { return m_addPlayer; }
  std::string GetPlayerPath() const;

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void MakePathEdit() override;
  std::string OptionText(DrawItem item) const override;

 private:
  std::string m_programFolder;
  std::unique_ptr<CContextMenuEdit> m_musicEdit;
  std::string m_musicPath;
  int m_addPlayer = 1;
  SubPageFileChooser m_chooser = &ShowSubPageOpenDialog;
};
