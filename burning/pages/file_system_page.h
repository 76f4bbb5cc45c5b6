#pragma once
// The File System tab of the write pages (CFileSystemPage and its seven
// classes, one per skin section and id block): the volume label, the file
// systems (ISO 9660, Joliet, UDF 1.02, 1.50 or 2.00) and the physical
// format (Mode 1, Mode 2). A CFileSystemOptionCtrl over the buttons and the
// label edit holds the rules and writes each change into the project.
//
// Every character typed into the label meets the controller's key filter
// before the edit takes it (upper case and the refused characters under
// ISO 9660 alone).
//
// UI thread only.

#include <memory>

#include "skin/pages/graph_wnd.h"

class CBurnManagerWnd;
class CFileSystemOptionCtrl;
class CFont;
class CGraphEdit;

struct FileSystemPageIds {
  const char* section;
  int iso;
  int udf;
  int joliet;
  int udf10;
  int udf15;
  int udf20;
  int mode1;
  int mode2;
  int label;
};

class CFileSystemPage : public CGraphWnd {
 public:
  explicit CFileSystemPage(const FileSystemPageIds& ids);
  ~CFileSystemPage() override;

  // The controller (null until the window is created, and after a failed
  // creation).
  CFileSystemOptionCtrl* GetController() const { return m_ctrl.get(); }
  CGraphEdit* GetLabelEdit() const { return m_label.get(); }
  const FileSystemPageIds& GetIds() const { return m_ids; }
  // The write page's project views, refreshed after the names of the
  // project changed with the file systems (null: none).
  void SetBurnManagerWnd(CBurnManagerWnd* window);

  void RegisterFocus() override;

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  void OnPaint(CDC& dc) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  class CLabelEdit;
  class CViewsRefresh;

  FileSystemPageIds m_ids;
  std::unique_ptr<CFont> m_normalFont;
  std::unique_ptr<CFont> m_boldFont;
  std::unique_ptr<CGraphEdit> m_label;
  std::unique_ptr<CFileSystemOptionCtrl> m_ctrl;
  std::unique_ptr<CViewsRefresh> m_refresh;
};

class CCreateMPVFileSystem : public CFileSystemPage {
 public:
  CCreateMPVFileSystem();
};
class CCreateMP3FileSystem : public CFileSystemPage {
 public:
  CCreateMP3FileSystem();
};
class CCreateDataCDFileSystem : public CFileSystemPage {
 public:
  CCreateDataCDFileSystem();
};
class CCreateBootableCDFileSystem : public CFileSystemPage {
 public:
  CCreateBootableCDFileSystem();
};
class CCreateWMAFileSystem : public CFileSystemPage {
 public:
  CCreateWMAFileSystem();
};
class CCreateEnhanceFileSystem : public CFileSystemPage {
 public:
  CCreateEnhanceFileSystem();
};
class CCreateMixModeCDFileSystem : public CFileSystemPage {
 public:
  CCreateMixModeCDFileSystem();
};
