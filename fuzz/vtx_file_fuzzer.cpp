// The teletext page store file on any bytes: the input is written as a
// .vtx file and loaded by a page store. Loading stops cleanly wherever the
// file ends or breaks; at most 100 TOP titles come in. What was loaded is
// saved, loaded into a second store and saved again: the two saves are the
// same bytes. Every page of the second store is navigated to and shown as
// itself, then its subpages, coloured keys and links are tried.

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/misc_fuzz_seeds.h"
#include "libs/teletext/pages/page_store.h"

namespace {

// A broken promise names its line, then stops the run.
void CheckAt(bool condition, int line) {
  if (condition) return;
  std::fprintf(stderr, "check failed at line %d\n", line);
  std::abort();
}
#define Check(condition) CheckAt((condition), __LINE__)

// The folder of the inputs and saves, made once under TMPDIR.
const std::string& Folder() {
  static const std::string folder = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vtx-file-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    return pattern + "/";
  }();
  return folder;
}

bool WriteBytes(const std::string& path, const std::uint8_t* data, std::size_t size) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool ok = size == 0 || std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && ok;
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The display: what it was asked to show.
struct SShown {
  int pageNumber = 0;
  int shows = 0;
};

HRESULT Display(DWORD event, std::uintptr_t, std::uintptr_t, std::uintptr_t, void* context, std::uintptr_t record,
                std::uintptr_t) {
  auto* shown = static_cast<SShown*>(context);
  const auto* page = reinterpret_cast<const tTextpage*>(record);
  if (event == kPageEventShowPage && page && page->data) {
    // Every cell of the shown page is readable.
    unsigned sum = 0;
    for (int i = 0; i < kTextpageDataBytes; ++i) sum += page->data[i];
    (void)sum;
    shown->pageNumber = page->magazine * 256 + page->page;
    ++shown->shows;
  }
  return S_OK;
}

// A store that never saves by station name: its name is dropped before it
// goes.
void Forget(CTtxPageDB& store) { store.Reset(false, true); }

void MakeSeeds(const std::function<void(const std::string&, const corvala::fuzz::SeedBytes&)>& add) {
  CTtxPageDB store;
  store.SetDataFolder(Folder().c_str());
  tVTS_TSP_STATION station{};
  std::strcpy(station.name, "Seed Station");
  store.OnEvent(VBIDATA_EVENT_STATION, 0x0101, 0, reinterpret_cast<std::uintptr_t>(&station), sizeof station);
  for (auto [number, title] : {std::pair{0x100, "INDEX"}, {0x200, "NEWS"}, {0x300, "SPORT"}}) {
    store.AddTitle(number >> 8, number & 0xFF, title);
  }
  std::vector<BYTE> cells(kTextpageDataBytes);
  tTextpage ait{};
  ait.magazine = 1;
  ait.page = 0xF2;
  ait.rowMask = kRowMaskOpened;
  ait.data = cells.data();
  store.OnEvent(VBIDATA_EVENT_PAGE_DONE, 0x0101, reinterpret_cast<std::uintptr_t>(&ait),
                reinterpret_cast<std::uintptr_t>(cells.data()), kTextpageDataBytes);
  const int pages[] = {0x100, 0x101, 0x150, 0x200, 0x300, 0x888};
  for (int number : pages) {
    for (int subcode : number == 0x100 ? std::vector<int>{1, 2, 3} : std::vector<int>{0}) {
      tTextpage page{};
      page.magazine = number >> 8;
      page.page = number & 0xFF;
      page.subcode = subcode;
      page.controlBits = number == 0x888 ? kControlSubtitle : 0;
      page.rowMask = number == 0x150 ? kRowMaskOpened | 0x1E : kRowMaskAll;
      page.flofLinks[0] = number == 0x300 ? 0x101 : 0;
      page.flofLinks[4] = number == 0x300 ? 0x100 : 0;
      for (int i = 0; i < kTextpageDataBytes; ++i) {
        cells[static_cast<std::size_t>(i)] = static_cast<BYTE>(i % 40 < 30 ? "SEE 101 AND 200 FOR MORE TEXT "[i % 40] : 0x01 + i % 7);
      }
      page.data = cells.data();
      store.OnEvent(VBIDATA_EVENT_PAGE_DONE, 0x0101, reinterpret_cast<std::uintptr_t>(&page),
                    reinterpret_cast<std::uintptr_t>(cells.data()), kTextpageDataBytes);
    }
  }
  const std::string path = Folder() + "seed.vtx";
  if (store.SaveFile(path.c_str()) != S_OK) return;
  Forget(store);
  const std::vector<std::uint8_t> whole = ReadBytes(path);
  add("stations_pages_titles", whole);
  // Cut inside the station block, the TOP block and a page.
  for (std::size_t cut : {std::size_t{20}, std::size_t{44 + 200}, std::size_t{44 + 504 + 1072 + 500}}) {
    if (cut < whole.size()) add("cut_" + std::to_string(cut), corvala::fuzz::SeedBytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  corvala::fuzz::SeedEmptyCorpus(*argc, *argv, MakeSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input = Folder() + "input.vtx";
  const std::string first = Folder() + "first.vtx";
  const std::string second = Folder() + "second.vtx";
  std::remove(first.c_str());
  std::remove(second.c_str());
  if (!WriteBytes(input, data, size)) std::abort();

  CTtxPageDB loaded;
  loaded.SetDataFolder(Folder().c_str());
  const HRESULT result = loaded.LoadFile(input.c_str());
  Check(result == S_OK);
  Check(loaded.TitleCount() <= CTtxTopNav::kMaxTitles);
  const bool saved = loaded.SaveFile(first.c_str()) == S_OK;
  Forget(loaded);
  if (!saved) return 0;

  SShown shown;
  CTtxPageDB again;
  again.SetCallback(&Display, &shown, false);
  Check(again.LoadFile(first.c_str()) == S_OK);
  Check(again.SaveFile(second.c_str()) == S_OK);
  Check(ReadBytes(first) == ReadBytes(second));

  for (int number = 0x100; number <= 0x899; ++number) {
    if (again.GetSubpageCountOf(number) == 0) continue;
    Check(again.Navigate(number, kNavGoTo) == S_OK);
    Check(shown.pageNumber == number);
    for (int command : {kNavNextSubpage, kNavPreviousSubpage, kNavRed, kNavGreen, kNavYellow, kNavBlue, kNavLink5,
                        kNavLink6, kNavHistoryBack, kNavHistoryForward}) {
      const HRESULT moved = again.Navigate(0, command);
      Check(moved == S_OK || moved == S_FALSE || moved == E_FAIL);
    }
  }
  again.SetCallback(nullptr, nullptr, false);
  Forget(again);
  return 0;
}
