/*
 * Keeps the one maker that creates slide-show windows for its callers.
 */
#include "viewers/picture/slide_show_window.h"

#include <utility>

namespace {

// A local static, so it is constructed on first use, whichever source file asks first.
SlideShowWindowMaker& Maker() {
  static SlideShowWindowMaker maker;
  return maker;
}

}  // namespace

SlideShowWindowMaker SetSlideShowWindowMaker(SlideShowWindowMaker maker) {
  SlideShowWindowMaker previous = std::move(Maker());
  Maker() = std::move(maker);
  return previous;
}

std::unique_ptr<ISlideShowWindow> MakeSlideShowWindow() {
  if (!Maker()) return nullptr;
  return Maker()();
}
