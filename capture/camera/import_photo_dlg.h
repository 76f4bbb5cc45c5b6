#pragma once
// CImportPhotoFrmDevDlg: "Import Photos from Device", the web camera's
// Import dialog. It asks for a film roll name and shows the folder the
// pictures will be copied into: "<parent>/<yyyy-mm-dd>_<film roll>" under a
// parent folder (by default My Pictures + "/Tervel ZUZ OdaDuv Captures"),
// numbered "2", "3" ... while the name is taken. OK makes that folder.
//
// UI thread only.

#include <ctime>
#include <functional>
#include <string>

#include "platform/ui/dialogs/dialog.h"

class CFileNameEdit;
class CStaticText;

inline constexpr UINT IDD_IMPORT_PHOTO_FROM_DEVICE = 238;
inline constexpr UINT IDC_IMPORT_FILM_ROLL = 1277;
inline constexpr UINT IDC_IMPORT_FOLDER = 1278;
inline constexpr UINT IDC_IMPORT_BROWSE = 1279;
inline constexpr UINT IDS_IMPORT_BROWSE_TITLE = 12433;   // "Open a folder."
inline constexpr UINT IDS_IMPORT_NEED_FILM_ROLL = 12434;  // "Please enter film roll information!"
// The longest film roll typed.
inline constexpr int kImportFilmRollLimit = 30;
// The folder under My Pictures that imports go into by default.
inline constexpr char kImportCapturesFolder[] = "Tervel ZUZ OdaDuv Captures";

// The default parent: My Pictures (the home folder when there is none)
// followed by "/Tervel ZUZ OdaDuv Captures".
std::string DefaultImportParent(const std::string& myPictures);
// The import folder under `parent` for the date and film roll: the parent
// is made when missing; "%s/%4d-%02d-%02d_%s" (without a film roll the date
// alone), with no second separator after a parent that ends in one, cut to
// 255 bytes, then "2", "3" ... appended while a file or folder of the name
// exists. The folder itself is not made.
std::string ComputeImportFolder(const std::string& parent, const std::string& filmRoll, const std::tm& date);
// The path without its last element ("/a/b/c" -> "/a/b"; "/a" -> "/").
std::string ImportParentOf(const std::string& folder);
// The path shortened in its middle with "..." to at most `maxChars`
// characters, keeping its last element whole when it can.
std::string EllipsizeImportPath(const std::string& path, std::size_t maxChars);

class CImportPhotoFrmDevDlg : public CDialogBase {
 public:
  // myPictures: the user's My Pictures folder (empty: none); today: the
  // local date (empty: the clock).
  CImportPhotoFrmDevDlg(CWindow* parent, std::string myPictures, std::function<std::tm()> today = {});
  ~CImportPhotoFrmDevDlg() override;

  // After OK: the film roll typed and the folder the pictures go into.
  const std::string& GetFilmRoll() const { return m_filmRoll; }
  const std::string& GetTargetFolder() const { return m_target; }
  // The folder browser's answer (tests); empty: the folder chooser.
  void SetBrowseHandler(std::function<bool(const std::string& start, std::string* chosen)> handler) {
    m_browse = std::move(handler);
  }

  CFileNameEdit* FilmRollEdit() const { return m_edit; }
  CStaticText* FolderStatic() const { return m_folder; }
  CButton* OkButton() const { return m_ok; }
  // The text shown for the folder.
  std::string GetShownFolder() const;

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnOK() override;

 private:
  void ComputeFrom(const std::string& parent);
  void ShowFolder();
  void OnBrowse();

  std::string m_filmRoll;
  std::string m_target;
  std::function<std::tm()> m_today;
  std::function<bool(const std::string& start, std::string* chosen)> m_browse;
  CFileNameEdit* m_edit = nullptr;
  CStaticText* m_folder = nullptr;
  CButton* m_ok = nullptr;
};
