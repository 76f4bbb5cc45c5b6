/*
 * Picks the item class for a path from its lower-case extension and hands the new item to the
 * caller. The tests run in order and the first match wins, so .vob is refused before the image
 * test could see it. Null stands both for a name with no item class and for running out of memory.
 */
#include "library/items/media_item_factory.h"

#include <algorithm>
#include <new>

#include "imaging/codecs/image_files.h"
#include "library/items/audio_item.h"
#include "library/items/document_item.h"
#include "library/items/image_item.h"
#include "library/items/video_item.h"

const std::vector<std::string>& GetAudioItemExtensions() {
  static const std::vector<std::string> kExtensions = {".mp3", ".wma", ".wav"};
  return kExtensions;
}

// CreateMediaItem asks DocumentTypeCode and does not read this list, so a new extension has to be
// known in both places.
const std::vector<std::string>& GetDocumentItemExtensions() {
  static const std::vector<std::string> kExtensions = {".doc", ".xls", ".ppt", ".mdb", ".mpp", ".vsd", ".txt", ".pdf"};
  return kExtensions;
}

std::unique_ptr<CMediaItem> CreateMediaItem(const std::string& path, int startMs, int durationMs, int /*unused*/) {
  try {
    const std::string ext = LowerExtension(path);
    if (ext == ".vob") return nullptr;
    if (DocumentTypeCode(ext) != 0) return std::make_unique<CDocumentItem>(path);
    if (ext == ".mpg" || ext == ".mpeg" || ext == ".avi" || ext == ".wmv" || ext == ".asf" || ext == ".dat" ||
        ext == ".dvr-ms")
      return std::make_unique<CVideoItem>(path, startMs, durationMs);
    if (ext == ".mov" || ext == ".qt") return std::make_unique<CQuickTimeItem>(path, startMs, durationMs);
    const std::vector<std::string>& audio = GetAudioItemExtensions();
    if (std::find(audio.begin(), audio.end(), ext) != audio.end()) return std::make_unique<CAudioItem>(path);
    if (!ext.empty() && GetImageTypeFromName(path) >= 0) return std::make_unique<CImageItem>(path);
    return nullptr;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
