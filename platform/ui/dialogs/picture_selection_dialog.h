#pragma once
// The common picture selection of picture devices: the device's pictures
// as tiles (a thumbnail over the name), every one chosen at first. A click
// on a tile adds it to the choice or takes it out; "Select All" and
// "Clear All" change them all; "Get Pictures" accepts and is enabled only
// while at least one picture is chosen; Cancel (and Escape, and the close
// box) gives nothing. A line under the tiles counts the chosen pictures.
//
// May be called from any thread, as the standard dialogs: on the UI thread
// the dialog shows at once; from another thread the call is handed to the
// UI thread and blocks until the dialog is answered (a call from a thread
// the UI thread waits for deadlocks). Without a QApplication nothing shows
// and the answer is a cancel.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/types.h"

struct PictureChoice {
  std::string name;                     // shown under the tile
  std::vector<std::uint8_t> thumbnail;  // an encoded picture (JPEG, PNG, BMP, GIF ...); empty or unreadable: a blank tile
};

struct PictureSelectionOptions {
  HWND owner = nullptr;  // a live window, else none
  std::string title;     // empty: "Get Pictures"
  std::vector<PictureChoice> pictures;
};

// The object name of the dialog and of its parts, for tests that answer it.
inline constexpr char kPictureSelectionDialogName[] = "PictureSelectionDialog";
inline constexpr char kPictureSelectionListName[] = "pictures";
inline constexpr char kPictureSelectionOkName[] = "getPictures";
inline constexpr char kPictureSelectionCountName[] = "chosenCount";

// True with the indexes of the chosen pictures in list order when the user
// accepted; false, with `chosen` emptied, when the dialog was cancelled,
// had no pictures to offer or could not be shown.
bool ShowPictureSelectionDialog(const PictureSelectionOptions& options, std::vector<std::size_t>& chosen);
