#pragma once
// CScanShowWnd: the small skinned panel (section "ScanShow") that shows,
// while media are scanned or imported, a title, how many files the scan
// has examined, the library's media count, the thumbnail of the media just
// added and the folder being scanned, with two buttons: Stop (4701) stops
// the scan worker, Hide (4700, a check button) folds the panel to its
// title strip and back. Its host (the library's left tree pane, or
// CScanProgressPanel) creates it, feeds it and destroys it.
//
// Threads: SetFileNumber runs on the UI thread; SetTotalMediaNumber on
// whichever thread adds media. Only the UI thread draws. Both updates, and
// painting, hold the named mutex "MutexTips" (waits of at most 5000 ms; an
// update that cannot have it is dropped). SetTotalMediaNumber stores the
// count text and its own copy of the thumbnail and asks the window for a
// repaint (WM_SKIN_REDRAW); the UI thread then hands the copy to the
// preview and draws.

#include <atomic>
#include <memory>
#include <string>

#include "skin/pages/graph_wnd.h"

class CBaseImage;
class CFont;
class CGraphButton;
class CImageStatic;
class CNamedMutex;
class IScanProgressHost;

// Commands of the panel's buttons.
inline constexpr UINT ID_SCANSHOW_HIDE = 4700;
inline constexpr UINT ID_SCANSHOW_STOP = 4701;

// Texts of the panel.
inline constexpr UINT IDS_SCANSHOW_STOP = 12436;
// The Hide button's tool tip ("Hide").
inline constexpr UINT IDS_SCANSHOW_HIDE_TIP = 12134;
inline constexpr UINT IDS_SCANSHOW_TITLE = 12437;
inline constexpr UINT IDS_SCANSHOW_FILE_COUNT = 12438;
inline constexpr UINT IDS_SCANSHOW_TOTAL = 12439;

// The mutex that serialises the panel's updates (the skin section is
// kScanShowSection of skin/package/skin_requests.h).
inline constexpr char kScanShowTipsMutex[] = "MutexTips";
inline constexpr DWORD kScanShowTipsWaitMs = 5000;

// Colours (COLORREF): the title, the texts, the backgrounds of the three
// texts and of the preview, the Stop button's caption.
inline constexpr COLORREF kScanShowTitleColour = 0x7FEAFF;
inline constexpr COLORREF kScanShowTextColour = 0;
inline constexpr COLORREF kScanShowFileCountBack = 0xFFFEFE;
inline constexpr COLORREF kScanShowCurrentNameBack = 0xFBE9D7;
inline constexpr COLORREF kScanShowTotalBack = 0xFEFBF8;
inline constexpr COLORREF kScanShowPreviewBack = 0xFDF3E9;
inline constexpr COLORREF kScanShowStopCaptionColour = 0x935446;

// The preview: its size at the top-left corner of "Rect_Preview" and the
// width of its frame.
inline constexpr int kScanShowPreviewWidth = 56;
inline constexpr int kScanShowPreviewHeight = 42;
inline constexpr int kScanShowPreviewFrame = 2;

class CScanShowWnd : public CGraphWnd {
 public:
  // The layout of the section; the host (not owned, may be null) answers
  // Stop and Hide and must outlive the window. EMyUIError when the section
  // cannot be read.
  explicit CScanShowWnd(IScanProgressHost* host);
  ~CScanShowWnd() override;

  // The examined count ("Scanning %d files") and the folder the scan is in,
  // drawn now. UI thread. False when the update was dropped (the tips
  // mutex could not be had).
  bool SetFileNumber(const std::string& folder, int count);
  // The library's report after an add: only the media count ("Total Media
  // : %d files") and the thumbnail (copied; null shows none) are used. Any
  // thread. False when the update was dropped.
  bool SetTotalMediaNumber(int index, int count, int reserved, CBaseImage* thumbnail, const std::string& path,
                           int faces);

  // Registers the page with the focus manager (in the slot of the panel
  // before it, appended the first time), then Hide and Stop in this order.
  void RegisterFocus() override;

  // What the panel shows (UI thread).
  std::string GetTitle() const { return m_title; }
  std::string GetFileCountText() const;
  std::string GetCurrentName() const;
  std::string GetTotalText() const;
  CImageStatic* GetPreview() const { return m_preview.get(); }
  CGraphButton* GetHideButton() const;
  CGraphButton* GetStopButton() const;
  const LOGFONT& GetTitleFont() const { return m_titleLogFont; }
  const LOGFONT& GetTextFont() const { return m_textLogFont; }
  // Whether a button's command is being handled (its host must not delete
  // the panel meanwhile).
  bool IsHandlingCommand() const { return m_commandDepth > 0; }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  void OnDestroy() override;
  void OnPaint(CDC& dc) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  class CTipsLock;
  // Folds the panel to the "Top" group's height or back.
  void ToggleFold();
  // The copied thumbnail waiting for the UI thread goes to the preview.
  void TakePendingThumbnail();
  void InvalidateElement(const char* name);

  IScanProgressHost* m_host;
  std::unique_ptr<CImageStatic> m_preview;
  LOGFONT m_titleLogFont{};
  LOGFONT m_textLogFont{};
  std::unique_ptr<CFont> m_titleFont;
  std::unique_ptr<CFont> m_textFont;
  std::string m_title;
  std::string m_fileCountFormat;
  std::string m_totalFormat;
  // Guarded by the tips mutex.
  std::string m_fileCountText;
  std::string m_currentName;
  std::string m_totalText;
  std::unique_ptr<CBaseImage> m_pendingThumbnail;
  bool m_thumbnailChanged = false;
  std::unique_ptr<CNamedMutex> m_tips;
  // The window's handle for other threads (null while there is no window).
  std::atomic<HWND> m_handle{nullptr};
  int m_commandDepth = 0;
};
