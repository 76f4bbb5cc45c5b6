#pragma once
// CBackupNameEdit: the backup name's edit of the Export dialog, a skinned
// edit that refuses typed characters the file-name check rejects and tells
// its owner about every change through a callback: 1 focus lost, 2 a
// character typed, 3 a key pressed.
//
// UI thread only.

#include <functional>

#include "skin/controls/graph_edit.h"

inline constexpr int kBackupNameFocusLost = 1;
inline constexpr int kBackupNameCharTyped = 2;
inline constexpr int kBackupNameKeyPressed = 3;

class CBackupNameEdit : public CGraphEdit {
 public:
  using ChangeCallback = std::function<void(CBackupNameEdit& edit, int reason)>;

  CBackupNameEdit();
  ~CBackupNameEdit() override;

  void SetChangeCallback(ChangeCallback callback) { m_callback = std::move(callback); }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  ChangeCallback m_callback;
};
