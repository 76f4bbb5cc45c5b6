#include "components/burnengine/udf_image.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "components/burnengine/burn_libraries.h"
#include "components/burnengine/engine_run.h"

extern char** environ;

namespace {

// A graft-point side with its '=' and backslashes escaped.
std::string GraftEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '=' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

bool MakeUdfImage(const DataDiscPlan& plan, const std::string& target, const std::atomic<bool>& abort,
                  std::string* error) {
  char folderTemplate[] = "/tmp/corvala-udf-XXXXXX";
  if (::mkdtemp(folderTemplate) == nullptr) {
    *error = "work folder cannot be made";
    return false;
  }
  const std::string work = folderTemplate;
  const std::string emptyFolder = work + "/empty";
  const std::string listPath = work + "/paths";
  std::error_code code;
  std::filesystem::create_directory(emptyFolder, code);
  std::string list;
  for (const DataDiscEntry& entry : plan.entries) {
    const std::string discPath = entry.discPath.front() == '/' ? entry.discPath : "/" + entry.discPath;
    if (entry.folder) {
      list += GraftEscape(discPath + "/") + "=" + GraftEscape(emptyFolder) + "\n";
      continue;
    }
    if (::access(entry.sourcePath.c_str(), R_OK) != 0) {
      std::filesystem::remove_all(work, code);
      *error = "source cannot be read: " + entry.sourcePath;
      return false;
    }
    list += GraftEscape(discPath) + "=" + GraftEscape(entry.sourcePath) + "\n";
  }
  if (std::FILE* file = std::fopen(listPath.c_str(), "wb")) {
    std::fwrite(list.data(), 1, list.size(), file);
    std::fclose(file);
  }
  std::vector<std::string> args = {"genisoimage", "-quiet", "-udf", "-J", "-R", "-V", plan.volumeName,
                                   "-o", target, "-graft-points", "-path-list", listPath};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  bool ok = ::posix_spawnp(&child, "genisoimage", nullptr, nullptr, argv.data(), environ) == 0;
  if (ok) {
    int status = 0;
    for (;;) {
      const pid_t done = ::waitpid(child, &status, WNOHANG);
      if (done == child) break;
      if (done < 0) {
        ok = false;
        break;
      }
      if (abort.load()) ::kill(child, SIGTERM);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  std::filesystem::remove_all(work, code);
  if (!ok) *error = abort.load() ? "aborted" : "genisoimage failed";
  return ok;
}

bool BurnImageFile(EngineRun& run, const std::string& address, const std::string& image, std::uint32_t flags,
                   std::int32_t capacity, std::string* error) {
  EnsureBurnLibraries();
  std::error_code code;
  const auto bytes = std::filesystem::file_size(image, code);
  if (code) {
    *error = "image cannot be read";
    return false;
  }
  const auto sectors = static_cast<std::uint32_t>((bytes + 2047) / 2048);
  if (capacity > 0 && (flags & 0x800) == 0 && sectors > static_cast<std::uint32_t>(capacity)) {
    *error = "the image does not fit on the disc";
    return false;
  }
  burn_drive_info* infos = nullptr;
  std::string adr = address;
  if (burn_drive_scan_and_grab(&infos, adr.data(), 0) != 1 || infos == nullptr) {
    *error = "the drive cannot be opened";
    return false;
  }
  burn_drive* drive = infos[0].drive;
  burn::burn_source* source = burn_file_source_new(image.c_str(), nullptr);
  burn_disc* disc = burn_disc_create();
  burn_session* session = burn_session_create();
  burn_track* track = burn_track_create();
  burn_disc_add_session(disc, session, BURN_POS_END);
  burn_track_define_data(track, 0, 0, 0, BURN_MODE1);
  burn_track_set_source(track, source);
  burn_session_add_track(session, track, BURN_POS_END);
  burn_write_opts* wopts = burn_write_opts_new(drive);
  burn_write_opts_set_perform_opc(wopts, 0);
  burn_write_opts_set_multi(wopts, 0);
  burn_write_opts_set_simulate(wopts, (flags & 0x1) != 0 ? 1 : 0);
  burn_write_opts_set_underrun_proof(wopts, 1);
  // Pseudo-drives flush their file once, at the end of the session.
  burn_write_opts_set_stdio_fsync(wopts, 1);
  char reasons[BURN_REASONS_LEN] = {};
  bool ok = burn_write_opts_auto_write_type(wopts, disc, reasons, 0) != BURN_WRITE_NONE;
  if (!ok) *error = std::string("no write type: ") + reasons;
  if (ok) {
    burn_write_opts_set_start_byte(wopts, 0);
    run.Tracks(0, 1);
    {
      std::lock_guard<std::mutex> lock(run.mutex);
      run.drive = drive;
    }
    burn_disc_write(wopts, disc);
    burn_progress progress{};
    while (burn_drive_get_status(drive, &progress) != BURN_DRIVE_IDLE) {
      if (run.abort.load()) burn_drive_cancel(drive);
      if (progress.sectors > 0) {
        run.Progress(kTallyraWritingTrack, static_cast<std::uint32_t>(std::max(0, progress.sector)),
                     static_cast<std::uint32_t>(progress.sectors));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    {
      std::lock_guard<std::mutex> lock(run.mutex);
      run.drive = nullptr;
    }
    ok = burn_drive_wrote_well(drive) == 1 && !run.abort.load();
    if (!ok) *error = "the write failed";
    if (ok) run.Progress(kTallyraFinalising, sectors, sectors);
  }
  burn_write_opts_free(wopts);
  burn_source_free(source);
  burn_track_free(track);
  burn_session_free(session);
  burn_disc_free(disc);
  burn_drive_release(drive, 0);
  burn_drive_info_free(infos);
  return ok;
}
