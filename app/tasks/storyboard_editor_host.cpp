#include "app/tasks/storyboard_editor_host.h"

#include <QTimer>
#include <string>
#include <QWidget>

#include "app/app_settings.h"
#include "imaging/settings/special_folders.h"
#include "app/frame/frame_host.h"
#include "app/frame/main_frame.h"
#include "app/main_app.h"
#include "components/menutemplate/template_thumbnail_server.h"
#include "browser/collection/collection_manager.h"
#include "imaging/model/base_image.h"
#include "playback/player/player_window.h"
#include "storyboard/dvd/dvd_output_wnd.h"
#include "storyboard/dvd/theme_thumbnails.h"
#include "storyboard/editor/story_strip_view.h"
#include "storyboard/editor/storyboard_wnd.h"
#include "storyboard/model/story_project.h"
#include "storyboard/preview/preview_player.h"
#include "storyboard/preview/story_preview_panel.h"
#include "storyboard/strip/strip_pictures.h"

CStoryProject& CAppStoryboardHost::GetStoryProject() { return *m_app.GetStoryProject(); }

IStoryProject* CAppStoryboardHost::GetCollectionStoryProject() {
    CCollectionManager* collection = m_app.GetCollectionManager();
    return collection != nullptr ? &collection->GetStoryProject() : nullptr;
}

CProjectSettings* CAppStoryboardHost::GetProjectSettings() { return m_app.GetStorySettings(); }

void CAppStoryboardHost::ClearCollection() {
    if (CCollectionManager* collection = m_app.GetCollectionManager()) collection->Clear();
}

int CAppStoryboardHost::GetTaskPageCount() const { return m_frame != nullptr ? m_frame->GetTaskPageCount() : 0; }

void CAppStoryboardHost::ForwardTaskPage() {
    if (m_frame != nullptr) m_frame->ForwardTaskPage();
}

void CAppStoryboardHost::PushTaskPage(std::unique_ptr<CWindow> page) {
    if (m_frame != nullptr) m_frame->PushTaskPage(std::move(page), false);
}

void CAppStoryboardHost::PopTaskPage() {
    if (m_frame == nullptr) return;
    // The editor's clips whose files are gone leave the strip before the
    // collection view takes the clips back in storyboard order.
    const int current = m_frame->GetCurrentTaskPage();
    auto* editor = dynamic_cast<CStoryboardWnd*>(CWindow::FromHandle(m_frame->GetTaskPage(current)));
    if (editor != nullptr) {
        editor->StopPreview();
        if (CStoryStripView* strip = editor->GetStripView()) strip->RemoveMissingClips();
    }
    m_frame->PopTaskPage(false);
    if (editor != nullptr && m_frame->GetCurrentTaskPage() == -1) m_frame->ShowStoryboardInCollection();
}

void CAppStoryboardHost::CloseTaskPages() {
    if (m_frame == nullptr) return;
    // The editor asks from its own command: its page is closed after the
    // current message (the frame's window is the context, so a frame gone
    // before the turn drops it), with the end of task mode asked with it.
    m_closePending = true;
    QTimer::singleShot(0, m_frame->GetWidget(), [this] {
        if (m_frame == nullptr) return;
        const bool end = m_endPending;
        m_closePending = false;
        m_endPending = false;
        m_frame->CloseTaskPages(true);
        if (end) m_frame->EndTaskMode();
    });
}

void CAppStoryboardHost::EndTaskMode() {
    if (m_frame == nullptr) return;
    if (m_closePending) {
        m_endPending = true;
        return;
    }
    m_frame->EndTaskMode();
}

std::unique_ptr<CWindow> CAppStoryboardHost::MakeOutputStep(CStoryboardWnd& editor) {
    SDVDOutputContext context;
    context.themeRoot = m_app.GetModuleFilePath("Theme");
    context.documentsFolder = GetDefaultOutputFolder();
    // The page makes the template thumbnail server when its themes load.
    RegisterDvdTemplateThumbnailClass();
    if (const CAppSettings* settings = m_app.GetSettings()) context.burnTempFolder = settings->TempPath;
    context.busyChanged = [this](bool busy) { m_app.SetBusy(busy); };
    auto output = std::make_unique<CDVDOutputWnd>(std::move(context));
    output->SetEditor(&editor);
    return output;
}

PreviewPlayerFactory CAppStoryboardHost::MakePreviewPlayerFactory() {
    return MakeMediaPreviewPlayerFactory([] { return MakeProgramPlayerServices(nullptr); });
}

void CAppStoryboardHost::PreparePreview(CStoryPreviewPanel& panel) {
    panel.UseMediaPlayers([] { return MakeProgramPlayerServices(nullptr); });
}

IStripPictureSource* CAppStoryboardHost::GetStripPictures() {
    if (!m_pictures) {
        // The bands ahead of the scroll are decoded off the UI thread from
        // the same files, so a sweep finds them ready.
        m_pictures = std::make_unique<CStripPictures>(&MakeProgramClipThumbnail, CStripThumbnailCache::kDefaultByteCap,
                                                      &DecodeStripThumbnailFile);
    }
    return m_pictures.get();
}
