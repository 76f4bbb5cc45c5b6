#pragma once
// CStripPictures: the strip's thumbnails and transition icons in the
// program: clip thumbnails from a maker the editor gives (the library's
// small thumbnails, a card's background picture), transition pictures from
// the "TransRes" package of the program's AlbumRes folder, one per type,
// read once through one reader kept open from the first icon on. A type
// without a picture in the package has no icon.

#include <functional>
#include <map>
#include <memory>

#include "storyboard/strip/story_strip.h"

class CClipPackageReader;

class CStripPictures : public IStripPictureSource {
 public:
    using ClipThumbnailMaker = std::function<std::unique_ptr<CBaseImage>(CTimelineElement& clip, bool* missing)>;

    explicit CStripPictures(ClipThumbnailMaker maker);
    ~CStripPictures() override;

    std::unique_ptr<CBaseImage> MakeClipThumbnail(CTimelineElement& clip, bool* missing) override;
    CBaseImage* GetTransitionPicture(int type) override;
    // Pictures asked of the package so far.
    int GetPackageReads() const;

 private:
    ClipThumbnailMaker m_maker;
    std::unique_ptr<CClipPackageReader> m_package;
    // Null entries remember a type without a picture.
    std::map<int, std::unique_ptr<CBaseImage>> m_transitions;
};
