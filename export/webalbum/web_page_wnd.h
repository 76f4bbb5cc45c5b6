#pragma once
// CWebPageWnd: the task page of the web album task (skin section
// "WebPage"). It shows the collection's pictures and videos on album pages
// of the chosen web template (the preview, CWebAlbumPreview), lets the user
// choose the template, the JPEG quality, the title and its colour, the
// caption colour, the page colour and the output folder, estimates the
// album's size and download time, and on Output prepares and starts a run
// of the web album generator. A completed run opens the album's entry page
// in the user's browser.
//
// Controls: the template list (1), the folder edit (2), the quality edit
// (3), the title edit (6), the three colour swatches (7 caption, 8 page,
// 9 title), the speed list (710), the size and time statics; buttons
// Select Frame (701), Delete (702), User Defined (703), the quality steps
// (704, 705), Text (706), Browse Folder (707), Output (708), Cancel (709),
// Back (711).
//
// Without a current web template (the album configuration's current
// template outside the web template list) Output is disabled and starts
// nothing: no generator class could be chosen.
//
// UI thread only.

#include <array>
#include <memory>
#include <string>

#include "export/webalbum/web_template_list.h"
#include "platform/win/types.h"
#include "print/album/album_page_list.h"
#include "skin/controls/graph_edit.h"
#include "skin/pages/graph_wnd.h"

class CCollectionList;
class CFont;
class CGraphCombo;
class CGraphListCtrl;
class CGraphStatic;
class CGraphTextButton;
class CProgressWindow;
class CWebAlbumGenerator;
class CWebAlbumPreview;
class CWebPageWnd;
class IAlbumHost;
class IPrintWindowHost;

// Commands and control ids of the page.
enum WebPageCommand : UINT {
  kWebTemplateList = 1,
  kWebFolderEdit = 2,
  kWebQualityEdit = 3,
  kWebTitleEdit = 6,
  kWebCaptionSwatch = 7,
  kWebPageSwatch = 8,
  kWebTitleSwatch = 9,
  kWebSelectFrame = 701,
  kWebDelete = 702,
  kWebUserDefine = 703,
  kWebAddQuality = 704,
  kWebMinusQuality = 705,
  kWebText = 706,
  kWebBrowseFolder = 707,
  kWebOutput = 708,
  kWebCancel = 709,
  kWebSpeedCombo = 710,
  kWebBack = 711,
  kWebTemplateFirst = 9600,
  kWebCustomizeTheme = 9999,
};

inline constexpr char kWebPageSection[] = "WebPage";
// Strings of the page.
constexpr UINT IDS_WEB_ESTIMATED_TIME = 12422;
constexpr UINT IDS_WEB_EXPORT_CANCELLED = 12423;
constexpr UINT IDS_WEB_EXPORT_FAILED = 12424;
constexpr UINT IDS_WEB_FOLDER_TITLE = 24393;
constexpr UINT IDS_WEB_CLIP_PROCESSING = 24394;
constexpr UINT IDS_WEB_ALBUM_WRITTEN = 24566;     // "The web album is written to %s."
constexpr UINT IDS_WEB_BROWSER_FAILED = 24567;    // written to %s, no browser could show %s
// The output folder's name under the documents folder.
inline constexpr char kWebOutputFolderName[] = "Brannock Webs";
// Line speeds of the speed list, in units of 100 bits per second.
constexpr std::array<int, 4> kWebLineSpeeds = {533, 3840, 7680, 15360};
constexpr int kWebTitleMaxChars = 70;
constexpr int kWebTitleReadChars = 99;

// The quality edit: never shows anything but a number from 1 to 100; every
// change recomputes the view's estimate.
class CQualityEdit : public CGraphEdit {
 public:
  explicit CQualityEdit(CWebPageWnd* owner) : m_owner(owner) {}

 protected:
  void OnChar(UINT ch, UINT repeat, UINT flags) override;
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
  void OnKillFocus(CWindow* newFocus) override;

 private:
  void Normalise();
  CWebPageWnd* m_owner;
};

// The title edit: every change goes to the album pages' titles.
class CTitleEdit : public CGraphEdit {
 public:
  explicit CTitleEdit(CWebPageWnd* owner) : m_owner(owner) {}

 protected:
  void OnChar(UINT ch, UINT repeat, UINT flags) override;
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
  void OnKillFocus(CWindow* newFocus) override;

 private:
  CWebPageWnd* m_owner;
};

// The quality as typed: read as atoi does and held to 1..100.
int ClampWebQuality(const std::string& text);
// "%d KB" of the estimated bytes: (bytes + 500) / 1024.
std::string FormatWebSize(std::int64_t bytes);
// The download seconds of `kilobytes` at `speed` (100 bits per second):
// kilobytes * 100 / speed, at least 1 below 2.
int WebDownloadSeconds(std::int64_t kilobytes, int speed);
// The time text from string 12422 from its first "%" on (or "%d min %d sec").
std::string FormatWebTime(int seconds);

class CWebPageWnd : public CGraphWnd {
 public:
  // The host, the album host and the collection must outlive the view.
  CWebPageWnd(IPrintWindowHost& host, IAlbumHost* albumHost, CCollectionList* collection);
  ~CWebPageWnd() override;

  // Rebuilds the pages from the collection, caches their media ids and
  // recomputes the estimate.
  void Reset();
  // The page view deleted frames or pages.
  void RemoveMediaSize(const MediaIdBuffer& removed);
  // Recomputes the size and time statics.
  void UpdateEstimate(bool force);
  void RegisterFocus() override;

  // ---- what the preview and the edits read ----
  COLORREF GetPageColour() const { return m_pageColour; }
  COLORREF GetCaptionColour() const { return m_captionColour; }
  COLORREF GetTitleColour() const { return m_titleColour; }
  const std::string& GetTitleText() const { return m_titleText; }
  // The title edit's text (at most 99 characters) handed to the pages.
  void OnTitleEdited();
  // After the album template dialog's OK: the configuration is read again;
  // its current template, when past the web template list, becomes a
  // slide-layout web template with the standard buttons; the list row
  // takes its name and is chosen, and the pages and title follow it.
  void AdoptUserTemplate();
  // The web template of the configuration's current template, or null.
  const CWebTemplate* GetCurrentWebTemplate() const;
  // The previous (0) or next (1) button picture of the template.
  std::string GetNavigationImagePath(const CWebTemplate& webTemplate, int button) const;

  // ---- state (tests) ----
  const WebTemplateList& GetTemplates() const { return m_templates; }
  CWebAlbumPreview* GetPreview() const { return m_preview.get(); }
  CGraphListCtrl* GetTemplateList() const { return m_templateList.get(); }
  CQualityEdit* GetQualityEdit() const { return m_qualityEdit.get(); }
  CTitleEdit* GetTitleEdit() const { return m_titleEdit.get(); }
  CGraphEdit* GetFolderEdit() const { return m_folderEdit.get(); }
  CGraphCombo* GetSpeedCombo() const { return m_speedCombo.get(); }
  CGraphTextButton* GetSwatch(UINT id) const;
  std::string GetSizeText() const;
  std::string GetTimeText() const;
  int GetQuality() const { return m_quality; }
  const std::string& GetOutputFolder() const { return m_outputFolder; }
  std::int64_t GetEstimatedBytes() const { return m_estimatedBytes; }
  bool IsOutputEnabled() const;
  CWebAlbumGenerator* GetGenerator() const { return m_generator.get(); }
  CProgressWindow* GetProgressWindow() const { return m_progress.get(); }
  // The folder holding Theme.cfg, "style_thumb" and "style_film".
  std::string GetTemplateFolder() const;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  int OnCreate(const CREATESTRUCT& create) override;
  void OnPaint(CDC& dc) override;
  void OnSize(UINT type, int cx, int cy) override;

 private:
  friend class CQualityEdit;
  int CreationFails(const char* element);
  bool LoadTemplates();
  void FillTemplateList();
  void SetTitleFromTemplate(int index);
  void SetQuality(int quality);
  void OnQualityTyped();
  void OnUserDefine();
  void OnTemplateCommand(UINT id);
  void OnTemplateRowChanged();
  void OnBrowseFolder();
  void OnChooseColour(UINT swatch);
  void StartRun();
  void AddRunItems(CWebAlbumGenerator& generator, bool* cancelled);
  void OnRunOutcome(LPARAM outcome);
  void EnableOutput(bool on);
  void ShowMessage(UINT stringId);
  void ShowText(const std::string& text);
  int CurrentTemplateIndex() const;
  int BuiltInTemplateCount() const;

  IPrintWindowHost& m_host;
  IAlbumHost* m_albumHost;
  CCollectionList* m_collection;
  std::unique_ptr<CWebAlbumPreview> m_preview;
  std::unique_ptr<CProgressWindow> m_progress;
  std::unique_ptr<CWebAlbumGenerator> m_generator;
  std::vector<std::string> m_themeNames;
  std::unique_ptr<CFont> m_labelFont;
  COLORREF m_labelColour = RGB(0, 0, 0);
  std::unique_ptr<CGraphStatic> m_sizeStatic;
  std::unique_ptr<CGraphStatic> m_timeStatic;
  std::unique_ptr<CGraphCombo> m_speedCombo;
  std::unique_ptr<CGraphListCtrl> m_templateList;
  std::unique_ptr<CGraphEdit> m_folderEdit;
  std::unique_ptr<CGraphTextButton> m_captionSwatch;
  std::unique_ptr<CGraphTextButton> m_pageSwatch;
  std::unique_ptr<CGraphTextButton> m_titleSwatch;
  std::unique_ptr<CTitleEdit> m_titleEdit;
  std::unique_ptr<CQualityEdit> m_qualityEdit;
  WebTemplateList m_templates{8, true};
  MediaIdBuffer m_frameIds;
  bool m_frameIdsCached = false;
  COLORREF m_listBack = RGB(255, 255, 255);
  COLORREF m_listText = RGB(0, 0, 0);
  std::array<COLORREF, 16> m_customColours;
  std::string m_outputFolder;
  std::string m_titleText;
  COLORREF m_pageColour = RGB(0, 0, 128);
  COLORREF m_captionColour = RGB(255, 255, 255);
  COLORREF m_titleColour = RGB(255, 255, 255);
  int m_quality = 75;
  int m_navigationButtons = 2;
  std::int64_t m_estimatedBytes = 0;
  RECT m_previewRect{};
};
