#pragma once
// The export, e-mail and photo-sharing tasks in the program: the export
// window as the collection body's page (over the library's field texts,
// its tabs switching the main window's module), and what the task panel's
// OK runs: the Export dialog over the window's four lists, the e-mail
// dialog over their library ids, or a share of the collection's pictures
// with the photo-sharing messenger (the share object is kept until the
// next share, so that the messenger finds its list).
//
// UI thread only.

#include <memory>

class CCollectionCommonWnd;
class CCollectionContentPage;
class CExportBkWnd;
class CMainAppTaskPanelHost;
class CPhotoShare;

// The export window page; null without the frame's collection host (the
// container then keeps its stand-in page).
std::unique_ptr<CCollectionContentPage> CreateAppExportPage(CMainAppTaskPanelHost& host);

// The export window of the container's body; null while there is none.
CExportBkWnd* FindExportWindow(const CCollectionCommonWnd* container);

class CAppExportTasks {
 public:
  explicit CAppExportTasks(CMainAppTaskPanelHost& host);
  ~CAppExportTasks();
  // The OK of project type 199, 224 or 160; other types do nothing.
  // False when the task is to stay open: a backup that failed or was
  // cancelled while it ran.
  bool Run(int type);
  const CPhotoShare* GetShare() const { return m_share.get(); }

 private:
  bool RunExport();
  void RunMail();
  void RunPhotoShare();

  CMainAppTaskPanelHost& m_host;
  std::unique_ptr<CPhotoShare> m_share;
};
