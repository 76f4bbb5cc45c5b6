#include "burning/project/disc_fill.h"

#include "burning/project/burn_node.h"
#include "burning/project/burn_project.h"
#include "burning/project/disc_name_rules.h"
#include "burning/project/file_status.h"

std::uint64_t DiscFill::EstimateBytes() const {
  if (folders + files == 0) return 0;
  return CBurnProject::OverheadBytes(folders, files);
}

double DiscFill::RemainingKB() const { return capacityKB - static_cast<double>(EstimateBytes() / 1024); }

int UsableCapacityMB(int capacityMB) {
  switch (capacityMB) {
    case 4700: return 4480;
    case 8500: return 8152;
    case 23000: return 21935;
    case 25000: return 23842;
    default: return capacityMB;
  }
}

bool HasUnwrittenFile(const CBurnNode* node) {
  for (unsigned i = 0; i < node->GetChildCount(); ++i) {
    const CBurnNode* child = node->GetChild(i);
    if (child->IsFile()) {
      if (!(child->GetFlags() & (kNodeWritten | kNodeImported))) return true;
    } else if (HasUnwrittenFile(child)) {
      return true;
    }
  }
  return false;
}

namespace {

DiscFillResult FillNode(CBurnNode* node, const std::string& parentPath, DiscFill& fill, IDiscFillSink* sink) {
  const std::uint32_t flags = node->GetFlags();
  // "\\" and "/" separate the path's names: a character of a source's own
  // name that other systems forbid (a backslash is legal here) is replaced,
  // so that the name stays one name on the disc.
  const int nameKind = (flags & (kNodeFolder | kNodeRoot)) ? kNameKindFolder : kNameKindBase;
  const std::string discPath = parentPath + "\\" + LegaliseName(node->GetName(0), kNameModeNone, nameKind);
  if (flags & (kNodeFolder | kNodeRoot)) {
    if (!(flags & kNodeImported)) {
      if ((flags & kNodeWritten) && !HasUnwrittenFile(node)) return DiscFillResult::kDone;
      node->SetFlags(flags | kNodeWritten);
      if (sink) sink->AddFolder(discPath, node);
      ++fill.folders;
    }
    for (unsigned i = 0; i < node->GetChildCount(); ++i) {
      const DiscFillResult result = FillNode(node->GetChild(i), discPath, fill, sink);
      if (result != DiscFillResult::kDone) return result;
    }
    return DiscFillResult::kDone;
  }
  if (flags & (kNodeImported | kNodeWritten)) return DiscFillResult::kDone;
  if (fill.capacityLogic) {
    FileStatus status;
    if (fill.readSource) {
      // A file node whose source became a folder (a link kept from an older
      // project) could not be written as a file either.
      if (!QueryFileStatus(node->GetSourcePath(), &status) || status.IsFolder()) {
        fill.failedNode = node;
        return DiscFillResult::kFileStatus;
      }
    } else {
      node->GetFileRecord(&status);
    }
    const double sizeKB = 2.0 * static_cast<double>((status.size + 2047) / 2048);
    ++fill.files;
    const double remaining = fill.RemainingKB();
    if (sizeKB > remaining) {
      if (!fill.placeTooLarge) {
        fill.failedNode = node;
        return DiscFillResult::kTooLarge;
      }
      fill.tooLarge = 1;
    } else if (fill.usedKB + sizeKB > remaining) {
      // Waits for the next disc; a file exactly filling the space is written.
      return DiscFillResult::kDone;
    }
    fill.usedKB += sizeKB;
  }
  if (sink) sink->AddFile(discPath, node);
  node->SetFlags(node->GetFlags() | kNodeWritten);
  ++fill.placed;
  return DiscFillResult::kDone;
}

}  // namespace

DiscFillResult FillDisc(CBurnNode* root, DiscFill& fill, IDiscFillSink* sink) {
  if (!root) return DiscFillResult::kDone;
  for (unsigned i = 0; i < root->GetChildCount(); ++i) {
    const DiscFillResult result = FillNode(root->GetChild(i), "", fill, sink);
    if (result != DiscFillResult::kDone) return result;
    if (fill.capacityLogic && fill.usedKB >= fill.RemainingKB()) break;
  }
  return DiscFillResult::kDone;
}
