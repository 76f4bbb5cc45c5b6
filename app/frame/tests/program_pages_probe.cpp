/*
 * Walks the frame through its modules and the capture device pages at two window sizes, and judges
 * each view from a grab of the screen together with the widget tree. RunPagesProbe sets the size
 * and calls WalkModules, which switches module by module and hands each view to JudgeView; after
 * the Capture module it goes on into WalkDevicePages. JudgeView waits for the picture to stand
 * still, saves it, looks for unpainted areas and adds what CheckControls found. Rectangles are
 * kept in global coordinates throughout, so that widgets of different parents and the pixels of
 * the grab can be compared directly.
 */
#include "app/frame/tests/program_pages_probe.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QRegion>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/frame/capture_module_panes.h"
#include "app/frame/frame_geometry.h"
#include "app/frame/frame_host.h"
#include "app/frame/main_frame.h"
#include "app/frame/module_container.h"
#include "app/frame/tests/driver_settle.h"
#include "app/main_app.h"
#include "capture/devices/device_center.h"
#include "capture/devices/device_left_pane.h"
#include "capture/devices/device_tree.h"
#include "capture/video/capture_video_wnd.h"
#include "platform/ui/window/window_qt.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/graph_element.h"
#include "skin/pages/graph_layout.h"
#include "skin/pages/graph_wnd.h"
#include "testing/ui/unpainted.h"

namespace {

// Where the grabs are saved; empty means the walk was not asked for, which is what PagesProbeAsked
// reports.
std::string g_pagesFolder;

// Global position with the widget's own size, whatever its parent, so that any two results can be
// intersected.
QRect ScreenRect(const QWidget* widget) { return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()); }

// What of the widget can be seen: its rectangle cut by every ancestor's.
QRect VisiblePart(const QWidget* widget) {
  // A child 40 wide placed at 80 in a parent 100 wide keeps 20 of its width; one wholly outside
  // comes out empty.
  QRect visible = ScreenRect(widget);
  for (const QWidget* up = widget->parentWidget(); up != nullptr; up = up->parentWidget()) {
    visible = visible.intersected(ScreenRect(up));
  }
  return visible;
}

// Video pictures (the capture previews, and the windows of their own over
// a page such as the DVD picture's) may show black; they are not judged
// here.
QRegion VideoPictures(QWidget* root) {
  QRegion region;
  for (QWidget* widget : root->findChildren<QWidget*>()) {
    if (!widget->isVisible()) continue;
    // Windows of their own count as a whole, whatever they show, and so do the capture previews
    // inside a page.
    if (widget->isWindow() || dynamic_cast<CCaptureVideoWnd*>(WindowFromWidget(widget)) != nullptr) {
      region += ScreenRect(widget);
    }
  }
  return region;
}

// `buttons` includes the hidden ones. `cut` and `covered` hold names as NameOf builds them, in the
// order found.
struct ControlCheck {
  int buttons = 0;
  int hidden = 0;
  std::vector<std::string> cut;
  std::vector<std::string> covered;
};

// Gives "section/element", or "section/class" with the Qt class name when the control is no
// skinned element or its element has no name.
std::string NameOf(const CGraphWnd& page, const QWidget* control) {
  std::string name = page.GetLayout().GetSectionName() + "/";
  const char* type = control->metaObject()->className();
  if (const auto* element = dynamic_cast<const CGraphElement*>(WindowFromWidget(control))) {
    name += element->GetName().empty() ? std::string(type) : element->GetName();
  } else {
    name += type;
  }
  return name;
}

// The controls of every shown skinned page below `root`: each visible child
// of a page lies inside what can be seen of the page; each visible skinned
// button or bar is not lain over by a control stacked above it.
ControlCheck CheckControls(QWidget* root) {
  ControlCheck check;
  for (QWidget* widget : root->findChildren<QWidget*>()) {
    auto* page = dynamic_cast<CGraphWnd*>(WindowFromWidget(widget));
    if (page == nullptr || !widget->isVisible()) continue;
    const QRect pageVisible = VisiblePart(widget);
    // The skinned controls the page's section names.
    std::vector<QWidget*> skinned;
    for (int g = 0; g < page->GetLayout().GetGroups().GetUpper(); ++g) {
      const CGraphGroup* group = page->GetLayout().GetGroups().GetAt(g);
      if (group == nullptr) continue;
      for (int c = 0; c < group->GetChildren().GetUpper(); ++c) {
        // A group's child counts only if it is also a window with a widget behind it; elements
        // that are merely drawn have nothing to be cut or covered.
        auto* control = dynamic_cast<CWindow*>(group->GetChildren().GetAt(c));
        if (control == nullptr || control->GetWidget() == nullptr) continue;
        ++check.buttons;
        // Asks for visibility relative to the page. A hidden control is counted, but is not put
        // into `skinned`, so it is never tested for being covered.
        if (!control->GetWidget()->isVisibleTo(widget)) {
          ++check.hidden;
          continue;
        }
        skinned.push_back(control->GetWidget());
      }
    }
    // Qt keeps child widgets in stacking order, the topmost last, so the children after index i
    // are those lying above it.
    const QObjectList& children = widget->children();
    for (int i = 0; i < children.size(); ++i) {
      auto* child = qobject_cast<QWidget*>(children[i]);
      if (child == nullptr || !child->isVisibleTo(widget) || child->isWindow()) continue;
      const QRect rect = ScreenRect(child);
      if (rect.isEmpty()) continue;
      // Being cut is judged for every visible child of the page; being covered, from the next line
      // on, only for the skinned controls gathered above.
      if (!pageVisible.contains(rect)) check.cut.push_back(NameOf(*page, child));
      if (std::find(skinned.begin(), skinned.end(), child) == skinned.end()) continue;
      for (int j = i + 1; j < children.size(); ++j) {
        auto* above = qobject_cast<QWidget*>(children[j]);
        if (above == nullptr || !above->isVisibleTo(widget) || above->isWindow()) continue;
        if (ScreenRect(above).intersects(rect)) {
          // Written as "lower<upper". The search ends at the first control found above, so each
          // covered control is listed once however many lie over it.
          check.covered.push_back(NameOf(*page, child) + "<" + NameOf(*page, above));
          break;
        }
      }
    }
  }
  return check;
}

// An empty list becomes "-", so that the printed line keeps the same number of fields; two names
// come out as "a,b".
std::string JoinedNames(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ",") + name;
  return text.empty() ? "-" : text;
}

// Window 0 stands for the whole screen. The fixed 32-bit format is what lets SameOutside read the
// rows as QRgb; without a screen the result is a null image, which JudgeView reports as no grab.
QImage GrabScreen() {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32) : QImage();
}

// Whether two grabs show the same outside the video pictures.
bool SameOutside(const QImage& a, const QImage& b, const QRect& area, const QRegion& skip) {
  if (a.size() != b.size()) return false;
  const QRect inside = area.intersected(a.rect());
  // Looks at every second row and column, a quarter of the pixels, to keep the repeated comparison
  // quick.
  for (int y = inside.top(); y <= inside.bottom(); y += 2) {
    const auto* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const auto* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = inside.left(); x <= inside.right(); x += 2) {
      // The region is asked only about pixels that differ, as that test costs more than comparing
      // two values.
      if (ra[x] != rb[x] && !skip.contains(QPoint(x, y))) return false;
    }
  }
  return true;
}

// Grabs the view once the screen has stopped changing (paints done), judges
// it and prints its line.
void JudgeView(CMainFrame& frame, const std::string& size, const std::string& page) {
  QWidget* container = frame.GetModuleContainer() ? frame.GetModuleContainer()->GetWidget() : nullptr;
  QWidget* tasks = frame.GetTaskArea() ? frame.GetTaskArea()->GetWidget() : nullptr;
  if (container == nullptr || frame.GetWidget() == nullptr) {
    std::printf("pages view %s %s missing\n", size.c_str(), page.c_str());
    return;
  }
  // The area is used directly as pixel positions in the grab, which holds for an unscaled primary
  // screen at the origin. Joining the task area gives the rectangle around both, including any gap
  // between them.
  QRect area = VisiblePart(container);
  if (tasks != nullptr && tasks->isVisible()) area = area.united(VisiblePart(tasks));
  QImage shot;
  QRegion skip;
  // The first pass has nothing to compare with, so a view takes at least two grabs with a settle
  // before each. If the screen never comes to rest, the wait ends and the last grab is judged all
  // the same. `skip` is renewed on each pass, so it belongs to the same moment as the grab that is
  // kept.
  SettleUntil(
      [&] {
        Settle(150);
        skip = VideoPictures(frame.GetWidget());
        QImage next = GrabScreen();
        const bool same = !shot.isNull() && SameOutside(shot, next, area, skip);
        shot = std::move(next);
        return same;
      },
      20000);
  // For example "default-photo.png" or "smallest-capture-dvd.png".
  const std::string file = (std::filesystem::path(g_pagesFolder) / (size + "-" + page + ".png")).string();
  if (shot.isNull() || !shot.save(QString::fromStdString(file), "PNG")) {
    std::printf("pages view %s %s no grab\n", size.c_str(), page.c_str());
    return;
  }
  QPoint at;
  const int black = LargestUnpaintedSquare(shot, area, skip, &at);
  // Covers every shown page below the frame, not just those inside the area searched for black.
  const ControlCheck controls = CheckControls(frame.GetWidget());
  std::printf("pages view %s %s file %s black %d at %d %d cut %zu %s covered %zu %s buttons %d hidden %d\n",
              size.c_str(), page.c_str(), file.c_str(), black, at.x(), at.y(), controls.cut.size(),
              JoinedNames(controls.cut).c_str(), controls.covered.size(), JoinedNames(controls.covered).c_str(),
              controls.buttons, controls.hidden);
}

// The button's handle goes along as the sender, as in a real click; it is null when the frame has
// no button for the command.
void SwitchModule(CMainFrame& frame, UINT command) {
  CGraphButton* button = frame.GetModuleButton(command);
  frame.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(command), BN_CLICKED),
                    reinterpret_cast<LPARAM>(button != nullptr ? button->GetSafeHwnd() : nullptr));
  Settle(100);
}

// The Capture module's device pages: each category's first device (or the
// category itself when it has none).
int WalkDevicePages(CMainFrame& frame, const std::string& size) {
  // The Capture module must already be showing, as WalkModules sees to. Returns the number of
  // views judged, 0 when there is no device tree.
  CModuleContainer* container = frame.GetModuleContainer();
  auto* left = container ? dynamic_cast<CCaptureModuleLeftPane*>(container->GetPane(ModulePaneId::kCaptureLeft))
                         : nullptr;
  CDeviceTree* tree = left != nullptr && left->GetDevicePane() != nullptr ? left->GetDevicePane()->GetTree() : nullptr;
  if (tree == nullptr) {
    std::printf("pages device tree missing\n");
    return 0;
  }
  const struct {
    DWORD kind;
    const char* name;
  } kinds[] = {{kDeviceKindWebCamera, "capture-webcam"},
               {kDeviceKindDV, "capture-dv"},
               {kDeviceKindTV, "capture-tv"},
               {kDeviceKindAudioCD, "capture-audiocd"},
               {kDeviceKindDVD, "capture-dvd"}};
  int views = 0;
  for (const auto& kind : kinds) {
    // The DVD category is reached through a getter of its own, the others by their kind.
    const HTREEITEM category = kind.kind == kDeviceKindDVD ? tree->GetDVDCategory() : tree->FindCategory(kind.kind);
    // A category the tree does not have is passed over and not counted, so the number of views can
    // differ between machines.
    if (category == nullptr) continue;
    const HTREEITEM device = tree->GetChildItem(category);
    // Selecting the item is what brings up its page; the longer settle gives the device page time
    // to open before the first grab.
    tree->SelectItem(device != nullptr ? device : category);
    Settle(300);
    JudgeView(frame, size, kind.name);
    ++views;
  }
  return views;
}

int WalkModules(CMainFrame& frame, const std::string& size) {
  const struct {
    UINT command;
    const char* name;
  } modules[] = {{ID_MODULE_PHOTO, "photo"}, {ID_MODULE_VIDEO, "video"},       {ID_MODULE_MUSIC, "music"},
                 {ID_MODULE_DOCUMENT, "documents"}, {ID_MODULE_DATA, "data"}, {ID_MODULE_INTERNET, "internet"},
                 {ID_MODULE_CAPTURE, "capture"}};
  int views = 0;
  for (const auto& module : modules) {
    SwitchModule(frame, module.command);
    JudgeView(frame, size, module.name);
    ++views;
    // The device pages can only be reached while the Capture module is up, so they are walked
    // right after its own view. With all five categories present one size gives 7 + 5 = 12 views.
    if (module.command == ID_MODULE_CAPTURE) views += WalkDevicePages(frame, size);
  }
  return views;
}

}  // namespace

// The folder must not be null, as it is copied into a string.
bool ParsePagesProbeOption(const char* name, const char* value) {
  if (std::strcmp(name, "--probe-pages") != 0) return false;
  g_pagesFolder = value;
  return true;
}

bool PagesProbeAsked() { return !g_pagesFolder.empty(); }

bool RunPagesProbe(CMainApp&, CMainFrame& frame) {
  std::error_code error;
  // An existing folder is no error. The error code keeps a failure from throwing; it shows later,
  // when the views print "no grab".
  std::filesystem::create_directories(g_pagesFolder, error);
  // The size the program starts at, then the smallest the frame allows.
  if (!frame.IsMaximized()) frame.Maximize();
  Settle(200);
  int views = WalkModules(frame, "default");
  // The frame has to leave the maximised state before a size of its own can be given to it.
  frame.Restore();
  frame.MoveWindow(0, 0, kFrameMinWidth, kFrameMinHeight, TRUE);
  Settle(200);
  RECT placed{};
  // Read back instead of printing the size asked for, since the frame may settle on another one.
  frame.GetWindowRect(&placed);
  std::printf("pages smallest frame %ld x %ld\n", static_cast<long>(placed.right - placed.left),
              static_cast<long>(placed.bottom - placed.top));
  views += WalkModules(frame, "smallest");
  // Leaves the frame maximised and on the Photo module for whatever the driver runs next.
  frame.Maximize();
  SwitchModule(frame, ID_MODULE_PHOTO);
  std::printf("pages walked %d\n", views);
  return views > 0;
}
