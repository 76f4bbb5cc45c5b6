// The engine's writes: data discs to a recorder or an ISO image, audio
// CDs, mixed-mode and enhanced CDs as cue sheet images, and the import of
// a disc's last session.

#include <fcntl.h>
#include "components/burnengine/burn_libraries.h"
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "components/burnengine/burn_drive_access.h"
#include "components/burnengine/engine_run.h"
#include "components/burnengine/image_disc.h"
#include "components/burnengine/tallyra_engine.h"
#include "components/burnengine/udf_image.h"
#include "components/burnengine/engine_writes.h"
#include "components/burnengine/iso_block_source.h"
#include "platform/win/temp_file.h"

namespace {

// The user's own temporary folder, ending in a separator.
std::string DefaultWorkFolder() { return GetTempPath(); }

// Yields the parent folder used as the key into m_importListing. "/a/b.txt" gives "/a", while "/a"
// and a name without a slash both give "/", the key ImportFirst uses for the root.
std::string DirName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return path.substr(0, slash);
}

// Copies at most N - 1 bytes into a field cleared beforehand, so the result ends in a null byte
// even when the text is cut. Callers that cannot accept a cut text have to check the length first,
// as ImportFirst does.
template <std::size_t N>
void CopyText(char (&field)[N], const std::string& text) {
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

// Writes the plan's ISO image to a file on the run.
void WriteIsoFile(EngineRun& run, const DataDiscPlan& plan, const std::string& path) {
  std::string error;
  // The files' contents are copied into the image by the kernel; only
  // libisofs's own blocks (and a marker for each file block) pass through
  // its writer.
  CIsoBlockSource source;
  if (!source.Make(plan, 0, &error, true)) {
    run.Finish(false, error);
    return;
  }
  // Opened only after Make has accepted the plan, because O_TRUNC empties an existing file: a plan
  // that cannot be built leaves the old image as it was.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    run.Finish(false, "image file cannot be made: " + path);
    return;
  }
  run.Tracks(0, 1);
  // Taken from libisofs's ring in pieces of half its size, so that its
  // writer is woken once a piece, not once a block.
  constexpr int kBlocks = CIsoBlockSource::kCopyRingBlocks / 2;
  std::uint32_t done = 0;
  bool ok = true;
  run.Progress(kTallyraWritingTrack, 0, source.Blocks());
  while (done < source.Blocks()) {
    // The abort flag is looked at once per piece. A cancelled run finishes as failed without a
    // message of its own, and the partly written file stays on disk.
    if (run.abort.load()) {
      source.Cancel();
      ok = false;
      break;
    }
    const int blocks = source.WriteTo(fd, kBlocks);
    // Zero counts as a failure like a negative value, since the loop is entered only while blocks
    // are still owed; accepting it would loop forever.
    if (blocks <= 0) {
      ok = false;
      // The source is asked first because only that case can name the file that caused the
      // failure.
      if (source.SourceFailed()) {
        error = "a source file could not be read, or changed, while the image was written: " + source.FailedSource();
      } else {
        error = source.OutputFailed() ? "image file cannot be written" : "source data cannot be read";
      }
      break;
    }
    done += static_cast<std::uint32_t>(blocks);
    run.Progress(kTallyraWritingTrack, done, source.Blocks());
  }
  // The system may report a delayed write error only on close, so a failed close fails the run
  // even after the last block was accepted.
  if (::close(fd) != 0) ok = false;
  if (ok) run.Progress(kTallyraFinalising, done, source.Blocks());
  run.Finish(ok, error);
}

}  // namespace

// ---- data discs ----------------------------------------------------------------------------------

HRESULT CTallyraEngine::SetFileDate(int year, int month, int day, int hour, int minute, int second) {
  // Six zeros mean "no chosen date" and clear an earlier one.
  if (year == 0 && month == 0 && day == 0 && hour == 0 && minute == 0 && second == 0) {
    m_date.reset();
  } else {
    std::tm when{};
    // std::tm counts years from 1900 and months from 0, so March 2024 is stored as 124 and 2.
    when.tm_year = year - 1900;
    when.tm_mon = month - 1;
    when.tm_mday = day;
    when.tm_hour = hour;
    when.tm_min = minute;
    when.tm_sec = second;
    // timegm reads the fields as UTC, so the result does not depend on the machine's time zone. It
    // carries out-of-range fields over instead of failing (month 13 becomes January of the next
    // year), which is why month and day are also checked by hand.
    const std::time_t time = timegm(&when);
    if (time == static_cast<std::time_t>(-1) || month < 1 || month > 12 || day < 1 || day > 31) return E_INVALIDARG;
    m_date = time;
  }
  // Copied into the open plan so that a date set after BeginData still counts. BeginData copies
  // m_date into its new plan, so the two calls work in either order.
  m_plan.date = m_date;
  return S_OK;
}

// Opens a data disc. m_dataKey is an optional, and its having a value is what the other data calls
// test. Key 0 therefore opens a disc too, one without a recorder, which is enough for writing
// image files.
HRESULT CTallyraEngine::BeginData(std::uint32_t key, BSTR volumeName, std::uint32_t fileSystem, int importedTracks,
                                  BSTR workFolder) {
  if (!m_initialised) return E_UNEXPECTED;
  if (key != 0 && Find(key) == nullptr) return E_INVALIDARG;
  m_dataKey = key;
  // A fresh plan drops the entries and boot image of an earlier disc; only the chosen date is
  // carried over, from m_date.
  m_plan = DataDiscPlan{};
  m_plan.volumeName = BstrToUtf8(volumeName);
  if (m_plan.volumeName.empty()) m_plan.volumeName = "CDROM";
  m_plan.fileSystem = fileSystem;
  m_plan.date = m_date;
  // The folder must end in a separator because file names are appended to it directly, as
  // RunDataBurn does for its temporary UDF image.
  if (std::string folder = BstrToUtf8(workFolder); !folder.empty()) {
    if (folder.back() != '/' && folder.back() != '\\') folder += '/';
    m_plan.workFolder = folder;
  } else {
    m_plan.workFolder = DefaultWorkFolder();
  }
  // Any count above zero makes StartDataBurn add the new session to the one already on the disc;
  // the number itself is not used further here.
  m_importedTracks = importedTracks;
  return S_OK;
}

// Only records the folder in the plan. The image tree is built later, on the run, so problems with
// the entry show up there and not in this result.
HRESULT CTallyraEngine::AddDataFolder(BSTR discPath, BSTR /*alternateName*/) {
  if (!m_dataKey) return E_UNEXPECTED;
  const std::string path = BstrToUtf8(discPath);
  if (path.empty()) return E_INVALIDARG;
  m_plan.entries.push_back({true, path, {}});
  return S_OK;
}

// The source path is stored without being opened; a missing or unreadable file is reported by the
// run that writes the disc.
HRESULT CTallyraEngine::AddDataFile(BSTR discPath, BSTR sourcePath, BSTR /*alternateName*/) {
  if (!m_dataKey) return E_UNEXPECTED;
  const std::string path = BstrToUtf8(discPath);
  const std::string source = BstrToUtf8(sourcePath);
  if (path.empty() || source.empty()) return E_INVALIDARG;
  m_plan.entries.push_back({false, path, source});
  return S_OK;
}

// Fills a local record and stores it in the plan only after the checks pass, so a refused call
// leaves an earlier boot image in place.
HRESULT CTallyraEngine::SetBootImage(BSTR imagePath, BSTR message, int emulation, int loadSegment,
                                     int sectorCount) {
  if (!m_dataKey) return E_UNEXPECTED;
  if (emulation < 0 || emulation > 4) return E_INVALIDARG;
  DataDiscBoot boot;
  boot.imagePath = BstrToUtf8(imagePath);
  boot.message = BstrToUtf8(message);
  boot.emulation = emulation;
  boot.loadSegment = loadSegment;
  boot.sectorCount = sectorCount;
  std::error_code code;
  const auto size = std::filesystem::file_size(boot.imagePath, code);
  if (code) return E_INVALIDARG;
  // BootFloppyBytes gives the exact size an emulation needs, and an image of another size is
  // refused. Where it gives 0 there is no fixed size and any existing file passes.
  if (const std::int64_t wanted = BootFloppyBytes(emulation); wanted != 0 && static_cast<std::int64_t>(size) != wanted) {
    return E_INVALIDARG;
  }
  m_plan.boot = boot;
  return S_OK;
}

HRESULT CTallyraEngine::WriteDataIso(BSTR path, int* result) {
  if (!m_dataKey) return E_UNEXPECTED;
  const std::string target = BstrToUtf8(path);
  if (target.empty()) return E_INVALIDARG;
  if ((m_plan.fileSystem & kTallyraUdf) != 0) return StartUdfImage(target, result);
  // The run works on its own copy, so EndData or further Add calls may change m_plan while the
  // image is being written.
  const DataDiscPlan plan = m_plan;
  if (result) *result = 0;
  return StartRun([plan, target](EngineRun& run) { WriteIsoFile(run, plan, target); }) ? S_OK : E_FAIL;
}

// Sends the data plan through the cue sheet writer used for audio discs. Emptying m_cd first drops
// any audio tracks added before, so the data track is the only one and the run reports a total of
// 1.
HRESULT CTallyraEngine::WriteDataCdi(BSTR path, int* result) {
  if (!m_dataKey) return E_UNEXPECTED;
  const std::string target = BstrToUtf8(path);
  if (target.empty()) return E_INVALIDARG;
  m_cd = CdImagePlan{};
  return StartCdImage(target, kTallyraLayoutMixed, true, result);
}

HRESULT CTallyraEngine::BurnData(std::uint32_t flags, int /*speed*/, int* result) {
  if (!m_dataKey) return E_UNEXPECTED;
  const Recorder* recorder = Find(*m_dataKey);
  if (recorder == nullptr || recorder->imageWriter || recorder->IsImageDisc()) return E_INVALIDARG;
  // The UDF path builds a complete new image from the plan and has no way to take over an imported
  // session, so the combination is refused before anything starts.
  if ((m_plan.fileSystem & kTallyraUdf) != 0 && m_importedTracks > 0) return E_NOTIMPL;
  if (result) *result = 0;
  if (recorder->IsImageFolder()) {
    // The image recorder under a letter: the disc becomes an ISO file.
    const std::string target = NextImageDiscPath(recorder->path, ".iso");
    if ((m_plan.fileSystem & kTallyraUdf) != 0) return StartUdfImage(target, result);
    const DataDiscPlan plan = m_plan;
    return StartRun([plan, target](EngineRun& run) { WriteIsoFile(run, plan, target); }) ? S_OK : E_FAIL;
  }
  return StartDataBurn(*recorder, flags);
}

// Closes the disc, after which the calls that need an open one return E_UNEXPECTED. A run already
// started is not affected, since it holds its own copy of the plan.
HRESULT CTallyraEngine::EndData() {
  m_dataKey.reset();
  m_plan = DataDiscPlan{};
  m_importedTracks = 0;
  return S_OK;
}

// A data session written to a recorder (after an imported session when
// `append`), reported into the run, which it finishes.
void RunDataBurn(EngineRun& run, const DataDiscPlan& plan, bool append, const CTallyraEngine::Recorder& target,
                 std::uint32_t flags) {
  // Disc-at-once implies closing the disc, so either flag is enough.
  const bool finalize = (flags & kTallyraFinalize) != 0 || (flags & kTallyraDiscAtOnce) != 0;
  // A pseudo-drive's disc is a file at target.path, so a missing file is treated as an empty tray.
  if (target.pseudo && !std::filesystem::exists(target.path)) {
    run.Finish(false, "no disc");
    return;
  }
  // The ".closed" file beside the disc file is the record that a write-once disc was finalised;
  // the end of a successful write creates it.
  if (target.pseudo && std::filesystem::exists(target.path + ".closed")) {
    run.Finish(false, "the disc is closed");
    return;
  }
  if ((plan.fileSystem & kTallyraUdf) != 0) {
    // genisoimage makes the UDF image in the work folder; libburn writes it.
    const std::string image = plan.workFolder + "corvala-udf-" + std::to_string(::getpid()) + ".iso";
    std::string error;
    run.Tracks(0, 1);
    bool ok = MakeUdfImage(plan, image, run.abort, &error, [&run](std::uint32_t written, std::uint32_t total) {
      // The image is made before the disc is written; its growth keeps the
      // stall watch from taking a long genisoimage run for a stalled one.
      run.Progress(kTallyraWritingTrack, written, total);
    });
    // Only a pseudo-drive has a capacity to pass on; for a real drive the argument is 0.
    if (ok) ok = BurnImageFile(run, target.address, image, flags, target.pseudo ? target.capacity : 0, &error);
    std::error_code code;
    // Runs after success and failure alike, so the temporary image does not pile up in the work
    // folder. The error_code form keeps a file that was never made from throwing.
    std::filesystem::remove(image, code);
    // The disc counts as closed only after a real, successful, finalising write to write-once
    // media. Rewritable media get no marker because they can be written again, and a simulation
    // changes nothing.
    if (ok && target.pseudo && finalize && !BurnMediumIsRewritable(target.medium->bit) &&
        (flags & kTallyraSimulate) == 0) {
      std::FILE* closed = std::fopen((target.path + ".closed").c_str(), "wb");
      if (closed != nullptr) std::fclose(closed);
    }
    run.Finish(ok, error);
    return;
  }
  CBurnDriveHandle handle(target.address);
  if (!handle.Ok()) {
    run.Finish(false, "the drive cannot be opened");
    return;
  }
  burn_drive* drive = handle.Drive();
  std::string error;
  IsoImage* image = nullptr;
  // Appending loads the existing tree into the image first, so the new session lists the old files
  // along with the new ones. Otherwise the image starts empty.
  if (append) {
    isoburn_read_opts* ropts = nullptr;
    isoburn_ropt_new(&ropts, 0);
    // Leaves out the ISO 9660:1999 tree and the AAIP, ACL and extended attribute data. ImportOpen
    // uses the same options, so the tree extended here is the one the import listed.
    isoburn_ropt_set_extensions(ropts, isoburn_ropt_noiso1999 | isoburn_ropt_noaaip | isoburn_ropt_noacl |
                                           isoburn_ropt_noea);
    const int read = isoburn_read_image(drive, ropts, &image);
    isoburn_ropt_destroy(&ropts, 0);
    if (read <= 0 || image == nullptr) {
      run.Finish(false, "the disc's session cannot be read");
      return;
    }
    iso_image_unref(image);  // the drive keeps its own reference
  } else {
    if (iso_image_new(plan.volumeName.c_str(), &image) < 0) {
      run.Finish(false, "image cannot be made");
      return;
    }
    isoburn_attach_image(drive, image);  // the drive takes the reference
  }
  // Matters for an appended session, where the image still carries the name read from the disc.
  iso_image_set_volume_id(image, plan.volumeName.c_str());
  bool needsLevel3 = false;
  // Shared with the image's file sources, which are read only while the disc is being written. The
  // failure flag is therefore looked at after the write, not here.
  const auto problems = std::make_shared<SourceReadProblems>();
  if (!ApplyDataDiscPlan(plan, image, &error, &needsLevel3, problems)) {
    run.Finish(false, error);
    return;
  }
  isoburn_imgen_opts* igopts = nullptr;
  isoburn_igopt_new(&igopts, 0);
  // Level 3 lets a file span several extents, which files of 4 GiB and more need. It is asked for
  // only when the plan requires it.
  isoburn_igopt_set_level(igopts, needsLevel3 ? 3 : 1);
  isoburn_igopt_set_extensions(
      igopts, isoburn_igopt_rockridge | ((plan.fileSystem & kTallyraJoliet) != 0 ? isoburn_igopt_joliet : 0));
  // Long Joliet paths and names as on image files: without them libisofs
  // leaves deep files out of the Joliet tree.
  isoburn_igopt_set_relaxed(igopts, isoburn_igopt_allow_deep_paths | isoburn_igopt_always_gmt |
                                        isoburn_igopt_joliet_longer_paths | isoburn_igopt_joliet_long_names);
  if (plan.date) {
    // A chosen date is the session's recording time too, as on image
    // files: without it the directory records carry the time of the burn.
    char uuid[17] = {};
    isoburn_igopt_set_pvd_times(igopts, *plan.date, *plan.date, 0, *plan.date, uuid);
  }
  // The same deep ring buffer as for image files (16 MB).
  isoburn_igopt_set_fifo_size(igopts, 16 << 20);
  burn_disc* disc = nullptr;
  burn_write_opts* wopts = nullptr;
  // Used by the exits from here on. Both pointers start as null and are checked, so it can run
  // before the write options or the disc exist.
  auto cleanup = [&] {
    if (wopts != nullptr) burn_write_opts_free(wopts);
    if (disc != nullptr) burn_disc_free(disc);
    isoburn_igopt_destroy(&igopts, 0);
  };
  if (isoburn_prepare_disc(drive, &disc, igopts) <= 0 || disc == nullptr) {
    cleanup();
    run.Finish(false, "the session cannot be prepared");
    return;
  }
  wopts = burn_write_opts_new(drive);
  burn_write_opts_set_perform_opc(wopts, 0);
  // Overwriteable media (and pseudo-drives) get their sessions from
  // libisoburn's emulation; only real multi-session media stay open.
  burn_write_opts_set_multi(wopts, finalize || isoburn_needs_emulation(drive) == 1 ? 0 : 1);
  burn_write_opts_set_simulate(wopts, (flags & kTallyraSimulate) != 0 ? 1 : 0);
  // Lets a drive that supports it pause when data arrives late, instead of spoiling the disc.
  burn_write_opts_set_underrun_proof(wopts, 1);
  // A pseudo-drive's file is flushed to storage once, when the session is
  // complete, rather than every 16 MB on the way (which stalls the write on
  // the storage each time); real drives ignore the setting.
  burn_write_opts_set_stdio_fsync(wopts, 1);
  char reasons[BURN_REASONS_LEN] = {};
  // libburn picks a write type that suits the medium and these options, and fills in the reasons
  // when none fits. The options above must therefore be set before this call.
  if (burn_write_opts_auto_write_type(wopts, disc, reasons, 0) == BURN_WRITE_NONE) {
    cleanup();
    // Preparing the disc may already have started libisofs producing the image. When the write
    // does not follow, libisoburn requires the preparation to be revoked.
    isoburn_cancel_prepared_write(drive, nullptr, 0);
    run.Finish(false, std::string("no write type: ") + reasons);
    return;
  }
  int sessionCount = 0;
  burn_session** sessions = burn_disc_get_sessions(disc, &sessionCount);
  int trackCount = 0;
  burn_track** tracks = sessionCount > 0 ? burn_session_get_tracks(sessions[0], &trackCount) : nullptr;
  // The session is written as one track, so the first track's length serves both the capacity
  // check and the progress total.
  const int sectors = trackCount > 0 ? burn_track_get_sectors(tracks[0]) : 0;
  int lba = 0;
  int nwa = 0;
  // nwa is the next writable address in 2048-byte blocks. For an emulated session it becomes a
  // byte offset: block 1000 starts at byte 2,048,000.
  isoburn_disc_track_lba_nwa(drive, wopts, 0, &lba, &nwa);
  // An emulated session goes where libisoburn laid it out.
  if (isoburn_needs_emulation(drive) == 1) burn_write_opts_set_start_byte(wopts, static_cast<off_t>(nwa) * 2048);
  // With a capacity of 333,000 blocks, a session of 40,000 starting at 300,000 would end at
  // 340,000 and is refused; one ending exactly at 333,000 passes. The sum is made in 64 bits so
  // that it cannot overflow an int.
  if (target.pseudo && (flags & kTallyraOverburn) == 0 && static_cast<std::int64_t>(nwa) + sectors > target.capacity) {
    cleanup();
    isoburn_cancel_prepared_write(drive, nullptr, 0);
    run.Finish(false, "the session does not fit on the disc");
    return;
  }
  run.Tracks(0, 1);
  {
    // Makes the drive reachable through the run for the length of the write. It is taken back
    // under the same lock once the drive is idle, before the handle goes out of scope.
    std::lock_guard<std::mutex> lock(run.mutex);
    run.drive = drive;
  }
  run.Progress(kTallyraLeadIn, 0, static_cast<std::uint32_t>(std::max(0, sectors)));
  // Created before the write starts and asked right after it, so that the threads libburn starts
  // in between can be waited for below.
  CStartedThreads writer;
  burn_disc_write(wopts, disc);
  writer.TakeStarted();
  burn_progress progress{};
  enum burn_drive_status state;
  while ((state = burn_drive_get_status(drive, &progress)) != BURN_DRIVE_IDLE) {
    // An abort only asks the drive to stop. The loop goes on until the drive reports idle, because
    // the options and disc must not be freed while it is still working.
    if (run.abort.load()) burn_drive_cancel(drive);
    // States other than writing and closing, such as preparing the drive, are shown as lead-in.
    const std::uint32_t phase = state == BURN_DRIVE_WRITING ? kTallyraWritingTrack
                                : state == BURN_DRIVE_CLOSING_TRACK || state == BURN_DRIVE_CLOSING_SESSION
                                    ? kTallyraFinalising
                                    : kTallyraLeadIn;
    // Without a total the drive has no usable figures yet, so the last reported progress stays.
    if (progress.sectors > 0) {
      run.Progress(phase, static_cast<std::uint32_t>(std::max(0, progress.sector)),
                   static_cast<std::uint32_t>(progress.sectors));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  {
    std::lock_guard<std::mutex> lock(run.mutex);
    run.drive = nullptr;
  }
  WaitForBurnThreads(writer);
  // An abort counts as a failure even if the drive says it wrote well, so a cancelled session is
  // not activated below.
  bool ok = burn_drive_wrote_well(drive) == 1 && !run.abort.load();
  // A file that could not be read (or changed) went to the disc as zeros or
  // cut: the session is not made the disc's current one.
  const bool sourcesRead = !problems->failed.load();
  ok = ok && sourcesRead;
  // On overwriteable media and pseudo-drives this updates the volume descriptors at the start of
  // the medium to point to the new session. Before it, a reader still finds the old one, so it
  // must come after the write and source checks.
  if (ok && (flags & kTallyraSimulate) == 0) ok = isoburn_activate_session(drive) > 0;
  cleanup();
  // Evaluated after activation, so a session that could not be made current does not close the
  // disc.
  if (ok && target.pseudo && finalize && !BurnMediumIsRewritable(target.medium->bit) &&
      (flags & kTallyraSimulate) == 0) {
    std::FILE* closed = std::fopen((target.path + ".closed").c_str(), "wb");
    if (closed != nullptr) std::fclose(closed);
  }
  if (ok) run.Progress(kTallyraFinalising, static_cast<std::uint32_t>(sectors), static_cast<std::uint32_t>(sectors));
  run.Finish(ok, sourcesRead ? "the write failed"
                             : "a source file could not be read, or changed, while the session was written: " +
                                   problems->FirstPath());
}

// Hands the run copies of the plan and the recorder, so that it does not depend on the engine's
// own entries while it writes.
HRESULT CTallyraEngine::StartDataBurn(const Recorder& recorder, std::uint32_t flags) {
  const DataDiscPlan plan = m_plan;
  const bool append = m_importedTracks > 0;
  const Recorder target = recorder;
  const bool started =
      StartRun([plan, append, target, flags](EngineRun& run) { RunDataBurn(run, plan, append, target, flags); });
  return started ? S_OK : E_FAIL;
}

// ---- image files ---------------------------------------------------------------------------------

HRESULT CTallyraEngine::BurnImage(std::uint32_t key, BSTR imagePath, std::uint32_t flags) {
  // The recorder is looked up by its key directly, so an image can be burned without BeginData.
  const Recorder* recorder = Find(key);
  if (recorder == nullptr || recorder->imageWriter || recorder->IsImageDisc()) return E_INVALIDARG;
  const std::string image = BstrToUtf8(imagePath);
  std::error_code code;
  if (image.empty() || !std::filesystem::is_regular_file(image, code)) return E_INVALIDARG;
  const Recorder target = *recorder;
  const bool started = StartRun([target, image, flags](EngineRun& run) {
    run.Tracks(0, 1);
    std::string error;
    bool ok = false;
    if (target.IsImageFolder()) {
      // The image recorder under a letter: the disc becomes the next ISO
      // file of its folder.
      std::error_code copyError;
      // copy_file without an overwrite option fails when the target already exists, so an earlier
      // disc image in the folder is not replaced.
      ok = std::filesystem::copy_file(image, NextImageDiscPath(target.path, ".iso"), copyError);
      if (ok) run.Progress(kTallyraFinalising, 1, 1);
      if (!ok) error = "the image cannot be copied: " + copyError.message();
    } else if (target.pseudo && !std::filesystem::exists(target.path)) {
      error = "no disc";
    } else if (target.pseudo && std::filesystem::exists(target.path + ".closed")) {
      error = "the disc is closed";
    } else {
      ok = BurnImageFile(run, target.address, image, flags, target.pseudo ? target.capacity : 0, &error);
      const bool finalize = (flags & kTallyraFinalize) != 0 || (flags & kTallyraDiscAtOnce) != 0;
      // The same closing rule as in RunDataBurn, so a disc closed by either path is refused by
      // both.
      if (ok && target.pseudo && finalize && !BurnMediumIsRewritable(target.medium->bit) &&
          (flags & kTallyraSimulate) == 0) {
        std::FILE* closed = std::fopen((target.path + ".closed").c_str(), "wb");
        if (closed != nullptr) std::fclose(closed);
      }
    }
    run.Finish(ok, error);
  });
  return started ? S_OK : E_FAIL;
}

// ---- UDF images ----------------------------------------------------------------------------------

HRESULT CTallyraEngine::StartUdfImage(const std::string& path, int* result) {
  const DataDiscPlan plan = m_plan;
  if (result) *result = 0;
  return StartRun([plan, path](EngineRun& run) {
           run.Tracks(0, 1);
           // Shows 0 of 1 until genisoimage's growth is first reported. blocks starts at 1 for the
           // same reason: without any report the run still ends at 1 of 1.
           run.Progress(kTallyraWritingTrack, 0, 1);
           std::string error;
           std::uint32_t blocks = 1;
           const bool ok = MakeUdfImage(plan, path, run.abort, &error,
                                        [&run, &blocks](std::uint32_t written, std::uint32_t total) {
                                          blocks = total;
                                          run.Progress(kTallyraWritingTrack, written, total);
                                        });
           if (ok) run.Progress(kTallyraFinalising, blocks, blocks);
           run.Finish(ok, error);
         })
             ? S_OK
             : E_FAIL;
}

// ---- the import of a disc's last session -------------------------------------------------------

HRESULT CTallyraEngine::ImportOpen(std::uint32_t key, int /*trackCount*/, int* fileSystemCode) {
  if (fileSystemCode == nullptr) return E_POINTER;
  *fileSystemCode = -1;
  const Recorder* recorder = Find(key);
  if (recorder == nullptr || recorder->imageWriter || recorder->address.empty()) return E_INVALIDARG;
  // Lets go of an earlier import before the drive is opened, so a failure below leaves no import
  // open instead of the previous disc's tree.
  ImportEnd(0);
  CBurnDriveHandle handle(recorder->address);
  if (!handle.Ok()) return E_FAIL;
  burn_drive* drive = handle.Drive();
  // Only a disc that holds a session can be imported, whether it is still open for more or already
  // closed; a blank or missing disc is refused.
  if (isoburn_disc_get_status(drive) != BURN_DISC_APPENDABLE && isoburn_disc_get_status(drive) != BURN_DISC_FULL) {
    return E_FAIL;
  }
  isoburn_read_opts* ropts = nullptr;
  isoburn_ropt_new(&ropts, 0);
  isoburn_ropt_set_extensions(ropts, isoburn_ropt_noiso1999 | isoburn_ropt_noaaip | isoburn_ropt_noacl |
                                         isoburn_ropt_noea);
  IsoImage* image = nullptr;
  const int read = isoburn_read_image(drive, ropts, &image);
  isoburn_ropt_destroy(&ropts, 0);
  if (read <= 0 || image == nullptr) return E_FAIL;
  m_import = image;  // our own reference; the tree stays after the drive is let go
  // The file systems from the session's volume descriptors.
  int code = 0;
  int msc1 = 0;
  // msc1 is the start of the last session. If it cannot be found the code stays 0, yet the import
  // still succeeds because the tree has been read.
  if (isoburn_disc_get_msc1(drive, &msc1) == 1) {
    std::vector<char> sector(2048);
    // Volume descriptors begin 16 sectors into a session, so with msc1 at 11,702 the first one
    // read is 11,718. At most 32 sectors are looked at.
    for (int index = 16; index < 16 + 32; ++index) {
      off_t count = 0;
      // A failed read ends the search but keeps the bits found so far.
      if (burn_read_data(drive, (static_cast<off_t>(msc1) + index) * 2048, sector.data(), 2048, &count, 2) <= 0) break;
      const auto type = static_cast<std::uint8_t>(sector[0]);
      const std::string id(sector.data() + 1, 5);
      // Bit 1 stands for ISO 9660, bit 2 for Joliet and bit 4 for UDF. A disc with the first two
      // gives 3, and one with all three gives 7.
      if (id == "CD001" && type == 1) code |= 0x1;
      // Joliet is a supplementary descriptor whose escape sequence at byte 88 is "%/@", "%/C" or
      // "%/E", one for each UCS-2 level. Without that test another type 2 descriptor would pass
      // for Joliet.
      if (id == "CD001" && type == 2 && sector[88] == '%' && sector[89] == '/' &&
          (sector[90] == '@' || sector[90] == 'C' || sector[90] == 'E')) {
        code |= 0x2;
      }
      if (id == "NSR02" || id == "NSR03") code |= 0x4;
      if (id == "CD001" && type == 255) {
        // The descriptor set ends; UDF's descriptors follow it.
        continue;
      }
    }
  }
  *fileSystemCode = code;
  return S_OK;
}

// Lists one folder, or the root when parent is null, keeps the sorted listing in m_importListing
// and returns its first entry. ImportNext then walks that listing without touching the tree again.
HRESULT CTallyraEngine::ImportFirst(const TallyraDiscEntry* parent, TallyraDiscEntry* entry) {
  if (entry == nullptr) return E_POINTER;
  if (m_import == nullptr) return E_UNEXPECTED;
  // strnlen bounds the read to the field, in case the caller's path has no terminating null.
  const std::string parentPath = parent ? std::string(parent->path, strnlen(parent->path, sizeof(parent->path))) : "/";
  IsoNode* node = nullptr;
  if (iso_tree_path_to_node(m_import, parentPath.c_str(), &node) != 1 || iso_node_get_type(node) != LIBISO_DIR) {
    return E_FAIL;
  }
  std::vector<TallyraDiscEntry> listing;
  IsoDirIter* iter = nullptr;
  if (iso_dir_get_children(reinterpret_cast<IsoDir*>(node), &iter) < 0) return E_FAIL;
  IsoNode* child = nullptr;
  while (iso_dir_iter_next(iter, &child) == 1) {
    const enum IsoNodeType type = iso_node_get_type(child);
    // Symbolic links, special files and the boot catalog are left out, as an entry can only
    // describe a folder or a file.
    if (type != LIBISO_DIR && type != LIBISO_FILE) continue;
    TallyraDiscEntry item{};
    // The root contributes an empty prefix, giving "/name" and not "//name"; DirName depends on
    // that form to find the listing again.
    const std::string path = (parentPath == "/" ? std::string() : parentPath) + "/" + iso_node_get_name(child);
    // A path that would not fit with its terminator is skipped, because a cut one could not be
    // looked up in the tree later.
    if (path.size() >= sizeof(item.path)) continue;
    CopyText(item.path, path);
    CopyText(item.isoPath, path);
    item.kind = type == LIBISO_DIR ? 1 : 0;
    if (type == LIBISO_FILE) {
      // The 64-bit size is split into two halves: 5,000,000,000 bytes become high 1 and low
      // 705,032,704.
      const auto size = static_cast<std::uint64_t>(iso_file_get_size(reinterpret_cast<IsoFile*>(child)));
      item.sizeLow = static_cast<std::uint32_t>(size);
      item.sizeHigh = static_cast<std::uint32_t>(size >> 32);
    }
    listing.push_back(item);
  }
  iso_dir_iter_free(iter);
  std::sort(listing.begin(), listing.end(),
            [](const TallyraDiscEntry& a, const TallyraDiscEntry& b) { return std::strcmp(a.path, b.path) < 0; });
  // Positions are stored after sorting, since ImportNext uses them as indexes into the sorted
  // listing.
  for (std::size_t index = 0; index < listing.size(); ++index) {
    const auto position = static_cast<std::uint32_t>(index);
    std::memcpy(listing[index].engine, &position, sizeof(position));
  }
  // Stored per folder, so a caller can list a subfolder in the middle of a walk and then go on in
  // the parent. An empty folder is stored as well.
  m_importListing[parentPath] = listing;
  if (listing.empty()) return kTallyraNoMoreEntries;
  *entry = listing.front();
  return S_OK;
}

// Finds the next entry from the one passed in: its path names the folder's listing and its engine
// field holds the position. The caller must hand back an entry as it received it, after
// ImportFirst has listed that folder.
HRESULT CTallyraEngine::ImportNext(TallyraDiscEntry* entry) {
  if (entry == nullptr) return E_POINTER;
  const std::string path(entry->path, strnlen(entry->path, sizeof(entry->path)));
  const auto found = m_importListing.find(DirName(path));
  if (found == m_importListing.end()) return E_FAIL;
  std::uint32_t position = 0;
  std::memcpy(&position, entry->engine, sizeof(position));
  // In a listing of three, position 1 still leads to entry 2, while position 2 gives 3 >= 3 and
  // ends the walk.
  if (static_cast<std::size_t>(position) + 1 >= found->second.size()) return kTallyraNoMoreEntries;
  *entry = found->second[position + 1];
  return S_OK;
}

// May be called with no import open; ImportOpen relies on that. Dropping the listings too ends any
// walk still in progress.
HRESULT CTallyraEngine::ImportEnd(int /*failed*/) {
  if (m_import != nullptr) iso_image_unref(m_import);
  m_import = nullptr;
  m_importListing.clear();
  return S_OK;
}

// ---- audio CDs, mixed-mode and enhanced CDs ----------------------------------------------------

HRESULT CTallyraEngine::StartCdImage(const std::string& path, int layout, bool withData, int* result) {
  const CdImagePlan cd = m_cd;
  const DataDiscPlan plan = m_plan;
  if (result) *result = 0;
  const bool started = StartRun([cd, plan, path, layout, withData](EngineRun& run) {
    run.Tracks(0, static_cast<std::uint32_t>(cd.tracks.size() + (withData ? 1 : 0)));
    // Two sessions come about only when there is both audio and data; an enhanced disc without
    // audio tracks keeps the run's session total as it was.
    if (withData && layout == kTallyraLayoutEnhanced && !cd.tracks.empty()) {
      std::lock_guard<std::mutex> lock(run.mutex);
      run.status.sessionsTotal = 2;
    }
    // Shared because the reader handed to WriteCueBin uses it after the data callback has
    // returned. It is made even without data, so the failure check below needs no null test.
    auto source = std::make_shared<CIsoBlockSource>();
    CdDataSource data;
    if (withData) {
      data = [&run, source, plan](std::uint32_t startLba, CdDataReader* reader, std::uint32_t* sectors) {
        std::string error;
        // The image is built only when the writer asks for it, because its block addresses depend
        // on startLba, the place where the data track begins.
        if (!source->Make(plan, startLba, &error)) {
          std::lock_guard<std::mutex> lock(run.mutex);
          run.error = error;
          return false;
        }
        *sectors = source->Blocks();
        *reader = [source](std::uint8_t* buffer, int blocks) { return source->Read(buffer, blocks); };
        return true;
      };
    }
    CdImageProgress progress;
    progress.abort = &run.abort;
    progress.report = [&run](std::uint32_t sectors, std::uint32_t tracksDone) {
      // No total is known here, so the sectors written so far are passed as both figures.
      run.Progress(kTallyraWritingTrack, sectors, sectors);
      std::lock_guard<std::mutex> lock(run.mutex);
      run.status.tracksWritten = tracksDone;
    };
    std::string error = WriteCueBin(cd, path, data, layout, progress);
    // An empty text from WriteCueBin means success. When a source file was behind the failure, its
    // path replaces the writer's more general message.
    if (!error.empty() && source->SourceFailed()) {
      error = "a source file could not be read, or changed, while the image was written: " + source->FailedSource();
    }
    run.Finish(error.empty(), error);
  });
  return started ? S_OK : E_FAIL;
}

HRESULT CTallyraEngine::BeginAudio(std::uint32_t key) {
  if (!m_initialised) return E_UNEXPECTED;
  if (key != 0 && Find(key) == nullptr) return E_INVALIDARG;
  m_audioKey = key;
  m_cd = CdImagePlan{};
  // With a data disc open the plan already has its work folder, perhaps one chosen by the caller,
  // and it is kept. Without one, the audio disc still needs a folder, as StartCdBurn takes it from
  // m_plan.
  if (!m_dataKey) m_plan.workFolder = DefaultWorkFolder();
  return S_OK;
}

HRESULT CTallyraEngine::AddAudioTrack(BSTR sourcePath, int pauseFrames, int* result) {
  if (!m_audioKey) return E_UNEXPECTED;
  const std::string path = BstrToUtf8(sourcePath);
  if (path.empty()) return E_INVALIDARG;
  CdAudioTrack track;
  track.sourcePath = path;
  track.pauseFrames = pauseFrames;
  m_cd.tracks.push_back(track);
  // The count after adding is the new track's number, starting at 1, which is the number
  // SetTrackCdText expects.
  if (result) *result = static_cast<int>(m_cd.tracks.size());
  return S_OK;
}

HRESULT CTallyraEngine::SetDiscCdText(BSTR title, BSTR artist, BSTR copyright, BSTR producer, BSTR code,
                                      BSTR comment) {
  if (!m_audioKey) return E_UNEXPECTED;
  m_cd.cdText = true;
  m_cd.text = {BstrToUtf8(title), BstrToUtf8(artist),  BstrToUtf8(copyright),
               BstrToUtf8(producer), BstrToUtf8(code), BstrToUtf8(comment)};
  return S_OK;
}

HRESULT CTallyraEngine::SetTrackCdText(int number, BSTR title, BSTR artist, BSTR /*extra*/) {
  if (!m_audioKey) return E_UNEXPECTED;
  // Track numbers start at 1, so a track must be added before its text can be set, and number 1
  // refers to tracks[0].
  if (number < 1 || number > static_cast<int>(m_cd.tracks.size())) return E_INVALIDARG;
  m_cd.cdText = true;
  m_cd.tracks[number - 1].title = BstrToUtf8(title);
  m_cd.tracks[number - 1].artist = BstrToUtf8(artist);
  return S_OK;
}

HRESULT CTallyraEngine::WriteAudioImage(BSTR path, int* result) {
  if (!m_audioKey) return E_UNEXPECTED;
  const std::string target = BstrToUtf8(path);
  if (target.empty() || m_cd.tracks.empty()) return E_INVALIDARG;
  return StartCdImage(target, kTallyraLayoutMixed, false, result);
}

// The recorder and the track list are checked in StartCdBurn, which mixed discs share.
HRESULT CTallyraEngine::BurnAudio(std::uint32_t flags, int /*speed*/) {
  if (!m_audioKey) return E_UNEXPECTED;
  return StartCdBurn(flags, kTallyraLayoutMixed, false);
}

HRESULT CTallyraEngine::EndAudio() {
  m_audioKey.reset();
  m_cd = CdImagePlan{};
  return S_OK;
}

// The data part goes first: with m_dataKey set, BeginAudio leaves the work folder in the plan
// alone. Both parts get the same key, and the imported count is 0, so a mixed disc does not
// continue an old session.
HRESULT CTallyraEngine::BeginMixed(std::uint32_t key, BSTR volumeName, std::uint32_t fileSystem) {
  const HRESULT data = BeginData(key, volumeName, fileSystem, 0, nullptr);
  if (FAILED(data)) return data;
  return BeginAudio(key);
}

// The mixed calls fill the same plan and track list as the plain data and audio calls, so the same
// checks and return codes apply.
HRESULT CTallyraEngine::AddMixedFolder(BSTR discPath, BSTR alternateName) {
  return AddDataFolder(discPath, alternateName);
}

HRESULT CTallyraEngine::AddMixedFile(BSTR discPath, BSTR sourcePath, BSTR alternateName) {
  return AddDataFile(discPath, sourcePath, alternateName);
}

HRESULT CTallyraEngine::SetMixedDiscCdText(BSTR title, BSTR artist, BSTR copyright, BSTR producer, BSTR code,
                                           BSTR comment) {
  return SetDiscCdText(title, artist, copyright, producer, code, comment);
}

HRESULT CTallyraEngine::SetMixedTrackCdText(int number, BSTR title, BSTR artist, BSTR extra) {
  return SetTrackCdText(number, title, artist, extra);
}

HRESULT CTallyraEngine::AddMixedTrack(BSTR sourcePath, int pauseFrames, int* result) {
  return AddAudioTrack(sourcePath, pauseFrames, result);
}

// Needs both parts open, which BeginMixed does. An empty track list is accepted here, unlike in
// StartCdBurn, and leaves an image with just the data track.
HRESULT CTallyraEngine::WriteMixedImage(BSTR path, int layout, int* result) {
  if (!m_audioKey || !m_dataKey) return E_UNEXPECTED;
  const std::string target = BstrToUtf8(path);
  if (target.empty() || (layout != kTallyraLayoutMixed && layout != kTallyraLayoutEnhanced)) return E_INVALIDARG;
  return StartCdImage(target, layout, true, result);
}

HRESULT CTallyraEngine::BurnMixed(std::uint32_t flags, int /*speed*/, int layout, int* result) {
  if (!m_audioKey || !m_dataKey) return E_UNEXPECTED;
  if (layout != kTallyraLayoutMixed && layout != kTallyraLayoutEnhanced) return E_INVALIDARG;
  if (result) *result = 0;
  return StartCdBurn(flags, layout, true);
}

// Callers must have checked m_audioKey, since it is dereferenced at once. The recorder comes from
// that key for mixed discs as well.
HRESULT CTallyraEngine::StartCdBurn(std::uint32_t flags, int layout, bool withData) {
  const Recorder* recorder = Find(*m_audioKey);
  if (recorder == nullptr || recorder->imageWriter || recorder->IsImageDisc() || m_cd.tracks.empty()) {
    return E_INVALIDARG;
  }
  if (recorder->IsImageFolder()) {
    // The image recorder under a letter: the disc becomes a cue sheet and its bin.
    return StartCdImage(NextImageDiscPath(recorder->path, ".cue"), layout, withData, nullptr);
  }
  const Recorder target = *recorder;
  const CdImagePlan cd = m_cd;
  const DataDiscPlan plan = m_plan;
  const bool started = StartRun([target, cd, plan, flags, layout, withData](EngineRun& run) {
    const bool finalize = (flags & kTallyraFinalize) != 0 || (flags & kTallyraDiscAtOnce) != 0;
    std::string error;
    // Two sessions take two write steps in one run: the audio tracks with the session left open,
    // then the plan as a data session. If the audio step fails, the data step is not tried.
    if (withData && layout == kTallyraLayoutEnhanced) {
      // Enhanced: the audio session stays open, the data session follows
      // at the next writable address.
      {
        std::lock_guard<std::mutex> lock(run.mutex);
        run.status.sessionsTotal = 2;
      }
      if (!BurnCdSession(run, target, cd, nullptr, plan.workFolder, flags, true, &error)) {
        run.Finish(false, error);
        return;
      }
      {
        std::lock_guard<std::mutex> lock(run.mutex);
        run.status.sessionsWritten = 1;
      }
      // RunDataBurn finishes the run itself, so there is no Finish here. It gets append as false
      // because an audio session has no file tree to import, and the flags decide whether this
      // second session closes the disc.
      RunDataBurn(run, plan, false, target, flags);
      return;
    }
    // On a mixed disc the data goes into the same session as the audio, so the plan is passed
    // along; an audio disc passes null. The session stays open unless one of the closing flags is
    // set.
    const bool ok = BurnCdSession(run, target, cd, withData ? &plan : nullptr, plan.workFolder, flags, !finalize,
                                  &error);
    run.Finish(ok, error);
  });
  return started ? S_OK : E_FAIL;
}

// Closes both halves; a run in progress keeps its own copies of the plan and tracks.
HRESULT CTallyraEngine::EndMixed() {
  EndAudio();
  return EndData();
}
