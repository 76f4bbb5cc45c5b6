// Icon set packages (the tag icons' "FieldIcon" and the like). The first
// byte picks what the rest is:
// - even: one icon set record on a memory stream (CIconSetEntry::Load). A
//   record that reads has a name of at most 39 bytes without NUL; it is
//   saved and must read back to the same name, order, values and picture.
//   A record that does not read holds no picture, and no read goes past
//   the data;
// - odd: a package file "<Icons>/Set.tlb" read by LoadIconSet in both
//   arrangements (placed: each entry at its order index; sorted: order
//   indexes 0, 1, ... without gaps) and slot by slot by LoadIconSetEntry.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "browser/tags/icon_set.h"
#include "fuzz/misc_fuzz_seeds.h"
#include "imaging/core/stream.h"
#include "imaging/model/image_buffer.h"

namespace {

namespace fs = std::filesystem;
using corvala::fuzz::ScratchDir;
using corvala::fuzz::SeedBytes;

bool SameImage(CImageBuffer* a, CImageBuffer* b) {
  if (a == nullptr || b == nullptr) return a == b;
  if (a->GetWidth() != b->GetWidth() || a->GetHeight() != b->GetHeight() ||
      a->GetBitsPerPixel() != b->GetBitsPerPixel() || a->GetRowBytes() != b->GetRowBytes()) {
    return false;
  }
  for (int y = 0; y < a->GetHeight(); ++y) {
    if (std::memcmp(a->GetBits() + y * a->GetPitch(), b->GetBits() + y * b->GetPitch(),
                    static_cast<std::size_t>(a->GetRowBytes())) != 0) {
      return false;
    }
  }
  return true;
}

void CheckEntry(const CIconSetEntry& entry) {
  if (entry.m_name.size() > kIconSetNameBytes || entry.m_name.find('\0') != std::string::npos) std::abort();
}

void RunRecord(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> copy(data, data + size);
  CMemoryStream stream(copy.empty() ? nullptr : copy.data(), static_cast<std::int64_t>(copy.size()));
  CIconSetEntry entry;
  const int loaded = entry.Load(stream);
  if (stream.Tell() > static_cast<std::int64_t>(size)) std::abort();
  if (loaded != 1) {
    if (loaded != 0 || entry.m_image) std::abort();
    return;
  }
  CheckEntry(entry);
  CMemoryStream out(nullptr, 256);
  if (entry.Save(out) <= 0) std::abort();
  out.Seek(0, 0);
  CIconSetEntry again;
  if (again.Load(out) != 1) std::abort();
  if (again.m_name != entry.m_name || again.m_order != entry.m_order || again.m_value1 != entry.m_value1 ||
      again.m_value2 != entry.m_value2 || !SameImage(entry.m_image.get(), again.m_image.get())) {
    std::abort();
  }
}

void RunPackage(const std::uint8_t* data, std::size_t size) {
  const fs::path folder = ScratchDir() / "Icons";
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (!corvala::fuzz::WriteFileBytes(folder / "Set.tlb", data, size)) std::abort();

  const IconSet placed = LoadIconSet(folder.string(), "Set", true);
  for (std::size_t i = 0; i < placed.size(); ++i) {
    if (!placed[i]) continue;
    CheckEntry(*placed[i]);
    if (!placed[i]->m_image) std::abort();
    // Rearranged sets put each entry at its index; a set left as it is
    // (fewer than two entries, or the first two of one index) has them all.
    if (placed.size() > 1 && placed[0] && placed[1] && placed[0]->m_order == placed[1]->m_order) continue;
    if (placed.size() > 1 && placed[i]->m_order != static_cast<std::int32_t>(i)) std::abort();
  }
  const IconSet sorted = LoadIconSet(folder.string(), "Set", false);
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    if (!sorted[i] || !sorted[i]->m_image) std::abort();
    CheckEntry(*sorted[i]);
  }
  for (int index : {0, 1, 2, 3, 511, 512, 1023}) {
    const std::unique_ptr<CIconSetEntry> entry = LoadIconSetEntry(folder.string(), "Set", index);
    if (entry) CheckEntry(*entry);
  }
}

std::unique_ptr<CIconSetEntry> MakeEntry(const std::string& name, int order, int width) {
  auto entry = std::make_unique<CIconSetEntry>();
  auto image = std::make_unique<CImageBuffer>(width, 3, 32);
  for (std::int64_t i = 0; i < image->GetImageSize(); ++i) image->GetBits()[i] = static_cast<BYTE>(i * 29 + order);
  entry->m_image = std::move(image);
  entry->m_name = name;
  entry->m_order = order;
  entry->m_value1 = order * 7;
  entry->m_value2 = -order;
  return entry;
}

void MakeSeeds(const std::function<void(const std::string&, const SeedBytes&)>& add) {
  const fs::path folder = ScratchDir() / "seeds";
  std::error_code ec;
  fs::create_directories(folder, ec);
  {
    const auto entry = MakeEntry("Caf\xC3\xA9 and a name longer than the entry keeps", 2, 4);
    CMemoryStream out(nullptr, 256);
    entry->Save(out);
    void* block = nullptr;
    const std::int64_t length = out.GetBuffer(&block);
    const auto* record = static_cast<const std::uint8_t*>(block);
    SeedBytes bytes(record, record + length);
    bytes.insert(bytes.begin(), 0);
    add("seed_record", bytes);
  }
  // Packages in package order 2, 0, 1 (rearranged), all of order 0 (left
  // as they are) and with a gap in the indexes.
  const std::vector<std::vector<int>> orders = {{2, 0, 1}, {0, 0, 0}, {0, 3, 1}};
  for (std::size_t p = 0; p < orders.size(); ++p) {
    std::vector<std::unique_ptr<CIconSetEntry>> entries;
    std::vector<CIconSetEntry*> pointers;
    for (const int order : orders[p]) {
      entries.push_back(MakeEntry("icon" + std::to_string(order), order, 2 + order));
      pointers.push_back(entries.back().get());
    }
    const std::string name = "set" + std::to_string(p);
    if (!WriteIconSetPackage(folder.string(), name, pointers)) continue;
    SeedBytes bytes = corvala::fuzz::ReadFileBytes(folder / (name + ".tlb"));
    bytes.insert(bytes.begin(), 1);
    add("seed_package" + std::to_string(p), bytes);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  corvala::fuzz::SeedEmptyCorpus(*argc, *argv, MakeSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  if ((data[0] & 1) == 0) {
    RunRecord(data + 1, size - 1);
  } else {
    RunPackage(data + 1, size - 1);
  }
  return 0;
}
