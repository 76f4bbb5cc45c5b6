// The DVD-Video engine's size fitting: the target disc's capacity, the
// target sizes of the menus (entry 0) and of each title set's title VOB
// (entry s), and the quality levels a client gives titles.
#include <cmath>

#include "libs/copyengine/dvdvideo/dvdvideo_copy_engine.h"

namespace {

// Indexed directly by quality level. Slot 0 is filler that keeps level 1 at index 1, since
// QualitySectors turns away levels below 1. Level 4 of a 100,000-sector title VOB gives 75,000
// sectors.
constexpr double kLevelFactors[7] = {0.0, 0.45, 0.55, 0.65, 0.75, 0.85, 1.0};
constexpr double kLeastRefit = 0.35;

}  // namespace

std::uint32_t CDVDVideoCopyEngine::CapacitySectors() const {
  if (capacityOverride_ != 0) return capacityOverride_;
  if (m_options & 0x10) return kDualLayerCapacity;
  if (m_options & 0x80) return kOptionCapacity;
  return kPlainCapacity;
}

int CDVDVideoCopyEngine::QualityOfRatio(double ratio) {
  if (ratio == 1.0) return 6;
  if (ratio >= 0.8) return 5;
  if (ratio > 0.7) return 4;
  if (ratio > 0.6) return 3;
  if (ratio > 0.5) return 2;
  return 1;
}

std::uint32_t CDVDVideoCopyEngine::QualitySectors(int level, std::uint32_t sectors) {
  if (level < 1 || level > 6) return 0;
  return static_cast<std::uint32_t>(kLevelFactors[level] * sectors);
}

// With honourOptions set, either bit of 0x44 makes the menus count as nothing; GetMenuSize passes
// false to get the source size whatever the options are.
std::uint32_t CDVDVideoCopyEngine::MenuSourceSectors(bool honourOptions) const {
  if (!vmg_ || (honourOptions && (m_options & 0x44))) return 0;
  std::uint32_t sectors = vmg_->GetMenuVobSectorCount();
  for (const auto& vts : titleSets_) sectors += vts->GetMenuVobSectorCount();
  return sectors;
}

HRESULT CDVDVideoCopyEngine::ResetTitleQuality() {
  if (!vmg_) return E_FAIL;
  // This also clears the fixed flags, so the scaling below treats every entry alike.
  for (TargetSize& entry : targetSizes_) entry = TargetSize{};
  capacitySectors_ = CapacitySectors();
  const std::uint32_t menus = MenuSourceSectors(true);
  std::uint64_t total = menus;
  for (int set = 1; set <= TitleSetCount() && set < 100; ++set) {
    targetSizes_[set].sectors = TitleSet(set)->GetTitleVobSectorCount();
    total += targetSizes_[set].sectors;
  }
  targetSizes_[0].sectors = menus;
  // A capacity at or below the reserve leaves nothing to fit into.
  const std::uint32_t usable = capacitySectors_ > reserveSectors_ ? capacitySectors_ - reserveSectors_ : 0;
  // One factor shrinks the menus and every title set together. With 2,000,000 usable sectors and a
  // total of 2,500,000, x is 0.8 and a set of 1,000,000 sectors gets 800,000.
  if (total >= usable) {
    const double x = static_cast<double>(usable) / static_cast<double>(total);
    for (TargetSize& entry : targetSizes_) entry.sectors = static_cast<std::uint32_t>(x * entry.sectors);
  }
  return S_OK;
}

// Keeps the entries marked fixed and gives the others one common factor of their source size. Both
// failing returns come before the loop that writes targets, so a refusal leaves targetSizes_ as it
// was, though capacitySectors_ is already refreshed.
bool CDVDVideoCopyEngine::RefitTargetSizes() {
  capacitySectors_ = CapacitySectors();
  std::uint32_t base[100] = {};
  base[0] = MenuSourceSectors(true);
  for (int set = 1; set <= TitleSetCount() && set < 100; ++set) base[set] = TitleSet(set)->GetTitleVobSectorCount();
  std::uint64_t free = 0, fixed = 0;
  for (int i = 0; i < 100; ++i) {
    if (targetSizes_[i].fixed) {
      fixed += targetSizes_[i].sectors;
    } else {
      free += base[i];
    }
  }
  const std::uint64_t usable = capacitySectors_ > reserveSectors_ ? capacitySectors_ - reserveSectors_ : 0;
  // This test also keeps usable - fixed below from wrapping around.
  if (fixed >= usable) return false;
  // With 2,000,000 usable, 800,000 fixed and 1,600,000 free sectors, g is 0.75. If nothing is
  // free, 1.0 avoids a division by zero.
  double g = free == 0 ? 1.0 : static_cast<double>(usable - fixed) / static_cast<double>(free);
  if (g < kLeastRefit) return false;
  // Spare room never grows an entry beyond its source size.
  g = std::min(g, 1.0);
  for (int i = 0; i < 100; ++i) {
    if (targetSizes_[i].fixed) continue;
    // A generated title-list menu is never shrunk.
    targetSizes_[i].sectors = i == 0 && generatedMenu_ ? base[0] : static_cast<std::uint32_t>(g * base[i]);
  }
  return true;
}

HRESULT CDVDVideoCopyEngine::SetTitleQuality(ULONG title, ULONG quality) {
  if (!vmg_ || title > static_cast<ULONG>(vmg_->GetTitleCount())) return E_FAIL;
  // A level outside 1-6 has no factor.
  if (quality < 1 || quality > 6) return E_INVALIDARG;
  ULONG current = 0;
  // A level already reported is left alone, so asking for 5 at a ratio of 0.82 does not move the
  // size to 0.85.
  if (SUCCEEDED(GetTitleQuality(title, &current)) && current == quality) return S_OK;
  std::size_t entry = 0;
  std::uint32_t sectors = 0;
  if (title >= 1) {
    int set = 0, ttn = 0;
    if (!TitleSetOf(title, &set, &ttn) || !TitleSet(set)->IsTitleKept(ttn) || set >= 100) return E_FAIL;
    entry = static_cast<std::size_t>(set);
    // Sizes are held per title set, so a level given to one title applies to its whole set.
    sectors = TitleSet(set)->GetTitleVobSectorCount();
  } else {
    if (m_options & 0x44) return E_FAIL;
    sectors = MenuSourceSectors(true);
  }
  const std::uint32_t old = targetSizes_[entry].sectors;
  targetSizes_[entry].sectors = QualitySectors(static_cast<int>(quality), sectors);
  // The flag holds this entry only while the others are refitted. It is cleared again below, so a
  // later call for another title may rescale this one.
  targetSizes_[entry].fixed = 1;
  // A refused refit restores the old size and the call still returns S_OK; a client learns the
  // outcome from GetTitleQuality.
  if (!RefitTargetSizes()) targetSizes_[entry].sectors = old;
  targetSizes_[entry].fixed = 0;
  return S_OK;
}

HRESULT CDVDVideoCopyEngine::GetTitleQuality(ULONG title, ULONG* quality) {
  if (!vmg_ || !quality || title > static_cast<ULONG>(vmg_->GetTitleCount())) return E_FAIL;
  std::uint32_t source = 0, target = 0;
  if (title == 0) {
    if (m_options & 0x44) return E_FAIL;
    source = MenuSourceSectors(true);
    target = targetSizes_[0].sectors;
  } else {
    int set = 0, ttn = 0;
    if (!TitleSetOf(title, &set, &ttn) || !TitleSet(set)->IsTitleKept(ttn) || set >= 100) return E_FAIL;
    source = TitleSet(set)->GetTitleVobSectorCount();
    target = targetSizes_[set].sectors;
  }
  *quality = static_cast<ULONG>(
      QualityOfRatio(source == 0 ? 1.0 : static_cast<double>(target) / static_cast<double>(source)));
  return S_OK;
}

HRESULT CDVDVideoCopyEngine::GetTitleSetSizes(ULONG title, ULONGLONG* source, ULONGLONG* target) {
  if (!vmg_ || title > static_cast<ULONG>(vmg_->GetTitleCount())) return E_FAIL;
  std::uint64_t sourceSectors = 0, targetSectors = 0;
  if (title == 0) {
    sourceSectors = MenuSourceSectors(true);
    targetSectors = targetSizes_[0].sectors;
  } else {
    int set = 0, ttn = 0;
    if (!TitleSetOf(title, &set, &ttn) || !TitleSet(set)->IsTitleKept(ttn) || set >= 100) return E_FAIL;
    sourceSectors = TitleSet(set)->GetTitleVobSectorCount();
    targetSectors = targetSizes_[set].sectors;
  }
  // Either pointer may be null. The counts were widened to 64 bits first, so sizes above 4 GB
  // survive the multiplication.
  if (source) *source = sourceSectors * 2048;
  if (target) *target = targetSectors * 2048;
  return S_OK;
}

HRESULT CDVDVideoCopyEngine::GetMenuSize(ULONGLONG* first, ULONGLONG* bytes) {
  if (!vmg_ || !first || !bytes) return E_FAIL;
  *first = 5000;
  *bytes = std::uint64_t{MenuSourceSectors(false)} * 2048;
  return S_OK;
}

std::uint64_t CDVDVideoCopyEngine::TitleTargetBytes(int set) const {
  if (set < 1 || set > TitleSetCount() || set >= 100 || !TitleSet(set)->HasKeptChapter()) return 0;
  return std::uint64_t{targetSizes_[set].sectors} * 2048;
}

// Splits the common menu target in proportion to each menu's source size. With a target of 10,000
// sectors, 20,000 source sectors in all and 5,000 in this menu, the share is 2,500 sectors, or
// 5,120,000 bytes. A set number outside the range selects the VMG menu.
std::uint64_t CDVDVideoCopyEngine::MenuTargetBytes(int set, std::uint64_t allMenuBytes) const {
  if (!vmg_ || allMenuBytes == 0) return 0;
  const std::uint32_t d =
      set >= 1 && set <= TitleSetCount() ? TitleSet(set)->GetMenuVobSectorCount() : vmg_->GetMenuVobSectorCount();
  if (d == 0) return 0;
  const double share = static_cast<double>(targetSizes_[0].sectors) * 2048.0 * (static_cast<double>(d) * 2048.0) /
                       static_cast<double>(allMenuBytes);
  return static_cast<std::uint64_t>(share);
}
