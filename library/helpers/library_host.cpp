/*
 * Keeps the process-wide host pointer and answers with a plain ILibraryHelperHost while none is
 * installed.
 */
#include "library/helpers/library_host.h"

#include <atomic>

#include "library/items/media_item.h"
#include "library/media_library.h"

namespace {

ILibraryHelperHost g_quietHost;
std::atomic<ILibraryHelperHost*> g_host{nullptr};

}  // namespace

ILibraryHelperHost* SetLibraryHelperHost(ILibraryHelperHost* host) {
  return g_host.exchange(host);
}

ILibraryHelperHost& GetLibraryHelperHost() {
  ILibraryHelperHost* host = g_host.load();
  return host != nullptr ? *host : g_quietHost;
}

void UpdateMediaFromItem(CMediaLibrary& library, CMediaItem& item) {
  // The record is refreshed before the notice, so a host that redraws at once finds the new data.
  library.UpdateFromItem(&item, -1);
  GetLibraryHelperHost().OnMediaUpdated(item.m_mediaId);
}
