/*
 * Defines the music, document and data views as settings of the common base view plus their menu
 * commands, and the set that owns one of each. The set addresses its views by category: 3 is
 * music, 4 documents and 5 data. Create makes the windows, and SetProject then hands every view
 * the project's document and fills those that have a window; a view without one only keeps the
 * pointers.
 */
#include "burning/manager/views/mpv_views.h"

#include "burning/project/burn_project.h"
#include "burning/project/mpv_document.h"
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
      // Recorded even when the list already has this view, in which case SetView is skipped.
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
    // Answered as handled without doing anything, so these commands do not reach the base class.
    case ID_MPVFILE_NOTHING:
    case ID_MPVFILE_NOTHING_2: return TRUE;
    default: return CMpvBaseView::OnCommand(wParam, lParam);
  }
}

CMpvDocView::CMpvDocView() : CMpvFileView(SFamily{Asset_Document, false, true}) {}

CMpvDataView::CMpvDataView() : CMpvFileView(SFamily{Asset_Text, false, false}) {}

CMpvViewSet::CMpvViewSet()
    : m_music(std::make_unique<CMpvMusicView>()),
      m_documents(std::make_unique<CMpvDocView>()),
      m_data(std::make_unique<CMpvDataView>()) {}

CMpvViewSet::~CMpvViewSet() = default;

bool CMpvViewSet::Create(CWindow* parent) {
  // Stops at the first view that fails; the windows created before it stay.
  return CreateView(parent, 3) && CreateView(parent, 4) && CreateView(parent, 5);
}

bool CMpvViewSet::CreateView(CWindow* parent, int category) {
  static constexpr UINT kIds[] = {IDC_MPV_MUSIC_VIEW, IDC_MPV_DOC_VIEW, IDC_MPV_DATA_VIEW};
  CMpvBaseView* view = ViewOf(category);
  // The null test comes first and keeps the index within kIds, since ViewOf returns a view only
  // for 3 to 5. The window starts without a size and without WS_VISIBLE, so it has to be placed
  // and shown afterwards.
  if (!view || !view->Create(parent, WS_CHILD | LVS_REPORT, RECT{0, 0, 0, 0}, kIds[category - 3])) return false;
  view->InitView();
  return true;
}

void CMpvViewSet::SetProject(CBurnProject* project, int code) {
  // Null without a project or when its document is of another class; the views are then emptied,
  // which also drops the row pointers into the previous document.
  auto* document = project ? dynamic_cast<CMpvDocument*>(project->GetMpvDocument()) : nullptr;
  for (CMpvBaseView* view : {static_cast<CMpvBaseView*>(m_music.get()), static_cast<CMpvBaseView*>(m_documents.get()),
                             static_cast<CMpvBaseView*>(m_data.get())}) {
    // Must precede Refill, which reads the document stored here.
    view->SetDocument(document, project);
    view->SetProjectCode(code);
    if (!view->GetSafeHwnd()) continue;
    if (document) {
      view->Refill();
    } else {
      view->DeleteAllItems();
    }
  }
}

void CMpvViewSet::SetReadOnly(int readOnly) {
  m_music->SetReadOnly(readOnly);
  m_documents->SetReadOnly(readOnly);
  m_data->SetReadOnly(readOnly);
}

CMpvBaseView* CMpvViewSet::ViewOf(int category) {
  switch (category) {
    case 3: return m_music.get();
    case 4: return m_documents.get();
    case 5: return m_data.get();
    default: return nullptr;
  }
}

CMpvBaseView* CMpvViewSet::Find(CWindow* window) {
  // A null window matches nothing, because the set holds a view for each category.
  for (int category = 3; category <= 5; ++category) {
    if (ViewOf(category) == window) return ViewOf(category);
  }
  return nullptr;
}

std::vector<CWindow*> CMpvViewSet::All() { return {m_music.get(), m_documents.get(), m_data.get()}; }
