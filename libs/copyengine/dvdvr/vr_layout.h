#pragma once
// The volume a DVD-VR copy writes, in 2,048-byte sectors: VR_MANGR.IFO at M
// (9,088 on a DVD-RW, 1,024 on other media), 16,384 zero sectors after it,
// then VR_MOVIE.VRO, VR_STILL.VRO and VR_AUDIO.VRO back to back; and the
// source ranges the copy reads for the two VRO files, in the order the
// edited manager lays its VOBs and groups out.

#include <cstdint>
#include <string>
#include <vector>

#include "libs/copyengine/dvdvr/vr_manager.h"

struct VrExtent {
  std::uint32_t firstSector = 0;
  std::uint32_t bytes = 0;
};

struct VrLayoutFile {
  std::string path;  // inside the volume, e.g. "/DVD_RTAV/VR_MANGR.IFO"
  std::uint64_t startSector = 0;
  std::uint64_t sectors = 0;
  std::vector<VrExtent> extents;
};

struct VrSourceRange {
  std::uint64_t firstSector = 0;  // in the source's VRO file
  std::uint64_t sectors = 0;
};

inline constexpr std::uint64_t kVrGapSectors = 16384;
inline constexpr std::uint64_t kVrManagerStartRw = 9088;
inline constexpr std::uint64_t kVrManagerStartOther = 1024;

// The media type values of the device control (word 0 of the disc information).
inline constexpr std::uint32_t kVrMediumDvdR = 16;
inline constexpr std::uint32_t kVrMediumDvdRw = 32;
inline constexpr std::uint32_t kVrMediumDvdRam = 128;

struct CVrLayout {
  std::uint64_t managerStart = 0;
  std::uint64_t managerSectors = 0;
  std::uint64_t movieSectors = 0, stillSectors = 0, audioSectors = 0;
  std::uint64_t movieStart = 0, stillStart = 0, audioStart = 0;
  std::uint64_t end = 0;  // the end of the last file
  std::uint32_t fileSystem = 0;  // ImageControl's code for the medium
  std::vector<VrLayoutFile> files;

  // The layout of the edited manager `working` (serialized) on a medium of
  // type `medium`, with `audioBytes` of after-recorded audio on the source.
  static CVrLayout For(const CVrManager& working, std::uint32_t medium, std::uint64_t audioBytes);
  // A file below 1 GiB has one extent; a larger one five, the first four of
  // sectors / 5 sectors each and the last of the rest.
  static std::vector<VrExtent> Extents(std::uint64_t startSector, std::uint64_t sectors);
};

// The source sectors of the kept VOBs (movie) or still groups, in table
// order: the order in which the edited manager packs them from sector 0.
// `working` carries the deletion marks of the edit of `source`.
std::vector<VrSourceRange> VrKeptMovieRanges(const CVrManager& source, const CVrManager& working);
std::vector<VrSourceRange> VrKeptStillRanges(const CVrManager& source, const CVrManager& working);
