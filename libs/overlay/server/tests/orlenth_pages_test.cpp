// The effects' pages made by the server module inside a window of this
// program, as an outside host makes them: the module loaded and registered,
// each effect created by class id, bound to the test host's timeline, its
// page made on the handle of a window of this program's own window layer
// (which lends its widgets through the exported CorvalaWindowWidget and
// CorvalaWidgetWindow, as the program does). The page belongs to the
// module's copy of the window layer, so the test reads and types into it
// through Qt's widgets and finds its controls through the page's hit test,
// as a host's tool tips do; a value applied there reaches the effect's
// property, one the host sets shows there, and Ctrl+Z and Ctrl+Y reach the
// host's window as its undo and redo.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QAbstractButton>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QRect>
#include <QToolTip>
#include <QWidget>

#include <cstdint>
#include <cstring>

#include <string>
#include <utility>
#include <vector>

#include "components/dxtransform/dx_surface.h"
#include "idl/orlenth.h"
#include "libs/overlay/server/tests/orlenth_fixture.h"
#include "libs/overlay/tests/host/test_host.h"
#include "libs/overlay/tests/host/test_surface.h"
#include "platform/com/com_ptr.h"
#include "platform/com/com_runtime.h"
#include "platform/com/server.h"
#include "platform/ui/window/host_windows.h"
#include "platform/ui/window/window.h"
#include "testing/build_paths.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"
#include "testing/ui/modal_driver.h"
#include "testing/ui/real_mouse.h"

namespace overlay {
namespace {

// One property read through the effect's IDispatch by name.
LONG ReadProperty(IUnknown* effect, const char* name) {
  CComPtr<IDispatch> dispatch;
  if (FAILED(effect->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch.p)))) return -1;
  std::u16string wide(name, name + std::char_traits<char>::length(name));
  LPOLESTR names[] = {const_cast<LPOLESTR>(reinterpret_cast<const OLECHAR*>(wide.c_str()))};
  DISPID id = DISPID_UNKNOWN;
  if (FAILED(dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id))) return -1;
  DISPPARAMS none{};
  VARIANT result;
  VariantInit(&result);
  if (FAILED(dispatch->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr))) return -1;
  return result.vt == VT_I4 ? result.lVal : -1;
}

HRESULT WriteProperty(IUnknown* effect, const char* name, LONG value) {
  CComPtr<IDispatch> dispatch;
  HRESULT hr = effect->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch.p));
  if (FAILED(hr)) return hr;
  std::u16string wide(name, name + std::char_traits<char>::length(name));
  LPOLESTR names[] = {const_cast<LPOLESTR>(reinterpret_cast<const OLECHAR*>(wide.c_str()))};
  DISPID id = DISPID_UNKNOWN;
  if (FAILED(hr = dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id))) return hr;
  VARIANT arg;
  VariantInit(&arg);
  arg.vt = VT_I4;
  arg.lVal = value;
  DISPPARAMS params{&arg, nullptr, 1, 0};
  return dispatch->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr);
}

// The host's top-level window, which records the commands it receives.
class HostWindow : public CWindow {
 public:
  std::vector<WPARAM> commands;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_COMMAND) commands.push_back(wParam);
    return CWindow::WindowProc(message, wParam, lParam);
  }
};

class OrlenthPages : public overlay_test::OrlenthModuleTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(HostWindowsAvailable()) << "the test program lends no windows";
    OrlenthModuleTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(host_.Create(nullptr, WS_POPUP, RECT{100, 100, 400, 320}, 0));
    host_.ShowWindow(SW_SHOW);
    ASSERT_TRUE(previewHost_.Create(nullptr, WS_POPUP, RECT{450, 100, 850, 400}, 0));
    previewHost_.ShowWindow(SW_SHOW);
    site_.previewParent = previewHost_.GetSafeHwnd();
  }
  void TearDown() override {
    host_.DestroyWindow();
    previewHost_.DestroyWindow();
    OrlenthModuleTest::TearDown();
  }

  std::vector<QWidget*> Children(CWindow& window) {
    const auto list = window.GetWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    return {list.begin(), list.end()};
  }

  // The page's line edit whose control (by the page's own hit test) is `id`.
  QLineEdit* FieldOf(IEffectPage* page, int id) {
    for (QLineEdit* edit : host_.GetWidget()->findChildren<QLineEdit*>()) {
      if (!edit->isVisible()) continue;
      const QPoint centre = edit->mapToGlobal(edit->rect().center());
      POINT point{centre.x(), centre.y()};
      int found = -1;
      TOOLINFO info{};
      if (SUCCEEDED(page->HitTestTool(&point, &info, &found)) && found == id) return edit;
    }
    return nullptr;
  }

  // Types `text` into the field and presses Enter, as a user does.
  static void TypeAndEnter(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    edit->setText(text);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QCoreApplication::sendEvent(edit, &press);
    QCoreApplication::sendEvent(edit, &release);
  }

  HostWindow host_;
  CWindow previewHost_;  // the site's preview window (slot 3)
  overlay_test::TestSite site_;
};

// A module that made no page leaves the process when it is freed. (First
// in this file: a page keeps the module mapped from then on.)
TEST_F(OrlenthPages, WithoutAPageTheModuleLeavesTheProcess) {
  {
    CComPtr<IUnknown> effect;
    ASSERT_EQ(CoCreateInstance(CLSID_WyvFilterBlur, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&effect.p)),
              S_OK);
    EXPECT_EQ(ReadProperty(effect, "Blur"), 50);
  }
  auto unreg = reinterpret_cast<PFN_DllUnregisterServer>(dlsym(module_, "DllUnregisterServer"));
  ASSERT_TRUE(unreg);
  EXPECT_EQ(unreg(), S_OK);
  dlclose(module_);
  module_ = nullptr;
  CoFreeUnusedLibraries();
  EXPECT_EQ(dlopen(CORVALA_ORLENTH_SERVER, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the module stayed loaded";
}

// Each class's page in the host's window, showing the effect's value;
// a value typed there and applied with Enter reaches the effect and the
// host's change notice; destroyed, it leaves the host's window. Released,
// the module can unload and leaves the process.
TEST_F(OrlenthPages, EachPageShowsAndAppliesItsEffectsValueThenTheModuleUnloads) {
  struct Row {
    const char* name;
    CLSID clsid;
    int field;          // the number field's control id
    const char* shown;  // its text at creation: the effect's value
    const char* typed;
    const char* property;
    LONG applied;
    LONG fromHost;  // set by the host, shown after its next SetCurrentTime
    bool preview;   // a position preview in the site's preview window
  };
  const Row rows[] = {
      {"blur", CLSID_WyvFilterBlur, 15509, "50", "40", "Blur", 40, 70, false},
      {"brightness", CLSID_WyvFilterBrightness, 15505, "75", "30", "BR", 30, 90, false},
      {"colour key", CLSID_ColorKey, 15505, "60", "20", "BR", 20, 85, false},
      {"colour plate (first opacity)", CLSID_ColorPlate, 15723, "100", "45", "Alpha1", 45, 12, true},
      {"sub-picture (opacity)", CLSID_SubPicture, 15215, "100", "45", "Alpha", 45, 12, true},
      {"scale (Scale X)", CLSID_WyvFilterScale, 242, "100", "150", "ScaleW", 150, 30, false},
      {"title (text opacity)", CLSID_TextPlate, 15523, "100", "45", "Alpha1", 45, 12, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    CComPtr<IUnknown> effect;
    ASSERT_EQ(CoCreateInstance(r.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&effect.p)),
              S_OK);
    CComPtr<IEffectTimeline> timeline;
    CComPtr<IEffectPage> page;
    ASSERT_EQ(effect->QueryInterface(IID_IEffectTimeline, reinterpret_cast<void**>(&timeline.p)), S_OK);
    ASSERT_EQ(effect->QueryInterface(IID_IEffectPage, reinterpret_cast<void**>(&page.p)), S_OK);
    ASSERT_EQ(timeline->SetTimelineSite(&site_), S_OK);
    ASSERT_EQ(page->CreatePage(host_.GetSafeHwnd()), S_OK);

    // The preview first, at the place the site gives, moved by the host.
    const std::vector<QWidget*> previews = Children(previewHost_);
    ASSERT_EQ(previews.size(), r.preview ? 1u : 0u);
    if (r.preview) {
      EXPECT_EQ(previews[0]->geometry(), QRect(0, 0, 160, 120));
      RECT moved{20, 10, 180, 130};
      EXPECT_EQ(page->MovePreview(&moved), S_OK);
      EXPECT_EQ(previews[0]->geometry(), QRect(20, 10, 160, 120));
      // Shown only while the position lies in the clip's range.
      struct Case {
        int position;
        HRESULT result;
        bool shown;
      } const cases[] = {{site_.rangeEnd + 1, 1, false}, {site_.rangeStart, S_OK, true}};
      for (const Case& c : cases) {
        site_.position = c.position;
        EXPECT_EQ(page->RefreshPage(0), c.result) << c.position;
        EXPECT_EQ(previews[0]->isVisible(), c.shown) << c.position;
      }
      site_.position = 0;
    }

    // The page is a child widget of the host's window, of its own size.
    const auto children = host_.GetWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(children.size(), 1);
    EXPECT_TRUE(children[0]->isVisible());
    int cx = 0;
    int cy = 0;
    ASSERT_EQ(page->GetPageSize(&cx, &cy), S_OK);
    EXPECT_EQ(cx, children[0]->width());
    EXPECT_EQ(cy, children[0]->height());
    EXPECT_GT(cx, 0);
    // The page's widgets belong to the module's window layer: the
    // program's own layer has no handle for them (its handles would name
    // the program's windows).
    EXPECT_EQ(HostWidgetWindow(children[0]), nullptr);

    QLineEdit* field = FieldOf(page, r.field);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text().toStdString(), r.shown);

    const int changesBefore = site_.changes;
    TypeAndEnter(field, QString::fromLatin1(r.typed));
    EXPECT_TRUE(PumpUntil([&] { return ReadProperty(effect, r.property) == r.applied; }, 10000))
        << ReadProperty(effect, r.property);
    EXPECT_GT(site_.changes, changesBefore);
    EXPECT_EQ(field->text().toStdString(), r.typed);

    // A value the host sets shows after its next frame time.
    ASSERT_EQ(WriteProperty(effect, r.property, r.fromHost), S_OK);
    ASSERT_EQ(timeline->SetCurrentTime(0), S_OK);
    const std::string fromHost = std::to_string(r.fromHost);
    EXPECT_TRUE(PumpUntil([&] { return field->text().toStdString() == fromHost; }, 10000))
        << field->text().toStdString();

    // Ctrl+Z and Ctrl+Y in the field are the host's undo and redo,
    // posted to its top-level window through the program.
    host_.commands.clear();
    for (const auto& [key, text] : {std::pair{Qt::Key_Z, "\x1a"}, std::pair{Qt::Key_Y, "\x19"}}) {
      QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier, QString::fromLatin1(text));
      QKeyEvent release(QEvent::KeyRelease, key, Qt::ControlModifier, QString::fromLatin1(text));
      QCoreApplication::sendEvent(field, &press);
      QCoreApplication::sendEvent(field, &release);
    }
    EXPECT_TRUE(PumpUntil([&] { return host_.commands.size() >= 2; }, 10000));
    EXPECT_EQ(host_.commands, (std::vector<WPARAM>{57643, 57644}));
    EXPECT_EQ(ReadProperty(effect, r.property), r.fromHost);

    ASSERT_EQ(page->DestroyPage(), S_OK);
    EXPECT_TRUE(PumpUntil([&] { return Children(host_).empty() && Children(previewHost_).empty(); }, 10000));
    int none = 0;
    POINT anywhere{150, 150};
    EXPECT_EQ(page->HitTestTool(&anywhere, nullptr, &none), S_OK);
    EXPECT_EQ(none, -1);
    timeline->SetTimelineSite(nullptr);
  }

  auto canUnload = reinterpret_cast<HRESULT (*)()>(dlsym(module_, "DllCanUnloadNow"));
  ASSERT_TRUE(canUnload);
  EXPECT_EQ(canUnload(), S_OK);
  auto unreg = reinterpret_cast<PFN_DllUnregisterServer>(dlsym(module_, "DllUnregisterServer"));
  ASSERT_TRUE(unreg);
  EXPECT_EQ(unreg(), S_OK);
  dlclose(module_);
  module_ = nullptr;
  CoFreeUnusedLibraries();
  // The program's Qt still refers to the module's window layer (the test's
  // application ends after this test and must find its code), so the
  // module stays mapped.
  void* still = dlopen(CORVALA_ORLENTH_SERVER, RTLD_NOW | RTLD_NOLOAD);
  EXPECT_NE(still, nullptr);
  if (still) dlclose(still);
  // The program's own windows go on working.
  CWindow after;
  ASSERT_TRUE(after.Create(&host_, WS_CHILD | WS_VISIBLE, RECT{0, 0, 20, 20}, 1));
  host_.Invalidate();
  EXPECT_TRUE(PumpUntil([] { return true; }));
  after.DestroyWindow();
}

// A value out of range typed into a page of the module: the module's own
// message 6000 (a warning, answered here through Qt as a user would) with
// the page disabled while it shows, then the old value back, selected,
// and nothing applied.
TEST_F(OrlenthPages, AValueOutOfRangeShowsTheModulesMessageAndRestoresTheField) {
  struct Row {
    const char* name;
    CLSID clsid;
    int field;
    const char* old;
    const char* property;
  };
  const Row rows[] = {
      {"blur", CLSID_WyvFilterBlur, 15509, "50", "Blur"},
      {"brightness", CLSID_WyvFilterBrightness, 15505, "75", "BR"},
      {"colour key", CLSID_ColorKey, 15505, "60", "BR"},
      {"colour plate", CLSID_ColorPlate, 15723, "100", "Alpha1"},
      {"title", CLSID_TextPlate, 15523, "100", "Alpha1"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    CComPtr<IUnknown> effect;
    ASSERT_EQ(CoCreateInstance(r.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&effect.p)),
              S_OK);
    CComPtr<IEffectTimeline> timeline;
    CComPtr<IEffectPage> page;
    ASSERT_EQ(effect->QueryInterface(IID_IEffectTimeline, reinterpret_cast<void**>(&timeline.p)), S_OK);
    ASSERT_EQ(effect->QueryInterface(IID_IEffectPage, reinterpret_cast<void**>(&page.p)), S_OK);
    ASSERT_EQ(timeline->SetTimelineSite(&site_), S_OK);
    ASSERT_EQ(page->CreatePage(host_.GetSafeHwnd()), S_OK);
    QLineEdit* field = FieldOf(page, r.field);
    ASSERT_NE(field, nullptr);

    std::string text;
    bool warning = false;
    bool fieldEnabledDuringBox = true;
    ModalDriver<QMessageBox> driver([&](QMessageBox& box) {
      text = box.text().toStdString();
      warning = box.icon() == QMessageBox::Warning;
      fieldEnabledDuringBox = field->isEnabled();
      if (QAbstractButton* ok = box.button(QMessageBox::Ok)) {
        ok->click();
      } else {
        box.accept();
      }
    });
    const int changesBefore = site_.changes;
    TypeAndEnter(field, QStringLiteral("101"));
    EXPECT_TRUE(PumpUntil([&] { return driver.Acted(); }, 15000));
    EXPECT_EQ(text, "The value is out of range. It  must be between 0 and 100.");
    EXPECT_TRUE(warning);
    EXPECT_FALSE(fieldEnabledDuringBox);
    EXPECT_TRUE(PumpUntil([&] { return field->text().toStdString() == r.old; }, 10000)) << field->text().toStdString();
    EXPECT_EQ(field->selectedText().toStdString(), r.old);
    EXPECT_TRUE(field->isEnabled());
    EXPECT_EQ(ReadProperty(effect, r.property), std::stol(r.old));
    EXPECT_EQ(site_.changes, changesBefore);
    page->DestroyPage();
    timeline->SetTimelineSite(nullptr);
  }
}

// An effect the host lets go of while its page is shown takes the page
// and the preview along while what they show is still there.
TEST_F(OrlenthPages, AnEffectReleasedWithItsPageShownTakesThePageAlong) {
  for (const CLSID& clsid :
       {CLSID_WyvFilterBlur, CLSID_WyvFilterBrightness, CLSID_ColorKey, CLSID_ColorPlate, CLSID_TextPlate}) {
    {
      CComPtr<IUnknown> effect;
      ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                 reinterpret_cast<void**>(&effect.p)),
                S_OK);
      CComPtr<IEffectTimeline> timeline;
      CComPtr<IEffectPage> page;
      ASSERT_EQ(effect->QueryInterface(IID_IEffectTimeline, reinterpret_cast<void**>(&timeline.p)), S_OK);
      ASSERT_EQ(effect->QueryInterface(IID_IEffectPage, reinterpret_cast<void**>(&page.p)), S_OK);
      ASSERT_EQ(timeline->SetTimelineSite(&site_), S_OK);
      ASSERT_EQ(page->CreatePage(host_.GetSafeHwnd()), S_OK);
      ASSERT_EQ(Children(host_).size(), 1u);
      // A field holds the focus, as when the user was typing.
      const auto fields = host_.GetWidget()->findChildren<QLineEdit*>();
      ASSERT_FALSE(fields.isEmpty());
      fields[0]->setFocus();
    }
    EXPECT_TRUE(PumpUntil([&] { return Children(host_).empty() && Children(previewHost_).empty(); }, 10000));
  }
}

// Monochrome has nothing to set, so no page.
TEST_F(OrlenthPages, MonochromeHasNoPage) {
  CComPtr<IUnknown> effect;
  ASSERT_EQ(CoCreateInstance(CLSID_WyvFilterMonochrome, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&effect.p)),
            S_OK);
  CComPtr<IEffectPage> page;
  EXPECT_EQ(effect->QueryInterface(IID_IEffectPage, reinterpret_cast<void**>(&page.p)), E_NOINTERFACE);
}

// A site whose change notice makes the host evaluate the keys again at
// its position, as a host that redraws at once does.
class ReEvaluatingSite : public overlay_test::TestSite {
 public:
  HRESULT PropertiesChanged() override {
    const HRESULT hr = TestSite::PropertiesChanged();
    if (timeline) timeline->SetCurrentTime(position);
    return hr;
  }
  IEffectTimeline* timeline = nullptr;
};

// Opening the sub-picture's page probes whether its position may move:
// the centre moved by one and put back, each reported, without undo
// steps. The properties and the key at the position end as they were;
// where the moved centre does not stick (no key at the position and the
// host evaluates the keys again) X and Y open disabled.
TEST_F(OrlenthPages, TheSubPicturePagesProbeLeavesPropertiesAndKeysAsTheyWere) {
  struct Case {
    const char* what;
    int position;
    bool movable;
  };
  const Case cases[] = {{"a key at the position", 0, true}, {"between the keys", 50, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReEvaluatingSite site;
    overlay_test::TestUndoManager undo;
    site.manager = &undo;
    CComPtr<IUnknown> effect;
    ASSERT_EQ(CoCreateInstance(CLSID_SubPicture, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&effect.p)),
              S_OK);
    CComPtr<IEffectTimeline> timeline;
    CComPtr<IEffectPage> page;
    CComPtr<IEffectKeyFrames> keys;
    ASSERT_EQ(effect->QueryInterface(IID_IEffectTimeline, reinterpret_cast<void**>(&timeline.p)), S_OK);
    ASSERT_EQ(effect->QueryInterface(IID_IEffectPage, reinterpret_cast<void**>(&page.p)), S_OK);
    ASSERT_EQ(effect->QueryInterface(IID_IEffectKeyFrames, reinterpret_cast<void**>(&keys.p)), S_OK);
    site.rangeStart = 0;
    site.rangeEnd = 100;
    site.position = c.position;
    site.timeline = timeline;
    ASSERT_EQ(timeline->SetTimelineSite(&site), S_OK);
    ASSERT_EQ(timeline->SetDefaultKeyMode(0), S_OK);
    ASSERT_EQ(timeline->CreateDefaultKeys(320, 240), S_OK);
    ASSERT_EQ(timeline->SetCurrentTime(c.position), S_OK);
    const LONG centre = ReadProperty(effect, "Center");
    const LONG centreY = ReadProperty(effect, "CenterY");
    std::vector<std::vector<std::uint8_t>> before;
    void* record = nullptr;
    int time = 0;
    for (keys->GetFirstKey(&record, &time); record; keys->GetNextKey(&record, &time)) {
      const auto* bytes = static_cast<const std::uint8_t*>(record);
      before.emplace_back(bytes, bytes + 32);
    }
    ASSERT_EQ(before.size(), 2u);
    const int addsBefore = undo.adds;

    ASSERT_EQ(page->CreatePage(host_.GetSafeHwnd()), S_OK);
    EXPECT_EQ(ReadProperty(effect, "Center"), centre);
    EXPECT_EQ(ReadProperty(effect, "CenterY"), centreY);
    std::vector<std::vector<std::uint8_t>> after;
    for (keys->GetFirstKey(&record, &time); record; keys->GetNextKey(&record, &time)) {
      const auto* bytes = static_cast<const std::uint8_t*>(record);
      after.emplace_back(bytes, bytes + 32);
    }
    EXPECT_EQ(after, before);
    EXPECT_EQ(undo.adds, addsBefore);
    // X and Y (15501, 15203) follow the probe; the opacity field is always on.
    for (int id : {15501, 15203}) {
      QLineEdit* field = FieldOf(page, id);
      ASSERT_NE(field, nullptr) << id;
      EXPECT_EQ(field->isEnabled(), c.movable) << id;
    }
    QLineEdit* opacity = FieldOf(page, 15215);
    ASSERT_NE(opacity, nullptr);
    EXPECT_TRUE(opacity->isEnabled());
    ASSERT_EQ(page->DestroyPage(), S_OK);
    timeline->SetTimelineSite(nullptr);
  }
}

// The colour plate's preview shows the picture of the surface the host
// hands to RefreshPage (a pointer-sized value), scaled to the preview,
// under the plate's rectangle: the host's DIB when its surface offers one,
// else the surface's samples; 0 shows black again.
TEST_F(OrlenthPages, TheColourPlatesPreviewShowsTheHostsPictureUnderItsRectangle) {
  constexpr int kW = 720;
  constexpr int kH = 576;
  // Four coloured quarters, opaque.
  constexpr std::uint32_t kQuarters[2][2] = {{0xFFFF0000u, 0xFF00FF00u}, {0xFF0000FFu, 0xFFFFFFFFu}};
  const auto quarter = [&](int x, int y, int w, int h) { return kQuarters[y * 2 / h][x * 2 / w]; };

  CComPtr<IUnknown> effect;
  ASSERT_EQ(CoCreateInstance(CLSID_ColorPlate, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&effect.p)),
            S_OK);
  CComPtr<IEffectTimeline> timeline;
  CComPtr<IEffectPage> page;
  ASSERT_EQ(effect->QueryInterface(IID_IEffectTimeline, reinterpret_cast<void**>(&timeline.p)), S_OK);
  ASSERT_EQ(effect->QueryInterface(IID_IEffectPage, reinterpret_cast<void**>(&page.p)), S_OK);
  ASSERT_EQ(timeline->SetTimelineSite(&site_), S_OK);
  ASSERT_EQ(page->CreatePage(host_.GetSafeHwnd()), S_OK);
  ASSERT_EQ(timeline->CreateDefaultKeys(kW, kH), S_OK);  // the frame size
  const std::vector<QWidget*> previews = Children(previewHost_);
  ASSERT_EQ(previews.size(), 1u);
  QWidget* preview = previews[0];
  ASSERT_EQ(preview->size(), QSize(160, 120));
  // The plate (50, 50, 360 x 240 in the frame) is at (11, 10) to (91, 60)
  // in the preview: two points inside it, one in each other quarter.
  const QPoint points[] = {{30, 30}, {70, 45}, {120, 30}, {40, 100}, {120, 100}};

  for (bool dib : {true, false}) {
    SCOPED_TRACE(dib ? "DIB" : "samples");
    CComPtr<IDXSurface> inner;
    inner.Attach(dxtransform::CDXSurface::Create(kW, kH, DXFORMAT_PMARGB32));
    ASSERT_TRUE(inner);
    auto* samples = static_cast<dxtransform::CDXSurface*>(inner.p);
    auto* host = new overlay_test::TestHostSurface(inner);
    CComPtr<IDXSurface> surface;
    surface.Attach(host);
    if (dib) {
      // The samples stay black: the picture can only come from the DIB.
      BITMAPINFOHEADER header;
      header.biSize = sizeof header;
      header.biWidth = kW;
      header.biHeight = kH;  // bottom-up
      header.biPlanes = 1;
      header.biBitCount = 32;
      std::vector<std::uint8_t> bits(static_cast<std::size_t>(kW) * kH * 4);
      for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
          const std::uint32_t sample = quarter(x, y, kW, kH);
          std::memcpy(bits.data() + (static_cast<std::size_t>(kH - 1 - y) * kW + x) * 4, &sample, 4);
        }
      }
      host->SetDib(header, bits);
    } else {
      host->offersEffectSurface = false;
      for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
          const std::uint32_t sample = quarter(x, y, kW, kH);
          std::memcpy(static_cast<void*>(samples->Row(y) + x), &sample, 4);
        }
      }
    }
    site_.position = site_.rangeStart;
    ASSERT_EQ(page->RefreshPage(reinterpret_cast<ULONG_PTR>(static_cast<IDXSurface*>(surface.p))), S_OK);
    surface.Release();  // the preview holds its own reference
    const QImage picture = preview->grab().toImage();
    ASSERT_EQ(picture.size(), QSize(160, 120));
    for (const QPoint& p : points) {
      EXPECT_EQ(picture.pixel(p) & 0xFFFFFFu, quarter(p.x(), p.y(), 160, 120) & 0xFFFFFFu) << p.x() << ", " << p.y();
    }
    EXPECT_EQ(host->calls.empty(), !dib);
  }
  ASSERT_EQ(page->RefreshPage(0), S_OK);
  const QImage black = preview->grab().toImage();
  for (const QPoint& p : points) EXPECT_EQ(black.pixel(p) & 0xFFFFFFu, 0u) << p.x() << ", " << p.y();
  ASSERT_EQ(page->DestroyPage(), S_OK);
}

// The module's pages in the host's window show their own tool tips when
// the mouse rests on a control, and the title's position box, a push-like
// picture box, changes the effect on a click of the mouse.
TEST_F(OrlenthPages, PagesShowTheirOwnTipsAndTheTitlesPositionBoxTogglesOnAClick) {
  struct Row {
    const char* name;
    CLSID clsid;
    int control;
    const char* tip;
  } const rows[] = {
      {"title", CLSID_TextPlate, 15241, "Enable position change"},
      {"sub-picture", CLSID_SubPicture, 15501, "Horizontal position of sub-window"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    CComPtr<IUnknown> effect;
    ASSERT_EQ(CoCreateInstance(r.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&effect.p)),
              S_OK);
    CComPtr<IEffectTimeline> timeline;
    CComPtr<IEffectPage> page;
    ASSERT_EQ(effect->QueryInterface(IID_IEffectTimeline, reinterpret_cast<void**>(&timeline.p)), S_OK);
    ASSERT_EQ(effect->QueryInterface(IID_IEffectPage, reinterpret_cast<void**>(&page.p)), S_OK);
    ASSERT_EQ(timeline->SetTimelineSite(&site_), S_OK);
    ASSERT_EQ(page->CreatePage(host_.GetSafeHwnd()), S_OK);
    // The control's widget, found by the page's own hit test.
    QWidget* control = nullptr;
    for (QWidget* widget : host_.GetWidget()->findChildren<QWidget*>()) {
      if (!widget->isVisible()) continue;
      const QPoint centre = widget->mapToGlobal(widget->rect().center());
      POINT point{centre.x(), centre.y()};
      int found = -1;
      if (SUCCEEDED(page->HitTestTool(&point, nullptr, &found)) && found == r.control) control = widget;
    }
    ASSERT_NE(control, nullptr);
    const QPointF at(control->width() / 2, control->height() / 2);
    QMouseEvent move(QEvent::MouseMove, at, control->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(control, &move);
    EXPECT_TRUE(PumpUntil([] { return QToolTip::isVisible(); }, 10000));
    EXPECT_EQ(QToolTip::text().toStdString(), r.tip);
    QToolTip::hideText();
    if (r.clsid == CLSID_TextPlate) {
      EXPECT_EQ(ReadProperty(effect, "Enable_Pos_Change"), 1);
      ASSERT_TRUE(ClickWidgetCentre(*control));
      EXPECT_TRUE(PumpUntil([&] { return ReadProperty(effect, "Enable_Pos_Change") == 0; }, 10000));
      ASSERT_TRUE(ClickWidgetCentre(*control));
      EXPECT_TRUE(PumpUntil([&] { return ReadProperty(effect, "Enable_Pos_Change") == 1; }, 10000));
    }
    ASSERT_EQ(page->DestroyPage(), S_OK);
    EXPECT_TRUE(PumpUntil([&] { return Children(host_).empty(); }, 10000));
    timeline->SetTimelineSite(nullptr);
  }
}

}  // namespace
}  // namespace overlay
