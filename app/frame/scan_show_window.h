#pragma once
// The scan progress panel of the import side (CScanShowWnd) as the library
// browser's left tree pane hosts it: CScanShowWindow is the pane's
// IScanProgressWindow over one panel, and CScanShowWindowFactory makes them
// for the pane. The panel's Stop button reaches the pane's StopScan, its
// Hide button the pane's ResizeScanProgress.
//
// The library's report after each added media (UpdateScanCounts) comes on
// whichever thread adds the media, while the pane makes and ends the panel
// on the UI thread: the factory keeps the panel that is shown behind a
// lock, taken by the report and by the panel's end, so a report never
// reaches a panel that is going. The pane may end the scan while a button
// command of the panel still runs (Stop handles messages while it waits for
// the worker): the panel's window goes at once, its object is kept by the
// factory until that command has returned.
//
// UI thread, apart from CScanShowWindowFactory::UpdateScanCounts (any
// thread).

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "browser/tree/scan_progress.h"

class CScanShowWnd;
class CScanShowWindowFactory;

class CScanShowWindow : public IScanProgressWindow {
 public:
  // The panel's object; EMyUIError when the skin section cannot be read.
  CScanShowWindow(CScanShowWindowFactory& factory, IScanProgressPane& pane);
  ~CScanShowWindow() override;
  CScanShowWindow(const CScanShowWindow&) = delete;
  CScanShowWindow& operator=(const CScanShowWindow&) = delete;

  bool Create(CWindow* pane) override;
  bool IsWindow() const override;
  int GetDesignHeight() const override;
  void Place(int x, int y, int width, int height) override;
  void SetFileNumber(const std::string& folder, int count) override;
  // UI thread only, like the rest; reports of other threads go through the
  // factory.
  void SetTotalMediaNumber(int a, int b, int c, CBaseImage* image, const std::string& text, int flag) override;
  void RegisterFocus() override;
  void Destroy() override;

  CScanShowWnd* GetPanel() const;

 private:
  friend class CScanShowWindowFactory;
  struct Parts;
  CScanShowWindowFactory& m_factory;
  std::unique_ptr<Parts> m_parts;
};

class CScanShowWindowFactory : public IScanProgressWindowFactory {
 public:
  CScanShowWindowFactory();
  ~CScanShowWindowFactory() override;
  CScanShowWindowFactory(const CScanShowWindowFactory&) = delete;
  CScanShowWindowFactory& operator=(const CScanShowWindowFactory&) = delete;

  // Null when the skin has no "ScanShow" section.
  std::unique_ptr<IScanProgressWindow> CreateScanProgressWindow(IScanProgressPane& pane) override;

  // The library's report to the panel that is shown; nothing without one.
  // Any thread.
  void UpdateScanCounts(int index, int count, int reserved, CBaseImage* thumbnail, const std::string& path,
                        int faces);

  // The panel that is shown, null when none (UI thread).
  CScanShowWnd* GetShownPanel();
  // How many panels were created in a pane so far (UI thread).
  int GetPanelsCreated() const { return m_created; }
  // Panels whose window went during one of their commands, kept until it
  // has returned.
  std::size_t GetRetiredCount() const { return m_retired.size(); }

 private:
  friend class CScanShowWindow;
  // The panel whose window exists and is fed (UI thread, under the lock).
  void SetShown(CScanShowWnd* panel);
  void Unshow(CScanShowWnd* panel);
  // Keeps the parts of a panel whose command still runs.
  void Retire(std::unique_ptr<CScanShowWindow::Parts> parts);
  void ReapRetired();

  std::mutex m_lock;
  CScanShowWnd* m_shown = nullptr;
  int m_created = 0;
  std::vector<std::unique_ptr<CScanShowWindow::Parts>> m_retired;
};
