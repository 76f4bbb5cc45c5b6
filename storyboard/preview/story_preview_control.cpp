/*
 * Turns the preview panel's commands, scrolls and player notices into calls on one player and into
 * the values a window shows. SetSource must succeed before there is anything to play; until then
 * the player is null, and the entry points test for that. The panel keeps its own play state in
 * m_state, apart from the player's GetState, and UpdatePlayButton derives the button from it.
 * Notices flow back through OnPlayerNotify, which moves the slider and the shown time.
 */
#include "storyboard/preview/story_preview_control.h"

#include <algorithm>

#include "playback/engine/timeline_element.h"

CStoryPreviewControl::CStoryPreviewControl(PreviewPlayerFactory factory) : m_factory(std::move(factory)) {}

CStoryPreviewControl::~CStoryPreviewControl() = default;

bool CStoryPreviewControl::SetSource(CTimelineElement* source, int width, int height, int mode, int flag) {
    // The old player is destroyed before the factory runs, so two never exist side by side. The
    // source is kept even when no player can be made, which is why other methods test both.
    m_player.reset();
    m_source = source;
    if (source == nullptr) return false;
    if (m_factory) m_player = m_factory(source, mode, width, height, flag);
    if (!m_player) return false;
    SetVolume(kStartVolume);
    UpdateSlider(true);
    m_sliderPosition = 0;
    return true;
}

void CStoryPreviewControl::ResetPlayer() {
    if (m_player) m_player->Reopen();
}

void CStoryPreviewControl::UpdateSlider(bool redraw) {
    if (m_source == nullptr) return;
    const int duration = m_source->GetDuration();
    // The maximum is the last whole step: 10000 ms gives 10000 / 25 - 1 = 399. The max with 0
    // below keeps the bounds of std::clamp in order.
    m_sliderMaximum = duration == 0 ? 100 : static_cast<int>(duration / kSliderStepMs - 1);
    m_sliderPosition = std::clamp(m_sliderPosition, 0, std::max(0, m_sliderMaximum));
    if (redraw) ++m_sliderRedraws;
}

// Mode 0 makes a playing panel play on from the new time, and mode 2 records it as stopped. The
// result is 1 whatever the player's own Seek returns, or -1 without a source or player.
int CStoryPreviewControl::Seek(int ms, int mode) {
    if (m_source == nullptr || !m_player) return -1;
    m_player->Seek(ms);
    if (m_state == 0 && mode == 0) m_player->Play();
    if (mode == 2) m_state = 2;
    UpdatePlayButton();
    return 1;
}

void CStoryPreviewControl::Stop(bool reset) {
    if (m_source == nullptr || !m_player) return;
    m_player->Stop(false);
    m_state = 2;
    // Only the notices queued for this panel: another window's notices
    // (a render session's end message) are kept.
    if (m_removeNotices) m_removeNotices();
    UpdatePlayButton();
    // The reset follows the removal of queued notices, as a late one would move the slider and the
    // time again.
    if (reset) {
        m_sliderPosition = 0;
        ++m_sliderRedraws;
        m_timeShown = 0;
    }
}

void CStoryPreviewControl::TogglePlay() {
    if (!m_player) return;
    if (m_state == 0) {
        m_player->Pause();
        m_state = 1;
    } else {
        m_player->Play();
        m_state = 0;
    }
    UpdatePlayButton();
}

void CStoryPreviewControl::SetVolume(int volume) {
    if (!m_player) return;
    // The volume is not stored here; OnVolumeScroll stores it, so the mute command can bring it
    // back.
    m_player->SetVolume(m_muted ? 0 : volume);
}

bool CStoryPreviewControl::GetPictureRect(RECT* rect) {
    if (!m_player || rect == nullptr) return false;
    m_player->GetPictureRect(rect);
    return true;
}

void CStoryPreviewControl::UpdatePlayButton() {
    if (!m_player || m_source == nullptr) return;
    // Acts only when the check and the state disagree, so the tooltip keeps its initial value
    // until play first starts.
    if (m_state != 0 && m_playChecked) {
        m_playChecked = false;
        m_playTooltip = kTipPlay;
    } else if (m_state == 0 && !m_playChecked) {
        m_playChecked = true;
        m_playTooltip = kTipPause;
    }
}

void CStoryPreviewControl::OnCommand(int id) {
    switch (id) {
        case kGoTop:
        case kGoEnd:
        case kStop:
            if (!m_player) return;
            if (id == kGoTop) m_player->GoToStart();
            if (id == kGoEnd) m_player->GoToEnd();
            if (id == kStop) m_player->Stop(true);
            m_state = 2;
            break;
        case kBackward:
        case kForward:
            if (!m_player) {
                if (m_beep) m_beep();
                return;
            }
            if (id == kBackward) m_player->StepBackward();
            if (id == kForward) m_player->StepForward();
            m_state = 2;
            break;
        case kPlayPause:
            // Pending music is applied before the toggle so that play starts with it; this runs on
            // a press that pauses too.
            if (m_applyMusic) m_applyMusic();
            TogglePlay();
            break;
        case kMute:
            m_muted = !m_muted;
            if (m_player) m_player->SetVolume(m_muted ? 0 : m_volumePosition);
            return;
        default: return;
    }
    UpdatePlayButton();
}

void CStoryPreviewControl::OnPlayerNotify(WPARAM position, LPARAM interval) {
    // Notices are ignored while the thumb is dragged, otherwise they would pull it away from the
    // user.
    if (m_source == nullptr || m_dragging) return;
    const int duration = m_source->GetDuration();
    const long long pos = static_cast<long long>(position);
    // A notice whose next interval reaches the duration counts as the end: with 10000 ms and an
    // interval of 40, position 9960 puts the slider at 399 and stops the state. The sum is made in
    // long long so it cannot overflow an int.
    if (pos + static_cast<long long>(interval) >= duration) {
        m_sliderPosition = static_cast<int>(duration / kSliderStepMs - 1);
        if (m_state == 0) {
            m_state = 2;
            UpdatePlayButton();
        }
    } else if (position == 0 && interval == 0) {
        m_sliderPosition = 0;
        if (m_state == 0) m_state = 2;
    } else {
        m_sliderPosition = std::max(0, static_cast<int>(pos / kSliderStepMs));
    }
    m_timeShown = static_cast<int>(pos);
}

// The caller must have checked m_player. The seek is skipped when the player already stands one
// frame interval past the time, for example at 1040 for time 1000 and interval 40.
void CStoryPreviewControl::SeekFromSlider(int time) {
    const int interval = m_source != nullptr ? m_source->GetFrameInterval() : 0;
    if (m_player->GetPosition() != static_cast<unsigned>(time + interval)) m_player->Seek(time);
}

void CStoryPreviewControl::OnSeekScroll(int code, int position) {
    if (!m_player) return;
    m_sliderPosition = std::clamp(position, 0, std::max(0, m_sliderMaximum));
    const int time = static_cast<int>(m_sliderPosition * kSliderStepMs);
    // When not playing, each scroll code seeks at once; during play the seek waits for the
    // release.
    if (m_state != 0) {
        m_dragging = false;
        SeekFromSlider(time);
        return;
    }
    // Codes 4 (thumb released) and 8 (end of scrolling) play on from the
    // new time; the others arrive while the thumb is dragged.
    if (code == 4 || code == 8) {
        // The flag is held through the stop and the seek so that notices sent meanwhile do not
        // move the slider. The state must be nonzero before TogglePlay, which would pause instead
        // of play at 0.
        m_dragging = true;
        m_player->Stop(false);
        m_state = 2;
        SeekFromSlider(time);
        m_dragging = false;
        m_state = 1;
        TogglePlay();
    } else {
        m_dragging = true;
    }
}

void CStoryPreviewControl::OnVolumeScroll(int position) {
    m_volumePosition = std::clamp(position, 0, 100);
    SetVolume(m_volumePosition);
}

bool CStoryPreviewControl::ValidateTime(int ms) {
    if (m_source == nullptr || ms >= m_source->GetDuration()) return false;
    Seek(ms, 0);
    return true;
}

void CStoryPreviewControl::OnDestroy() {
    // This asks the player's own state, not m_state, which also becomes 2 after a mere step.
    if (m_player && m_player->GetState() != 2) m_player->Stop(true);
}

SLetterboxBands LetterboxBands(int clientWidth, int clientHeight, const RECT& picture) {
    SLetterboxBands bands{};
    const int w = picture.right - picture.left;
    const int h = picture.bottom - picture.top;
    if (w <= 0 || h <= 0) {
        bands.top = RECT{0, 0, clientWidth, clientHeight};
        return bands;
    }
    // Only the picture's size is used, not its position. A 640x360 picture in a 640x480 client
    // gives x 0 and y 60: bands at 0 to 60 and 420 to 480, with empty left and right ones.
    const int x = (clientWidth - w) >> 1;
    const int y = (clientHeight - h) >> 1;
    bands.top = RECT{0, 0, clientWidth, y};
    bands.left = RECT{0, y, x, y + h};
    bands.right = RECT{x + w, y, clientWidth, y + h};
    bands.bottom = RECT{0, y + h, clientWidth, clientHeight};
    return bands;
}
