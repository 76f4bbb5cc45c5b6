/*
 * Makes the title-list menu VOB: a composer component renders the pages, and this code reads the
 * packs back, adds button highlights, subpicture packs and padding, and renumbers sectors and
 * clocks to match. Init must succeed first, then AddTitleLine runs once per title, then
 * WriteMenuVob; without a composer the last two return E_FAIL. WriteMenuVob calls
 * BuildMenuHighlight for the full NAV packs, which asks MenuButtonNeighbours where the arrow keys
 * lead. Sector numbers and clocks depend on the packs inserted before them, so the packs are
 * handled strictly in file order.
 */
#include "libs/copyengine/dvdvideo/title_list_menu.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "dvdformat/packs/dvd_packs.h"
#include "dvdformat/streams/ps_fields.h"
#include "dvdformat/streams/subpicture_builder.h"

namespace {

// Used both for the composer's layout and for the title number in a button's jump, so the two
// cannot drift apart.
constexpr int kLinesPerPage = 6;

struct Geometry {
  int height;
  RECT lines[kLinesPerPage];
  // Each text area is its line area with the left edge moved in by 20 and the top by 7.
  RECT texts[kLinesPerPage];
  RECT previous;
  RECT next;
};

// Six line areas, their text areas and the page buttons, NTSC and PAL.
constexpr Geometry kNtsc = {480,
                            {{103, 108, 623, 137},
                             {103, 152, 623, 181},
                             {103, 197, 623, 226},
                             {103, 241, 623, 270},
                             {103, 286, 623, 315},
                             {103, 331, 623, 360}},
                            {{123, 115, 623, 137},
                             {123, 159, 623, 181},
                             {123, 204, 623, 226},
                             {123, 248, 623, 270},
                             {123, 293, 623, 315},
                             {123, 338, 623, 360}},
                            {102, 385, 173, 414},
                            {554, 385, 624, 414}};
// The PAL places are the NTSC ones moved down by 20, with the same x values.
constexpr Geometry kPal = {576,
                           {{103, 128, 623, 157},
                            {103, 172, 623, 201},
                            {103, 217, 623, 246},
                            {103, 261, 623, 290},
                            {103, 306, 623, 335},
                            {103, 351, 623, 380}},
                           {{123, 135, 623, 157},
                            {123, 179, 623, 201},
                            {123, 224, 623, 246},
                            {123, 268, 623, 290},
                            {123, 313, 623, 335},
                            {123, 358, 623, 380}},
                           {102, 405, 173, 434},
                           {554, 405, 624, 434}};

// NAV pack offsets: PCI general information from 45, its highlight
// information from 141; DSI general information from 1,031.
constexpr std::size_t kPciStartPtm = 57;
constexpr std::size_t kPciEndPtm = 61;
constexpr std::size_t kHighlight = 141;
constexpr std::size_t kDsiFirstReference = 1043;
constexpr std::size_t kDsiVobEndPtm = 1079;
constexpr std::size_t kDsiVobuSearch = 1265;
constexpr int kVobuSearchEntries = 42;
constexpr std::uint32_t kScrStep = 147;
constexpr int kGroupPacks = 32;

// Reads big-endian byte by byte, so odd offsets such as 57 need no alignment.
std::uint32_t Get32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}
void Put32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

// Picture path and text go into fixed arrays; snprintf cuts what is too long and still ends it
// with a zero.
MenuComposerItem Item(ULONG kind, const RECT& area, const std::string& picture, const std::string& text = "") {
  MenuComposerItem item;
  item.kind = kind;
  item.area = area;
  std::snprintf(item.picture, sizeof item.picture, "%s", picture.c_str());
  std::snprintf(item.text, sizeof item.text, "%s", text.c_str());
  return item;
}

std::uint64_t ReadScrBase(const std::uint8_t* pack) {
  std::uint64_t base = 0;
  std::uint32_t extension = 0;
  PsReadScr(pack + 4, &base, &extension);
  return base;
}

// Reads the old clock first only to keep its extension; the base alone changes.
void WriteScrBase(std::uint8_t* pack, std::uint64_t base) {
  std::uint64_t old = 0;
  std::uint32_t extension = 0;
  PsReadScr(pack + 4, &old, &extension);
  PsWriteScrLow32(pack + 4, base, extension);
}

}  // namespace

// Parts of a second are dropped: 7,384,900 ms gives 7,384 s, shown as 02:03:04. The buffer holds
// 199 characters, so a very long name pushes the duration out of the line.
std::string TitleListLine(int title, const std::string& name, std::uint64_t milliseconds) {
  const std::uint64_t s = milliseconds / 1000;
  char line[200];
  std::snprintf(line, sizeof line, "  %02d. %s  (%02d:%02d:%02d)", title, name.c_str(), static_cast<int>(s / 3600),
                static_cast<int>(s % 3600 / 60), static_cast<int>(s % 60));
  return line;
}

// k and the results count from 1, in the order up, down, left, right. A direction with no button
// beyond the edge gives k itself, so that arrow key stays put.
void MenuButtonNeighbours(const std::vector<MenuButton>& buttons, int k, int neighbours[4]) {
  const RECT& own = buttons[static_cast<std::size_t>(k - 1)].area;
  const auto centreX = [](const RECT& r) { return (static_cast<long long>(r.left) + r.right) / 2; };
  const auto centreY = [](const RECT& r) { return (static_cast<long long>(r.top) + r.bottom) / 2; };
  for (int direction = 0; direction < 4; ++direction) {
    int best = k;
    long long bestDistance = -1;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
      const RECT& r = buttons[i].area;
      // The comparisons are strict, so a button that touches or overlaps this edge does not count,
      // and neither does the button itself.
      const bool beyond = direction == 0   ? r.bottom < own.top
                          : direction == 1 ? r.top > own.bottom
                          : direction == 2 ? r.right < own.left
                                           : r.left > own.right;
      if (!beyond) continue;
      const long long dx = centreX(r) - centreX(own), dy = centreY(r) - centreY(own);
      const long long distance = dx * dx + dy * dy;
      // Squared distances are enough for comparing. A tie keeps the earlier button: from the sixth
      // NTSC line (centre 363, 345) the page buttons at x 137 and 589 are both 226 away sideways,
      // so Down goes to the one listed first.
      if (bestDistance < 0 || distance < bestDistance) {
        bestDistance = distance;
        best = static_cast<int>(i) + 1;
      }
    }
    neighbours[direction] = best;
  }
}

// Overwrites the highlight area of a NAV pack in place. Title buttons must come first in the list
// and in title order, with the two page buttons last, because positions decide both the title
// numbers and the count in h[18].
void BuildMenuHighlight(std::uint8_t* pack, int page, std::uint32_t start, const std::vector<MenuButton>& buttons,
                        bool pal) {
  std::uint8_t* h = pack + kHighlight;
  const int n = std::min<int>(static_cast<int>(buttons.size()), 36);
  // Clears 22 bytes of general data, three colour groups of 8 bytes and 36 buttons of 18 bytes, so
  // unused buttons stay zero.
  std::memset(h, 0, 22 + 24 + 36 * 18);
  h[1] = 0x01;  // status: new highlight information
  Put32(h + 2, start);
  // All ones in both end times means no end, so the buttons stay usable while the still picture is
  // shown.
  Put32(h + 6, 0xFFFFFFFF);
  Put32(h + 10, 0xFFFFFFFF);
  h[14] = 0x10;  // one button group
  h[16] = 0;
  h[17] = static_cast<std::uint8_t>(n);
  // Buttons that can be chosen by number: the last two, the page buttons, are left out, so 8
  // buttons give 6. The max keeps a list shorter than two from going negative.
  h[18] = static_cast<std::uint8_t>(std::max(0, n - 2));
  for (int group = 0; group < 3; ++group) {
    // The two words differ only in the second byte, a colour byte, so activating a button changes
    // its colour and not its contrast.
    static const std::uint8_t kSelection[4] = {0x02, 0x01, 0x0F, 0x0F};
    static const std::uint8_t kAction[4] = {0x02, 0x00, 0x0F, 0x0F};
    std::memcpy(h + 22 + group * 8, kSelection, 4);
    std::memcpy(h + 22 + group * 8 + 4, kAction, 4);
  }
  const int yLimit = pal ? 574 : 479;
  for (int k = 1; k <= n; ++k) {
    const MenuButton& button = buttons[static_cast<std::size_t>(k - 1)];
    std::uint8_t* b = h + 46 + (k - 1) * 18;
    const int x0 = static_cast<int>(button.area.left) & 0x3FF, x1 = static_cast<int>(button.area.right) & 0x3FF;
    int y0 = static_cast<int>(button.area.top), y1 = static_cast<int>(button.area.bottom);
    // A top of 0 or 1 becomes 2 and the bottom is held to the limit before both are cut to 10
    // bits; x values are only cut.
    if (y0 == 0 || y0 == 1) y0 = 2;
    if (y1 > yLimit) y1 = yLimit;
    y0 &= 0x3FF;
    y1 &= 0x3FF;
    // Two 10-bit values are packed around the colour group number in the top bits: 103 and 623
    // (0x067, 0x26F) with group 1 give 0x46, 0x72, 0x6F.
    b[0] = static_cast<std::uint8_t>(1 << 6 | x0 >> 4);
    b[1] = static_cast<std::uint8_t>((x0 & 0x0F) << 4 | x1 >> 8);
    b[2] = static_cast<std::uint8_t>(x1);
    b[3] = static_cast<std::uint8_t>(y0 >> 4);  // no auto action
    b[4] = static_cast<std::uint8_t>((y0 & 0x0F) << 4 | y1 >> 8);
    b[5] = static_cast<std::uint8_t>(y1);
    int neighbours[4];
    MenuButtonNeighbours(buttons, k, neighbours);
    for (int d = 0; d < 4; ++d) b[6 + d] = static_cast<std::uint8_t>(neighbours[d] & 0x3F);
    std::uint8_t* command = b + 10;
    if (button.type == kMenuItemNextPage || button.type == kMenuItemPreviousPage) {
      // Link to the next (previous) program, button 1 selected.
      const std::uint8_t link[8] = {0x20, 0x01, 0x00, 0x00, 0x00, 0x00, 0x04,
                                    static_cast<std::uint8_t>(button.type == kMenuItemNextPage ? 0x06 : 0x07)};
      std::memcpy(command, link, 8);
    } else {
      // Titles run on across pages: button 2 on page 1, the second page, jumps to title 6 + 2 = 8.
      const int title = kLinesPerPage * page + k;
      const std::uint8_t jump[8] = {0x30, 0x02, 0x00, 0x00, 0x00, static_cast<std::uint8_t>(title), 0x00, 0x00};
      std::memcpy(command, jump, 8);
    }
  }
}

void CMenuComposer::Release() { composer_.Release(); }

// Dropping the old composer first makes Init repeatable, with no lines left from an earlier menu.
// If a later setup step fails the composer is released again, so a half-configured one cannot be
// used.
HRESULT CMenuComposer::Init(int tvSystem, const std::string& pictureFolder) {
  Release();
  tvSystem_ = tvSystem;
  pictureFolder_ = pictureFolder;
  const HRESULT created = composer_.CoCreateInstance(CLSID_MenuComposer, nullptr, CLSCTX_INPROC_SERVER);
  if (FAILED(created)) return created;
  const bool pal = tvSystem != 0;
  const Geometry& g = pal ? kPal : kNtsc;
  MenuComposerLayout layout;
  layout.version = 1;
  layout.linesPerPage = kLinesPerPage;
  for (int i = 0; i < kLinesPerPage; ++i) {
    layout.lineAreas[i] = g.lines[i];
    layout.textAreas[i] = g.texts[i];
  }
  const auto picture = [&](const char* name) { return pictureFolder_ + "/" + name + ".bmp"; };
  LOGFONT font;
  // By the LOGFONT convention a negative height asks for character height, not cell height.
  font.lfHeight = -14;
  font.lfWeight = FW_NORMAL;
  std::snprintf(font.lfFaceName, sizeof font.lfFaceName, "%s", "Sans");  // fontconfig's default sans
  HRESULT hr = composer_->SetLayout(&layout);
  if (SUCCEEDED(hr)) hr = composer_->SetTvStandard(pal ? kMenuTvPal : kMenuTvNtsc);
  MenuComposerItem items[3] = {Item(kMenuItemBackground, RECT{0, 0, 720, g.height}, picture("mdvd_base")),
                               Item(kMenuItemPreviousPage, g.previous, picture("mdvd_prev")),
                               Item(kMenuItemNextPage, g.next, picture("mdvd_next"))};
  for (const MenuComposerItem& item : items) {
    // After the first failure the remaining steps are skipped and that first error is returned.
    if (SUCCEEDED(hr)) hr = composer_->AddItem(&item, 0);
  }
  if (SUCCEEDED(hr)) hr = composer_->SetFont(&font);
  if (FAILED(hr)) Release();
  return hr;
}

// Call it in title order, since a button's place in the list decides the title it plays. The area
// stays empty because the line places were given with SetLayout.
HRESULT CMenuComposer::AddTitleLine(const std::string& text) {
  if (!composer_) return E_FAIL;
  const MenuComposerItem item = Item(kMenuItemTitleLine, RECT{}, pictureFolder_ + "/mdvd_title.bmp", text);
  return composer_->AddItem(&item, 0);
}

HRESULT CMenuComposer::WriteMenuVob(const std::string& path) {
  if (!composer_) return E_FAIL;
  namespace fs = std::filesystem;
  const fs::path output(path);
  // The rendered page goes to a file beside the output, its name led by an underscore, and is read
  // back from there.
  const std::string temporary = (output.parent_path() / ("_" + output.filename().string())).string();
  const bool pal = tvSystem_ != 0;
  // One frame in 90 kHz ticks: 1/25 s for PAL, 1001/30000 s for NTSC.
  const std::uint32_t frame = pal ? 3600 : 3003;
  ULONG pages = 0;
  if (FAILED(composer_->GetPageCount(&pages))) return E_FAIL;
  std::uint32_t running = 0;
  bool lastFailed = false;
  std::ofstream out;
  for (ULONG p = 0; p < pages; ++p) {
    const BITMAPINFOHEADER* header = nullptr;
    const BYTE* pixels = nullptr;
    lastFailed = FAILED(composer_->RenderPage(p, CComBSTR(temporary))) ||
                 FAILED(composer_->GetPageInfo(p, &header, &pixels)) || !header || !pixels;
    if (lastFailed) continue;
    std::vector<std::uint8_t> packs;
    {
      std::ifstream in(temporary, std::ios::binary);
      packs.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::size_t count = packs.size() / kDvdSector;
    std::vector<MenuButton> buttons;
    ULONG buttonCount = 0;
    if (SUCCEEDED(composer_->GetButtonCount(p, &buttonCount))) {
      for (ULONG k = 0; k < buttonCount; ++k) {
        MenuButton button;
        if (SUCCEEDED(composer_->GetButton(p, k, &button.type, &button.area))) buttons.push_back(button);
      }
    }
    CSubpictureBuilder builder;
    builder.tvSystem = pal ? 1 : 0;
    // This first build only tells how many packs the subpicture takes, which the NAV packs must
    // count before any is written.
    const int unitPacks = builder.BuildUnit(nullptr, header, pixels, kColourWord, 0, 0, false, 0);
    // Where each VOBU ends: its NAV pack's last sector counts the
    // subpicture packs after it and, for the page's last VOBU, the padding
    // to the next group of 32 packs.
    std::vector<std::size_t> navs;
    for (std::size_t i = 0; i < count; ++i) {
      if (IsNavPack(packs.data() + i * kDvdSector)) navs.push_back(i);
    }
    const std::uint64_t pageEnd = std::uint64_t{running} + count + navs.size() * static_cast<std::uint64_t>(unitPacks);
    // A page of 40 packs with one NAV pack and 3 subpicture packs, starting at sector 0, ends at
    // 43 and gets 21 padding packs to reach 64. The outer remainder turns a full 32 into 0.
    const std::uint32_t padding = static_cast<std::uint32_t>((kGroupPacks - pageEnd % kGroupPacks) % kGroupPacks);
    // Opened at the first page that renders, so no file is made when none does.
    if (!out.is_open()) out.open(path, std::ios::binary | std::ios::app);
    if (!out) return E_FAIL;
    // Clock ticks taken so far by inserted packs; later rendered packs of this page are delayed by
    // it. It starts again at 0 for the next page.
    std::uint64_t shift = 0;
    std::uint64_t lastScr = 0;
    std::uint8_t spu[kDvdSector];
    for (std::size_t i = 0; i < count; ++i) {
      std::uint8_t* pack = packs.data() + i * kDvdSector;
      const bool nav = IsFullNavPack(pack);
      std::uint32_t start = 0;
      if (nav) {
        start = Get32(pack + kPciStartPtm);
        const auto at = std::find(navs.begin(), navs.end(), i);
        const std::size_t nextNav = at + 1 != navs.end() ? *(at + 1) : count;
        const bool lastVobu = nextNav == count;
        // Counted from the NAV pack itself, hence the minus 1: in the example of 40, 3 and 21
        // packs this is 40 + 3 - 1 + 21 = 63.
        const std::uint32_t end = static_cast<std::uint32_t>(nextNav - i) + static_cast<std::uint32_t>(unitPacks) - 1 +
                                  (lastVobu ? padding : 0);
        // running also counts inserted and padding packs, so it is this pack's sector in the final
        // VOB, not in the rendered page.
        Put32(pack + kPciNavPackLbn, running);
        Put32(pack + kDsiNavPackLbn, running);
        Put32(pack + kDsiVobuEnd, end);
        // Each page is a VOB of its own, numbered from 1, with the single cell 1.
        pack[kDsiVobId] = static_cast<std::uint8_t>((p + 1) >> 8);
        pack[kDsiVobId + 1] = static_cast<std::uint8_t>(p + 1);
        pack[kDsiCellId] = 1;
        Put32(pack + kPciEndPtm, start + 12 * frame);
        Put32(pack + kDsiVobEndPtm, start + 12 * frame);
        for (int r = 0; r < 3; ++r) {
          std::uint8_t* reference = pack + kDsiFirstReference + 4 * r;
          // The subpicture packs go between the NAV pack and the picture data, so the distances to
          // the reference pictures grow by their number. Zero means no such picture and stays
          // zero.
          if (Get32(reference) != 0) Put32(reference, Get32(reference) + static_cast<std::uint32_t>(unitPacks));
        }
        for (int e = 0; e < kVobuSearchEntries; ++e) {
          std::uint8_t* entry = pack + kDsiVobuSearch + 4 * e;
          const std::uint32_t value = Get32(entry);
          // Low 30 bits all ones mean there is no such VOBU; adding to them would turn that mark
          // into a false distance. In other entries the top two flag bits are kept.
          if ((value & 0x3FFFFFFF) == 0x3FFFFFFF) continue;
          Put32(entry, (value & 0xC0000000) | (((value & 0x3FFFFFFF) + static_cast<std::uint32_t>(unitPacks)) & 0x3FFFFFFF));
        }
        // Must run before the pack is written out; start ties the highlight to the beginning of
        // this VOBU.
        BuildMenuHighlight(pack, static_cast<int>(p), start, buttons, pal);
      }
      if (IsPackStart(pack)) {
        lastScr = ReadScrBase(pack) + shift;
        WriteScrBase(pack, lastScr);
      }
      out.write(reinterpret_cast<const char*>(pack), kDvdSector);
      ++running;
      if (!nav) continue;
      const std::uint64_t navScr = lastScr;
      // Building the unit again makes NextPack hand out its packs from the first one for this NAV
      // pack.
      builder.BuildUnit(nullptr, header, pixels, kColourWord, 0, 0, false, 0);
      // Turns 90 kHz ticks into 100 ns units: 90,000 ticks become 10,000,000.
      const std::int64_t presentation = static_cast<std::int64_t>(std::llround(start * 1000.0 / 9.0));
      for (int k = 0; k < unitPacks; ++k) {
        std::memset(spu, 0, sizeof spu);
        // The 14-byte pack header is borrowed from the NAV pack; its clock is replaced below, and
        // NextPack supplies what follows.
        std::memcpy(spu, pack, 14);
        if (!builder.NextPack(spu, presentation)) break;
        // Only packs whose PES header carries a time stamp are touched; the flag sits at 14 + 7
        // and the stamp at 14 + 9.
        if ((spu[21] & 0x80) != 0) {
          // The time stamp falls on a frame.
          std::uint64_t pts = 0;
          PsReadTimeStamp(spu + 23, &pts);
          // Rounds to the nearest frame: in PAL, 27,100 becomes 28,800, which is 8 frames.
          pts = (pts + frame / 2) / frame * frame;
          PsWriteTimeStamp(spu + 23, pts);
          // The upper four bits 0010 mark a presentation time without a decoding time; the lower
          // four hold part of the stamp and are kept.
          spu[23] = static_cast<std::uint8_t>((spu[23] & 0x0F) | 0x20);
        }
        shift += kScrStep;
        lastScr = navScr + shift;
        WriteScrBase(spu, lastScr);
        out.write(reinterpret_cast<const char*>(spu), kDvdSector);
        ++running;
      }
    }
    for (std::uint32_t k = 0; k < padding; ++k) {
      // The buffer is filled afresh, so each padding pack needs its own clock, carried on from the
      // last pack written. Counting them in running lets the next page start on a multiple of 32.
      FillPaddingPack(spu);
      lastScr += kScrStep;
      WriteScrBase(spu, lastScr);
      out.write(reinterpret_cast<const char*>(spu), kDvdSector);
      ++running;
    }
  }
  std::error_code error;
  // The error_code form does not throw, so a temporary file that is not there does no harm.
  fs::remove(temporary, error);
  if (out.is_open()) {
    out.close();
    // Checked after close because buffered data may fail only then; an earlier failed write has
    // left its mark in the stream too.
    if (!out) return E_FAIL;
  }
  return lastFailed ? E_FAIL : S_OK;
}
