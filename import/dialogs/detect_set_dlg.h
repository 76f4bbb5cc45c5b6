#pragma once
// CDetectSetDlg: the modal dialog in which the user marks folders to be
// scanned once, scanned and watched, or left alone ("Import media files",
// resource 242). It shows the folder tree with a state picture per folder,
// a preview of the first media file of the selected folder and three radio
// buttons for the selected folder's state.
//
// While it is open no scan runs (it stops the scan when it starts). Every
// change edits the manager's folder list at once; OK starts an import scan
// of the scan-once and watched folders, Cancel (and the close box) puts the
// list back as it was. Whatever the way out, the last selected folder
// becomes the manager's TreeSelPath and MediaDetect.cfg is written.
//
// Options... runs the import options hook that the application installs
// (SetImportOptionsHook); without one the button is disabled.
//
// UI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "import/detect/media_detect_manager.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/controls/tree_ctrl.h"

class CDirTreeCtrl;
class CImageStatic;

// Control ids.
constexpr UINT IDD_DETECT_SET = 242;
constexpr UINT IDC_DETECT_TEXT = 1239;
constexpr UINT IDC_DETECT_TREE = 1240;
constexpr UINT IDC_DETECT_GROUP = 1241;
constexpr UINT IDC_DETECT_SCAN_ONCE = 1242;
constexpr UINT IDC_DETECT_WATCH = 1243;
constexpr UINT IDC_DETECT_NO_SCAN = 1244;
constexpr UINT IDC_DETECT_PREVIEW_LABEL = 1245;
constexpr UINT IDC_DETECT_PREVIEW = 1246;
constexpr UINT IDC_DETECT_OPTIONS = 1247;

// Runs the import options (a property sheet titled with the given text)
// over the parent window.
using ImportOptionsHook = std::function<void(CWindow* parent, const std::string& title)>;
// Installs the process-wide hook (an empty one removes it); returns the
// previous one.
ImportOptionsHook SetImportOptionsHook(ImportOptionsHook hook);

class CDetectSetDlg : public CDialogBase {
 public:
  explicit CDetectSetDlg(CMediaDetectManager& manager);
  ~CDetectSetDlg() override;

  CDirTreeCtrl* GetTree() const { return m_tree.get(); }
  CImageStatic* GetPreview() const { return m_preview.get(); }
  // The folder list as it was when the dialog opened.
  const std::vector<FolderEntry>& GetBackup() const { return m_backup; }

  // Fills the group box, preview and radio buttons from the item.
  void UpdateSelectionInfo(HTREEITEM item);

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void OnDestroy() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void OnStateRadio(UINT id);
  void OnTreeClick();
  void OnOptions();
  void EnableOK(bool enable);

  CMediaDetectManager& m_manager;
  std::unique_ptr<CDirTreeCtrl> m_tree;
  std::unique_ptr<CImageStatic> m_preview;
  std::vector<FolderEntry> m_backup;
  bool m_ended = false;
};
