// A CD session to a recorder through libburn: an optional data track, then
// the audio tracks with their pauses and CD-Text.

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "components/burnengine/burn_drive_access.h"
#include "components/burnengine/burn_libraries.h"
#include "components/burnengine/engine_run.h"
#include "components/burnengine/engine_writes.h"
#include "components/burnengine/iso_block_source.h"

namespace {

// CD-Text pack types.
constexpr int kTextTitle = 0x80;
constexpr int kTextPerformer = 0x81;
constexpr int kTextSongwriter = 0x82;
constexpr int kTextArranger = 0x84;
constexpr int kTextMessage = 0x85;
constexpr int kTextUpc = 0x8E;

// Block 0 carries every text in character code 0 (ISO-8859-1), so the
// program's UTF-8 texts go in converted.
std::vector<unsigned char> TextPayload(const std::string& text) {
  const std::string latin1 = CdTextLatin1(text);
  // The terminating zero is part of the payload and counts in the length given to libburn.
  std::vector<unsigned char> payload(latin1.begin(), latin1.end());
  payload.push_back(0);
  return payload;
}

void SessionText(burn_session* session, int type, const std::string& text) {
  if (text.empty()) return;
  std::vector<unsigned char> payload = TextPayload(text);
  burn_session_set_cdtext(session, 0, type, nullptr, payload.data(), static_cast<int>(payload.size()), 0);
}

void TrackText(burn_track* track, int type, const std::string& text) {
  if (text.empty()) return;
  std::vector<unsigned char> payload = TextPayload(text);
  burn_track_set_cdtext(track, 0, type, nullptr, payload.data(), static_cast<int>(payload.size()), 0);
}

// The decoded audio files of a write, removed when it ends.
struct TempFiles {
  // Each path is noted before its file is written, so a file left half done by a failure or an
  // abort is removed too.
  std::vector<std::string> paths;
  ~TempFiles() {
    // The error code overload keeps a file that is missing or cannot be removed from throwing out
    // of the destructor.
    std::error_code code;
    for (const std::string& path : paths) std::filesystem::remove(path, code);
  }
};

}  // namespace

// Decodes the audio, grabs the drive, builds disc, session and tracks, writes them and releases
// everything. Once the drive is grabbed, failures only clear `ok`, so that control still reaches
// the shared cleanup at the end; the returns before that point have no drive to give back.
bool BurnCdSession(EngineRun& run, const CTallyraEngine::Recorder& target, const CdImagePlan& cd,
                   const DataDiscPlan* data, const std::string& workFolder, std::uint32_t flags, bool multi,
                   std::string* error) {
  EnsureBurnLibraries();
  // The audio first goes to files in the work folder, so the write itself
  // never waits for a decoder.
  TempFiles files;
  CdImageProgress progress;
  progress.abort = &run.abort;
  for (std::size_t index = 0; index < cd.tracks.size(); ++index) {
    // The process id keeps two running programs that share a work folder from writing the same
    // file.
    const std::string path =
        workFolder + "corvala-track-" + std::to_string(::getpid()) + "-" + std::to_string(index + 1) + ".raw";
    files.paths.push_back(path);
    if (std::string failed = WriteCdAudioFile(cd.tracks[index], path, progress); !failed.empty()) {
      *error = failed;
      return false;
    }
  }
  burn_drive_info* infos = nullptr;
  std::string address = target.address;
  // Taken only after the decoding, so long audio work does not keep other threads from the drive
  // table.
  std::unique_lock<std::mutex> table(BurnDriveTableLock());
  if (burn_drive_scan_and_grab(&infos, address.data(), 0) != 1 || infos == nullptr) {
    *error = "the drive cannot be opened";
    return false;
  }
  // The lock covers the grab alone; holding it through the write would block the taking and
  // release of other drives for the whole session.
  table.unlock();
  burn_drive* drive = infos[0].drive;
  burn_disc* disc = burn_disc_create();
  burn_session* session = burn_session_create();
  burn_disc_add_session(disc, session, BURN_POS_END);
  std::vector<burn_track*> tracks;
  std::vector<burn::burn_source*> sources;
  std::unique_ptr<CIsoBlockSource> iso;
  bool ok = true;
  if (data != nullptr) {
    iso = std::make_unique<CIsoBlockSource>();
    if (!iso->Make(*data, 0, error)) {
      ok = false;
    } else {
      burn_track* track = burn_track_create();
      // The arguments after the track are offset, tail and padding: nothing is skipped, and a last
      // sector that is not full is filled up.
      burn_track_define_data(track, 0, 0, 1, BURN_MODE1);
      burn_track_set_source(track, iso->Source());
      burn_session_add_track(session, track, BURN_POS_END);
      tracks.push_back(track);
    }
  }
  // Audio tracks are added after the data track, so with data present they start at track 2.
  for (std::size_t index = 0; ok && index < cd.tracks.size(); ++index) {
    burn::burn_source* source = burn_file_source_new(files.paths[index].c_str(), nullptr);
    if (source == nullptr) {
      *error = "decoded audio cannot be read";
      ok = false;
      break;
    }
    sources.push_back(source);
    burn_track* track = burn_track_create();
    burn_track_define_data(track, 0, 0, 1, BURN_AUDIO);
    // The pregap counts sectors, 75 to the second, so 150 makes a pause of two seconds. The first
    // track of an audio-only disc keeps libburn's own pregap.
    if (index > 0 || data != nullptr) burn_track_set_pregap_size(track, cd.tracks[index].pauseFrames, 0);
    burn_track_set_source(track, source);
    if (cd.cdText) {
      TrackText(track, kTextTitle, cd.tracks[index].title);
      TrackText(track, kTextPerformer, cd.tracks[index].artist);
    }
    burn_session_add_track(session, track, BURN_POS_END);
    tracks.push_back(track);
  }
  if (ok && cd.cdText) {
    // Block 0: character code 0 (ISO-8859-1), no copyright flag, English.
    int charCodes[8] = {0};
    int copyrights[8] = {0};
    // Only block 0 is filled; the other seven languages stay 0, which marks them unused.
    int languages[8] = {0x09};
    burn_session_set_cdtext_par(session, charCodes, copyrights, languages, 0);
    SessionText(session, kTextTitle, cd.text.title);
    SessionText(session, kTextPerformer, cd.text.artist);
    SessionText(session, kTextSongwriter, cd.text.copyright);
    SessionText(session, kTextArranger, cd.text.producer);
    SessionText(session, kTextUpc, cd.text.code);
    SessionText(session, kTextMessage, cd.text.comment);
  }
  burn_write_opts* wopts = burn_write_opts_new(drive);
  if (ok) {
    burn_write_opts_set_perform_opc(wopts, 0);
    burn_write_opts_set_multi(wopts, multi ? 1 : 0);
    burn_write_opts_set_simulate(wopts, (flags & kTallyraSimulate) != 0 ? 1 : 0);
    burn_write_opts_set_underrun_proof(wopts, 1);
    // Pseudo-drives flush their file once, at the end of the session.
    burn_write_opts_set_stdio_fsync(wopts, 1);
    char reasons[BURN_REASONS_LEN] = {};
    // libburn picks a write type that fits the medium and the finished disc layout, so this must
    // follow the adding of all tracks and the options above. If none fits, `reasons` tells why.
    if (burn_write_opts_auto_write_type(wopts, disc, reasons, 0) == BURN_WRITE_NONE) {
      *error = std::string("no write type: ") + reasons;
      ok = false;
    }
  }
  if (ok) {
    run.Tracks(0, static_cast<std::uint32_t>(tracks.size()));
    {
      // The drive is published in `run` just for the time of the write and withdrawn below before
      // it is released, under the mutex both times.
      std::lock_guard<std::mutex> lock(run.mutex);
      run.drive = drive;
    }
    // Stands before the write starts and TakeStarted follows it, so the threads noted are those
    // that appeared in between.
    CStartedThreads writer;
    burn_disc_write(wopts, disc);
    writer.TakeStarted();
    burn_progress progress{};
    enum burn_drive_status state;
    // burn_disc_write returns at once, so the loop polls every 50 ms until the drive is idle.
    while ((state = burn_drive_get_status(drive, &progress)) != BURN_DRIVE_IDLE) {
      // Cancelling does not leave the loop: the drive has to become idle by itself before anything
      // is freed.
      if (run.abort.load()) burn_drive_cancel(drive);
      // Until libburn knows the total there is nothing to measure progress against. States other
      // than plain writing are shown as lead-in.
      if (progress.sectors > 0) {
        run.Progress(state == BURN_DRIVE_WRITING ? kTallyraWritingTrack : kTallyraLeadIn,
                     static_cast<std::uint32_t>(std::max(0, progress.sector)),
                     static_cast<std::uint32_t>(progress.sectors));
        std::lock_guard<std::mutex> lock(run.mutex);
        run.status.tracksWritten = static_cast<std::uint32_t>(std::max(0, progress.track));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    {
      std::lock_guard<std::mutex> lock(run.mutex);
      run.drive = nullptr;
    }
    // Idle does not yet mean that libburn's thread is done with the drive, so its end is awaited
    // before the result is asked for and the drive released.
    WaitForBurnThreads(writer);
    // An abort counts as a failure even if the drive finished well.
    ok = burn_drive_wrote_well(drive) == 1 && !run.abort.load();
    if (!ok) {
      *error = iso != nullptr && iso->SourceFailed()
                   ? "a source file could not be read, or changed, while the session was written: " +
                         iso->FailedSource()
                   : "the write failed";
    }
  }
  burn_write_opts_free(wopts);
  // Tracks hold references to their sources, so both are dropped here, before `iso` and the
  // temporary files go when the function returns.
  for (burn_track* track : tracks) burn_track_free(track);
  for (burn::burn_source* source : sources) burn_source_free(source);
  burn_session_free(session);
  burn_disc_free(disc);
  // Releasing changes the drive table again and needs the lock, which the unique_lock gives up on
  // return.
  table.lock();
  burn_drive_release(drive, 0);
  burn_drive_info_free(infos);
  return ok;
}
