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
      task = std::make_unique<CFtpDownloadTask>(Host, User, Password, 21);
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
