// The strip's editing commands: each stops the preview, edits the project,
// re-establishes the selection and seeks the preview to the edited place.

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>

#include "playback/engine/music_clip.h"
#include "playback/engine/transition_clip.h"
#include "playback/engine/video_clip.h"
#include "playback/titles/clip_title.h"
#include "storyboard/model/project_settings.h"
#include "storyboard/model/story_project.h"
#include "storyboard/model/thumb_item_list.h"
#include "storyboard/strip/story_strip.h"
#include "storyboard/strip/strip_control.h"

namespace {

// A tab's list as the engine's descriptor list: records whose fourth word
// is the type, ending with a null pointer.
class CStripDescriptors {
 public:
    // Takes the items up to the first null entry, so a null in the middle ends the list early.
    // Items with index 4 and 7 become the records {0,0,0,4} and {0,0,0,7}, and m_pointers holds
    // their two addresses and a null.
    explicit CStripDescriptors(const std::vector<CThumbListItem*>& list) {
        for (const CThumbListItem* item : list) {
            if (item == nullptr) break;
            m_records.push_back({0, 0, 0, item->index});
        }
        // The addresses are taken in a second pass because a push_back into m_records may move the
        // records and would leave earlier pointers dangling.
        for (const auto& record : m_records) m_pointers.push_back(record.data());
        m_pointers.push_back(nullptr);
    }
    CTimelineEngine::DescriptorList Get() const { return m_pointers.data(); }
    bool Empty() const { return m_records.empty(); }

 private:
    std::vector<std::array<std::int32_t, 4>> m_records;
    std::vector<const std::int32_t*> m_pointers;
};

// The first text line of every new title.
constexpr char kNewTitleLine[] = "Brannock";

bool StripFileExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

}  // namespace

void CStoryStripControl::RefreshSliderIf(int lengthBefore) {
    if (m_preview != nullptr && m_project.GetTotalLength() != lengthBefore) m_preview->UpdateSlider(true);
}

void CStoryStripControl::Message(int id) {
    if (m_host != nullptr) m_host->ShowMessage(id);
}

int CStoryStripControl::TransitionDuration() {
    if (m_settings == nullptr) return 1000;
    return std::max<int>(CProjectSettings::kMinTransitionDuration, m_settings->TransDuration);
}

// The kind of the first item decides for the whole list: 1 builds the show with transitions, 2
// applies effects and 3 sets titles. The result is the project's code for kinds 1 and 2, and 1 for
// titles.
int CStoryStripControl::ApplyToAll(const ItemList& list) {
    const int clips = ClipCount();
    if (clips == 0 || list.empty() || list.front() == nullptr) return 0;
    const CStripDescriptors descriptors(list);
    const int kind = list.front()->kind;
    if (m_host != nullptr) m_host->SetWaitCursor(true);
    StopPreview();
    const int before = m_project.GetTotalLength();
    int result = 1;
    if (kind == 1) {
        // The host moves the edited durations into the settings first, because
        // TransitionDuration() on the next line reads them from there.
        if (m_host != nullptr) m_host->ApplyEditedDurations();
        result = m_project.BuildShow(descriptors.Get(), TransitionDuration(), true, 0);
        if (result == 0) Message(kMessageTooShort);
        if (result == 2) Message(kMessageVideoOrText);
        if (result == 3) Message(kMessageVideoAndShort);
        m_project.SetSelection(-1, 0, 0, 0);
        m_transitionMode = true;
        if (!SelectTransitionBefore(0)) {
            m_project.SelectOne(0, 1, CStoryProject::kSelectClip);
        }
        m_current = 0;
        CountSelected();
        m_follow = false;
        RefreshSliderIf(before);
        SeekTo(0);
    } else if (kind == 2 || kind == 3) {
        if (kind == 2) {
            result = m_project.ApplyEffects(descriptors.Get(), 0, true);
        } else {
            // The titles go round the list: five clips and three titles take entries 0, 1, 2, 0,
            // 1. Quiet calls leave out the stop, selection and seek per clip, which this command
            // does once around the loop.
            for (int i = 0; i < clips; ++i) {
                SetClipTitleAt(i, *list[static_cast<std::size_t>(i) % list.size()], true);
            }
        }
        m_project.SetSelection(-1, 0, 0, 0);
        m_transitionMode = false;
        m_project.SelectOne(0, 1, CStoryProject::kSelectClip);
        m_current = 0;
        CountSelected();
        RefreshSliderIf(before);
        if (kind == 2) {
            SeekTo(0);
        } else {
            SeekToClip(0, false);
        }
    }
    Redraw();
    if (m_host != nullptr) m_host->SetWaitCursor(false);
    return result;
}

int CStoryStripControl::InsertTransitionAt(int index, const CThumbListItem& entry) {
    const int clips = ClipCount();
    if (clips == 0) return 0;
    if (index == -1) index = clips;
    if (index < 0 || index > clips) return 0;
    StopPreview();
    if (m_host != nullptr) m_host->ApplyEditedDurations();
    const int before = m_project.GetTotalLength();
    auto transition = std::make_unique<CTransitionClip>(entry.index);
    transition->duration = TransitionDuration();
    const int placed = m_project.InsertTransition(std::move(transition), index);
    if (placed < 0) {
        Message(kMessageTooShort);
        return 0;
    }
    m_project.SetSelection(-1, 0, 0, 0);
    m_transitionMode = true;
    SelectTransitionBefore(index);
    m_current = index;
    CountSelected();
    m_follow = false;
    RefreshSliderIf(before);
    // InsertTransition returns the transition's own index, which is a different number from the
    // place: GetTransition takes the former, m_current and SelectTransitionBefore the latter.
    if (CTransitionElement* element = m_project.GetTransition(placed)) SeekTo(element->start);
    Relayout();
    Redraw();
    return 1;
}

// A place at or past the clip count takes the first item alone through InsertTransitionAt: with
// four clips, 4 adds it after the last clip and 5 is turned down there. Here -1 does not mean the
// end; a negative index returns 0.
int CStoryStripControl::ApplyTransitionsFrom(int index, const ItemList& list) {
    if (list.empty() || list.front() == nullptr) return 0;
    const int clips = ClipCount();
    if (index >= clips) return InsertTransitionAt(index, *list.front());
    if (index < 0) return 0;
    StopPreview();
    if (m_host != nullptr) m_host->ApplyEditedDurations();
    const int before = m_project.GetTotalLength();
    const CStripDescriptors descriptors(list);
    const int result = m_project.ApplyTransitions(descriptors.Get(), TransitionDuration(), index);
    if (result == 0) Message(kMessageVideoOrText);
    m_project.SetSelection(-1, 0, 0, 0);
    m_transitionMode = true;
    const bool has = SelectTransitionBefore(index);
    m_current = index;
    CountSelected();
    RefreshSliderIf(before);
    if (has) SeekToTransition(index, false);
    Relayout();
    Redraw();
    return result;
}

// Moves the transition at the current place by removing it and inserting a new one of the same
// type and duration. The place after the last clip has no clip of its own, so its transition is
// found as the last clip's outTransition.
int CStoryStripControl::MoveTransitionTo(int index) {
    const int clips = ClipCount();
    if (clips == 0 || m_current < 0 || m_current > clips) return 0;
    const int oldPlace = m_current;
    const int transitionIndex = m_current == clips ? m_project.GetClip(clips - 1)->outTransition
                                                   : m_project.GetClip(m_current)->inTransition;
    CTransitionElement* old = m_project.GetTransition(transitionIndex);
    auto* oldClip = dynamic_cast<CTransitionClip*>(old);
    if (oldClip == nullptr) return 0;
    StopPreview();
    const int before = m_project.GetTotalLength();
    // Type and duration are copied out now because oldClip must not be used after
    // RemoveTransition.
    const int type = oldClip->GetType();
    const int duration = oldClip->duration;
    m_project.RemoveTransition(transitionIndex, true);
    auto moved = std::make_unique<CTransitionClip>(type);
    moved->duration = duration;
    // A target outside 0 to the clip count gets -1 and so shares the path of a refused insertion.
    // By now the old transition is gone, so that path has to rebuild it at oldPlace, which counts
    // clips and is not changed by the removal.
    int placed = index >= 0 && index <= clips ? m_project.InsertTransition(std::move(moved), index) : -1;
    const bool refused = placed < 0;
    if (refused) {
        // Refused: the transition goes back where it was, as it was.
        auto back = std::make_unique<CTransitionClip>(type);
        back->duration = duration;
        placed = m_project.InsertTransition(std::move(back), oldPlace);
        Message(kMessageTooShort);
    }
    m_project.SetSelection(-1, 0, 0, 0);
    m_current = -1;
    m_selectedCount = 0;
    m_transitionMode = false;
    m_follow = true;
    RefreshSliderIf(before);
    if (CTransitionElement* element = m_project.GetTransition(placed)) SeekTo(element->start);
    Relayout();
    Redraw();
    return refused ? 0 : 1;
}

int CStoryStripControl::ApplyEffectsFrom(int index, const ItemList& list) {
    if (index < 0 || index >= ClipCount() || list.empty() || list.front() == nullptr) return 0;
    StopPreview();
    const CStripDescriptors descriptors(list);
    const int result = m_project.ApplyEffects(descriptors.Get(), index, true);
    SelectSingleClip(index);
    return result;
}

int CStoryStripControl::SetClipEffectAt(int index, const CThumbListItem& entry) {
    if (index < 0 || index >= ClipCount()) return 0;
    StopPreview();
    const int result = m_project.SetClipEffect(index, entry.index);
    SelectSingleClip(index);
    return result;
}

// Clearing first leaves this clip as the sole selection. The seek has to come after the selection,
// because SeekToClip looks at whether the clip's in-transition is selected to choose the time.
void CStoryStripControl::SelectSingleClip(int index) {
    m_project.SetSelection(-1, 0, 0, 0);
    m_transitionMode = false;
    m_project.SelectOne(index, 1, CStoryProject::kSelectClip);
    m_current = index;
    CountSelected();
    SeekToClip(index, false);
    Redraw();
}

int CStoryStripControl::SetClipTitleAt(int index, const CThumbListItem& entry, bool quiet) {
    CTimelineElement* clip = m_project.GetClip(index);
    if (clip == nullptr) return 0;
    if (!quiet) StopPreview();
    auto title = std::make_unique<CClipTitle>(entry.index);
    title->SetTextLine(kNewTitleLine, 0);
    int length = clip->duration;
    if (auto* video = dynamic_cast<CVideoClip*>(clip)) {
        int sourceLength = 0;
        video->GetInfo(nullptr, nullptr, &sourceLength, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr);
        // A video's title is timed by its source length, not by the clip's duration: a 4000 ms
        // clip of a 10000 ms source gets a 10000 ms title. A source length of 0 or less leaves the
        // clip's duration in force.
        if (sourceLength > 0) length = sourceLength;
    }
    title->SetTiming(length, clip->GetFrameInterval());
    const int result = m_project.SetClipTitle(index, std::move(title));
    if (!quiet) SelectSingleClip(index);
    return result;
}

int CStoryStripControl::MoveSelectionTo(int x, int y) {
    const int clips = ClipCount();
    if (clips == 0) {
        ResetSelection();
        return 0;
    }
    int target = InsertionPointAt(x, y);
    if (target < 0) target = clips;
    int start = 0;
    const int count = m_project.GetSelection(&start);
    std::vector<int> indexes;
    int beforeTarget = 0;
    for (int i = start; i < std::min(start + count, clips); ++i) {
        // The selection range can hold unselected clips, so each flag is checked. beforeTarget
        // counts the selected clips ahead of the target, which will leave their places and pull
        // the insertion point down.
        if (m_project.GetSelectionFlag(i, CStoryProject::kSelectClip) != 1) continue;
        indexes.push_back(i);
        if (i < target) ++beforeTarget;
    }
    if (indexes.empty()) return 0;
    const int first = indexes.front();
    const int last = indexes.back();
    const bool contiguous = last - first + 1 == static_cast<int>(indexes.size());
    // An unbroken run dropped inside itself or at either edge stays where it is: for clips 2 to 4
    // that is a target from 2 to 5.
    if (contiguous && target >= first && target <= last + 1) {
        if (PlayState() != 2) {
            m_project.SetSelection(-1, 0, 0, 0);
            m_current = -1;
            CountSelected();
        }
        return 0;
    }
    StopPreview();
    const int before = m_project.GetTotalLength();
    m_project.SetSelection(-1, 0, 0, 0);
    const int n = static_cast<int>(indexes.size());
    m_project.MoveClips(0, indexes.data(), n, target);
    // The target counts places before the move. With clips 1 and 4 of six selected and target 3,
    // one lies before it, so the block starts at 2 and the order becomes 0, 2, 1, 4, 3, 5.
    const int newFirst = target - beforeTarget;
    m_project.SetSelection(-1, 0, 0, 0);
    m_project.SetSelection(newFirst, newFirst + n - 1, 1, CStoryProject::kSelectClip);
    m_transitionMode = false;
    m_current = newFirst;
    CountSelected();
    Relayout();
    Redraw();
    SeekToClip(newFirst, false);
    RefreshSliderIf(before);
    return 1;
}

std::vector<std::int32_t> CStoryStripControl::RemoveMissingClips() {
    std::vector<std::int32_t> remaining;
    const int before = ClipCount();
    const int length = m_project.GetTotalLength();
    if (!m_project.RemoveMissingClips(&remaining)) return remaining;
    if (ClipCount() == before) return remaining;
    // The indexes moved: a selection or current clip would name other clips.
    ResetSelection();
    RefreshSliderIf(length);
    // The range comes before Relayout, which clamps the scroll position against m_scrollMaximum.
    UpdateScrollRange();
    Relayout();
    Redraw();
    return remaining;
}

// Selected clips take precedence: if one is found in the range, clips are deleted and the marker
// branch is not entered. Without one, the selected effect and title markers are removed from their
// clips.
int CStoryStripControl::DeleteSelectionCommand() {
    int start = 0;
    const int count = m_project.GetSelection(&start);
    if (count <= 0 || ClipCount() == 0) {
        m_project.SetSelection(-1, 0, 0, 0);
        m_current = -1;
        m_selectedCount = 0;
        Redraw();
        if (m_host != nullptr) m_host->Beep();
        return 0;
    }
    if (m_host != nullptr) m_host->SetWaitCursor(true);
    StopPreview();
    const int before = m_project.GetTotalLength();
    bool clipsSelected = false;
    for (int i = start; i < std::min(start + count, ClipCount()); ++i) {
        clipsSelected = clipsSelected || m_project.GetSelectionFlag(i, CStoryProject::kSelectClip) == 1;
    }
    if (clipsSelected) {
        // The one clip left is selected, so the show is about to become empty: the preview goes to
        // 0 while the clip is still there, and the music is cleared with it.
        if (ClipCount() <= 1) {
            SeekTo(0);
            m_project.ClearTrack(CTimelineEngine::kMusicTrack);
        }
        m_project.DeleteSelection();
        const int clips = ClipCount();
        // The current index keeps its place where it can: with current 4 of five clips and two
        // deleted, it is held to 2, the new last clip. An emptied strip gets -1.
        m_current = clips == 0 ? -1 : std::clamp(m_current, 0, clips - 1);
        m_project.SetSelection(-1, 0, 0, 0);
        m_transitionMode = false;
        if (m_current >= 0) {
            m_project.SelectOne(m_current, 1, CStoryProject::kSelectClip);
            SeekToClip(m_current, false);
        } else {
            SeekTo(0);
        }
        CountSelected();
        RefreshSliderIf(before);
        UpdateScrollRange();
    } else if (m_project.GetSubSelectionCount() > 0) {
        int lastClip = -1;
        for (int i = start; i < std::min(start + count, ClipCount()); ++i) {
            CTimelineElement* clip = m_project.GetClip(i);
            CStoryStripState& state = m_project.GetStripState(clip);
            if (state.effectSelected != 0 && clip->GetEffect() != nullptr) {
                m_project.RemoveClipEffect(i);
                lastClip = i;
            }
            if (state.titleSelected != 0 && clip->GetTitle() != nullptr) {
                m_project.RemoveClipTitle(i);
                lastClip = i;
            }
            state.effectSelected = state.titleSelected = 0;
        }
        m_project.ClearSubSelectionFlags();
        m_project.SetSelection(-1, 0, 0, 0);
        m_transitionMode = false;
        m_current = -1;
        if (m_preview != nullptr && lastClip >= 0) {
            m_project.SelectOne(lastClip, 1, CStoryProject::kSelectClip);
            m_current = lastClip;
            SeekToClip(lastClip, false);
        }
        CountSelected();
    }
    Relayout();
    Redraw();
    if (m_host != nullptr) m_host->SetWaitCursor(false);
    return 1;
}

// Lays the entries end to end and goes round the list until the show's length is covered. The
// track is cleared before the checks, so calling this with an empty list removes the music and
// returns 0.
int CStoryStripControl::FillMusicTrack(const std::vector<SStripMusicEntry>& list) {
    m_project.ClearTrack(CTimelineEngine::kMusicTrack);
    const int show = m_project.GetTotalLength();
    if (list.empty() || show == 0) return 0;
    StopPreview();
    const int remembered = m_project.GetCurrentTime();
    const int frame = m_project.EditFrameInterval();
    bool (*exists)(const std::string&) = m_exists != nullptr ? m_exists : StripFileExists;
    int music = 0;
    while (music < show) {
        bool added = false;
        for (const SStripMusicEntry& entry : list) {
            if (music >= show) break;
            // With a frame of 40, an entry of 400 is skipped and one of 401 is used. Used entries
            // are rounded down to whole frames, so 1010 gives 1000, and the last one is cut to
            // what the show has left.
            if (entry.duration <= 10 * frame) continue;
            int duration = (entry.duration / frame) * frame;
            duration = std::min(duration, show - music);
            // A missing file ends the fill at once; what was added stays.
            if (!exists(entry.path)) return 0;
            auto clip = std::make_unique<CMusicClip>(entry.path);
            clip->start = music;
            clip->duration = duration;
            m_project.AddMusic(std::move(clip));
            music += duration;
            added = true;
        }
        // Without this a list of entries that are all too short would loop forever, since music
        // would not advance.
        if (!added) break;
    }
    SeekTo(remembered);
    return 1;
}

int CStoryStripControl::StartDrag(int screenX, int screenY) {
    // The mode is stored before RunDrag so that GetDragInTransitionMode gives a drop handler the
    // mode in which the drag began. The rectangle reaches 10 to each side of the point: (100, 50)
    // gives 90, 40, 110, 60.
    m_dragTransitionMode = m_transitionMode;
    if (m_host == nullptr) return 0;
    return m_host->RunDrag(kStoryFormat, RECT{screenX - 10, screenY - 10, screenX + 10, screenY + 10});
}
