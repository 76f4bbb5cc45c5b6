/*
 * Supplies the strip with clip thumbnails and transition icons. A clip thumbnail is looked up by
 * path and file stamp, and on a miss the maker produces it and the result is stored for later.
 * Transition icons come from a package reader opened on first need, with each answer remembered by
 * type. The free functions below decode a thumbnail straight from a clip's file.
 */
#include "storyboard/strip/strip_pictures.h"

#include <filesystem>
#include <system_error>

#include "browser/dialogs/clips/clip_package.h"
#include "imaging/codecs/image_files.h"
#include "imaging/codecs/picture_orientation.h"
#include "imaging/model/base_image.h"
#include "imaging/pixels/blit.h"
#include "playback/engine/media_clip.h"
#include "playback/engine/video_clip.h"

namespace {

bool FileIsThere(const std::string& path) {
    // The error_code overload reports a failed lookup as false instead of throwing.
    std::error_code error;
    return !path.empty() && std::filesystem::exists(path, error);
}

}  // namespace

std::unique_ptr<CBaseImage> DecodeStripThumbnailFile(const std::string& path) {
    // Upright, as the picture shows everywhere else.
    return LoadUprightImageFile(path.c_str(), CStoryStrip::kThumbnailWidth, CStoryStrip::kThumbnailHeight, 32, true);
}

std::unique_ptr<CBaseImage> MakeProgramClipThumbnail(CTimelineElement& clip, bool* missing) {
    std::string path;
    // Both the class and the kind have to match; a clip that fits neither branch has no picture
    // and is not reported missing.
    if (auto* media = dynamic_cast<CMediaClip*>(&clip); media != nullptr && clip.kind == kKindMediaClip) {
        path = media->GetPath();
    } else if (auto* video = dynamic_cast<CVideoClip*>(&clip); video != nullptr && clip.kind == kKindVideoClip) {
        // A null file name leaves the path empty, which the check below then reports as missing.
        if (const char* file = video->GetFilePath()) path = file;
    } else {
        return nullptr;
    }
    if (!FileIsThere(path)) {
        if (missing != nullptr) *missing = true;
        return nullptr;
    }
    if (auto* video = dynamic_cast<CVideoClip*>(&clip)) {
        CMpegItem* item = video->GetVideoItem();
        if (item == nullptr) return nullptr;
        if (auto picture = item->GetImage(CStoryStrip::kThumbnailWidth, CStoryStrip::kThumbnailHeight, 32, nullptr))
            return picture;
        // The smallest scaled decode of some streams (a DVD stream made by
        // ffmpeg) fails: the picture is decoded at twice the size and fitted.
        auto larger = item->GetImage(2 * CStoryStrip::kThumbnailWidth, 2 * CStoryStrip::kThumbnailHeight, 32, nullptr);
        if (larger == nullptr) return nullptr;
        return ResizeImage(*larger, CStoryStrip::kThumbnailWidth, CStoryStrip::kThumbnailHeight, false);
    }
    return DecodeStripThumbnailFile(path);
}

CStripPictures::CStripPictures(ClipThumbnailMaker maker, std::size_t cacheBytes,
                               CStripThumbnailPrefetch::PathDecoder decoder)
    : m_maker(std::move(maker)), m_cache(cacheBytes, std::move(decoder)) {}

CStripPictures::~CStripPictures() = default;

// A stamped clip is answered from the cache or by the maker; other clips go straight to the maker.
// The missing flag is only ever raised here, not cleared, so the caller sets its starting value.
std::unique_ptr<CBaseImage> CStripPictures::MakeClipThumbnail(CTimelineElement& clip, bool* missing) {
    if (!m_maker) return nullptr;
    // Only a clip shown from its own file is cached: a gone file goes to the
    // maker, which reports it missing.
    const auto* media = dynamic_cast<CMediaClip*>(&clip);
    CStripThumbnailCache::FileStamp stamp;
    // The stamp is taken before the picture is made. If the file changes during decoding, the
    // picture is filed under the old stamp and the next call asks with a new one.
    if (media == nullptr || !CStripThumbnailCache::StampOf(media->GetPath(), &stamp)) return m_maker(clip, missing);
    const std::string path = media->GetPath();
    if (std::unique_ptr<CBaseImage> kept = m_cache.Find(path, stamp)) return kept;
    // A local flag is used because the caller may pass null, yet the result still decides whether
    // the picture is stored.
    bool gone = false;
    std::unique_ptr<CBaseImage> picture = m_maker(clip, &gone);
    if (missing != nullptr && gone) *missing = true;
    if (picture != nullptr && !gone) m_cache.Store(path, stamp, *picture);
    return picture;
}

void CStripPictures::PrefetchClipThumbnails(const std::vector<CTimelineElement*>& clips) {
    std::vector<std::string> paths;
    paths.reserve(clips.size());
    for (CTimelineElement* clip : clips) {
        // Null pointers and clips of other classes fail the cast and are skipped; the list is
        // handed on even if it ends up empty.
        if (const auto* media = dynamic_cast<CMediaClip*>(clip)) paths.push_back(media->GetPath());
    }
    m_cache.Want(std::move(paths));
}

// The picture stays owned by the map, so callers must not delete it. A negative type gets a null
// entry without opening the package.
CBaseImage* CStripPictures::GetTransitionPicture(int type) {
    auto found = m_transitions.find(type);
    if (found == m_transitions.end()) {
        std::unique_ptr<CBaseImage> picture;
        if (type >= 0) {
            if (!m_package) m_package = std::make_unique<CClipPackageReader>("TransRes");
            picture = m_package->Read(type);
        }
        found = m_transitions.emplace(type, std::move(picture)).first;
    }
    return found->second.get();
}

int CStripPictures::GetPackageReads() const { return m_package ? m_package->GetReads() : 0; }
