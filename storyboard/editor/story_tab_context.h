#pragma once
// What the storyboard editor hands to each of its five setting tabs (the
// project settings and music tabs here, the transition, effect and title
// tabs of storyboard/tabs): the project, the settings record, the strip's
// view side and commands, the preview, the library, the music list file and
// the calls the tabs make on the strip and the preview, so that each tab is
// a skinned page of its own that any parent window can show. A tab reads
// only the fields it needs.
//
// Nothing here is owned by the tabs: every pointer must outlive the tab
// that holds it.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/gdi/gdi_types.h"
#include "storyboard/model/music_list.h"
#include "storyboard/model/story_project.h"

class CMediaLibrary;
class CProgressWindow;
class CProjectSettings;
class CStoryStripControl;
class IStoryPreview;

// The look of the text buttons of the editor's pages (Apply): the caption
// font and colour the rest of the program's task buttons use.
struct SStoryTabButtonLook {
    LOGFONT font{};
    COLORREF colour = RGB(70, 84, 147);
};
// Bold 11-pixel Tahoma in the task buttons' blue.
SStoryTabButtonLook DefaultStoryTabButtonLook();

// The colours and size of the automatic titles the settings tab makes: the
// title tab's current text colour, background colour and font size.
struct SFieldTitleLook {
    COLORREF textColour = 0xFFFFFF;
    COLORREF backColour = 0xFF0000;
    int fontSize = 26;
};
// The title tab's saved look: section TitleWndSetting of the settings file
// (TextColor, TextBackColor, FontSize), the defaults above for missing keys.
SFieldTitleLook ReadFieldTitleLook(const std::string& settingsFile);

struct StoryTabContext {
    // The project and its settings record (SBProjSetting.cfg; its owner
    // writes the file). The project is required by every tab, the settings
    // by all but the music tab.
    CStoryProject* project = nullptr;
    CProjectSettings* settings = nullptr;
    // The strip's selection, play position and editing commands (the
    // transition, effect and title tabs).
    CStoryStripControl* strip = nullptr;
    // The preview panel; may be null.
    IStoryPreview* preview = nullptr;
    // The strip view lays out its scroll range again and repaints (after an
    // edit from a tab). May be empty.
    std::function<void()> refreshStrip;
    // The preview panel repaints its picture (after a new text card). May be
    // empty.
    std::function<void()> redrawPreview;

    // ---- the settings tab ----
    // The field list and the automatic titles; none: an empty list and no
    // titles.
    CMediaLibrary* library = nullptr;
    // The checked entries of the music list (the music tab's); none: no
    // music.
    std::function<std::vector<SStoryMusicEntry>()> checkedMusic;
    // After Apply the preview is sought to the start with the strip
    // following it. May be empty.
    std::function<void()> seekPreviewToStart;
    // The look of the field titles; none: ReadFieldTitleLook of the
    // settings file.
    std::function<SFieldTitleLook()> titleLook;

    // ---- the music tab ----
    // AudioAlbum.cfg (AudioAlbumPath of the per-user data folder).
    std::string listFile;
    // Measures imported files; none: the frame grabber's probe. Called
    // from the import's own threads, several at once.
    MusicProbe probe;
    // Makes the import's progress window over the tab; none: a
    // CProgressWindow.
    std::function<std::unique_ptr<CProgressWindow>(HWND owner)> progressFactory;

    // The settings and music tabs' text buttons.
    SStoryTabButtonLook buttonLook = DefaultStoryTabButtonLook();
};
