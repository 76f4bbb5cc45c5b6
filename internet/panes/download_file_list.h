#pragma once
// CDownLoadFileList: the download pane's report list. One row per media
// link a grab found (name, kind, status, address, saved path) with a check
// box; ticked rows are queued by Download and their tasks' notices
// (WM_DOWNLOAD_NOTIFY) fill in the status and the saved path, and a saved
// file goes to the library. Rows are bound to their links by address, so
// they survive links that move or leave and a new grab; a notice finds its
// link by the low 16 bits of the task id, which is all the notice carries.
//
// UI thread only; the tasks' threads only post.

#include <functional>
#include <string>
#include <vector>

#include "burning/manager/views/data_audio_base_view.h"

class CWebGrabber;
struct CGrabbedLink;

inline constexpr int kDownloadListId = 5521;

class CDownLoadFileList : public CDataAudioBaseView {
 public:
  enum Column { kColumnName = 0, kColumnType, kColumnStatus, kColumnUrl, kColumnSavedPath };

  explicit CDownLoadFileList(CWebGrabber& grabber);
  ~CDownLoadFileList() override;

  // The five columns and the styles LVS_EX_GRIDLINES, LVS_EX_CHECKBOXES
  // and LVS_EX_FULLROWSELECT.
  void InitColumns();
  // Rows for the links of the last grab, on top in link order: links of a
  // known kind whose name no row starts with.
  void AddLinkRows();
  // Queues the links of the ticked rows that are not downloading already
  // and starts every queued task; the number queued.
  int Download();
  // After a navigation: rows stay only while ticked and downloading.
  void Prune();

  // The kind text of a file name ("Picture" ...), or "".
  static std::string GetMediaType(const std::string& name);
  // The address a row shows.
  std::string GetRowUrl(int row) const;

  // Where saved files go (the library); and the pane's Download button.
  void SetLibraryAdder(std::function<void(const std::string& path)> adder) { m_addToLibrary = std::move(adder); }
  void SetDownloadButton(std::function<void(bool enable)> enable) { m_enableDownload = std::move(enable); }
  int GetExpectedCount() const { return m_expected; }
  int GetFinishedCount() const { return m_finished; }
  DWORD GetSortState() const { return m_sortState; }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  BOOL OnNotifyReflect(NMHDR* header, LRESULT* result) override;

 private:
  LRESULT OnDownloadNotify(WPARAM wParam, LPARAM lParam);
  void SortByColumn(int column);
  // The row showing `url`, or -1.
  int FindRow(const std::string& url) const;
  // The index in Links of the address, or -1.
  int FindLink(const std::string& url) const;
  void EnableDownloadButton(bool enable);

  CWebGrabber& m_grabber;
  DWORD m_sortState = 0;
  int m_finished = 0;
  int m_expected = -1;
  // Row keys: a row's item data is an index here, never reused.
  std::vector<std::string> m_rowUrls;
  std::function<void(const std::string&)> m_addToLibrary;
  std::function<void(bool)> m_enableDownload;
};
