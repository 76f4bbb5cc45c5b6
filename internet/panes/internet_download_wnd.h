#pragma once
// CInternetDownloadWnd: the download pane under the embedded browser
// (skin section "InternetDownload"). It owns the download model and the
// list of the files a grab found; Download queues the ticked ones, Preview
// shows the downloaded pictures, Close asks the browser area to close the
// pane (WM_CLOSE_DOWNLOAD_PANE), which stops every download.
//
// The grab of an http page the browser shows reads the browser's document.
// Any other grab (an FTP site, a page's text) talks to a server: it runs on
// a worker of the pane with a model of its own, and its links reach the
// list when the worker posts WM_INTERNET_GRAB_DONE, so the UI thread never
// waits on the network. A new grab or the pane's end stops a running one
// (a stop flag and the worker's socket cancel, then a join).
//
// UI thread only (the worker touches only its own model).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "internet/grabber/html_document.h"
#include "platform/com/com_ptr.h"
#include "skin/pages/graph_wnd.h"

class CDownLoadFileList;
class CMediaGrabber;
class CWebGrabber;

inline constexpr UINT kDownloadPreviewCommand = 4260;
inline constexpr UINT kDownloadStartCommand = 4261;
inline constexpr UINT kDownloadCloseCommand = 4262;
inline constexpr int kDownloadPaneHeight = 150;

// What the pane needs of the program around it.
struct DownloadPaneServices {
  // The browser's current document (for a grab of an http page).
  std::function<CComPtr<IHtmlDocument>()> document;
  // The DownloadPath setting (empty: the temporary folder).
  std::function<std::string()> downloadPath;
  // A saved file for the library.
  std::function<void(const std::string& path)> addToLibrary;
  // The downloaded pictures for the picture preview (the first shown).
  std::function<void(const std::vector<std::string>& pictures)> showPictures;
};

class CInternetDownloadWnd : public CGraphWnd {
 public:
  static constexpr const char* kSection = "InternetDownload";

  explicit CInternetDownloadWnd(DownloadPaneServices services = {});
  ~CInternetDownloadWnd() override;

  // Grabs the address's media into the list (new rows on top): at once for
  // the browser's http page, else when the worker is done.
  void GrabPage(const std::string& address);
  // Whether a grab runs on the worker.
  bool IsGrabbing() const { return m_work != nullptr; }
  void EnableDownloadButton(bool enable);
  void Prune();
  // The download folder: DownloadPath (made when missing), else the
  // temporary folder; with a trailing '/'.
  std::string DownloadFolder() const;

  CDownLoadFileList* GetList() const { return m_list.get(); }
  CWebGrabber* GetGrabber() const { return m_grabber.get(); }
  CMediaGrabber* GetMediaGrabber() const { return m_media.get(); }
  void RegisterFocus() override {}

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  void OnSize(UINT type, int cx, int cy) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnEraseBkgnd(CDC& dc) override;
  void OnDestroy() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  struct GrabWork;
  void Preview();
  void Download();
  void FinishGrab();
  void StopGrab();

  DownloadPaneServices m_services;
  std::unique_ptr<CWebGrabber> m_grabber;
  std::unique_ptr<CMediaGrabber> m_media;
  std::unique_ptr<CDownLoadFileList> m_list;  // destroyed before the model
  std::unique_ptr<GrabWork> m_work;
};
