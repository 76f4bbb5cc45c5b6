#pragma once
// CAppStoryboardHost: the storyboard editor's host in the program: the
// collection's storyboard project and settings, the main frame's task
// pages, the task's next step (the DVD output step, its menu themes from
// the program's "Theme" folder), the preview's media players. Back from the
// editor hands the strip's clips (those whose files are there) back to the
// collection view in storyboard order.
//
// UI thread only.

#include <memory>

#include "storyboard/editor/storyboard_host.h"

class CMainApp;
class CMainFrame;

class CAppStoryboardHost : public IStoryboardHost {
 public:
    explicit CAppStoryboardHost(CMainApp& app) : m_app(app) {}
    void SetFrame(CMainFrame* frame) { m_frame = frame; }

    CStoryProject& GetStoryProject() override;
    IStoryProject* GetCollectionStoryProject() override;
    CProjectSettings* GetProjectSettings() override;
    void ClearCollection() override;
    bool HasMainFrame() const override { return m_frame != nullptr; }
    int GetTaskPageCount() const override;
    void ForwardTaskPage() override;
    void PushTaskPage(std::unique_ptr<CWindow> page) override;
    void PopTaskPage() override;
    void CloseTaskPages() override;
    void EndTaskMode() override;
    std::unique_ptr<CWindow> MakeOutputStep(CStoryboardWnd& editor) override;
    PreviewPlayerFactory MakePreviewPlayerFactory() override;
    void PreparePreview(CStoryPreviewPanel& panel) override;
    // Picture clips show their file fitted into the cell; videos and cards
    // show the strip's own marks.
    IStripPictureSource* GetStripPictures() override;

 private:
    CMainApp& m_app;
    CMainFrame* m_frame = nullptr;
    std::unique_ptr<IStripPictureSource> m_pictures;
    bool m_closePending = false;
    bool m_endPending = false;
};
