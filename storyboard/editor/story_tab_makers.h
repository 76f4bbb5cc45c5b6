#pragma once
// The editor's five real setting tabs as makers of the tab factory: the
// project settings and background music tabs of this folder and the
// transition, effect and title tabs (storyboard/tabs), each made over the
// editor it belongs to (its project, settings, strip and preview) and
// answered through IStoryTabPage. The program installs them once into its
// factory; tests install them into their own.
//
// UI thread only.

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/gdi/gdi_types.h"
#include "storyboard/editor/story_tab_pages.h"
#include "storyboard/model/music_list.h"

class CMediaLibrary;
class CProgressWindow;
class CStoryMusicTab;
class CStorySettingsTab;
class CStoryTitleTab;
class CStoryTransEffectTab;

// What the tabs take from the program rather than from the editor.
struct SStoryTabSources {
    // The library of the settings tab's field list and field titles; none
    // (or null): an empty list and no titles.
    std::function<CMediaLibrary*()> library;
    // The music list file (AudioAlbum.cfg of the per-user data folder).
    std::string musicListFile;
    // Measures imported music; none: the frame grabber's probe.
    MusicProbe musicProbe;
    // The import's progress window; none: a CProgressWindow.
    std::function<std::unique_ptr<CProgressWindow>(HWND owner)> progressFactory;
};

// Installs the makers of all five tabs into `factory`.
void InstallStoryTabs(CStoryTabFactory& factory, const SStoryTabSources& sources);

// The real tab behind an editor's tab page; null when the page is another
// (an empty page, or a test's).
CStorySettingsTab* GetStorySettingsTab(IStoryTabPage* page);
CStoryMusicTab* GetStoryMusicTab(IStoryTabPage* page);
CStoryTransEffectTab* GetStoryTransEffectTab(IStoryTabPage* page);
CStoryTitleTab* GetStoryTitleTab(IStoryTabPage* page);
