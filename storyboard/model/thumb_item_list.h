#pragma once
// CThumbListItem and CThumbItemList: an ordered list of owned items with
// their positions, a selection flag and a mark per item, the list
// operations the music list builds on (move, remove, marks kept in a
// settings file, the item pointers of all or the marked items).
//
// An item also writes its package record (Save): the picture of its path
// scaled to the pack size, its name and number, the two values.
//
// The grid drawing and the reading of thumbnail packages are not part of
// this list.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/model/base_image.h"

class CStream;

class CThumbListItem {
 public:
    CThumbListItem() = default;
    virtual ~CThumbListItem() = default;
    CThumbListItem(const CThumbListItem&) = delete;
    CThumbListItem& operator=(const CThumbListItem&) = delete;

    // The item's number in its list (a type number, a package slot or the
    // place in a music list); -1 at construction.
    std::int32_t index = -1;
    std::int32_t kind = 0;
    std::int32_t selected = 0;
    std::int32_t marked = 0;
    // The source file (at most 259 bytes where it is stored).
    std::string path;
    std::string displayName;
    // The text shown with the item.
    std::string label;

    // Two values carried in a package record.
    std::int32_t value1 = 0;
    std::int32_t value2 = 0;
    // The item's picture (owned) and the name of its package record.
    std::unique_ptr<CBaseImage> image;
    std::string packageName;
    // The size the source picture is scaled to for a package record; -1:
    // the picture's own size.
    int packWidth = -1;
    int packHeight = -1;

    void SetPath(std::string file) { path = std::move(file); }
    void SetPackSize(int width, int height) {
        packWidth = width;
        packHeight = height;
    }
    void SetImage(std::unique_ptr<CBaseImage> picture) { image = std::move(picture); }

    // Writes the item's package record at the stream's position: the
    // picture of the path (loaded at the pack size, 32 bits, and kept as
    // the item's image), the name length (u16), the name, then index,
    // value 1 and value 2 (int32). The name is the file name without its
    // extension, cut at its first underscore, whose following integer
    // becomes the index (0 without one); a display name replaces it. The
    // bytes written; 0 when nothing was written (no path, not a picture
    // type, a picture that cannot be read), -1 when a write failed.
    virtual std::int64_t Save(CStream& stream);
};

class CThumbItemList {
 public:
    // The most positions LoadMarks reads.
    static constexpr int kMaxMarkPositions = 100;

    CThumbItemList() = default;
    virtual ~CThumbItemList() = default;
    CThumbItemList(const CThumbItemList&) = delete;
    CThumbItemList& operator=(const CThumbItemList&) = delete;

    int GetCount() const { return static_cast<int>(m_items.size()); }
    // The item at a position; null outside 0..count-1.
    CThumbListItem* GetItem(int position) const;
    // Appends an item; its position.
    int Append(std::unique_ptr<CThumbListItem> item);

    // The item's selected flag; 2 when there is no such item.
    int IsSelected(int position) const;
    void SetItemSelected(int position, int flag);
    // Sets one item's selected flag. A negative position deselects every
    // item of the selection range and empties it. A position inside the
    // list grows a non-empty range to reach it (selecting or not: the range
    // never shrinks); an empty range becomes (position, 1) when the state
    // is positive. Positions past the list change nothing.
    void Select(int position, int state);
    void SelectAll();
    void ClearSelection();
    // The selection length; its start in *start.
    int GetSelectionRange(int* start) const;

    // Swaps the item with its neighbour above (up) or below; nothing at the
    // ends. True when it moved.
    bool MoveItem(int position, bool up);
    // Deletes the item; false when there is none.
    bool RemoveItem(int position);
    void RemoveAll();

    void MarkAll();
    void UnmarkAll();
    // The items in order, all or the marked ones (owned by the list).
    std::vector<CThumbListItem*> GetAllItems() const;
    virtual std::vector<CThumbListItem*> GetMarkedItems() const;
    // Marks the items at the comma-separated positions of the key (at most
    // kMaxMarkPositions; positions outside the list and other text are
    // passed over).
    void LoadMarks(const std::string& file, const char* section, const char* key);
    // Writes the position of every marked item, each followed by a comma
    // ("3,7,"); an empty text when none is marked. False when the write
    // failed.
    bool SaveMarks(const std::string& file, const char* section, const char* key) const;

 protected:
    std::vector<std::unique_ptr<CThumbListItem>> m_items;
    int m_selectionStart = 0;
    int m_selectionLength = 0;
};
