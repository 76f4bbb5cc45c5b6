/*
 * Turns folder change notices into messages posted to the main window. The notices that carry
 * paths go through Post, while the lost-changes notice sends only its kind.
 */
#include "import/detect/folder_change_poster.h"

#include <memory>
#include <utility>

#include "idl/messages.h"

CFolderChangePoster::CFolderChangePoster(MainWindowSource mainWindow) : m_mainWindow(std::move(mainWindow)) {}

void CFolderChangePoster::Post(WPARAM kind, const std::string& path, const std::string& newPath) {
  const HWND main = m_mainWindow ? m_mainWindow() : nullptr;
  // With no window source, no window or a destroyed one, the notice is dropped.
  if (main == nullptr || !IsWindow(main)) return;
  // The message is handled after this call returns, so the payload holds its own copies of the
  // paths.
  auto change = std::make_unique<MediaFolderChange>();
  change->path = path;
  change->newPath = newPath;
  PostPayloadMessage(main, WM_MEDIA_FOLDER_CHANGE, kind, std::move(change));
}

void CFolderChangePoster::NotifyAdded(const std::string& path) { Post(MEDIA_FOLDER_ADDED, path, {}); }

void CFolderChangePoster::NotifyRemoved(const std::string& path) { Post(MEDIA_FOLDER_REMOVED, path, {}); }

void CFolderChangePoster::NotifyRenamed(const std::string& oldPath, const std::string& newPath) {
  Post(MEDIA_FOLDER_RENAMED, oldPath, newPath);
}

void CFolderChangePoster::NotifyChangesLost() {
  const HWND main = m_mainWindow ? m_mainWindow() : nullptr;
  if (main == nullptr || !IsWindow(main)) return;
  ::PostMessage(main, WM_MEDIA_FOLDER_CHANGE, MEDIA_FOLDER_CHANGES_LOST, 0);
}
