/*
 * Puts a warning clip in the place of a VOBU. The caller reads the old VOBU's times from its NAV
 * pack into a ReplacedVobuTimes and hands them over with a byte limit; the clip file is then
 * loaded, cut or padded to whole packs within that limit, and the time fields of its first pack
 * are rewritten to the old VOBU's timeline. If the output buffer is the one holding the old VOBU,
 * its times must be read first, since fitting overwrites it. The only shared state is the clip
 * folder setting, guarded by a mutex.
 */
#include "libs/copyengine/dvdvideo/warning_clip.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#include "dvdformat/packs/dvd_packs.h"
#include "dvdformat/ifo/ifo_bytes.h"
#include "dvdformat/streams/ps_fields.h"

namespace {

// Byte offsets from the start of a NAV pack, not from its PCI or DSI packet.
constexpr std::size_t kVobuStartPtm = 57;
constexpr std::size_t kVobuEndPtm = 61;
constexpr std::size_t kVobuSeEndPtm = 65;
constexpr std::size_t kFrameByte = 72;
constexpr std::size_t kNavPackScr = 1031;
constexpr std::size_t kVobVideoStart = 1075;
constexpr std::size_t kVobVideoEnd = 1079;

std::mutex g_folderMutex;
std::string g_folder;

// The field's upper four bits tell a lone PTS, a PTS with a DTS, and a DTS apart, so they are
// saved and put back around the write. The sum is kept to the 33 bits a time stamp holds.
void AddToTimeStamp(std::uint8_t* field, std::uint32_t delta) {
  std::uint64_t value = 0;
  PsReadTimeStamp(field, &value);
  const std::uint8_t prefix = field[0] & 0xF0;
  PsWriteTimeStamp(field, (value + delta) & 0x1FFFFFFFFull);
  field[0] = static_cast<std::uint8_t>((field[0] & 0x0F) | prefix);
}

}  // namespace

bool GetVobVideoTimes(const std::uint8_t* pack, std::uint32_t* start, std::uint32_t* end) {
  if (!IsNavPack(pack)) return false;
  if (start) *start = IfoGet32(pack + kVobVideoStart);
  if (end) *end = IfoGet32(pack + kVobVideoEnd);
  return true;
}

bool GetVobuTimes(const std::uint8_t* pack, std::uint32_t* start, std::uint32_t* end) {
  if (!IsNavPack(pack)) return false;
  if (start) *start = IfoGet32(pack + kVobuStartPtm);
  if (end) *end = IfoGet32(pack + kVobuEndPtm);
  return true;
}

bool GetPackScr(const std::uint8_t* pack, std::uint64_t* base, std::uint32_t* extension) {
  if (!IsNavPack(pack)) return false;
  PsReadScr(pack + 4, base, extension);
  return true;
}

// The top two bits of this byte are the frame rate code of the playback time, where 1 means 25
// frames a second. A pack that is no NAV pack answers 0, the same as NTSC.
int IsPalVobu(const std::uint8_t* pack) { return IsNavPack(pack) && (pack[kFrameByte] >> 6) == 1 ? 1 : 0; }

// Each reader tests the same pack, so one that is no NAV pack fails at the first and leaves
// `times` untouched.
bool ReadReplacedTimes(const std::uint8_t* pack, ReplacedVobuTimes* times) {
  return GetVobVideoTimes(pack, &times->vobVideoStart, &times->vobVideoEnd) &&
         GetVobuTimes(pack, &times->vobuStart, nullptr) && GetPackScr(pack, &times->scrBase, &times->scrExtension);
}

std::string WarningClipName(int kind) {
  switch (kind) {
    case kClipNtscNextDisc: return "ntsc_nextdisc_warning.mpg";
    case kClipNtscPreviousDisc: return "ntsc_previousdisc_warning.mpg";
    case kClipPalContent: return "pal_content_warning.mpg";
    case kClipPalNextDisc: return "pal_nextdisc_warning.mpg";
    case kClipPalPreviousDisc: return "pal_previousdisc_warning.mpg";
    // An unknown kind also gets the NTSC content clip.
    default: return "ntsc_content_warning.mpg";
  }
}

std::string WarningClipFolder() {
  {
    std::lock_guard<std::mutex> lock(g_folderMutex);
    if (!g_folder.empty()) return g_folder;
  }
  Dl_info info{};
  // Without a folder set, the clips are looked for beside the module that holds this very
  // function, which may be a shared library and not the main program.
  if (dladdr(reinterpret_cast<const void*>(&WarningClipFolder), &info) == 0 || info.dli_fname == nullptr) return ".";
  return std::filesystem::path(info.dli_fname).parent_path().string();
}

void SetWarningClipFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(g_folderMutex);
  g_folder = folder;
}

namespace {

// The first pack's SCR and time stamps move by the difference of the two
// SCRs, so the clip plays at the replaced VOBU's time.
void ShiftFirstPackTimes(std::uint8_t* pack, const ReplacedVobuTimes& replaced) {
  // Only an MPEG-2 pack header, marked by the bits 01 here, has the SCR layout read below.
  if (!IsPackStart(pack) || (pack[4] & 0xC0) != 0x40) return;
  std::uint64_t clipScr = 0;
  std::uint32_t clipExtension = 0;
  PsReadScr(pack + 4, &clipScr, &clipExtension);
  // For example, a clip SCR of 1000 and a replaced SCR of 91000 give a delta of 90000, so a PTS of
  // 5000 becomes 95000.
  const std::uint32_t delta = static_cast<std::uint32_t>(replaced.scrBase) - static_cast<std::uint32_t>(clipScr);
  PsWriteScr(pack + 4, (clipScr + delta) & 0x1FFFFFFFFull, clipExtension);
  const std::uint8_t* first = FirstPacketAfterHeaders(pack, true);
  if (!first) return;
  const std::size_t end = kDvdSector - 12;
  for (std::size_t p = static_cast<std::size_t>(first - pack); p < end;) {
    std::uint8_t* packet = pack + p;
    if (packet[0] != 0 || packet[1] != 0 || packet[2] != 1 || packet[3] < 0xBC) break;
    const std::uint8_t id = packet[3];
    // Private stream 1, audio and video packets with an MPEG-2 header (top bits 10) can carry time
    // stamps; others, such as the NAV packets of private stream 2, are stepped over.
    if ((id == 0xBD || (id >= 0xC0 && id <= 0xEF)) && packet[6] >= 0x80 && packet[6] <= 0xBF) {
      // 2 means a PTS alone, 3 a PTS followed by a DTS; each takes five bytes, hence offsets 9 and
      // 14.
      const int flags = packet[7] >> 6;
      if (flags >= 2) AddToTimeStamp(packet + 9, delta);
      if (flags == 3) AddToTimeStamp(packet + 14, delta);
    }
    p += static_cast<std::size_t>(PsPesPacketSize(packet));
  }
}

}  // namespace

// Returns the limit rounded down to whole packs, however short the clip. With a limit of 7000 and
// a clip of 3000 bytes, 1096 stuffing bytes reach 4096, one padding pack follows, and 6144 is
// returned.
std::uint32_t FitWarningClip(const std::uint8_t* clip, std::size_t size, const ReplacedVobuTimes* replaced,
                             std::uint32_t limit, std::uint8_t* out) {
  limit -= limit % kDvdSector;
  if (limit == 0) return 0;
  const std::size_t taken = clip ? std::min<std::size_t>(size, limit) : 0;
  if (taken) std::memcpy(out, clip, taken);
  // Padding packs from the first whole pack the file did not fill; a part
  // pack at the file's end keeps its bytes and gets 0xFF stuffing after.
  std::size_t at = taken;
  if (at % kDvdSector != 0) {
    std::memset(out + at, 0xFF, kDvdSector - at % kDvdSector);
    at += kDvdSector - at % kDvdSector;
  }
  for (; at < limit; at += kDvdSector) FillPaddingPack(out + at);
  if (!replaced) return limit;

  std::uint8_t* pack = out;
  ShiftFirstPackTimes(pack, *replaced);
  // The NAV fields after the time stamps: a damaged packet the walk took
  // for a stream's may not overwrite them.
  if (IsNavPack(pack)) {
    IfoPut32(pack + kDsiVobuEnd, 9);
    // The clip's own times are read before any is overwritten, because its length is carried over:
    // start 1000 and end 46000 moved to 900000 give an end of 945000.
    const std::uint32_t s = IfoGet32(pack + kVobuStartPtm);
    const std::uint32_t e = IfoGet32(pack + kVobuEndPtm);
    const std::uint32_t se = IfoGet32(pack + kVobuSeEndPtm);
    const std::uint32_t d = replaced->vobuStart;
    IfoPut32(pack + kVobuStartPtm, d);
    IfoPut32(pack + kVobuEndPtm, e - s + d);
    // Zero means the VOBU has no sequence end, so it must stay zero and not be shifted.
    if (se != 0) IfoPut32(pack + kVobuSeEndPtm, se - s + d);
    IfoPut32(pack + kVobVideoStart, replaced->vobVideoStart);
    IfoPut32(pack + kVobVideoEnd, replaced->vobVideoEnd);
    // The DSI copy of the SCR base has only 32 bits, so the top bit is dropped.
    IfoPut32(pack + kNavPackScr, static_cast<std::uint32_t>(replaced->scrBase));
  }
  return limit;
}

// A file that cannot be opened counts as an empty clip: the output is all padding packs and the
// return value is the same. A file longer than `limit` is cut. `out` must have room for `limit`
// rounded down to whole packs.
std::uint32_t LoadWarningClip(int kind, const ReplacedVobuTimes* replaced, std::uint32_t limit, std::uint8_t* out) {
  std::vector<std::uint8_t> clip(limit);
  std::size_t size = 0;
  const std::string path = WarningClipFolder() + "/" + WarningClipName(kind);
  if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    size = std::fread(clip.data(), 1, clip.size(), file);
    std::fclose(file);
  }
  return FitWarningClip(clip.data(), size, replaced, limit, out);
}
