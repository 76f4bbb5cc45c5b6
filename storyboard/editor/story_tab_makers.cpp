/*
 * Builds the real setting tabs and wraps each in a page object that passes the editor's calls on
 * to the tab. InstallStoryTabs registers one maker per tab index; when the factory runs it,
 * MakeEditorTabContext gathers what the tab works on from the editor and the sources, and
 * MakeEditorTab builds the tab over that context. The Get functions go the other way and recover a
 * tab from its page by dynamic type. The context's callbacks hold the editor by reference and look
 * up its view, panel and tabs on each call, so the editor must outlive the tabs.
 */
#include "storyboard/editor/story_tab_makers.h"

#include <utility>
#include <vector>

#include "platform/ui/controls/scroll_bars.h"
#include "storyboard/editor/story_music_tab.h"
#include "storyboard/editor/story_settings_tab.h"
#include "storyboard/editor/story_strip_view.h"
#include "storyboard/editor/storyboard_host.h"
#include "storyboard/editor/storyboard_wnd.h"
#include "storyboard/model/project_settings.h"
#include "storyboard/preview/story_preview_panel.h"
#include "storyboard/tabs/story_effect_tab.h"
#include "storyboard/editor/story_tab_context.h"
#include "storyboard/tabs/story_title_tab.h"
#include "storyboard/tabs/story_transition_tab.h"

namespace {

// A tab page over an owned tab window of type T.
template <typename T>
class CStoryRealTabPage : public IStoryTabPage {
 public:
    // Takes ownership of the tab. It must not be null, because Page and Tab dereference it
    // unchecked; both return the same object, once as a plain page window and once as its concrete
    // type.
    explicit CStoryRealTabPage(std::unique_ptr<T> tab) : m_tab(std::move(tab)) {}
    CGraphWnd& Page() override { return *m_tab; }
    T& Tab() { return *m_tab; }

 protected:
    std::unique_ptr<T> m_tab;
};

class CStorySettingsTabPage : public CStoryRealTabPage<CStorySettingsTab> {
 public:
    using CStoryRealTabPage::CStoryRealTabPage;
    void ApplyEditedDurations() override { m_tab->ReadFields(); }
};

class CStoryMusicTabPage : public CStoryRealTabPage<CStoryMusicTab> {
 public:
    using CStoryRealTabPage::CStoryRealTabPage;
    // Returns true even when nothing is checked, so that an empty choice differs from the base
    // class's false. The list is cleared first, so entries left in it by the caller do not
    // survive.
    bool GetCheckedMusic(std::vector<SStripMusicEntry>* list) override {
        list->clear();
        for (const SStoryMusicEntry& entry : m_tab->GetCheckedEntries()) list->push_back({entry.path, entry.duration});
        return true;
    }
    void ReloadMusicList() override { m_tab->ReloadList(); }
};

class CStoryTransitionTabPage : public CStoryRealTabPage<CStoryTransitionTab> {
 public:
    using CStoryRealTabPage::CStoryRealTabPage;
    int GetRepeat() override { return m_tab->GetRepeat(); }
    void SelectTransition(int type) override { m_tab->SelectTransition(type); }
};

class CStoryEffectTabPage : public CStoryRealTabPage<CStoryEffectTab> {
 public:
    using CStoryRealTabPage::CStoryRealTabPage;
    int GetRepeat() override { return m_tab->GetRepeat(); }
    void SelectEffect(int type) override { m_tab->SelectEffect(type); }
};

class CStoryTitleTabPage : public CStoryRealTabPage<CStoryTitleTab> {
 public:
    using CStoryRealTabPage::CStoryRealTabPage;
    void LoadClipTitle(int clip) override { m_tab->LoadClipTitle(clip); }
    void EnableAdd(bool enable) override { m_tab->EnableAdd(enable); }
};

// The strip lays out its scroll range again at its scroll position and
// repaints.
void RefreshEditorStrip(CStoryboardWnd& editor) {
    CStoryStripView* view = editor.GetStripView();
    // The view object can exist while its window does not; there is then no scroll range to lay
    // out and nothing to repaint.
    if (view == nullptr || view->GetSafeHwnd() == nullptr) return;
    view->Control().UpdateScrollRange();
    const int position = view->Control().GetScrollPosition();
    // Sending the unchanged position as a thumb move runs the view's own scroll handling, and
    // SendMessage returns only after it is done.
    view->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, position), 0);
}

// What every tab works on: one context for all five.
StoryTabContext MakeEditorTabContext(CStoryboardWnd& editor, const SStoryTabSources& sources) {
    StoryTabContext context;
    CProjectSettings* settings = editor.GetHost().GetProjectSettings();
    context.project = &editor.GetHost().GetStoryProject();
    context.settings = settings;
    // Unlike the callbacks below, the strip and preview pointers are fixed here. The strip view
    // must therefore exist before the tabs are made: with a null strip, MakeEditorTab makes no
    // transition, effect or title tab.
    context.strip = editor.GetStripView() != nullptr ? &editor.GetStripView()->Control() : nullptr;
    context.preview = editor.GetPreviewPanel();
    context.refreshStrip = [&editor] { RefreshEditorStrip(editor); };
    context.redrawPreview = [&editor] {
        // The panel is fetched at call time, so a missing panel or one without a window just makes
        // this a no-op.
        CStoryPreviewPanel* panel = editor.GetPreviewPanel();
        if (panel == nullptr || panel->GetSafeHwnd() == nullptr) return;
        panel->UpdateSlider(true);
        panel->Invalidate(FALSE);
    };
    context.library = sources.library ? sources.library() : nullptr;
    context.checkedMusic = [&editor] {
        // This lets the settings tab reach the music tab without knowing it. GetStoryMusicTab
        // gives null for a missing or empty page, which becomes an empty list, that is, no music.
        CStoryMusicTab* music = GetStoryMusicTab(editor.GetTab(CStoryTabFactory::kMusicTab));
        return music != nullptr ? music->GetCheckedEntries() : std::vector<SStoryMusicEntry>{};
    };
    context.seekPreviewToStart = [&editor] {
        if (CStoryStripView* view = editor.GetStripView()) view->Control().SeekToClip(0, true);
    };
    // The field titles take the title tab's current colours and size.
    context.titleLook = [&editor, settings] {
        CStoryTitleTab* title = GetStoryTitleTab(editor.GetTab(CStoryTabFactory::kTitleTab));
        // Without a real title tab the look comes from the settings file; without settings the
        // path is empty and ReadFieldTitleLook returns its defaults. The settings pointer was
        // captured when the context was made, so it must stay valid as long as this callback.
        if (title == nullptr) return ReadFieldTitleLook(settings != nullptr ? settings->GetPath() : std::string());
        SFieldTitleLook look;
        look.textColour = title->GetTextColour();
        look.backColour = title->GetBackColour();
        look.fontSize = title->GetFontSize();
        return look;
    };
    context.listFile = sources.musicListFile;
    context.probe = sources.musicProbe;
    context.progressFactory = sources.progressFactory;
    return context;
}

// The tab of `index` over the context; none when what it needs is missing
// (the factory then makes the empty page).
std::unique_ptr<IStoryTabPage> MakeEditorTab(int index, StoryTabContext context) {
    // The music tab is handled before the settings check because it works without a settings
    // record; every tab below needs one.
    if (index == CStoryTabFactory::kMusicTab) {
        return std::make_unique<CStoryMusicTabPage>(std::make_unique<CStoryMusicTab>(std::move(context)));
    }
    if (context.settings == nullptr) return nullptr;
    switch (index) {
        case CStoryTabFactory::kProjectTab:
            return std::make_unique<CStorySettingsTabPage>(std::make_unique<CStorySettingsTab>(std::move(context)));
        case CStoryTabFactory::kTransitionTab:
            if (context.strip == nullptr) return nullptr;
            return std::make_unique<CStoryTransitionTabPage>(std::make_unique<CStoryTransitionTab>(context));
        case CStoryTabFactory::kEffectTab:
            if (context.strip == nullptr) return nullptr;
            return std::make_unique<CStoryEffectTabPage>(std::make_unique<CStoryEffectTab>(context));
        case CStoryTabFactory::kTitleTab:
            if (context.strip == nullptr) return nullptr;
            return std::make_unique<CStoryTitleTabPage>(std::make_unique<CStoryTitleTab>(context));
        default: return nullptr;
    }
}

}  // namespace

void InstallStoryTabs(CStoryTabFactory& factory, const SStoryTabSources& sources) {
    for (int index = 0; index < CStoryTabFactory::kTabCount; ++index) {
        // The sources are captured by value because the factory keeps the makers after this call
        // returns; later changes to the caller's struct do not reach them. The context is built
        // afresh each time a tab is made, so it reflects the editor at that moment.
        factory.Install(index, [sources](int tab, CStoryboardWnd& editor) {
            return MakeEditorTab(tab, MakeEditorTabContext(editor, sources));
        });
    }
}

CStorySettingsTab* GetStorySettingsTab(IStoryTabPage* page) {
    // The cast gives null for a null page as well as for a page of another type, so callers can
    // pass the editor's GetTab result unchecked.
    auto* real = dynamic_cast<CStorySettingsTabPage*>(page);
    return real != nullptr ? &real->Tab() : nullptr;
}

CStoryMusicTab* GetStoryMusicTab(IStoryTabPage* page) {
    auto* real = dynamic_cast<CStoryMusicTabPage*>(page);
    return real != nullptr ? &real->Tab() : nullptr;
}

CStoryTransEffectTab* GetStoryTransEffectTab(IStoryTabPage* page) {
    // The transition and effect pages are separate wrapper types, so each is tried in turn; their
    // tabs convert to the common base pointer returned here.
    if (auto* transitions = dynamic_cast<CStoryTransitionTabPage*>(page)) return &transitions->Tab();
    if (auto* effects = dynamic_cast<CStoryEffectTabPage*>(page)) return &effects->Tab();
    return nullptr;
}

CStoryTitleTab* GetStoryTitleTab(IStoryTabPage* page) {
    auto* real = dynamic_cast<CStoryTitleTabPage*>(page);
    return real != nullptr ? &real->Tab() : nullptr;
}
