/*
 * Turns selected timeline clips into self-contained records and builds new clips from those
 * records later. Copying walks the project's selection range and stores, by clip kind, the path,
 * times, effect type and a separate copy of the title. Pasting goes through the records in order,
 * makes a clip of the same kind, inserts it, and only then attaches effect and title, since both
 * are set through the index that the insertion returns. The clipboard is only read by a paste, so
 * the same records can be pasted repeatedly.
 */
#include "storyboard/model/story_clipboard.h"

#include <algorithm>

#include "playback/effects/clip_effect.h"
#include "playback/engine/media_clip.h"
#include "playback/engine/still_element.h"
#include "playback/engine/video_clip.h"
#include "storyboard/model/music_list.h"
#include "storyboard/model/story_project.h"

void CStoryClipRecord::Init() {
    path.clear();
    kind = 0;
    mediaId = -1;
    startOrInPoint = 0;
    length = 0;
    effectType = -1;
    titleState = -1;
    frameInterval = 0;
    title.reset();
}

void CStoryClipboard::Add(std::unique_ptr<CStoryClipRecord> record) {
    if (record) m_records.push_back(std::move(record));
}

const CStoryClipRecord* CStoryClipboard::GetAt(int index) const {
    if (index < 0 || index >= GetCount()) return nullptr;
    return m_records[static_cast<std::size_t>(index)].get();
}

std::unique_ptr<CClipTitle> CopyClipTitle(CClipTitle& title) {
    auto copy = std::make_unique<CClipTitle>(title.GetStyle());
    copy->SetBackColor(title.GetBackColor());
    copy->SetFontFamily(title.GetFontFamily());
    copy->SetFontSize(title.GetFontSize());
    copy->SetFontStyle(title.GetFontStyle());
    copy->SetAlignment(title.GetAlignment());
    copy->SetTextColor(title.GetTextColor());
    // A title without a renderer is copied with its style and font settings but no lines.
    const int lines = title.GetRenderer() != nullptr ? title.GetRenderer()->GetLineCount() : 0;
    for (int i = 0; i < lines; ++i) {
        if (const char* line = title.GetTextLine(i)) copy->SetTextLine(line, i);
    }
    return copy;
}

bool CopyStorySelection(CStoryProject& project, CStoryClipboard& clipboard) {
    int start = 0;
    const int count = project.GetSelection(&start);
    if (count <= 0) return false;
    // The old records go only once the range is known to hold something, so a copy with no
    // selection keeps them.
    clipboard.Clear();
    for (int i = start; i < start + count; ++i) {
        CTimelineElement* clip = project.GetClip(i);
        // The range can include clips that are not flagged themselves; only those whose clip flag
        // is 1 are copied.
        if (clip == nullptr || project.GetSelectionFlag(i, CStoryProject::kSelectClip) != 1) continue;
        auto record = std::make_unique<CStoryClipRecord>();
        record->kind = clip->kind;
        if (clip->kind == kKindVideoClip) {
            const char* file = clip->GetFilePath();
            record->path = file != nullptr ? file : "";
            record->mediaId = clip->GetMediaId();
            if (auto* video = dynamic_cast<CVideoClip*>(clip)) {
                // For a video the in-point and length inside the source are kept, not its place on
                // the timeline, because the paste has to trim the new clip the same way.
                video->GetInfo(nullptr, &record->startOrInPoint, &record->length, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr);
            }
        } else if (clip->kind == kKindMediaClip) {
            const char* file = clip->GetFilePath();
            record->path = file != nullptr ? file : "";
            record->mediaId = clip->GetMediaId();
            record->startOrInPoint = clip->start;
            record->length = clip->duration;
        } else if (clip->kind == kKindStill) {
            record->startOrInPoint = clip->start;
            record->length = clip->duration;
            record->frameInterval = clip->GetFrameInterval();
        } else {
            // Other kinds have no branch in the paste either; the record begun here is dropped
            // with its unique_ptr.
            continue;
        }
        // The type stays -1 when there is no effect or it is of another class, and the paste sets
        // effects from 0 up only.
        if (auto* effect = dynamic_cast<CClipEffect*>(clip->GetEffect())) record->effectType = effect->GetType();
        auto* title = dynamic_cast<CClipTitle*>(clip->GetTitle());
        if (title != nullptr) {
            record->title = CopyClipTitle(*title);
            record->titleState = 1;
        }
        clipboard.Add(std::move(record));
    }
    return true;
}

int PasteStoryClipboard(CStoryProject& project, const CStoryClipboard& clipboard, int current, int* first,
                        const std::string& cardBackground) {
    const int n = clipboard.GetCount();
    if (n == 0) return 0;
    // The old selection is dropped before the insertions shift the clip indices; the pasted clips
    // are selected at the end.
    project.SetSelection(-1, 0, 0, 0);
    const bool append = current < 0;
    // A position past the end is pulled back to it: current 9 in a project of 4 clips inserts at
    // 4.
    int at = append ? project.GetClipCount() : std::min(current, project.GetClipCount());
    const int firstAt = at;
    int pasted = 0;
    for (int i = 0; i < n; ++i) {
        const CStoryClipRecord* record = clipboard.GetAt(i);
        std::unique_ptr<CTimelineElement> clip;
        // Each branch that builds a clip replaces this with the clip's own frame interval, which
        // the title timing needs below.
        int interval = 40;
        if (record->kind == kKindVideoClip) {
            if (!IsUsableMusicFile(record->path)) continue;
            auto video = std::make_unique<CVideoClip>(record->path, 0, record->length);
            if (!video->IsValid()) continue;
            video->SetTrim(record->startOrInPoint, record->length);
            interval = video->GetFrameInterval();
            clip = std::move(video);
        } else if (record->kind == kKindMediaClip) {
            if (!IsUsableMusicFile(record->path)) continue;
            auto picture = std::make_unique<CPictureClip>(record->path);
            picture->m_mediaId = record->mediaId;
            interval = picture->GetFrameInterval();
            clip = std::move(picture);
        } else if (record->kind == kKindStill) {
            auto card = std::make_unique<CTextClip>();
            card->SetBackgroundPath(cardBackground);
            if (record->frameInterval > 0) card->SetFrameInterval(record->frameInterval);
            interval = card->GetFrameInterval();
            clip = std::move(card);
        } else {
            continue;
        }
        // The insertion index places the clip, so the copied start of a picture or card is not put
        // back; its length is.
        clip->start = 0;
        clip->duration = record->length;
        const int index = project.InsertClip(std::move(clip), at);
        // A refused insertion leaves `at` where it is, so the next record takes the same position
        // and no gap arises.
        if (index < 0) continue;
        if (record->effectType >= 0) project.SetClipEffect(index, record->effectType);
        if (record->titleState == 1 && record->title) {
            // The title is copied again because the project takes ownership of the one it gets,
            // while the record must keep its own for the next paste.
            auto title = CopyClipTitle(*record->title);
            title->SetTiming(record->length, interval);
            project.SetClipTitle(index, std::move(title));
        }
        ++at;
        ++pasted;
    }
    if (pasted == 0) return 0;
    // When appending, the first index is counted back from the end: 5 clips after pasting 2 give
    // 3. An insertion at a position starts where the first clip went.
    const int start = append ? std::max(0, project.GetClipCount() - pasted) : firstAt;
    project.SetSelection(start, start + pasted - 1, 1, CStoryProject::kSelectClip);
    if (first != nullptr) *first = start;
    return pasted;
}
