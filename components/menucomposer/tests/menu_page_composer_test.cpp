// The menu composer: pages of six lines with their buttons in order, the
// highlight bitmap whose outlines come out as code 2 from the copy's
// subpicture builder and the project's subpicture decoder, and a rendered
// page: the pictures and the text on it, one VOBU of the program's
// DVD-Video multiplexer.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>

#include "components/dvd/dvd_subpicture.h"
#include "components/menucomposer/menu_page_composer.h"
#include "dvdformat/packs/dvd_packs.h"
#include "dvdformat/streams/subpicture_builder.h"
#include "platform/com/com_ptr.h"
#include "testing/build_paths.h"
#include "testing/test_support.h"

namespace {

namespace fs = std::filesystem;

// The lines are 29 pixels high with gaps of 15 or 16 between them, so their outlines never touch
// and the background shows in between.
constexpr RECT kLines[6] = {{103, 108, 623, 137}, {103, 152, 623, 181}, {103, 197, 623, 226},
                            {103, 241, 623, 270}, {103, 286, 623, 315}, {103, 331, 623, 360}};
// Each text area starts 20 pixels right of and 7 below its line's corner and shares the line's
// right and bottom edges.
constexpr RECT kTexts[6] = {{123, 115, 623, 137}, {123, 159, 623, 181}, {123, 204, 623, 226},
                            {123, 248, 623, 270}, {123, 293, 623, 315}, {123, 338, 623, 360}};
// The page buttons start at row 385, below the last line's bottom at 360, so no button overlaps
// another and every probe hits one button.
constexpr RECT kPrevious = {102, 385, 173, 414};
constexpr RECT kNext = {554, 385, 624, 414};

bool Same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The pictures are read from disk, from a folder given by a macro.
std::string Picture(const char* name) { return std::string(CORVALA_MENU_PICTURES) + "/" + name + ".bmp"; }

// snprintf cuts an overlong path or text to the array and still terminates it.
MenuComposerItem Item(ULONG kind, RECT area, const std::string& picture, const std::string& text = "") {
  MenuComposerItem item;
  item.kind = kind;
  item.area = area;
  std::snprintf(item.picture, sizeof item.picture, "%s", picture.c_str());
  std::snprintf(item.text, sizeof item.text, "%s", text.c_str());
  return item;
}

// Each test starts with a fresh composer that has a layout, the NTSC frame, a font and three
// pictures, but no title lines.
class MenuPageComposerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CMenuPageComposer::Create(IID_IMenuComposer, reinterpret_cast<void**>(&composer.p)), S_OK);
    // DrawPage is not part of the interface, so the tests reach it through the class. This pointer
    // holds no reference; the smart pointer keeps the object alive.
    object = static_cast<CMenuPageComposer*>(composer.p);
    MenuComposerLayout layout;
    // The other scalar fields keep their defaults, and the S_OK expected below relies on the
    // default version being accepted.
    layout.linesPerPage = 6;
    for (int i = 0; i < 6; ++i) {
      layout.lineAreas[i] = kLines[i];
      layout.textAreas[i] = kTexts[i];
    }
    ASSERT_EQ(composer->SetLayout(&layout), S_OK);
    ASSERT_EQ(composer->SetTvStandard(kMenuTvNtsc), S_OK);
    const MenuComposerItem items[] = {Item(kMenuItemBackground, {0, 0, 720, 480}, Picture("mdvd_base")),
                                      Item(kMenuItemPreviousPage, kPrevious, Picture("mdvd_prev")),
                                      Item(kMenuItemNextPage, kNext, Picture("mdvd_next"))};
    for (const auto& item : items) ASSERT_EQ(composer->AddItem(&item, 0), S_OK);
    LOGFONT font;
    font.lfHeight = -14;
    ASSERT_EQ(composer->SetFont(&font), S_OK);  // no face name: the default sans
  }

  // Adds to the lines already there, and the numbering restarts at 01 on each call. The item area
  // stays empty because the composer places lines by the layout.
  void AddLines(int count) {
    for (int i = 1; i <= count; ++i) {
      const auto line = Item(kMenuItemTitleLine, {}, Picture("mdvd_title"), "  0" + std::to_string(i) + ". TITLE");
      ASSERT_EQ(composer->AddItem(&line, 0), S_OK);
    }
  }

  CComPtr<IMenuComposer> composer;
  CMenuPageComposer* object = nullptr;
};

TEST_F(MenuPageComposerTest, PagesOfSixLinesListTitleButtonsThenThePageButtons) {
  // Line totals on both sides of each page boundary. For 13 lines, two full pages leave one line
  // on the third, which with the two page buttons makes 3.
  const struct {
    int lines;
    ULONG pages;
    ULONG lastPageButtons;
  } cases[] = {{0, 1, 2}, {1, 1, 3}, {6, 1, 8}, {7, 2, 3}, {8, 2, 4}, {13, 3, 3}};
  int added = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    // Lines accumulate in the one composer, so just the difference is added, and the totals in the
    // table must not decrease.
    AddLines(c.lines - added);
    added = c.lines;
    ULONG pages = 0;
    ASSERT_EQ(composer->GetPageCount(&pages), S_OK);
    EXPECT_EQ(pages, c.pages);
    ULONG count = 0;
    ASSERT_EQ(composer->GetButtonCount(pages - 1, &count), S_OK);
    EXPECT_EQ(count, c.lastPageButtons);
    // Pages count from 0, so the page count itself is the first number refused.
    EXPECT_EQ(composer->GetButtonCount(pages, &count), E_INVALIDARG);
    for (ULONG page = 0; page < pages; ++page) {
      ASSERT_EQ(composer->GetButtonCount(page, &count), S_OK);
      for (ULONG k = 0; k < count; ++k) {
        ULONG type = 0;
        RECT area{};
        ASSERT_EQ(composer->GetButton(page, k, &type, &area), S_OK);
        // The last two entries are the page buttons. With a count of 3, index 0 is a title line, 1
        // is previous and 2 is next.
        if (k + 2 < count) {
          EXPECT_EQ(type, kMenuItemTitleLine);
          EXPECT_TRUE(Same(area, kLines[k]));
        } else {
          EXPECT_EQ(type, k + 2 == count ? kMenuItemPreviousPage : kMenuItemNextPage);
          EXPECT_TRUE(Same(area, k + 2 == count ? kPrevious : kNext));
        }
      }
      ULONG type = 0;
      RECT area{};
      EXPECT_EQ(composer->GetButton(page, count, &type, &area), E_INVALIDARG);
    }
  }
}

TEST_F(MenuPageComposerTest, TheHighlightGivesEachButtonOutlineCodeTwo) {
  // Eight lines fill page 0 and leave two on page 1, so both a full and a partly filled page are
  // checked.
  AddLines(8);
  for (ULONG page = 0; page < 2; ++page) {
    SCOPED_TRACE(page);
    const BITMAPINFOHEADER* header = nullptr;
    const BYTE* pixels = nullptr;
    // The header and pixels belong to the composer and are replaced by the next call, so they are
    // used within this pass of the loop.
    ASSERT_EQ(composer->GetPageInfo(page, &header, &pixels), S_OK);
    EXPECT_EQ(header->biWidth, 720);
    EXPECT_EQ(header->biHeight, 480);
    CSubpictureBuilder builder;
    builder.tvSystem = 0;
    // Forced, so that the decoder shows (and decodes) the unit.
    ASSERT_GT(builder.BuildUnit(nullptr, header, pixels, 0x22220F00, 0, 0, true, 0), 0);
    DvdSubpicture sp;
    ASSERT_TRUE(DecodeDvdSubpicture(std::span<const std::uint8_t>(builder.Unit(), builder.UnitSize()), &sp));
    ASSERT_EQ(sp.pixels.size(), std::size_t(sp.width) * sp.height);
    EXPECT_EQ(sp.x, 0);
    EXPECT_EQ(sp.width, 720);
    EXPECT_EQ(sp.alpha[2], 15);  // the outlines show; the other codes do not
    EXPECT_EQ(sp.alpha[0], 0);
    EXPECT_EQ(sp.alpha[1], 0);
    // The decoded unit may start below the top of the frame, hence the shift by sp.y. Columns need
    // no shift, since x is expected to be 0 and the width 720.
    const auto code = [&](int x, int y) { return sp.pixels[std::size_t(y - sp.y) * sp.width + x]; };
    const std::vector<RECT> buttons = page == 0 ? std::vector<RECT>{kLines[0], kLines[5], kPrevious, kNext}
                                                : std::vector<RECT>{kLines[0], kLines[1], kPrevious, kNext};
    // Probes for the previous button: corners (102, 385) and (172, 413) and the second outline row
    // at (137, 386) give 2, the middle (137, 399) gives 1, and (101, 399) just outside gives 0.
    for (const RECT& r : buttons) {
      EXPECT_EQ(code(r.left, r.top), 2);
      EXPECT_EQ(code(r.right - 1, r.bottom - 1), 2);
      EXPECT_EQ(code((r.left + r.right) / 2, r.top + 1), 2);
      EXPECT_EQ(code((r.left + r.right) / 2, (r.top + r.bottom) / 2), 1);
      EXPECT_EQ(code(r.left - 1, (r.top + r.bottom) / 2), 0);
    }
    // Page 2 has no third line.
    EXPECT_EQ(code(kLines[2].left, kLines[2].top), page == 0 ? 2 : 0);
    EXPECT_EQ(code(10, 470), 0);
  }
}

TEST_F(MenuPageComposerTest, ARenderedPageIsOneVobuWithThePicturesAndTheText) {
  AddLines(2);
  const std::vector<std::uint8_t> page = object->DrawPage(0);
  ASSERT_EQ(page.size(), 720u * 480 * 4);
  // Rows are top-down and tightly packed, 2880 bytes each, with blue, green and red in the first
  // three bytes of a pixel.
  const auto at = [&](int x, int y) { return page.data() + (std::size_t(y) * 720 + x) * 4; };
  // The title bar differs from the background beside it; the text is
  // drawn in white within the first text area, not in the third (empty).
  EXPECT_NE(std::memcmp(at(110, 120), at(50, 120), 3), 0);
  // Counts pixels with all three colours above 200, so nearly white pixels at letter edges count
  // as well.
  const auto whiteIn = [&](const RECT& r) {
    int white = 0;
    for (int y = r.top; y < r.bottom; ++y) {
      for (int x = r.left; x < r.right; ++x) white += at(x, y)[0] > 200 && at(x, y)[1] > 200 && at(x, y)[2] > 200;
    }
    return white;
  };
  EXPECT_GT(whiteIn(kTexts[0]), 20);
  EXPECT_EQ(whiteIn(kTexts[2]), 0);
  EXPECT_GT(whiteIn(kNext), 10);  // the ">>" label

  const fs::path dir = corvala::testing::MakeTempDir("menu-composer");
  const fs::path file = dir / "page.mpg";
  ASSERT_EQ(composer->RenderPage(0, CComBSTR(file.string())), S_OK);
  std::ifstream in(file, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GE(bytes.size(), 2 * kDvdSector);
  ASSERT_EQ(bytes.size() % kDvdSector, 0u);
  int navs = 0;
  // Steps sector by sector. A navigation pack opens a VOBU, so finding exactly one, in the first
  // sector, means the file is a single VOBU.
  for (std::size_t at = 0; at < bytes.size(); at += kDvdSector) navs += IsFullNavPack(bytes.data() + at) ? 1 : 0;
  EXPECT_TRUE(IsFullNavPack(bytes.data()));
  EXPECT_EQ(navs, 1);
  // Two lines make one page, so page 1 is out of range.
  EXPECT_EQ(composer->RenderPage(1, CComBSTR(file.string())), E_INVALIDARG);
  fs::remove_all(dir);
}

TEST_F(MenuPageComposerTest, BadArgumentsAreRefused) {
  MenuComposerLayout layout;
  // SetUp had six lines accepted with the same default version, so the refusal here comes from the
  // line count.
  layout.linesPerPage = 7;
  EXPECT_EQ(composer->SetLayout(&layout), E_INVALIDARG);
  EXPECT_EQ(composer->SetTvStandard(12), E_INVALIDARG);
  const auto item = Item(9, {}, "");
  EXPECT_EQ(composer->AddItem(&item, 0), E_INVALIDARG);
  EXPECT_EQ(composer->AddItem(nullptr, 0), E_POINTER);
  LOGFONT font;
  // Zero stays zero once the sign is dropped and falls below the smallest text size.
  font.lfHeight = 0;
  EXPECT_EQ(composer->SetFont(&font), E_INVALIDARG);
  EXPECT_EQ(composer->Reserved4(), E_NOTIMPL);
}

}  // namespace
