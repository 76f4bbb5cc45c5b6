#pragma once
// The merged message pages: the messages of one category whose addresses
// name local HTML files ("file:///"), each file's first table (its images'
// sources made absolute with the file's folder) put into one page, in a
// cell ("<td>") or row ("<tr>") of its own.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/types.h"

class CDriveModel;

// The most of a message file read, and of its text kept when no
// "</table>" ends it.
inline constexpr std::size_t kMessageFileMaxBytes = 16u * 1024u * 1024u;
inline constexpr std::size_t kMergedTextMaxBytes = 1024u * 1024u;

struct MessageRecord {
  std::string Address;
  std::string Text;
  bool operator==(const MessageRecord&) const = default;
};

// Everything of the merged page before the messages, one block.
const std::string& MergedPageHead();
inline constexpr char kMergedPageFoot[] = "</tr></table></body></html>";

// The local file of a "file:///" address: a drive path through the drive
// model (drive C: is the file system's root, so "file:///C:\Msg\a.htm" is
// "/Msg/a.htm"; another letter its mount point) or a POSIX path
// ("file:///home/u/a.htm"). Empty for other addresses, drives the model
// does not have and an address with no path after "file:///". Without a
// model the machine's drives are read.
std::string MessageFilePath(std::string_view address, const CDriveModel* drives = nullptr);
// The part of a message file that is merged: from its first "<table" (the
// whole text without one), each "<img" source given the folder after its
// first double quote (an "<img" without one ends the rewrite), up to and
// including the first "</table>" (without one at most 1 MiB).
std::string MergeMessageText(std::string_view text, std::string_view folder);
// Writes the page of the addresses: S_OK, or E_FAIL when there are none
// or the file cannot be written.
// Drive paths are read through `drives` (null: the machine's).
HRESULT WriteMergedPage(const std::string& path, const std::vector<std::string>& addresses, std::string_view cellOpen,
                        std::string_view cellClose, const CDriveModel* drives = nullptr);
