// The themes and the menu preview of the DVD output step: the categories
// of the theme folder, the templates of the chosen one, and the menu page
// of the chosen template rendered with the title as it stands.

#include <memory>
#include <string>

#include "imaging/model/image_buffer.h"
#include "libs/menurender/quolder.h"
#include "print/album/template_names.h"
#include "resources/strings/string_table.h"
#include "skin/controls/graph_combo.h"
#include "skin/controls/image_static.h"
#include "storyboard/dvd/dvd_chapter_pictures.h"
#include "storyboard/dvd/dvd_output_wnd.h"
#include "storyboard/dvd/menu_theme_list.h"
#include "storyboard/dvd/packed_dib_copy.h"
#include "storyboard/dvd/theme_list_view.h"
#include "storyboard/dvd/theme_thumbnails.h"
#include "storyboard/editor/storyboard_host.h"
#include "storyboard/editor/storyboard_wnd.h"

void CDVDOutputWnd::LoadThemes() {
    m_themes = std::make_unique<CMenuThemeList>();
    m_themes->ScanFolders(m_context.themeRoot);
    m_themeCombo->ResetContent();
    for (int index = 0; index < m_themes->GetFolderCount(); ++index) {
        std::string name;
        m_themes->GetFolderName(index, &name);
        m_themeCombo->AddItem(nullptr, TemplateDisplayName(name, [](int id) { return LoadResString(id); }));
    }
    m_themeCombo->SetCurSel(0);
    // The thumbnail server is made when the themes load; the program's
    // context may bring a source of its own instead.
    if (!m_context.thumbnails) m_context.thumbnails = std::make_unique<CTemplateServerThumbnails>();
    m_themeView->SetThemes(m_themes.get(), m_context.thumbnails.get());
    SelectCategory(0);
    SetTimer(kPreviewTimer, kPreviewPeriod);
    m_themeView->SetFocus();
}

void CDVDOutputWnd::SelectCategory(int index) {
    if (!m_themes) return;
    std::string name;
    if (!m_themes->GetFolderName(index, &name)) name.clear();
    m_themes->ScanTemplates(name);
    m_selectedTheme = 0;
    m_themeView->Refill();
    BuildMenuPage();
    m_previewDirty = true;
}

int CDVDOutputWnd::GetPreviewChapterCount() const {
    return m_chapterPictures ? m_chapterPictures->GetCount() : 0;
}

int CDVDOutputWnd::GetPreviewPageCount() const { return m_quolder ? m_quolder->fnGetPageCount() : 0; }

void CDVDOutputWnd::RebuildMenuPreview() {
    BuildMenuPage();
    m_previewDirty = true;
}

void CDVDOutputWnd::BuildMenuPage() {
    if (m_preview) m_preview->SetImage(nullptr, FALSE);
    m_previewPicture.reset();
    if (!m_themes) return;
    std::string path;
    if (!m_themes->GetTemplatePath(m_selectedTheme, &path)) return;
    const std::string title = GetMenuTitle();
    if (!m_quolder) {
        m_quolder = std::make_unique<CQuolder>();
    } else {
        m_quolder->fnUninitialize();
    }
    // The menu's first page as the disc will show it: a slot for each of the
    // movie's chapters (the pages they fill), each with the frame its
    // chapter opens with.
    if (!m_chapterPictures) m_chapterPictures = std::make_unique<CDvdChapterPictures>(m_context.makeFrameDecoder);
    const int chapters = m_editor != nullptr ? m_chapterPictures->Update(m_editor->GetHost().GetStoryProject()) : 0;
    m_quolder->fnInitialize(path.c_str(), chapters);
    m_quolder->fnSetTitleText(title.c_str());
    m_quolder->fnSetSceneText(nullptr);
    m_quolder->fnSetScenePictureSource([pictures = m_chapterPictures.get()](int scene, int width, int height,
                                                                            unsigned char* pixels) {
        return pictures->Draw(scene, width, height, pixels);
    });
    BITMAPINFOHEADER* picture = nullptr;
    m_quolder->fnRenderScenePage(&picture, 0);
    m_previewPicture = CopyPackedDibTopDown(picture);
}
