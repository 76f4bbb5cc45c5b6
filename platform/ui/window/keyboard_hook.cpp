#include "platform/ui/window/keyboard_hook.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "platform/ui/window/virtual_keys.h"
#include "platform/ui/window/window_qt.h"

namespace {

struct Hook {
  int id = 0;
  KeyboardHook function;
};

class HookFilter : public QObject {
 public:
  std::vector<Hook> hooks;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Keys reach widgets and the windows they sit in; the events other
    // threads post to the message dispatcher are the dispatcher's to read
    // first.
    if (!IsWidgetObject(watched) && !IsWindowObject(watched)) return false;
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    KeyboardHookEvent hookEvent;
    hookEvent.vk = VirtualKeyFromQtKey(key->key(), key->modifiers());
    if (!hookEvent.vk) return false;
    hookEvent.down = event->type() == QEvent::KeyPress;
    hookEvent.autoRepeat = key->isAutoRepeat();
    hookEvent.altHeld = (key->modifiers() & Qt::AltModifier) != 0;
    // Later hooks first; a copy, since a hook may remove hooks.
    const std::vector<Hook> order(hooks.rbegin(), hooks.rend());
    for (const Hook& hook : order) {
      if (hook.function && hook.function(hookEvent)) return true;
    }
    return false;
  }
};

HookFilter* g_filter = nullptr;
int g_nextId = 1;

}  // namespace

int InstallKeyboardHook(KeyboardHook hook) {
  if (!qApp) return 0;
  if (!g_filter) {
    g_filter = new HookFilter;  // owned by the application from here on
    g_filter->setParent(qApp);
    qApp->installEventFilter(g_filter);
  }
  const int id = g_nextId++;
  g_filter->hooks.push_back(Hook{id, std::move(hook)});
  return id;
}

void RemoveKeyboardHook(int id) {
  if (!g_filter) return;
  auto& hooks = g_filter->hooks;
  hooks.erase(std::remove_if(hooks.begin(), hooks.end(), [id](const Hook& h) { return h.id == id; }), hooks.end());
}

bool IsLastActivePopup(const CWindow& window) {
  QWidget* widget = window.GetWidget();
  if (!widget) return false;
  QWidget* top = widget->window();
  QWidget* modal = QApplication::activeModalWidget();
  if (modal && modal != top) return false;
  QWidget* active = QApplication::activeWindow();
  return active == nullptr || active == top;
}
