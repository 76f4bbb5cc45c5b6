/*
 * Walks the running program with one photo from the Photo module to the picture page, into the
 * editor, through a save and back out. Steps act by sending the messages a click or a key would
 * send, then let the event loop settle before looking at the window that should have opened, so
 * their order matters. A missing window or library entry ends the walk with a failure, while a
 * wrong size, colour or Exif value is printed and left to the reader of the output. The media id
 * found at the start ties the looks together.
 */
#include "app/frame/tests/program_pictures_probe.h"

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/frame/library_right_pane.h"
#include "app/frame/main_frame.h"
#include "app/frame/module_container.h"
#include "app/frame/tests/driver_settle.h"
#include "app/frame/tests/program_probe_report.h"
#include "app/main_app.h"
#include "browser/pane/media_pane.h"
#include "browser/thumbs/thumbnail_view.h"
#include "imaging/model/base_image.h"
#include "library/media_library.h"
#include "library/tests/exif_jpeg_maker.h"
#include "platform/ui/window/window_qt.h"
#include "viewers/editor/fix_setting_dialog.h"
#include "viewers/editor/image_edit_view.h"
#include "viewers/editor/image_edit_wnd.h"
#include "viewers/editor/save_paths.h"
#include "viewers/editor/tool_panels.h"
#include "viewers/picture/picture_view_wnd.h"
#include "viewers/picture/preview_picture_wnd.h"

namespace {

// The editor's Effects tool and its Negative button.
constexpr UINT kEffectsTool = 1207;
// Handed to GetPanel to fetch the panel, not sent as a command like its two neighbours.
constexpr int kEffectsPanel = 4;
constexpr UINT kNegative = 1273;

// Null when the container is missing or its right pane is not of the expected type, so a caller
// needs one test.
CMediaPane* PhotoPane(CMainFrame& frame) {
  CModuleContainer* container = frame.GetModuleContainer();
  auto* right = container ? dynamic_cast<CLibraryRightPane*>(container->GetPane(ModulePaneId::kLibraryRight)) : nullptr;
  return right ? right->GetMediaPane() : nullptr;
}

// The stored quadrant (the index in kQuadrantColours) seen at the centre of
// each quarter of the area, top-left, top-right, bottom-left, bottom-right;
// -1 where no quadrant's colour is near.
std::array<int, 4> SeenQuadrants(const QImage& shown, const RECT& area) {
  std::array<int, 4> seen{-1, -1, -1, -1};
  const int w = area.right - area.left;
  const int h = area.bottom - area.top;
  for (int q = 0; q < 4; ++q) {
    // The remainder of q picks the column and q < 2 the row: in an 800 x 600 area at 0,0 the
    // sample for q = 1 is at 600,150. Quarter centres stay clear of the borders, where scaling
    // mixes colours.
    const QColor at =
        shown.pixelColor(area.left + (q % 2 == 0 ? w / 4 : w * 3 / 4), area.top + (q < 2 ? h / 4 : h * 3 / 4));
    for (int c = 0; c < 4; ++c) {
      const auto& colour = corvala::testing::kQuadrantColours[c];
      // The slack of 32 per channel absorbs JPEG and scaling losses: a stored 200 accepts 168 to
      // 232.
      if (std::abs(at.red() - colour.r) <= 32 && std::abs(at.green() - colour.g) <= 32 &&
          std::abs(at.blue() - colour.b) <= 32) {
        seen[q] = c;
      }
    }
  }
  return seen;
}

std::string Quadrants(const std::array<int, 4>& seen) {
  return std::to_string(seen[0]) + " " + std::to_string(seen[1]) + " " + std::to_string(seen[2]) + " " +
         std::to_string(seen[3]);
}

}  // namespace

bool ProbeTurnedPicture(CMainApp& app, CMainFrame& frame, const std::string& path) {
  CMediaLibrary* library = app.GetMediaLibrary();
  if (library == nullptr) return Failed("no library for the turned photo");
  frame.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ID_MODULE_PHOTO), BN_CLICKED), 0);
  Settle(50);
  // The photo, or after a first round the edited copy that took its entry.
  std::string shown = path;
  std::int32_t media = library->FindMedia(shown);
  if (media < 0) {
    shown = FixedNameFor(path);
    media = library->FindMedia(shown);
  }
  CMediaPane* pane = PhotoPane(frame);
  if (media < 0 || pane == nullptr) return Failed("the turned photo is not in the Photo module");
  pane->SelectMedia(media, true);
  Settle(50);
  CThumbnailView* view = pane->GetThumbnailView();
  if (view == nullptr) return Failed("no thumbnail view for the turned photo");
  view->SetFocus();
  view->SendMessage(WM_CHAR, 13, 0);  // Enter
  auto* page = dynamic_cast<CPreviewPictureWnd*>(CWindow::FromHandle(frame.GetSinglePage()));
  SettleUntil([&] {
    // Fetched again on every poll because the frame's page can change while events run; the id
    // test keeps a page with another picture from ending the wait.
    page = dynamic_cast<CPreviewPictureWnd*>(CWindow::FromHandle(frame.GetSinglePage()));
    return page != nullptr && page->GetView()->HasPicture() && page->GetView()->GetMediaId() == media;
  });
  if (page == nullptr || !page->GetView()->HasPicture()) return Failed("no picture page for the turned photo");
  Settle(100);
  CPictureViewWnd& picture = *page->GetView();
  const RECT area = picture.GetDisplayRect();
  const QImage grabbed = picture.GetWidget()->grab().toImage();
  // On a first round an upright page prints quadrants 2 0 3 1, the stored picture turned a quarter
  // clockwise; an unturned one would print 0 1 2 3.
  std::printf("pictures page %s size %dx%d quadrants %s\n", std::filesystem::path(shown).filename().c_str(),
              picture.GetPictureWidth(), picture.GetPictureHeight(), Quadrants(SeenQuadrants(grabbed, area)).c_str());

  // Edit: the canvas shows it upright too; the negative saved under the
  // "_fixed" name.
  page->SendMessage(WM_COMMAND, MAKEWPARAM(kPreviewEdit, BN_CLICKED), 0);
  Settle(100);
  auto* editor = dynamic_cast<CImageEditWnd*>(CWindow::FromHandle(frame.GetSinglePage()));
  CBaseImage* working = editor != nullptr ? editor->GetCanvas()->GetWorkingImage() : nullptr;
  if (working == nullptr) return Failed("no editor for the turned photo");
  std::printf("pictures editor size %dx%d\n", working->GetWidth(), working->GetHeight());
  editor->SendMessage(WM_COMMAND, MAKEWPARAM(kEffectsTool, BN_CLICKED), 0);
  CWindow* effects = editor->GetPanel(kEffectsPanel);
  if (effects == nullptr) return Failed("no effects panel in the editor");
  effects->SendMessage(WM_COMMAND, MAKEWPARAM(kNegative, BN_CLICKED), 0);
  effects->SendMessage(WM_COMMAND, MAKEWPARAM(kEffectApply, BN_CLICKED), 0);
  Settle(50);
  bool answered = false;
  // Armed before Save is sent, because a modal dialog keeps that call from returning and only a
  // timer can answer it from inside. The 200 ms settle after Save outlasts the timer, so the
  // captured local is still alive when it fires.
  QTimer::singleShot(100, [&answered] {
    if (auto* dialog = dynamic_cast<CFixSettingDialog*>(WindowFromWidget(QApplication::activeModalWidget()))) {
      // Records whether the suffix choice was already set; OK is pressed either way.
      answered = dialog->GetChoiceButton(kFixSuffix)->GetCheck() != FALSE;
      dialog->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    } else if (QWidget* modal = QApplication::activeModalWidget()) {
      // Another modal window is closed so that the walk does not hang in it.
      modal->close();
    }
  });
  editor->SendMessage(WM_COMMAND, MAKEWPARAM(kEditSave, BN_CLICKED), 0);
  Settle(200);
  const std::string fixed = FixedNameFor(shown);
  const corvala::testing::CExifFields exif = corvala::testing::ReadExifFields(fixed);
  // On a later round the file exists beforehand, so "saved" also asks that the dialog was
  // answered. "entry" is 1 when the copy has the photo's own media id.
  std::printf("pictures saved %d entry %d exif %d date %s camera %s/%s orientation %d size %dx%d\n",
              answered && std::filesystem::exists(fixed) ? 1 : 0, library->FindMedia(fixed) == media ? 1 : 0,
              exif.found ? 1 : 0, exif.dateTaken.c_str(), exif.make.c_str(), exif.model.c_str(), exif.orientation,
              exif.pixelWidth, exif.pixelHeight);
  editor->SendMessage(WM_COMMAND, MAKEWPARAM(kEditBack, BN_CLICKED), 0);
  Settle(100);
  std::printf("pictures closed %d\n", frame.GetSinglePage() == nullptr ? 1 : 0);
  return true;
}
