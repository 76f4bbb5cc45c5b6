#include "app/frame/tests/program_dvdoutput_probe.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QMessageBox>
#include <QWidget>
#include <cstdio>
#include <string>
#include <utility>

#include "platform/ui/dialogs/standard_dialogs.h"
#include "platform/ui/window/window_qt.h"
#include "resources/strings/string_table.h"
#include "skin/pages/progress_window.h"
#include "storyboard/dvd/dvd_output_wnd.h"
#include "storyboard/dvd/tests/dvd_output_page_check.h"
#include "testing/ui/modal_driver.h"
#include "testing/ui/real_mouse.h"

namespace {

bool g_dvdOutputEnabled = false;

// Keeps the driver's answerer of every box (which presses the default
// button) off the boxes this probe answers with the mouse: a box shown
// while the filter lives is marked answered as it shows.
class CBoxAnsweredHere : public QObject {
 public:
  CBoxAnsweredHere() { qApp->installEventFilter(this); }
  ~CBoxAnsweredHere() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Widgets' events only: a message posted from another thread is read
    // by its dispatcher first.
    if (!IsWidgetObject(watched)) return false;
    if (event->type() == QEvent::Show) {
      if (auto* box = qobject_cast<QMessageBox*>(watched)) box->setProperty("answered", true);
    }
    return false;
  }
};

}  // namespace

void EnableDvdOutputProbe() { g_dvdOutputEnabled = true; }

bool ProbeDvdOutputPage(CDVDOutputWnd& page) {
  if (!g_dvdOutputEnabled) return true;
  QWidget* widget = page.GetWidget();
  if (widget == nullptr || !widget->isVisible()) {
    std::printf("dvd output page not shown\n");
    return false;
  }
  const QImage grab = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const SDvdOutputPageShown shown = ReadDvdOutputPage(page, grab);
  std::string missing;
  for (const std::string& name : shown.missing) missing += " " + name;
  std::printf("dvd output page size %d x %d labels %d of %d captions %d of %d preview chapters %d pages %d missing%s\n",
              grab.width(), grab.height(), shown.labels, SDvdOutputPageShown::kLabels, shown.captions,
              SDvdOutputPageShown::kCaptions, page.GetPreviewChapterCount(), page.GetPreviewPageCount(),
              missing.empty() ? " none" : missing.c_str());
  return shown.missing.empty();
}

MessageBoxHandler DvdOutputEndBoxByClick(MessageBoxHandler next) {
  if (!g_dvdOutputEnabled) return next;
  return [next = std::move(next)](HWND owner, const std::string& text, const std::string& caption, UINT type) {
    if (text != LoadResString(CDVDOutputWnd::kBurnCompleteText) &&
        text != LoadResString(CDVDOutputWnd::kBurnFailedText)) {
      return next ? next(owner, text, caption, type) : IDOK;
    }
    bool progressGone = false;
    bool closedByClick = false;
    ModalDriver<QMessageBox> driver([&](QMessageBox& box) {
      progressGone = !CProgressWindow::Exists();
      for (QAbstractButton* button : box.buttons()) {
        if (box.standardButton(button) == QMessageBox::Ok) ClickWidgetCentre(*button);
      }
      closedByClick = !box.isVisible();
      // A click that did not reach the box leaves it: it goes, and the line says so.
      if (!closedByClick) box.reject();
    });
    int answer = 0;
    {
      const CBoxAnsweredHere answeredHere;
      answer = ShowStandardMessageBox(owner, text, caption, type);
    }
    std::printf("dvd output end box %s progress gone %d closed by click %d\n", text.c_str(), progressGone ? 1 : 0,
                closedByClick && driver.Acted() ? 1 : 0);
    if (next) next(owner, text, caption, type);
    return answer;
  };
}
