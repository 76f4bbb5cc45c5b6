/*
 * Keeps picture copies in a list ordered by use, with a map from path to list position for quick
 * lookup. A hit moves its entry to the front, and storing takes entries from the back until the
 * new one fits. The list, the map and the byte total have to change together.
 */
#include "storyboard/strip/strip_thumbnail_cache.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <system_error>

#include "imaging/model/image_buffer.h"

CStripThumbnailCache::CStripThumbnailCache(std::size_t byteCap) : m_byteCap(byteCap) {}

CStripThumbnailCache::~CStripThumbnailCache() = default;

bool CStripThumbnailCache::StampOf(const std::string& path, FileStamp* stamp) {
    std::error_code error;
    const auto modified = std::filesystem::last_write_time(path, error);
    if (error) return false;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) return false;
    // The tick count is only compared for equality, so its epoch and unit do not matter.
    stamp->modified = static_cast<std::int64_t>(modified.time_since_epoch().count());
    stamp->size = size;
    return true;
}

void CStripThumbnailCache::Erase(EntryList::iterator entry) {
    m_bytes -= entry->bytes;
    // The map goes first, because the key it is erased by lives in the list node.
    m_byPath.erase(entry->path);
    m_entries.erase(entry);
}

std::unique_ptr<CBaseImage> CStripThumbnailCache::Find(const std::string& path, const FileStamp& stamp) {
    auto found = m_byPath.find(path);
    if (found == m_byPath.end()) return nullptr;
    EntryList::iterator entry = found->second;
    if (!(entry->stamp == stamp)) {
        Erase(entry);
        return nullptr;
    }
    // Splicing moves the node without copying it, so the iterator held in the map stays valid.
    m_entries.splice(m_entries.begin(), m_entries, entry);
    return CImageBufferCopy(*entry->picture);
}

bool CStripThumbnailCache::Has(const std::string& path, const FileStamp& stamp) const {
    auto found = m_byPath.find(path);
    return found != m_byPath.end() && found->second->stamp == stamp;
}

void CStripThumbnailCache::Store(const std::string& path, const FileStamp& stamp, CBaseImage& picture) {
    auto found = m_byPath.find(path);
    // The old entry goes even if the new picture is then refused.
    if (found != m_byPath.end()) Erase(found->second);
    const std::size_t bytes = static_cast<std::size_t>(std::max<std::int64_t>(0, picture.GetImageSize()));
    // Only memory pixel layouts copy faithfully; other pictures are made anew.
    if (bytes > m_byteCap || picture.IsYuvFormat()) return;
    std::unique_ptr<CImageBuffer> copy = CImageBufferCopy(picture);
    if (!copy) return;
    while (!m_entries.empty() && m_bytes + bytes > m_byteCap) Erase(std::prev(m_entries.end()));
    // Enough room is certain here: with a cap of 100, 90 held and 30 arriving, dropping a last
    // entry of 25 leaves 65, and 95 fits.
    m_entries.push_front(Entry{path, stamp, std::move(copy), bytes});
    m_byPath[path] = m_entries.begin();
    m_bytes += bytes;
}

void CStripThumbnailCache::Clear() {
    m_entries.clear();
    m_byPath.clear();
    m_bytes = 0;
}
