#pragma once
// What the storyboard editor asks of the program: the collection's
// storyboard project and settings, emptying the collection, the main
// frame's task pages, the output step, the preview's players, the strip's
// pictures and the selection report. The program implements it over the
// application and the main frame; tests give a recording one.
//
// UI thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "storyboard/preview/story_preview_control.h"
#include "storyboard/strip/story_strip.h"

class CProjectSettings;
class CStoryboardWnd;
class CStoryPreviewPanel;
class CStoryProject;
class CWindow;
class IStoryProject;

class IStoryboardHost {
 public:
    virtual ~IStoryboardHost() = default;

    // ---- the collection ----------------------------------------------------------------------
    virtual CStoryProject& GetStoryProject() = 0;
    // The same project as the collection (and the clip dialogs) see it.
    virtual IStoryProject* GetCollectionStoryProject() = 0;
    // The project settings (SBProjSetting.cfg); null when none.
    virtual CProjectSettings* GetProjectSettings() = 0;
    // Empties the collection and with it the project.
    virtual void ClearCollection() = 0;

    // ---- the main frame's task pages ----------------------------------------------------------
    virtual bool HasMainFrame() const = 0;
    virtual int GetTaskPageCount() const = 0;
    virtual void ForwardTaskPage() = 0;
    // Pushes a new page above the shown one (not replacing it).
    virtual void PushTaskPage(std::unique_ptr<CWindow> page) = 0;
    // Back: the shown page is hidden and the one below (or the main panes)
    // shown.
    virtual void PopTaskPage() = 0;
    virtual void CloseTaskPages() = 0;
    virtual void EndTaskMode() = 0;
    // The output step that follows the editor; null: none.
    virtual std::unique_ptr<CWindow> MakeOutputStep(CStoryboardWnd& editor) = 0;

    // ---- the editor's parts ---------------------------------------------------------------------
    // The players of the preview panel (made when the panel is).
    virtual PreviewPlayerFactory MakePreviewPlayerFactory() = 0;
    // Called once the panel's window exists (the program gives it its
    // media players there).
    virtual void PreparePreview(CStoryPreviewPanel& /*panel*/) {}
    // The strip's clip thumbnails and transition pictures; null: none.
    virtual IStripPictureSource* GetStripPictures() { return nullptr; }
    // The strip's skin pictures ("<name>.UI" of the skin folder by default).
    virtual StripImageLoader GetStripImageLoader();
    // The media ids {id1 .. idn} of the clips selected in the strip.
    virtual void ReportSelection(const std::vector<std::int32_t>& /*ids*/) {}
};
