// The main frame's handlers of the program's private messages. Every heap
// block a message carries is taken over here and freed when its handler
// ends, whatever the handler does with it.

#include "app/browser_panes.h"
#include "app/frame/main_frame.h"
#include "app/command_line.h"
#include "idl/messages.h"
#include "browser/thumbs/thumbnail_loader.h"
#include "imaging/model/base_image.h"
#include "platform/win/trace_file.h"
#include "import/files/file_importer.h"
#include "import/files/folder_change_importer.h"
#include "platform/shell/shell_launcher.h"
#include "platform/ui/dialogs/standard_dialogs.h"
#include "platform/win/message_box.h"
#include "print/views/album_view_registry.h"
#include "resources/strings/app_title.h"

namespace {

// The back end that posts its device records (the others send them and
// free them when the call returns).
constexpr LPARAM kDeviceBackEndTwain = 2;

static_assert(WM_THUMBNAIL_READY == kThumbnailReadyMessage);

}  // namespace

LRESULT CMainFrame::OnPrivateMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled) {
  *handled = true;
  switch (message) {
    case WM_DEVICE_NOTIFY:
      // The web camera window of the Capture module adds the picture; the
      // record of a posting back end is the frame's to free.
      SendToWebCamera(message, wParam, lParam);
      if (lParam == kDeviceBackEndTwain) TakeMessagePayload<DeviceFileNotify>(wParam);
      return 0;
    case WM_DEVICE_IMPORTED:
      SendToWebCamera(message, wParam, lParam);
      return 0;
    case WM_FREE_BUFFER:
      TakeMessagePayload<MessageText>(wParam);
      return 0;
    case WM_SCAN_PROGRESS:
      // The importer takes the block.
      return m_import->OnScanProgress(wParam, lParam);
    case WM_SCAN_STARTED:
      // No panel is shown once the window is ending.
      if (m_ending) return 0;
      return m_import->OnScanStarted(wParam, lParam);
    case WM_SCAN_FINISHED:
      m_import->OnScanFinished(wParam, lParam);
      if (!m_ending) m_folderChanges->OnScanFinished();
      return 0;
    case WM_MEDIA_FOLDER_CHANGE:
      if (m_ending) {
        // Every block of this message derives from the payload base.
        TakeMessagePayload<CMessagePayload>(static_cast<std::uintptr_t>(lParam));
        return 0;
      }
      return m_folderChanges->OnMediaFolderChange(wParam, lParam);
    case WM_LIBRARY_UPDATED:
      return OnLibraryUpdated(wParam, lParam);
    case WM_OPEN_PROJECT_FILE: {
      std::unique_ptr<MessageText> path = TakeMessagePayload<MessageText>(wParam);
      if (!path) return 0;
      WriteTrace(0, "Project file requested: %s\n", path->text.c_str());
      m_pendingProjectPath = path->text;
      if (m_host.IsBusy()) return 0;
      // Only the Photo and Video modules without task pages or a single
      // page open it now; otherwise it waits (the deferred start uses it when
      // it has not run).
      const int module = m_host.GetCurrentModule();
      if ((module != kModulePhoto && module != kModuleVideo) || ArePagesShown()) return 0;
      OpenPendingProject();
      return 1;
    }
    case WM_SECOND_INSTANCE:
      if (wParam == 1) OnSecondInstance();
      return 0;
    case WM_THUMBNAIL_READY: {
      // A shown album page view with a frame of the media takes the picture
      // first, else the media pane's thumbnail view when it shows the media;
      // whatever is still waiting afterwards is deleted, so pictures nobody
      // wants never pile up in the loader.
      const auto media = static_cast<std::int32_t>(wParam);
      if (!m_ending && !OfferThumbnailToAlbumView(media)) {
        if (IThumbnailView* view = m_host.GetThumbnailView()) view->OnThumbnailReady(media);
      }
      TakeLoadedThumbnail(media).reset();
      return 0;
    }
    case WM_START_DVD:
      if (m_host.IsBusy()) return 0;
      m_pendingDvd = TRUE;
      if (!m_ready) return 0;
      SwitchToCaptureModule();
      SelectDVDCategory();
      m_pendingDvd = FALSE;
      return 0;
    case WM_SHELL_PROGRAM_FAILED: {
      // A file, folder or address that was being opened, a file going to
      // the trash or a mail being handed over failed after the program had
      // gone on. The user is doing something else by now: the notice takes
      // neither the keyboard nor the click being made, shows one text once
      // while it stands, and holds what the text speaks of (the prepared
      // pictures of a mail) until it is closed.
      std::unique_ptr<MessageText> text = TakeMessagePayload<MessageText>(wParam);
      if (!text) return 0;
      WriteTrace(0, "%s\n", text->text.c_str());
      if (m_ending) return 0;
      const std::string shown = text->text;
      ShowNoticeBox(GetSafeHwnd(), shown, kAppTitle, MB_OK | MB_ICONEXCLAMATION,
                    std::shared_ptr<MessageText>(std::move(text)));
      return 0;
    }
    case WM_OPEN_FILE_LIST: {
      std::unique_ptr<FileListPayload> list = TakeMessagePayload<FileListPayload>(wParam);
      // A list that comes while one is pending, or after the deferred start
      // imported the pending one, is dropped. Paths are kept whole.
      if (list && !m_pendingFiles && !m_deferredStarted) {
        m_pendingFiles = std::make_unique<std::vector<std::string>>(std::move(list->paths));
      }
      return 0;
    }
    default:
      break;
  }
  *handled = false;
  return 0;
}

std::function<void(const ShellProgramFailure&)> MakeShellProgramFailurePoster(HWND frame) {
  return [frame](const ShellProgramFailure& failure) {
    auto text = std::make_unique<MessageText>();
    text->text = DescribeShellProgramFailure(failure);
    PostWParamPayloadMessage(frame, WM_SHELL_PROGRAM_FAILED, std::move(text), 0);
  };
}

void CMainFrame::OnSecondInstance() {
  ++m_secondInstances;
  // Only a project file of the second instance's command line is acted on;
  // its DVD switch and media files are not.
  const HandOverRead read = ReadHandOverFile(GetHandOverFilePath());
  if (!read.valid || !read.line) return;
  const std::optional<std::string> path = FindProjectFilePath(*read.line);
  if (!path) return;
  auto text = std::make_unique<MessageText>();
  text->text = MakeAbsolutePath(*path);
  PostWParamPayloadMessage(GetSafeHwnd(), WM_OPEN_PROJECT_FILE, std::move(text), 0);
}
