#pragma once
// CFixSettingDialog: the picture editor's "Save Image" dialog (266). Three
// ways to save the edited picture: over its own file (for the types that
// may be overwritten), as the "_fixed" JPEG beside it with the library
// entry moved to it, or as a new file chosen in the save-file dialog and
// added to the library. The path display shows the file the choice writes,
// shortened to fit. OK saves through the page and closes only when the
// save succeeded; a failure is told and the dialog stays for another
// choice.
//
// UI thread only.

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/dialogs/dialog.h"

class IPictureSaver;

inline constexpr UINT kFixSettingDialogId = 266;
inline constexpr UINT kFixOverwrite = 1288;
inline constexpr UINT kFixSuffix = 1289;
inline constexpr UINT kFixNewFile = 1290;
inline constexpr UINT kFixPathDisplay = 1291;

// The choices the constructor takes.
inline constexpr int kFixChoiceSuffix = 0;
inline constexpr int kFixChoiceOverwrite = 1;
inline constexpr int kFixChoiceNewFile = 2;

class CFixSettingDialog : public CDialogBase {
 public:
  // `path` null: no picture (the new name stays empty).
  CFixSettingDialog(IPictureSaver& saver, const char* path, int choice);
  ~CFixSettingDialog() override;

  const std::string& GetNewName() const { return m_newName; }
  const std::string& GetCurrentPath() const { return m_currentPath; }
  int GetInitialChoice() const { return m_choice; }
  bool CanOverwrite() const { return m_canOverwrite != 0; }
  // The radio button of a control id (1288..1290), null otherwise.
  CButton* GetChoiceButton(UINT id) const;
  // What the path display shows.
  std::string GetShownPath() const;

  // Asks for the new file's path: true when the user accepted (an empty
  // name included). The save-file dialog unless a test puts in another.
  using PathAsker = std::function<bool(std::string* path)>;
  void SetPathAsker(PathAsker asker) { m_asker = std::move(asker); }

  // The choice handler (also for clicks on 1288..1290).
  void Choose(UINT id);
  // The path display shows the path, shortened when it does not fit.
  void ShowPath(const std::string& path);

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  // The save-file dialog: false when cancelled.
  bool AskNewPath(std::string* path);
  bool ConfirmReplace();

  IPictureSaver& m_saver;
  std::array<CButton*, 3> m_choices{};
  CStaticText* m_pathDisplay = nullptr;
  std::string m_newName;
  std::string m_currentPath;
  int m_choice = kFixChoiceSuffix;
  int m_canOverwrite = 0;
  PathAsker m_asker;
};
