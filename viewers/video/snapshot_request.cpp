/*
 * Holds the program's single snapshot asker and passes requests to it.
 */
#include "viewers/video/snapshot_request.h"

#include <utility>

namespace {

SnapshotAsker& InstalledSnapshotAsker() {
  static SnapshotAsker asker;
  return asker;
}

}  // namespace

SnapshotAsker SetSnapshotAsker(SnapshotAsker asker) {
  // Moving leaves the stored function in an unspecified state, so the new asker is assigned at
  // once.
  SnapshotAsker before = std::move(InstalledSnapshotAsker());
  InstalledSnapshotAsker() = std::move(asker);
  return before;
}

bool AskForSnapshot(CWindow* parent, CSnapshotRequest* request) {
  const SnapshotAsker& asker = InstalledSnapshotAsker();
  return asker && request != nullptr && asker(parent, request);
}
