#include "burning/manager/views/mpv_views.h"

#include "idl/grenvik.h"

CMpvMusicView::CMpvMusicView() : CMpvBaseView(SFamily{Asset_Audio, true, true}) {}

BOOL CMpvMusicView::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case ID_MPVMUSIC_SELECT_ALL: SelectAll(); return TRUE;
    case ID_MPVMUSIC_DELETE: DeleteSelected(); return TRUE;
    default: return CMpvBaseView::OnCommand(wParam, lParam);
  }
}

CMpvFileView::CMpvFileView(const SFamily& family) : CMpvBaseView(family) {}

BOOL CMpvFileView::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  switch (id) {
    case ID_MPVFILE_VIEW_LIST:
    case ID_MPVFILE_VIEW_SMALL:
    case ID_MPVFILE_VIEW_LARGE:
    case ID_MPVFILE_VIEW_DETAILS: {
      m_viewCommand = static_cast<int>(id);
      const DWORD view = id == ID_MPVFILE_VIEW_LIST    ? LV_VIEW_LIST
                         : id == ID_MPVFILE_VIEW_SMALL ? LV_VIEW_SMALLICON
                         : id == ID_MPVFILE_VIEW_LARGE ? LV_VIEW_ICON
                                                       : LV_VIEW_DETAILS;
      if (GetView() != view) SetView(view);
      return TRUE;
    }
    case ID_MPVFILE_DELETE: DeleteSelected(); return TRUE;
    case ID_MPVFILE_SELECT_ALL:
    case ID_MPVFILE_SELECT_ALL_2: SelectAll(); return TRUE;
    case ID_MPVFILE_NOTHING:
    case ID_MPVFILE_NOTHING_2: return TRUE;
    default: return CMpvBaseView::OnCommand(wParam, lParam);
  }
}

CMpvDocView::CMpvDocView() : CMpvFileView(SFamily{Asset_Document, false, true}) {}

CMpvDataView::CMpvDataView() : CMpvFileView(SFamily{Asset_Text, false, false}) {}
