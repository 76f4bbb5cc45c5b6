#pragma once
// CThumbListItem and CThumbItemList: an ordered list of owned items with
// their positions, a selection flag and a mark per item, the list
// operations the music list builds on (move, remove, marks kept in a
// settings file, the item pointers of all or the marked items).
//
// The grid drawing, the thumbnail packages and the item records of the
// effect and transition lists are not part of this list.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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
    // Selects or deselects one item; the selection range grows to the
    // smallest interval holding every item selected since ClearSelection.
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
