/*
 * Joins the controls of a skin page to CStoryPreviewControl, which does the real work of the
 * preview. Button commands, scroll messages and player notices enter through OnCommand and
 * WindowProc and go to m_control; ShowControlState then copies its values back to the seek slider
 * and the two checked buttons. The public operations follow the same path. OnCreate finds the
 * groups and sliders before it makes the video window and the time-code field, so the pointers to
 * these are null until then and are tested before use. Player services are built over the video
 * window's handle, once a player is asked for.
 */
#include "storyboard/preview/story_preview_panel.h"

#include <vector>

#include "imaging/core/my_error.h"
#include "imaging/display/font_text.h"
#include "platform/win/trace_file.h"
#include "platform/ui/window/pending_messages.h"
#include "platform/win/message_box.h"
#include "playback/player/player_window.h"
#include "skin/controls/graph_scroll_bar.h"
#include "skin/controls/time_code_edit.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/graph_element.h"
#include "storyboard/preview/playback_show_wnd.h"
#include "storyboard/preview/preview_player.h"

namespace {

// The table is static because the page gets a bare pointer to it, from a base-class initialiser
// that runs before the panel's own members exist. In each row the number after the name tells the
// kind: the names looked up as groups carry 3, rectangles 4, scroll bars 2 and buttons 0.
const GraphControlRow* StoryPreviewPanelTable() {
    static std::vector<GraphControlRow> table;
    // Runs before a page can be built from the table: OnCreate expects the two rows of kind 2 to
    // have become CGraphScrollBar objects and fails without them.
    InstallGraphScrollBarMaker();
    using C = CStoryPreviewControl;
    return MakeGraphControlTable(table, {
        {"LeftMargin", 3, 0, 0, 0, 0, 0},
        {"Split", 3, 0, 0, 0, 0, 0},
        {"ControlPanel", 3, 0, 0, 0, 0, 0},
        {"Scroll_Play", 2, C::kSeekSlider, 0, 0, 0, 0},
        {"GoTop", 0, C::kGoTop, 12201, 0, 0, 0},
        {"GoEnd", 0, C::kGoEnd, 12202, 0, 0, 0},
        {"Backward", 0, C::kBackward, 12203, 0, 0, 0},
        {"Forward", 0, C::kForward, 12204, 0, 0, 0},
        {"DVDPlayPause", 0, C::kPlayPause, 12205, 0, 0, 0},
        {"Stop", 0, C::kStop, 12206, 0, 0, 0},
        {"DVDAudio", 0, C::kMute, 12207, 0, 0, 0},
        {"Scroll_AudioControl", 2, C::kVolumeSlider, 0, 0, 0, 0},
        {"TimeAdd", 0, C::kTimeAdd, 0, 0, 0, 0},
        {"TimeMinus", 0, C::kTimeMinus, 0, 0, 0, 0},
        {"Rect_Time", 4, 0, 0, 0, 0, 0},
        {"PreviewRect", 4, 0, 0, 0, 0, 0},
    });
}

// The groups' anchors, the same as in the editor window: the controls keep
// to the bottom and the centre, the split bar to the right and the middle.
constexpr std::int32_t kStoryControlPanelAnchor = kAnchorBottom | kAnchorCentreX;
constexpr std::int32_t kStorySplitAnchor = kAnchorRight | kAnchorCentreY;

// Returns -1 so that OnCreate can pass the result straight on, which ends the window's creation.
int StoryPanelCreationFails(const char* element) {
    WriteTrace(0, "The storyboard preview cannot be made: the skin has no \"%s\"\n", element);
    return -1;
}

}  // namespace

// The callbacks are connected in the body, when m_control is already constructed. The window does
// not exist yet at this point.
CStoryPreviewPanel::CStoryPreviewPanel(PreviewPlayerFactory factory)
    : CGraphWnd(kSection, StoryPreviewPanelTable()), m_control(std::move(factory)) {
    ConnectControl();
}

CStoryPreviewPanel::CStoryPreviewPanel(CWuiPackage* package, PreviewPlayerFactory factory)
    : CGraphWnd(package, StoryPreviewPanelTable()), m_control(std::move(factory)) {
    ConnectControl();
}

// The window goes first, while m_control and the child objects are alive: WM_DESTROY must still
// reach this class's WindowProc, which calls m_control.OnDestroy. From the base destructor that
// override would no longer be called. The sliders are plain pointers and are not freed here.
CStoryPreviewPanel::~CStoryPreviewPanel() {
    DestroyWindow();
    m_timeCode.reset();
    m_video.reset();
}

void CStoryPreviewPanel::ConnectControl() {
    // Only the notices queued for this panel: another window's notices (a
    // render session's end message) are kept.
    m_control.SetNoticeRemover([this] {
        // The handle is read at each call and not captured, since the callback is set in the
        // constructor, before there is a window.
        if (GetSafeHwnd() != nullptr) RemovePendingMessages(GetSafeHwnd(), CStoryPreviewControl::kPlayerNotify);
    });
    m_control.SetBeep([] { MessageBeep(0); });
}

// Replaces the factory given to the constructor. The lambda keeps `this`, so the panel must
// outlive the control's use of it, which holds as m_control is a member.
void CStoryPreviewPanel::UseMediaPlayers(std::function<PlayerServices()> makeServices) {
    m_control.SetPlayerFactory(MakeMediaPreviewPlayerFactory([this, makeServices] {
        // Calling an empty std::function would throw, so without a maker the services start from
        // their defaults.
        PlayerServices services = makeServices ? makeServices() : PlayerServices{};
        const HWND video = m_video ? m_video->GetSafeHwnd() : nullptr;
        auto window = std::make_shared<CPlayerWindow>(video, GetSafeHwnd());
        if (video != nullptr) {
            RECT client{};
            m_video->GetClientRect(&client);
            // A client rectangle starts at 0,0, so its right and bottom are the width and height.
            window->SetClientSize(client.right, client.bottom);
            m_video->SetPlayerWindow(window);
        }
        // Replaces any window that makeServices has set. The video window was handed this same
        // object, so painting and playback work on one player window.
        services.window = window;
        return services;
    }));
}

// Gives null both for a name the layout lacks and for an element that is not a CGraphButton;
// callers test the result.
CGraphButton* CStoryPreviewPanel::GetButton(const char* name) const {
    return dynamic_cast<CGraphButton*>(GetLayout().FindButton(name));
}

// ---- creation, size, focus ---------------------------------------------------------------------------

int CStoryPreviewPanel::OnCreate(const CREATESTRUCT& create) {
    if (CGraphWnd::OnCreate(create) < 0) return -1;
    CGraphLayout& layout = GetLayout();
    CGraphGroup* controls = layout.FindGroup("ControlPanel");
    if (controls == nullptr) return StoryPanelCreationFails("ControlPanel");
    CGraphGroup* split = layout.FindGroup("Split");
    if (split == nullptr) return StoryPanelCreationFails("Split");
    controls->SetAnchor(kStoryControlPanelAnchor);
    split->SetAnchor(kStorySplitAnchor);

    // The cast turns an element of another class into null, so the checks below catch a wrong kind
    // as well as a missing one.
    const auto bar = [&](int id) { return dynamic_cast<CGraphScrollBar*>(layout.FindElementById(id)); };
    m_seekSlider = bar(CStoryPreviewControl::kSeekSlider);
    m_volumeSlider = bar(CStoryPreviewControl::kVolumeSlider);
    if (m_seekSlider == nullptr) return StoryPanelCreationFails("Scroll_Play");
    if (m_volumeSlider == nullptr) return StoryPanelCreationFails("Scroll_AudioControl");
    // The volume bar keeps the range 0 to 100. For the seek bar it is a start value, which
    // ShowControlState replaces once the control's maximum differs from 100.
    for (CGraphScrollBar* slider : {m_seekSlider, m_volumeSlider}) {
        slider->SetDrawFlags(5);
        slider->SetRange(0, 100, FALSE);
    }
    m_seekSlider->SetPos(0, TRUE);
    m_volumeSlider->SetPos(CStoryPreviewControl::kStartVolume, TRUE);

    // This missing rectangle throws, while a missing group, slider or "Rect_Time" is traced and
    // returns -1.
    if (!layout.FindRect("PreviewRect", &m_videoRect)) throw EMyUIError();
    m_video = std::make_unique<CDVDPlaybackShowWnd>(m_control);
    if (!m_video->Create(this, WS_CHILD | WS_VISIBLE, m_videoRect)) return StoryPanelCreationFails("PreviewRect");
    // The base size for OnSize, which adds the page's growth to this and not to the current size,
    // so repeated resizing does not add up.
    m_videoSize = SIZE{m_videoRect.Width(), m_videoRect.Height()};

    RECT time{};
    if (!layout.FindRect("Rect_Time", &time)) return StoryPanelCreationFails("Rect_Time");
    m_timeCode = std::make_unique<CTimeCodeEdit>();
    LOGFONT font{};
    InitLogFont(&font, -11, 0, 1, 0, 0, 6, 0, nullptr);
    m_timeCode->SetTextColor(kTimeTextColour);
    m_timeCode->SetFont(font);
    m_timeCode->SetFrameRate(CStoryPreviewControl::kSliderStepMs);
    if (!m_timeCode->Create(this, time, WS_CHILD | WS_VISIBLE, kTimeCodeId, TRUE)) {
        return StoryPanelCreationFails("Rect_Time");
    }
    // The refresh comes after the check whether or not the time was accepted, so the slider and
    // buttons show what the control made of it. The panel owns the field and frees it in its
    // destructor, so `this` stays valid here.
    m_timeCode->SetValidateCallback([this](CWindow*, int tested, int) {
        const bool accepted = m_control.ValidateTime(tested);
        ShowControlState();
        return accepted ? 1 : 0;
    });

    // Holding one of these buttons repeats its step. A skin without one of them still gives a
    // working page, as the missing button is passed over.
    for (const char* name : {"Backward", "Forward", "TimeAdd", "TimeMinus"}) {
        if (CGraphButton* button = GetButton(name)) button->SetAutoRepeat(TRUE);
    }
    return 0;
}

void CStoryPreviewPanel::OnSize(UINT type, int cx, int cy) {
    CGraphWnd::OnSize(type, cx, cy);
    // Sizes are measured against the design, not the last size. With a design of 800x600 and a
    // page of 900x650, dx is 100 and dy 50: a 320x240 video window becomes 420x290.
    const RECT design = GetDesignRect();
    const int dx = cx - design.Width();
    const int dy = cy - design.Height();
    if (m_video && m_video->GetSafeHwnd() != nullptr) {
        RECT now{};
        if (GetChildRectInParent(m_video.get(), &now)) {
            // The video window keeps its corner and takes up the whole growth in its size.
            m_video->MoveWindow(now.left, now.top, m_videoSize.cx + dx, m_videoSize.cy + dy, TRUE);
        }
    }
    if (m_timeCode && m_timeCode->GetSafeHwnd() != nullptr) {
        RECT time{};
        RECT now{};
        if (GetLayout().FindRect("Rect_Time", &time) && GetChildRectInParent(m_timeCode.get(), &now)) {
            // The field does the opposite: it keeps its size and moves by the growth from its
            // place in the skin, so 600,500 becomes 700,550 in the example above.
            m_timeCode->MoveWindow(time.left + dx, time.top + dy, now.Width(), now.Height(), TRUE);
        }
    }
}

void CStoryPreviewPanel::RegisterFocus() {
    CGraphFocusManager& focus = GetGraphFocusManager();
    focus.RegisterPage(this, TRUE);
    CGraphLayout& layout = GetLayout();
    // Controls are added in the order of this list. The two scroll bars are not expected among the
    // buttons, so their names fall through to the stored pointers; a name with neither is left
    // out.
    for (const char* name : {"Scroll_Play", "GoTop", "GoEnd", "Backward", "Forward", "DVDPlayPause", "Stop",
                             "DVDAudio", "Scroll_AudioControl", "TimeAdd", "TimeMinus"}) {
        if (CWindow* button = layout.FindButton(name)) {
            focus.AddControl(this, button, layout.FindButtonElement(name));
        } else if (CGraphScrollBar* bar = std::string_view(name) == "Scroll_Play" ? m_seekSlider
                                          : std::string_view(name) == "Scroll_AudioControl" ? m_volumeSlider
                                                                                            : nullptr) {
            focus.AddControl(this, bar, bar);
        }
    }
}

// ---- the panel's operations --------------------------------------------------------------------------

bool CStoryPreviewPanel::SetSource(CTimelineElement* source, int width, int height, int mode, int flag) {
    const bool opened = m_control.SetSource(source, width, height, mode, flag);
    ShowControlState();
    // The new source's picture may have another shape, so the bands around it have to be painted
    // again, also when opening failed.
    if (m_video && m_video->GetSafeHwnd() != nullptr) m_video->Invalidate(TRUE);
    return opened;
}

void CStoryPreviewPanel::ResetPlayer() { m_control.ResetPlayer(); }

void CStoryPreviewPanel::TogglePlay() {
    m_control.TogglePlay();
    ShowControlState();
}

void CStoryPreviewPanel::SetVolume(int volume) { m_control.SetVolume(volume); }

void CStoryPreviewPanel::Stop(bool reset) {
    m_control.Stop(reset);
    // A stop without reset leaves the field at the time reached.
    if (reset && m_timeCode && m_timeCode->GetSafeHwnd() != nullptr) {
        m_timeCode->SetTimeMs(0, FALSE);
    }
    ShowControlState();
}

int CStoryPreviewPanel::Seek(int ms, int mode) {
    const int result = m_control.Seek(ms, mode);
    ShowControlState();
    return result;
}

void CStoryPreviewPanel::UpdateSlider(bool redraw) {
    m_control.UpdateSlider(redraw);
    ShowControlState();
}

void CStoryPreviewPanel::RedrawSlider() {
    m_control.RedrawSlider();
    ShowControlState();
}

// Runs after every player notice, so it compares before it sets and leaves unchanged controls
// alone. The time-code field is not touched here: Stop and the notice handler write it.
void CStoryPreviewPanel::ShowControlState() {
    if (m_seekSlider != nullptr) {
        // The range goes before the position, so that a position of 2000 is not given to a bar
        // that still ends at 100.
        if (m_seekSlider->GetRangeMax() != m_control.GetSliderMaximum()) {
            m_seekSlider->SetRange(m_control.GetSliderMinimum(), m_control.GetSliderMaximum(), FALSE);
        }
        // The control counts its redraw requests and m_shownRedraws holds the count last served.
        // If it went from 3 to 5, the slider is repainted once and 5 is stored.
        const bool redraw = m_shownRedraws != m_control.GetSliderRedraws();
        if (m_seekSlider->GetPos() != m_control.GetSliderPosition() || redraw) {
            m_seekSlider->SetPos(m_control.GetSliderPosition(), TRUE);
        }
        if (redraw && m_seekSlider->GetSafeHwnd() != nullptr) m_seekSlider->Invalidate(TRUE);
        m_shownRedraws = m_control.GetSliderRedraws();
    }
    if (CGraphButton* play = GetButton("DVDPlayPause")) {
        const BOOL checked = m_control.IsPlayChecked() ? TRUE : FALSE;
        // The check and the tooltip are set together as soon as either differs.
        if (play->GetCheck() != checked || play->GetToolTipId() != m_control.GetPlayTooltip()) {
            play->SetCheck(checked);
            play->SetToolTip(m_control.GetPlayTooltip());
        }
    }
    if (CGraphButton* mute = GetButton("DVDAudio")) {
        const BOOL muted = m_control.IsMuted() ? TRUE : FALSE;
        if (mute->GetCheck() != muted) mute->SetCheck(muted);
    }
}

// ---- input ---------------------------------------------------------------------------------------------

BOOL CStoryPreviewPanel::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    switch (id) {
        case CStoryPreviewControl::kGoTop:
        case CStoryPreviewControl::kGoEnd:
        case CStoryPreviewControl::kBackward:
        case CStoryPreviewControl::kForward:
        case CStoryPreviewControl::kPlayPause:
        case CStoryPreviewControl::kStop:
        case CStoryPreviewControl::kMute:
            m_control.OnCommand(id);
            ShowControlState();
            return TRUE;
        case CStoryPreviewControl::kTimeAdd:
        case CStoryPreviewControl::kTimeMinus:
            // The field's change goes through its check, which seeks.
            if (m_timeCode && m_timeCode->GetSafeHwnd() != nullptr) {
                if (id == CStoryPreviewControl::kTimeAdd) {
                    m_timeCode->StepUp(-1);
                } else {
                    m_timeCode->StepDown(-1);
                }
            }
            // The command counts as handled even when there is no field to step.
            return TRUE;
        default:
            return CGraphWnd::OnCommand(wParam, lParam);
    }
}

LRESULT CStoryPreviewPanel::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case CStoryPreviewControl::kPlayerNotify:
            // Nothing without the slider or a source, nor while the thumb
            // is dragged during playback.
            if (m_seekSlider == nullptr || m_control.GetSource() == nullptr || m_control.IsSliderDragging()) return 0;
            m_control.OnPlayerNotify(wParam, lParam);
            if (m_timeCode && m_timeCode->GetSafeHwnd() != nullptr) {
                // Comes after OnPlayerNotify, so the field gets the time that results from this
                // notice.
                m_timeCode->SetTimeMs(m_control.GetTimeShown(), FALSE);
            }
            ShowControlState();
            return 0;
        case WM_HSCROLL: {
            const HWND from = reinterpret_cast<HWND>(lParam);
            if (m_seekSlider != nullptr && from == m_seekSlider->GetSafeHwnd()) {
                // The position is read from the bar because the message's high word has 16 bits:
                // 70000 would arrive there as 4464.
                m_control.OnSeekScroll(LOWORD(wParam), m_seekSlider->GetPos());
                ShowControlState();
                return 0;
            }
            if (m_volumeSlider != nullptr && from == m_volumeSlider->GetSafeHwnd()) {
                m_control.OnVolumeScroll(m_volumeSlider->GetPos());
                return 0;
            }
            break;
        }
        case WM_DESTROY: {
            // The base handles the message first and its result is kept, so the control's own
            // closing does not change the answer.
            const LRESULT result = CGraphWnd::WindowProc(message, wParam, lParam);
            m_control.OnDestroy();
            return result;
        }
        default:
            break;
    }
    return CGraphWnd::WindowProc(message, wParam, lParam);
}
