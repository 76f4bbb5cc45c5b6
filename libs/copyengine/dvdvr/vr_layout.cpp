/*
 * Places the files of the copied volume on the disc and lists the source sectors that go into
 * them. For takes its sizes from the edited manager: the serialized image gives the manager's own
 * sectors, the VOB and group tables those of the movie and still files, so Serialize has to run
 * first. The two range functions pair the source's addresses with the edited manager's deletion
 * marks, which are looked up by source numbers.
 */
#include "libs/copyengine/dvdvr/vr_layout.h"

#include <algorithm>

namespace {

constexpr std::uint64_t kOneGiB = 0x40000000;

}  // namespace

// Exactly 1 GiB is already split: 524,288 sectors give q = 104,857, so four extents of 104,857
// sectors and a last one of 104,860. The last extent takes the remainder, so no sector is lost to
// the division.
std::vector<VrExtent> CVrLayout::Extents(std::uint64_t startSector, std::uint64_t sectors) {
  const std::uint64_t bytes = sectors * kVrSector;
  if (bytes < kOneGiB) return {{static_cast<std::uint32_t>(startSector), static_cast<std::uint32_t>(bytes)}};
  const std::uint64_t q = sectors / 5;
  std::vector<VrExtent> extents;
  for (std::uint64_t k = 0; k < 4; ++k)
    extents.push_back({static_cast<std::uint32_t>(startSector + k * q), static_cast<std::uint32_t>(q * kVrSector)});
  extents.push_back({static_cast<std::uint32_t>(startSector + 4 * q), static_cast<std::uint32_t>((sectors - 4 * q) * kVrSector)});
  return extents;
}

CVrLayout CVrLayout::For(const CVrManager& working, std::uint32_t medium, std::uint64_t audioBytes) {
  CVrLayout layout;
  layout.managerStart = medium == kVrMediumDvdRw ? kVrManagerStartRw : kVrManagerStartOther;
  layout.managerSectors = (working.GetFileImage().size() + kVrSector - 1) / kVrSector;
  layout.fileSystem = medium == kVrMediumDvdRw ? 0x11200 : medium == kVrMediumDvdRam ? 0x40200 : 0x20300;
  // The end sector is one past the VOB's last, so the highest one is the file's length whatever
  // order the table has.
  for (int v = 1; v <= working.GetMovieVobCount(); ++v) {
    VrVobInfo vob;
    if (working.GetMovieVobInfo(v, &vob)) layout.movieSectors = std::max<std::uint64_t>(layout.movieSectors, vob.endSector);
  }
  for (int g = 1; g <= working.GetStillGroupCount(); ++g) {
    VrGroupInfo group;
    if (working.GetStillGroupInfo(g, &group))
      layout.stillSectors = std::max<std::uint64_t>(layout.stillSectors, group.endSector);
  }
  const VrStillFileTable* still = working.StillFiles();
  if (still && still->hasAudioInfo) layout.audioSectors = (audioBytes + kVrSector - 1) / kVrSector;

  layout.movieStart = layout.managerStart + layout.managerSectors + kVrGapSectors;
  layout.stillStart = layout.movieStart + layout.movieSectors;
  layout.audioStart = layout.stillStart + layout.stillSectors;

  // Each call overwrites end, so the files have to be added in ascending disc order.
  auto add = [&layout](const char* name, std::uint64_t start, std::uint64_t sectors) {
    layout.files.push_back({std::string("/DVD_RTAV/") + name, start, sectors, Extents(start, sectors)});
    layout.end = start + sectors;
  };
  add("VR_MANGR.IFO", layout.managerStart, layout.managerSectors);
  if (layout.movieSectors != 0) add("VR_MOVIE.VRO", layout.movieStart, layout.movieSectors);
  // After-recorded audio belongs to still pictures: without VR_STILL no VR_AUDIO.
  if (layout.stillSectors != 0) {
    add("VR_STILL.VRO", layout.stillStart, layout.stillSectors);
    if (layout.audioSectors != 0) add("VR_AUDIO.VRO", layout.audioStart, layout.audioSectors);
  } else {
    // Keeps the field in step with files when the source has audio but no still sectors remain.
    layout.audioSectors = 0;
  }
  return layout;
}

// With source VOBs at sectors 0-99, 100-249 and 250-299 and VOB 2 marked deleted, the ranges are
// {0, 100} and {250, 50}.
std::vector<VrSourceRange> VrKeptMovieRanges(const CVrManager& source, const CVrManager& working) {
  std::vector<VrSourceRange> ranges;
  if (working.GetMovieVobCount() == 0) return ranges;
  for (int v = 1; v <= source.GetMovieVobCount(); ++v) {
    VrVobInfo vob;
    if (working.IsVobDeleted(v) || !source.GetMovieVobInfo(v, &vob) || vob.endSector <= vob.startSector) continue;
    ranges.push_back({static_cast<std::uint64_t>(vob.startSector), static_cast<std::uint64_t>(vob.endSector - vob.startSector)});
  }
  return ranges;
}

std::vector<VrSourceRange> VrKeptStillRanges(const CVrManager& source, const CVrManager& working) {
  std::vector<VrSourceRange> ranges;
  if (!working.HasStills()) return ranges;
  for (int g = 1; g <= source.GetStillGroupCount(); ++g) {
    VrGroupInfo group;
    if (working.IsGroupDeleted(g) || !source.GetStillGroupInfo(g, &group) || group.endSector <= group.startSector) continue;
    ranges.push_back({static_cast<std::uint64_t>(group.startSector),
                      static_cast<std::uint64_t>(group.endSector - group.startSector)});
  }
  return ranges;
}
