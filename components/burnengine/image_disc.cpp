/*
 * Turns an image file into track records and picks unused names for new images. The extension
 * decides how an image is read: cue, toc and nrg files go through libcdio, and everything else
 * counts as plain 2048-byte sectors.
 */
#include "components/burnengine/image_disc.h"

#include <cdio/cdio.h>
#include <sys/stat.h>

#include <cstring>

namespace {

// Only the text is lowered before comparing, so the tail must be given in lower case.
bool EndsWith(const std::string& text, const char* tail) {
  const std::size_t length = std::strlen(tail);
  if (text.size() < length) return false;
  for (std::size_t i = 0; i < length; ++i) {
    if (std::tolower(static_cast<unsigned char>(text[text.size() - length + i])) != tail[i]) return false;
  }
  return true;
}

}  // namespace

bool ReadImageDiscTracks(const std::string& path, std::vector<TallyraTrackRecord>* tracks) {
  tracks->clear();
  struct stat info{};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  if (!EndsWith(path, ".cue") && !EndsWith(path, ".toc") && !EndsWith(path, ".nrg")) {
    // An ISO file: one data track over its sectors.
    const std::int64_t sectors = static_cast<std::int64_t>(info.st_size) / 2048;
    // The upper bound keeps the count within the record's 32-bit field. A partial last sector is
    // dropped by the division: 5000 bytes give 2 sectors, and under 2048 bytes the file is
    // refused.
    if (sectors <= 0 || sectors > 0x7fffffff) return false;
    tracks->push_back({0, 1, 1, static_cast<std::int32_t>(sectors), 1, 0});
    return true;
  }
  CdIo_t* disc = EndsWith(path, ".cue") ? cdio_open_cue(path.c_str()) : cdio_open(path.c_str(), DRIVER_UNKNOWN);
  if (disc == nullptr) return false;
  const track_t first = cdio_get_first_track_num(disc);
  const track_t count = cdio_get_num_tracks(disc);
  bool ok = first != CDIO_INVALID_TRACK && count != CDIO_INVALID_TRACK && count > 0;
  for (track_t index = 0; ok && index < count; ++index) {
    const track_t number = static_cast<track_t>(first + index);
    const lsn_t start = cdio_get_track_lsn(disc, number);
    const unsigned int sectors = cdio_get_track_sec_count(disc, number);
    if (start == CDIO_INVALID_LSN) {
      ok = false;
      // Leaves the loop instead of returning, so the disc is still destroyed below and the tracks
      // gathered so far are cleared.
      break;
    }
    const track_format_t format = cdio_get_track_format(disc, number);
    const std::int32_t mode = format == TRACK_FORMAT_AUDIO ? 0 : (format == TRACK_FORMAT_XA ? 2 : 1);
    tracks->push_back({start, 1, mode, static_cast<std::int32_t>(sectors), number, 0});
  }
  cdio_destroy(disc);
  if (!ok) tracks->clear();
  return ok;
}

// Gaps are filled first: with disc1 and disc3 present, disc2 is returned. The file is not created
// here, so a second call before the caller writes it gives the same name.
std::string NextImageDiscPath(const std::string& folder, const char* extension) {
  std::string base = folder;
  if (!base.empty() && base.back() != '/') base.push_back('/');
  for (int number = 1;; ++number) {
    const std::string candidate = base + "disc" + std::to_string(number) + extension;
    struct stat info{};
    if (::stat(candidate.c_str(), &info) != 0) return candidate;
  }
}
