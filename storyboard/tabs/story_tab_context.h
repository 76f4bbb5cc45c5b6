#pragma once
// What the storyboard editor's setting tabs work on, handed to each tab by
// the editor (or a test host): the project, its settings record, the
// strip's view side and commands, the preview panel and the editor's two
// refresh calls. Nothing here is owned by the tabs; all of it outlives
// them. The tabs need no editor window class.

#include <functional>

class CProjectSettings;
class CStoryProject;
class CStoryStripControl;
class IStoryPreview;

struct StoryTabContext {
    CStoryProject* project = nullptr;
    // The settings record of SBProjSetting.cfg (Repeat states, the text
    // card's duration); its owner writes the file.
    CProjectSettings* settings = nullptr;
    // The strip's selection, play position and editing commands.
    CStoryStripControl* strip = nullptr;
    // The preview panel; null when the editor has none.
    IStoryPreview* preview = nullptr;
    // The strip view lays out its scroll range again and repaints (after an
    // edit from a tab). May be empty.
    std::function<void()> refreshStrip;
    // The preview panel repaints its picture (after a new text card). May be
    // empty.
    std::function<void()> redrawPreview;
};
