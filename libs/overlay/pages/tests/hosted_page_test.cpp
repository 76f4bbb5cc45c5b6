// The effect contract's page interface with a page hosted in a window the
// test program lends, as a host program lends its own: creation after the
// site's preview place, the scroll offset across re-creation, hit tests for
// tool tips, enabling by the key frames, and the help file handed out.
#include "libs/overlay/pages/hosted_page.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <memory>
#include <string>

#include "libs/overlay/contract/overlay_effect.h"
#include "libs/overlay/tests/host/test_host.h"
#include "platform/com/bstr.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/window/host_windows.h"
#include "testing/ui/gui_test_environment.h"

namespace overlay {
namespace {

constexpr CLSID kTestClass = MakeGuid("{A567EFF6-EE1C-4740-BCA8-D754551BE6E2}");
constexpr UINT kButtonId = 301;
constexpr UINT kEditId = 302;

// A page with a push button, an edit field, a label without an id (0xFFFF)
// and one with id 0, on a 200 x 60 page.
class ControlsPage : public CWindow {
 protected:
  int OnCreate(const CREATESTRUCT& create) override {
    if (CWindow::OnCreate(create) != 0) return -1;
    button_.Create(this, WS_CHILD | WS_VISIBLE, RECT{10, 10, 60, 30}, kButtonId, "Go");
    edit_.Create(this, WS_CHILD | WS_VISIBLE, RECT{70, 10, 130, 30}, kEditId);
    label_.Create(this, WS_CHILD | WS_VISIBLE, RECT{140, 10, 190, 30}, 0xFFFF, "Label");
    unnamed_.Create(this, WS_CHILD | WS_VISIBLE, RECT{10, 35, 60, 55}, 0, "None");
    return 0;
  }

 private:
  CButton button_;
  CEdit edit_;
  CStaticText label_;
  CStaticText unnamed_;
};

class PagedEffect : public COverlayEffect, public IDispatch {
 public:
  explicit PagedEffect(bool withPage)
      : COverlayEffect(kTestClass, EffectInterfaces{false, false, true, false}, track_), withPage_(withPage) {}

  HRESULT QueryInterface(REFIID riid, void** object) override { return COverlayEffect::QueryInterface(riid, object); }
  ULONG AddRef() override { return COverlayEffect::AddRef(); }
  ULONG Release() override { return COverlayEffect::Release(); }
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }

  CWindow* PageWindow() { return Page() ? static_cast<CHostedPage*>(Page())->Window() : nullptr; }

  std::int32_t level = 50;

 protected:
  void* QueryOwnInterface(REFIID riid) override { return riid == IID_IDispatch ? static_cast<IDispatch*>(this) : nullptr; }
  const char* StreamName() const override { return nullptr; }
  HRESULT LoadFields(IStream*) override { return S_OK; }
  HRESULT SaveFields(IStream*) override { return S_OK; }
  std::unique_ptr<CEffectPageWindow> MakePageWindow() override {
    if (!withPage_) return nullptr;
    return std::make_unique<CHostedPage>([] { return std::make_unique<ControlsPage>(); }, RECT{0, 0, 200, 60}, 15503);
  }

 private:
  bool withPage_;
  CValueKeyTrack track_{&level};
};

class HostedPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host_.Create(nullptr, WS_POPUP, RECT{100, 100, 400, 200}, 0));
    host_.ShowWindow(SW_SHOW);
    effect_ = new PagedEffect(true);
    effect_->AddRef();
    ASSERT_EQ(effect_->QueryInterface(IID_IEffectPage, reinterpret_cast<void**>(&page_)), S_OK);
    page_->Release();  // the effect's own reference keeps it
  }
  void TearDown() override {
    page_->DestroyPage();
    effect_->Release();
  }
  // The page's top-left in its parent.
  POINT PagePlace() {
    RECT page{};
    RECT parent{};
    effect_->PageWindow()->GetWindowRect(&page);
    host_.GetWindowRect(&parent);
    return {page.left - parent.left, page.top - parent.top};
  }
  POINT OnHost(int x, int y) {
    POINT p{x, y};
    host_.ClientToScreen(&p);
    return p;
  }

  CWindow host_;
  overlay_test::TestSite site_;
  PagedEffect* effect_ = nullptr;
  IEffectPage* page_ = nullptr;
};

TEST_F(HostedPageTest, ThePageIsMadeAfterTheSitesPreviewPlaceOnlyWithASiteAndAPage) {
  EXPECT_EQ(page_->CreatePage(host_.GetSafeHwnd()), E_FAIL);  // no site yet
  effect_->SetTimelineSite(&site_);
  EXPECT_EQ(page_->CreatePage(nullptr), E_FAIL);  // no window to live in
  EXPECT_EQ(site_.previewPlaceCalls, 1);
  EXPECT_EQ(page_->CreatePage(host_.GetSafeHwnd()), S_OK);
  EXPECT_EQ(page_->CreatePage(host_.GetSafeHwnd()), S_OK);  // exists: nothing new
  EXPECT_EQ(site_.previewPlaceCalls, 3);
  int cx = 0, cy = 0;
  EXPECT_EQ(page_->GetPageSize(&cx, &cy), S_OK);
  EXPECT_EQ(cx, 200);
  EXPECT_EQ(cy, 60);
  EXPECT_EQ(page_->DestroyPage(), S_OK);
  EXPECT_EQ(page_->GetPageSize(&cx, &cy), S_OK);
  EXPECT_EQ(cx, 0);
  EXPECT_EQ(cy, 0);

  PagedEffect* pageless = new PagedEffect(false);
  pageless->AddRef();
  pageless->SetTimelineSite(&site_);
  EXPECT_EQ(pageless->CreatePage(host_.GetSafeHwnd()), E_FAIL);
  pageless->Release();
}

TEST_F(HostedPageTest, TheScrollOffsetIsTakenOnlyWithAPageAndAppliedToTheNextOne) {
  effect_->SetTimelineSite(&site_);
  int offset = -1;
  EXPECT_EQ(page_->SetScrollOffset(30), S_OK);
  EXPECT_EQ(page_->GetScrollOffset(&offset), S_OK);
  EXPECT_EQ(offset, 0);
  ASSERT_EQ(page_->CreatePage(host_.GetSafeHwnd()), S_OK);
  EXPECT_EQ(PagePlace(), (POINT{0, 0}));
  EXPECT_EQ(page_->SetScrollOffset(25), S_OK);
  EXPECT_EQ(PagePlace(), (POINT{-25, 0}));
  page_->GetScrollOffset(&offset);
  EXPECT_EQ(offset, 25);
  // A new page after DestroyPage starts where the last one was scrolled to.
  page_->DestroyPage();
  EXPECT_EQ(page_->SetScrollOffset(40), S_OK);  // no page: ignored
  ASSERT_EQ(page_->CreatePage(host_.GetSafeHwnd()), S_OK);
  EXPECT_EQ(PagePlace(), (POINT{-25, 0}));
  EXPECT_EQ(page_->SetScrollOffset2(10, 5), S_OK);
  EXPECT_EQ(PagePlace(), (POINT{-10, -5}));
  page_->GetScrollOffset(&offset);
  EXPECT_EQ(offset, 10);
  int cx = 0, cy = 0;
  page_->GetPageSize(&cx, &cy);
  EXPECT_EQ(cx, 200);
}

TEST_F(HostedPageTest, HitTestsNameTheControlForATipOrMinusOne) {
  effect_->SetTimelineSite(&site_);
  int id = 0;
  POINT point = OnHost(20, 20);
  EXPECT_EQ(page_->HitTestTool(&point, nullptr, &id), S_OK);  // no page yet
  EXPECT_EQ(id, -1);
  ASSERT_EQ(page_->CreatePage(host_.GetSafeHwnd()), S_OK);
  CWindow* window = effect_->PageWindow();
  ASSERT_NE(window, nullptr);
  struct Case {
    POINT onHost;
    int id;
    UINT flags;  // added to the flags given
    HWND tool;
  };
  const HWND button = window->GetDlgItem(kButtonId)->GetSafeHwnd();
  const HWND edit = window->GetDlgItem(kEditId)->GetSafeHwnd();
  const Case cases[] = {
      {{20, 20}, static_cast<int>(kButtonId), TTF_IDISHWND, button},
      {{100, 20}, static_cast<int>(kEditId), TTF_IDISHWND | TTF_CENTERTIP | TTF_NOT_BUTTON, edit},
      {{150, 20}, -1, 0, nullptr},   // a label of id 0xFFFF
      {{20, 45}, -1, 0, nullptr},    // a label of id 0
      {{100, 45}, -1, 0, nullptr},   // the page's background
      {{250, 80}, -1, 0, nullptr},   // beside the page
  };
  for (const Case& c : cases) {
    TOOLINFO info;
    info.uFlags = 0x10;  // the host's own flag stays
    point = OnHost(c.onHost.x, c.onHost.y);
    EXPECT_EQ(page_->HitTestTool(&point, &info, &id), S_OK);
    EXPECT_EQ(id, c.id) << c.onHost.x << "," << c.onHost.y;
    EXPECT_EQ(info.uFlags, 0x10u | c.flags) << c.onHost.x << "," << c.onHost.y;
    if (c.tool) {
      EXPECT_EQ(info.hwnd, host_.GetSafeHwnd());
      EXPECT_EQ(info.uId, reinterpret_cast<UINT_PTR>(c.tool));
      EXPECT_EQ(info.lpszText, LPSTR_TEXTCALLBACK);
    } else {
      EXPECT_EQ(info.hwnd, nullptr);
      EXPECT_EQ(info.lpszText, nullptr);
    }
  }
  // Scrolled, the same screen point finds what now lies under it.
  page_->SetScrollOffset(60);
  point = OnHost(20, 20);
  page_->HitTestTool(&point, nullptr, &id);
  EXPECT_EQ(id, static_cast<int>(kEditId));
}

TEST_F(HostedPageTest, RefreshEnablesTheControlsWhereTheKeyFramesAllowEditing) {
  effect_->SetTimelineSite(&site_);
  EXPECT_EQ(page_->RefreshPage(0), 1);  // no page: nothing to enable
  ASSERT_EQ(page_->CreatePage(host_.GetSafeHwnd()), S_OK);
  CWindow* edit = effect_->PageWindow()->GetDlgItem(kEditId);
  site_.position = 10;
  ASSERT_EQ(effect_->AddKey(10), S_OK);
  struct Case {
    int position;
    bool enabled;
  } const cases[] = {{10, true}, {20, false}, {10, true}};
  for (const Case& c : cases) {
    site_.position = c.position;
    EXPECT_EQ(page_->RefreshPage(0), 1);
    EXPECT_EQ(edit->IsWindowEnabled() != FALSE, c.enabled) << c.position;
  }
}

// The program lends its windows by handle and widget; a handle of no live
// window gives nothing.
TEST_F(HostedPageTest, TheProgramLendsItsWindowsByHandleAndWidget) {
  ASSERT_TRUE(HostWindowsAvailable());
  EXPECT_EQ(HostWindowWidget(host_.GetSafeHwnd()), host_.GetWidget());
  EXPECT_EQ(HostWidgetWindow(host_.GetWidget()), host_.GetSafeHwnd());
  CWindow gone;
  ASSERT_TRUE(gone.Create(nullptr, WS_POPUP, RECT{0, 0, 10, 10}, 0));
  const HWND handle = gone.GetSafeHwnd();
  gone.DestroyWindow();
  EXPECT_EQ(HostWindowWidget(handle), nullptr);
  EXPECT_EQ(HostWidgetWindow(nullptr), nullptr);
  // The page made inside the lent widget is that widget's child.
  effect_->SetTimelineSite(&site_);
  ASSERT_EQ(page_->CreatePage(host_.GetSafeHwnd()), S_OK);
  EXPECT_EQ(effect_->PageWindow()->GetWidget()->parentWidget(), host_.GetWidget());
}

TEST(EffectPage, CallsThatNeedTheSiteFailWithoutOne) {
  PagedEffect* effect = new PagedEffect(true);
  effect->AddRef();
  EXPECT_EQ(effect->RefreshPage(0), E_FAIL);
  EXPECT_EQ(effect->CreatePage(nullptr), E_FAIL);
  effect->Release();
}

// Each call hands out a string of its own that the caller frees (the
// module keeps its path).
TEST(EffectPage, TheHelpFileIsACopyForTheCallerToFree) {
  PagedEffect* effect = new PagedEffect(true);
  effect->AddRef();
  BSTR first = nullptr;
  BSTR second = nullptr;
  ASSERT_EQ(effect->GetHelpFile(&first), S_OK);
  ASSERT_EQ(effect->GetHelpFile(&second), S_OK);
  EXPECT_NE(first, second);
  const std::string path = BstrToUtf8(first);
  EXPECT_EQ(path, BstrToUtf8(second));
  ASSERT_GE(path.size(), 4u);
  EXPECT_EQ(path.substr(path.size() - 4), ".HLP");
  SysFreeString(first);
  SysFreeString(second);
  EXPECT_EQ(effect->GetHelpFile(nullptr), E_POINTER);
  HINSTANCE instance = nullptr;
  EXPECT_EQ(effect->GetResourceInstance(&instance), S_OK);
  EXPECT_NE(instance, nullptr);
  effect->Release();
}

}  // namespace
}  // namespace overlay
