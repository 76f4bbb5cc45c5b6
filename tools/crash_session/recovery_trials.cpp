/*
 * Damages a table of a library, kills a start that is recovering it, and checks that the next
 * start reaches the same state as an undisturbed recovery. RunRecoveryTrials goes through five
 * steps per trial, each building on what the one before left on disk. Whatever opens the library
 * runs in a forked child, so a kill or crash spares the parent and no open library carries over
 * between steps. Children answer through pipes, mostly with one line of words whose order the
 * parent relies on.
 */
#include "tools/crash_session/recovery_trials.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include "imaging/core/my_error.h"
#include "library/library_backup_folder.h"
#include "library/media_library.h"
#include "library/scenes/scene_manager.h"
#include "library/storage/library_commit.h"
#include "library/storage/media_table.h"
#include "library/storage/storage_io.h"
#include "tools/crash_session/crash_log.h"
#include "tools/crash_session/kill_trials.h"
#include "tools/crash_session/library_check.h"
#include "tools/crash_session/library_digest.h"
#include "tools/crash_session/picture_looks.h"
#include "tools/crash_session/session_driver.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The tables a trial may damage; the first is picked in about six trials of ten.
constexpr const char* kTables[] = {"Media.hmd", "Tag.tab"};
// The library's own files a thumbnail-less copy takes.
constexpr const char* kCopiedFiles[] = {"Media.hmd", "Tag.tab", "Mediatree.tre", "Active.abm", "Library.sums",
                                        "Library.freed"};

// Runs `body` in a forked child and gives what it returned (one line);
// none when the child did not end normally.
std::optional<std::string> InChild(const std::function<std::string()>& body) {
  int output[2];
  if (::pipe(output) != 0) return std::nullopt;
  // Text still buffered would be copied into the child and could be printed twice.
  std::cout.flush();
  const pid_t child = ::fork();
  if (child < 0) return std::nullopt;
  // The child leaves by _exit on each path. It must not return into the trial loop, nor run the
  // exit handlers and static destructors it shares with the parent.
  if (child == 0) {
    ::close(output[0]);
    std::string text;
    try {
      text = body();
    } catch (const std::exception& error) {
      std::cerr << "recovery trial: " << error.what() << "\n";
      ::_exit(1);
    }
    const char* data = text.data();
    std::size_t left = text.size();
    // A pipe may take only part of the text, so the rest is written in further rounds.
    while (left > 0) {
      const ssize_t written = ::write(output[1], data, left);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) ::_exit(1);
      data += written;
      left -= static_cast<std::size_t>(written);
    }
    ::_exit(0);
  }
  ::close(output[1]);
  // The parent has closed its own write end; otherwise read would never report the end. It reads
  // to the end before it waits, because a child with more text than the pipe holds would block
  // while the parent waited for it.
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(output[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(output[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // Text that arrived from a child that was killed or failed is dropped.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return text;
}

// Opens the library as the program does: "<told> <digest> <microseconds
// the open took>", told being restored, rebuilt or none (opened without a
// word), or "unopenable".
std::string OpenAndDigest(CMediaLibrary& library) {
  std::string told = "none";
  const auto begun = std::chrono::steady_clock::now();
  try {
    // Keeps the three words of a normal answer, so the numbers a caller appends are still read
    // into the right variables.
    if (library.Open() != 1) return "unopenable - 0";
  } catch (const EMyUserDataError& error) {
    if (error.GetCode() == CMediaLibrary::kOpenRestored) {
      told = "restored";
    } else if (error.GetCode() == CMediaLibrary::kOpenRebuilt) {
      told = "rebuilt";
    } else {
      return "unopenable - 0";
    }
  } catch (const std::exception&) {
    return "unopenable - 0";
  }
  // Covers Open alone; the digest is made afterwards. The parent draws the moment of a timed kill
  // from this figure.
  const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begun);
  return told + " " + DigestOf(LibraryDigestText(library, nullptr)) + " " + std::to_string(took.count());
}

void Damage(Bytes& bytes, const std::string& kind, std::mt19937_64& random) {
  // The offsets below are taken modulo the size, which must not be 0.
  if (bytes.empty()) bytes.push_back(0);
  if (kind == "garbage") {
    bytes.resize(1024);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
  } else if (kind == "cut") {
    // Keeps 10 to 90 percent: a draw of 40 keeps 50 percent, so 5000 bytes become 2500.
    bytes.resize(bytes.size() * (10 + random() % 81) / 100);
  } else if (kind == "zeros") {
    // Clears from a random offset to the end and leaves the size as it was.
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(random() % bytes.size()), bytes.end(), 0);
  } else {
    const int flips = kind == "flip16" ? 16 : 256;
    // The mask is 1 to 255, never 0, so each flip does change its byte. Two flips may hit the same
    // byte.
    for (int i = 0; i < flips; ++i) bytes[random() % bytes.size()] ^= static_cast<std::uint8_t>(1 + random() % 255);
  }
}

// Finds the copies of a damaged table by the start of their names: the table's name followed by
// ".damaged-".
std::vector<fs::path> KeptCopies(const std::string& library, const std::string& file) {
  std::vector<fs::path> kept;
  std::error_code error;
  for (fs::directory_iterator it(library, error), end; !error && it != end; it.increment(error)) {
    if (it->path().filename().string().rfind(file + ".damaged-", 0) == 0) kept.push_back(it->path());
  }
  return kept;
}

// Counts commit steps in the child that makes the undisturbed recovery. The parent's own counter
// stays 0, so each such child starts from 0.
std::atomic<int> g_stepsSeen{0};

void CountStep(const char*) {
  ++g_stepsSeen;
}

// A start of the library killed at the step (above 0) or `delayUs` after it
// began to open. It tells the recovery as the program does (a byte on the
// pipe for its message box) and saves on its way out. True when it was
// killed; `told` whether it told the recovery before.
bool KilledStart(const std::string& libraryFolder, int step, int delayUs, bool& told) {
  told = false;
  int ready[2];
  if (::pipe(ready) != 0) return false;
  std::cout.flush();
  const pid_t start = ::fork();
  if (start < 0) return false;
  if (start == 0) {
    ::close(ready[0]);
    KillAtCommitStep(step);
    auto library = MakeCrashLibrary(libraryFolder);
    const char began = 'r';
    // Sent right before Open, so that the parent's delay runs from the start of the opening and
    // not from the fork.
    if (::write(ready[1], &began, 1) != 1) ::_exit(1);
    try {
      library->Open();
    } catch (const EMyUserDataError& error) {
      const char shown = 't';
      // This byte is sent only once Open has ended by telling a recovery, so a kill during the
      // recovery leaves it out.
      if (error.GetCode() == CMediaLibrary::kOpenRestored || error.GetCode() == CMediaLibrary::kOpenRebuilt) {
        if (::write(ready[1], &shown, 1) != 1) ::_exit(1);
      }
    } catch (const std::exception&) {
    }
    // The library has to be destroyed by hand, as _exit would skip its destructor and with it the
    // save on the way out.
    library.reset();
    ::_exit(0);
  }
  ::close(ready[1]);
  // Takes the first byte off the pipe, so that the next one can only be that of the told recovery.
  const bool began = WaitForByte(ready[0], 30000);
  // With a step given, the parent sends no signal and only waits for the child to end.
  if (step <= 0 && began) {
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
    ::kill(start, SIGKILL);
  }
  int status = 0;
  while (::waitpid(start, &status, 0) < 0 && errno == EINTR) {
  }
  // The child is gone by now, so its byte is either in the pipe already or will not come; there is
  // no need to wait.
  told = WaitForByte(ready[0], 0);
  ::close(ready[0]);
  // False when the start finished before the signal. The child has not been waited for until then,
  // so its process id cannot have passed to another process.
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

}  // namespace

// Returns 0 when the trials have run, even if some were "mixed"; 2 when a trial could not be set
// up; and 4 when the library, or the table to damage, could not be used.
int RunRecoveryTrials(const CCrashFolder& folder, const std::string& logPath, int first, int count,
                      std::uint64_t seed) {
  // fork copies only the calling thread, so a lock held by another thread would stay locked in the
  // child for good.
  if (!SingleThreaded()) {
    std::cerr << "recovery trials: the driver runs threads of its own and cannot fork safely\n";
    return 2;
  }
  // Done before the first fork so that the children inherit the decoded grids. Decoding may start
  // threads, hence the second test.
  PictureLooks().Prime(folder.Made());
  if (!SingleThreaded()) {
    std::cerr << "recovery trials: decoding the pictures left threads running\n";
    return 2;
  }
  const std::string library = folder.Library();
  const std::string reference = folder.m_root + "/recovery-reference";
  // The backup's path is derived from the library's, so the copy has a backup folder of its own
  // that step 3 must fill.
  const std::string backup = CLibraryBackupFolder::DefaultPath(kCrashLibraryName, library + "/");
  const std::string referenceBackup = CLibraryBackupFolder::DefaultPath(kCrashLibraryName, reference + "/");
  // The draws run on from trial to trial, so trial 5 of a run from 1 differs from trial 5 of a run
  // from 5.
  std::mt19937_64 random(seed * 104729 + static_cast<std::uint64_t>(first));
  for (int trial = first; trial < first + count; ++trial) {
    // 1. A session that ends: a backup of its start, saves after it.
    const int transactions = 2 + static_cast<int>(random() % 7);
    // Depends on the seed and trial alone: seed 3 and trial 12 give 37012.
    const std::uint64_t sessionSeed = seed * 10000 + 7000 + static_cast<std::uint64_t>(trial);
    const auto session = InChild([&] {
      CCrashLog log(logPath);
      CSessionDriver driver(library, folder, sessionSeed, log, CSessionDriver::Mode::kKill);
      if (!driver.Start()) throw std::runtime_error("the session could not open the library");
      driver.Run(transactions);
      return std::string("ok");
    });
    if (!session) {
      std::cout << "recovery " << trial << " result=unopenable (the session failed)" << std::endl;
      return 4;
    }
    // 2. The damage.
    const std::string file = kTables[random() % 10 < 6 ? 0 : 1];
    static const char* const kinds[] = {"garbage", "cut", "zeros", "flip16", "flip256"};
    const std::string kind = kinds[random() % 5];
    // About three trials in four keep the backup; the rest make the recovery do without it.
    const bool keepBackup = random() % 4 != 0;
    std::error_code error;
    if (!keepBackup) fs::remove_all(backup, error);
    Bytes damaged;
    if (!LoadWholeFile(library + "/" + file, damaged)) {
      std::cout << "recovery " << trial << " result=unopenable (no " << file << ")" << std::endl;
      return 4;
    }
    // These bytes stay in memory: they later show whether the table was still damaged after the
    // kill, and whether the kept copy is exact.
    Damage(damaged, kind, random);
    {
      CReplaceFile out(library + "/" + file);
      if (!out.Open()) return 2;
      CStorageWriter writer(out.Stream());
      writer.WriteBytes(damaged.data(), static_cast<std::int64_t>(damaged.size()));
      if (!writer.Flush() || !out.Commit()) return 2;
    }
    // 3. The recovery undisturbed, on a copy without thumbnails.
    fs::remove_all(reference, error);
    // Remains of the previous trial's copy or its backup would otherwise mix into this one.
    fs::remove_all(referenceBackup, error);
    fs::create_directories(reference, error);
    for (const char* name : kCopiedFiles) {
      if (fs::exists(library + "/" + name, error)) fs::copy_file(library + "/" + name, reference + "/" + name, error);
    }
    fs::copy(library + "/" + kSceneFolderName, reference + "/" + kSceneFolderName, fs::copy_options::recursive,
             error);
    if (keepBackup && fs::exists(backup, error)) {
      fs::create_directories(referenceBackup, error);
      fs::copy(backup, referenceBackup, fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
    }
    const auto expected = InChild([&] {
      auto copy = MakeCrashLibrary(reference);
      // Set in the child, so the parent and the later children run without the hook. The count is
      // taken before the copy is destroyed and so leaves out saves made on its way out.
      CLibraryCommit::SetStepHook(&CountStep);
      const std::string opened = OpenAndDigest(*copy);
      return opened + " " + std::to_string(g_stepsSeen.load());
    });
    if (!expected) return 2;
    std::istringstream expectedWords(*expected);
    std::string expectedTold, expectedDigest;
    long long openUs = 0;
    int steps = 0;
    expectedWords >> expectedTold >> expectedDigest >> openUs >> steps;

    // 4. The start that recovers, killed at one of the steps of its commits
    // (or just after the last), or at a moment of the time such an open
    // takes (the copy's, half again).
    const bool byStep = random() % 2 == 0;
    // With 6 steps counted the draw is 1 to 7, where 7 lies past the last step of the opening.
    const int step = byStep ? 1 + static_cast<int>(random() % static_cast<std::uint64_t>(steps + 1)) : 0;
    // An open of 20000 us gives a delay of 0 to 30999 us. The added 1000 keeps the divisor above 0
    // when no time was measured.
    const int delayUs = byStep ? 0 : static_cast<int>(random() % static_cast<std::uint64_t>(openUs * 3 / 2 + 1000));
    bool toldByKilled = false;
    const bool killed = KilledStart(library, step, delayUs, toldByKilled);
    Bytes now;
    LoadWholeFile(library + "/" + file, now);
    const bool leftDamaged = now == damaged;

    // 5. The next start.
    const auto found = InChild([&] {
      auto next = MakeCrashLibrary(library);
      const std::string opened = OpenAndDigest(*next);
      std::vector<std::string> keptNames;
      // Kept copies are expected after a recovery, so their names are passed on and do not count
      // as left-over files.
      for (const fs::path& kept : KeptCopies(library, file)) keptNames.push_back(kept.filename().string());
      CCheckFindings findings = InspectLibrary(*next, keptNames);
      std::ostringstream line;
      line << opened << " " << CountUnknownTagValues(*next) << " " << next->GetMediaTable()->GetCount();
      // As the program's sync: the queued thumbnails made, the library
      // saved, then every thumbnail looked at again.
      const int remade = next->RemakeQueuedThumbnails({}, 2);
      next->Flush();
      // Lost and wrong thumbnails of both looks are added up, so one that remaking does not mend
      // counts twice. Left-over files are taken from the first look only.
      CCheckFindings after = InspectLibrary(*next, keptNames);
      // Told and saved: the note is gone.
      std::error_code noteError;
      // InspectLibrary accepts this file as one of the library's own, so its removal has to be
      // tested here.
      if (fs::exists(library + "/Library.recovered", noteError)) {
        ++findings.leftoverFiles;
        findings.leftoverNames.push_back("Library.recovered");
      }
      line << " " << remade << " " << findings.lostThumbnails + after.lostThumbnails << " "
           << findings.wrongThumbnails + after.wrongThumbnails << " " << findings.leftoverFiles;
      for (std::size_t i = 0; i < findings.leftoverNames.size() && i < 5; ++i) {
        std::cerr << "recovery " << trial << " left over: " << findings.leftoverNames[i] << "\n";
      }
      return line.str();
    });
    std::string told = "none", digest = "-";
    long long nextUs = 0;
    int unknown = 0, records = 0, remade = 0, lost = 0, wrong = 0, leftovers = 0;
    std::string result = "unopenable";
    if (found) {
      std::istringstream words(*found);
      // The order must match the one in which the child wrote its words.
      words >> told >> digest >> nextUs >> unknown >> records >> remade >> lost >> wrong >> leftovers;
      // When the undisturbed recovery could not open its copy, the expected digest is "-", and a
      // next start that does open is "mixed".
      if (told != "unopenable") result = digest == expectedDigest ? "recovered" : "mixed";
    }
    const auto kept = KeptCopies(library, file);
    Bytes keptBytes;
    // Right means exactly one copy, equal byte for byte to the table as it was damaged.
    const bool keptRight = kept.size() == 1 && LoadWholeFile(kept[0].string(), keptBytes) && keptBytes == damaged;
    // Removed so that the next trial finds only copies of its own.
    for (const fs::path& copy : kept) fs::remove(copy, error);
    std::cout << "recovery " << trial << " damage=" << file << ":" << kind << " backup=" << (keepBackup ? 1 : 0)
              << " kill=" << (byStep ? "step" + std::to_string(step) : std::to_string(delayUs) + "us")
              << " killed=" << (killed ? 1 : 0) << " told_first=" << (toldByKilled ? 1 : 0)
              << " left=" << (leftDamaged ? "damaged" : "recovered")
              << " result=" << result << " told=" << told << " expected=" << expectedTold << " kept=" << kept.size()
              << " kept_bytes=" << (keptRight ? 1 : 0) << " remade=" << remade << " lost_thumbnails=" << lost
              << " wrong_thumbnails=" << wrong << " leftover_files=" << leftovers << " unknown_tag_values=" << unknown
              << " records=" << records << std::endl;
    // The next trial's session needs a library that opens; after any other result the trials go
    // on.
    if (result == "unopenable") return 4;
  }
  return 0;
}
