// The main frame's side of media reconnect and library maintenance: the
// WM_LIBRARY_UPDATED handler and "Maintain Media Library".

#include <cstdint>
#include <memory>

#include "app/frame/frame_host.h"
#include "app/frame/main_frame.h"
#include "idl/messages.h"
#include "browser/dialogs/reconnect/database_option_page.h"
#include "browser/dialogs/reconnect/media_reconnect_dlg.h"
#include "platform/win/message_box.h"
#include "skin/pages/skin_resources.h"

namespace {

constexpr UINT kLibraryUpToDate = 12676;

}  // namespace

// wParam is either the check-all code or, when lParam is 0, a single media id. Otherwise lParam
// carries a block of ids. Returns 1 only after the dialog was shown.
LRESULT CMainFrame::OnLibraryUpdated(WPARAM wParam, LPARAM lParam) {
  // The id block is this handler's to free, whatever happens below.
  std::unique_ptr<MediaIdList> block;
  if (wParam != LIBRARY_UPDATED_CHECK_ALL && lParam != 0) {
    block = TakeMessagePayload<MediaIdList>(static_cast<std::uintptr_t>(lParam));
  }
  CMediaLibrary* library = m_host.GetMediaLibrary();
  IReconnectHost* host = m_host.GetReconnectHost();
  // This test comes after the block is taken, so an early return still frees it.
  if (m_ending || library == nullptr || host == nullptr) return 0;
  CMediaReconnectDlg dialog(*library, *host);
  if (wParam == LIBRARY_UPDATED_CHECK_ALL) {
    // A negative result ends silently and 1 reports that nothing is missing; other results go on
    // to the entry count.
    const int result = dialog.FindMissingItems();
    if (result < 0) return 0;
    if (result == 1) {
      MessageBox(GetSafeHwnd(), LoadSkinText(kLibraryUpToDate), {}, MB_OK);
      return 0;
    }
  } else if (block) {
    for (std::int32_t id : block->ids) dialog.AddMissingItem(id);
  } else if (lParam == 0) {
    // The id is the low 32 bits of wParam read as signed, so 0xFFFFFFFF becomes -1.
    dialog.AddMissingItem(static_cast<std::int32_t>(static_cast<std::uint32_t>(wParam)));
  }
  if (dialog.GetState().GetEntryCount() == 0) return 0;
  dialog.DoModal(this);
  return 1;
}

void CMainFrame::RunMaintainLibrary() {
  ILibraryLocationHost* host = m_host.GetLibraryLocationHost();
  // Maintenance needs the location host and does not open once the window is ending.
  if (host == nullptr || m_ending) return;
  CDatabaseOptionPage dialog(*host);
  dialog.DoModal(this);
}
