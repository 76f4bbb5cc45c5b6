#pragma once
// CStoryCollectionProject: the storyboard project as the collection sees it
// (IStoryProject). It owns the one CStoryProject of the process and answers
// the collection's main-track operations and the clip dialogs' questions
// from the project's engine: a picture added to the collection becomes a
// picture clip, a video (opened first for its length and frame rate) a
// video clip, both carrying their library id.
//
// UI thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "browser/collection/collection_task_links.h"
#include "storyboard/model/story_project.h"

// What opening a video for a clip found: its length and frame rate.
struct SStoryVideoProbe {
    std::int64_t durationMs = 0;
    double frameRate = 0;
};

// Opens the video file through the library's media items; false when it
// gives no video or cannot be read.
bool ProbeStoryVideo(const std::string& path, SStoryVideoProbe* probe);

class CStoryCollectionProject : public IStoryProject {
 public:
    // A new, empty project.
    CStoryCollectionProject();
    // The given project (never null).
    explicit CStoryCollectionProject(std::unique_ptr<CStoryProject> project);
    ~CStoryCollectionProject() override;

    CStoryProject& GetProject() { return *m_project; }
    const CStoryProject& GetProject() const { return *m_project; }

    int GetClipCount() const override;
    int GetElementKind(int index) const override;
    std::int64_t GetFrameInterval() const override;
    // The index is clamped to 0..count (past the end appends).
    void InsertPictureClip(int index, const std::string& path, std::int32_t libraryId,
                           std::int64_t durationMs) override;
    bool ProbeVideo(const std::string& path, std::int32_t libraryId, StoryVideoInfo* info) override;
    // A clip of the whole file, durationMs long; nothing when the file
    // gives no video.
    void InsertVideoClip(int index, const std::string& path, std::int32_t libraryId,
                         std::int64_t durationMs) override;
    void DeleteClip(int index) override;
    void MoveClips(const std::vector<int>& indices, int target) override;
    void Clear() override;
    std::vector<std::int32_t> RemoveMissingClips() override;

    bool GetElementTiming(int index, StoryElementTiming* timing) const override;
    std::string GetClipName(int index) const override;
    double GetClipFrameRate(int index) const override;
    std::uint32_t GetMinClipDuration(int index) const override;
    std::uint32_t GetMinTransitionLength() const override;
    int GetInTransition(int index) const override;
    int GetOutTransition(int index) const override;
    bool GetTransitionInfo(int transition, int* type, StoryElementTiming* timing) const override;
    bool GetTransitionLimits(int transition, std::uint32_t* minimum, std::uint32_t* maximum) const override;
    void SetTransitionDuration(int transition, std::uint32_t durationMs) override;
    bool TrimClip(int index, std::uint32_t inPoint, std::uint32_t outPoint) override;
    bool GetClipTrim(int index, StoryClipTrim* trim) const override;
    int GetElementTitleStyle(int index) const override;
    int GetElementEffect(int index) const override;
    bool GetPictureClipInfo(int index, StoryPictureClipInfo* info) const override;
    bool GetVideoClipInfo(int index, StoryVideoClipInfo* info) const override;
    void SetModified(bool modified) override;

 private:
    int ClampInsertIndex(int index) const;

    std::unique_ptr<CStoryProject> m_project;
};
