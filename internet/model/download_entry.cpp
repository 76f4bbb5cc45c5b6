#include "internet/model/download_entry.h"

#include "internet/download/ftp_download_task.h"
#include "internet/download/http_download_task.h"
#include "internet/model/web_grabber.h"

CDownloadEntry::CDownloadEntry(CWebGrabber* owner, std::int32_t id, std::string url, std::string host,
                               std::string user, std::string password, int isFtp)
    : Id(id),
      Owner(owner),
      IsFtp(isFtp),
      Host(std::move(host)),
      User(std::move(user)),
      Password(std::move(password)),
      Url(std::move(url)) {
  CreateTask();
}

CDownloadEntry::~CDownloadEntry() {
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
      if (colon != std::string::npos && host.find(':') == colon && colon + 1 < host.size() &&
          host.size() - colon - 1 <= 5 && host.find_first_not_of("0123456789", colon + 1) == std::string::npos) {
        const unsigned long value = std::stoul(host.substr(colon + 1));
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
  task->SetDownloadFolder(Owner->GetDownloadFolder());
  task->SetNotifyTarget(Owner->GetNotifyWindow(), Owner->GetNotifyMessage(), TRUE);
  const int result = task->SetUrl(Url, "", 0);
  Task = std::move(task);
  return result;
}
