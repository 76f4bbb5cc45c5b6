#pragma once
// CWebAlbumGenerator: turns the album pages laid out in the web album view
// into a folder any browser shows: HTML pages, the pictures saved as JPEG in
// "Images", the thumbnails in "thumbnails", the background and the
// template's resource files in "Resources".
//
// The view prepares a generator on the UI thread, in this order:
//   1. construction of the class the template's Type selects
//      (CreateWebAlbumGenerator), then SetLibrary;
//   2. SetTemplate; 3. SetOutputFolder; 4. SetPageColour; 5. SetQuality;
//   6. SetProgressTexts; 7. SetTitle; 8. SetCaptionFont;
//   9. PrepareOutputFolder (on false the view goes no further);
//  10. SetPageCount;
//  11. per album page: AddItem for each item, SaveThumbnail for each picture
//      item, and on the first page SetBackground and SetTitleRect;
//  12. Start.
// From Start on only the worker thread works with the generator. The run
// ends with exactly one WM_WEBALBUM_PROGRESS (wParam 0) to the notify
// window: lParam 1 completed, 2 cancelled, 3 failed. On it the view calls
// Join and destroys the generator.
//
// Cancel: the user cancels through the progress window (its SetPos answers
// FALSE); Cancel() does the same from the owner, and the destructor cancels
// a run still going and joins it.
//
// Paths are native UTF-8 paths. The pages are written as UTF-8 bytes with
// LF line ends and no byte-order mark, and say so in their head. Every text
// written into a page (title, captions, picture names) is HTML-escaped, and
// every address in a page uses "/".
//
// A run that fails (notice 3) leaves the reason in words for the user in
// GetFailure: the title that cannot name a folder, the picture, page or
// template file that could not be written.

#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "export/webalbum/web_album_item.h"
#include "export/webalbum/web_template.h"
#include "platform/ui/gdi/gdi_types.h"
#include "platform/win/types.h"

class CBaseImage;
class CImageBuffer;
class CMediaLibrary;
class CProgressWindow;

// Page layout codes.
constexpr int kWebLayoutFrames = 0;
constexpr int kWebLayoutSlide = 3;
constexpr int kWebLayoutPopup = 4;

// Texts of a failed run (GetFailure); each takes its "%s" in order.
constexpr UINT IDS_WEBALBUM_BAD_TITLE = 24560;       // the title "%s" cannot name a folder
constexpr UINT IDS_WEBALBUM_FOLDER_FAILED = 24561;   // the folder %s could not be made
constexpr UINT IDS_WEBALBUM_FOREIGN_PAGE = 24562;    // the folder %s holds a page %s of its own
constexpr UINT IDS_WEBALBUM_PICTURE_FAILED = 24563;  // the picture of %s could not be written to %s
constexpr UINT IDS_WEBALBUM_FILE_FAILED = 24564;     // %s could not be written
constexpr UINT IDS_WEBALBUM_NOTHING = 24565;         // the album has no pictures

// The line every page of a run carries in its head: only pages with it are
// the generator's own, to replace or delete in a later run.
inline constexpr const char* kWebAlbumPageMark = "<meta name=\"generator\" content=\"Corvala web album\">";

// Final notices of a run (lParam of WM_WEBALBUM_PROGRESS).
constexpr LPARAM kWebAlbumCompleted = 1;
constexpr LPARAM kWebAlbumCancelled = 2;
constexpr LPARAM kWebAlbumFailed = 3;

// String ids of the progress texts.
constexpr UINT IDS_WEBALBUM_FILE_PROCESSING = 24395;
constexpr UINT IDS_WEBALBUM_PAGE_EXPORTING = 24396;

// The size of a background made when the view gives none.
constexpr int kDefaultWebBackWidth = 800;
constexpr int kDefaultWebBackHeight = 640;

class CWebAlbumGenerator {
 public:
  using PostFunction = std::function<BOOL(HWND, UINT, WPARAM, LPARAM)>;
  using TickFunction = std::function<DWORD()>;

  // Style 1, layout 4, quality 75, title box (0, 0, 200, 50), background
  // name "Back.jpg", rule colour RGB(0, 0, 128). The screen width is read
  // here (UI thread); the picture names use GetTickCount;
  // notices go through PostMessage; templates come from the program
  // folder's "WebTemplate". Each has a setter below for tests.
  CWebAlbumGenerator(HWND notifyWindow, CProgressWindow* progress);
  // Cancels a run still going and joins the worker.
  virtual ~CWebAlbumGenerator();
  CWebAlbumGenerator(const CWebAlbumGenerator&) = delete;
  CWebAlbumGenerator& operator=(const CWebAlbumGenerator&) = delete;

  // ---- set-up (UI thread, before Start) ------------------------------------
  // Type 0 layout 4, 1 layout 3, 2 layout 0; any other Type keeps the
  // constructed layout. Keeps the template (not owned) and makes the style
  // name from its Name.
  virtual void SetTemplate(const CWebTemplate* webTemplate);
  void SetLibrary(CMediaLibrary* library) { m_library = library; }
  void SetOutputFolder(std::string_view folder);
  void SetPageColour(COLORREF colour) { m_pageColour = colour; }
  void SetQuality(int quality) { m_quality = quality; }
  void SetProgressTexts(const std::array<UINT, 5>& ids) { m_progressTexts = ids; }
  void SetTitle(std::string_view title, const LOGFONT& font, COLORREF colour);
  void SetCaptionFont(const LOGFONT& font, COLORREF colour);
  // Makes the album folder (outputFolder + "/" + the trimmed title, or the
  // template's display name) and its "thumbnails", "Images" and
  // "Resources"; removes only pages an earlier run wrote (they carry
  // kWebAlbumPageMark) from it. The album folder becomes the output folder.
  // False, with GetFailure, when the name is not one folder name ("/",
  // "\", "." or ".."), when the folder holds a page of the names this
  // layout writes that is not the generator's, or when it cannot be made;
  // nothing is then changed on disk.
  bool PrepareOutputFolder();
  void SetPageCount(int count) { m_pageCount = count; }
  // Inserts the item before `position` (position == count appends) and
  // returns the position; a null item or a position outside 0..count is
  // refused with 0.
  int AddItem(std::unique_ptr<CWebAlbumItem> item, int position);
  // Saves the thumbnail as "thumbnails/" + name; the first one's size
  // becomes the thumbnail size. The result of the save; a failed save
  // fails the run (Start ends it at once with notice 3 and the reason).
  bool SaveThumbnail(CBaseImage& image, std::string_view name);
  // A 32-bit copy of the image, or 800 x 640 white without one, saved as
  // "Resources/Back.jpg". Sets the background size and the picture box
  // (three quarters of it in the pop-up layout; a picture's own box is
  // never smaller than its frame on the base page, so no picture comes out
  // smaller than its thumbnail). True; a failed save fails the run as for
  // a thumbnail.
  bool SetBackground(CBaseImage* image);
  void SetTitleRect(LONG left, LONG top, LONG right, LONG bottom);
  // Starts the worker unless one was started (one run per generator). True.
  // A run whose folder was not prepared fails at once (notice 3).
  bool Start();

  // ---- the run's end (owner) -----------------------------------------------
  // Asks a running worker to stop at its next progress step (a cancel).
  void Cancel() { m_stop.store(true); }
  // Waits up to `timeoutMs` for the worker to end and joins it; true when
  // no worker runs any more.
  bool Join(DWORD timeoutMs);
  // The album's entry page: "base0.html" or "index.html" in the album.
  virtual std::string GetIndexPath() const = 0;
  // Why the set-up or the run failed, in words for the user ("" when it
  // did not). Read it on the UI thread, after Join.
  const std::string& GetFailure() const { return m_failure; }

  // ---- injection (tests) ---------------------------------------------------
  void SetScreenWidth(int width) { m_screenWidth = width; }
  void SetTickSource(TickFunction ticks) { m_ticks = std::move(ticks); }
  void SetPoster(PostFunction post) { m_post = std::move(post); }
  // The folder holding "style_thumb" and "style_film".
  void SetTemplateFolder(std::string_view folder) { m_templateFolder = folder; }
  // The process-wide picture counter (0 to 50), for tests that need
  // predictable picture names.
  static void SetPictureCounter(int value);

  // ---- what the set-up made (tests, the view) ------------------------------
  int GetStyle() const { return m_style; }
  int GetLayout() const { return m_layout; }
  int GetQuality() const { return m_quality; }
  const std::string& GetOutputFolder() const { return m_outputFolder; }
  const std::string& GetStyleName() const { return m_styleName; }
  SIZE GetBoxSize() const { return {m_boxWidth, m_boxHeight}; }
  SIZE GetThumbSize() const { return {m_thumbWidth, m_thumbHeight}; }
  SIZE GetBackSize() const { return {m_backWidth, m_backHeight}; }
  RECT GetTitleRect() const { return m_titleRect; }
  RECT GetBasePageNavRect() const { return m_basePageNavRect; }
  RECT GetImagePageNavRect() const { return m_imagePageNavRect; }
  int GetItemCount() const { return static_cast<int>(m_items.size()); }
  const CWebAlbumItem& GetItem(int index) const { return *m_items[index]; }

 protected:
  class CPageFile;

  // The worker's body: false ends the run as failed (the thread posts 3).
  virtual bool Run() = 0;
  // The page's style block.
  virtual void WriteStyle(CPageFile& file) = 0;

  // The common start of a run: the items and the picture step. False fails
  // the run (no items, no prepared folder); true with *cancelled when the
  // user cancelled (notice 2 is posted); else the pages follow.
  bool RunCommonStart(bool* cancelled);
  // Posts the final notice.
  void PostOutcome(LPARAM outcome);
  // Cancels a running worker and joins it. Every generator class calls it
  // from its own destructor, while its Run and writers still exist.
  void StopWorker();
  // Reports (current, total) to the progress window; false once the user
  // or the owner cancelled.
  bool ReportProgress(DWORD current, DWORD total);
  // Keeps the first reason of a failure: the string `textId` with its
  // "%s" filled in order.
  void SetFailure(UINT textId, std::initializer_list<std::string_view> values);

  // ---- shared page writers -------------------------------------------------
  std::string PagePath(std::string_view name) const;
  void WriteHead(CPageFile& file);
  void WriteTitle(CPageFile& file, std::string_view text);
  void WriteScriptInclude(CPageFile& file);
  void WriteNextFunction(CPageFile& file, int index);
  void WriteImgTag(CPageFile& file, std::string_view src, const char* id, const char* alt, int border,
                   int width, int height);
  enum class LinkKind { kNavigation, kThumbnail };
  void WriteLink(CPageFile& file, std::string_view href, std::string_view src, const char* id,
                 const char* alt, LinkKind kind);
  void WritePrevLink(CPageFile& file, int index, bool basePage);
  void WriteNextLink(CPageFile& file, int index, bool basePage);
  void WriteSpacer(CPageFile& file);
  void WritePrevBox(CPageFile& file, int page);
  void WriteNextBox(CPageFile& file, int page);
  // The navigation of a picture page (pop-up and frames layouts).
  void WriteImageNavigation(CPageFile& file, int index);
  // "#rrggbb" of a COLORREF.
  static std::string ColourText(COLORREF colour);
  // The font rule "{font-family:...}\n".
  static std::string FontRule(const LOGFONT& font, COLORREF colour);
  // The background's place on base pages, in percent of the screen.
  int BackgroundLeftPercent() const;
  // Whether base pages use the template's own buttons.
  bool UsesStyleButtons() const;

  int m_style = 1;
  int m_layout = kWebLayoutPopup;
  int m_quality = 75;
  int m_pageCount = 0;
  int m_boxWidth = 0;
  int m_boxHeight = 0;
  int m_thumbWidth = 0;
  int m_thumbHeight = 0;
  int m_backWidth = 0;
  int m_backHeight = 0;
  RECT m_basePageNavRect{};
  RECT m_imagePageNavRect{};
  RECT m_titleRect{0, 0, 200, 50};
  std::unique_ptr<CImageBuffer> m_background;
  std::string m_backgroundName = "Back.jpg";
  COLORREF m_pageColour = 0;
  std::string m_title;
  std::string m_styleName;
  LOGFONT m_titleFont{};
  COLORREF m_titleColour = 0;
  LOGFONT m_captionFont{};
  COLORREF m_captionColour = 0;
  COLORREF m_ruleColour = RGB(0, 0, 128);
  HWND m_notifyWindow = nullptr;
  CProgressWindow* m_progress = nullptr;
  std::vector<std::unique_ptr<CWebAlbumItem>> m_items;
  std::string m_outputFolder;
  // A page file that could not be opened or written (CPageFile sets it).
  std::string m_failedPage;
  const CWebTemplate* m_template = nullptr;
  std::array<UINT, 5> m_progressTexts{};
  CMediaLibrary* m_library = nullptr;

 private:
  void ThreadMain();
  // 0 done, 1 nothing to do, 2 cancelled.
  int PictureStep();
  // False when the picture could not be written (the failure is set).
  bool ProcessPicture(CWebAlbumItem& item);
  std::string NextPictureName();
  // False when a template file could not be copied (the failure is set).
  bool CopyResources();
  bool CopyFolderFiles(const std::string& source, const std::string& destination);
  void ComputeNavigationRects();

  int m_screenWidth = 0;
  TickFunction m_ticks;
  PostFunction m_post;
  std::string m_templateFolder;
  // PrepareOutputFolder succeeded: without it Run fails at once (one
  // notice 3), so a view that starts anyway still hears how it ended.
  bool m_prepared = false;
  // Picture names made in this run.
  std::vector<std::string> m_madeNames;
  // The first reason of a failure; written by the UI thread before Start
  // and by the worker during the run.
  std::string m_failure;

  std::atomic<bool> m_stop{false};
  bool m_started = false;
  std::thread m_thread;
  std::mutex m_doneMutex;
  std::condition_variable m_doneCondition;
  bool m_done = false;
};

// The generator of the template's Type: CThumbAlbumGenerator for Type 1 and
// below, CFilmAlbumGenerator for Type 2 and above; SetTemplate is called.
// The template is not copied: it must outlive the generator (the view's
// template list does).
std::unique_ptr<CWebAlbumGenerator> CreateWebAlbumGenerator(const CWebTemplate& webTemplate, HWND notifyWindow,
                                                            CProgressWindow* progress);
