#pragma once
// The data of an album drag ("QuillonAlbum"): never item pointers, but a
// token of 12 bytes (the process id and the drag's serial number, both
// little-endian) that names the item list registered for the drag running
// in this process. The drop target resolves the token; a token of another
// process, of a drag that ended, or of any other size resolves to nothing.

#include <cstdint>
#include <vector>

class CThumbListItem;

inline constexpr char kAlbumDragFormat[] = "QuillonAlbum";
inline constexpr std::size_t kAlbumDragTokenBytes = 12;

class CAlbumDragRegistry {
 public:
    // The registry of this process (UI thread).
    static CAlbumDragRegistry& Instance();

    // Registers the items of a new drag (replacing any earlier one) and
    // gives its token.
    std::vector<std::uint8_t> Begin(std::vector<CThumbListItem*> items);
    // Forgets the drag of the token (nothing when another drag is current).
    void End(const std::vector<std::uint8_t>& token);
    // The items the token names; empty for anything else.
    std::vector<CThumbListItem*> Resolve(const std::vector<std::uint8_t>& token) const;

 private:
    std::uint64_t m_serial = 0;
    bool m_active = false;
    std::vector<CThumbListItem*> m_items;
};
