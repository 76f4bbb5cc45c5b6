/*
 * Builds a small project of picture clips, puts a strip and its control on top, and replaces the
 * services around them with doubles that record calls. StripFixture ties the pieces together, and
 * its constructor fills the project before the strip is given its owner and images and the control
 * its size. Drawing takes strip images from the loader and thumbnails from FakePictures, each in
 * one flat colour, so a test can tell from a pixel what was painted there. What the control asks
 * of the preview and the host ends up in counters and lists that tests read back.
 */
#pragma once
// Shared pieces of the strip tests: strip images of one colour each, a
// picture source whose thumbnails are solid colours, a project of pictures,
// and a recording preview and editor.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "imaging/model/image_buffer.h"
#include "imaging/model/image_fill.h"
#include "playback/engine/media_clip.h"
#include "playback/engine/transition_clip.h"
#include "storyboard/model/story_project.h"
#include "storyboard/strip/story_strip.h"
#include "storyboard/strip/strip_control.h"

namespace strip_test {

inline std::unique_ptr<CImageBuffer> Solid(int w, int h, DWORD colour) {
    auto image = std::make_unique<CImageBuffer>(w, h, 32);
    FillImageRect(*image, 0, 0, w, h, colour);
    return image;
}

// Sizes and colours of the strip images.
struct StripImageShape {
    int w, h;
    DWORD colour;
};
// These sizes feed the layout numbers in the tests: film and transition widths give the column
// step 93 + 34 + 10 = 137, and the film height gives the pitch 70 + 3. Changing one moves nearly
// every expected rectangle.
inline const std::map<std::string, StripImageShape>& StripImageShapes() {
    static const std::map<std::string, StripImageShape> shapes = {
        {"storyfilm", {93, 70, 0x202020}},       {"storytrans", {34, 26, 0x404040}},
        {"effect_normal", {12, 10, 0x00FF00}},   {"effect_highlight", {12, 10, 0xFF00FF}},
        {"text_normal", {12, 10, 0x0000FF}},     {"text_highlight", {12, 10, 0xFFFF00}},
        {"Miss", {20, 20, 0xFF0000}},            {"video_type", {8, 8, 0x00FFFF}},
        {"video_clip", {8, 8, 0x808000}},
    };
    return shapes;
}

struct StripImageLoaderLog {
    std::vector<std::string> loads;
};

// The returned loader keeps the raw log pointer, so the log must outlive it; null turns logging
// off. Names are logged before the lookup, so a request for an unknown image is recorded too and
// then yields null.
inline StripImageLoader MakeLoader(StripImageLoaderLog* log) {
    return [log](const std::string& name) -> std::unique_ptr<CBaseImage> {
        if (log != nullptr) log->loads.push_back(name);
        auto it = StripImageShapes().find(name);
        if (it == StripImageShapes().end()) return nullptr;
        return Solid(it->second.w, it->second.h, it->second.colour);
    };
}

// Thumbnails of colour 0x100000 + media id; none for the ids listed missing.
class FakePictures : public IStripPictureSource {
 public:
    std::unique_ptr<CBaseImage> MakeClipThumbnail(CTimelineElement& clip, bool* missing) override {
        // Counted before the missing check, so a failed attempt raises the number as well.
        ++made;
        // The member set is reached through this-> because the output parameter has the same name.
        // The parameter is written only on failure.
        if (this->missing.count(clip.GetMediaId()) != 0) {
            *missing = true;
            return nullptr;
        }
        return Solid(77, 56, ThumbColour(clip.GetMediaId()));
    }
    // The picture stays owned by this object; callers get a bare pointer.
    CBaseImage* GetTransitionPicture(int type) override {
        if (type == noPictureType) return nullptr;
        return transitionPicture.get();
    }
    // Clip 1 of a fixture has media id 101, so its colour is 0x100000 + 101 = 0x100065.
    static DWORD ThumbColour(int mediaId) { return 0x100000 + static_cast<DWORD>(mediaId); }

    std::set<int> missing;
    int made = 0;
    int noPictureType = -1;
    // Larger than the 34 x 26 transition cell, so drawing it there involves scaling.
    std::unique_ptr<CImageBuffer> transitionPicture = Solid(132, 100, 0x3366CC);
};

// Pictures of the given durations (ms), media ids 100 + index.
inline void BuildPictures(CStoryProject& project, const std::vector<int>& durations) {
    int index = 0;
    for (int duration : durations) {
        auto picture = std::make_unique<CPictureClip>("/no/such/" + std::to_string(index) + ".jpg");
        picture->m_mediaId = 100 + index;
        picture->duration = duration;
        project.InsertClip(std::move(picture), index);
        ++index;
    }
}

inline std::set<int> SelectedClips(CStoryProject& project) {
    std::set<int> selected;
    for (int i = 0; i < project.GetClipCount(); ++i) {
        if (project.GetSelectionFlag(i, CStoryProject::kSelectClip) == 1) selected.insert(i);
    }
    return selected;
}

inline int TransitionCount(const CStoryProject& project) {
    return project.GetTrack(CTimelineEngine::kTransitionTrack)->GetCount();
}

class RecordingPreview : public IStoryPreview {
 public:
    int GetPlayState() override { return state; }
    // Ends in state 2, which is also the initial state, so a test must set another state first to
    // see a change.
    void Stop(bool reset) override {
        ++stops;
        state = 2;
        (void)reset;
    }
    int Seek(int ms, int mode) override {
        seeks.push_back(ms);
        (void)mode;
        return 1;
    }
    void UpdateSlider(bool) override { ++sliderUpdates; }
    void RedrawSlider() override {}

    int state = 2;
    int stops = 0;
    int sliderUpdates = 0;
    std::vector<int> seeks;
};

class RecordingHost : public IStripHost {
 public:
    void ShowMessage(int id) override { messages.push_back(id); }
    void Beep() override { ++beeps; }
    void SetWaitCursor(bool) override {}
    void ApplyEditedDurations() override { ++durationsApplied; }
    void EnableEditButtons(bool copy, bool remove) override {
        lastCopy = copy;
        lastDelete = remove;
        ++editButtons;
    }
    void Redraw() override { ++redraws; }
    // Returns at once with a fixed result and runs no drag loop; the format and start rectangle
    // are kept for the test.
    int RunDrag(const std::string& format, const RECT& start) override {
        dragFormat = format;
        dragRect = start;
        return 2;
    }

    std::vector<int> messages;
    int beeps = 0;
    int durationsApplied = 0;
    int editButtons = 0;
    bool lastCopy = false;
    bool lastDelete = false;
    int redraws = 0;
    std::string dragFormat;
    RECT dragRect{};
};

// A project, its strip and the control, laid out in four columns of a view
// 558 wide (10 + 4 x 137) and `height` high.
struct StripFixture {
    explicit StripFixture(const std::vector<int>& durations, int height = 300) {
        BuildPictures(project, durations);
        strip.SetOwner(&project, MakeLoader(&loads), &pictures);
        strip.LoadStripImages();
        control.SetPreview(&preview);
        control.SetHost(&host);
        // Comes last because the layout needs the clips and the image sizes. A width of 558 gives
        // exactly four columns with a gap of 5.
        control.Resize(558, height);
    }
    // The centre of clip i's thumbnail, and a point in its right half.
    POINT ThumbCentre(int i) const {
        const RECT r = strip.ThumbnailRect(i - strip.GetFirstVisible());
        return POINT{(r.left + r.right) / 2 - 10, (r.top + r.bottom) / 2};
    }
    POINT RightHalf(int i) const {
        const RECT r = strip.ThumbnailRect(i - strip.GetFirstVisible());
        return POINT{r.right - 3, (r.top + r.bottom) / 2};
    }

    CStoryProject project;
    StripImageLoaderLog loads;
    FakePictures pictures;
    CStoryStrip strip;
    // Built from the project and the strip, so both must be declared above it.
    CStoryStripControl control{project, strip};
    RecordingPreview preview;
    RecordingHost host;
};

}  // namespace strip_test
