// Skin packages: the bytes written to a file and opened with CWuiPackage.
// A damaged package must be refused with EMyUIError; a package that opens
// is walked record by record (nested records included), every field and
// picture block read, every picture's pixels read and copied into an image.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/misc_fuzz_seeds.h"
#include "imaging/core/my_error.h"
#include "imaging/model/image_buffer.h"
#include "skin/package/wui_package.h"
#include "skin/package/wui_writer.h"

namespace {

// A store to a volatile object counts as observable, so the compiler can't drop the reads whose
// results end up here.
volatile std::uint32_t g_sink = 0;

// Field values folded together (wrapping), so that every read is used.
std::uint32_t Sum(std::initializer_list<std::int64_t> values) {
  // The unsigned cast makes the sum wrap modulo 2^32 instead of overflowing a signed type: -1
  // becomes 4294967295, and adding 2 to that gives 1.
  std::uint32_t sum = 0;
  for (const std::int64_t v : values) sum += static_cast<std::uint32_t>(v);
  return sum;
}

// Getters may answer with an empty picture, for an index out of range or a state without one, and
// that passes. A picture that isn't empty must have at least one pixel each way and a block to
// read.
void Touch(const WuiPicture& picture) {
  if (picture.IsEmpty()) return;
  if (picture.width < 1 || picture.height < 1 || picture.pixels == nullptr) std::abort();
  std::uint32_t sum = 0;
  // Covers whole rows by rowBytes, padding included, so a sanitizer build notices a block shorter
  // than the picture's own figures claim.
  for (std::int64_t i = 0; i < picture.rowBytes * picture.height; ++i) sum += picture.pixels[i];
  g_sink = sum;
  const std::unique_ptr<CImageBuffer> image = CreateImageFromWuiPicture(picture);
  // No image at all is accepted here; only an image whose size differs from its picture aborts.
  if (image && (image->GetWidth() != picture.width || image->GetHeight() != picture.height)) std::abort();
}

void Visit(const CWuiRecord& record, int depth) {
  const auto bytes = record.Bytes();
  if (bytes.size() != static_cast<std::size_t>(record.GetLength())) std::abort();
  g_sink = Sum({static_cast<std::int64_t>(record.GetName().size()), record.GetX(), record.GetY(), record.GetWidth(), record.GetHeight(),
               record.GetStretchPos(), record.GetAnchor()});
  switch (record.GetKind()) {
    case kWuiKindButton:
      // Asks for state -1 and for kWuiButtonStates itself as well, one step beyond each end, so
      // the getter has to cope with both.
      for (int state = -1; state <= kWuiButtonStates; ++state) Touch(record.GetButtonPicture(state));
      break;
    case kWuiKindScrollBar:
      g_sink = static_cast<std::uint32_t>(record.GetScrollOrientation());
      for (int i = -1; i <= kWuiButtonStates; ++i) {
        Touch(record.GetScrollTrackPicture(i));
        Touch(record.GetScrollThumbPicture(i));
      }
      break;
    case kWuiKindRect:
      g_sink = static_cast<std::uint32_t>(record.GetRectValue());
      break;
    case kWuiKindGroup: {
      g_sink = Sum({record.GetGroupOrientation(), record.GetGroupStretch2(), record.GetChildListOffset()});
      Touch(record.GetGroupPicture());
      const std::vector<CWuiRecord> children = record.GetChildren();
      if (children.size() != static_cast<std::size_t>(record.GetChildCount())) std::abort();
      // Top-level records have depth 0, so children are visited at depths 1 and 2. A group at
      // depth 2 still has its children listed and counted, but not entered, which bounds the
      // recursion however deeply a file nests.
      if (depth < 2) {
        for (const CWuiRecord& child : children) Visit(child, depth + 1);
      }
      if (!children.empty()) record.FindChild(children.back().GetName());
      record.FindChild("no such name");
      break;
    }
    default:
      break;
  }
}

const std::string& PackagePath() {
  static const std::string path = (corvala::fuzz::ScratchDir() / "fuzz.WUI").string();
  return path;
}

// Fills each row over its full pitch with a fixed pattern, so the padding is defined and the seeds
// come out alike each time: the byte at x = 2, y = 1 is 2 * 7 + 13 = 27.
std::shared_ptr<CImageBuffer> Picture(int width, int height, int bits) {
  auto image = std::make_shared<CImageBuffer>(width, height, bits);
  BYTE* pixels = image->GetBits();
  const std::int64_t pitch = image->GetPitch();
  for (int y = 0; y < height; ++y) {
    for (std::int64_t x = 0; x < pitch; ++x) pixels[y * pitch + x] = static_cast<BYTE>(x * 7 + y * 13);
  }
  return image;
}

void MakeSeeds(const std::function<void(const std::string&, const corvala::fuzz::SeedBytes&)>& add) {
  add("magic_only.wui", corvala::fuzz::SeedFromText(kWuiMagic));
  WuiPackageSpec empty;
  empty.header = {640, 480, 3, 4};
  add("empty.wui", EncodeWuiPackage(empty));

  WuiPackageSpec spec;
  spec.header = {800, 600, 1, 0};
  WuiElementSpec button;
  button.name = "Play";
  button.kind = kWuiKindButton;
  button.x = 10;
  button.y = 20;
  button.width = 3;
  button.height = 2;
  button.anchor = kWuiAnchorRight | kWuiAnchorBottom;
  // The null entry leaves one state without a picture, and the others differ in depth and in size
  // from each other.
  button.pictures = {Picture(3, 2, 24), nullptr, Picture(2, 2, 16), Picture(1, 3, 32)};
  WuiElementSpec scroll;
  scroll.name = "Scroller";
  scroll.kind = kWuiKindScrollBar;
  scroll.orientation = 1;
  scroll.pictures = {Picture(2, 1, 24), Picture(1, 1, 32)};
  WuiElementSpec rect;
  rect.name = "Area";
  rect.kind = kWuiKindRect;
  rect.value = 0x1234;
  WuiElementSpec group;
  group.name = "Panel";
  group.kind = kWuiKindGroup;
  group.orientation = 1;
  group.stretch = 5;
  group.stretch2 = 9;
  group.pictures = {Picture(2, 2, 24)};
  group.children = {button, rect, scroll};
  // The group holds copies, so this renames its own button only; the top-level one stays "Play".
  group.children[0].name = "Inner";
  spec.records = {button, scroll, rect, group};
  add("all_kinds.wui", EncodeWuiPackage(spec));

  WuiPackageSpec groups;
  groups.header = {1, 2, 3, 4};
  WuiElementSpec bare = group;
  bare.pictures.clear();
  bare.children = {rect};
  // The same group stands twice, so a search by name meets a duplicate.
  groups.records = {bare, rect, bare};
  add("groups.wui", EncodeWuiPackage(groups));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  corvala::fuzz::SeedEmptyCorpus(*argc, *argv, MakeSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!corvala::fuzz::WriteFileBytes(PackagePath(), data, size)) std::abort();
  // Each run rewrites the same path. Without the flush, a package remembered from the previous
  // input could be opened in place of the new bytes.
  FlushWuiPackageCache();
  CWuiPackage package("fuzz");
  try {
    if (package.OpenPath(PackagePath()) != 1) return 0;
  } catch (const EMyUIError&) {
    return 0;
  }
  for (int i = 0; i < 5; ++i) g_sink = static_cast<std::uint32_t>(package.GetHeaderValue(i - 1));
  const std::size_t area = package.GetRecordAreaSize();
  std::string lastName;
  std::size_t count = 0;
  while (CWuiRecord record = package.NextRecord()) {
    // Also stops a NextRecord that fails to advance, which would loop forever. With an area of 200
    // bytes, 200 / 56 gives 3, so a fourth record aborts.
    if (++count > area / kWuiRecordHeaderBytes) std::abort();  // records are 56 bytes at least
    Visit(record, 0);
    lastName = record.GetName();
  }
  // The walk has used up the records, so the search by name needs Rewind first. With no records,
  // or a last one without a name, there is nothing to search for.
  if (!lastName.empty()) {
    package.Rewind();
    package.NextRecord(lastName);
    package.FindRecord(lastName);
  }
  package.FindRecord("Inner");
  package.Free();
  return 0;
}
