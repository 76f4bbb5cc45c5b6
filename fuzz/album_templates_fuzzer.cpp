// RoreDoz.cfg: the input as the text of the album template file and of its
// tall print variant. The set loads it; the template dialog's user slots
// are listed and every save choice checked; templates are read by index and for
// paper sizes taken from the input's last bytes, fitted, turned into a grid,
// built into pages, scaled and drawn small (background and framed photos
// through in-memory edge masks). Counts stay within their bounds, every
// frame of a read template has FieldNumber lines, and nothing may read or
// write outside its pictures.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "imaging/model/image_buffer.h"
#include "imaging/settings/path_helpers.h"
#include "print/album/album_page.h"
#include "print/album/album_page_list.h"
#include "print/album/album_template_set.h"
#include "print/album/frame_edge_renderer.h"
#include "print/album/user_template_slots.h"

namespace {

std::string Folder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = CombinePath(tmp && tmp[0] == '/' ? tmp : "/tmp", "album_templates." + std::to_string(getpid()));
  CreateFolderTree(folder);
  return folder;
}

// One in-memory template of each kind, with a mask of all levels.
class MemoryEdges : public IEdgeTemplateSource {
 public:
  std::vector<EdgeRecord> LoadRecords() override { return {{0, 30, "a"}, {512, 64, "b"}, {1, 0, "c"}}; }
  std::unique_ptr<CBaseImage> LoadPicture(int, bool mask) override {
    auto image = std::make_unique<CImageBuffer>(12, 16, 32);
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 12; ++x) {
        BYTE* p = image->GetBits() + y * image->GetPitch() + x * 4;
        const BYTE v = mask ? static_cast<BYTE>((x * 16 + y * 9) & 0xFF) : static_cast<BYTE>(40 + x);
        p[0] = p[1] = p[2] = v;
        p[3] = 0;
      }
    }
    return image;
  }
};

void CheckTemplate(const CAlbumTemplate& t) {
  if (t.MediaNumber < 0 || t.MediaNumber > kMaxTemplateFrames || t.FieldNumber < 0 ||
      t.FieldNumber > kMaxTemplateFields || t.GetFrameCount() != t.MediaNumber || t.Name.size() > 63 ||
      t.Background.size() > 259) {
    std::abort();
  }
  for (int i = 0; i < t.GetFrameCount(); ++i) {
    if (t.GetFrame(i)->GetLineCount() != t.FieldNumber) std::abort();
  }
}

// The template dialog's user slots of the file: bounded values, three
// names (each within the name limit), and every choice of a save lands in
// UserDefineStart .. UserDefineStart + 2 with a count that stays bounded.
void CheckUserSlots(const std::string& file, const std::uint8_t* data, std::size_t size) {
  const UserTemplateSlots slots = ReadUserTemplateSlots(file);
  if (slots.templateNumber < 0 || slots.templateNumber > kMaxTemplateCount || slots.userDefineStart < 0 ||
      slots.userDefineStart > slots.templateNumber) {
    std::abort();
  }
  const std::vector<std::string> entries =
      ListUserTemplateEntries(slots, [&](int n) { return ReadUserTemplateName(file, n); }, "User defined");
  if (entries.size() != static_cast<std::size_t>(kUserTemplateSlots)) std::abort();
  for (const std::string& entry : entries) {
    if (entry.size() > kTemplateNameMaxBytes + 16) std::abort();
  }
  const int selections[] = {-1, 0, 1, 2, 3, size > 0 ? static_cast<int>(data[0]) - 128 : 0};
  for (int selection : selections) {
    const UserTemplateSave save = ChooseUserTemplateSlot(slots, selection);
    const int section = slots.userDefineStart + save.slot;
    if (save.slot < 0 || save.slot >= kUserTemplateSlots || section < slots.userDefineStart) std::abort();
    // A save never overwrites a built-in template and never leaves a gap.
    if (section > slots.templateNumber || save.templateNumber < slots.templateNumber ||
        save.templateNumber > slots.templateNumber + 1 || section >= save.templateNumber) {
      std::abort();
    }
  }
}

int SizeFrom(const std::uint8_t* data, std::size_t size, std::size_t back) {
  if (size < back + 2) return 100;
  return 1 + ((data[size - back] << 8 | data[size - back - 1]) % 3000);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string folder = Folder();
  const std::string main = CombinePath(folder, "RoreDoz.cfg");
  for (const char* name : {"RoreDoz.cfg", "RoreDoz_Prn.cfg"}) {
    std::ofstream(CombinePath(folder, name), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  CAlbumTemplateSet set(main.c_str());
  set.Load();
  if (set.TemplateNumber < 0 || set.TemplateNumber > kMaxTemplateCount || set.GetCount() > set.TemplateNumber) {
    std::abort();
  }
  for (int i = 0; i < set.GetCount(); ++i) CheckTemplate(*set.GetTemplate(i));
  CheckUserSlots(main, data, size);

  const int w = SizeFrom(data, size, 1), h = SizeFrom(data, size, 3);
  std::unique_ptr<CAlbumTemplate> chosen = set.LoadTemplate(set.CurrentTemplate);
  std::unique_ptr<CAlbumTemplate> print = set.LoadPrintTemplate(w, h);
  if (print) {
    CheckTemplate(*print);
    print->FitToSize(w, h);
  }
  if (!chosen) chosen = std::move(print);
  if (!chosen) return 0;

  AlbumGridLayout grid;
  grid.width = SizeFrom(data, size, 5) % 400;
  grid.height = SizeFrom(data, size, 7) % 300;
  grid.thumbWidth = grid.width / 2;
  grid.thumbHeight = grid.height / 2;
  grid.lines.push_back({268, 0, 0, grid.height / 2, grid.width, 17});
  CAlbumTemplate gridTemplate;
  gridTemplate.BuildGrid(&grid, w, h, (size & 1) != 0);

  // Pages of the template: the ids are the input's first bytes.
  MediaIdBuffer ids{0};
  for (std::size_t i = 0; i < size && i < 40; ++i) ids.push_back(data[i]);
  ids[0] = static_cast<std::int32_t>(ids.size() - 1);
  CAlbumPageList pages;
  pages.Build(ids, chosen.get(), 1 + static_cast<int>(size % 3));
  pages.ScaleToPaper(w, h, 0, 0, 90, 70);
  pages.FitPagesToBox(0, 0, 80, 60, nullptr);
  pages.SetEdgeStyleAll(static_cast<std::int32_t>(size % 5 == 0 ? 0x802 : size % 5 == 1 ? 0x401 : size % 5));

  // The first page drawn small: the background, then each frame through
  // the edge renderer. Frames far larger than the picture are left out: the
  // renderer scales its mask to the whole placement.
  if (CAlbumPageLayout* layout = pages.GetPage(0)) {
    auto target = std::make_unique<CImageBuffer>(64, 48, 32);
    auto photo = std::make_unique<CImageBuffer>(10, 7, 32);
    target->Clear();
    photo->Clear();
    CAlbumPage page(*layout, 0xFFFFFF, nullptr);
    page.SetRect(RECT{0, 0, 64, 48});
    page.Draw(nullptr, nullptr, *target, AlbumDrawOptions{});
    CFrameEdgeRenderer renderer(std::make_unique<MemoryEdges>());
    for (int i = 0; i < layout->GetFrameCount(); ++i) {
      const CAlbumFrame* frame = layout->GetFrame(i);
      const std::int64_t fw = static_cast<std::int64_t>(frame->frameRect.right) - frame->frameRect.left;
      const std::int64_t fh = static_cast<std::int64_t>(frame->frameRect.bottom) - frame->frameRect.top;
      if (fw > 256 || fh > 256) continue;
      renderer.DrawFramedPhoto(frame->edgeStyle, *target, frame->frameRect, *photo, frame->edgeColor,
                               (i & 1) != 0, (i & 2) != 0);
    }
  }
  return 0;
}
