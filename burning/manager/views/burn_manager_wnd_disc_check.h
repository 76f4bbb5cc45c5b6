#pragma once
// The burn manager window's disc check: whether the disc in the current
// recorder ends in a session the project can continue (an incomplete disc
// whose last session is one data track), and, when it does, whether the
// user wants to add to it ("Yes" imports the session through the
// disc-loading dialog; a read that fails is reported).
//
// UI thread only.

class CBurnManager;
class CWindow;

struct DiscSessionTest {
  bool importable = false;
  int trackCount = 0;
  int lastMode = 0;  // 1 or 2
};

// The test alone, on the disc record the device manager holds; sets the
// project's mode-2 flag from the last track when the session is
// importable.
DiscSessionTest TestImportableSession(CBurnManager& manager);

// Re-reads the current recorder's disc (with the wait cursor), tests it
// and asks: 1 when the session was imported into the project, else 0.
// `hasSession` (may be null) receives whether the disc held an importable
// session the user wanted.
int CheckDiscForImport(CBurnManager& manager, CWindow* owner, int* hasSession = nullptr);
