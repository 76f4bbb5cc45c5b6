/*
 * Holds captured pictures in a linked list of owned entries and reaches them by walking to an
 * index with At, so an index out of range yields null and the edits leave the list alone.
 * Selection lives in two places, the entry's flag and the span that bounds the flagged entries;
 * SetSelected and SelectAll update both. Clearing and RemoveSelected visit the span alone, so a
 * flag set directly through GetAt outside it would be missed.
 */
#include "capture/devices/captured_picture_list.h"

#include <iterator>

#include "imaging/model/image_buffer.h"

namespace {

std::string CapturedPathCut(std::string_view path) {
  if (path.size() <= kCapturedPathMax) return std::string(path);
  // path[end] is the first byte dropped; if it continues a character, the cut moves back to that
  // character's lead byte. With a two-byte character at bytes 258 and 259, end goes from 259 to
  // 258.
  std::size_t end = kCapturedPathMax;
  // Never split a UTF-8 character.
  while (end > 0 && (static_cast<unsigned char>(path[end]) & 0xC0) == 0x80) --end;
  return std::string(path.substr(0, end));
}

}  // namespace

CCapturedPicture::CCapturedPicture() = default;
CCapturedPicture::~CCapturedPicture() = default;

// The unique_ptr rules out a default copy, so a new field must be added by hand both here and in
// operator=.
CCapturedPicture::CCapturedPicture(const CCapturedPicture& other)
    : thumbnail(other.thumbnail ? CImageBufferCopy(*other.thumbnail) : nullptr),
      path(other.path),
      selected(other.selected),
      cell(other.cell) {}

CCapturedPicture& CCapturedPicture::operator=(const CCapturedPicture& other) {
  if (this == &other) return *this;
  thumbnail = other.thumbnail ? CImageBufferCopy(*other.thumbnail) : nullptr;
  path = other.path;
  selected = other.selected;
  cell = other.cell;
  return *this;
}

CCapturedPictureList::CCapturedPictureList() = default;
CCapturedPictureList::~CCapturedPictureList() = default;

std::list<std::unique_ptr<CCapturedPicture>>::iterator CCapturedPictureList::At(int index) {
  if (index < 0 || index >= GetCount()) return m_entries.end();
  return std::next(m_entries.begin(), index);
}

CCapturedPicture* CCapturedPictureList::GetAt(int index) {
  auto it = At(index);
  return it == m_entries.end() ? nullptr : it->get();
}

const CCapturedPicture* CCapturedPictureList::GetAt(int index) const {
  return const_cast<CCapturedPictureList*>(this)->GetAt(index);
}

void CCapturedPictureList::Add(const CCapturedPicture& entry) {
  auto copy = std::make_unique<CCapturedPicture>(entry);
  copy->path = CapturedPathCut(copy->path);
  m_entries.push_back(std::move(copy));
}

bool CCapturedPictureList::SetAt(int index, std::string_view path, CBaseImage* thumbnail) {
  CCapturedPicture* entry = GetAt(index);
  if (entry == nullptr) return false;
  entry->path = CapturedPathCut(path);
  entry->thumbnail = thumbnail ? CImageBufferCopy(*thumbnail) : nullptr;
  return true;
}

bool CCapturedPictureList::RemoveAt(int index) {
  auto it = At(index);
  if (it == m_entries.end()) return false;
  m_entries.erase(it);
  return true;
}

bool CCapturedPictureList::IsSelected(int index) const {
  const CCapturedPicture* entry = GetAt(index);
  return entry != nullptr && entry->selected != 0;
}

void CCapturedPictureList::SetSelected(int index, bool selected) {
  if (index < 0) {
    for (int i = m_spanStart; i < m_spanStart + m_spanLength; ++i) {
      if (CCapturedPicture* entry = GetAt(i)) entry->selected = 0;
    }
    m_spanStart = 0;
    m_spanLength = 0;
    return;
  }
  CCapturedPicture* entry = GetAt(index);
  if (entry == nullptr) return;
  entry->selected = selected ? 1 : 0;
  // An index outside the span stretches it even when the entry is being deselected. From start 2,
  // length 3, index 0 gives start 0, length 5, while index 7 gives length 6.
  if (m_spanLength > 0) {
    if (index < m_spanStart) {
      m_spanLength += m_spanStart - index;
      m_spanStart = index;
    } else if (index >= m_spanStart + m_spanLength) {
      m_spanLength = index - m_spanStart + 1;
    }
  } else if (selected) {
    m_spanStart = index;
    m_spanLength = 1;
  }
}

void CCapturedPictureList::SelectAll() {
  for (auto& entry : m_entries) entry->selected = 1;
  m_spanStart = 0;
  m_spanLength = GetCount();
}

void CCapturedPictureList::RemoveSelected() {
  for (int i = m_spanStart + m_spanLength - 1; i >= m_spanStart; --i) {
    // The span may also cover entries whose flag was cleared; these stay.
    if (IsSelected(i)) RemoveAt(i);
  }
  // Start 3 becomes span (2, 1) over an entry that need not be flagged, so a non-zero length does
  // not prove a selection.
  if (m_spanStart > 0) {
    m_spanStart -= 1;
    m_spanLength = 1;
  } else {
    m_spanStart = -1;
    m_spanLength = 0;
  }
}

void CCapturedPictureList::SetCellRect(int index, int x, int y, int w, int h) {
  // A cell at (80, 0) of 80 x 80 is stored as 81, 1, 158, 78.
  if (CCapturedPicture* entry = GetAt(index)) entry->cell = RECT{x + 1, y + 1, x + w - 2, y + h - 2};
}

int CCapturedPictureList::CountSelected() const {
  int count = 0;
  for (const auto& entry : m_entries) count += entry->selected != 0 ? 1 : 0;
  return count;
}
