/*
 * Keeps an ordered list of owned thumbnail items and writes single items out as package records.
 * The selected and marked flags live in the items, while the list holds the selection as one start
 * and length beside them. Select, SelectAll and ClearSelection update both sides; SetItemSelected
 * touches the flag alone. Positions from callers are checked through GetItem, whose null result
 * means there is no such item. Marks are stored as list positions, so LoadMarks needs the items
 * appended beforehand, in the order they had when SaveMarks ran.
 */
#include "storyboard/model/thumb_item_list.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <utility>

#include "imaging/codecs/image_files.h"
#include "imaging/codecs/picture_orientation.h"
#include "imaging/model/image_record.h"
#include "library/storage/storage_io.h"
#include "platform/win/profile.h"
#include "platform/win/text.h"

namespace {

// Bytes a package record's name keeps (the reader's 40-byte field with its
// terminator).
constexpr std::size_t kThumbPackageNameBytes = 39;

}  // namespace

// A return of 0 comes before the first write, so the stream is untouched then. A return of -1
// comes after writing began and may leave part of a record behind.
std::int64_t CThumbListItem::Save(CStream& stream) {
    if (path.empty() || GetImageTypeFromName(path) < 0) return 0;
    std::unique_ptr<CBaseImage> picture = LoadUprightImageFile(path.c_str(), packWidth, packHeight, 32, false);
    if (!picture) return 0;
    image = std::move(picture);
    const std::size_t slash = path.find_last_of("/\\");
    std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    // The last dot ends the name, so "wipe_12.png" becomes "wipe_12" and "a.b_3.png" becomes
    // "a.b_3".
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos) name.resize(dot);
    index = 0;
    // The number is read before the resize cuts it away: "wipe_12" gives index 12 and name "wipe".
    // Only the first underscore counts, so "a_b_3" gives name "a" and index 0, as atoi finds no
    // digits in "b_3".
    if (const std::size_t underscore = name.find('_'); underscore != std::string::npos) {
        index = std::atoi(name.c_str() + underscore + 1);
        name.resize(underscore);
    }
    // Only the name is replaced; the index still comes from the file name.
    if (!displayName.empty()) name = displayName;
    // The cut also keeps the length within the u16 written below.
    packageName = CutUtf8(std::move(name), kThumbPackageNameBytes);

    const std::int64_t imageBytes = WriteImageToStream(image.get(), stream);
    if (imageBytes < 0) return -1;
    CStorageWriter writer(stream);
    writer.WriteU16(static_cast<std::uint16_t>(packageName.size()));
    writer.WriteBytes(packageName.data(), static_cast<std::int64_t>(packageName.size()));
    writer.WriteI32(index);
    writer.WriteI32(value1);
    writer.WriteI32(value2);
    // Flushing comes before Written is read, and the picture's bytes are added because they went
    // to the stream without this writer.
    if (!writer.Flush()) return -1;
    return imageBytes + writer.Written();
}

CThumbListItem* CThumbItemList::GetItem(int position) const {
    if (position < 0 || position >= GetCount()) return nullptr;
    return m_items[static_cast<std::size_t>(position)].get();
}

// The list takes ownership. The item must not be null, since the loops over m_items use each
// pointer unchecked.
int CThumbItemList::Append(std::unique_ptr<CThumbListItem> item) {
    m_items.push_back(std::move(item));
    return GetCount() - 1;
}

int CThumbItemList::IsSelected(int position) const {
    const CThumbListItem* item = GetItem(position);
    return item != nullptr ? item->selected : 2;
}

void CThumbItemList::SetItemSelected(int position, int flag) {
    if (CThumbListItem* item = GetItem(position)) item->selected = flag;
}

// The range spans from the lowest to the highest position reached, not just the items whose flag
// is set. Selecting 5 and then 8 gives start 5, length 4, while the flags of 6 and 7 stay as they
// were.
void CThumbItemList::Select(int position, int state) {
    if (position < 0) {
        // Only flags inside the range are cleared here; ClearSelection clears those of the whole
        // list. SetItemSelected passes over positions that are no longer in the list.
        for (int i = m_selectionStart; i < m_selectionStart + m_selectionLength; ++i) SetItemSelected(i, 0);
        m_selectionStart = 0;
        m_selectionLength = 0;
        return;
    }
    CThumbListItem* item = GetItem(position);
    if (item == nullptr) return;
    item->selected = state;
    if (m_selectionLength > 0) {
        if (position < m_selectionStart) {
            // The length must grow before the start moves, as it needs the old start: range (5, 4)
            // reaching down to 2 becomes length 7, then start 2.
            m_selectionLength += m_selectionStart - position;
            m_selectionStart = position;
        } else if (position >= m_selectionStart + m_selectionLength) {
            m_selectionLength = position - m_selectionStart + 1;
        }
    } else if (state > 0) {
        m_selectionStart = position;
        m_selectionLength = 1;
    }
}

void CThumbItemList::SelectAll() {
    for (auto& item : m_items) item->selected = 1;
    m_selectionStart = 0;
    m_selectionLength = GetCount();
}

void CThumbItemList::ClearSelection() {
    for (auto& item : m_items) item->selected = 0;
    m_selectionStart = 0;
    m_selectionLength = 0;
}

int CThumbItemList::GetSelectionRange(int* start) const {
    if (start != nullptr) *start = m_selectionStart;
    return m_selectionLength;
}

bool CThumbItemList::MoveItem(int position, bool up) {
    const int other = up ? position - 1 : position + 1;
    if (GetItem(position) == nullptr || GetItem(other) == nullptr) return false;
    // Swapping the owning pointers leaves the items where they are in memory, so pointers from
    // GetItem stay valid and the flags travel with their item.
    std::swap(m_items[static_cast<std::size_t>(position)], m_items[static_cast<std::size_t>(other)]);
    return true;
}

bool CThumbItemList::RemoveItem(int position) {
    if (GetItem(position) == nullptr) return false;
    // Erasing destroys the item, so pointers to it from GetItem or GetAllItems dangle, and later
    // items move down one position.
    m_items.erase(m_items.begin() + position);
    return true;
}

void CThumbItemList::RemoveAll() {
    m_items.clear();
    m_selectionStart = 0;
    m_selectionLength = 0;
}

void CThumbItemList::MarkAll() {
    for (auto& item : m_items) item->marked = 1;
}

void CThumbItemList::UnmarkAll() {
    for (auto& item : m_items) item->marked = 0;
}

std::vector<CThumbListItem*> CThumbItemList::GetAllItems() const {
    std::vector<CThumbListItem*> items;
    items.reserve(m_items.size());
    for (const auto& item : m_items) items.push_back(item.get());
    return items;
}

std::vector<CThumbListItem*> CThumbItemList::GetMarkedItems() const {
    std::vector<CThumbListItem*> items;
    for (const auto& item : m_items) {
        if (item->marked != 0) items.push_back(item.get());
    }
    return items;
}

// Marks are added to those already set; call UnmarkAll first when the stored marks should replace
// them.
void CThumbItemList::LoadMarks(const std::string& file, const char* section, const char* key) {
    char text[1024] = {};
    GetPrivateProfileString(section, key, "", text, sizeof text, file.c_str());
    const char* at = text;
    const char* const end = text + std::char_traits<char>::length(text);
    for (int read = 0; read < kMaxMarkPositions && at < end; ++read) {
        const char* comma = std::find(at, end, ',');
        int position = -1;
        const auto parsed = std::from_chars(at, comma, position);
        // Both tests are needed: "3x" parses as 3 but stops short of the comma, and from_chars
        // rejects a leading space. So "3,x,7," marks 3 and 7.
        if (parsed.ec == std::errc() && parsed.ptr == comma) {
            if (CThumbListItem* item = GetItem(position)) item->marked = 1;
        }
        // After a trailing comma this lands on the end, which stops the loop without reading an
        // empty entry.
        at = comma == end ? end : comma + 1;
    }
}

bool CThumbItemList::SaveMarks(const std::string& file, const char* section, const char* key) const {
    std::string text;
    for (int position = 0; position < GetCount(); ++position) {
        if (m_items[static_cast<std::size_t>(position)]->marked != 0) text += std::to_string(position) + ",";
    }
    // The key is written even when no item is marked, so earlier marks do not survive in the file.
    return WritePrivateProfileString(section, key, text.c_str(), file.c_str()) != 0;
}
