#pragma once
// CStripPictures: the strip's thumbnails and transition icons in the
// program: clip thumbnails from a maker the editor gives (the library's
// small thumbnails, a card's background picture), transition pictures from
// the "TransRes" package of the program's AlbumRes folder, one per type,
// read once through one reader kept open from the first icon on. A type
// without a picture in the package has no icon. The thumbnails of clips
// with a picture file are kept in a bounded cache past their time in view,
// so that scrolling back shows them without decoding the file again (a
// file changed since is decoded again). Given a decoder of picture files,
// the pictures of the clips the strip shows next are made ahead on a
// background thread.

#include <functional>
#include <map>
#include <memory>

#include "storyboard/strip/story_strip.h"
#include "storyboard/strip/strip_thumbnail_cache.h"
#include "storyboard/strip/strip_thumbnail_prefetch.h"

class CClipPackageReader;

// The program's strip thumbnail of a clip, fitted into the strip's
// thumbnail size: a picture clip's file, a video clip's picture at its
// in-point (the video item's own picture of its clip), nothing for other
// kinds. A clip whose file is gone is reported missing and has none.
std::unique_ptr<CBaseImage> MakeProgramClipThumbnail(CTimelineElement& clip, bool* missing);
// A picture file decoded at the strip's thumbnail size (the bands ahead).
std::unique_ptr<CBaseImage> DecodeStripThumbnailFile(const std::string& path);

class CStripPictures : public IStripPictureSource {
 public:
    using ClipThumbnailMaker = std::function<std::unique_ptr<CBaseImage>(CTimelineElement& clip, bool* missing)>;

    // The decoder, when given, makes the same picture from the clip's file
    // that the maker makes from the clip; it runs on the prefetch thread.
    explicit CStripPictures(ClipThumbnailMaker maker,
                            std::size_t cacheBytes = CStripThumbnailCache::kDefaultByteCap,
                            CStripThumbnailPrefetch::PathDecoder decoder = {});
    ~CStripPictures() override;

    std::unique_ptr<CBaseImage> MakeClipThumbnail(CTimelineElement& clip, bool* missing) override;
    CBaseImage* GetTransitionPicture(int type) override;
    void PrefetchClipThumbnails(const std::vector<CTimelineElement*>& clips) override;
    // Pictures asked of the package so far.
    int GetPackageReads() const;
    CStripThumbnailPrefetch& GetThumbnailCache() { return m_cache; }

 private:
    ClipThumbnailMaker m_maker;
    CStripThumbnailPrefetch m_cache;
    std::unique_ptr<CClipPackageReader> m_package;
    // Null entries remember a type without a picture.
    std::map<int, std::unique_ptr<CBaseImage>> m_transitions;
};
