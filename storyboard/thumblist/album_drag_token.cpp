/*
 * Packs a process id and a serial number into bytes and back, and holds the item list of the
 * latest drag. Begin raises the serial and stores the list, Resolve copies it out while the token
 * matches, and End clears it. The list holds plain pointers and does not own the items.
 */
#include "storyboard/thumblist/album_drag_token.h"

#include <unistd.h>

namespace {

std::vector<std::uint8_t> AlbumToken(std::uint32_t process, std::uint64_t serial) {
    std::vector<std::uint8_t> token(kAlbumDragTokenBytes);
    // Shifting fixes the byte order on any machine: process id 0x1234 is stored as 34 12 00 00.
    for (int i = 0; i < 4; ++i) token[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(process >> (8 * i));
    for (int i = 0; i < 8; ++i) token[static_cast<std::size_t>(4 + i)] = static_cast<std::uint8_t>(serial >> (8 * i));
    return token;
}

bool ReadAlbumToken(const std::vector<std::uint8_t>& token, std::uint32_t* process, std::uint64_t* serial) {
    if (token.size() != kAlbumDragTokenBytes) return false;
    *process = 0;
    *serial = 0;
    for (int i = 0; i < 4; ++i) *process |= static_cast<std::uint32_t>(token[static_cast<std::size_t>(i)]) << (8 * i);
    // Each byte is widened to 64 bits before shifting, because the shifts reach 56.
    for (int i = 0; i < 8; ++i) {
        *serial |= static_cast<std::uint64_t>(token[static_cast<std::size_t>(4 + i)]) << (8 * i);
    }
    return true;
}

}  // namespace

CAlbumDragRegistry& CAlbumDragRegistry::Instance() {
    static CAlbumDragRegistry registry;
    return registry;
}

std::vector<std::uint8_t> CAlbumDragRegistry::Begin(std::vector<CThumbListItem*> items) {
    // A new serial makes earlier tokens stale, so a late End for an old drag leaves this one
    // alone.
    ++m_serial;
    m_active = true;
    m_items = std::move(items);
    return AlbumToken(static_cast<std::uint32_t>(getpid()), m_serial);
}

void CAlbumDragRegistry::End(const std::vector<std::uint8_t>& token) {
    std::uint32_t process = 0;
    std::uint64_t serial = 0;
    if (!ReadAlbumToken(token, &process, &serial) || serial != m_serial) return;
    m_active = false;
    m_items.clear();
}

std::vector<CThumbListItem*> CAlbumDragRegistry::Resolve(const std::vector<std::uint8_t>& token) const {
    std::uint32_t process = 0;
    std::uint64_t serial = 0;
    if (!m_active || !ReadAlbumToken(token, &process, &serial)) return {};
    if (process != static_cast<std::uint32_t>(getpid()) || serial != m_serial) return {};
    return m_items;
}
