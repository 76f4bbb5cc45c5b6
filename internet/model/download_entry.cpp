/*
 * Builds the download task behind one queue entry and stops it when the entry goes. The
 * constructor stores the address data, then calls CreateTask, which takes the task the owner
 * supplies or else makes an FTP or HTTP one. The task gets its poster, id, folder and notice
 * target before its address, and becomes the entry's Task last.
 */
#include "internet/model/download_entry.h"

#include "internet/download/download_names.h"
#include "internet/download/ftp_download_task.h"
#include "internet/download/http_download_task.h"
#include "internet/model/web_grabber.h"

CDownloadEntry::CDownloadEntry(CWebGrabber* owner, std::int32_t id, std::string url, std::string host,
                               std::string user, std::string password, int isFtp, std::string folder)
    : Id(id),
      Owner(owner),
      IsFtp(isFtp),
      Host(std::move(host)),
      User(std::move(user)),
      Password(std::move(password)),
      Url(std::move(url)),
      Folder(std::move(folder)) {
  CreateTask();
}

CDownloadEntry::~CDownloadEntry() {
  // A scheduler pass may still share the task, so dropping the entry's pointer alone might not end
  // it.
  if (Task) Task->Stop();
}

int CDownloadEntry::CreateTask() {
  std::unique_ptr<CDownloadTask> task = Owner->MakeTask(*this);
  if (!task) {
    if (IsFtp) {
      // A host found by a grab may name its port ("host:2121").
      std::string host = Host;
      std::uint16_t port = 21;
      const std::size_t colon = host.rfind(':');
      // Only a single colon followed by one to five digits counts, so a host with several colons
      // stays whole and std::stoul cannot overflow.
      if (colon != std::string::npos && host.find(':') == colon && colon + 1 < host.size() &&
          host.size() - colon - 1 <= 5 && host.find_first_not_of("0123456789", colon + 1) == std::string::npos) {
        const unsigned long value = std::stoul(host.substr(colon + 1));
        // "host:70000" fails here and keeps its whole text, with port 21.
        if (value > 0 && value <= 65535) {
          port = static_cast<std::uint16_t>(value);
          host.erase(colon);
        }
      }
      task = std::make_unique<CFtpDownloadTask>(host, User, Password, port);
    } else {
      task = std::make_unique<CHttpDownloadTask>();
    }
  }
  task->SetPoster(Owner->GetPoster());
  task->SetId(Id);
  // The server's folders are kept below the download folder, each name
  // made safe (no name climbs out).
  std::string folder = Owner->GetDownloadFolder();
  for (std::size_t at = 0; at < Folder.size();) {
    std::size_t end = Folder.find('/', at);
    if (end == std::string::npos) end = Folder.size();
    // Empty names are skipped, so "a//b" adds two folders, not three.
    if (end > at) folder += SafeDownloadName(std::string_view(Folder).substr(at, end - at)) + "/";
    at = end + 1;
  }
  task->SetDownloadFolder(folder);
  task->SetNotifyTarget(Owner->GetNotifyWindow(), Owner->GetNotifyMessage(), TRUE);
  const int result = task->SetUrl(Url, "", 0);
  Task = std::move(task);
  return result;
}
