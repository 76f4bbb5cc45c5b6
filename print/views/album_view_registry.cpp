/*
 * Holds one non-owning pointer to the registered album view and sends it kThumbnailReadyMessage
 * synchronously, so the picture is handled before the offer returns.
 */
#include "print/views/album_view_registry.h"

#include "browser/thumbs/thumbnail_loader.h"
#include "imaging/model/base_image.h"
#include "print/views/album_thumbnail_view.h"

namespace {

CAlbumThumbnailView* g_albumView = nullptr;

}  // namespace

void RegisterAlbumView(CAlbumThumbnailView* view) { g_albumView = view; }

void UnregisterAlbumView(CAlbumThumbnailView* view) {
  // A view that closes late must not clear the entry of the one that registered after it.
  if (g_albumView == view) g_albumView = nullptr;
}

CAlbumThumbnailView* GetRegisteredAlbumView() { return g_albumView; }

bool OfferThumbnailToAlbumView(std::int32_t mediaId) {
  CAlbumThumbnailView* view = g_albumView;
  if (view == nullptr || view->GetSafeHwnd() == nullptr || !view->IsWindowVisible() || !view->ShowsMedia(mediaId)) {
    return false;
  }
  view->SendMessage(kThumbnailReadyMessage, static_cast<WPARAM>(mediaId), 0);
  return true;
}
