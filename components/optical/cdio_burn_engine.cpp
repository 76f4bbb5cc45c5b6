/*
 * Answers questions about the discs in the table's drives by letter, filling byte records and
 * strings from libcdio. Open stores a handle in m_open, and DiscInfo, Tracks and the text calls
 * work from that handle, so Open has to come first; RipTrack and OpenAudioDevice look the drive up
 * themselves and have the ripper or the audio device open the source separately. A null handle in
 * m_open means the drive is open but has no readable disc. m_emptied holds the paths of images
 * whose tray is open, and they are treated as empty until Tray closes them.
 */
#include "components/optical/cdio_burn_engine.h"

#include <cdio/cdio.h>
#include <cdio/cdtext.h>
#include <cdio/device.h>
#include <cdio/logging.h>
#include <cdio/read.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace {

// Writes the low byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
void PutCdioU32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Only the text is lowered, so the tail has to be given in lower case.
bool EndsWithNoCase(const std::string& text, const char* tail) {
  const std::size_t n = std::strlen(tail);
  if (text.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) != tail[i]) return false;
  }
  return true;
}

// libcdio's own messages stay out of the program's output.
void QuietCdioLog(cdio_log_level_t, const char*) {}

}  // namespace

CCdioBurnEngine::CCdioBurnEngine(std::shared_ptr<const COpticalDriveTable> table) : m_table(std::move(table)) {}

CCdioBurnEngine::~CCdioBurnEngine() { CloseAll(); }

void CCdioBurnEngine::CloseAll() {
  for (auto& [letter, disc] : m_open) cdio_destroy(disc);
  m_open.clear();
}

// Drops every open handle, so each letter must be opened again afterwards. The log handler is
// global to libcdio, not tied to this engine.
HRESULT CCdioBurnEngine::Init() {
  cdio_log_set_handler(QuietCdioLog);
  CloseAll();
  return m_table ? S_OK : E_FAIL;
}

// Drives beyond the capacity are left out without an error, and count tells how many records were
// written; a capacity of 0 gives S_OK and a count of 0.
HRESULT CCdioBurnEngine::EnumRecorders(std::uint8_t* records, int capacity, int* count) {
  if (records == nullptr || count == nullptr) return E_POINTER;
  if (capacity < 0) return E_INVALIDARG;
  *count = 0;
  const auto put = [&](int letter, bool image, const std::string& name) {
    if (*count >= capacity) return;
    std::uint8_t* r = records + static_cast<std::size_t>(*count) * kRecorderRecordBytes;
    std::memset(r, 0, kRecorderRecordBytes);
    PutCdioU32(r, static_cast<std::uint32_t>(letter));
    PutCdioU32(r + 4, image ? 1 : 0);
    // The name gets at most 88 - 9 = 79 bytes from offset 8, so byte 87 keeps the zero from memset
    // and ends the string.
    std::memcpy(r + 8, name.data(), std::min<std::size_t>(name.size(), kRecorderRecordBytes - 9));
    ++*count;
  };
  put(kImageRecorderLetter, true, "Image Recorder");
  if (m_table) {
    for (const OpticalDrive& d : m_table->Drives()) put(d.letter, false, d.model);
  }
  return S_OK;
}

// Gives null both for a letter that was not opened and for a drive without a disc; DiscInfo looks
// into m_open itself to tell the two apart.
_CdIo* CCdioBurnEngine::Disc(int letter) {
  const auto it = m_open.find(letter);
  return it == m_open.end() ? nullptr : it->second;
}

// An old handle is closed first, so opening a letter again picks up a changed disc. If the call
// then fails for a missing image file, the letter is left not open.
HRESULT CCdioBurnEngine::Open(int letter) {
  const OpticalDrive* drive = m_table ? m_table->FindDrive(letter) : nullptr;
  if (drive == nullptr) return E_INVALIDARG;
  if (const auto it = m_open.find(letter); it != m_open.end()) {
    if (it->second != nullptr) cdio_destroy(it->second);
    m_open.erase(it);
  }
  cdio_log_set_handler(QuietCdioLog);
  CdIo_t* disc = nullptr;
  // Tested before the kinds of drive, so an open tray hides the disc of a pseudo-drive as well as
  // that of a registered image.
  if (drive->image && m_emptied.count(drive->path) != 0) {
    // The tray of the image's drive is open: no disc.
  } else if (drive->pseudoKind && *drive->pseudoKind != PseudoRecorderKind::kImage) {
    // A recorder's disc: blank until its file holds an image libcdio reads;
    // the image recorder's (a folder) always blank.
    std::error_code error;
    if (std::filesystem::is_regular_file(drive->path, error) && std::filesystem::file_size(drive->path, error) > 0) {
      disc = cdio_open(drive->path.c_str(), DRIVER_UNKNOWN);
    }
  } else if (drive->image) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(drive->path, error)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    disc = EndsWithNoCase(drive->path, ".cue") ? cdio_open_cue(drive->path.c_str())
                                               : cdio_open(drive->path.c_str(), DRIVER_UNKNOWN);
  } else {
    disc = cdio_open(drive->path.c_str(), DRIVER_DEVICE);
  }
  // A drive without a readable disc is open with no tracks.
  m_open[letter] = disc;
  return S_OK;
}

// A drive without a readable disc is no error: the caller gets S_OK and a zeroed record, hence a
// track count of 0. E_UNEXPECTED is kept for a letter that was not opened.
HRESULT CCdioBurnEngine::DiscInfo(int letter, std::uint8_t* info) {
  if (info == nullptr) return E_POINTER;
  if (m_open.find(letter) == m_open.end()) return E_UNEXPECTED;
  std::memset(info, 0, kDiscInfoBytes);
  CdIo_t* disc = Disc(letter);
  if (disc == nullptr) return S_OK;
  const track_t count = cdio_get_num_tracks(disc);
  const track_t first = cdio_get_first_track_num(disc);
  if (count == CDIO_INVALID_TRACK || first == CDIO_INVALID_TRACK || count == 0) return S_OK;
  PutCdioU32(info, first);
  // Numbering need not start at 1: a first track of 3 and a count of 5 give 3 + 5 - 1 = 7 as the
  // last.
  PutCdioU32(info + 4, static_cast<std::uint32_t>(first + count - 1));
  PutCdioU32(info + kDiscInfoTrackCountOffset, count);
  const lsn_t end = cdio_get_disc_last_lsn(disc);
  PutCdioU32(info + 20, end == CDIO_INVALID_LSN ? 0 : static_cast<std::uint32_t>(end));
  return S_OK;
}

// The buffer must hold count records. A count below the disc's is fine and yields the first
// tracks; a larger one is refused before anything is written.
HRESULT CCdioBurnEngine::Tracks(int letter, int count, std::uint8_t* records) {
  if (records == nullptr) return E_POINTER;
  CdIo_t* disc = Disc(letter);
  if (disc == nullptr) return E_UNEXPECTED;
  const track_t tracks = cdio_get_num_tracks(disc);
  const track_t first = cdio_get_first_track_num(disc);
  if (tracks == CDIO_INVALID_TRACK || count < 0 || count > tracks) return E_INVALIDARG;
  for (int i = 0; i < count; ++i) {
    const auto number = static_cast<track_t>(first + i);
    std::uint8_t* r = records + static_cast<std::size_t>(i) * kTrackRecordBytes;
    std::memset(r, 0, kTrackRecordBytes);
    PutCdioU32(r, number);
    const lsn_t start = cdio_get_track_lsn(disc, number);
    PutCdioU32(r + 4, start == CDIO_INVALID_LSN ? 0 : static_cast<std::uint32_t>(start));
    const track_format_t format = cdio_get_track_format(disc, number);
    // Records filled before the failing track stay in the buffer, so the caller should use none of
    // them on E_FAIL.
    if (format == TRACK_FORMAT_ERROR) return E_FAIL;
    // Every format other than audio is reported as 1.
    PutCdioU32(r + kTrackRecordTypeOffset, format == TRACK_FORMAT_AUDIO ? 0 : 1);
    PutCdioU32(r + 12, cdio_get_track_sec_count(disc, number));
  }
  return S_OK;
}

// The first data track decides: if its descriptor cannot be read or is not valid, the label is
// empty and later tracks are not tried.
std::string CCdioBurnEngine::VolumeLabel(int letter) {
  CdIo_t* disc = Disc(letter);
  if (disc == nullptr) return {};
  const track_t tracks = cdio_get_num_tracks(disc);
  const track_t first = cdio_get_first_track_num(disc);
  if (tracks == CDIO_INVALID_TRACK || first == CDIO_INVALID_TRACK) return {};
  for (track_t t = first; t < first + tracks; ++t) {
    if (cdio_get_track_format(disc, t) != TRACK_FORMAT_DATA) continue;
    // The primary volume descriptor: sector 16 of the track, its identifier
    // at bytes 40..71, padded with spaces.
    std::uint8_t sector[CDIO_CD_FRAMESIZE];
    // Sector numbers count from the start of the disc, so a data track at 1000 has its descriptor
    // at 1016.
    const lsn_t at = cdio_get_track_lsn(disc, t) + 16;
    if (cdio_read_data_sectors(disc, sector, at, CDIO_CD_FRAMESIZE, 1) != DRIVER_OP_SUCCESS) return {};
    // Type 1 and the identifier "CD001" mark a primary volume descriptor; without this test, bytes
    // of another file system could pass for a label.
    if (sector[0] != 1 || std::memcmp(sector + 1, "CD001", 5) != 0) return {};
    std::string label(reinterpret_cast<const char*>(sector + 40), 32);
    while (!label.empty() && (label.back() == ' ' || label.back() == 0)) label.pop_back();
    return label;
  }
  return {};
}

namespace {

// Turns a missing value into an empty string, so callers test for empty only. Track 0 stands for
// the disc as a whole.
std::string CdTextValue(cdtext_t* text, cdtext_field_t field, track_t track) {
  const char* value = text == nullptr ? nullptr : cdtext_get_const(text, field, track);
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

// Fetches nothing for the caller; it only tells whether the open disc has CD-Text.
HRESULT CCdioBurnEngine::OpenDiscText(int letter) {
  CdIo_t* disc = Disc(letter);
  if (disc == nullptr) return E_UNEXPECTED;
  return cdio_get_cdtext(disc) != nullptr ? S_OK : E_FAIL;
}

// A field the disc lacks leaves its string untouched, so defaults set by the caller survive. The
// result is S_OK even if none of the three fields is present.
HRESULT CCdioBurnEngine::DiscText(int letter, std::string* title, std::string* artist, std::string* composer) {
  CdIo_t* disc = Disc(letter);
  cdtext_t* text = disc == nullptr ? nullptr : cdio_get_cdtext(disc);
  if (text == nullptr) return E_FAIL;
  const auto put = [&](std::string* out, cdtext_field_t field) {
    std::string value = CdTextValue(text, field, 0);
    if (out != nullptr && !value.empty()) *out = std::move(value);
  };
  put(title, CDTEXT_FIELD_TITLE);
  put(artist, CDTEXT_FIELD_PERFORMER);
  put(composer, CDTEXT_FIELD_SONGWRITER);
  return S_OK;
}

HRESULT CCdioBurnEngine::PrepareTrackText(int letter, int* flag) {
  CdIo_t* disc = Disc(letter);
  if (disc == nullptr || cdio_get_cdtext(disc) == nullptr) return E_FAIL;
  if (flag != nullptr) *flag = 1;
  return S_OK;
}

// One of title and performer is enough; with neither, the call fails and no output is changed. On
// success all outputs are overwritten, and the album may come out empty, unlike in DiscText.
HRESULT CCdioBurnEngine::TrackText(int letter, int track, std::string* album, std::string* artist,
                                   std::string* title) {
  CdIo_t* disc = Disc(letter);
  cdtext_t* text = disc == nullptr ? nullptr : cdio_get_cdtext(disc);
  // The range is checked before narrowing to track_t, which is 8 bits wide: 257 would otherwise
  // turn into track 1.
  if (text == nullptr || track < 1 || track > kMaxDiscTracks) return E_FAIL;
  const auto number = static_cast<track_t>(track);
  std::string name = CdTextValue(text, CDTEXT_FIELD_TITLE, number);
  std::string performer = CdTextValue(text, CDTEXT_FIELD_PERFORMER, number);
  if (name.empty() && performer.empty()) return E_FAIL;
  if (album != nullptr) *album = CdTextValue(text, CDTEXT_FIELD_TITLE, 0);
  if (artist != nullptr) *artist = std::move(performer);
  if (title != nullptr) *title = std::move(name);
  return S_OK;
}

HRESULT CCdioBurnEngine::RipTrack(int letter, int track, const std::string& path) {
  const OpticalDrive* drive = m_table ? m_table->FindDrive(letter) : nullptr;
  if (drive == nullptr || track < 1) return E_INVALIDARG;
  CCdRipper::Job job;
  job.source = drive->path;
  job.image = drive->image;
  job.track = track;
  job.path = path;
  // The ripper opens the image by path and knows nothing of trays, so an open one has to be
  // refused here.
  if (drive->image && m_emptied.count(drive->path) != 0) return kEngineNotReady;
  // The handle serves only to read the tags. The result of Open is not needed, since a track
  // without text is ripped untagged.
  if (Disc(letter) == nullptr) Open(letter);
  if (TrackText(letter, track, &job.tags.album, &job.tags.artist, &job.tags.title) != S_OK) {
    job.tags = RippedAudioTags{};
  }
  return m_ripper.Start(std::move(job));
}

// Unlike the ripper's Status, this needs all three pointers. Polling it is also what detects a
// stalled rip.
HRESULT CCdioBurnEngine::RipStatus(int* state, std::int64_t* done, std::int64_t* total) {
  if (state == nullptr || done == nullptr || total == nullptr) return E_POINTER;
  m_ripper.Status(state, done, total);
  return S_OK;
}

// Returns S_OK whether or not a rip runs; the actual end shows in RipStatus.
HRESULT CCdioBurnEngine::AbortRip() {
  m_ripper.Abort();
  return S_OK;
}

// The handle is closed for both directions, so the letter must be opened again before its disc can
// be queried. For an image only m_emptied changes, keyed by path, so the mark stays with the file
// if its letter changes.
HRESULT CCdioBurnEngine::Tray(int letter, int open) {
  const OpticalDrive* drive = m_table ? m_table->FindDrive(letter) : nullptr;
  if (drive == nullptr) return E_INVALIDARG;
  if (const auto it = m_open.find(letter); it != m_open.end()) {
    if (it->second != nullptr) cdio_destroy(it->second);
    m_open.erase(it);
  }
  if (drive->image) {
    if (open != 0) {
      m_emptied.insert(drive->path);
    } else {
      m_emptied.erase(drive->path);
    }
    return S_OK;
  }
  const driver_return_code_t result =
      open != 0 ? cdio_eject_media_drive(drive->path.c_str()) : cdio_close_tray(drive->path.c_str(), nullptr);
  return result == DRIVER_OP_SUCCESS ? S_OK : E_FAIL;
}

// Needs no earlier Open, as the device gets a handle of its own. The caller owns the result, which
// is null for an unknown letter, an open image tray or a disc the device cannot open.
std::unique_ptr<CCdAudioDevice> CCdioBurnEngine::OpenAudioDevice(int letter, UINT deviceId) {
  const OpticalDrive* drive = m_table ? m_table->FindDrive(letter) : nullptr;
  if (drive == nullptr || (drive->image && m_emptied.count(drive->path) != 0)) return nullptr;
  auto device = std::make_unique<CCdAudioDevice>();
  if (!device->Open(drive->path, drive->image, deviceId)) return nullptr;
  return device;
}
