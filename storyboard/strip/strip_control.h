#pragma once
// CStoryStripControl: the strip view's side of the storyboard strip without
// its window: hit tests, scrolling, the selection gestures (Shift, Ctrl,
// band, Home/End/previous/next) and the editing commands on the project.
// The strip view owns one and forwards its input; the preview panel and the
// editor window are reached through two small interfaces.
//
// View state: the current clip index (-1 none; the clip count stands for
// the cell after the last clip), the selected count, transition mode (the
// selection is on transitions) and the follow-preview flag.
//
// An empty strip has no selection: every gesture on it clears and returns.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/types.h"

class CProjectSettings;
class CStoryProject;
class CStoryStrip;
class CThumbListItem;

// The preview panel as the strip sees it.
class IStoryPreview {
 public:
    virtual ~IStoryPreview() = default;
    // 0 playing, 1 paused, 2 stopped at a position.
    virtual int GetPlayState() = 0;
    virtual void Stop(bool reset) = 0;
    virtual int Seek(int ms, int mode) = 0;
    // Recomputes the seek slider's range from the show's length.
    virtual void UpdateSlider(bool redraw) = 0;
    virtual void RedrawSlider() = 0;
};

// The editor window as the strip sees it.
class IStripHost {
 public:
    virtual ~IStripHost() = default;
    // Shows the string of the id in a message box.
    virtual void ShowMessage(int stringId) = 0;
    virtual void Beep() = 0;
    virtual void SetWaitCursor(bool on) = 0;
    // The settings tab applies its edited durations to the settings.
    virtual void ApplyEditedDurations() = 0;
    virtual void EnableEditButtons(bool copy, bool remove) = 0;
    // The view redraws its band.
    virtual void Redraw() = 0;
    // Runs a move drag of the registered format with no data from a
    // rectangle in screen coordinates; the drop effect.
    virtual int RunDrag(const std::string& format, const RECT& start) = 0;
};

// A music entry handed over by the music tab: its file and length in ms.
struct SStripMusicEntry {
    std::string path;
    int duration = 0;
};

class CStoryStripControl {
 public:
    // Message ids.
    static constexpr int kMessageTooShort = 24359;
    static constexpr int kMessageVideoOrText = 12748;
    static constexpr int kMessageVideoAndShort = 12749;
    // The band's autoscroll timer.
    static constexpr int kBandTimer = 100;
    static constexpr int kBandTimerMs = 10;
    // The drag of the strip's own selection.
    static constexpr const char* kStoryFormat = "QuillonStory";
    // Keys.
    enum Key : int { kKeyHome = 0, kKeyEnd, kKeyPrevious, kKeyNext };

    CStoryStripControl(CStoryProject& project, CStoryStrip& strip);

    void SetPreview(IStoryPreview* preview) { m_preview = preview; }
    void SetHost(IStripHost* host) { m_host = host; }
    void SetSettings(CProjectSettings* settings) { m_settings = settings; }
    // Whether a file exists (the music fill stops at a missing one).
    void SetFileCheck(bool (*exists)(const std::string&)) { m_exists = exists; }

    // ---- layout and scrolling ------------------------------------------------
    // A new client size: columns = (width - 10) / (cell + transition + 10),
    // at least one; the gap from the remainder (kept when there is none).
    void Resize(int clientWidth, int clientHeight);
    // Range 0 .. rows x row pitch - 1, page = client height; 0 when empty.
    void UpdateScrollRange();
    int GetScrollMaximum() const { return m_scrollMaximum; }
    int GetScrollPosition() const { return m_scroll; }
    int GetClientHeight() const { return m_clientHeight; }
    // Lays out the band for a scroll position.
    void ScrollTo(int y);
    // One scroll code of the vertical bar (the thumb grid's codes).
    int Scroll(int code, int track = 0);
    bool EnsureVisible(int index);

    // ---- hit tests ------------------------------------------------------------
    int CellAt(int x, int y) const;
    int ClipAt(int x, int y) const;
    int InsertionPointAt(int x, int y) const;
    int EffectMarkerAt(int x, int y, bool onlyWithEffect) const;
    int TitleMarkerAt(int x, int y) const;
    int TransitionCellAt(int x, int y) const;

    // ---- selection and gestures -----------------------------------------------
    void ResetSelection();
    void SelectSingle(int index, bool redraw);
    void AddToSelection(int index, bool follow);
    int GetCurrent(bool* transitionMode) const;
    void SetCurrent(int index, bool transitionMode);
    int GetSelectedCount() const { return m_selectedCount; }
    // Counts the selected clips and transitions again (after the view
    // changed the selection flags itself).
    int RecountSelected() { return CountSelected(); }
    bool IsTransitionMode() const { return m_transitionMode; }
    bool IsFollowing() const { return m_follow; }
    bool CurrentClipHasTitle();
    void ShiftClick(int a);
    void CtrlClick(int a);
    // The band: started at a client point, moved, ended. BandMove's result:
    // whether the autoscroll timer should run.
    void BandStart(int x, int y);
    bool BandMove(int x, int y);
    void BandEnd();
    bool IsBandActive() const { return m_bandActive; }
    // The band in client coordinates.
    RECT GetBandRect() const;
    // Home, End, previous, next.
    void MoveKey(int key);
    void SelectAll();

    // ---- preview --------------------------------------------------------------
    void SeekToClip(int index, bool follow);
    void SeekToTransition(int index, bool follow);
    void SeekPreview(int ms);
    // Exchanges the lowest and third bytes of a colour.
    static DWORD SwapColourBytes(DWORD colour);

    // ---- commands -------------------------------------------------------------
    using ItemList = std::vector<CThumbListItem*>;
    int ApplyToAll(const ItemList& list);
    int InsertTransitionAt(int index, const CThumbListItem& entry);
    int ApplyTransitionsFrom(int index, const ItemList& list);
    int MoveTransitionTo(int index);
    int ApplyEffectsFrom(int index, const ItemList& list);
    int SetClipEffectAt(int index, const CThumbListItem& entry);
    int SetClipTitleAt(int index, const CThumbListItem& entry, bool quiet);
    int MoveSelectionTo(int x, int y);
    int DeleteSelectionCommand();
    int FillMusicTrack(const std::vector<SStripMusicEntry>& list);
    // Starts the move drag of the selection at a point in screen
    // coordinates; the drop effect.
    int StartDrag(int screenX, int screenY);
    bool GetDragInTransitionMode() const { return m_dragTransitionMode; }
    // Deletes the clips whose media file is gone (the project's
    // RemoveMissingClips) and has the view follow: the selection cleared,
    // the scroll range and the visible band laid out again, the preview's
    // slider refreshed when the show's length changed. The media ids of the
    // remaining video and picture clips in order; empty without clips.
    std::vector<std::int32_t> RemoveMissingClips();

 private:
    int ClipCount() const;
    int PlayState() const;
    void StopPreview();
    void SeekTo(int ms);
    void RefreshSliderIf(int lengthBefore);
    void Redraw();
    void Message(int id);
    int TransitionDuration();
    int CountSelected();
    // Selects one element by mode: the in-transition of clip i (the last
    // clip's out-transition for the clip count) or the clip.
    bool SelectTransitionBefore(int i);
    void ApplyBand(const RECT& band);
    void Relayout();
    // Clip mode, the clip alone selected and current, the preview sought to
    // it.
    void SelectSingleClip(int index);

    CStoryProject& m_project;
    CStoryStrip& m_strip;
    IStoryPreview* m_preview = nullptr;
    IStripHost* m_host = nullptr;
    CProjectSettings* m_settings = nullptr;
    bool (*m_exists)(const std::string&) = nullptr;
    int m_clientWidth = 0;
    int m_clientHeight = 0;
    int m_scroll = 0;
    int m_scrollMaximum = 0;
    int m_current = -1;
    int m_selectedCount = 0;
    bool m_transitionMode = false;
    bool m_follow = true;
    bool m_dragTransitionMode = false;
    bool m_bandActive = false;
    // x client, y document.
    POINT m_bandAnchor{};
    POINT m_bandPointer{};
};
