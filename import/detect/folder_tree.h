#pragma once
// What the detection manager needs of the folder tree in which the user
// gives folders their scan states (the import folder tree control
// implements it). Every item carries its raw scan state as its data.

#include <cstdint>
#include <string>

// An item of the tree; null for none.
using FolderTreeItem = const void*;

class IFolderTree {
 public:
  virtual ~IFolderTree() = default;
  virtual FolderTreeItem GetParentItem(FolderTreeItem item) const = 0;
  virtual FolderTreeItem GetChildItem(FolderTreeItem item) const = 0;
  virtual FolderTreeItem GetNextSiblingItem(FolderTreeItem item) const = 0;
  virtual bool ItemHasChildren(FolderTreeItem item) const = 0;
  // The folder path of an item.
  virtual std::string GetItemPath(FolderTreeItem item) const = 0;
  virtual std::uint8_t GetItemData(FolderTreeItem item) const = 0;
  virtual void SetItemData(FolderTreeItem item, std::uint8_t state) = 0;
  // Invalidates the tree and repaints it now.
  virtual void RepaintNow() = 0;
};
