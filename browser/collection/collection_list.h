#pragma once
// CCollectionList: an ordered list of collection items with a selection
// span. The span (selFirst, selCount) is the smallest index range known to
// hold every selected item; the items' own selected flags decide, the span
// only bounds the work of a removal.
//
// In the DVD video task (project type 36) a list linked to the storyboard
// project mirrors its additions, removals and moves in the project's main
// track when the caller asks for it (sync); in the HighMAT (196) and MPV
// (195) tasks additions and removals go to the disc project's document, and
// a document that refuses a file leaves the list unchanged.
//
// An item whose video the storyboard could not take carries no story index
// (kNoStoryIndex): removals, moves and the renumbering pass it over, so no
// other clip is ever deleted or moved in its name.
//
// UI thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "browser/collection/collection_item.h"

class ICollectionTaskContext;
class IStoryProject;
class IStorySettings;

// Project types of the tasks.
inline constexpr int kTaskDvdVideo = 36;
inline constexpr int kTaskPrint = 64;
inline constexpr int kTaskPhotoSharing = 160;
inline constexpr int kTaskMpv = 195;
inline constexpr int kTaskHighMat = 196;
inline constexpr int kTaskWebAlbum = 198;
inline constexpr int kTaskExport = 199;
inline constexpr int kTaskEmail = 224;

class CCollectionList {
 public:
  // The task context and the storyboard settings must outlive the list;
  // either may be null (no task: nothing is mirrored).
  CCollectionList(ICollectionTaskContext* context, const IStorySettings* settings);
  ~CCollectionList();
  CCollectionList(const CCollectionList&) = delete;
  CCollectionList& operator=(const CCollectionList&) = delete;

  // 1 when a copy of the item was added at the end, 0 when the disc
  // document refused it.
  int Append(const CCollectionItem& item, bool sync);
  // An index outside 0 .. count - 1 appends.
  int InsertAt(const CCollectionItem& item, int index, bool sync);
  void RemoveAt(int index, bool sync);
  CCollectionItem* GetAt(int index) const;
  int GetCount() const { return static_cast<int>(m_items.size()); }
  // Frees every item; the span is left as it was.
  void Clear();
  // Moves the items of the ascending indices before the target (0 .. count).
  void Move(const std::vector<int>& indices, int target, int spanLength, bool sync);
  // The count, then each item's libraryId.
  std::vector<std::int32_t> GetLibraryIds() const;
  void SetStoryProject(IStoryProject* project) { m_story = project; }
  IStoryProject* GetStoryProject() const { return m_story; }
  // Renumbers storyIndex from the main track: every element that is not a
  // text clip gives the next item with a story index its element index.
  void SyncFromStoryboard();

  void SetSelected(int index, int value);
  int IsSelected(int index) const;
  void SetItemSelected(int index, int value);
  void SelectAll();
  // Writes selFirst and returns selCount; 0 and nothing written for null.
  int GetSelRange(int* first) const;
  void RemoveSelected(bool sync);
  void SetItemRect(int index, int x, int y, int width, int height);
  // The story indices of the listed items (ascending indices; items without
  // one are left out) and, in *targetIndex, the story index at the target
  // (the main track's count at the end). With no indices only *targetIndex
  // is written, for a valid target.
  std::vector<int> GetStoryIndices(const std::vector<int>* indices, int target, int* targetIndex) const;
  void SetStoryIndex(int index, std::int32_t value);

  int GetSelFirst() const { return m_selFirst; }
  int GetSelCount() const { return m_selCount; }

 private:
  int ProjectType() const;
  // Whether the storyboard is mirrored for this call.
  bool Mirrors(bool sync) const;
  // Step 1 and the document additions of Append and InsertAt; null when the
  // document refused.
  std::unique_ptr<CCollectionItem> CopyForAdd(const CCollectionItem& item);
  // A picture or video clip for the item at the story position; false when
  // no clip was made.
  bool AddClip(const CCollectionItem& item, int position);
  // The story index of the first item at or after the index that has one;
  // the main track's count when none has.
  int StoryPositionAt(int index) const;

  std::int32_t m_selFirst = 0;
  std::int32_t m_selCount = 0;
  IStoryProject* m_story = nullptr;
  ICollectionTaskContext* m_context;
  const IStorySettings* m_settings;
  std::vector<std::unique_ptr<CCollectionItem>> m_items;
};
