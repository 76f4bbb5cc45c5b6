#pragma once
// CStoryPreviewControl: the storyboard preview panel without its window:
// the play state, the seek slider (25 ms a unit), the volume slider and
// mute, the time shown in the time-code field, the Play/Pause button's
// check and tooltip, the transport commands, the player's notices and the
// slider's scroll codes, over one preview player. The panel window shows
// these values and forwards its input here; the strip reaches the panel
// through IStoryPreview.
//
// Play states: 0 playing, 1 paused (at construction), 2 stopped at a
// position.

#include <functional>
#include <memory>

#include "platform/win/types.h"
#include "storyboard/strip/strip_control.h"

class CTimelineElement;

// What the panel asks of its player (the preview player in the program, a
// recording fake in tests).
class IPreviewPlayer {
 public:
    virtual ~IPreviewPlayer() = default;
    virtual int Seek(int ms) = 0;
    virtual int Play() = 0;
    virtual void Pause() = 0;
    virtual void Stop(bool rewind) = 0;
    virtual void GoToStart() = 0;
    virtual void GoToEnd() = 0;
    virtual void StepForward() = 0;
    virtual void StepBackward() = 0;
    virtual void SetVolume(int volume) = 0;
    virtual unsigned GetPosition() = 0;
    // The player's own state: 2 when stopped.
    virtual int GetState() = 0;
    // Redraws the current frame and gives the picture's rectangle.
    virtual void GetPictureRect(RECT* rect) = 0;
    // Releases and prepares the source again.
    virtual int Reopen() = 0;
};

// Makes and opens a player of the source for width x height; null when it
// cannot be opened.
using PreviewPlayerFactory =
    std::function<std::unique_ptr<IPreviewPlayer>(CTimelineElement* source, int mode, int width, int height, int flag)>;

class CStoryPreviewControl : public IStoryPreview {
 public:
    // Command ids of the panel's controls.
    static constexpr int kSeekSlider = 1850;
    static constexpr int kGoTop = 1851;
    static constexpr int kGoEnd = 1852;
    static constexpr int kBackward = 1853;
    static constexpr int kForward = 1854;
    static constexpr int kPlayPause = 1855;
    static constexpr int kStop = 1856;
    static constexpr int kMute = 1857;
    static constexpr int kVolumeSlider = 1858;
    static constexpr int kTimeAdd = 1859;
    static constexpr int kTimeMinus = 1860;
    // Tooltips of the Play/Pause button.
    static constexpr int kTipPlay = 12308;
    static constexpr int kTipPause = 24416;
    static constexpr double kSliderStepMs = 25.0;
    static constexpr int kStartVolume = 60;
    // The player's notice.
    static constexpr UINT kPlayerNotify = 0x59A;

    explicit CStoryPreviewControl(PreviewPlayerFactory factory);
    ~CStoryPreviewControl() override;

    // Drops the notices queued for the panel (Stop calls it).
    void SetNoticeRemover(std::function<void()> remover) { m_removeNotices = std::move(remover); }
    void SetBeep(std::function<void()> beep) { m_beep = std::move(beep); }
    // The players the next SetSource makes.
    void SetPlayerFactory(PreviewPlayerFactory factory) { m_factory = std::move(factory); }
    // The editor's rebuild of the music track before playing.
    void SetApplyPendingMusic(std::function<void()> apply) { m_applyMusic = std::move(apply); }

    bool SetSource(CTimelineElement* source, int width, int height, int mode, int flag);
    CTimelineElement* GetSource() const { return m_source; }
    IPreviewPlayer* GetPlayer() const { return m_player.get(); }
    void ResetPlayer();
    void TogglePlay();
    void SetVolume(int volume);
    bool GetPictureRect(RECT* rect);

    // IStoryPreview.
    int GetPlayState() override { return m_state; }
    void Stop(bool reset) override;
    int Seek(int ms, int mode) override;
    void UpdateSlider(bool redraw) override;
    void RedrawSlider() override { ++m_sliderRedraws; }

    // Input of the panel.
    void OnCommand(int id);
    void OnPlayerNotify(WPARAM position, LPARAM interval);
    void OnSeekScroll(int code, int position);
    void OnVolumeScroll(int position);
    // The time-code field's check of a typed time: true (and the preview
    // sought there) when it lies below the source's duration.
    bool ValidateTime(int ms);
    // Before the window goes: a player not stopped stops.
    void OnDestroy();

    // What the window shows.
    int GetSliderMinimum() const { return 0; }
    int GetSliderMaximum() const { return m_sliderMaximum; }
    int GetSliderPosition() const { return m_sliderPosition; }
    int GetVolumePosition() const { return m_volumePosition; }
    bool IsMuted() const { return m_muted; }
    bool IsSliderDragging() const { return m_dragging; }
    int GetTimeShown() const { return m_timeShown; }
    bool IsPlayChecked() const { return m_playChecked; }
    int GetPlayTooltip() const { return m_playTooltip; }
    int GetSliderRedraws() const { return m_sliderRedraws; }

 private:
    void UpdatePlayButton();
    void SeekFromSlider(int time);

    PreviewPlayerFactory m_factory;
    std::unique_ptr<IPreviewPlayer> m_player;
    CTimelineElement* m_source = nullptr;
    std::function<void()> m_removeNotices;
    std::function<void()> m_beep;
    std::function<void()> m_applyMusic;
    int m_state = 1;
    bool m_dragging = false;
    bool m_muted = false;
    int m_sliderMaximum = 100;
    int m_sliderPosition = 0;
    int m_volumePosition = kStartVolume;
    int m_timeShown = 0;
    bool m_playChecked = false;
    int m_playTooltip = 12205;
    int m_sliderRedraws = 0;
};

// The four black bands around a picture centred in a client area: top
// (full width), left and right (the picture's height), bottom (full
// width). Without a picture the whole client is the top band.
struct SLetterboxBands {
    RECT top, left, right, bottom;
};
SLetterboxBands LetterboxBands(int clientWidth, int clientHeight, const RECT& picture);
