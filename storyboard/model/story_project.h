#pragma once
// CStoryProject: the movie the storyboard builds, a timeline engine of six
// tracks (0 the clips, 1 the music, 3 the transitions) with the
// storyboard's own operations on it: deleting clips with their selected
// attachments, deleting the selection, moving clips, topping the music up to
// the show's length, chapter points, clip names, removing clips whose media
// are gone, the selection flags of the strip, and a render hook that tells
// the editor which element plays.
//
// UI thread for everything but RenderFrame, which the player's thread calls;
// the playing element it records is one atomic pair.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "playback/engine/timeline_engine.h"

// The strip's state of one element: its selection bytes.
class CStoryStripState : public CClipAuxiliary {
 public:
    std::uint8_t clipSelected = 0;
    std::uint8_t effectSelected = 0;
    std::uint8_t titleSelected = 0;
    // Transitions.
    std::uint8_t transitionSelected = 0;
    std::uint8_t missing = 0;
    // Where the strip laid the element out: a clip's thumbnail, a
    // transition's cell.
    RECT rect{};
    // What the strip caches for the element while it is in view (its
    // thumbnail or icon); the strip owns the kind.
    std::unique_ptr<CClipAuxiliary> cache;
};

// The skin's picture behind every text card.
inline constexpr char kStoryCardBackground[] = "textclip.UI";

// What the project asks of the media library.
class IStoryMediaHost {
 public:
    virtual ~IStoryMediaHost() = default;
    // The media's description text (empty when it has none).
    virtual std::string GetDescription(int mediaId) = 0;
    // False when the library has no record of the media, marks it missing,
    // or its file is not on disk (the library then marks it missing).
    virtual bool CheckMediaFile(int mediaId) = 0;
    // True when the library holds a medium of this path.
    virtual bool HasMediaPath(const std::string& path) = 0;
};

// The recent-projects list ("Recent File List", File1..File4).
class IRecentProjects {
 public:
    virtual ~IRecentProjects() = default;
    // Puts the path first and writes the list.
    virtual void Add(const std::string& path) = 0;
};

// A checked music entry that ExtendMusic may append.
struct SStoryMusicEntry {
    std::string path;
    int duration = 0;
};

// One DVD chapter: 16 bytes, the start in 100-ns units.
struct SStoryChapter {
    std::int32_t zero = 0;
    std::uint32_t reserved = 0;
    std::uint64_t start = 0;
};
static_assert(sizeof(SStoryChapter) == 16);

class CStoryProject : public CTimelineEngine {
 public:
    // Selection masks.
    static constexpr int kSelectClip = 1;
    static constexpr int kSelectInTransition = 2;
    static constexpr int kSelectOutTransition = 4;
    static constexpr int kSelectTitle = 8;
    static constexpr int kSelectEffect = 16;
    // The message that tells the strip which element plays.
    static constexpr unsigned kPreviewPositionMessage = 0x590;

    // Posts (message, wParam, lParam) to the notification window.
    using Poster = std::function<void(unsigned message, std::intptr_t wParam, std::intptr_t lParam)>;
    // The music list's checked entries whose files exist.
    using MusicSource = std::function<std::vector<SStoryMusicEntry>()>;

    CStoryProject();
    ~CStoryProject() override;

    void SetMediaHost(IStoryMediaHost* host) { m_host = host; }
    void SetMusicSource(MusicSource source) { m_musicSource = std::move(source); }
    void SetRecentProjects(IRecentProjects* recent) { m_recent = recent; }
    // The music list file a load rewrites, and the probe for its last entry
    // (null: the frame grabber).
    void SetMusicListFile(std::string file) { m_musicListFile = std::move(file); }
    void SetMusicProbe(std::function<bool(const std::string&, int*, int*)> probe) { m_musicProbe = std::move(probe); }
    // The background picture of the text cards a load makes.
    void SetCardBackground(std::string path) { m_cardBackground = std::move(path); }
    // Called before a save (the editor rebuilds the music track from its
    // list) and after a successful load (the editor reads the music list
    // file again, so it never saves a stale list over the loaded music).
    void SetBeforeSave(std::function<void()> call) { m_beforeSave = std::move(call); }
    void SetAfterLoad(std::function<void()> call) { m_afterLoad = std::move(call); }
    bool IsMusicListChanged() const { return m_musicListChanged; }
    void SetMusicListChanged(bool changed) { m_musicListChanged = changed; }

    // Writes the project file: 1, or 0 (with the reason in *error) when it
    // cannot be written; a failure leaves the old file, the recent list and
    // the changed flag as they were.
    int SaveProjectFile(const std::string& path, std::string* error = nullptr);
    // Reads a project file: 1, or 0 when it cannot be read or is damaged
    // (the project and the music list file are then untouched), or when a
    // transition names no clip (what was read before it stays).
    int LoadProjectFile(const std::string& path, std::string* error = nullptr);
    // The poster of the notification window; none: nothing is posted.
    void SetNotifyPoster(Poster poster) { m_poster = std::move(poster); }
    // 1 preview (positions are posted), 2 rendering (none are).
    void SetPlayMode(int mode) { m_storyPlayMode = mode; }

    int GetClipCount() const;
    CTimelineElement* GetClip(int index) const { return GetTrackElement(kMainTrack, index); }

    // The element playing at the last rendered frame: its main-track index
    // and 1 (a clip) or 2 (a transition, with the index of its next clip);
    // false before anything played.
    bool GetPlayPosition(int* index, int* what) const;
    void ResetPlayPosition();

    // The media's description for video and picture clips, "Title Clip" for
    // a card, empty for other kinds; none when there is no element.
    std::unique_ptr<std::string> GetClipName(int track, int index, CTimelineElement* element = nullptr);
    double GetClipFrameRate(int track, int index, CTimelineElement* element = nullptr);

    // Chapters: one per video and card, one per run of pictures, at most
    // `maximum`. 1, or -1 for a missing array or count or a maximum below 1.
    int GetChapterTimes(SStoryChapter* chapters, int* count, int maximum);

    // Deletes the clip and its selected attachments; ExtendMusic's result,
    // or 1 without change past the end.
    int DeleteClip(int index);
    // Deletes the selected parts of the selection range, last clip first;
    // the selection becomes the clip before the old start. 1.
    int DeleteSelection();
    // Moves the clips (ascending indexes) before the target; -1 with the
    // reserved flag set, no array, a count below 1 or a negative target.
    int MoveClips(int reserved, const int* indexes, int count, int target);
    // Empties every track and the selection.
    void Clear();
    // Deletes every video and picture clip whose media file is missing
    // (highest index first); the media ids of the clips left, in order.
    // Empty (no result) when the main track is empty.
    bool RemoveMissingClips(std::vector<std::int32_t>* remaining);
    bool IsClipAvailable(int index, CTimelineElement* element = nullptr);
    // Appends music from the checked list until the music reaches the
    // show's end (the last piece cut there). 1, or 0 when the list is empty.
    int ExtendMusic();

    // Selection flags of the strip.
    int GetSelectionFlag(int index, int mask, CTimelineElement* element = nullptr);
    void SetSelectionFlags(int index, int value, int mask, CTimelineElement* element = nullptr);
    void SetSelection(int first, int last, int value, int mask);
    int GetSelection(int* start) const;
    int GetSubSelectionCount() const { return m_subSelection; }
    int GetLastSubSelected() const { return m_lastSubSelected; }
    // The strip's state of an element, made on first use.
    CStoryStripState& GetStripState(CTimelineElement* element) { return Strip(element); }
    // Sets the flags of one clip, then widens the range to take it in (or
    // starts it there).
    void SelectOne(int index, int value, int mask);
    // Widens the range to take in a..b, clamped to the clips.
    void ExtendSelection(int a, int b);
    // Which attachments a clip has; false when there is no such clip.
    bool GetAttachments(int index, bool* in, bool* out, bool* title, bool* effect);
    // Clears every selected effect and title.
    void ClearSubSelectionFlags() { ClearSubSelection(); }

    // The render hook: records the playing element, posts its position in
    // preview mode, then renders as the engine does.
    int RenderFrame(CBaseImage* frame, int* produced, BYTE* audio, int audioCapacity, int* audioBytes, int* reserved,
                    int* timeMs, int* unchanged, int* interval) override;

 private:
    static CStoryStripState& Strip(CTimelineElement* element);
    bool TransitionSelected(int transition);
    void SetTransitionSelected(int transition, int value);
    // Removes a clip's selected transitions, title and effect.
    void RemoveSelectedAttachments(int index, CTimelineElement* clip);
    void ClearSubSelection();

    IStoryMediaHost* m_host = nullptr;
    IRecentProjects* m_recent = nullptr;
    MusicSource m_musicSource;
    std::string m_musicListFile;
    std::function<bool(const std::string&, int*, int*)> m_musicProbe;
    std::string m_cardBackground;
    std::function<void()> m_beforeSave;
    std::function<void()> m_afterLoad;
    bool m_musicListChanged = true;
    Poster m_poster;
    int m_storyPlayMode = 1;
    // (index << 8) | what; -1 before anything played.
    std::atomic<std::int64_t> m_playing{-1};
    int m_selectionStart = 0;
    int m_selectionCount = 0;
    int m_subSelection = 0;
    int m_lastSubSelected = -1;
};
