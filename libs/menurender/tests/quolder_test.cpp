// CQuolder through the shared library, as the program links it.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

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

namespace {

// Pixels of a colour in slot `k` (from 1) of the default fixture, inside its frame.
int SlotPixels(const BITMAPINFOHEADER* dib, int k, std::uint32_t colour) {
  int count = 0;
  const int x0 = kSlotX0 + (k - 1) * kSlotStep;
  for (int y = kSlotY + 20; y < kSlotY + kSlotHeight - 10; ++y) {
    for (int x = x0 + 20; x < x0 + kSlotWidth - 20; ++x) count += NearColor(DibPixel(dib, x, y), colour, 30);
  }
  return count;
}

// White pixels where the page number stands.
int PageNumberPixels(const BITMAPINFOHEADER* dib) {
  int count = 0;
  for (int y = 436; y < 470; ++y) {
    for (int x = 560; x < 720; ++x) count += NearColor(DibPixel(dib, x, y), 0x00FFFFFF, 60);
  }
  return count;
}

}  // namespace

// The page as the disc shows it: as many slots as the page has scenes, each
// with the picture the source gives (opaque whatever its fourth byte), the
// page number only with more than one page; a scene without a picture
// keeps the template's.
TEST(Quolder, ScenePagesShowTheirScenesWithTheirPictures) {
  const std::string path = GoodTemplate();
  constexpr std::uint32_t kColours[] = {0x000000FF, 0x0000FF00, 0x00FF0000, 0x0000FFFF, 0x00FF00FF};
  std::vector<int> asked;
  const auto source = [&asked, &kColours](int scene, int width, int height, unsigned char* pixels) {
    asked.push_back(scene);
    if (scene == 3) return false;
    const std::uint32_t c = kColours[scene];
    for (int i = 0; i < width * height; ++i) {
      pixels[i * 4] = static_cast<unsigned char>(c >> 16);
      pixels[i * 4 + 1] = static_cast<unsigned char>(c >> 8);
      pixels[i * 4 + 2] = static_cast<unsigned char>(c);
      pixels[i * 4 + 3] = 0;
    }
    return true;
  };
  const int area = (kSlotWidth - 40) * (kSlotHeight - 30);

  CQuolder two;
  BITMAPINFOHEADER* untouched = reinterpret_cast<BITMAPINFOHEADER*>(0x1234);
  EXPECT_FALSE(two.fnSetScenePictureSource(source));
  EXPECT_FALSE(two.fnRenderScenePage(&untouched, 0));
  EXPECT_EQ(two.fnGetPageCount(), 0);
  ASSERT_TRUE(two.fnInitialize(path.c_str(), 2));
  ASSERT_TRUE(two.fnSetScenePictureSource(source));
  EXPECT_EQ(two.fnGetPageCount(), 1);
  BITMAPINFOHEADER* page = nullptr;
  ASSERT_TRUE(two.fnRenderScenePage(&page, 0));
  EXPECT_EQ(asked, (std::vector<int>{0, 1}));
  EXPECT_GT(SlotPixels(page, 1, kColours[0]), area * 9 / 10);
  EXPECT_GT(SlotPixels(page, 2, kColours[1]), area * 9 / 10);
  // The third slot is not on the page: neither a picture nor the template's.
  EXPECT_EQ(SlotPixels(page, 3, kFixtureSlot), 0);
  EXPECT_EQ(SlotPixels(page, 3, kColours[2]), 0);
  EXPECT_EQ(PageNumberPixels(page), 0);
  EXPECT_FALSE(two.fnRenderScenePage(&untouched, 1));
  EXPECT_FALSE(two.fnRenderScenePage(&untouched, -1));
  EXPECT_EQ(untouched, reinterpret_cast<BITMAPINFOHEADER*>(0x1234));

  // Five scenes on three slots: two pages, numbered; the second page holds
  // scenes 4 and 5, the fourth without a picture of its own.
  CQuolder five;
  ASSERT_TRUE(five.fnInitialize(path.c_str(), 5));
  ASSERT_TRUE(five.fnSetScenePictureSource(source));
  EXPECT_EQ(five.fnGetPageCount(), 2);
  asked.clear();
  ASSERT_TRUE(five.fnRenderScenePage(&page, 1));
  EXPECT_EQ(asked, (std::vector<int>{3, 4}));
  EXPECT_GT(SlotPixels(page, 1, kFixtureSlot), area * 9 / 10);
  EXPECT_GT(SlotPixels(page, 2, kColours[4]), area * 9 / 10);
  EXPECT_EQ(SlotPixels(page, 3, kFixtureSlot), 0);
  EXPECT_GT(PageNumberPixels(page), 10);

  // The preview form still shows every slot with the template's picture.
  CQuolder preview;
  ASSERT_TRUE(preview.fnInitialize(path.c_str(), 2));
  ASSERT_TRUE(preview.fnRenderMenuPage(&page, 0));
  for (int k = 1; k <= 3; ++k) EXPECT_GT(SlotPixels(page, k, kFixtureSlot), area * 9 / 10) << k;
  EXPECT_GT(PageNumberPixels(page), 10);
}
