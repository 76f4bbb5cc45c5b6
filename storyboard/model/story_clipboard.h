#pragma once
// The storyboard's copy and paste: an in-process list of clip records, each
// holding everything needed to make its clip again (so a paste works after
// the copied clips were deleted), with its own copy of the clip's title.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "playback/titles/clip_title.h"

class CStoryProject;

class CStoryClipRecord {
 public:
    CStoryClipRecord() { Init(); }
    // The empty record: zeros, media id, effect type and title state -1,
    // no title.
    void Init();

    std::string path;
    std::int32_t kind = 0;
    std::int32_t mediaId = -1;
    // Video: the source in-point and length; pictures and cards: the
    // clip's start and duration.
    std::int32_t startOrInPoint = 0;
    std::int32_t length = 0;
    std::int32_t effectType = -1;
    std::int32_t titleState = -1;
    // Cards: ms per frame; 0 otherwise.
    std::int32_t frameInterval = 0;
    std::unique_ptr<CClipTitle> title;
};

class CStoryClipboard {
 public:
    CStoryClipboard() = default;
    ~CStoryClipboard() { Clear(); }
    CStoryClipboard(const CStoryClipboard&) = delete;
    CStoryClipboard& operator=(const CStoryClipboard&) = delete;

    void Clear() { m_records.clear(); }
    // Appends a record (null is ignored).
    void Add(std::unique_ptr<CStoryClipRecord> record);
    // Null outside 0..count-1.
    const CStoryClipRecord* GetAt(int index) const;
    int GetCount() const { return static_cast<int>(m_records.size()); }

 private:
    std::vector<std::unique_ptr<CStoryClipRecord>> m_records;
};

// A new title of the same style with the same colours, font, alignment and
// lines; its timing is set when it is attached.
std::unique_ptr<CClipTitle> CopyClipTitle(CClipTitle& title);

// Copies the selected clips of the project's selection range. False (the
// clipboard unchanged) when nothing is selected.
bool CopyStorySelection(CStoryProject& project, CStoryClipboard& clipboard);

// Inserts the records' clips at `current` (appends when it is negative) and
// selects them; the number of clips pasted and the first one's index.
// A video or picture whose medium is gone is passed over; the clips after it
// follow the last one pasted.
int PasteStoryClipboard(CStoryProject& project, const CStoryClipboard& clipboard, int current, int* first = nullptr,
                        const std::string& cardBackground = {});
