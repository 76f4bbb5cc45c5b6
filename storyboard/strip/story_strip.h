#pragma once
// CStoryStrip: the project's side of the storyboard strip: the strip
// images, the layout of the visible band of clips, the cached thumbnails
// and transition icons of that band, and DrawStrip, which draws the band
// into any image. The project stays free of pictures: the strip is
// attached to it through SetOwner and keeps what it caches in each
// element's strip state.
//
// Geometry of one column, left to right: transition cell, gap, film cell,
// gap. The last clip's out-transition sits where the next clip's
// transition cell would be (one gap right of its film cell, or at the next
// row's start when the clip ends a row).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/types.h"

class CBaseImage;
class CImageBuffer;
class CStoryProject;
class CTimelineElement;

// What the strip asks of the library and the transition tab.
class IStripPictureSource {
 public:
    virtual ~IStripPictureSource() = default;
    // The strip thumbnail of a clip: the library's small thumbnail of a
    // picture or video, the background picture of a text card. Null when
    // none can be made; *missing is set when the clip's file is gone.
    virtual std::unique_ptr<CBaseImage> MakeClipThumbnail(CTimelineElement& clip, bool* missing) = 0;
    // The transition tab's picture of a transition type; null when the tab
    // has none (the transition then has no icon).
    virtual CBaseImage* GetTransitionPicture(int type) = 0;
    // The clips the strip will show next, nearest first: a source may make
    // their thumbnails ahead of time, off the UI thread.
    virtual void PrefetchClipThumbnails(const std::vector<CTimelineElement*>& clips) { (void)clips; }
};

// Loads a strip image by name (the ".UI" picture of the skin folder).
using StripImageLoader = std::function<std::unique_ptr<CBaseImage>(const std::string& name)>;

class CStoryStrip {
 public:
    static constexpr int kThumbnailWidth = 77;
    static constexpr int kThumbnailHeight = 56;
    static constexpr int kIconWidth = 66;
    static constexpr int kIconHeight = 50;
    // Pixel colours, 0x00RRGGBB.
    static constexpr DWORD kSelectionColour = 0x2BD0FF;
    static constexpr DWORD kFrameColour = 0xFFFFFF;
    static constexpr DWORD kBackgroundColour = 0xE2E8ED;
    static constexpr DWORD kBandColour = 0x7B7B7B;
    static constexpr int kBandAlpha = 65;

    // The images by role, in the order they are loaded.
    enum Image : int {
        kFilm = 0,
        kTransitionCell,
        kEffectNormal,
        kEffectHighlight,
        kTextNormal,
        kTextHighlight,
        kMiss,
        kVideoType,
        kVideoClip,
        kImageCount
    };
    static const char* ImageName(int image);

    CStoryStrip();
    ~CStoryStrip();
    CStoryStrip(const CStoryStrip&) = delete;
    CStoryStrip& operator=(const CStoryStrip&) = delete;

    // Attaches the strip to its project, the loader of its images and the
    // source of thumbnails and icons.
    void SetOwner(CStoryProject* project, StripImageLoader loader, IStripPictureSource* pictures);
    CStoryProject* GetProject() const { return m_project; }

    // Loads the images ("Miss", "video_type" and "video_clip" only the
    // first time) and sets the sizes taken from them. False when "storyfilm"
    // or "storytrans" is missing.
    bool LoadStripImages();
    // Reloads "Miss" and the six cell and marker images and drops the
    // cached thumbnails of the visible clips.
    void RestoreStripImages();
    void ReleaseStripImages();
    // A test of lost surfaces: true when "Miss" is gone or its surface was
    // lost. The injected check replaces the surface test.
    void SetLossCheck(std::function<bool(CBaseImage&)> check) { m_lossCheck = std::move(check); }
    CBaseImage* GetImage(int image) const;

    // Lays out clips first..first+count-1 in the band at (x0, y0) and drops
    // the cached thumbnails of every clip outside that range; the picture
    // source is told the clips of the two bands below and the one above.
    void SetVisibleRange(int first, int x0, int y0, int count);
    // Draws the band (every cell of the visible rows, the visible clips with
    // their thumbnails, frames, transitions and markers) into the target.
    void DrawStrip(CBaseImage& target, int x0, int y0, bool focused);
    // Blends the rubber band over a drawn band (grey, alpha 65 of 256),
    // clipped to the target.
    static void BlendBand(CBaseImage& target, const RECT& band);
    // Deletes the cached thumbnail of a clip (or icon of a transition).
    void DropStripThumbnail(int index, CTimelineElement* element = nullptr);

    // Layout values.
    void SetColumns(int columns) { m_columns = columns < 1 ? 1 : columns; }
    void SetVisibleRows(int rows) { m_visibleRows = rows < 0 ? 0 : rows; }
    void SetHorizontalGap(int gap) { m_horizontalGap = gap; }
    int GetColumns() const { return m_columns; }
    int GetVisibleRows() const { return m_visibleRows; }
    int GetHorizontalGap() const { return m_horizontalGap; }
    int GetVerticalGap() const { return m_verticalGap; }
    int GetCellWidth() const { return m_cellWidth; }
    int GetCellHeight() const { return m_cellHeight; }
    int GetTransitionWidth() const { return m_transitionWidth; }
    int GetTransitionHeight() const { return m_transitionHeight; }
    int GetThumbnailOffsetX() const { return m_offsetX; }
    int GetThumbnailOffsetY() const { return m_offsetY; }
    int GetColumnPitch() const { return m_transitionWidth + 2 * m_horizontalGap + m_cellWidth; }
    int GetRowPitch() const { return m_cellHeight + m_verticalGap; }
    int GetFirstVisible() const { return m_firstVisible; }
    int GetVisibleCount() const { return m_visibleCount; }
    int GetOriginX() const { return m_x0; }
    int GetOriginY() const { return m_y0; }

    // Rectangles at visible position k (k may reach past the clips) in the
    // band at the current origin.
    RECT FilmCellRect(int k) const;
    RECT TransitionCellRect(int k) const;
    RECT ThumbnailRect(int k) const;
    // The markers of a clip whose thumbnail rectangle is given.
    RECT EffectMarkerRect(const RECT& thumbnail) const;
    RECT TitleMarkerRect(const RECT& thumbnail) const;

    // Thumbnails and icons made since the strip was attached.
    int GetThumbnailsMade() const { return m_thumbnailsMade; }

 private:
    bool LoadImage(int image);
    CBaseImage* ThumbnailOf(CTimelineElement& clip);
    CBaseImage* IconOf(CTimelineElement& transition);
    void DrawImageAt(CBaseImage& target, CBaseImage* image, int x, int y);
    void DrawFrame(CBaseImage& target, const RECT& rect, bool selected);
    void DropCache(CTimelineElement* element);

    CStoryProject* m_project = nullptr;
    StripImageLoader m_loader;
    IStripPictureSource* m_pictures = nullptr;
    std::function<bool(CBaseImage&)> m_lossCheck;
    std::unique_ptr<CBaseImage> m_images[kImageCount];
    bool m_focused = false;
    int m_cellWidth = 0;
    int m_cellHeight = 0;
    int m_transitionWidth = 0;
    int m_transitionHeight = 0;
    int m_offsetX = 0;
    int m_offsetY = 0;
    int m_effectWidth = 0;
    int m_effectHeight = 0;
    int m_titleWidth = 0;
    int m_titleHeight = 0;
    int m_horizontalGap = 5;
    int m_verticalGap = 3;
    int m_columns = 1;
    int m_visibleRows = 0;
    int m_firstVisible = 0;
    int m_visibleCount = 0;
    int m_x0 = 0;
    int m_y0 = 0;
    int m_thumbnailsMade = 0;
};
