/*
 * Keeps a collection's items in order and, where asked, keeps a storyboard track and a disc
 * document in step with them. An addition is copied first, with the document consulted during the
 * copy, then given a clip, and only then stored, so a refused file changes neither track nor list.
 * Removals and moves change the track before the items, because they need the old storyIndex
 * values; SyncFromStoryboard then renumbers from the track. That pass relies on items with clips
 * standing in the same order as the track's non-text elements.
 */
#include "browser/collection/collection_list.h"

#include <algorithm>

#include "browser/collection/collection_task_links.h"

namespace {

// HighMAT item types and MPV list kinds.
constexpr int kHighMatPicture = 3;
constexpr int kHighMatVideo = 4;
constexpr int kMpvPhotos = 0;
constexpr int kMpvVideos = 2;

}  // namespace

// ---- items --------------------------------------------------------------------------

void CCollectionItem::SetPath(const std::string& value) {
  // At most 259 bytes are copied, so the zero fill below always leaves a terminator. For a longer
  // path, value[n] is the first byte dropped, and while it is a continuation byte the cut moves
  // back. A three-byte character starting at byte 258 takes n from 259 to 258 and is dropped
  // whole.
  std::size_t n = std::min(value.size(), kPathBytes - 1);
  // Never cut a UTF-8 sequence.
  while (n > 0 && n < value.size() && (static_cast<unsigned char>(value[n]) & 0xC0) == 0x80) --n;
  path.fill(0);
  std::memcpy(path.data(), value.data(), n);
}

void CCollectionItem::Reset() {
  const std::int32_t story = storyIndex;
  *this = CCollectionItem{};
  storyIndex = story;
}

// ---- the in-memory main track ------------------------------------------------------

int CMemoryStoryProject::GetElementKind(int index) const {
  if (index < 0 || index >= GetClipCount()) return -1;
  return m_elements[static_cast<std::size_t>(index)].kind;
}

void CMemoryStoryProject::Insert(int index, Element element) {
  if (index < 0 || index > GetClipCount()) index = GetClipCount();
  m_elements.insert(m_elements.begin() + index, std::move(element));
}

void CMemoryStoryProject::InsertPictureClip(int index, const std::string& path, std::int32_t libraryId,
                                            std::int64_t durationMs) {
  Insert(index, Element{kStoryElementPicture, path, libraryId, durationMs});
}

void CMemoryStoryProject::InsertVideoClip(int index, const std::string& path, std::int32_t libraryId,
                                          std::int64_t durationMs) {
  Insert(index, Element{kStoryElementVideo, path, libraryId, durationMs});
}

void CMemoryStoryProject::DeleteClip(int index) {
  if (index < 0 || index >= GetClipCount()) return;
  m_elements.erase(m_elements.begin() + index);
}

void CMemoryStoryProject::MoveClips(const std::vector<int>& indices, int target) {
  std::vector<Element> taken;
  int before = 0;
  // Walks from the highest index down, so each erase leaves the lower indices still to be visited
  // valid; inserting at the front of taken restores the ascending order.
  for (auto it = indices.rbegin(); it != indices.rend(); ++it) {
    if (*it < 0 || *it >= GetClipCount()) continue;
    taken.insert(taken.begin(), m_elements[static_cast<std::size_t>(*it)]);
    m_elements.erase(m_elements.begin() + *it);
    if (*it < target) ++before;
  }
  // The target counts positions before the removal, so each clip taken from in front of it shifts
  // it down by one. Moving clips 0 and 1 of four to target 3 gives 3 - 2 = 1, and the order 0 1 2
  // 3 becomes 2 0 1 3.
  const int at = std::clamp(target - before, 0, GetClipCount());
  m_elements.insert(m_elements.begin() + at, taken.begin(), taken.end());
}

std::vector<std::int32_t> CMemoryStoryProject::RemoveMissingClips() {
  std::vector<std::int32_t> ids;
  for (const Element& element : m_elements) {
    if (element.kind != kStoryElementText) ids.push_back(element.libraryId);
  }
  return ids;
}

// ---- the list -------------------------------------------------------------------------

CCollectionList::CCollectionList(ICollectionTaskContext* context, const IStorySettings* settings)
    : m_context(context), m_settings(settings) {}

CCollectionList::~CCollectionList() = default;

int CCollectionList::ProjectType() const { return m_context ? m_context->GetProjectType() : -1; }

bool CCollectionList::Mirrors(bool sync) const { return sync && m_story && ProjectType() == kTaskDvdVideo; }

CCollectionItem* CCollectionList::GetAt(int index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return m_items[static_cast<std::size_t>(index)].get();
}

// Uses m_story without a null check, so call it only after Mirrors returned true. Audio and other
// kinds get no clip and return false, which the callers store as kNoStoryIndex; the item itself
// still joins the list.
bool CCollectionList::AddClip(const CCollectionItem& item, int position) {
  const std::string path = item.GetPath();
  if (item.kind == kCollectionKindPicture) {
    const std::int64_t duration = m_settings ? m_settings->GetImageDuration() : 5000;
    m_story->InsertPictureClip(position, path, item.libraryId, duration);
    return true;
  }
  if (item.kind == kCollectionKindVideo || item.kind == kCollectionKindScene) {
    StoryVideoInfo info;
    if (!m_story->ProbeVideo(path, item.libraryId, &info)) return false;
    // A clip shorter than one output frame, or without a frame rate, is
    // never shown: the storyboard stays as it is.
    if (info.frameRate <= 0 || info.durationMs < m_story->GetFrameInterval()) return false;
    m_story->InsertVideoClip(position, path, item.libraryId, info.durationMs);
    return true;
  }
  return false;
}

// storyIndex is not copied: the copy starts at 0 and the caller sets it when mirroring. The disc
// document writes its id into the copy, not into the caller's item. Without a document, or for a
// kind not offered to it, the result is a plain copy; null means that AddFile failed.
std::unique_ptr<CCollectionItem> CCollectionList::CopyForAdd(const CCollectionItem& item) {
  auto copy = std::make_unique<CCollectionItem>();
  copy->path = item.path;
  copy->libraryId = item.libraryId;
  copy->kind = item.kind;
  copy->selected = item.selected;
  copy->thumbRect = item.thumbRect;
  copy->fileSize = item.fileSize;
  copy->discItemId = item.discItemId;
  const int type = ProjectType();
  const std::string path = item.GetPath();
  if (type == kTaskHighMat && m_context) {
    IDiscDocument* document = m_context->GetHighMatDocument();
    if (document && item.kind == kCollectionKindPicture) {
      if (FAILED(document->AddFile(kHighMatPicture, path, &copy->discItemId))) return nullptr;
      int width = 0;
      int height = 0;
      if (m_context->GetPictureSize(item.libraryId, &width, &height)) {
        document->SetPictureSize(copy->discItemId, width, height);
      }
    } else if (document && item.kind == kCollectionKindVideo) {
      if (FAILED(document->AddFile(kHighMatVideo, path, &copy->discItemId))) return nullptr;
      int width = 0;
      int height = 0;
      int rate = 0;
      int bits = 0;
      if (m_context->GetVideoFormat(path, &width, &height, &rate, &bits)) {
        document->SetVideoInfo(copy->discItemId, width, height, rate, bits);
      }
    }
  } else if (type == kTaskMpv && m_context) {
    IDiscDocument* document = m_context->GetMpvDocument();
    if (document && (item.kind == kCollectionKindPicture || item.kind == kCollectionKindVideo)) {
      const int list = item.kind == kCollectionKindPicture ? kMpvPhotos : kMpvVideos;
      if (FAILED(document->AddFile(list, path, &copy->discItemId))) return nullptr;
    }
  }
  return copy;
}

int CCollectionList::Append(const CCollectionItem& item, bool sync) {
  // The document first: a refusal must leave the storyboard unchanged too.
  std::unique_ptr<CCollectionItem> copy = CopyForAdd(item);
  if (!copy) return 0;
  if (Mirrors(sync)) {
    // Read before AddClip adds the clip: the old count is the index the appended clip will have.
    const int position = m_story->GetClipCount();
    copy->storyIndex = AddClip(*copy, position) ? position : kNoStoryIndex;
  }
  m_items.push_back(std::move(copy));
  return 1;
}

// Finds where a clip for this list index belongs by skipping items that have none. With story
// indices 0, -1 and 2, index 1 gives 2; past the last item with a clip the result is the end of
// the track.
int CCollectionList::StoryPositionAt(int index) const {
  for (int i = std::max(index, 0); i < GetCount(); ++i) {
    const std::int32_t story = m_items[static_cast<std::size_t>(i)]->storyIndex;
    if (story != kNoStoryIndex) return story;
  }
  return m_story ? m_story->GetClipCount() : 0;
}

int CCollectionList::InsertAt(const CCollectionItem& item, int index, bool sync) {
  if (index < 0 || index >= GetCount()) return Append(item, sync);
  std::unique_ptr<CCollectionItem> copy = CopyForAdd(item);
  if (!copy) return 0;
  const bool mirrors = Mirrors(sync);
  if (mirrors) {
    // The renumbering below gives an item with a clip its index.
    copy->storyIndex = AddClip(*copy, StoryPositionAt(index)) ? 0 : kNoStoryIndex;
  }
  m_items.insert(m_items.begin() + index, std::move(copy));
  if (mirrors) SyncFromStoryboard();
  return 1;
}

void CCollectionList::RemoveAt(int index, bool sync) {
  CCollectionItem* item = GetAt(index);
  if (!item) return;
  const bool mirrors = Mirrors(sync);
  if (mirrors && item->storyIndex != kNoStoryIndex) m_story->DeleteClip(item->storyIndex);
  const int type = ProjectType();
  if (type == kTaskHighMat && m_context) {
    if (IDiscDocument* document = m_context->GetHighMatDocument()) {
      const int kind = item->kind == kCollectionKindVideo ? kHighMatVideo : kHighMatPicture;
      document->RemoveItem(kind, item->discItemId);
    }
  } else if (type == kTaskMpv && m_context) {
    if (IDiscDocument* document = m_context->GetMpvDocument()) document->RemoveItem(kMpvPhotos, item->discItemId);
  }
  m_items.erase(m_items.begin() + index);
  if (mirrors) SyncFromStoryboard();
}

// The linked storyboard is not touched; CCollectionManager::Clear empties it as a separate step.
void CCollectionList::Clear() { m_items.clear(); }

void CCollectionList::Move(const std::vector<int>& indices, int target, int /*spanLength*/, bool sync) {
  const int count = static_cast<int>(indices.size());
  // Moving every item would change nothing, so a full set of indices is turned away like an empty
  // one. The loop then demands strictly ascending indices, which rules out duplicates, before
  // anything is changed.
  if (count <= 0 || count >= GetCount() || target < 0 || target > GetCount()) return;
  for (std::size_t i = 0; i < indices.size(); ++i) {
    if (indices[i] < 0 || indices[i] >= GetCount() || (i > 0 && indices[i] <= indices[i - 1])) return;
  }
  if (Mirrors(sync)) {
    int storyTarget = 0;
    // Must run before the items move, since the indices and the target are both looked up in the
    // old list order. The track is left alone when none of the moved items has a clip.
    const std::vector<int> story = GetStoryIndices(&indices, target, &storyTarget);
    if (!story.empty()) m_story->MoveClips(story, storyTarget);
  }
  const int total = GetCount();
  std::vector<std::unique_ptr<CCollectionItem>> taken;
  int before = 0;
  for (auto it = indices.rbegin(); it != indices.rend(); ++it) {
    taken.insert(taken.begin(), std::move(m_items[static_cast<std::size_t>(*it)]));
    m_items.erase(m_items.begin() + *it);
    if (*it < target) ++before;
  }
  if (target == total) {
    for (auto& item : taken) m_items.push_back(std::move(item));
  } else {
    // With five items A B C D E, moving 1 and 3 to target 4 leaves A C E and at = 4 - 2 = 2,
    // giving A C B D E.
    const int at = std::max(target - before, 0);
    if (at >= GetCount()) {
      for (auto& item : taken) m_items.push_back(std::move(item));
    } else {
      m_items.insert(m_items.begin() + at, std::make_move_iterator(taken.begin()),
                     std::make_move_iterator(taken.end()));
    }
  }
  if (m_story) SyncFromStoryboard();
}

std::vector<std::int32_t> CCollectionList::GetLibraryIds() const {
  std::vector<std::int32_t> ids;
  ids.reserve(m_items.size() + 1);
  ids.push_back(GetCount());
  for (const auto& item : m_items) ids.push_back(item->libraryId);
  return ids;
}

// Pairs the track's non-text elements, in order, with the items that have a clip. For a track of
// picture, text, video and items numbered 0, -1, 1, the items end as 0, -1, 2. If the track runs
// out first, the remaining items keep their old numbers.
void CCollectionList::SyncFromStoryboard() {
  if (!m_story) return;
  std::size_t next = 0;
  const int elements = m_story->GetClipCount();
  for (int e = 0; e < elements; ++e) {
    if (m_story->GetElementKind(e) == kStoryElementText) continue;
    while (next < m_items.size() && m_items[next]->storyIndex == kNoStoryIndex) ++next;
    if (next >= m_items.size()) return;
    m_items[next++]->storyIndex = e;
  }
}

// Index -1 clears the flags inside the span and resets it. Otherwise a non-empty span grows to
// take in the index even when value is 0, and clearing a flag inside it does not shrink it. A span
// of first 3, count 2 becomes first 1, count 4 for index 1, or first 3, count 5 for index 7.
void CCollectionList::SetSelected(int index, int value) {
  if (index == -1) {
    if (m_selCount > 0) {
      for (int i = std::max(m_selFirst, 0); i < m_selFirst + m_selCount && i < GetCount(); ++i) {
        m_items[static_cast<std::size_t>(i)]->selected = 0;
      }
    }
    m_selFirst = 0;
    m_selCount = 0;
    return;
  }
  if (index < 0) return;
  if (CCollectionItem* item = GetAt(index)) item->selected = value ? 1 : 0;
  if (m_selCount > 0) {
    if (index < m_selFirst) {
      m_selCount += m_selFirst - index;
      m_selFirst = index;
    } else if (index >= m_selFirst + m_selCount) {
      m_selCount = index - m_selFirst + 1;
    }
  } else if (value > 0) {
    m_selFirst = index;
    m_selCount = 1;
  } else {
    m_selFirst = 0;
    m_selCount = 0;
  }
}

int CCollectionList::IsSelected(int index) const {
  const CCollectionItem* item = GetAt(index);
  return item ? item->selected : 0;
}

void CCollectionList::SetItemSelected(int index, int value) {
  if (CCollectionItem* item = GetAt(index)) item->selected = value ? 1 : 0;
}

void CCollectionList::SelectAll() {
  for (auto& item : m_items) item->selected = 1;
  m_selFirst = 0;
  m_selCount = GetCount();
}

int CCollectionList::GetSelRange(int* first) const {
  if (!first) return 0;
  *first = m_selFirst;
  return m_selCount;
}

void CCollectionList::RemoveSelected(bool sync) {
  if (m_selCount <= 0 || m_selFirst < 0) return;
  const int last = m_selFirst + m_selCount - 1;
  if (last >= GetCount()) return;
  // Goes down from the end because each RemoveAt shifts the items after it. Items inside the span
  // whose flag is clear stay.
  for (int i = last; i >= m_selFirst; --i) {
    if (m_items[static_cast<std::size_t>(i)]->selected == 1) RemoveAt(i, sync);
  }
  if (m_selFirst > 0) {
    m_selFirst -= 1;
    m_selCount = 1;
  } else {
    m_selFirst = -1;
    m_selCount = 0;
  }
}

void CCollectionList::SetItemRect(int index, int x, int y, int width, int height) {
  // For x 10, y 20, width 100 and height 80 the rectangle is left 11, top 21, right 108, bottom
  // 98.
  if (CCollectionItem* item = GetAt(index)) item->thumbRect = RECT{x + 1, y + 1, x + width - 2, y + height - 2};
}

std::vector<int> CCollectionList::GetStoryIndices(const std::vector<int>* indices, int target,
                                                  int* targetIndex) const {
  std::vector<int> result;
  if (!indices) {
    if (targetIndex && GetAt(target)) *targetIndex = GetAt(target)->storyIndex;
    return result;
  }
  std::size_t next = 0;
  // Both sequences ascend, so one pass is enough; an index out of order is not matched and holds
  // back those after it.
  for (int i = 0; i < GetCount() && next < indices->size(); ++i) {
    if ((*indices)[next] != i) continue;
    ++next;
    const std::int32_t story = m_items[static_cast<std::size_t>(i)]->storyIndex;
    if (story != kNoStoryIndex) result.push_back(story);
  }
  if (targetIndex) *targetIndex = StoryPositionAt(target);
  return result;
}

void CCollectionList::SetStoryIndex(int index, std::int32_t value) {
  if (CCollectionItem* item = GetAt(index)) item->storyIndex = value;
}
