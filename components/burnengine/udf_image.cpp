/*
 * Makes a UDF image from a data disc plan by running genisoimage as a child process, and writes an
 * image file to a drive through libburn as one session with one track. The image maker turns the
 * plan into a list of graft points, then follows the child's output, its exit and the abort flag
 * in one loop. The image writer grabs the drive, polls it until it is idle and releases it,
 * sharing the drive pointer with the run under run.mutex. Both block until the work has ended and
 * report failure as false with a text in *error; neither calls the other.
 */
#include "components/burnengine/udf_image.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "components/burnengine/burn_drive_access.h"
#include "components/burnengine/burn_libraries.h"
#include "components/burnengine/engine_run.h"
#include "components/burnengine/genisoimage_output.h"

// POSIX leaves this declaration to the program; it hands the child the caller's environment.
extern char** environ;

namespace {

// A graft-point side with its '=' and backslashes escaped.
std::string GraftEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    // genisoimage splits a graft point at the first bare '=', so a=b\c has to go in as a\=b\\c to
    // stay one name.
    if (c == '=' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

bool MakeUdfImage(const DataDiscPlan& plan, const std::string& target, const std::atomic<bool>& abort,
                  std::string* error, const UdfProgress& progress) {
  // A private folder (0700) in the work folder, else in the system's
  // temporary folder.
  std::string folderTemplate = plan.workFolder + "corvala-udf-XXXXXX";
  // mkdtemp writes the real name over the X's, so the string holds the folder's path afterwards.
  // The work folder has to end with a slash, as the name is appended to it directly.
  if (::mkdtemp(folderTemplate.data()) == nullptr) {
    const char* tmp = std::getenv("TMPDIR");
    folderTemplate = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/corvala-udf-XXXXXX";
    if (::mkdtemp(folderTemplate.data()) == nullptr) {
      *error = "work folder cannot be made in " + plan.workFolder;
      return false;
    }
  }
  const std::string work = folderTemplate;
  const std::string emptyFolder = work + "/empty";
  const std::string listPath = work + "/paths";
  std::error_code code;
  std::filesystem::create_directory(emptyFolder, code);
  std::string list;
  // The image's size in blocks, roughly (the files, a block per entry and
  // the volume's own structures), for the progress before genisoimage
  // gives its own.
  std::uint64_t blocks = 600;
  for (const DataDiscEntry& entry : plan.entries) {
    // The same folders as on an ISO disc: backslashes separate them too.
    const std::string discPath = SlashDiscPath(entry.discPath);
    ++blocks;
    if (entry.folder) {
      // Grafting the empty folder makes the entry exist on the disc even when no file lies in it:
      // /docs becomes /docs/=<work>/empty.
      list += GraftEscape(discPath + "/") + "=" + GraftEscape(emptyFolder) + "\n";
      continue;
    }
    // Checked before genisoimage starts, so that the error can name the file. stat follows links,
    // so a link to a regular file passes.
    struct stat info{};
    if (::stat(entry.sourcePath.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        ::access(entry.sourcePath.c_str(), R_OK) != 0) {
      std::filesystem::remove_all(work, code);
      *error = "source cannot be read: " + entry.sourcePath;
      return false;
    }
    // Rounded up to whole 2048-byte blocks: 2048 bytes add 1, 2049 add 2, and an empty file adds
    // none beyond its entry's block.
    blocks += (static_cast<std::uint64_t>(info.st_size) + 2047) / 2048;
    list += GraftEscape(discPath) + "=" + GraftEscape(entry.sourcePath) + "\n";
  }
  const auto total = static_cast<std::uint32_t>(std::min<std::uint64_t>(blocks, 0xFFFFFFFFu));
  if (std::FILE* file = std::fopen(listPath.c_str(), "wb")) {
    std::fwrite(list.data(), 1, list.size(), file);
    std::fclose(file);
  }
  // -f: the plan's sources are files, a link among them stands for its file.
  // -allow-limited-size: a file of 4 GiB or more is whole in UDF (ISO 9660
  // and Joliet give a limited size, their limit). -joliet-long: names of up
  // to 103 characters, so that long names sharing their first 64 do not
  // collide in the Joliet tree.
  std::vector<std::string> args = {"genisoimage", "-udf", "-J", "-R", "-f", "-allow-limited-size", "-joliet-long",
                                   "-V", plan.volumeName, "-o", target, "-graft-points", "-path-list", listPath};
  // These pointers lead into the strings of args, which must stay unchanged until the spawn is
  // done.
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int pipeEnds[2] = {-1, -1};
  // Close-on-exec keeps both ends out of programs started meanwhile by other threads; a stray
  // write end there would hold back the end of file. The copies dup2 makes as 1 and 2 do not carry
  // the flag and stay open in the child.
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
    std::filesystem::remove_all(work, code);
    *error = "genisoimage cannot be started";
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
  pid_t child = 0;
  const bool started = ::posix_spawnp(&child, "genisoimage", &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeEnds[1]);
  CGenisoimageOutput output;
  bool ok = started;
  int status = 0;
  if (started) {
    bool open = true;
    bool exited = false;
    std::uint32_t shown = 0;
    // Both conditions are needed: output can still wait in the pipe after the exit, and the child
    // can close its output before it exits.
    while (open || !exited) {
      if (open) {
        pollfd wait{pipeEnds[0], POLLIN, 0};
        // The timeout lets the abort flag and the progress be looked at every 100 ms even while
        // the child prints nothing.
        if (::poll(&wait, 1, 100) > 0) {
          char buffer[4096];
          const ssize_t got = ::read(pipeEnds[0], buffer, sizeof(buffer));
          if (got > 0) {
            output.Add(buffer, static_cast<std::size_t>(got));
          } else if (got == 0 || errno != EINTR) {
            open = false;
          }
        }
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      // Once reaped, the child is neither waited for nor signalled again, as its pid may then
      // belong to another process.
      if (!exited) {
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) exited = true;
        // The exit status is lost here, and status, still 0, would read as a clean exit; hence the
        // explicit failure.
        if (done < 0 && errno != EINTR) {
          exited = true;
          ok = false;
        }
      }
      if (abort.load() && !exited) ::kill(child, SIGTERM);
      if (progress) {
        // The image's growth and genisoimage's own figure, whichever is
        // further: a large disc moves on while it is written.
        struct stat info{};
        std::uint64_t written = 0;
        if (::stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
          written = static_cast<std::uint64_t>(info.st_size) / 2048;
        }
        // Worked in 64 bits, since the product can pass 32: 2550 hundredths of a total of 4000000
        // blocks give 1020000.
        written = std::max<std::uint64_t>(written, static_cast<std::uint64_t>(output.Hundredths()) * total / 10000);
        // The total is an estimate that the image may outgrow, so the figure is held at it.
        const auto now = static_cast<std::uint32_t>(std::min<std::uint64_t>(written, total));
        if (now != shown) {
          shown = now;
          progress(now, total);
        }
      }
    }
    output.End();
    ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  ::close(pipeEnds[0]);
  std::filesystem::remove_all(work, code);
  if (!ok) {
    // Asked first, because a child ended by SIGTERM also counts as failed and would otherwise be
    // reported as a genisoimage error.
    if (abort.load()) {
      *error = "aborted";
    } else if (!started) {
      *error = "genisoimage cannot be started";
    } else {
      const std::string reason = output.Reason();
      *error = "genisoimage cannot make the UDF image" + (reason.empty() ? std::string() : ": " + reason);
    }
  }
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
  // A capacity of zero or less, or the 0x800 flag, skips this check.
  if (capacity > 0 && (flags & 0x800) == 0 && sectors > static_cast<std::uint32_t>(capacity)) {
    *error = "the image does not fit on the disc";
    return false;
  }
  burn_drive_info* infos = nullptr;
  std::string adr = address;
  // The lock covers the grab and, further down, the release, but is let go for the long write
  // between them. The early return frees it by itself.
  std::unique_lock<std::mutex> table(BurnDriveTableLock());
  if (burn_drive_scan_and_grab(&infos, adr.data(), 0) != 1 || infos == nullptr) {
    *error = "the drive cannot be opened";
    return false;
  }
  table.unlock();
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
  // Chosen after the options above, as libburn weighs them together with the disc. On failure the
  // write is skipped, but the frees and the drive's release below still run.
  bool ok = burn_write_opts_auto_write_type(wopts, disc, reasons, 0) != BURN_WRITE_NONE;
  if (!ok) *error = std::string("no write type: ") + reasons;
  if (ok) {
    burn_write_opts_set_start_byte(wopts, 0);
    run.Tracks(0, 1);
    {
      // The pointer is published only while the write runs and is cleared before the drive is
      // released, so a holder of the mutex finds either a grabbed drive or null.
      std::lock_guard<std::mutex> lock(run.mutex);
      run.drive = drive;
    }
    CStartedThreads writer;
    burn_disc_write(wopts, disc);
    writer.TakeStarted();
    burn_progress progress{};
    // libburn writes in its own thread. An abort only asks for a cancel; the loop goes on until
    // the drive is idle, since it must not be released while busy.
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
    WaitForBurnThreads(writer);
    // An abort counts as failure even when the drive reports a good write.
    ok = burn_drive_wrote_well(drive) == 1 && !run.abort.load();
    if (!ok) *error = "the write failed";
    if (ok) run.Progress(kTallyraFinalising, sectors, sectors);
  }
  // libburn counts references among these objects, so each call gives up just the one held here.
  burn_write_opts_free(wopts);
  burn_source_free(source);
  burn_track_free(track);
  burn_session_free(session);
  burn_disc_free(disc);
  table.lock();
  burn_drive_release(drive, 0);
  burn_drive_info_free(infos);
  return ok;
}
