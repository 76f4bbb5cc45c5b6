/*
 * Shows the grabbed links as checkable rows, queues and starts the ticked ones, and updates rows
 * from the notices that tasks send to the window. A row leads to its link by address, a notice
 * leads to link and queue entry by the low 16 bits of the id, and a link's Marked flag says that
 * its download is under way. Download adds to the number of expected endings and OnDownloadNotify
 * counts them; when both agree, the Download button is enabled again. Link indexes shift when
 * links are dropped, so Download carries addresses across the queueing.
 */
#include "internet/panes/download_file_list.h"

#include <cstdio>

#include "internet/download/download_notify.h"
#include "internet/download/download_task.h"
#include "internet/model/download_kind.h"
#include "internet/model/web_grabber.h"
#include "platform/ui/controls/text_compare.h"
#include "resources/strings/string_table.h"

namespace {

struct NoticeRow {
  int code;
  UINT text;  // 0: none, or the task's name for code 0
  bool ends;
  bool counts;
  bool saved;
};

// How each notice shows and what it does. A task that finds no usable size
// ends with code 3: it ends and counts like a failure, or the Download
// button would never come back; a refused FTP connection counts too.
constexpr NoticeRow kNotices[] = {
    {kNoticeFileName, 0, false, false, false},   {kNoticeLength, 13151, false, false, false},
    {kNoticeComplete, 13156, true, true, true},  {kNoticeNoSize, 13158, true, true, false},
    {kNoticeProgress, 13152, false, false, false}, {kNoticeBadUrl, 13150, true, true, false},
    {kNoticeConnecting, 13153, false, false, false}, {kNoticeRefused, 13154, true, true, false},
    {kNoticeStopped, 13157, true, true, false},  {kNoticeDone, 13155, true, true, true},
    {kNoticeFailed, 13158, true, true, false},
};

// A text without '%' is returned whole; a formatted one is cut to the 255 characters that fit the
// buffer.
std::string Format(UINT id, LPARAM value) {
  const std::string pattern = LoadResString(id);
  if (pattern.find('%') == std::string::npos) return pattern;
  char text[256];
  std::snprintf(text, sizeof(text), pattern.c_str(), static_cast<int>(value));
  return text;
}

}  // namespace

CDownLoadFileList::CDownLoadFileList(CWebGrabber& grabber) : m_grabber(grabber) {}
CDownLoadFileList::~CDownLoadFileList() = default;

void CDownLoadFileList::InitColumns() {
  static constexpr struct {
    UINT text;
    int width;
  } kColumns[] = {{13148, 180}, {13022, 120}, {13149, 120}, {13193, 180}, {13194, 180}};
  for (int i = 0; i < 5; ++i) InsertColumn(i, LoadResString(kColumns[i].text), LVCFMT_LEFT, kColumns[i].width);
  SetExtendedStyle(GetExtendedStyle() | LVS_EX_GRIDLINES | LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
}

std::string CDownLoadFileList::GetMediaType(const std::string& name) { return GetDownloadKindText(name); }

std::string CDownLoadFileList::GetRowUrl(int row) const {
  // The item data is an index into m_rowUrls and not a row number, so it still finds the address
  // after rows are sorted or deleted. An index out of range gives an empty address.
  const LPARAM key = GetItemData(row);
  return key >= 0 && static_cast<std::size_t>(key) < m_rowUrls.size() ? m_rowUrls[static_cast<std::size_t>(key)]
                                                                      : std::string();
}

int CDownLoadFileList::FindRow(const std::string& url) const {
  for (int row = 0; row < GetItemCount(); ++row) {
    if (GetRowUrl(row) == url) return row;
  }
  return -1;
}

int CDownLoadFileList::FindLink(const std::string& url) const {
  CGrabbedLinkList& links = *m_grabber.GetLinkList();
  for (int i = 0; i < links.GetCount(); ++i) {
    if (links.GetAt(i).Url == url) return i;
  }
  return -1;
}

void CDownLoadFileList::EnableDownloadButton(bool enable) {
  if (m_enableDownload) m_enableDownload(enable);
}

void CDownLoadFileList::AddLinkRows() {
  CGrabbedLinkList& links = *m_grabber.GetLinkList();
  int position = 0;
  for (int i = 0; i < links.GetCount(); ++i) {
    const CGrabbedLink& link = links.GetAt(i);
    const std::string type = GetMediaType(link.Name);
    // Links whose name has no known kind get no row but stay in the link list.
    if (type.empty()) continue;
    LVFINDINFO find;
    find.flags = LVFI_STRING | LVFI_PARTIAL;
    find.psz = link.Name.c_str();
    // Rows are matched by name and not by address: the link is skipped when a row's text already
    // begins with its name.
    if (FindItem(&find) >= 0) continue;
    const int row = InsertItem(position++, link.Name);
    // The size before the push is the index the address gets on the next line, so these two steps
    // must stay in this order.
    SetItemData(row, static_cast<LPARAM>(m_rowUrls.size()));
    m_rowUrls.push_back(link.Url);
    SetItemText(row, kColumnType, type);
    SetItemText(row, kColumnUrl, link.Url);
  }
}

// Queues and starts the ticked links and returns how many were newly queued. Marks of running
// downloads are taken off first and put back afterwards, because QueueMarkedLinks acts on every
// marked link and OnDownloadNotify finds a link only while it is marked.
int CDownLoadFileList::Download() {
  CGrabbedLinkList& links = *m_grabber.GetLinkList();
  // Links already downloading stay out of this queueing (the queue would
  // drop them as duplicates of their own entries).
  std::vector<int> running;
  for (int i = 0; i < links.GetCount(); ++i) {
    if (links.GetAt(i).Marked) {
      running.push_back(i);
      links.GetAt(i).Marked = 0;
    }
  }
  std::vector<std::string> ticked;
  for (int row = 0; row < GetItemCount(); ++row) {
    if (!GetCheck(row)) continue;
    const int link = FindLink(GetRowUrl(row));
    // Skips rows whose link has left the list and links that are already downloading.
    if (link < 0 || std::find(running.begin(), running.end(), link) != running.end()) continue;
    links.GetAt(link).Marked = 1;
    ticked.push_back(links.GetAt(link).Url);
  }
  // Addresses replace the indexes here, because QueueMarkedLinks may remove links and move the
  // later ones up.
  std::vector<std::string> runningUrls;
  for (int i : running) runningUrls.push_back(links.GetAt(i).Url);
  if (ticked.empty()) {
    // Nothing was ticked, so the marks are restored before leaving; without them the running
    // downloads would no longer match their notices.
    for (const std::string& url : runningUrls) links.GetAt(FindLink(url)).Marked = 1;
    return 0;
  }
  m_grabber.QueueMarkedLinks();
  // Only links that were queued (not refused as already queued) end with a
  // notice and are counted.
  int queued = 0;
  for (const std::string& url : ticked) {
    const int link = FindLink(url);
    // A link refused as already queued was removed from the list, so FindLink gives -1 and it is
    // not counted.
    if (link >= 0 && links.GetAt(link).Marked) ++queued;
  }
  for (const std::string& url : runningUrls) {
    const int link = FindLink(url);
    if (link >= 0) links.GetAt(link).Marked = 1;
  }
  if (queued == 0) return 0;
  // Endings still due are carried over. With 3 expected, 1 finished and 2 newly queued, the new
  // total is (3 - 1) + 2 = 4 and the count starts again from 0. After a completed round m_expected
  // is -1 and adds nothing.
  m_expected = (m_expected > 0 ? m_expected - m_finished : 0) + queued;
  m_finished = 0;
  CDownloadQueue& queue = *m_grabber.GetQueue();
  for (int k = 0; k < queue.GetCount(); ++k) {
    // Starting by index calls the task directly; the scheduler and its limit come in only with
    // index -1.
    if (m_grabber.StartTask(k) >= 0) EnableDownloadButton(false);
  }
  return queued;
}

LRESULT CDownLoadFileList::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DOWNLOAD_NOTIFY) return OnDownloadNotify(wParam, lParam);
  return CDataAudioBaseView::WindowProc(message, wParam, lParam);
}

LRESULT CDownLoadFileList::OnDownloadNotify(WPARAM wParam, LPARAM lParam) {
  // The upper half holds the id and the lower half the code: 0x00050003 is code 3 from task 5.
  const int taskId = static_cast<int>((wParam >> 16) & 0xFFFF);
  const int code = static_cast<int>(wParam & 0xFFFF);
  // A code missing from the table keeps these defaults: it shows an empty status, ends nothing and
  // is not counted.
  NoticeRow notice{code, 0, false, false, false};
  for (const NoticeRow& row : kNotices) {
    if (row.code == code) notice = row;
  }
  CGrabbedLinkList& links = *m_grabber.GetLinkList();
  CDownloadQueue& queue = *m_grabber.GetQueue();
  int linkIndex = -1;
  for (int i = 0; i < links.GetCount(); ++i) {
    const CGrabbedLink& link = links.GetAt(i);
    // The mark is required as well, so a finished link does not take notices from a later task
    // with the same low bits.
    if ((link.Id & 0xFFFF) == taskId && link.Marked == 1) {
      linkIndex = i;
      break;
    }
  }
  // The queue entry of the notice, while it is queued.
  int entryIndex = -1;
  for (int k = 0; k < queue.GetCount(); ++k) {
    const std::shared_ptr<CDownloadTask> task = queue.GetTask(k);
    if (task && (task->GetId() & 0xFFFF) == taskId) {
      entryIndex = k;
      break;
    }
  }
  std::string status;
  if (code == kNoticeFileName) {
    // The name lives in the task: read only while its entry is queued.
    if (entryIndex >= 0 && lParam) status = reinterpret_cast<const char*>(lParam);
  } else if (notice.text) {
    status = Format(notice.text, lParam);
  }
  if (code == kNoticeFailed && entryIndex >= 0) {
    // The reason follows the state: a server's answer, a full disk.
    const std::string reason = queue.GetTask(entryIndex)->GetFailureReason();
    if (!reason.empty()) status += ": " + reason;
  }
  std::string savedPath;
  if (notice.saved && entryIndex >= 0) {
    // The task's own target, read before its entry goes.
    savedPath = queue.GetTask(entryIndex)->GetTargetPath();
  }
  // The full id is read while the entry is still queued, for the case below where no link matches.
  const std::int32_t entryId = entryIndex >= 0 ? queue.GetTask(entryIndex)->GetId() : -1;
  // Only the downloads of this list count (a stray notice does not).
  if (notice.counts && (linkIndex >= 0 || entryIndex >= 0)) ++m_finished;

  if (linkIndex >= 0) {
    CGrabbedLink& link = links.GetAt(linkIndex);
    const int row = FindRow(link.Url);
    // The row may be gone while its download goes on; the notice is then handled without showing
    // it.
    if (row >= 0) SetItemText(row, kColumnStatus, status);
    if (notice.ends) {
      queue.Remove(link.Id);
      // Unmarking lets the link be queued again by a later Download.
      link.Marked = 0;
    }
    if (notice.saved) {
      // Used when the entry was no longer queued and the task could not be asked for its path.
      if (savedPath.empty()) savedPath = m_grabber.GetDownloadFolder() + link.Name;
      if (row >= 0) SetItemText(row, kColumnSavedPath, savedPath);
      if (m_addToLibrary) m_addToLibrary(savedPath);
    }
  } else if (notice.ends && entryId >= 0) {
    // The link is no longer listed or marked, but the entry has ended and must still leave the
    // queue.
    queue.Remove(entryId);
  }
  if (m_expected == m_finished) {
    EnableDownloadButton(true);
    // With 0 here, the next notice that counts nothing would find both numbers equal and enable
    // the button again.
    m_expected = -1;
    m_finished = 0;
  }
  return 1;
}

// Keeps only rows that are ticked and whose link is listed, marked, queued and busy. A row whose
// task is idle takes its queue entry and its link with it; the other rows removed leave both
// alone.
void CDownLoadFileList::Prune() {
  CGrabbedLinkList& links = *m_grabber.GetLinkList();
  CDownloadQueue& queue = *m_grabber.GetQueue();
  // Runs from the last row up, since deleting a row moves the rows after it.
  for (int row = GetItemCount() - 1; row >= 0; --row) {
    const int link = FindLink(GetRowUrl(row));
    if (!GetCheck(row) || link < 0) {
      DeleteItem(row);
      continue;
    }
    const std::int32_t id = links.GetAt(link).Id;
    int entry = -1;
    if (!links.GetAt(link).Marked || !queue.Find(id, &entry)) {
      DeleteItem(row);
      continue;
    }
    const std::shared_ptr<CDownloadTask> task = queue.GetTask(entry);
    // The task is null if the entry went away after Find returned its index.
    if (!task || !task->IsBusy()) {
      DeleteItem(row);
      queue.Remove(id);
      links.RemoveAt(link);
    }
  }
}

BOOL CDownLoadFileList::OnNotifyReflect(NMHDR* header, LRESULT* result) {
  if (header->code == LVN_COLUMNCLICK) {
    SortByColumn(reinterpret_cast<NMLISTVIEW*>(header)->iSubItem);
    *result = 0;
    return TRUE;
  }
  if (header->code == LVN_BEGINDRAG) {
    *result = 0;  // rows are not dragged
    return TRUE;
  }
  return CDataAudioBaseView::OnNotifyReflect(header, result);
}

void CDownLoadFileList::SortByColumn(int column) {
  // The direction flips with every call, whichever column is given. From state 0x10002, column 2
  // sorted high to low, the flag becomes 0 and the state 2, which is low to high; the next call
  // sets the flag again.
  const DWORD flag = (m_sortState & 0xFFFF0000u) ? 0 : 0x10000u;
  m_sortState = flag | (static_cast<DWORD>(column) & 0xFFFF);
  // Set flag: 1 when the first sorts before the second (high to low);
  // clear: 1 when it sorts after (low to high).
  SortItems([&](int first, int second) {
    // The callback's arguments are used as row indexes, so the texts are read from the list
    // itself.
    const std::string a = GetItemText(first, column);
    const std::string b = GetItemText(second, column);
    return (flag ? CompareTextLess(a, b) : CompareTextForSort(a, b)) ? 1 : 0;
  });
}
