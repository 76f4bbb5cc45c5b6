#pragma once
// CAlbumNameDlg ("Move To New Album", 185) and CNewAlbumNameDlg ("Move to
// New Album", 257): the name of a new album, or in rename mode (1) the new
// name of one ("Rename Album"). The name is trimmed of white space at both
// ends; an empty one is refused with "Album name cannot be empty!" (rename)
// or "Tag name cannot be empty!" and the dialog stays open.
//
// UI thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/dialogs/dialog.h"

class CEdit;
class CTagTable;

constexpr UINT IDD_ALBUM_NAME = 185;
constexpr UINT IDD_NEW_ALBUM_NAME = 257;
constexpr UINT IDC_ALBUM_NAME = 1011;
constexpr int kAlbumRenameMode = 1;

class CAlbumNameDlg : public CDialogBase {
 public:
  // The tag field starts as the Film Roll field of the table (-1 without).
  explicit CAlbumNameDlg(CTagTable* tags);
  ~CAlbumNameDlg() override;

  // True when the tag field holds no value of the entered name, or only
  // the current one; false without a tag table.
  bool IsNameFree() const;

  std::string m_name;
  int m_field = -1;
  int m_mode = 0;
  std::string m_oldName;
  std::int32_t m_currentId = -1;
  // In rename mode the dialog opens centred over this window (the library
  // browser's left pane, next to the album being renamed) when it is set.
  CWindow* m_placeOver = nullptr;

  CEdit* GetNameEdit() const { return m_edit; }

 protected:
  CAlbumNameDlg(CTagTable* tags, UINT templateId, const char* caption);
  BOOL OnInitDialog() override;
  void OnOK() override;

 private:
  CTagTable* m_tags;
  std::vector<std::unique_ptr<CWindow>> m_controls;
  CEdit* m_edit = nullptr;
};

class CNewAlbumNameDlg : public CAlbumNameDlg {
 public:
  explicit CNewAlbumNameDlg(CTagTable* tags);
};

// The window rectangle moved, size kept, so that its middle is the middle
// of the area.
RECT CentreRectOver(const RECT& area, const RECT& window);

// The text without white space at both ends.
std::string TrimName(const std::string& text);
