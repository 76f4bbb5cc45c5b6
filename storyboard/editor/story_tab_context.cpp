/*
 * Supplies the default look of the tabs' text buttons and reads the colours and size for field
 * titles, with the struct's own initial values as the fallback for each key.
 */
#include "storyboard/editor/story_tab_context.h"

#include "imaging/display/font_text.h"
#include "imaging/settings/ini_settings.h"

SStoryTabButtonLook DefaultStoryTabButtonLook() {
    SStoryTabButtonLook look;
    InitLogFont(&look.font, -11, 700, DEFAULT_CHARSET, 0, 0, 6, 0, "Tahoma");
    return look;
}

SFieldTitleLook ReadFieldTitleLook(const std::string& settingsFile) {
    SFieldTitleLook look;
    // Without a path the ini file is not read and the defaults stand, such as font size 26.
    if (settingsFile.empty()) return look;
    look.textColour = IniReadColor(settingsFile, "TitleWndSetting", "TextColor", look.textColour);
    look.backColour = IniReadColor(settingsFile, "TitleWndSetting", "TextBackColor", look.backColour);
    look.fontSize = IniReadInt(settingsFile, "TitleWndSetting", "FontSize", look.fontSize);
    return look;
}
