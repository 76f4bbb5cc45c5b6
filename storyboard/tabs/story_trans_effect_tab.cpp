#include "storyboard/tabs/story_trans_effect_tab.h"

#include "browser/dialogs/clips/clip_package.h"
#include "imaging/codecs/image_files.h"
#include "imaging/display/font_text.h"
#include "imaging/model/image_buffer.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/font.h"
#include "resources/strings/string_table.h"
#include "skin/package/wui_package.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/graph_element.h"
#include "storyboard/model/project_settings.h"
#include "storyboard/model/story_project.h"
#include "storyboard/strip/strip_control.h"
#include "storyboard/thumblist/thumb_list_view.h"

namespace {

std::unique_ptr<CImageBuffer> LoadTabSample(const char* name) {
    if (name == nullptr) return nullptr;
    const std::string path = GetSkinFolder() + "/" + name;
    // The file's own depth.
    return LoadBmpFile(path.c_str(), -1, nullptr);
}

}  // namespace

CStoryTransEffectTab::CStoryTransEffectTab(const StoryTabContext& context, const Traits& traits,
                                           const GraphControlRow* table)
    : CGraphWnd(kSection, table), m_context(context), m_traits(traits), m_repeatId(traits.repeatId),
      m_addId(traits.addId) {
    LoadResources();
}

CStoryTransEffectTab::CStoryTransEffectTab(const StoryTabContext& context, const Traits& traits,
                                           const GraphControlRow* table, CWuiPackage* package)
    : CGraphWnd(package, table), m_context(context), m_traits(traits), m_repeatId(traits.repeatId),
      m_addId(traits.addId) {
    LoadResources();
}

void CStoryTransEffectTab::LoadResources() {
    // The package stays open for the tab's life; the samples are read once.
    m_package = std::make_unique<CClipPackageReader>(m_traits.package);
    m_sampleA = LoadTabSample(m_traits.sampleA);
    m_sampleB = LoadTabSample(m_traits.sampleB);
}

CStoryTransEffectTab::~CStoryTransEffectTab() {
    DestroyWindow();
    m_list.reset();
}

CBaseImage* CStoryTransEffectTab::GetSampleA() const { return m_sampleA.get(); }
CBaseImage* CStoryTransEffectTab::GetSampleB() const { return m_sampleB.get(); }

CGraphButton* CStoryTransEffectTab::GetRepeatButton() const {
    return dynamic_cast<CGraphButton*>(GetLayout().FindButton("Repeat"));
}

CGraphButton* CStoryTransEffectTab::GetAddButton() const {
    return dynamic_cast<CGraphButton*>(GetLayout().FindButton("Add"));
}

int CStoryTransEffectTab::OnCreate(const CREATESTRUCT& create) {
    if (CGraphWnd::OnCreate(create) < 0) return -1;
    InitLogFont(&m_headingFont, -12, 700, DEFAULT_CHARSET, 0, 0, 6, 0, "Tahoma");

    BuildTable();
    m_list = std::make_unique<CThumbListView>(&m_table, m_traits.kind, m_sampleA.get(), m_sampleB.get());
    RECT place{};
    if (GetLayout().FindRect("Rect_TransEffectList", &place)) {
        m_listDesign = place;
        m_list->SetItemActivateCallback([this](CWindow* owner, CThumbListItem* item) { return Activate(owner, item); });
        m_list->SetSelectionCallback([this](CWindow*, int hasSelection) {
            if (CGraphButton* add = GetAddButton()) add->SetEnabled(hasSelection != 0 ? TRUE : FALSE, TRUE);
            return 0;
        });
        if (!m_list->Create(this, WS_CHILD | WS_VISIBLE, place)) m_list.reset();
    }
    if (m_list && m_list->GetSafeHwnd() != nullptr) m_list->SetFocus();

    m_repeat = m_context.settings != nullptr && m_context.settings->*m_traits.repeatSetting;
    if (CGraphButton* repeat = GetRepeatButton()) repeat->SetCheck(m_repeat ? TRUE : FALSE);
    if (CGraphButton* add = GetAddButton()) {
        LOGFONT caption{};
        InitLogFont(&caption, -11, 400, DEFAULT_CHARSET, 0, 0, 6, 0, "Tahoma");
        add->SetCaptionFont(caption, FALSE);
        add->SetTextColor(kAddCaptionColour, TRUE);
    }
    return 0;
}

void CStoryTransEffectTab::OnPaint(CDC& dc) {
    CGraphWnd::OnPaint(dc);
    RECT title{};
    if (!GetLayout().FindRect("Rect_Title", &title)) return;
    std::unique_ptr<CFont> font = CFont::CreateFontIndirect(m_headingFont);
    CFont* old = dc.SelectObject(font.get());
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(0, 0, 0));
    dc.DrawText(LoadResString(static_cast<UINT>(m_traits.headingId)), &title, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    dc.SelectObject(old);
}

void CStoryTransEffectTab::OnSize(UINT type, int cx, int cy) {
    CGraphWnd::OnSize(type, cx, cy);
    if (!m_list || m_list->GetSafeHwnd() == nullptr) return;
    // The grid keeps its left and top and its distances to the right and
    // bottom edges of the design size.
    const RECT design = GetDesignRect();
    const int width = cx - (design.Width() - m_listDesign.right) - m_listDesign.left;
    const int height = cy - (design.Height() - m_listDesign.bottom) - m_listDesign.top;
    if (width > 0 && height > 0) m_list->MoveWindow(m_listDesign.left, m_listDesign.top, width, height, TRUE);
}

BOOL CStoryTransEffectTab::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    if (id == m_repeatId) {
        ToggleRepeat();
        return TRUE;
    }
    if (id == m_addId) {
        AddSelected();
        return TRUE;
    }
    return CGraphWnd::OnCommand(wParam, lParam);
}

void CStoryTransEffectTab::ToggleRepeat() {
    CGraphButton* repeat = GetRepeatButton();
    const bool checked = repeat != nullptr ? repeat->GetCheck() == FALSE : !m_repeat;
    if (repeat != nullptr) repeat->SetCheck(checked ? TRUE : FALSE);
    m_repeat = checked;
    if (m_context.settings != nullptr) m_context.settings->*m_traits.repeatSetting = checked;
}

int CStoryTransEffectTab::PlayPositionClip() const {
    int index = 0;
    int what = 0;
    if (m_context.project == nullptr || !m_context.project->GetPlayPosition(&index, &what)) return 0;
    return index < 0 ? 0 : index;
}

void CStoryTransEffectTab::AddSelected() {
    if (!m_list || m_context.strip == nullptr) return;
    const std::vector<CThumbListItem*> items = m_list->Grid().GetSelectedItems();
    if (items.empty()) return;
    if (m_repeat) {
        m_context.strip->ApplyToAll(items);
    } else if (items.front()->kind == kThumbListKindEffect) {
        m_context.strip->ApplyEffectsFrom(PlayPositionClip(), items);
    } else if (items.front()->kind == kThumbListKindTransition) {
        m_context.strip->ApplyTransitionsFrom(PlayPositionClip(), items);
    }
    RefreshStrip();
}

int CStoryTransEffectTab::Activate(CWindow* owner, CThumbListItem* item) {
    if (owner == nullptr || item == nullptr || m_context.strip == nullptr) return 0;
    const int clip = PlayPositionClip();
    if (item->kind == kThumbListKindEffect) {
        m_context.strip->SetClipEffectAt(clip, *item);
    } else if (item->kind == kThumbListKindTransition) {
        m_context.strip->InsertTransitionAt(clip, *item);
    }
    RefreshStrip();
    return 1;
}

void CStoryTransEffectTab::RefreshStrip() {
    if (m_context.refreshStrip) m_context.refreshStrip();
}

void CStoryTransEffectTab::DestroyList() {
    if (!m_list) return;
    if (m_list->GetSafeHwnd() != nullptr) m_list->DestroyWindow();
    m_list.reset();
}

void CStoryTransEffectTab::RegisterFocus() {
    CGraphFocusManager& focus = GetGraphFocusManager();
    if (m_list && m_list->GetSafeHwnd() != nullptr) focus.RegisterPage(m_list.get(), FALSE);
    focus.RegisterPage(this, TRUE);
    CGraphLayout& layout = GetLayout();
    for (const char* name : {"Repeat", "Add"}) {
        if (CWindow* button = layout.FindButton(name)) focus.AddControl(this, button, layout.FindButtonElement(name));
    }
}
