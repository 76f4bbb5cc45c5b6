#pragma once
// CMediaReconnectDlg ("Media Reconnect", 260): lists library media whose
// files are gone, finds them again (Auto Locate over the fixed drives,
// Manual Locate in the locating file dialog) and writes the result back:
// Reconnect takes the new paths (files are not moved), Cancel marks every
// listed media missing (offline media excepted), Delete removes the records
// and keeps the files. The main frame's WM_LIBRARY_UPDATED handler runs it.
//
// UI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "browser/dialogs/reconnect/media_reconnector.h"
#include "browser/dialogs/reconnect/reconnect_hosts.h"
#include "import/dialogs/media_locator_dialog.h"
#include "platform/ui/dialogs/dialog.h"

class CGraphListCtrl;
class CImageStatic;
class CMediaLibrary;
class CProgressWindow;

constexpr UINT IDD_MEDIA_RECONNECT = 260;
constexpr UINT IDC_RECONNECT_LIST = 1259;
constexpr UINT IDC_RECONNECT_MATCHED_COUNT = 1279;
constexpr UINT IDC_RECONNECT_MISSING_COUNT = 1280;
constexpr UINT IDC_RECONNECT_ORIGINAL_IMAGE = 1281;
constexpr UINT IDC_RECONNECT_MATCH_IMAGE = 1282;
constexpr UINT IDC_RECONNECT_AUTO = 1283;
constexpr UINT IDC_RECONNECT_MANUAL = 1284;
constexpr UINT IDC_RECONNECT_DELETE = 1286;
// The match text shown over the match picture once an entry is matched.
constexpr UINT IDC_RECONNECT_MATCH_TEXT = 1287;

class CMediaReconnectDlg : public CDialogBase, public IMediaLocator {
 public:
  CMediaReconnectDlg(CMediaLibrary& library, IReconnectHost& host);
  ~CMediaReconnectDlg() override;

  // Sends WM_LIBRARY_UPDATED (id, 0) to the frame when the library has a
  // record for the id.
  static void RequestReconnect(CMediaLibrary& library, HWND frame, std::int32_t id);

  // The full check under the "Update Media library" progress window: -1
  // cancelled, 1 nothing missing, 0 a list to show.
  int FindMissingItems();
  void AddMissingItem(std::int32_t id) { m_state.AddMissingItem(id); }

  CMediaReconnector& GetState() { return m_state; }
  CGraphListCtrl* GetList() const { return m_list; }
  CImageStatic* GetOriginalImage() const { return m_original.get(); }
  CImageStatic* GetMatchImage() const { return m_matchImage.get(); }

  void AutoLocate();
  void ManualLocate();
  void Commit(bool reconnect);
  // Removes every listed media (files kept); false when refused.
  bool DeleteAll();
  void ShowImages();
  void UpdateCounts(int matched);
  void SelectEntry(int entry);

  // How Manual Locate runs its file dialog (tests replace it): IDOK or
  // IDCANCEL.
  std::function<INT_PTR(CEFileDialog&)> m_runFileDialog;

  // ---- IMediaLocator -----------------------------------------------------------
  std::string GetFormerPath() const override { return m_state.GetOriginalPathOfSearch(); }
  int SearchFolder(const std::string& folder) override { return m_state.SearchFolder(folder, nullptr); }
  std::string GetMatchedPath() const override { return m_state.GetMatch(); }
  void SetMatchedPath(const std::string& path) override { m_state.SetMatch(path); }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void FillList();
  void ShowMatchInList(int entry);
  void ShowAllMatches();

  CMediaLibrary& m_library;
  IReconnectHost& m_host;
  CMediaReconnector m_state;
  std::vector<std::unique_ptr<CWindow>> m_controls;
  CGraphListCtrl* m_list = nullptr;
  std::unique_ptr<CImageStatic> m_original;
  std::unique_ptr<CImageStatic> m_matchImage;
  CStaticText* m_matchText = nullptr;
  std::string m_missingLabel;
  std::string m_matchedLabel;
};
