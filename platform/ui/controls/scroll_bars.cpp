/*
 * Gives a window scroll bars made of Qt ones, with the owner's numbers kept apart from the
 * widgets. SetScrollInfo stores and clamps the values, then Apply copies them to the bar, which is
 * made at that point if the window has a widget. User actions go the other way: Qt signals become
 * scroll messages to the window, whose handler is expected to call SetScrollInfo, and the bar then
 * takes the stored position.
 */
#include "platform/ui/controls/scroll_bars.h"

#include <QAbstractSlider>
#include <QPointer>
#include <QScrollBar>
#include <QWidget>
#include <algorithm>

#include "platform/ui/window/window.h"

// Both arrays are indexed by kScrollBarHorz (0) and kScrollBarVert (1). The widget owns the bars
// and may delete them first; the QPointers then turn null and Bar makes new ones when next asked.
struct CWindowScrollBars::Impl {
  CWindow& window;
  SCROLLINFO info[2];
  QPointer<QScrollBar> bars[2];
  // True while the window handles a message from actionTriggered. Apply then leaves the bar's
  // value alone if the slider already stands at the stored position.
  bool inAction = false;

  explicit Impl(CWindow& owner) : window(owner) {}

  // The highest position the top of a page can take: a range of 0..99 with a page of 10 ends at
  // 90, which shows 90..99. A page larger than the range gives nMin.
  static int MaxPosition(const SCROLLINFO& s) {
    return std::max(s.nMin, s.nMax - static_cast<int>(s.nPage) + 1);
  }

  QScrollBar* Bar(int bar) {
    if (bars[bar]) return bars[bar];
    QWidget* widget = window.GetWidget();
    if (widget == nullptr) return nullptr;
    auto* made = new QScrollBar(bar == kScrollBarVert ? Qt::Vertical : Qt::Horizontal, widget);  // owned by widget
    made->hide();
    bars[bar] = made;
    const UINT message = bar == kScrollBarVert ? WM_VSCROLL : WM_HSCROLL;
    QObject::connect(made, &QAbstractSlider::actionTriggered, made, [this, bar, message, made](int action) {
      WORD code = kScrollEndScroll;
      switch (action) {
        case QAbstractSlider::SliderSingleStepAdd: code = kScrollLineDown; break;
        case QAbstractSlider::SliderSingleStepSub: code = kScrollLineUp; break;
        case QAbstractSlider::SliderPageStepAdd: code = kScrollPageDown; break;
        case QAbstractSlider::SliderPageStepSub: code = kScrollPageUp; break;
        case QAbstractSlider::SliderToMinimum: code = kScrollTop; break;
        case QAbstractSlider::SliderToMaximum: code = kScrollBottom; break;
        case QAbstractSlider::SliderMove: code = kScrollThumbTrack; break;
        default: return;
      }
      // Qt has already moved the slider here but not yet its value, so this is the proposed
      // position. It is stored before the message goes out because the message carries only its
      // low 16 bits; the full number is read with SIF_TRACKPOS.
      info[bar].nTrackPos = made->sliderPosition();
      inAction = true;
      window.SendMessage(message, MAKEWPARAM(code, static_cast<WORD>(info[bar].nTrackPos)), 0);
      // A drag sends no end here, since more moves may follow; the sliderReleased handler below
      // ends it.
      if (code != kScrollThumbTrack) window.SendMessage(message, MAKEWPARAM(kScrollEndScroll, 0), 0);
      inAction = false;
      // The handler's position wins over the slider's own step.
      if (bars[bar]) bars[bar]->setSliderPosition(info[bar].nPos);
    });
    QObject::connect(made, &QAbstractSlider::sliderReleased, made, [this, bar, message]() {
      window.SendMessage(message, MAKEWPARAM(kScrollThumbPosition, static_cast<WORD>(info[bar].nTrackPos)), 0);
      window.SendMessage(message, MAKEWPARAM(kScrollEndScroll, 0), 0);
    });
    Place(bar);
    return made;
  }

  void Place(int bar) {
    QScrollBar* b = bars[bar];
    QWidget* widget = window.GetWidget();
    if (b == nullptr || widget == nullptr) return;
    const int thick = b->sizeHint().width();
    const int thickH = b->sizeHint().height();
    if (bar == kScrollBarVert) {
      b->setGeometry(widget->width() - thick, 0, thick, widget->height());
    } else {
      b->setGeometry(0, widget->height() - thickH, widget->width(), thickH);
    }
  }

  void Apply(int bar) {
    QScrollBar* b = Bar(bar);
    if (b == nullptr) return;
    const SCROLLINFO& s = info[bar];
    // Values set by the owner must not come back as signals from the bar.
    const QSignalBlocker block(b);
    b->setRange(s.nMin, MaxPosition(s));
    b->setPageStep(static_cast<int>(std::max<UINT>(s.nPage, 1)));
    b->setSingleStep(1);
    if (!inAction || b->sliderPosition() != s.nPos) b->setValue(s.nPos);
    // A range of 0..99 has 100 steps, so the bar shows with a page of 99 and hides with one of
    // 100. A page of 0 hides it too.
    const bool show = s.nMax - s.nMin + 1 > static_cast<int>(s.nPage) && s.nPage > 0;
    b->setVisible(show);
    if (show) b->raise();
  }
};

CWindowScrollBars::CWindowScrollBars(CWindow& window) : m_impl(std::make_unique<Impl>(window)) {}

// The bars belong to the widget and can outlive this object. Their handlers hold a pointer to
// Impl, so they are cut off here.
CWindowScrollBars::~CWindowScrollBars() {
  for (QPointer<QScrollBar>& bar : m_impl->bars) {
    if (bar) bar->disconnect();
  }
}

int CWindowScrollBars::SetScrollInfo(int bar, const SCROLLINFO& info, BOOL /*redraw*/) {
  if (bar != kScrollBarHorz && bar != kScrollBarVert) return 0;
  SCROLLINFO& s = m_impl->info[bar];
  if ((info.fMask & SIF_RANGE) != 0) {
    s.nMin = info.nMin;
    s.nMax = info.nMax;
  }
  if ((info.fMask & SIF_PAGE) != 0) s.nPage = info.nPage;
  if ((info.fMask & SIF_POS) != 0) s.nPos = info.nPos;
  // Clamps after the range and page are stored, so a change of these alone can move the position:
  // with 0..99 at 90, raising the page from 10 to 40 pulls it down to 60.
  s.nPos = std::max(s.nMin, std::min(s.nPos, Impl::MaxPosition(s)));
  m_impl->Apply(bar);
  return s.nPos;
}

BOOL CWindowScrollBars::GetScrollInfo(int bar, SCROLLINFO* info) const {
  if ((bar != kScrollBarHorz && bar != kScrollBarVert) || info == nullptr) return FALSE;
  const SCROLLINFO& s = m_impl->info[bar];
  if ((info->fMask & SIF_RANGE) != 0) {
    info->nMin = s.nMin;
    info->nMax = s.nMax;
  }
  if ((info->fMask & SIF_PAGE) != 0) info->nPage = s.nPage;
  if ((info->fMask & SIF_POS) != 0) info->nPos = s.nPos;
  if ((info->fMask & SIF_TRACKPOS) != 0) info->nTrackPos = s.nTrackPos;
  return TRUE;
}

void CWindowScrollBars::SetTrackPos(int bar, int position) {
  if (bar == kScrollBarHorz || bar == kScrollBarVert) m_impl->info[bar].nTrackPos = position;
}

void CWindowScrollBars::Relayout() {
  m_impl->Place(kScrollBarHorz);
  m_impl->Place(kScrollBarVert);
}

bool CWindowScrollBars::IsShown(int bar) const {
  if (bar != kScrollBarHorz && bar != kScrollBarVert) return false;
  // Asks isHidden and not isVisible, so the answer does not depend on whether the window itself is
  // on screen.
  return m_impl->bars[bar] && !m_impl->bars[bar]->isHidden();
}

int CWindowScrollBars::GetThickness() const {
  QWidget* widget = m_impl->window.GetWidget();
  // Measures a temporary bar, so the thickness is known before either real bar has been made.
  return widget != nullptr ? QScrollBar(Qt::Vertical).sizeHint().width() : 0;
}
