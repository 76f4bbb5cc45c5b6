#pragma once
// CStoryPreviewPanel: the storyboard preview as a skinned page (section
// "CreateDVD"): the video window over "PreviewRect", the seek slider
// "Scroll_Play" (1850), the transport buttons 1851-1856, the mute button
// 1857, the volume slider "Scroll_AudioControl" (1858) and the time-code
// field in "Rect_Time" with its step buttons 1859 and 1860. The panel's
// logic is CStoryPreviewControl; the page forwards its input there and
// shows the control's values on its controls after each step. The strip
// reaches the panel through IStoryPreview.
//
// UI thread only.

#include <functional>
#include <memory>

#include "playback/player/player_services.h"
#include "skin/pages/graph_wnd.h"
#include "storyboard/preview/story_preview_control.h"

class CDVDPlaybackShowWnd;
class CGraphButton;
class CGraphScrollBar;
class CTimeCodeEdit;
class CWuiPackage;

class CStoryPreviewPanel : public CGraphWnd, public IStoryPreview {
 public:
    static constexpr const char* kSection = "CreateDVD";
    // The time-code field's control id.
    static constexpr UINT kTimeCodeId = 1861;
    // The time-code field's text colour (0x525252).
    static constexpr COLORREF kTimeTextColour = RGB(0x52, 0x52, 0x52);

    // The page over its own "CreateDVD" package.
    explicit CStoryPreviewPanel(PreviewPlayerFactory factory);
    // The page over the editor window's package (shared, not freed here).
    CStoryPreviewPanel(CWuiPackage* package, PreviewPlayerFactory factory);
    ~CStoryPreviewPanel() override;

    // The program's players from now on: the preview player over the
    // services made by `makeServices`, drawing into the video window and
    // posting its notices to the panel.
    void UseMediaPlayers(std::function<PlayerServices()> makeServices);
    // The editor's rebuild of the music track before playing (1855).
    void SetApplyPendingMusic(std::function<void()> apply) { m_control.SetApplyPendingMusic(std::move(apply)); }
    // The strip view that binds the project (not owned).
    void SetStripView(CWindow* view) { m_stripView = view; }
    CWindow* GetStripView() const { return m_stripView; }

    bool SetSource(CTimelineElement* source, int width, int height, int mode, int flag);
    void ResetPlayer();
    void TogglePlay();
    void SetVolume(int volume);
    bool GetPictureRect(RECT* rect) { return m_control.GetPictureRect(rect); }

    // IStoryPreview.
    int GetPlayState() override { return m_control.GetPlayState(); }
    void Stop(bool reset) override;
    int Seek(int ms, int mode) override;
    void UpdateSlider(bool redraw) override;
    void RedrawSlider() override;

    CStoryPreviewControl& GetControl() { return m_control; }
    CGraphScrollBar* GetSeekSlider() const { return m_seekSlider; }
    CGraphScrollBar* GetVolumeSlider() const { return m_volumeSlider; }
    CTimeCodeEdit* GetTimeCode() const { return m_timeCode.get(); }
    CDVDPlaybackShowWnd* GetVideoWindow() const { return m_video.get(); }
    CGraphButton* GetButton(const char* name) const;
    // The size of "PreviewRect" at creation.
    SIZE GetVideoDesignSize() const { return m_videoSize; }

    void RegisterFocus() override;

 protected:
    int OnCreate(const CREATESTRUCT& create) override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
    void ConnectControl();
    // Shows the control's slider, time, Play/Pause and mute values.
    void ShowControlState();

    CStoryPreviewControl m_control;
    CWindow* m_stripView = nullptr;
    CGraphScrollBar* m_seekSlider = nullptr;
    CGraphScrollBar* m_volumeSlider = nullptr;
    std::unique_ptr<CDVDPlaybackShowWnd> m_video;
    std::unique_ptr<CTimeCodeEdit> m_timeCode;
    RECT m_videoRect{};
    SIZE m_videoSize{};
    int m_shownRedraws = 0;
};
