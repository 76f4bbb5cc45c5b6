#pragma once
// One queued download: its address, FTP credentials and the download task
// made with it. Destroying the entry stops the task and destroys it (the
// task's destructor joins its threads).

#include <cstdint>
#include <memory>
#include <string>

#include "internet/download/download_task.h"

class CWebGrabber;

class CDownloadEntry {
 public:
  // Makes the task at once (CreateTask); its result is not looked at.
  // `folder`: where below the download folder the file goes ("day1/"),
  // as the FTP walk found it; empty for the download folder itself.
  CDownloadEntry(CWebGrabber* owner, std::int32_t id, std::string url, std::string host, std::string user,
                 std::string password, int isFtp, std::string folder = {});
  ~CDownloadEntry();
  CDownloadEntry(const CDownloadEntry&) = delete;
  CDownloadEntry& operator=(const CDownloadEntry&) = delete;

  // The FTP or HTTP task with the entry's id, the owner's folder and
  // notice target; SetUrl's result (0, or 26 for an empty address).
  int CreateTask();

  std::int32_t Id;
  CWebGrabber* Owner;
  // Shared so a scheduler pass can start it outside the queue's lock while
  // the entry is removed; the entry is its owner.
  std::shared_ptr<CDownloadTask> Task;
  int IsFtp;
  std::string Host;
  std::string User;
  std::string Password;
  std::string Url;
  std::string Folder;
};
