/*
 * Gathers each track's sectors in a file of its own inside a temporary folder, then gives those
 * files to libburn as the sources of one session. Open has to succeed before BeginTrack, Write
 * appends to the track last begun, and the texts must be set before Burn, which reads them while
 * it builds the session. The track paths and their raw flags sit in two lists matched by index.
 * Burn runs to the end of the write before it returns; the files stay until the destructor removes
 * the folder.
 */
#include "components/drosk/drosk_burn_writer.h"

#include <libburn/libburn.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/win/started_threads.h"
#include "platform/win/temp_file.h"

namespace {

// 588 stereo frames of two 16-bit samples: 588 × 4 = 2352. A raw data sector has the same length,
// so one count serves both kinds of track.
constexpr std::size_t kSectorBytes = 2352;

// CD-Text pack types.
constexpr int kTextTitle = 0x80;
constexpr int kTextPerformer = 0x81;

// call_once makes a second thread wait until the first has finished the set-up, so no burn starts
// on a half-initialized library.
void EnsureLibburn() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (burn::burn_initialize() != 1) return;
    // As the burn engine sets it in a process both live in: libburn's own
    // lines only with CORVALA_BURN_TRACE (its reasons come back through the
    // write's answer). Its signal handling is left alone: the library
    // installs none, and each mode of burn_set_signal_handling() changes
    // the whole process's signals.
    const char* print = std::getenv("CORVALA_BURN_TRACE") ? "DEBUG" : "NEVER";
    // The first severity is for libburn's message queue, which nothing here reads; the second is
    // for what it prints itself.
    burn::burn_msgs_set_severities(const_cast<char*>("NEVER"), const_cast<char*>(print),
                                   const_cast<char*>("corvala burn: "));
  });
}

// Block 0 carries its texts in character code 0 (ISO-8859-1): UTF-8 is
// converted, characters beyond Latin-1 become '?'.
std::vector<unsigned char> Latin1Payload(const std::string& text) {
  std::vector<unsigned char> out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out.push_back(c);
    } else if ((c == 0xC2 || c == 0xC3) && i + 1 < text.size()) {
      // The lead byte's low two bits become the top two of the character: "é" is C3 A9, giving
      // 0xC0 | 0x29 = 0xE9. The ++i consumes the second byte.
      out.push_back(static_cast<unsigned char>(((c & 0x03) << 6) | (static_cast<unsigned char>(text[++i]) & 0x3F)));
    } else if (c >= 0xC0) {
      // One '?' stands for the whole character, so the continuation bytes are skipped: "€" (E2 82
      // AC) gives a single '?'. A C2 or C3 ending the text lands here too, while a stray
      // continuation byte matches no branch and is dropped.
      out.push_back('?');
      while (i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) ++i;
    }
  }
  // The terminating zero belongs to the payload: callers pass size(), which counts it.
  out.push_back(0);
  return out;
}

// An empty text sets nothing, so the session gets no blank field for it.
void SessionText(burn::burn_session* session, int type, const std::string& text) {
  if (text.empty()) return;
  std::vector<unsigned char> payload = Latin1Payload(text);
  burn::burn_session_set_cdtext(session, 0, type, nullptr, payload.data(), static_cast<int>(payload.size()), 0);
}

void TrackText(burn::burn_track* track, int type, const std::string& text) {
  if (text.empty()) return;
  std::vector<unsigned char> payload = Latin1Payload(text);
  burn::burn_track_set_cdtext(track, 0, type, nullptr, payload.data(), static_cast<int>(payload.size()), 0);
}

}  // namespace

// stat follows links, so a link to a drive node counts as the device. A path that cannot be
// examined also gets the "stdio:" form.
std::string DroskBurnAddress(const std::string& node) {
  struct stat facts {};
  if (::stat(node.c_str(), &facts) == 0 && (S_ISBLK(facts.st_mode) || S_ISCHR(facts.st_mode))) return node;
  return "stdio:" + node;
}

// The file is closed before its folder goes. An empty m_folder means Open never succeeded and
// there is nothing to remove; the error_code form keeps remove_all from throwing out of a
// destructor.
CDroskCdBurn::~CDroskCdBurn() {
  CloseTrack();
  if (!m_folder.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
  }
}

bool CDroskCdBurn::Open() {
  std::string pattern = GetTempPath() + "corvala-cdcopy-XXXXXX";
  // mkdtemp replaces the X's in place, so `pattern` then holds the real name. m_folder is set only
  // on success, and BeginTrack relies on it being empty otherwise.
  if (::mkdtemp(pattern.data()) == nullptr) return false;
  m_folder = pattern + "/";
  return true;
}

// Closing also flushes stdio's buffer, which is why Burn passes through here before libburn opens
// the same file by its path. The null pointer makes a repeated call harmless and has Write refuse
// sectors until the next BeginTrack.
void CDroskCdBurn::CloseTrack() {
  if (m_file != nullptr) std::fclose(m_file);
  m_file = nullptr;
}

bool CDroskCdBurn::BeginTrack(bool rawData) {
  CloseTrack();
  if (m_folder.empty()) return false;
  const std::string path = m_folder + "track" + std::to_string(m_tracks.size() + 1) + ".raw";
  m_file = std::fopen(path.c_str(), "wbe");
  if (m_file == nullptr) return false;
  // Both lists grow only once the file is open, which keeps them the same length; Burn looks up
  // m_rawData with an index of m_tracks.
  m_tracks.push_back(path);
  m_rawData.push_back(rawData);
  return true;
}

bool CDroskCdBurn::Write(const std::uint8_t* samples, int count) {
  if (m_file == nullptr || count < 0) return false;
  const std::size_t bytes = static_cast<std::size_t>(count) * kSectorBytes;
  // With an item size of 1, fwrite returns bytes, so a partly written sector counts as a failure.
  // A count of 0 succeeds.
  return std::fwrite(samples, 1, bytes, m_file) == bytes;
}

// `error` is written without a check and `stopAsked` is called during the write, so both must be
// valid.
bool CDroskCdBurn::Burn(const std::string& address, const std::function<bool()>& stopAsked, std::string* error) {
  CloseTrack();
  if (m_tracks.empty()) {
    *error = "no track to write";
    return false;
  }
  EnsureLibburn();
  burn::burn_drive_info* infos = nullptr;
  std::string grabbed = address;
  // Once the drive is grabbed, later failures clear `ok` and fall through to the clean-up at the
  // end; an early return would leave the drive held.
  if (burn::burn_drive_scan_and_grab(&infos, grabbed.data(), 1) != 1 || infos == nullptr) {
    *error = "the target drive cannot be opened";
    return false;
  }
  burn::burn_drive* drive = infos[0].drive;
  bool ok = true;
  if (burn::burn_disc_get_status(drive) != burn::BURN_DISC_BLANK) {
    *error = "the disc in the target drive is not blank";
    ok = false;
  }
  burn::burn_disc* disc = burn::burn_disc_create();
  burn::burn_session* session = burn::burn_session_create();
  burn::burn_disc_add_session(disc, session, BURN_POS_END);
  std::vector<burn::burn_track*> tracks;
  std::vector<burn::burn_source*> sources;
  const bool text = !m_text.title.empty() || !m_text.performer.empty() || !m_text.trackTitles.empty();
  for (std::size_t index = 0; ok && index < m_tracks.size(); ++index) {
    burn::burn_source* source = burn::burn_file_source_new(m_tracks[index].c_str(), nullptr);
    if (source == nullptr) {
      *error = "the copied sectors cannot be read back";
      ok = false;
      break;
    }
    sources.push_back(source);
    burn::burn_track* track = burn::burn_track_create();
    // No offset, no tail, and a short last sector padded. Raw mode takes the sync and headers from
    // the file instead of having libburn make them.
    burn::burn_track_define_data(track, 0, 0, 1, m_rawData[index] ? BURN_MODE_RAW : BURN_AUDIO);
    burn::burn_track_set_source(track, source);
    if (index < m_text.trackTitles.size()) TrackText(track, kTextTitle, m_text.trackTitles[index]);
    if (index < m_text.trackPerformers.size()) TrackText(track, kTextPerformer, m_text.trackPerformers[index]);
    burn::burn_session_add_track(session, track, BURN_POS_END);
    tracks.push_back(track);
  }
  if (ok && text) {
    // Block 0: character code 0 (ISO-8859-1), no copyright flag, English.
    int charCodes[8] = {0};
    // The arrays have a place for each of CD-Text's eight blocks; only block 0 is used.
    int copyrights[8] = {0};
    int languages[8] = {0x09};
    burn::burn_session_set_cdtext_par(session, charCodes, copyrights, languages, 0);
    SessionText(session, kTextTitle, m_text.title);
    SessionText(session, kTextPerformer, m_text.performer);
  }
  burn::burn_write_opts* options = burn::burn_write_opts_new(drive);
  if (ok) {
    burn::burn_write_opts_set_perform_opc(options, 0);
    // No multi-session: the disc is closed after this session.
    burn::burn_write_opts_set_multi(options, 0);
    burn::burn_write_opts_set_underrun_proof(options, 1);
    // Concerns "stdio:" targets: 1 asks for a single fsync at the end of the write.
    burn::burn_write_opts_set_stdio_fsync(options, 1);
    // A media catalogue number has exactly 13 digits and is passed without a terminating zero.
    // Another length is left out and the burn goes on.
    if (m_text.catalogue.size() == 13) {
      unsigned char catalogue[13];
      std::memcpy(catalogue, m_text.catalogue.data(), sizeof catalogue);
      burn::burn_write_opts_set_mediacatalog(options, catalogue);
      burn::burn_write_opts_set_has_mediacatalog(options, 1);
    }
    char reasons[BURN_REASONS_LEN] = {};
    // libburn picks a write type that suits both the drive and this layout. The tracks and texts
    // must be in place by now, since the check is made against them.
    if (burn::burn_write_opts_auto_write_type(options, disc, reasons, 0) == burn::BURN_WRITE_NONE) {
      std::string why = reasons;
      while (!why.empty() && (why.back() == ' ' || why.back() == ',')) why.pop_back();
      *error = "the disc in the target drive cannot take this CD (" + why + ")";
      ok = false;
    }
  }
  if (ok) {
    // libburn's writer thread reports the drive idle before it has put the
    // drive's buffer back: the drive is released only once that thread has
    // ended.
    CStartedThreads writer;
    // Returns while libburn writes in a thread of its own, hence the polling below.
    burn::burn_disc_write(options, disc);
    writer.TakeStarted();
    burn::burn_progress progress{};
    bool stopped = false;
    // A stop request is passed on once, but the loop goes on until the drive is idle, because
    // cancelling does not end the write at once.
    while (burn::burn_drive_get_status(drive, &progress) != burn::BURN_DRIVE_IDLE) {
      if (!stopped && stopAsked()) {
        stopped = true;
        burn::burn_drive_cancel(drive);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    writer.WaitEnded(std::chrono::seconds(30));
    // A cancelled write counts as a failure whatever the drive reports.
    ok = burn::burn_drive_wrote_well(drive) == 1 && !stopped;
    if (!ok) *error = stopped ? "the copy was stopped" : "the drive did not write the disc";
  }
  // Reached after success and failure alike. The drive is released after the objects built for it,
  // and the list it came from is freed last.
  burn::burn_write_opts_free(options);
  for (burn::burn_track* track : tracks) burn::burn_track_free(track);
  for (burn::burn_source* source : sources) burn::burn_source_free(source);
  burn::burn_session_free(session);
  burn::burn_disc_free(disc);
  burn::burn_drive_release(drive, 0);
  burn::burn_drive_info_free(infos);
  return ok;
}
