#pragma once
// The album page view the main frame hands large thumbnails to: a view
// registers itself while its window exists, and the frame offers each
// WM_THUMBNAIL_READY notice to the shown one first.
//
// UI thread only.

#include <cstdint>

class CAlbumThumbnailView;

void RegisterAlbumView(CAlbumThumbnailView* view);
// Nothing when another view is registered.
void UnregisterAlbumView(CAlbumThumbnailView* view);
CAlbumThumbnailView* GetRegisteredAlbumView();

// When a registered view is shown and shows the media on its page, the
// notice goes to it (it takes the picture and redraws that frame): true.
bool OfferThumbnailToAlbumView(std::int32_t mediaId);
