#include "storyboard/model/thumb_item_list.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "platform/win/profile.h"

CThumbListItem* CThumbItemList::GetItem(int position) const {
    if (position < 0 || position >= GetCount()) return nullptr;
    return m_items[static_cast<std::size_t>(position)].get();
}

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

void CThumbItemList::Select(int position, int state) {
    CThumbListItem* item = GetItem(position);
    if (item == nullptr) return;
    item->selected = state;
    if (state == 0) return;
    if (m_selectionLength <= 0) {
        m_selectionStart = position;
        m_selectionLength = 1;
        return;
    }
    const int end = std::max(m_selectionStart + m_selectionLength, position + 1);
    m_selectionStart = std::min(m_selectionStart, position);
    m_selectionLength = end - m_selectionStart;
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
    std::swap(m_items[static_cast<std::size_t>(position)], m_items[static_cast<std::size_t>(other)]);
    return true;
}

bool CThumbItemList::RemoveItem(int position) {
    if (GetItem(position) == nullptr) return false;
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

void CThumbItemList::LoadMarks(const std::string& file, const char* section, const char* key) {
    char text[1024] = {};
    GetPrivateProfileString(section, key, "", text, sizeof text, file.c_str());
    const char* at = text;
    const char* const end = text + std::char_traits<char>::length(text);
    for (int read = 0; read < kMaxMarkPositions && at < end; ++read) {
        const char* comma = std::find(at, end, ',');
        int position = -1;
        const auto parsed = std::from_chars(at, comma, position);
        if (parsed.ec == std::errc() && parsed.ptr == comma) {
            if (CThumbListItem* item = GetItem(position)) item->marked = 1;
        }
        at = comma == end ? end : comma + 1;
    }
}

bool CThumbItemList::SaveMarks(const std::string& file, const char* section, const char* key) const {
    std::string text;
    for (int position = 0; position < GetCount(); ++position) {
        if (m_items[static_cast<std::size_t>(position)]->marked != 0) text += std::to_string(position) + ",";
    }
    return WritePrivateProfileString(section, key, text.c_str(), file.c_str()) != 0;
}
