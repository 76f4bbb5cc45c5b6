// The project's file: the engine's tracks as records and back.

#include <memory>
#include <unordered_map>

#include "playback/effects/clip_effect.h"
#include "playback/engine/media_clip.h"
#include "playback/engine/music_clip.h"
#include "playback/engine/still_element.h"
#include "playback/engine/transition_clip.h"
#include "playback/engine/video_clip.h"
#include "playback/titles/clip_title.h"
#include "storyboard/model/music_list.h"
#include "storyboard/model/story_project.h"
#include "storyboard/model/story_project_file.h"

namespace {

using storyfile::SStoryRecord;

// Without a CClipTitle, or when the title has no renderer to give the line count, the record keeps
// its default style of -1 and is written as untitled.
void FillStoryTitle(CTimelineElement* element, SStoryRecord& record) {
    auto* title = dynamic_cast<CClipTitle*>(element->GetTitle());
    if (title == nullptr || title->GetRenderer() == nullptr) return;
    record.titleStyle = title->GetStyle();
    // The file keeps whole points.
    record.title.fontSize = static_cast<std::int32_t>(title->GetFontSize());
    record.title.alignment = title->GetAlignment();
    record.title.fontStyle = title->GetFontStyle();
    record.title.backColor = title->GetBackColor();
    record.title.textColor = title->GetTextColor();
    record.title.family = title->GetFontFamily();
    const int lines = title->GetRenderer()->GetLineCount();
    for (int i = 0; i < lines; ++i) {
        // A null line still takes its place as an empty text, because MakeStoryTitle puts each
        // line back by its index.
        const char* line = title->GetTextLine(i);
        record.title.lines.emplace_back(line != nullptr ? line : "");
    }
}

// With no effect, or one that is not a CClipEffect, the type stays -1 and loading sets none.
void FillStoryEffect(CTimelineElement* element, SStoryRecord& record) {
    if (auto* effect = dynamic_cast<CClipEffect*>(element->GetEffect())) record.effectType = effect->GetType();
}

// The reverse of FillStoryTitle, for a style of 0 or more. Duration and interval come from the
// caller because the title block holds neither. The caller owns the result.
std::unique_ptr<CClipTitle> MakeStoryTitle(const SStoryRecord& record, int duration, int interval) {
    auto title = std::make_unique<CClipTitle>(record.titleStyle);
    title->SetBackColor(record.title.backColor);
    title->SetFontFamily(record.title.family);
    title->SetFontSize(static_cast<float>(record.title.fontSize));
    title->SetFontStyle(record.title.fontStyle);
    title->SetAlignment(record.title.alignment);
    title->SetTextColor(record.title.textColor);
    for (std::size_t i = 0; i < record.title.lines.size(); ++i) {
        title->SetTextLine(record.title.lines[i].c_str(), static_cast<int>(i));
    }
    title->SetTiming(duration, interval);
    return title;
}

}  // namespace

// Copies the engine's elements into plain records, track by track, and lets SaveStoryFile write
// them. Returns 1 on success and 0 on failure; an empty path gives 0 without a reason in `error`.
// The changed state is cleared only after the file is written, so a failed save does not pass for
// a good one.
int CStoryProject::SaveProjectFile(const std::string& path, std::string* error) {
    if (path.empty()) return 0;
    if (m_beforeSave) {
        // The flag is raised before the callback, and the callback runs before the tracks are
        // read, so elements it changes are saved in their new state.
        m_musicListChanged = true;
        m_beforeSave();
    }
    storyfile::SStoryFileData data;
    const CTimelineTrack* main = GetTrack(kMainTrack);
    for (int track = 0; track < kTrackCount; ++track) {
        // A track gets its list even when it has no elements, since the position in `tracks`
        // becomes the slot in the file.
        std::vector<SStoryRecord>& records = data.tracks.emplace_back();
        for (int i = 0;; ++i) {
            CTimelineElement* element = GetTrackElement(track, i);
            if (element == nullptr) break;
            if (element->kind == 0) continue;
            SStoryRecord record;
            // The engine's kind goes into the file unchanged, so its constants have to match the
            // numbers of StoryRecordKind, by which the encoder picks the record's form.
            record.kind = element->kind;
            record.start = element->start;
            record.duration = element->duration;
            record.attribute = element->attribute;
            record.volume = element->volume;
            switch (element->kind) {
                case kKindVideoClip: {
                    record.mediaId = element->GetMediaId();
                    const char* file = element->GetFilePath();
                    record.path = file != nullptr ? file : "";
                    if (auto* video = dynamic_cast<CVideoClip*>(element)) {
                        video->GetInfo(nullptr, &record.inPoint, &record.sourceLength, nullptr, nullptr, nullptr,
                                       nullptr, nullptr, nullptr, nullptr, nullptr);
                    }
                    FillStoryEffect(element, record);
                    FillStoryTitle(element, record);
                    break;
                }
                case kKindMediaClip: {
                    record.mediaId = element->GetMediaId();
                    const char* file = element->GetFilePath();
                    record.path = file != nullptr ? file : "";
                    record.frameInterval = element->GetFrameInterval();
                    FillStoryEffect(element, record);
                    FillStoryTitle(element, record);
                    break;
                }
                case kKindMusic:
                    if (auto* music = dynamic_cast<CMusicClip*>(element)) record.path = music->GetPath();
                    break;
                case kKindStill:
                    record.frameInterval = element->GetFrameInterval();
                    FillStoryEffect(element, record);
                    FillStoryTitle(element, record);
                    break;
                case kKindTransition: {
                    auto* transition = static_cast<CTransitionElement*>(element);
                    if (auto* clip = dynamic_cast<CTransitionClip*>(element)) record.transitionType = clip->GetType();
                    // Pointers mean nothing in a file, so a transition names its clips by
                    // main-track index.
                    record.before = transition->prevClip != nullptr ? main->IndexOf(transition->prevClip) : -1;
                    record.after = transition->nextClip != nullptr ? main->IndexOf(transition->nextClip) : -1;
                    break;
                }
                default:
                    // Goes on to the next element without storing this one; a kind the encoder
                    // does not know would make the whole save fail.
                    continue;
            }
            records.push_back(std::move(record));
        }
    }
    if (!storyfile::SaveStoryFile(path, data, error)) return 0;
    ClearChanged();
    if (m_recent != nullptr) m_recent->Add(path);
    return 1;
}

// Rebuilds the project from the records in file order. A transition can only join clips loaded
// before it, since their new positions are looked up in `loadedAt`. Clips whose media cannot be
// used are skipped without failing the load.
int CStoryProject::LoadProjectFile(const std::string& path, std::string* error) {
    storyfile::SStoryFileData data;
    // The whole file is checked before anything is cleared.
    if (path.empty() || !storyfile::LoadStoryFile(path, data, error)) return 0;
    Clear();
    // The music list is built up again by appending, so the previous project's entries have to go
    // first.
    if (!m_musicListFile.empty()) DeleteAudioAlbumFile(m_musicListFile);
    // Saved main-track positions to the positions of the clips loaded; a
    // skipped clip has none, and the transitions that name it are dropped.
    std::unordered_map<int, int> loadedAt;
    int savedClip = 0;
    bool pendingMusic = false;
    std::string pendingPath;
    int pendingDuration = 0;
    // Music records are held back by one because the last is treated differently. With A, B and C,
    // A is appended when B arrives and B when C arrives, both with their saved duration and the
    // default rate; C follows after the loop with null for both.
    const auto appendPending = [&](bool probe) {
        if (!pendingMusic || m_musicListFile.empty()) return;
        const int rate = kDefaultMusicRate;
        if (probe) {
            AppendToAudioAlbumFile(m_musicListFile, pendingPath, nullptr, nullptr, m_musicProbe);
        } else {
            AppendToAudioAlbumFile(m_musicListFile, pendingPath, &pendingDuration, &rate, m_musicProbe);
        }
    };
    bool stopped = false;
    for (const std::vector<SStoryRecord>& records : data.tracks) {
        for (const SStoryRecord& record : records) {
            if (record.kind == kKindVideoClip || record.kind == kKindMediaClip || record.kind == kKindStill) {
                // Counted before any skip, so the numbers stay those of the saved file. If clip 1
                // of 0, 1 and 2 is skipped and clip 2 is inserted at position 1, `loadedAt` maps 0
                // to 0 and 2 to 1.
                const int saved = savedClip++;
                std::unique_ptr<CTimelineElement> clip;
                int interval = record.frameInterval;
                if (record.kind == kKindStill) {
                    auto card = std::make_unique<CTextClip>();
                    card->SetBackgroundPath(m_cardBackground);
                    card->SetFrameInterval(record.frameInterval);
                    clip = std::move(card);
                } else {
                    if (m_host == nullptr || !m_host->HasMediaPath(record.path) || !IsUsableMusicFile(record.path)) {
                        continue;
                    }
                    if (record.kind == kKindVideoClip) {
                        auto video = std::make_unique<CVideoClip>(record.path, 0, record.duration);
                        if (!video->IsValid()) continue;
                        video->GetVideoItem()->m_mediaId = record.mediaId;
                        // The comparison is unsigned, so a negative source length becomes a huge
                        // number and the duration wins: -1 with a duration of 5000 gives 5000.
                        // Decoding refused negative durations for this kind, so the result fits an
                        // int.
                        const auto length = std::min(static_cast<std::uint32_t>(record.sourceLength),
                                                     static_cast<std::uint32_t>(record.duration));
                        video->SetTrim(record.inPoint, static_cast<int>(length));
                        // Video records store no frame interval, so the record only has its
                        // default; the title's timing takes the clip's own.
                        interval = video->GetFrameInterval();
                        clip = std::move(video);
                    } else {
                        auto picture = std::make_unique<CPictureClip>(record.path);
                        picture->m_mediaId = record.mediaId;
                        picture->SetFrameInterval(record.frameInterval);
                        clip = std::move(picture);
                    }
                }
                clip->start = record.kind == kKindStill ? 0 : record.start;
                clip->duration = record.duration;
                clip->attribute = record.attribute;
                clip->volume = record.volume;
                // The clip is given up here and is reached by its index from now on, which is why
                // its fields are set before and its effect and title after.
                const int at = InsertClip(std::move(clip), GetClipCount());
                if (at < 0) continue;
                loadedAt[saved] = at;
                if (record.effectType >= 0) SetClipEffect(at, record.effectType);
                if (record.titleStyle >= 0) SetClipTitle(at, MakeStoryTitle(record, record.duration, interval));
            } else if (record.kind == kKindMusic) {
                appendPending(false);
                pendingMusic = true;
                pendingPath = record.path;
                pendingDuration = record.duration;
            } else if (record.kind == kKindTransition) {
                if (record.before < 0 && record.after < 0) {
                    // The break leaves only the inner loop, hence the flag. The outer loop then
                    // stops too, the held-back music is not appended and the result is 0, but the
                    // clips loaded so far are not cleared.
                    stopped = true;
                    break;
                }
                const auto before = loadedAt.find(record.before);
                const auto after = loadedAt.find(record.after);
                if ((record.before >= 0 && before == loadedAt.end()) || (record.after >= 0 && after == loadedAt.end())) {
                    continue;
                }
                auto transition = std::make_unique<CTransitionClip>(record.transitionType);
                transition->duration = record.duration;
                transition->attribute = record.attribute;
                transition->volume = record.volume;
                // At least one index is 0 or more here and its entry was found, so the iterator
                // used is valid. With the clip before at position 3 the transition goes in at 4;
                // without one it takes the position of the clip after.
                InsertTransition(std::move(transition), record.before >= 0 ? before->second + 1 : after->second);
            }
        }
        if (stopped) break;
    }
    if (!stopped) appendPending(true);
    UpdateLength();
    ClearChanged();
    m_musicListChanged = true;
    // This runs after a stopped load as well, since the old project is gone by then.
    if (m_afterLoad) m_afterLoad();
    if (stopped) return 0;
    if (m_recent != nullptr) m_recent->Add(path);
    return 1;
}
