#include "storyboard/strip/strip_pictures.h"

#include "browser/dialogs/clips/clip_package.h"
#include "imaging/model/base_image.h"

CStripPictures::CStripPictures(ClipThumbnailMaker maker) : m_maker(std::move(maker)) {}

CStripPictures::~CStripPictures() = default;

std::unique_ptr<CBaseImage> CStripPictures::MakeClipThumbnail(CTimelineElement& clip, bool* missing) {
    if (!m_maker) return nullptr;
    return m_maker(clip, missing);
}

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
