#pragma once
// CStripThumbnailCache: the small decoded pictures of the strip's clips,
// kept past the time their clips scroll out of view so that scrolling back
// does not decode the picture files again. An entry is found by the file's
// path and is good only while the file keeps the modification time and size
// it had when the picture was made: a file changed since is decoded again.
// The pictures are held within a byte cap; the least recently used ones go
// first when a new one would pass it.

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

class CBaseImage;
class CImageBuffer;

class CStripThumbnailCache {
 public:
    // 32 MB: about 1,900 strip thumbnails of 77 x 56 at 32 bits, room for a
    // sweep over a strip of a thousand clips.
    static constexpr std::size_t kDefaultByteCap = 32u << 20;

    // What identifies the version of a file a picture was made from.
    struct FileStamp {
        std::int64_t modified = 0;
        std::uintmax_t size = 0;
        bool operator==(const FileStamp&) const = default;
    };

    explicit CStripThumbnailCache(std::size_t byteCap = kDefaultByteCap);
    ~CStripThumbnailCache();
    CStripThumbnailCache(const CStripThumbnailCache&) = delete;
    CStripThumbnailCache& operator=(const CStripThumbnailCache&) = delete;

    // The file's stamp; false when the file cannot be looked at (gone).
    static bool StampOf(const std::string& path, FileStamp* stamp);

    // A copy of the picture kept for the path when it was made from the
    // same version of the file; null otherwise (a stale entry is dropped).
    std::unique_ptr<CBaseImage> Find(const std::string& path, const FileStamp& stamp);
    // True when a picture made from this version of the file is kept (the
    // order of use is left alone).
    bool Has(const std::string& path, const FileStamp& stamp) const;
    // Keeps a copy of the picture for the path, replacing an older one, and
    // drops the least recently used pictures past the cap. A picture larger
    // than the whole cap, or in a YUV layout, is not kept.
    void Store(const std::string& path, const FileStamp& stamp, CBaseImage& picture);
    void Clear();

    int GetCount() const { return static_cast<int>(m_entries.size()); }
    std::size_t GetBytes() const { return m_bytes; }
    std::size_t GetByteCap() const { return m_byteCap; }

 private:
    struct Entry {
        std::string path;
        FileStamp stamp;
        std::unique_ptr<CImageBuffer> picture;
        std::size_t bytes = 0;
    };
    using EntryList = std::list<Entry>;

    void Erase(EntryList::iterator entry);

    std::size_t m_byteCap;
    std::size_t m_bytes = 0;
    // Most recently used first.
    EntryList m_entries;
    std::unordered_map<std::string, EntryList::iterator> m_byPath;
};
