/*
 * Lays out and paints a band of clips in a grid and keeps a lazily filled picture cache in the
 * strip state of each element. LoadStripImages comes first, since the cell and marker sizes behind
 * the rectangles are measured from the loaded images. SetVisibleRange then picks the clips and
 * drops the thumbnails outside them, and DrawStrip paints in layers: empty cells, thumbnails,
 * badges, frames, transitions, markers. The drawing code asks the picture source only on a cache
 * miss, so a repeated draw reuses what the elements already hold.
 */
#include "storyboard/strip/story_strip.h"

#include <algorithm>

#include "imaging/filters/image_filters.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/surface_image.h"
#include "imaging/pixels/blit.h"
#include "imaging/pixels/image_blend.h"
#include "playback/engine/transition_clip.h"
#include "playback/engine/video_clip.h"
#include "storyboard/model/story_project.h"

namespace {

// What the strip caches in an element's strip state: a clip's thumbnail or
// a transition's icon.
class CStripPictureCache : public CClipAuxiliary {
 public:
    CStripPictureCache(std::unique_ptr<CBaseImage> image, int trimIn) : picture(std::move(image)), inPoint(trimIn) {}
    std::unique_ptr<CBaseImage> picture;
    // The in-point of a trimmed video clip the picture was made at; -1 when
    // made before any trim moved it.
    int inPoint = -1;
};

// The in-point of a video clip whose trim moved it (the engine marks such a
// clip), else -1.
int StripTrimmedInPoint(CTimelineElement& clip) {
    // Elements that are not video clips fail the cast and count as untrimmed, so their thumbnails
    // never go stale through this value.
    auto* video = dynamic_cast<CVideoClip*>(&clip);
    if (video == nullptr || !video->IsTrimChanged()) return -1;
    int inPoint = 0;
    video->GetInfo(nullptr, &inPoint, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    return inPoint;
}

// Frame colours are handed to the frame routine as COLORREF (red in the low
// byte).
COLORREF StripColourRef(DWORD rgb) { return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF); }

// Halves rounding down, where plain division rounds towards zero: 5 gives 2, and -3 gives -2
// rather than -1.
int StripFloorHalf(int value) { return value >= 0 ? value / 2 : -((-value + 1) / 2); }

}  // namespace

// The table follows the order of the Image enum, so a new role has to be added at the same place
// in both. An index outside the enum gives an empty name.
const char* CStoryStrip::ImageName(int image) {
    static const char* const kNames[kImageCount] = {"storyfilm",  "storytrans",     "effect_normal",
                                                    "effect_highlight", "text_normal", "text_highlight",
                                                    "Miss",       "video_type",     "video_clip"};
    return image >= 0 && image < kImageCount ? kNames[image] : "";
}

CStoryStrip::CStoryStrip() = default;

CStoryStrip::~CStoryStrip() = default;

// Neither the project nor the picture source is owned here, so both have to outlive their use by
// the strip. No image is loaded yet.
void CStoryStrip::SetOwner(CStoryProject* project, StripImageLoader loader, IStripPictureSource* pictures) {
    m_project = project;
    m_loader = std::move(loader);
    m_pictures = pictures;
}

// The slot is overwritten even when the load fails, so a failed reload leaves null and not the
// previous picture. The index is not checked; callers pass enum values.
bool CStoryStrip::LoadImage(int image) {
    m_images[image] = m_loader ? m_loader(ImageName(image)) : nullptr;
    return m_images[image] != nullptr;
}

CBaseImage* CStoryStrip::GetImage(int image) const {
    return image >= 0 && image < kImageCount ? m_images[image].get() : nullptr;
}

bool CStoryStrip::LoadStripImages() {
    // The cell and marker images are loaded afresh on every call, while the loop after it fills
    // only empty slots.
    for (int image = kFilm; image <= kTextHighlight; ++image) LoadImage(image);
    for (int image = kMiss; image <= kVideoClip; ++image) {
        if (!m_images[image]) LoadImage(image);
    }
    auto sizeOf = [this](int image, int* w, int* h) {
        CBaseImage* picture = m_images[image].get();
        *w = picture != nullptr ? picture->GetWidth() : 0;
        *h = picture != nullptr ? picture->GetHeight() : 0;
    };
    sizeOf(kFilm, &m_cellWidth, &m_cellHeight);
    sizeOf(kTransitionCell, &m_transitionWidth, &m_transitionHeight);
    sizeOf(kEffectNormal, &m_effectWidth, &m_effectHeight);
    sizeOf(kTextNormal, &m_titleWidth, &m_titleHeight);
    // A film cell smaller than the thumbnail gives a negative offset: a width of 74 gives half of
    // -3, rounded down to -2, so the overhang is split over both sides.
    m_offsetX = StripFloorHalf(m_cellWidth - kThumbnailWidth);
    m_offsetY = StripFloorHalf(m_cellHeight - kThumbnailHeight);
    // Both gaps return to their defaults here, so a call to SetHorizontalGap has to come after
    // loading to last.
    m_horizontalGap = 5;
    m_verticalGap = 3;
    // Absent marker images do not fail the load; their sizes are 0 and drawing skips them.
    return m_images[kFilm] != nullptr && m_images[kTransitionCell] != nullptr;
}

// The sizes are not measured again, so the layout stays as LoadStripImages set it. The images are
// reloaded even without a project; only the thumbnails need one.
void CStoryStrip::RestoreStripImages() {
    LoadImage(kMiss);
    for (int image = kFilm; image <= kTextHighlight; ++image) LoadImage(image);
    if (m_project == nullptr) return;
    for (int i = m_firstVisible; i < m_firstVisible + m_visibleCount; ++i) DropStripThumbnail(i);
}

// Sizes and layout values survive the release. With every slot empty, the next LoadStripImages
// loads all the images again.
void CStoryStrip::ReleaseStripImages() {
    for (auto& image : m_images) image.reset();
}

// Positions run row by row: with 3 columns, k = 4 is column 1 of row 1. SetColumns keeps the
// column count at 1 or more, which the division relies on.
RECT CStoryStrip::FilmCellRect(int k) const {
    const int c = k % m_columns;
    const int r = k / m_columns;
    const int left = m_x0 + m_horizontalGap + m_transitionWidth + c * GetColumnPitch();
    const int top = m_y0 + r * GetRowPitch();
    return RECT{left, top, left + m_cellWidth, top + m_cellHeight};
}

// Uses the same column and row as the film cell, centred on the film cell's height.
RECT CStoryStrip::TransitionCellRect(int k) const {
    const int c = k % m_columns;
    const int r = k / m_columns;
    const int left = m_x0 + c * GetColumnPitch();
    const int top = m_y0 + r * GetRowPitch() + (m_cellHeight - m_transitionHeight) / 2;
    return RECT{left, top, left + m_transitionWidth, top + m_transitionHeight};
}

// The picture area is 74 by 53 inside the 77 by 56 thumbnail box, leaving 1 pixel at the left and
// top and 2 at the right and bottom.
RECT CStoryStrip::ThumbnailRect(int k) const {
    const RECT film = FilmCellRect(k);
    const int x = film.left + m_offsetX;
    const int y = film.top + m_offsetY;
    return RECT{x + 1, y + 1, x + 75, y + 54};
}

RECT CStoryStrip::EffectMarkerRect(const RECT& thumbnail) const {
    return RECT{thumbnail.left, thumbnail.bottom - m_effectHeight, thumbnail.left + m_effectWidth, thumbnail.bottom};
}

RECT CStoryStrip::TitleMarkerRect(const RECT& thumbnail) const {
    return RECT{thumbnail.right - m_titleWidth, thumbnail.bottom - m_titleHeight, thumbnail.right, thumbnail.bottom};
}

// Only the cached picture goes; the rectangle and the selection flags in the state stay. An
// element without a strip state has nothing cached and is left alone.
void CStoryStrip::DropCache(CTimelineElement* element) {
    if (element == nullptr || m_project == nullptr) return;
    if (element->GetStripState() == nullptr) return;
    m_project->GetStripState(element).cache.reset();
}

void CStoryStrip::DropStripThumbnail(int index, CTimelineElement* element) {
    if (m_project == nullptr) return;
    // A given element wins over the index, which is how a transition's icon can be dropped.
    if (element == nullptr) element = m_project->GetClip(index);
    DropCache(element);
}

void CStoryStrip::SetVisibleRange(int first, int x0, int y0, int count) {
    if (m_project == nullptr) return;
    const int clips = m_project->GetClipCount();
    // The start is clamped before the count, because the count's limit depends on it: with 10
    // clips, first 8 and count 5 become 8 and 2. A start at the end leaves an empty band.
    first = std::clamp(first, 0, std::max(0, clips));
    count = std::clamp(count, 0, clips - first);
    m_firstVisible = first;
    m_visibleCount = count;
    m_x0 = x0;
    m_y0 = y0;
    for (int i = 0; i < clips; ++i) {
        CTimelineElement* clip = m_project->GetClip(i);
        if (i < first || i >= first + count) {
            DropCache(clip);
            continue;
        }
        const int k = i - first;
        m_project->GetStripState(clip).rect = ThumbnailRect(k);
        if (CTransitionElement* in = m_project->GetTransition(clip->inTransition)) {
            m_project->GetStripState(in).rect = TransitionCellRect(k);
        }
        // Only the project's last clip places its out-transition, since position k + 1 otherwise
        // belongs to the next clip's in-transition.
        if (i == clips - 1) {
            if (CTransitionElement* out = m_project->GetTransition(clip->outTransition)) {
                m_project->GetStripState(out).rect = TransitionCellRect(k + 1);
            }
        }
    }
    if (m_pictures == nullptr || count == 0) return;
    // The bands a scroll shows next: the two below (nearest first), then the
    // one above.
    std::vector<CTimelineElement*> ahead;
    // With first 10, count 5 and 30 clips, the list is 15 to 24, then 9 down to 5.
    for (int i = first + count; i < std::min(clips, first + 3 * count); ++i) ahead.push_back(m_project->GetClip(i));
    for (int i = first - 1; i >= std::max(0, first - count); --i) ahead.push_back(m_project->GetClip(i));
    m_pictures->PrefetchClipThumbnails(ahead);
}

// The returned picture belongs to the element's strip state and is valid only until that cache is
// dropped or replaced.
CBaseImage* CStoryStrip::ThumbnailOf(CTimelineElement& clip) {
    CStoryStripState& state = m_project->GetStripState(&clip);
    // A trim that moved the clip's in-point shows another first picture:
    // the thumbnail made before it is dropped and made again, once.
    const int inPoint = StripTrimmedInPoint(clip);
    if (auto* cache = dynamic_cast<CStripPictureCache*>(state.cache.get())) {
        // An untrimmed clip keeps whatever is cached. A picture made before any trim holds -1, so
        // an in-point of 2000 mismatches once; the new picture stores 2000 and matches from then
        // on.
        if (inPoint < 0 || cache->inPoint == inPoint) return cache->picture.get();
        state.cache.reset();
    }
    if (m_pictures == nullptr) return nullptr;
    bool missing = false;
    std::unique_ptr<CBaseImage> picture = m_pictures->MakeClipThumbnail(clip, &missing);
    ++m_thumbnailsMade;
    // A source may return a picture and still report the file missing; the picture is then cached
    // and the flag makes DrawStrip lay the "Miss" image over it.
    state.missing = (missing || picture == nullptr) ? 1 : 0;
    // A failure is not cached, so the next draw asks the source again.
    if (picture == nullptr) return nullptr;
    // The raw pointer is taken before the move below empties the unique_ptr.
    CBaseImage* kept = picture.get();
    state.cache = std::make_unique<CStripPictureCache>(std::move(picture), inPoint);
    return kept;
}

// Copies the source's picture into a buffer of icon size owned by the transition's state, so later
// draws do not go back to the source. Nothing is cached when there is no picture or the blit
// returns 0.
CBaseImage* CStoryStrip::IconOf(CTimelineElement& transition) {
    CStoryStripState& state = m_project->GetStripState(&transition);
    if (auto* cache = dynamic_cast<CStripPictureCache*>(state.cache.get())) return cache->picture.get();
    auto* clip = dynamic_cast<CTransitionClip*>(&transition);
    if (clip == nullptr || m_pictures == nullptr) return nullptr;
    CBaseImage* picture = m_pictures->GetTransitionPicture(clip->GetType());
    if (picture == nullptr) return nullptr;
    auto icon = std::make_unique<CImageBuffer>(kIconWidth, kIconHeight, 32);
    if (BlitImage(*icon, nullptr, *picture, nullptr) == 0) return nullptr;
    ++m_thumbnailsMade;
    CBaseImage* kept = icon.get();
    state.cache = std::make_unique<CStripPictureCache>(std::move(icon), -1);
    return kept;
}

// A null image is skipped, so a skin picture that did not load simply leaves its place undrawn.
void CStoryStrip::DrawImageAt(CBaseImage& target, CBaseImage* image, int x, int y) {
    if (image == nullptr) return;
    DrawImageScaledAt(target, *image, RECT{x, y, x + image->GetWidth(), y + image->GetHeight()}, -1, false);
}

void CStoryStrip::DrawFrame(CBaseImage& target, const RECT& rect, bool selected) {
    // Without focus a selected clip gets the same thin frame as the others. The focus flag is the
    // one DrawStrip stored for this pass.
    if (selected && m_focused) {
        DrawImageFrame(&target, rect, 2, StripColourRef(kSelectionColour));
    } else {
        DrawImageFrame(&target, rect, 1, StripColourRef(kFrameColour));
    }
}

// Clips the band before converting it to a position and size: a band from x = -10 to 30 is blended
// from 0 with width 30. An empty band, or one wholly outside the target, draws nothing.
void CStoryStrip::BlendBand(CBaseImage& target, const RECT& band) {
    const int left = std::max<int>(0, band.left);
    const int top = std::max<int>(0, band.top);
    const int right = std::min<int>(target.GetWidth(), band.right);
    const int bottom = std::min<int>(target.GetHeight(), band.bottom);
    if (right <= left || bottom <= top) return;
    BlendColorRect(target, left, top, right - left, bottom - top, kBandColour, kBandAlpha);
}

void CStoryStrip::DrawStrip(CBaseImage& target, int x0, int y0, bool focused) {
    if (m_project == nullptr) return;
    CBaseImage* miss = m_images[kMiss].get();
    bool lost = miss == nullptr;
    if (!lost) {
        // An injected check decides alone; without one, only a surface image can report a loss,
        // and other image types count as intact.
        if (m_lossCheck) {
            lost = m_lossCheck(*miss);
        } else if (auto* surface = dynamic_cast<CRgbSurfaceImage*>(miss)) {
            lost = surface->IsLost();
        }
    }
    // Has to precede all drawing, as it replaces images and drops thumbnails that are remade
    // below. The pointer in miss may be stale afterwards, so later code reads the slots again.
    if (lost) RestoreStripImages();
    m_focused = focused;
    // The rectangle functions work from the stored origin, so it is set before the first cell is
    // placed.
    m_x0 = x0;
    m_y0 = y0;
    // Cells are drawn for every grid position, including those past the last clip.
    for (int k = 0; k < m_visibleRows * m_columns; ++k) {
        const RECT film = FilmCellRect(k);
        const RECT cell = TransitionCellRect(k);
        DrawImageAt(target, m_images[kFilm].get(), film.left, film.top);
        DrawImageAt(target, m_images[kTransitionCell].get(), cell.left, cell.top);
    }
    const int clips = m_project->GetClipCount();
    for (int k = 0; k < m_visibleCount; ++k) {
        const int index = m_firstVisible + k;
        CTimelineElement* clip = m_project->GetClip(index);
        if (clip == nullptr) break;
        CStoryStripState& state = m_project->GetStripState(clip);
        const RECT thumb = ThumbnailRect(k);
        state.rect = thumb;
        // Runs before the missing flag is read, because making the thumbnail is what sets that
        // flag.
        CBaseImage* picture = ThumbnailOf(*clip);
        if (picture != nullptr) DrawImageScaledAt(target, *picture, thumb, -1, true);
        if (state.missing != 0) DrawImageAt(target, m_images[kMiss].get(), thumb.left, thumb.top);
        if (clip->kind == kKindVideoClip) {
            // A video clip with a negative media id gets the kVideoClip badge, any other video
            // clip kVideoType.
            const bool scene = clip->GetMediaId() < 0;
            DrawImageAt(target, m_images[scene ? kVideoClip : kVideoType].get(), thumb.left, thumb.top);
        }
        DrawFrame(target, thumb, state.clipSelected != 0);
        // Draws one transition at a grid position and records its rectangle; an index for which
        // the project has no transition draws nothing.
        auto drawTransition = [&](int transitionIndex, int at) {
            CTransitionElement* transition = m_project->GetTransition(transitionIndex);
            if (transition == nullptr) return;
            const RECT place = TransitionCellRect(at);
            CStoryStripState& tstate = m_project->GetStripState(transition);
            tstate.rect = place;
            if (CBaseImage* icon = IconOf(*transition)) DrawImageScaledAt(target, *icon, place, -1, false);
            if (tstate.transitionSelected != 0 && focused) {
                DrawImageFrame(&target, place, 2, StripColourRef(kSelectionColour));
            }
        };
        drawTransition(clip->inTransition, k);
        // With 3 columns and the last clip at k = 2, the out-transition lands at position 3, the
        // start of the next row.
        if (index == clips - 1) drawTransition(clip->outTransition, k + 1);
        const RECT effect = EffectMarkerRect(thumb);
        const bool hasEffect = clip->GetEffect() != nullptr;
        // The effect marker is drawn for every clip, in its normal or highlighted form, whereas
        // the title marker below appears only on clips with a title.
        DrawImageAt(target, m_images[hasEffect ? kEffectHighlight : kEffectNormal].get(), effect.left, effect.top);
        if (hasEffect && state.effectSelected != 0 && focused) {
            DrawImageFrame(&target, effect, 2, StripColourRef(kSelectionColour));
        }
        if (clip->GetTitle() != nullptr) {
            // The corner position comes from the size of the kTextNormal image, though
            // kTextHighlight is drawn, so the two need equal sizes to line up.
            const RECT title = TitleMarkerRect(thumb);
            DrawImageAt(target, m_images[kTextHighlight].get(), title.left, title.top);
            if (state.titleSelected != 0 && focused) {
                DrawImageFrame(&target, title, 2, StripColourRef(kSelectionColour));
            }
        }
    }
}
