#pragma once
// What the storyboard editor hands to its settings and music tabs: the
// project, the settings record, the library, the preview and the calls the
// tabs make on the strip, so that each tab is a skinned page of its own
// that any parent window can show.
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

struct SStorySettingsTabContext {
    CStoryProject* project = nullptr;     // required
    CProjectSettings* settings = nullptr;  // required
    // The field list and the automatic titles; none: an empty list and no
    // titles.
    CMediaLibrary* library = nullptr;
    // Stopped before Apply changes the clips and told the show's new length
    // after it; may be null.
    IStoryPreview* preview = nullptr;
    // The checked entries of the music list (the music tab's); none: no
    // music.
    std::function<std::vector<SStoryMusicEntry>()> checkedMusic;
    // After Apply: the strip lays itself out again, and the preview is
    // sought to the start with the strip following it.
    std::function<void()> refreshStrip;
    std::function<void()> seekPreviewToStart;
    // The look of the field titles; none: ReadFieldTitleLook of the
    // settings file.
    std::function<SFieldTitleLook()> titleLook;
    SStoryTabButtonLook buttonLook = DefaultStoryTabButtonLook();
};

struct SStoryMusicTabContext {
    CStoryProject* project = nullptr;  // required
    // AudioAlbum.cfg (AudioAlbumPath of the per-user data folder).
    std::string listFile;
    // Measures imported files; none: the frame grabber's probe.
    MusicProbe probe;
    // Makes the import's progress window over the tab; none: a
    // CProgressWindow.
    std::function<std::unique_ptr<CProgressWindow>(HWND owner)> progressFactory;
    SStoryTabButtonLook buttonLook = DefaultStoryTabButtonLook();
};
