/*
 * Opens a disc image through libcdio and gives its table of contents, its sectors and the files of
 * its ISO 9660 file system. LoadMedium creates the Disc object that holds the library handles and
 * the reading position; apart from WaitReady, the reading methods fail or answer empty without it.
 * Audio goes through TrackRead, which sets the position, then repeated ReadBlock calls, which
 * advance it to the track's end. ReadLayout and ReadRaw bypass that path and its checking for
 * whole-disc copies. Release drops the handles and the position together.
 */
#include "components/drosk/drosk_cd_reader.h"

#include <cdio/cdio.h>
#include <cdio/cdtext.h>
#include <cdio/iso9660.h>
#include <cdio/logging.h>
#include <cdio/paranoia/paranoia.h>
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

// Owns the three handles, each built on the one before: cdio, then drive, then paranoia. `next`
// and `end` have a meaning only while `reading` is true.
struct CDroskCdxCDReader::Disc {
  CdIo_t* cdio = nullptr;
  cdrom_drive_t* drive = nullptr;
  cdrom_paranoia_t* paranoia = nullptr;
  bool reading = false;  // a track is started
  lsn_t next = 0;
  lsn_t end = 0;  // one past the track's last sector

  // The paranoia reader is made once for the disc and moved from track to
  // track: made anew for each track it costs a third more time per disc.
  bool OpenParanoia() {
    if (paranoia != nullptr) return true;
    drive = cdio_cddap_identify_cdio(cdio, CDDA_MESSAGE_FORGETIT, nullptr);
    // A failure at any step goes through CloseParanoia, so a later attempt starts again from null
    // handles.
    if (drive == nullptr || cdio_cddap_open(drive) != 0) {
      CloseParanoia();
      return false;
    }
    paranoia = cdio_paranoia_init(drive);
    if (paranoia == nullptr) {
      CloseParanoia();
      return false;
    }
    // Full checking with the never-skip bit cleared, so that a bad sector ends in a failed read
    // instead of endless retries.
    cdio_paranoia_modeset(paranoia, PARANOIA_MODE_FULL ^ PARANOIA_MODE_NEVERSKIP);
    return true;
  }
  // The paranoia reader works on the drive, so it is freed first. The drive is closed by the
  // variant that leaves cdio alone, because ~Disc destroys that handle itself and other methods
  // still use it.
  void CloseParanoia() {
    reading = false;
    if (paranoia != nullptr) cdio_paranoia_free(paranoia);
    if (drive != nullptr) cdio_cddap_close_no_free_cdio(drive);
    paranoia = nullptr;
    drive = nullptr;
  }
  ~Disc() {
    CloseParanoia();
    if (cdio != nullptr) cdio_destroy(cdio);
  }
};

namespace {

bool EndsWithCue(const std::string& path) {
  // Without this check size() - 4 would wrap round for a short path and substr would throw.
  if (path.size() < 4) return false;
  std::string tail = path.substr(path.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".cue";
}

// Track 0 stands for the disc as a whole. A missing text and a disc without CD-Text both give an
// empty string.
std::string CdText(cdtext_t* text, cdtext_field_t field, track_t track) {
  if (text == nullptr) return {};
  const char* value = cdtext_get_const(text, field, track);
  return value != nullptr ? std::string(value) : std::string();
}

void ParanoiaCallback(long, paranoia_cb_mode_t) {}

// libcdio's own handler ends the process on an error message (a file that
// is no disc); the reader reports failures by its answers instead.
void DroskCdioLog(cdio_log_level_t level, const char* message) {
  if (level >= CDIO_LOG_ERROR) std::fprintf(stderr, "drosk: %s\n", message);
}

// The log handler is one for the whole process, so it is set once, before the first image is
// opened.
void QuietCdio() {
  static std::once_flag once;
  std::call_once(once, [] { cdio_log_set_handler(DroskCdioLog); });
}

}  // namespace

CDroskCdxCDReader::CDroskCdxCDReader(std::string discPath) : m_path(std::move(discPath)) {}
// Defined here because unique_ptr needs the complete Disc to delete it, and the header only
// declares that type.
CDroskCdxCDReader::~CDroskCdxCDReader() = default;

bool CDroskCdxCDReader::WaitReady(int /*milliseconds*/) {
  struct stat st {};
  // Only a regular file counts as ready; a device node or a folder answers false.
  return ::stat(m_path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool CDroskCdxCDReader::LoadMedium() {
  // A disc already open is kept, with its reading position; Release has to come first to open the
  // image afresh.
  if (m_disc != nullptr) return true;
  QuietCdio();
  auto disc = std::make_unique<Disc>();
  // A cue sheet is opened by its own call; for other files libcdio finds the driver itself. m_disc
  // is set only after success, so a null m_disc means that no medium is loaded.
  disc->cdio = EndsWithCue(m_path) ? cdio_open_cue(m_path.c_str()) : cdio_open(m_path.c_str(), DRIVER_UNKNOWN);
  if (disc->cdio == nullptr) return false;
  m_disc = std::move(disc);
  return true;
}

bool CDroskCdxCDReader::ReadTOC(CDroskCdxTOC* toc) {
  if (m_disc == nullptr || toc == nullptr) return false;
  CdIo_t* cdio = m_disc->cdio;
  const track_t first = cdio_get_first_track_num(cdio);
  const track_t count = cdio_get_num_tracks(cdio);
  // These checks come before Clear, so on failure the caller's table stays as it was.
  if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0) return false;
  toc->Clear();
  cdtext_t* text = cdio_get_cdtext(cdio);
  CDroskCdxSession session;
  for (track_t t = first; t < first + count; ++t) {
    CDroskCdxTrack track;
    track.number = t;
    track.audio = cdio_get_track_format(cdio, t) == TRACK_FORMAT_AUDIO;
    track.firstSector = cdio_get_track_lsn(cdio, t);
    track.sectorCount = static_cast<std::int32_t>(cdio_get_track_sec_count(cdio, t));
    const lsn_t pregap = cdio_get_track_pregap_lsn(cdio, t);
    // The offset is the distance from INDEX 00 to INDEX 01: with a pre-gap at 14850 and the track
    // at 15000 it is 150 sectors. It stays untouched when libcdio knows no pre-gap.
    if (pregap != CDIO_INVALID_LSN && pregap < track.firstSector) track.indexOffset = track.firstSector - pregap;
    // A pre-gap longer than the track itself is not believed.
    if (track.indexOffset > track.sectorCount) track.indexOffset = 0;
    track.title = CdText(text, CDTEXT_FIELD_TITLE, t);
    track.performer = CdText(text, CDTEXT_FIELD_PERFORMER, t);
    session.tracks.push_back(std::move(track));
  }
  toc->sessions.push_back(std::move(session));
  toc->leadOut = cdio_get_track_lsn(cdio, CDIO_CDROM_LEADOUT_TRACK);
  const std::string albumTitle = CdText(text, CDTEXT_FIELD_TITLE, 0);
  const std::string albumPerformer = CdText(text, CDTEXT_FIELD_PERFORMER, 0);
  // One album entry is added if either text is present; the other may be empty.
  if (!albumTitle.empty() || !albumPerformer.empty()) toc->album.push_back({albumTitle, albumPerformer});
  if (char* mcn = cdio_get_mcn(cdio)) {
    // A catalogue number of another length than 13 is ignored. The string is libcdio's allocation,
    // so it is freed either way.
    if (std::strlen(mcn) == 13) toc->catalogue = mcn;
    cdio_free(mcn);
  }
  return true;
}

// Ends the track in progress first, so after a failed start ReadBlock refuses to read instead of
// going on with the old track.
bool CDroskCdxCDReader::TrackRead(bool start, int trackNumber) {
  if (m_disc == nullptr) return false;
  m_disc->reading = false;
  if (!start) return true;
  CdIo_t* cdio = m_disc->cdio;
  if (cdio_get_track_format(cdio, static_cast<track_t>(trackNumber)) != TRACK_FORMAT_AUDIO) return false;
  if (!m_disc->OpenParanoia()) return false;
  const lsn_t first = cdio_cddap_track_firstsector(m_disc->drive, static_cast<track_t>(trackNumber));
  const lsn_t last = cdio_cddap_track_lastsector(m_disc->drive, static_cast<track_t>(trackNumber));
  if (first < 0 || last < first) return false;
  // The paranoia reader is shared by the tracks and still stands where the last one stopped, so it
  // has to be moved.
  cdio_paranoia_seek(m_disc->paranoia, first, SEEK_SET);
  m_disc->next = first;
  // The library gives the last sector itself: a track from 0 to 14999 ends at 15000, and `end -
  // next` is the number of sectors left.
  m_disc->end = last + 1;
  m_disc->reading = true;
  return true;
}

// *count is the request going in and the sectors delivered coming out. At the track's end the
// answer is true with a smaller count, then 0, which is how a caller sees that the track is
// finished. After a failed read the sectors before the bad one are in the buffer and counted.
bool CDroskCdxCDReader::ReadBlock(std::uint8_t* buffer, int* count) {
  if (m_disc == nullptr || !m_disc->reading || buffer == nullptr || count == nullptr || *count < 0) {
    return false;
  }
  int done = 0;
  while (done < *count && m_disc->next < m_disc->end) {
    // At most 20 retries for a sector. The samples returned belong to the paranoia reader and last
    // until its next read, so they are copied out at once.
    const std::int16_t* samples = cdio_paranoia_read_limited(m_disc->paranoia, ParanoiaCallback, 20);
    if (samples == nullptr) {
      *count = done;
      return false;
    }
    // Sectors lie 2448 bytes apart though the samples fill 2352: the third one starts at 4896.
    std::uint8_t* sector = buffer + static_cast<std::size_t>(done) * kBlockSectorBytes;
    if constexpr (std::endian::native == std::endian::little) {
      // Host words are the disc's little-endian bytes already.
      std::memcpy(sector, samples, kRawSectorBytes);
    } else {
      // Low byte first, as on the disc: the sample 0x1234 becomes 34 12.
      for (std::size_t s = 0; s < kRawSectorBytes / 2; ++s) {
        const auto v = static_cast<std::uint16_t>(samples[s]);
        sector[2 * s] = static_cast<std::uint8_t>(v);
        sector[2 * s + 1] = static_cast<std::uint8_t>(v >> 8);
      }
    }
    // Clears the 96 subchannel bytes, which would otherwise keep whatever the caller's buffer
    // held.
    std::memset(sector + kRawSectorBytes, 0, kBlockSectorBytes - kRawSectorBytes);
    ++m_disc->next;
    ++done;
  }
  *count = done;
  return true;
}

void CDroskCdxCDReader::Release() { m_disc.reset(); }

bool CDroskCdxCDReader::ReadLayout(std::vector<RawTrack>* tracks, std::int32_t* leadOut) {
  if (m_disc == nullptr || tracks == nullptr || leadOut == nullptr) return false;
  CdIo_t* cdio = m_disc->cdio;
  const track_t first = cdio_get_first_track_num(cdio);
  const track_t count = cdio_get_num_tracks(cdio);
  if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0) return false;
  tracks->clear();
  for (track_t t = first; t < first + count; ++t) {
    RawTrack track;
    track.number = t;
    const track_format_t format = cdio_get_track_format(cdio, t);
    // Every format other than audio and plain data is reported as mode 2, the XA and CD-i kinds
    // included.
    track.format = format == TRACK_FORMAT_AUDIO ? 0 : (format == TRACK_FORMAT_DATA ? 1 : 2);
    track.start = cdio_get_track_lsn(cdio, t);
    const lsn_t pregap = cdio_get_track_pregap_lsn(cdio, t);
    track.pregapStart = (pregap != CDIO_INVALID_LSN && pregap < track.start) ? pregap : track.start;
    // `tracks` may already hold the earlier tracks at this point, so its content counts only when
    // the answer is true.
    if (track.start == CDIO_INVALID_LSN) return false;
    tracks->push_back(track);
  }
  *leadOut = cdio_get_track_lsn(cdio, CDIO_CDROM_LEADOUT_TRACK);
  // back() is valid because a count of 0 was refused above. A lead-out before the last track's
  // start marks the layout as unusable.
  return *leadOut != CDIO_INVALID_LSN && *leadOut >= tracks->back().start;
}

bool CDroskCdxCDReader::ReadRaw(std::int32_t lsn, int count, std::uint8_t* buffer) {
  if (m_disc == nullptr || buffer == nullptr || count <= 0) return false;
  // The audio read returns whole 2352-byte sectors, so a data track keeps its sync and headers.
  // The buffer needs count × 2352 bytes.
  return cdio_read_audio_sectors(m_disc->cdio, buffer, lsn, static_cast<std::uint32_t>(count)) == DRIVER_OP_SUCCESS;
}

bool CDroskCdxCDReader::DiscFile(const std::string& path, std::uint64_t* size, std::string* head, std::size_t bytes) {
  if (m_disc == nullptr) return false;
  iso9660_stat_t* stat = iso9660_fs_stat_translate(m_disc->cdio, path.c_str());
  if (stat == nullptr) return false;
  const bool isFile = stat->type == iso9660_stat_t::_STAT_FILE;
  // The size is stored before the kind is considered, so a folder sets it too although the answer
  // is false.
  if (size != nullptr) *size = stat->size;
  bool ok = isFile;
  if (ok && head != nullptr) {
    // The head of a file in its first sector (an INFO file is one sector).
    std::uint8_t sector[CDIO_CD_FRAMESIZE_RAW] = {};
    // The sector is tried as mode 2 form 1 first, as on a Video CD, then as a plain data sector;
    // both put the 2048 user bytes at the start of the buffer.
    ok = cdio_read_mode2_sector(m_disc->cdio, sector, stat->lsn, false) == DRIVER_OP_SUCCESS ||
         cdio_read_data_sectors(m_disc->cdio, sector, stat->lsn, ISO_BLOCKSIZE, 1) == DRIVER_OP_SUCCESS;
    // The smallest of the three limits holds: 4096 bytes asked of a 100-byte file give 100, and
    // nothing beyond the first 2048 bytes is returned.
    const std::size_t take = std::min<std::size_t>({bytes, static_cast<std::size_t>(stat->size), ISO_BLOCKSIZE});
    if (ok) head->assign(reinterpret_cast<const char*>(sector), take);
  }
  iso9660_stat_free(stat);
  return ok;
}

// Without a disc or a primary volume descriptor the label is empty. The identifier is a
// fixed-width field padded with blanks, so those at the end are cut; the string from libcdio is
// the caller's to free.
std::string CDroskCdxCDReader::Label() {
  if (m_disc == nullptr) return {};
  iso9660_pvd_t pvd;
  if (!iso9660_fs_read_pvd(m_disc->cdio, &pvd)) return {};
  char* id = iso9660_get_volume_id(&pvd);
  std::string label = id != nullptr ? id : "";
  std::free(id);
  while (!label.empty() && label.back() == ' ') label.pop_back();
  return label;
}
