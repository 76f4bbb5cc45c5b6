/*
 * Fetches texts and pictures for the skinned controls. SetSkinTextLoader stores one process-wide
 * loader under a mutex; LoadSkinText copies it out under the same mutex, and LoadTextFrom calls it
 * and trims the result with CutText. LoadSkinImage is separate and reads a BMP file from the skin
 * folder.
 */
#include "skin/pages/skin_resources.h"

#include <mutex>
#include <utility>

#include "imaging/codecs/image_files.h"
#include "imaging/model/image_buffer.h"
#include "skin/package/wui_package.h"

namespace {

std::mutex& LoaderMutex() {
  static std::mutex mutex;
  return mutex;
}

SkinTextLoader& ProcessLoader() {
  static SkinTextLoader loader;
  return loader;
}

}  // namespace

std::string CutText(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return std::string(text);
  // text[end] is the first byte dropped: "aé" (3 bytes) cut at 2 steps back to 1 and gives "a".
  std::size_t end = bytes;
  // Step back over continuation bytes so the cut falls before a lead byte.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end));
}

void SetSkinTextLoader(SkinTextLoader loader) {
  std::lock_guard lock(LoaderMutex());
  ProcessLoader() = std::move(loader);
}

std::string LoadTextFrom(const SkinTextLoader& loader, UINT id) {
  if (!loader) return {};
  std::string text;
  if (!loader(id, &text)) return {};
  return CutText(text, kSkinTextBytes);
}

std::string LoadSkinText(UINT id) {
  SkinTextLoader loader;
  {
    // Only the copy is locked, so a loader that calls back into these functions cannot deadlock on
    // the mutex.
    std::lock_guard lock(LoaderMutex());
    loader = ProcessLoader();
  }
  return LoadTextFrom(loader, id);
}

std::unique_ptr<CImageBuffer> LoadSkinImage(std::string_view name) {
  if (name.empty()) return nullptr;
  const std::string path = ResolveSkinFilePath(std::string(name) + ".UI");
  return LoadBmpFile(path.c_str(), -1, nullptr);
}
