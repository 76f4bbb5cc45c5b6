#pragma once
// The editor's five setting tabs as the editor sees them, and the factory
// that makes them. Tab indexes: 0 project settings, 1 background music,
// 2 transitions, 3 effects, 4 titles.
//
// A tab is a skinned page (owned by its IStoryTabPage) that the editor
// creates as a hidden child at the tabs' place, shows, hides, enables and
// registers with the focus manager; the few things the editor asks of a
// particular tab go through the virtuals below, whose defaults do nothing.
//
// The factory holds one maker per index; an index without a maker gets an
// empty page of its tab's section (over the editor's own package when the
// skin has no such section), which draws the editor's background picture
// and answers the defaults (GetRepeat 0).
//
// UI thread only.

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "skin/pages/graph_wnd.h"
#include "storyboard/strip/strip_control.h"

class CBaseImage;
class CStoryboardWnd;

class IStoryTabPage {
 public:
    virtual ~IStoryTabPage() = default;
    // The page window (owned by the tab).
    virtual CGraphWnd& Page() = 0;

    // The transition and effect tabs: the state of their "Repeat" box.
    virtual int GetRepeat() { return 0; }
    // The effect tab shows an effect type, the transition tab a
    // transition type.
    virtual void SelectEffect(int /*type*/) {}
    virtual void SelectTransition(int /*type*/) {}
    // The title tab: shows the title of the clip; enables its Add button.
    virtual void LoadClipTitle(int /*clip*/) {}
    virtual void EnableAdd(bool /*enable*/) {}
    // The music tab: its checked entries (false: the tab keeps no list)
    // and the re-read of the music list file after a project load.
    virtual bool GetCheckedMusic(std::vector<SStripMusicEntry>* /*list*/) { return false; }
    virtual void ReloadMusicList() {}
    // The settings tab: applies the durations being edited.
    virtual void ApplyEditedDurations() {}
};

// An IStoryTabPage over an owned page with the defaults.
class CStoryTabPage : public IStoryTabPage {
 public:
    explicit CStoryTabPage(std::unique_ptr<CGraphWnd> page) : m_page(std::move(page)) {}
    CGraphWnd& Page() override { return *m_page; }

 private:
    std::unique_ptr<CGraphWnd> m_page;
};

class CStoryTabFactory {
 public:
    static constexpr int kTabCount = 5;
    enum Tab : int { kProjectTab = 0, kMusicTab, kTransitionTab, kEffectTab, kTitleTab };

    using Maker = std::function<std::unique_ptr<IStoryTabPage>(int index, CStoryboardWnd& editor)>;

    // The skin section of a tab: "ProjectSetting", "MusicSetting",
    // "TransEffectSetting" (transitions and effects), "TextSetting".
    static const char* SectionOf(int index);

    // Replaces the maker of a tab (an empty maker restores the default).
    void Install(int index, Maker maker);
    bool HasMaker(int index) const;
    // The tab's page: the installed maker's, else (or when it makes none)
    // the empty page.
    std::unique_ptr<IStoryTabPage> Make(int index, CStoryboardWnd& editor) const;
    // The empty page of the tab.
    static std::unique_ptr<IStoryTabPage> MakeEmptyTab(int index, CStoryboardWnd& editor);

 private:
    std::array<Maker, kTabCount> m_makers;
};

// The program's factory: the tabs it has are installed into it at start-up.
CStoryTabFactory& GetStoryTabFactory();
