#pragma once
// What a snapshot asks before it is taken: the folder and the size. The
// application installs the asker: it reads the snapshot settings and, when
// they say so, shows the snapshot dialog (Cancel answers false). Without an
// asker no snapshot is taken.
//
// UI thread only.

#include <functional>
#include <string>

class CWindow;

struct CSnapshotRequest {
  std::string folder;
  bool keepSize = true;
  int width = 0;
  int height = 0;
};

// (the window asking, the request to fill) -> false: no snapshot.
using SnapshotAsker = std::function<bool(CWindow* parent, CSnapshotRequest* request)>;

// Installs the program's asker (an empty one removes it); returns the one
// before.
SnapshotAsker SetSnapshotAsker(SnapshotAsker asker);
// False when there is no asker or it declined.
bool AskForSnapshot(CWindow* parent, CSnapshotRequest* request);
