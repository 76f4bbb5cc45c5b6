/*
 * Edits the clips through the timeline engine and keeps the strip's selection beside them. The
 * selection has two halves: flags stored on each element, made on demand, and a start and count
 * that bound the selected range. Deletions walk the range or an index, consult the flags to decide
 * which attachments go, then lay the show out again: lengths are updated, a main track that ends
 * at 0 empties the whole project, and the music is topped up last because it is measured against
 * the new length. Rendering only records and announces what plays.
 */
#include "storyboard/model/story_project.h"

#include <algorithm>

#include "playback/engine/music_clip.h"

namespace {

// The kinds whose media id is looked up in the library; a null element is not one of them.
bool IsMediaClip(const CTimelineElement* element) {
    return element != nullptr && (element->kind == kKindVideoClip || element->kind == kKindMediaClip);
}

}  // namespace

CStoryProject::CStoryProject() : CTimelineEngine(kTrackCount) {}

CStoryProject::~CStoryProject() = default;

int CStoryProject::GetClipCount() const {
    const CTimelineTrack* main = GetTrack(kMainTrack);
    return main != nullptr ? main->GetCount() : 0;
}

// The element must not be null. A state that is absent or of another type is replaced by a fresh
// one with every flag off, so even a mere query may create it. The element owns the state.
CStoryStripState& CStoryProject::Strip(CTimelineElement* element) {
    auto* state = dynamic_cast<CStoryStripState*>(element->GetStripState());
    if (state == nullptr) {
        auto made = std::make_unique<CStoryStripState>();
        state = made.get();
        element->SetStripState(std::move(made));
    }
    return *state;
}

bool CStoryProject::TransitionSelected(int transition) {
    CTransitionElement* element = GetTransition(transition);
    return element != nullptr && Strip(element).transitionSelected != 0;
}

// An index that names no transition is ignored, so callers can pass a clip's transition index
// without checking that it has one.
void CStoryProject::SetTransitionSelected(int transition, int value) {
    if (CTransitionElement* element = GetTransition(transition)) {
        Strip(element).transitionSelected = value != 0 ? 1 : 0;
    }
}

bool CStoryProject::GetPlayPosition(int* index, int* what) const {
    // A single load keeps index and role from the same frame. Clip 3 with role 2 is stored as 3 *
    // 256 + 2 = 770, which splits back into 3 and 2.
    const std::int64_t playing = m_playing.load();
    if (playing < 0) return false;
    if (index != nullptr) *index = static_cast<int>(playing >> 8);
    if (what != nullptr) *what = static_cast<int>(playing & 0xFF);
    return true;
}

void CStoryProject::ResetPlayPosition() { m_playing.store(-1); }

// A given element takes precedence over track and index. A null result means no element; a media
// clip with no host set still gets a name, an empty one.
std::unique_ptr<std::string> CStoryProject::GetClipName(int track, int index, CTimelineElement* element) {
    if (element == nullptr) element = GetTrackElement(track, index);
    if (element == nullptr) return nullptr;
    auto name = std::make_unique<std::string>();
    if (element->kind == kKindStill) {
        *name = "Title Clip";
    } else if (IsMediaClip(element) && m_host != nullptr) {
        *name = m_host->GetDescription(element->GetMediaId());
    }
    return name;
}

double CStoryProject::GetClipFrameRate(int track, int index, CTimelineElement* element) {
    if (element == nullptr) element = GetTrackElement(track, index);
    // The test relies on the numeric order of the kinds: only those from the video clip to the
    // transition, music excepted, are asked for an output format.
    if (element == nullptr || element->kind == kKindMusic || element->kind < kKindVideoClip ||
        element->kind > kKindTransition) {
        return 0.0;
    }
    COutputPreset format{};
    if (element->GetOutputFormat(&format) == 0) return 0.0;
    return format.frameRate;
}

int CStoryProject::GetChapterTimes(SStoryChapter* chapters, int* count, int maximum) {
    if (chapters == nullptr || count == nullptr || maximum <= 0) return -1;
    int made = 0;
    CTimelineElement* openPictures = nullptr;
    auto add = [&](const CTimelineElement* at) {
        chapters[made] = SStoryChapter{};
        // Milliseconds become 100-ns units, 10000 to each. The start is widened to 64 bits before
        // the multiplication, since 32 bits would overflow after about seven minutes: 500000 ms
        // gives 5000000000.
        chapters[made].start = static_cast<std::uint64_t>(static_cast<std::uint32_t>(at->start)) * 10000u;
        ++made;
    };
    for (int i = 0; i < GetClipCount() && made < maximum; ++i) {
        CTimelineElement* clip = GetClip(i);
        if (clip->kind == kKindMediaClip) {
            // Only the first picture of a run is remembered. Pictures at 0 and 5000 followed by a
            // video at 10000 give two chapters, at 0 and at 10000 ms.
            if (openPictures == nullptr) openPictures = clip;
        } else if (clip->kind == kKindVideoClip || clip->kind == kKindStill) {
            if (openPictures != nullptr) {
                add(openPictures);
                openPictures = nullptr;
            }
            // The run closed just above may have taken the last free place, so the limit is tested
            // again.
            if (made < maximum) add(clip);
        }
    }
    // A run that reaches the end of the track has no later clip to close it.
    if (openPictures != nullptr && made < maximum) add(openPictures);
    *count = made;
    return 1;
}

void CStoryProject::RemoveSelectedAttachments(int index, CTimelineElement* clip) {
    const int in = clip->inTransition;
    const int out = clip->outTransition;
    if (InClipRemoval()) {
        // Within a batch the transitions keep their indexes.
        if (in >= 0 && TransitionSelected(in)) RemoveTransitionInBatch(in);
        if (out >= 0 && TransitionSelected(out)) RemoveTransitionInBatch(out);
    } else {
        bool inRemoved = false;
        if (in >= 0 && TransitionSelected(in)) {
            inRemoved = RemoveTransition(in, true) > 0;
        }
        // Outside a batch, removing a transition moves the later ones down by one: with in 2 and
        // out 3, the out transition is at 2 once the first is gone. The test below still looks at
        // the old value, because a missing out of -1 would otherwise be raised to 0 and hit the
        // first transition.
        const int outIndex = inRemoved ? std::max(out - 1, 0) : out;
        if (out >= 0 && TransitionSelected(outIndex)) RemoveTransition(outIndex, true);
    }
    CStoryStripState& state = Strip(clip);
    if (state.titleSelected != 0 && clip->GetTitle() != nullptr) {
        RemoveClipTitle(index);
        state.titleSelected = 0;
    }
    if (state.effectSelected != 0 && clip->GetEffect() != nullptr) {
        RemoveClipEffect(index);
        state.effectSelected = 0;
    }
}

int CStoryProject::DeleteClip(int index) {
    CTimelineElement* clip = GetClip(index);
    if (clip == nullptr) return 1;
    // Attachments go first, while the index still names this clip and its transition indexes still
    // hold.
    RemoveSelectedAttachments(index, clip);
    ReleaseTrackFrames();
    RemoveElement(kMainTrack, index, true);
    UpdateLength();
    // Without clips nothing else may stay: Clear also drops the music and resets the selection.
    if (GetTrack(kMainTrack)->GetEndTime() == 0) Clear();
    return ExtendMusic();
}

int CStoryProject::DeleteSelection() {
    if (m_selectionCount <= 0) return 1;
    const int start = m_selectionStart;
    // The range may reach past the track, so it is cut to the clips: start 2 and count 5 with 4
    // clips give last 3.
    const int last = std::min(start + m_selectionCount, GetClipCount()) - 1;
    ReleaseTrackFrames();
    // One batch: the removals leave what removing the clips one at a time,
    // last first, would, with the track compacted and laid out once.
    BeginClipRemoval();
    for (int i = last; i >= start; --i) {
        CTimelineElement* clip = GetClip(i);
        if (clip == nullptr) continue;
        // Selected attachments are removed even when the clip itself is not selected and stays.
        RemoveSelectedAttachments(i, clip);
        if (Strip(clip).clipSelected != 0) RemoveClipInBatch(i);
    }
    EndClipRemoval();
    UpdateLength();
    if (GetTrack(kMainTrack)->GetEndTime() == 0) Clear();
    m_subSelection = 0;
    m_lastSubSelected = -1;
    // The range moves to the clip before the old start, so a start of 3 becomes 2 with a count of
    // 1. No selection flag is set on that clip here.
    if (start > 0) {
        m_selectionStart = start - 1;
        m_selectionCount = 1;
    } else {
        m_selectionStart = 0;
        m_selectionCount = 0;
    }
    ExtendMusic();
    return 1;
}

int CStoryProject::MoveClips(int reserved, const int* indexes, int count, int target) {
    if (reserved != 0 || indexes == nullptr || count < 1 || target < 0) return -1;
    m_selectionCount = count;
    int first = 0;
    ReleaseTrackFrames();
    const int result = CTimelineEngine::MoveClips(indexes, count, target, &first);
    // The engine reports where the moved clips now begin; the range follows them there only on
    // success.
    if (result > 0) m_selectionStart = first;
    return result;
}

void CStoryProject::Clear() {
    ReleaseTrackFrames();
    for (int track = 0; track < kTrackCount; ++track) {
        const CTimelineTrack* content = GetTrack(track);
        if (content != nullptr && !content->IsEmpty()) ClearTrack(track);
    }
    UpdateLength();
    m_selectionStart = 0;
    m_selectionCount = 0;
    m_subSelection = 0;
    m_lastSubSelected = -1;
}

// Kinds without library media, such as cards, are always available. With no host set, every video
// and picture clip counts as unavailable and RemoveMissingClips would delete them all, so the host
// has to be set first.
bool CStoryProject::IsClipAvailable(int index, CTimelineElement* element) {
    if (element == nullptr) element = GetClip(index);
    if (element == nullptr) return false;
    if (!IsMediaClip(element)) return true;
    return m_host != nullptr && m_host->CheckMediaFile(element->GetMediaId());
}

bool CStoryProject::RemoveMissingClips(std::vector<std::int32_t>* remaining) {
    // On this early exit the caller's list is left as it was, not emptied.
    if (GetClipCount() == 0) return false;
    std::vector<int> missing;
    for (int i = 0; i < GetClipCount(); ++i) {
        CTimelineElement* clip = GetClip(i);
        if (IsMediaClip(clip) && !IsClipAvailable(i, clip)) missing.push_back(i);
    }
    // Highest first, so every index still names the clip found missing.
    // The first deletion on its own tops up music shorter than the show
    // (the show only gets shorter after it, so no later one would); the
    // rest go in one batch.
    auto it = missing.rbegin();
    if (it != missing.rend()) DeleteClip(*it++);
    if (it != missing.rend()) {
        BeginClipRemoval();
        for (; it != missing.rend(); ++it) {
            CTimelineElement* clip = GetClip(*it);
            // The first deletion may have emptied the project through Clear, so an index collected
            // earlier can name nothing.
            if (clip == nullptr) continue;
            RemoveSelectedAttachments(*it, clip);
            RemoveClipInBatch(*it);
        }
        EndClipRemoval();
        UpdateLength();
        if (GetTrack(kMainTrack)->GetEndTime() == 0) Clear();
        ExtendMusic();
    }
    if (remaining != nullptr) {
        remaining->clear();
        for (int i = 0; i < GetClipCount(); ++i) {
            CTimelineElement* clip = GetClip(i);
            if (IsMediaClip(clip)) remaining->push_back(clip->GetMediaId());
        }
    }
    return true;
}

int CStoryProject::ExtendMusic() {
    UpdateLength();
    int music = GetMusicLength();
    const int show = GetTotalLength();
    // A show without music stays without it; only music that is already there gets extended.
    if (music == 0 || music >= show) return 1;
    std::vector<SStoryMusicEntry> list = m_musicSource ? m_musicSource() : std::vector<SStoryMusicEntry>{};
    // Entries without a positive length would not bring the music any closer to the show's end.
    list.erase(std::remove_if(list.begin(), list.end(), [](const SStoryMusicEntry& e) { return e.duration <= 0; }),
               list.end());
    if (list.empty()) return 0;
    // Every pass adds at least one piece of positive length, so the walk
    // ends; a pass that adds nothing would stop it as well.
    while (music < show) {
        const int before = music;
        for (const SStoryMusicEntry& entry : list) {
            if (music >= show) break;
            auto clip = std::make_unique<CMusicClip>(entry.path);
            clip->start = music;
            // With a show of 10000, music of 6000 and entries of 3000 and 5000, the first piece
            // fills 6000 to 9000 and the second is cut to 1000.
            clip->duration = std::min(entry.duration, show - music);
            // The length is read now because the clip is given away on the next line. A refused
            // piece adds nothing, and the next entry is tried at the same start.
            const int length = clip->duration;
            if (AddMusic(std::move(clip)) <= 0) continue;
            music += length;
        }
        if (music == before) break;
    }
    Seek(0);
    return 1;
}

// Answers 0 or 1 for the flag, and 2 when there is nothing to ask about: no clip, no such
// attachment or an unusable mask.
int CStoryProject::GetSelectionFlag(int index, int mask, CTimelineElement* element) {
    if (element == nullptr) element = GetClip(index);
    if (element == nullptr || mask <= 0) return 2;
    // Only the lowest bit of the mask is answered: 12 holds the out transition (4) and the title
    // (8), and yields 4.
    const int bit = mask & -mask;
    switch (bit) {
        case kSelectClip: return Strip(element).clipSelected;
        case kSelectInTransition:
            return element->inTransition >= 0 ? (TransitionSelected(element->inTransition) ? 1 : 0) : 2;
        case kSelectOutTransition:
            return element->outTransition >= 0 ? (TransitionSelected(element->outTransition) ? 1 : 0) : 2;
        case kSelectTitle: return element->GetTitle() != nullptr ? Strip(element).titleSelected : 2;
        case kSelectEffect: return element->GetEffect() != nullptr ? Strip(element).effectSelected : 2;
        default: return 2;
    }
}

void CStoryProject::SetSelectionFlags(int index, int value, int mask, CTimelineElement* element) {
    if (element == nullptr) element = GetClip(index);
    if (element == nullptr) return;
    CStoryStripState& state = Strip(element);
    const std::uint8_t flag = value != 0 ? 1 : 0;
    // A negative mask clears everything on the clip, whatever the value. Transition flags sit on
    // the transition, so a neighbouring clip that names the same one sees it deselected too.
    if (mask < 0) {
        state.clipSelected = state.titleSelected = state.effectSelected = 0;
        SetTransitionSelected(element->inTransition, 0);
        SetTransitionSelected(element->outTransition, 0);
        return;
    }
    if (mask & kSelectClip) state.clipSelected = flag;
    if (mask & kSelectInTransition) SetTransitionSelected(element->inTransition, flag);
    if (mask & kSelectOutTransition) SetTransitionSelected(element->outTransition, flag);
    if ((mask & kSelectTitle) && element->GetTitle() != nullptr) state.titleSelected = flag;
    if ((mask & kSelectEffect) && element->GetEffect() != nullptr) state.effectSelected = flag;
}

void CStoryProject::ClearSubSelection() {
    for (int i = 0; i < GetClipCount(); ++i) {
        CStoryStripState& state = Strip(GetClip(i));
        state.titleSelected = state.effectSelected = 0;
    }
    m_subSelection = 0;
    m_lastSubSelected = -1;
}

void CStoryProject::SetSelection(int first, int last, int value, int mask) {
    const int clips = GetClipCount();
    if (first < 0) {
        for (int i = 0; i < clips; ++i) SetSelectionFlags(i, 0, -1);
        // Walks the transitions by themselves as well, so that none keeps its flag for want of a
        // clip naming it.
        for (int t = 0; GetTransition(t) != nullptr; ++t) SetTransitionSelected(t, 0);
        ClearSubSelection();
        m_selectionStart = 0;
        m_selectionCount = 0;
        return;
    }
    if (clips == 0) return;
    // Out-of-range input is pulled in: 9 to 12 with 5 clips becomes 4 to 4, and a last below first
    // becomes first.
    first = std::min(first, clips - 1);
    last = std::clamp(last, first, clips - 1);
    const bool sub = (mask & (kSelectTitle | kSelectEffect)) != 0;
    // Titles and effects are not kept selected together with a new choice of clips or transitions.
    if (!sub && m_subSelection > 0) ClearSubSelection();
    if (sub) {
        if (value != 0) {
            m_subSelection += last - first + 1;
            m_lastSubSelected = last;
        } else if (m_subSelection > 0) {
            m_subSelection = std::max(0, m_subSelection - (last - first + 1));
        } else {
            m_lastSubSelected = -1;
        }
    }
    for (int i = first; i <= last; ++i) SetSelectionFlags(i, value, mask);
    // An empty range is started only by selecting; deselecting leaves it empty.
    if (m_selectionCount <= 0) {
        if (value != 0) {
            m_selectionStart = first;
            m_selectionCount = last - first + 1;
        }
    } else if (last > first) {
        // Several clips at once replace the old range instead of widening it.
        m_selectionStart = first;
        m_selectionCount = last - first + 1;
    } else {
        // A single clip widens the range, even when it is being deselected; the flags tell what is
        // selected inside. Start 2 and count 2 with clip 5 give end 6, hence start 2 and count 4.
        const int end = std::max(m_selectionStart + m_selectionCount, first + 1);
        m_selectionStart = std::min(m_selectionStart, first);
        m_selectionCount = end - m_selectionStart;
    }
}

void CStoryProject::SelectOne(int index, int value, int mask) {
    if (GetClip(index) == nullptr) return;
    SetSelectionFlags(index, value, mask);
    ExtendSelection(index, index);
}

void CStoryProject::ExtendSelection(int a, int b) {
    const int clips = GetClipCount();
    if (clips == 0) return;
    // The two ends may come in either order: 5 and 1 with 4 clips become 1 to 3.
    int low = std::clamp(std::min(a, b), 0, clips - 1);
    int high = std::clamp(std::max(a, b), 0, clips - 1);
    if (m_selectionCount > 0) {
        low = std::min(low, m_selectionStart);
        high = std::max(high, m_selectionStart + m_selectionCount - 1);
    }
    // The old range may date from a longer track, so the merged end is clamped once more.
    high = std::min(high, clips - 1);
    m_selectionStart = low;
    m_selectionCount = high - low + 1;
}

bool CStoryProject::GetAttachments(int index, bool* in, bool* out, bool* title, bool* effect) {
    CTimelineElement* clip = GetClip(index);
    if (clip == nullptr) return false;
    if (in != nullptr) *in = clip->inTransition >= 0;
    if (out != nullptr) *out = clip->outTransition >= 0;
    if (title != nullptr) *title = clip->GetTitle() != nullptr;
    if (effect != nullptr) *effect = clip->GetEffect() != nullptr;
    return true;
}

int CStoryProject::GetSelection(int* start) const {
    if (start != nullptr) *start = m_selectionStart;
    return m_selectionCount;
}

int CStoryProject::RenderFrame(CBaseImage* frame, int* produced, BYTE* audio, int audioCapacity, int* audioBytes,
                               int* reserved, int* timeMs, int* unchanged, int* interval) {
    const int index = GetCurrentMainIndex();
    const int what = GetCurrentMainRole();
    if (index >= 0 && what > 0) {
        // Stored before posting, so a strip that reacts to the message by asking for the position
        // finds this pair or a later one. When nothing is current, the previous pair stays.
        m_playing.store((static_cast<std::int64_t>(index) << 8) | what);
        // In mode 2 the position is still recorded but not posted. The poster runs on the player's
        // thread.
        if (m_storyPlayMode != 2 && m_poster) m_poster(kPreviewPositionMessage, index, what);
    }
    return CTimelineEngine::RenderFrame(frame, produced, audio, audioCapacity, audioBytes, reserved, timeMs, unchanged,
                                        interval);
}
