// CQuolder through the shared library, as the program links it.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "components/menutemplate/qmt_builder.h"
#include "libs/menurender/quolder.h"
#include "libs/menurender/tests/menu_dib.h"
#include "libs/menurender/tests/menu_fixtures.h"

namespace {

std::string GoodTemplate() { return WriteMenu(BuildMenu(MenuFixture{}), "quolder.qmt"); }

}  // namespace

TEST(Quolder, LifecycleTable) {
  const std::string path = GoodTemplate();
  for (const int scenes : {0, -5, 1, 12}) {
    CQuolder q;
    ASSERT_TRUE(q.fnInitialize(path.c_str(), scenes)) << scenes;
    BITMAPINFOHEADER* dib = nullptr;
    ASSERT_TRUE(q.fnRenderMenuPage(&dib, 7)) << scenes;
    EXPECT_EQ(dib->biWidth, 720);
    EXPECT_TRUE(q.fnUninitialize());
  }
  CQuolder q;
  BITMAPINFOHEADER* untouched = reinterpret_cast<BITMAPINFOHEADER*>(0x1234);
  EXPECT_FALSE(q.fnRenderMenuPage(&untouched, 0));
  EXPECT_EQ(untouched, reinterpret_cast<BITMAPINFOHEADER*>(0x1234));
  EXPECT_FALSE(q.fnSetTitleText("x"));
  EXPECT_FALSE(q.fnSetSceneText("x"));
  EXPECT_TRUE(q.fnUninitialize());
  EXPECT_FALSE(q.fnInitialize("/no/such/template.qmt", 1));
  EXPECT_FALSE(q.fnInitialize(nullptr, 1));
  EXPECT_FALSE(q.fnRenderMenuPage(&untouched, 0));
  MenuFixture broken;
  broken.numbers = false;
  EXPECT_FALSE(q.fnInitialize(WriteMenu(BuildMenu(broken), "broken.qmt").c_str(), 1));
  EXPECT_FALSE(q.fnSetSceneText("x"));
}

TEST(Quolder, TextsAndTwoRendersInARow) {
  const std::string path = GoodTemplate();
  CQuolder q;
  ASSERT_TRUE(q.fnInitialize(path.c_str(), 0));
  ASSERT_TRUE(q.fnSetTitleText("Summer"));
  ASSERT_TRUE(q.fnSetSceneText(nullptr));
  BITMAPINFOHEADER* first = nullptr;
  ASSERT_TRUE(q.fnRenderMenuPage(&first, 0));
  // Empty labels: nothing white under the slots.
  int white = 0;
  for (int y = kSlotY + kSlotHeight + 8; y < kSlotY + kSlotHeight + 40; ++y) {
    for (int x = kSlotX0; x < kSlotX0 + kSlotWidth; ++x) white += NearColor(DibPixel(first, x, y), kFixtureLabel, 40);
  }
  EXPECT_EQ(white, 0);
  ASSERT_TRUE(q.fnSetSceneText("Beach"));
  BITMAPINFOHEADER* second = nullptr;
  ASSERT_TRUE(q.fnRenderMenuPage(&second, 0));
  white = 0;
  for (int y = kSlotY + kSlotHeight + 8; y < kSlotY + kSlotHeight + 40; ++y) {
    for (int x = kSlotX0; x < kSlotX0 + kSlotWidth; ++x) white += NearColor(DibPixel(second, x, y), kFixtureLabel, 40);
  }
  EXPECT_GT(white, 20);
  EXPECT_EQ(second->biSizeImage, 1382400u);  // the latest picture is the valid one
  // A second initialisation resets both texts: the default title renders.
  ASSERT_TRUE(q.fnInitialize(path.c_str(), 3));
  BITMAPINFOHEADER* third = nullptr;
  ASSERT_TRUE(q.fnRenderMenuPage(&third, 0));
  int yellow = 0;
  for (int y = 10; y < 70; ++y) {
    for (int x = 200; x < 520; ++x) yellow += NearColor(DibPixel(third, x, y), kFixtureTitle, 30);
  }
  EXPECT_GT(yellow, 40);
}

TEST(Quolder, CallbackAnswersOnlySceneTexts) {
  CQuolder q;
  std::string answer = "unchanged";
  const auto address = static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(&answer));
  for (int kind = 1; kind <= 6; ++kind) EXPECT_EQ(CQuolder::MenuRenderCallBack(kind, 0, address, nullptr), 0);
  EXPECT_EQ(answer, "unchanged");
  EXPECT_EQ(CQuolder::MenuRenderCallBack(2, 0, address, &q), 1);
  EXPECT_EQ(answer, "Enter text here");
  for (const int kind : {1, 3, 4, 5, 6, 7}) EXPECT_EQ(CQuolder::MenuRenderCallBack(kind, 0, address, &q), 0);
}

TEST(Quolder, CopiesShareOneRendererUntilTheLastGoes) {
  const std::string path = GoodTemplate();
  auto original = std::make_unique<CQuolder>();
  ASSERT_TRUE(original->fnInitialize(path.c_str(), 2));
  ASSERT_TRUE(original->fnSetSceneText("Copied"));
  CQuolder copy(*original);
  CQuolder assigned;
  assigned = copy;
  assigned = assigned;
  original.reset();  // one reference dropped; the renderer lives on
  BITMAPINFOHEADER* dib = nullptr;
  ASSERT_TRUE(copy.fnRenderMenuPage(&dib, 0));
  EXPECT_EQ(dib->biWidth, 720);
  EXPECT_TRUE(copy.fnUninitialize());
  EXPECT_FALSE(copy.fnRenderMenuPage(&dib, 0));
  ASSERT_TRUE(assigned.fnRenderMenuPage(&dib, 0));
  // Assigning an uninitialised object drops the shared renderer.
  assigned = copy;
  EXPECT_FALSE(assigned.fnRenderMenuPage(&dib, 0));
}

TEST(Quolder, OnlyTheClassIsExported) {
  Dl_info info{};
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&CQuolder::MenuRenderCallBack), &info), 0);
  void* library = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(library, nullptr) << info.dli_fname;
  EXPECT_NE(dlsym(library, "_ZN8CQuolder12fnInitializeEPKci"), nullptr);
  EXPECT_NE(dlsym(library, "_ZTV8CQuolder"), nullptr);
  // The renderer, the engine and the image buffers stay inside.
  EXPECT_EQ(dlsym(library, "_ZN17CMenuPageRenderer4LoadERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEEiS7_b"),
            nullptr);
  EXPECT_EQ(dlsym(library, "_Z17wcCreateComponentv"), nullptr);
  EXPECT_EQ(dlsym(library, "_Z9buf32FreeP9K32Buffer"), nullptr);
  dlclose(library);
}
