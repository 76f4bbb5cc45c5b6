#pragma once
// CFileSystemOptionCtrl: the file systems, UDF version, CD mode and volume
// label of the next burn. The ISO 9660, Joliet and UDF boxes keep at least
// one of ISO and UDF checked; Joliet counts only with ISO (and then stands
// for it); a bootable project has no UDF; a project continuing an imported
// session keeps its file systems. A new choice renames the project's nodes
// for its rules and asks the burn manager window to refresh.
//
// Flags: 2 ISO 9660, 4 Joliet (with ISO), 1 UDF with 16 (1.02), 32 (1.5)
// or 64 (2.0).
//
// It does not own the controls it is given. UI thread only.

#include <functional>
#include <string>

#include "platform/win/types.h"

class CBurnProject;
class CGraphButton;
class CWindow;

// What the burn manager window does after names changed with the rules.
class IFileSystemRefresh {
 public:
  virtual ~IFileSystemRefresh() = default;
  virtual void RefreshAfterFileSystemChange(bool keepList) = 0;
};

inline constexpr int kFsUdf = 0x1;
inline constexpr int kFsIso = 0x2;
inline constexpr int kFsJoliet = 0x4;
inline constexpr int kFsUdf102 = 0x10;
inline constexpr int kFsUdf15 = 0x20;
inline constexpr int kFsUdf20 = 0x40;

struct FileSystemButtons {
  CGraphButton* iso = nullptr;
  CGraphButton* joliet = nullptr;
  CGraphButton* udf = nullptr;
  CGraphButton* udf102 = nullptr;
  CGraphButton* udf15 = nullptr;
  CGraphButton* udf20 = nullptr;
  CGraphButton* mode1 = nullptr;
  CGraphButton* mode2 = nullptr;
};

class CFileSystemOptionCtrl {
 public:
  // `isBluRayDrive` answers for the current recorder (may be empty).
  CFileSystemOptionCtrl(CBurnProject& project, std::function<bool()> isBluRayDrive, FileSystemButtons buttons,
                        CWindow* labelEdit);

  void SetRefresh(IFileSystemRefresh* refresh) { m_refresh = refresh; }

  int LoadFromProject();
  void OnIsoClicked();
  void OnJolietClicked();
  void OnUdfClicked();
  void SelectUdfVersion(int version);
  void SelectMode(int mode);
  void SaveToProject();
  void Apply() { SaveToProject(); }
  // WM_CHAR to the label edit: 1 when handled here (passed on, possibly
  // upper-cased, or dropped), 0 for any other message.
  int FilterVolumeLabelKey(const MSG& message);

  // The character the label edit receives for `c` under the flags; 0 when
  // the character is dropped.
  static unsigned LabelCharacter(unsigned c, int flags);

  int GetStoredFlags() const { return m_flags; }
  int GetUdfVersion() const { return m_udfVersion; }

 private:
  int FlagsFromBoxes() const;

  CBurnProject& m_project;
  std::function<bool()> m_isBluRayDrive;
  FileSystemButtons m_buttons;
  CWindow* m_labelEdit;
  IFileSystemRefresh* m_refresh = nullptr;
  int m_mode2 = 0;
  std::string m_label;
  int m_flags = 0;
  int m_udfVersion = 0;
  int m_udfOn = 0;
  int m_isoState = 0;
};
