/*
 * Translates between a LOGFONT and the simpler FontChoice, and runs Qt's font dialog between the
 * two. ChooseFont first refuses a request without a LOGFONT, then lets an installed handler
 * answer, and otherwise runs the dialog through RunOnUiThread. The dialog path writes the LOGFONT
 * only after the user accepts, so a cancel leaves it as it was.
 */
#include "platform/ui/dialogs/font_dialog.h"

#include <QFont>
#include <QFontDialog>
#include <QPointer>
#include <algorithm>
#include <cstring>

#include "platform/ui/dialogs/ui_thread_call.h"

using dialogs_private::OwnerWidget;
using dialogs_private::RunOnUiThread;

// A face that fills the whole array loses its last byte to the terminator. Heights lose their
// sign: -16 and 16 both give 16 pixels.
FontChoice FontChoiceOf(const LOGFONT& font) {
  FontChoice choice;
  std::memcpy(choice.face, font.lfFaceName, sizeof choice.face);
  choice.face[LF_FACESIZE - 1] = 0;
  choice.pixels = font.lfHeight == 0 ? 11 : (font.lfHeight < 0 ? -font.lfHeight : font.lfHeight);
  choice.bold = font.lfWeight >= 600;
  choice.italic = font.lfItalic != 0;
  choice.underline = font.lfUnderline != 0;
  choice.strikeOut = font.lfStrikeOut != 0;
  return choice;
}

// The face is cleared first so that no tail of a longer old name stays behind. A round trip
// normalises: height 16 and weight 650 come back as -16 and 700.
void ApplyFontChoice(const FontChoice& choice, LOGFONT& font) {
  std::memset(font.lfFaceName, 0, sizeof font.lfFaceName);
  std::memcpy(font.lfFaceName, choice.face, strnlen(choice.face, LF_FACESIZE - 1));
  font.lfHeight = -choice.pixels;
  font.lfWeight = choice.bold ? FW_BOLD : FW_NORMAL;
  font.lfItalic = choice.italic ? 1 : 0;
  font.lfUnderline = choice.underline ? 1 : 0;
  font.lfStrikeOut = choice.strikeOut ? 1 : 0;
}

namespace {

BOOL RunFontDialog(CHOOSEFONT& choose) {
  const CFocusKeeper focus;
  dialogs_private::CancelMouseCaptureForModal();
  QFont initial;
  if ((choose.Flags & CF_INITTOLOGFONTSTRUCT) != 0) {
    const FontChoice in = FontChoiceOf(*choose.lpLogFont);
    initial.setFamily(QString::fromUtf8(in.face));
    initial.setPixelSize(in.pixels);
    initial.setBold(in.bold);
    initial.setItalic(in.italic);
    initial.setUnderline(in.underline);
    initial.setStrikeOut(in.strikeOut);
  }
  QPointer<QFontDialog> dialog = new QFontDialog(initial, OwnerWidget(choose.hwndOwner));
  dialog->setOption(QFontDialog::DontUseNativeDialog, true);
  const int code = dialog->exec();
  if (!dialog) return FALSE;  // destroyed with its owner
  const bool accepted = code == QDialog::Accepted;
  if (accepted) {
    // A font sized in points reports a pixel size of -1 and is converted: 12 points give 12 * 96 /
    // 72 + 0.5 = 16.5, cut to 16 pixels.
    const QFont chosen = dialog->selectedFont();
    FontChoice out;
    const QByteArray family = chosen.family().toUtf8();
    // The face starts as zeros, so copying at most LF_FACESIZE - 1 bytes leaves it terminated.
    std::memcpy(out.face, family.constData(), std::min<std::size_t>(static_cast<std::size_t>(family.size()), LF_FACESIZE - 1));
    // The dialog sizes in points; the screen has 96 pixels an inch.
    out.pixels = chosen.pixelSize() > 0 ? chosen.pixelSize()
                                        : static_cast<int>(chosen.pointSizeF() * 96.0 / 72.0 + 0.5);
    out.bold = chosen.weight() >= QFont::DemiBold;
    out.italic = chosen.italic();
    out.underline = chosen.underline();
    out.strikeOut = chosen.strikeOut();
    ApplyFontChoice(out, *choose.lpLogFont);
  }
  delete dialog.data();
  return accepted ? TRUE : FALSE;
}

ChooseFontHandler& FontHandler() {
  static ChooseFontHandler handler;
  return handler;
}

}  // namespace

ChooseFontHandler SetChooseFontHandler(ChooseFontHandler handler) {
  ChooseFontHandler previous = std::move(FontHandler());
  FontHandler() = std::move(handler);
  return previous;
}

BOOL ChooseFont(CHOOSEFONT* choose) {
  if (choose == nullptr || choose->lpLogFont == nullptr) return FALSE;
  // The handler runs on the calling thread.
  if (FontHandler()) return FontHandler()(*choose);
  return RunOnUiThread([&] { return RunFontDialog(*choose); }, FALSE);
}
