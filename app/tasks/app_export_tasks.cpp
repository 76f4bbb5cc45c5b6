/*
 * Connects the export page and the backup, mail and photo sharing tasks to the running program.
 * CreateAppExportPage builds the page with callbacks into the host; later Run picks a task by its
 * type, and backup and mail find that page again through the frame's collection container and take
 * their items from its lists. Photo sharing reads the host's collection list instead and keeps its
 * share object in m_share after the task returns.
 */
#include "app/tasks/app_export_tasks.h"

#include <string>
#include <vector>

#include "app/frame/frame_host.h"
#include "app/frame/main_frame.h"
#include "app/main_app.h"
#include "app/tasks/main_app_task_panel.h"
#include "browser/collection/collection_container.h"
#include "browser/collection/collection_list.h"
#include "export/backup/dlg_back_up.h"
#include "export/backup/export_bk_wnd.h"
#include "export/sharing/photo_share.h"
#include "export/sharing/send_mail_option_dlg.h"
#include "library/media_library.h"

namespace {

// The export window with the program's library texts and module switch.
class CAppExportPage : public CExportBkWnd {
 public:
  // The callbacks hold this and look up the frame and the library at each call, so either may be
  // absent at that moment. The host is kept by reference and must outlive the page.
  CAppExportPage(CMainAppTaskPanelHost& host, ICollectionHost& collection) : CExportBkWnd(collection), m_host(host) {
    SetModuleSwitch([this](int module) {
      CMainFrame* frame = m_host.GetFrame();
      if (!frame) return;
      // The numbers follow the order photo, video, music, document; any other number switches
      // nothing.
      switch (module) {
        case 0: frame->SwitchToPhotoModule(); break;
        case 1: frame->SwitchToVideoModule(); break;
        case 2: frame->SwitchToMusicModule(); break;
        case 3: frame->SwitchToDocumentModule(); break;
        default: break;
      }
    });
    SetFieldText([this](std::int32_t id, int field) {
      CMediaLibrary* library = m_host.GetApp().GetMediaLibrary();
      return library ? library->GetFieldText(id, field, 0).value_or(std::string()) : std::string();
    });
  }

 private:
  CMainAppTaskPanelHost& m_host;
};

void AppendIds(std::vector<std::int32_t>& ids, const CCollectionList* list) {
  if (!list) return;
  for (int i = 0; i < list->GetCount(); ++i) ids.push_back(list->GetAt(i)->libraryId);
}

}  // namespace

std::unique_ptr<CCollectionContentPage> CreateAppExportPage(CMainAppTaskPanelHost& host) {
  ICollectionHost* collection = host.GetFrameHost().GetCollectionHost();
  if (!collection) return nullptr;
  return std::make_unique<CAppExportPage>(host, *collection);
}

// Gives null when a link of the chain is absent or when the body's export window is of another
// class, so callers need a single test.
CExportBkWnd* FindExportWindow(const CCollectionCommonWnd* container) {
  if (!container || !container->GetBody()) return nullptr;
  return dynamic_cast<CExportBkWnd*>(container->GetBody()->GetExportWindow());
}

CAppExportTasks::CAppExportTasks(CMainAppTaskPanelHost& host) : m_host(host) {}

CAppExportTasks::~CAppExportTasks() = default;

// False comes only from a backup whose run failed. Mail and sharing do not report their outcome
// here, and an unknown type counts as done.
bool CAppExportTasks::Run(int type) {
  switch (type) {
    case kTaskExport: return RunExport();
    case kTaskEmail: RunMail(); break;
    case kTaskPhotoSharing: RunPhotoShare(); break;
    default: break;
  }
  return true;
}

bool CAppExportTasks::RunExport() {
  CExportBkWnd* window = FindExportWindow(m_host.GetFrame() ? m_host.GetFrame()->GetCollectionContainer() : nullptr);
  CMediaLibrary* library = m_host.GetApp().GetMediaLibrary();
  // With no export page or library there is nothing to back up, which is not reported as a
  // failure.
  if (!window || !library) return true;
  SBackupContext context;
  context.pictures = window->GetSelectedPictures();
  context.videos = window->GetSelectedVideos();
  context.audio = window->GetAudioItems();
  context.documents = window->GetDocItems();
  context.library = library;
  context.setBusy = [this](bool busy) { m_host.GetApp().SetBusy(busy); };
  context.mainFrame = m_host.GetFrame();
  CDlgBackUp dialog(std::move(context));
  dialog.SetBackupName(window->GetFolderName());
  dialog.DoModal(m_host.GetFrame());
  return !dialog.RunFailed();
}

void CAppExportTasks::RunMail() {
  CExportBkWnd* window = FindExportWindow(m_host.GetFrame() ? m_host.GetFrame()->GetCollectionContainer() : nullptr);
  CMediaLibrary* library = m_host.GetApp().GetMediaLibrary();
  if (!window || !library) return;
  // The count, then the pictures, the videos, the music and the documents.
  std::vector<std::int32_t> ids{0};
  for (const CCollectionList* list :
       {window->GetSelectedPictures(), window->GetSelectedVideos(), window->GetAudioItems(), window->GetDocItems()}) {
    AppendIds(ids, list);
  }
  // The first entry was reserved for the count and does not count itself: two pictures and one
  // document give four entries, so it becomes 3.
  ids[0] = static_cast<std::int32_t>(ids.size() - 1);
  // Declared before the dialog and therefore destroyed after it, because the context passes on its
  // address.
  CLibraryMailMedia media(*library);
  SMailContext context;
  context.media = &media;
  context.pauseMediaDetection = [this](bool pause) { m_host.GetApp().PauseMediaDetection(pause); };
  context.mainFrame = m_host.GetFrame();
  CSendMailOptionDlg dialog(std::move(context));
  if (dialog.SetFiles(ids)) dialog.DoModal(m_host.GetFrame());
}

void CAppExportTasks::RunPhotoShare() {
  // The previous share's folder goes to the trash before the new share.
  m_share.reset();
  // Without the reset above, the new share would be built before the assignment destroyed the old
  // one.
  m_share = std::make_unique<CPhotoShare>();
  std::vector<std::string> paths;
  if (const CCollectionList* list = m_host.GetCollectionList()) {
    CMediaLibrary* library = m_host.GetApp().GetMediaLibrary();
    for (int i = 0; i < list->GetCount(); ++i) {
      const CCollectionItem* item = list->GetAt(i);
      std::string path = item->GetPath();
      // The item's own path comes first; the library is asked only when that is empty and the id
      // is not negative. A path found in neither place is added empty, so there is one entry per
      // item.
      if (path.empty() && library && item->libraryId >= 0) {
        if (const std::string* own = library->GetMediaPath(item->libraryId)) path = *own;
      }
      paths.push_back(std::move(path));
    }
  }
  m_share->AddPictures(paths);
  // Share runs only once ReadExePath has succeeded; otherwise the outcome is set directly. A
  // message id of 0 shows nothing.
  const PhotoShareOutcome outcome = m_share->ReadExePath() ? m_share->Share() : PhotoShareOutcome::kNoMessenger;
  if (const UINT text = CPhotoShare::MessageId(outcome)) m_host.ShowMessage(text);
}
