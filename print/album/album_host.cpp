/*
 * Keeps one process-wide, unowned host pointer that the setter swaps and the getter returns.
 */
#include "print/album/album_host.h"

namespace {

IAlbumHost* g_albumHost = nullptr;

}  // namespace

IAlbumHost* SetAlbumHost(IAlbumHost* host) {
  IAlbumHost* previous = g_albumHost;
  g_albumHost = host;
  return previous;
}

IAlbumHost* GetAlbumHost() { return g_albumHost; }
