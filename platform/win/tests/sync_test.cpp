/*
 * Checks mutexes, events, handles and interlocked arithmetic, partly through CNamedMutex and
 * CEvent and partly through the handle functions over them. A mutex belongs to a thread, so the
 * tests ask whether it is free from another thread: the owner's own wait would just nest and
 * succeed. The tests between processes start a helper program with a verb and a mutex name, read
 * its answer from the exit code, and in one case order the two sides by files in a temporary
 * folder. Waits expected to fail are short, while those expected to succeed after other work get
 * generous limits, so a slow machine does not fail them.
 */
#include "platform/win/sync.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <chrono>
#include <limits>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/last_error.h"
#include "testing/test_support.h"

// Handed to posix_spawn so that the helper runs with this process's environment. POSIX leaves it
// to the program to declare this variable.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using corvala::testing::MakeTempDir;
using corvala::testing::RunProcess;

// The program that plays the other process. Its first argument picks what it does and the second
// is the mutex name.
const fs::path kHelper = CORVALA_MUTEX_HELPER;

// A name of its own for each test, so that tests never share a mutex.
std::string UniqueName(const char* stem) {
  // One counter serves all stems, so two calls never give the same name within a process, and the
  // process id keeps test programs running at the same time apart. In process 4711 the third call,
  // with the stem "count", gives "Global\count 4711-2".
  static std::atomic<int> counter{0};
  return std::string("Global\\") + stem + " " + std::to_string(getpid()) + "-" + std::to_string(counter++);
}

// Runs `body` on another thread and returns what it returned.
template <typename Body>
auto OnOtherThread(Body body) {
  // The result type must be default constructible and assignable, so the body has to return a
  // value. The join comes before the read, which makes the other thread's write visible here.
  decltype(body()) result{};
  std::thread thread([&] { result = body(); });
  thread.join();
  return result;
}

// Polls at most 15000 times with a pause of 2 ms, so it gives up after about 30 seconds. False
// means the file never showed up.
bool WaitForFile(const fs::path& path) {
  for (int i = 0; i < 15000; ++i) {
    if (fs::exists(path)) return true;
    Sleep(2);
  }
  return false;
}

// A helper process started without waiting for it.
class ChildProcess {
 public:
  // A failed start is not reported here; callers look at started() before they rely on the child.
  explicit ChildProcess(const std::vector<std::string>& args) {
    std::vector<std::string> store{kHelper.string()};
    store.insert(store.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv only borrows the characters, so the pointers are taken once store is complete: a later
    // insert could move the strings and leave them dangling.
    for (auto& a : store) argv.push_back(a.data());
    // The argument array has to end with a null pointer, as that is how its length is found.
    argv.push_back(nullptr);
    // posix_spawn returns an error number instead of setting errno, and after a failure the id it
    // left is not to be used, hence the reset to -1.
    if (posix_spawn(&pid_, kHelper.c_str(), nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
  }
  // Waits for a child nobody joined, so that it does not stay behind as a zombie. This blocks
  // until the child ends.
  ~ChildProcess() {
    if (pid_ > 0) Join();
  }
  bool started() const { return pid_ > 0; }
  // Gives the exit code, or 128 plus the signal number as a shell does: a child killed by signal 9
  // gives 137. Call it only while started() is true, because an id of -1 would make waitpid take
  // any child of this process.
  int Join() {
    int status = 0;
    // A signal handled during the wait makes waitpid fail early, so it is called again.
    while (waitpid(pid_, &status, 0) < 0) {
    }
    // The child is reaped and its id may be given to another process, so the destructor must not
    // wait for it again.
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  // Positive while there is a child to wait for; -1 before the start, after a failed one and after
  // Join.
  pid_t pid_ = -1;
};

// ---- mutexes within one process -------------------------------------------------

TEST(WinNamedMutex, OwnerThreadMayTakeItAgainAndMustReleaseEachTime) {
  auto mutex = CNamedMutex::Create(UniqueName("recursive"), false);
  ASSERT_TRUE(mutex);
  // Three takings need three releases: after the first and the second the mutex must still be
  // owned.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(mutex->Wait(0), WAIT_OBJECT_0);
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(mutex->Release());
    EXPECT_EQ(OnOtherThread([&] { return mutex->Wait(20); }), WAIT_TIMEOUT) << "still owned after release " << i;
  }
  ASSERT_TRUE(mutex->Release());
  // Cleared first, so that the error read below can only come from the refused release.
  SetLastError(0);
  EXPECT_FALSE(mutex->Release());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
  EXPECT_EQ(OnOtherThread([&] {
              DWORD r = mutex->Wait(1000);
              // Released before the thread ends, since a thread that ends as owner would leave the
              // mutex abandoned.
              mutex->Release();
              return r;
            }),
            WAIT_OBJECT_0);
}

// The change count moves on at every taking and freeing, nested ones too,
// and is odd exactly while the mutex is held; a mutex without a name has
// none.
TEST(WinNamedMutex, ChangeCountMovesOnAtEveryTakingAndFreeing) {
  auto mutex = CNamedMutex::Create(UniqueName("count"), false);
  ASSERT_TRUE(mutex);
  std::uint64_t last = 0;
  ASSERT_TRUE(mutex->ReadChangeCount(last));
  EXPECT_EQ(last % 2, 0u);
  // Compares with the count of the previous step and then stores the new one, so each call checks
  // just the single operation before it. From 0, the smallest steps forward that fit the calls
  // below are 1, 3, 5 and 6.
  const auto expectMovedTo = [&](bool held) {
    std::uint64_t now = 0;
    ASSERT_TRUE(mutex->ReadChangeCount(now));
    EXPECT_NE(now, last);
    EXPECT_EQ(now % 2, held ? 1u : 0u);
    last = now;
  };
  ASSERT_EQ(mutex->Wait(0), WAIT_OBJECT_0);
  expectMovedTo(true);
  ASSERT_EQ(mutex->Wait(0), WAIT_OBJECT_0);
  expectMovedTo(true);
  ASSERT_TRUE(mutex->Release());
  // The first of two releases: the count moves, yet stays odd because one taking is left.
  expectMovedTo(true);
  ASSERT_TRUE(mutex->Release());
  expectMovedTo(false);
  // Another thread's taking shows through this handle.
  ASSERT_EQ(OnOtherThread([&] {
              auto other = CNamedMutex::Create(mutex->Name(), false);
              const DWORD got = other->Wait(0);
              if (got == WAIT_OBJECT_0) other->Release();
              return got;
            }),
            WAIT_OBJECT_0);
  std::uint64_t now = 0;
  ASSERT_TRUE(mutex->ReadChangeCount(now));
  // One taking and one freeing add exactly two, so 6 would become 8.
  EXPECT_EQ(now, last + 2);
  auto unnamed = CNamedMutex::Create("", false);
  ASSERT_TRUE(unnamed);
  EXPECT_FALSE(unnamed->ReadChangeCount(now));
}

// A mutex of the process's own keeps its name but meets no other mutex: the
// name held as a shared mutex elsewhere, or by another in-process one, does
// not keep it from being taken.
TEST(WinNamedMutex, AnInProcessMutexKeepsItsNameAndMeetsNoOther) {
  const std::string name = UniqueName("local");
  // Created as owned, so this thread holds the shared name during the whole test.
  auto shared = CNamedMutex::Create(name, true);
  ASSERT_TRUE(shared);
  auto local = CNamedMutex::CreateInProcess(name);
  auto twin = CNamedMutex::CreateInProcess(name);
  ASSERT_TRUE(local && twin);
  EXPECT_EQ(local->Name(), name);
  ASSERT_EQ(local->Wait(0), WAIT_OBJECT_0);
  // This thread holds both shared and local here. Were twin the same mutex as either of them, the
  // other thread would time out.
  EXPECT_EQ(OnOtherThread([&] {
              const DWORD got = twin->Wait(0);
              if (got == WAIT_OBJECT_0) twin->Release();
              return got;
            }),
            WAIT_OBJECT_0);
  // Yet it is a mutex: another thread waits for it.
  EXPECT_EQ(OnOtherThread([&] { return local->Wait(0); }), static_cast<DWORD>(WAIT_TIMEOUT));
  // Each mutex was taken once, so one release each must succeed; a nested taking of a common mutex
  // is ruled out by the wait on twin above.
  EXPECT_TRUE(local->Release());
  EXPECT_TRUE(shared->Release());
}

// The mutex is created as owned by this thread. The refused release must also leave that ownership
// alone, which the successful release afterwards shows.
TEST(WinNamedMutex, OnlyTheOwnerMayRelease) {
  auto mutex = CNamedMutex::Create(UniqueName("release"), true);
  ASSERT_TRUE(mutex);
  EXPECT_FALSE(OnOtherThread([&] { return mutex->Release(); }));
  EXPECT_TRUE(mutex->Release());
}

TEST(WinNamedMutex, HandlesOfOneNameInOneProcessAreOneMutex) {
  std::string name = UniqueName("two handles");
  // CreateMutex returns a handle for a new and for an existing mutex alike; only the last error
  // tells the two apart, so it is read right after the call.
  HANDLE first = CreateMutex(nullptr, FALSE, name.c_str());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  HANDLE second = CreateMutex(nullptr, TRUE, name.c_str());  // existing: not taken
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_NE(first, second);

  // Free, since the second create did not take it.
  ASSERT_EQ(OnOtherThread([&] {
              DWORD r = WaitForSingleObject(second, 0);
              // Without this release the thread would end as owner, and the next wait would report
              // WAIT_ABANDONED instead of WAIT_OBJECT_0.
              ReleaseMutex(second);
              return r;
            }),
            WAIT_OBJECT_0);

  ASSERT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0);
  // Another thread is kept out through either handle...
  EXPECT_EQ(OnOtherThread([&] { return WaitForSingleObject(second, 30); }), WAIT_TIMEOUT);
  EXPECT_EQ(OnOtherThread([&] { return WaitForSingleObject(first, 30); }), WAIT_TIMEOUT);
  // ...while the owner takes it again through the other handle.
  ASSERT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
  // Ownership is counted for the mutex and not for the handle: two takings, one through each
  // handle, need two releases before another thread gets in.
  EXPECT_TRUE(ReleaseMutex(first));
  EXPECT_TRUE(ReleaseMutex(second));
  EXPECT_EQ(OnOtherThread([&] {
              DWORD r = WaitForSingleObject(second, 1000);
              ReleaseMutex(second);
              return r;
            }),
            WAIT_OBJECT_0);
  EXPECT_TRUE(CloseHandle(first));
  EXPECT_TRUE(CloseHandle(second));
}

TEST(WinNamedMutex, DifferentNamesAndUnnamedMutexesAreIndependent) {
  // Names that differ only in characters that are not plain in a file name.
  std::string base = UniqueName("names");
  // Only this one is created as owned. If any of the other names led to the same mutex, the zero
  // wait on the other thread would time out.
  auto a = CNamedMutex::Create(base + "\\x", true);
  auto b = CNamedMutex::Create(base + " x", false);
  auto c = CNamedMutex::Create(base + "/x", false);
  // "%5C" is the percent form of a backslash, so this name would meet the first one if percent
  // signs themselves were not kept apart.
  auto d = CNamedMutex::Create(base + "%5Cx", false);
  ASSERT_TRUE(a && b && c && d);
  for (auto* other : {b.get(), c.get(), d.get()}) {
    EXPECT_EQ(OnOtherThread([&] {
                DWORD r = other->Wait(0);
                other->Release();
                return r;
              }),
              WAIT_OBJECT_0)
        << other->Name();
  }
  a->Release();

  // Two mutexes without a name, one held and one free: the lack of a name must not work as a name
  // they share.
  auto u1 = CNamedMutex::Create("", true);
  auto u2 = CNamedMutex::Create("", false);
  ASSERT_TRUE(u1 && u2);
  EXPECT_EQ(OnOtherThread([&] { return u1->Wait(20); }), WAIT_TIMEOUT);
  EXPECT_EQ(OnOtherThread([&] {
              DWORD r = u2->Wait(0);
              u2->Release();
              return r;
            }),
            WAIT_OBJECT_0);
  u1->Release();
}

TEST(WinNamedMutex, VeryLongNamesStayDistinct) {
  // With 400 backslashes the name is longer than the 255 bytes Linux file systems usually allow
  // for a file name. The two names differ only in their last character, so cutting them to fit
  // would make them one mutex.
  std::string stem = UniqueName("long") + std::string(400, '\\');
  auto a = CNamedMutex::Create(stem + "a", true);
  auto b = CNamedMutex::Create(stem + "b", false);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(OnOtherThread([&] {
              DWORD r = b->Wait(0);
              b->Release();
              return r;
            }),
            WAIT_OBJECT_0);
  a->Release();
}

TEST(WinNamedMutex, ThreadEndingWhileOwningAbandonsIt) {
  // Runs once with a name and once without, as both kinds must notice that their owner has ended.
  for (std::string name : {UniqueName("thread abandon"), std::string()}) {
    auto mutex = CNamedMutex::Create(name, false);
    ASSERT_TRUE(mutex);
    // The thread ends without a release. The join makes sure it is gone before the wait below, and
    // a failed ASSERT in the lambda leaves only the lambda.
    std::thread([&] { ASSERT_EQ(mutex->Wait(0), WAIT_OBJECT_0); }).join();
    // WAIT_ABANDONED is still a successful taking, so a release is owed afterwards.
    EXPECT_EQ(mutex->Wait(1000), WAIT_ABANDONED) << "name '" << name << "'";
    // The new owner owns it; a release clears the abandonment.
    EXPECT_TRUE(mutex->Release());
    EXPECT_EQ(OnOtherThread([&] {
                DWORD r = mutex->Wait(1000);
                mutex->Release();
                return r;
              }),
              WAIT_OBJECT_0);
  }
}

TEST(WinNamedMutex, OpenFindsOnlyMutexesThatAreOpen) {
  std::string name = UniqueName("open");
  SetLastError(0);
  // Opening never creates: with no mutex of this name the call returns null and sets the error.
  EXPECT_EQ(OpenMutex(MUTEX_ALL_ACCESS, FALSE, name.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  HANDLE created = CreateMutex(nullptr, TRUE, name.c_str());
  ASSERT_NE(created, nullptr);
  HANDLE opened = OpenMutex(MUTEX_ALL_ACCESS, FALSE, name.c_str());
  ASSERT_NE(opened, nullptr);
  // Created as owned through the other handle, so the timeout shows that the opened handle stands
  // for that same mutex.
  EXPECT_EQ(OnOtherThread([&] { return WaitForSingleObject(opened, 20); }), WAIT_TIMEOUT);
  EXPECT_TRUE(ReleaseMutex(created));
  EXPECT_TRUE(CloseHandle(created));
  EXPECT_TRUE(CloseHandle(opened));
  // Both handles are closed now, and the name must have gone with the last of them.
  EXPECT_EQ(OpenMutex(MUTEX_ALL_ACCESS, FALSE, name.c_str()), nullptr);
}

// ---- mutexes between processes -------------------------------------------------

TEST(WinNamedMutexProcesses, HeldByAnotherProcessTimesOutThenIsTaken) {
  std::string name = UniqueName("process hold");
  fs::path dir = MakeTempDir("mutex");
  // The two files order the processes: the test goes on once the child has made the first, and the
  // child lets go once the test has made the second.
  fs::path ready = dir / "ready";
  fs::path release = dir / "release";
  ChildProcess child({"hold", name, ready.string(), release.string()});
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(WaitForFile(ready));

  HANDLE opened = OpenMutex(SYNCHRONIZE, FALSE, name.c_str());
  EXPECT_NE(opened, nullptr) << "the child's mutex is open";
  if (opened) CloseHandle(opened);

  // Asks for ownership at once, but an existing mutex is not taken by creating it, so this thread
  // owns nothing yet.
  HANDLE mutex = CreateMutex(nullptr, TRUE, name.c_str());
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // The other process's hold shows in the change count.
  auto observer = CNamedMutex::Create(name, false);
  ASSERT_TRUE(observer);
  std::uint64_t held = 0;
  ASSERT_TRUE(observer->ReadChangeCount(held));
  EXPECT_EQ(held % 2, 1u);
  // Zero must come back at once with a timeout, while 150 ms must really be waited out. The steady
  // clock is used since it never jumps when the system time is set.
  for (DWORD timeout : {0u, 150u}) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForSingleObject(mutex, timeout), WAIT_TIMEOUT);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(timeout));
  }

  // The temporary stream closes at the end of the statement, so the file is there before the wait
  // starts.
  std::ofstream(release).put('x');
  EXPECT_EQ(WaitForSingleObject(mutex, 30000), WAIT_OBJECT_0);  // released, not abandoned
  std::uint64_t taken = 0;
  ASSERT_TRUE(observer->ReadChangeCount(taken));
  EXPECT_EQ(taken % 2, 1u);
  // With a count of 5 while the child holds it, its release gives 6 and the taking here 7, which
  // is held + 2.
  EXPECT_GE(taken, held + 2) << "freed by the other process, then taken here";
  EXPECT_EQ(child.Join(), 0);
  // Held here now: another process times out.
  EXPECT_EQ(RunProcess(kHelper, {"try", name, "50"}), 1);
  EXPECT_TRUE(ReleaseMutex(mutex));
  // The helper ends with 0 when it got the mutex and with 1 when its wait timed out.
  EXPECT_EQ(RunProcess(kHelper, {"try", name, "5000"}), 0);
  CloseHandle(mutex);
}

TEST(WinNamedMutexProcesses, OwnerProcessEndingWhileHoldingAbandonsIt) {
  std::string name = UniqueName("process abandon");
  // Opened before the child runs, so the mutex outlives the child and can still report that its
  // owner ended.
  auto mutex = CNamedMutex::Create(name, false);
  ASSERT_TRUE(mutex);
  ASSERT_EQ(RunProcess(kHelper, {"abandon", name}), 0);
  ASSERT_EQ(mutex->Wait(5000), WAIT_ABANDONED);
  // Owned by this thread now: another process cannot take it.
  EXPECT_EQ(RunProcess(kHelper, {"try", name, "0"}), 1);
  ASSERT_TRUE(mutex->Release());
  // A clean release ends the abandonment, for others and for this process.
  EXPECT_EQ(RunProcess(kHelper, {"try", name, "5000"}), 0);
  // WAIT_OBJECT_0 and not WAIT_ABANDONED: the mark must not come back once an owner has released
  // properly.
  EXPECT_EQ(mutex->Wait(5000), WAIT_OBJECT_0);
  mutex->Release();
}

TEST(WinNamedMutexProcesses, MutexNoLongerOpenAnywhereStartsFresh) {
  std::string name = UniqueName("process fresh");
  // The child ends holding the mutex while no other handle is open: the
  // mutex goes away with it, and the next create makes a new one.
  ASSERT_EQ(RunProcess(kHelper, {"abandon", name}), 0);
  // Starts as true, so the false seen below must have been written by Create.
  bool existed = true;
  auto mutex = CNamedMutex::Create(name, false, &existed);
  ASSERT_TRUE(mutex);
  EXPECT_FALSE(existed);
  // The earlier owner's end must leave no trace, so this is an ordinary taking and not an
  // abandoned one.
  EXPECT_EQ(mutex->Wait(1000), WAIT_OBJECT_0);
  mutex->Release();
}

TEST(WinNamedMutexProcesses, CreateTellsWhetherAnotherProcessHasItOpen) {
  std::string name = UniqueName("process exists");
  // The helper answers with 10 when the mutex was already open and with 11 when it had to be made.
  EXPECT_EQ(RunProcess(kHelper, {"exists", name}), 11);
  HANDLE mutex = CreateMutex(nullptr, FALSE, name.c_str());
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(RunProcess(kHelper, {"exists", name}), 10);
  EXPECT_TRUE(CloseHandle(mutex));
  EXPECT_EQ(RunProcess(kHelper, {"exists", name}), 11);
}

// ---- events ---------------------------------------------------------------------

TEST(WinEvent, AutoResetReleasesOneWaiterPerSet) {
  // The first argument chooses manual reset and the second whether the event starts set; here it
  // is automatic and not set.
  CEvent event(false, false);
  EXPECT_EQ(event.Wait(20), WAIT_TIMEOUT);
  std::atomic<int> woken{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back([&] {
      if (event.Wait(30000) == WAIT_OBJECT_0) ++woken;
    });
  }
  for (int expected = 1; expected <= 3; ++expected) {
    // The next set waits until the last one has woken a thread, because sets do not add up: two in
    // a row on an automatic event could release just one waiter.
    event.Set();
    for (int i = 0; i < 15000 && woken < expected; ++i) Sleep(2);
    ASSERT_EQ(woken, expected);
    // Gives a second waiter, if wrongly released, time to show up in the count.
    Sleep(20);
    EXPECT_EQ(woken, expected) << "one set woke more than one waiter";
  }
  for (auto& t : waiters) t.join();
  EXPECT_EQ(event.Wait(0), WAIT_TIMEOUT) << "the release reset the event";

  event.Set();
  EXPECT_EQ(event.Wait(0), WAIT_OBJECT_0);
  EXPECT_EQ(event.Wait(0), WAIT_TIMEOUT);
  event.Set();
  // A reset takes back a set that no waiter has used yet.
  event.Reset();
  EXPECT_EQ(event.Wait(0), WAIT_TIMEOUT);
}

TEST(WinEvent, ManualResetReleasesEveryWaiterAndStaysSet) {
  CEvent event(true, false);
  std::atomic<int> woken{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 4; ++i) {
    waiters.emplace_back([&] {
      if (event.Wait(30000) == WAIT_OBJECT_0) ++woken;
    });
  }
  // Some threads may reach their wait only after this call. They pass as well, since a manual
  // event stays set until it is reset.
  event.Set();
  for (auto& t : waiters) t.join();
  EXPECT_EQ(woken, 4);
  EXPECT_EQ(event.Wait(0), WAIT_OBJECT_0);
  EXPECT_EQ(event.Wait(0), WAIT_OBJECT_0);
  event.Reset();
  EXPECT_EQ(event.Wait(10), WAIT_TIMEOUT);

  CEvent initially(true, true);
  EXPECT_EQ(initially.Wait(0), WAIT_OBJECT_0);
  CEvent initially_auto(false, true);
  EXPECT_EQ(initially_auto.Wait(0), WAIT_OBJECT_0);
  EXPECT_EQ(initially_auto.Wait(0), WAIT_TIMEOUT);
}

TEST(WinEvent, HandlesAndNames) {
  HANDLE a = CreateEvent(nullptr, TRUE, FALSE, "Stop");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  // The arguments ask for an automatic event that starts set, but an existing event keeps its own
  // kind and state. The timeout on the new handle shows the state, and the repeated success
  // further down shows the kind.
  HANDLE b = CreateEvent(nullptr, FALSE, TRUE, "Stop");  // opens the first
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_TIMEOUT);
  std::thread setter([&] { SetEvent(a); });
  EXPECT_EQ(WaitForSingleObject(b, 30000), WAIT_OBJECT_0);
  setter.join();
  EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0);  // manual reset
  EXPECT_TRUE(ResetEvent(b));
  EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_TIMEOUT);

  HANDLE unnamed = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  // Setting an event without a name must not reach the named one.
  EXPECT_TRUE(SetEvent(unnamed));
  EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_TIMEOUT);

  EXPECT_TRUE(CloseHandle(a));
  EXPECT_TRUE(CloseHandle(b));
  EXPECT_TRUE(CloseHandle(unnamed));
  // The name went with its last handle.
  HANDLE again = CreateEvent(nullptr, TRUE, FALSE, "Stop");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  CloseHandle(again);
}

TEST(WinHandles, ClosedOrWrongHandlesAreRefused) {
  HANDLE event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  HANDLE mutex = CreateMutex(nullptr, FALSE, nullptr);
  ASSERT_TRUE(event && mutex);
  SetLastError(0);
  // A valid handle of the wrong kind is refused just like a closed one.
  EXPECT_FALSE(ReleaseMutex(event));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(SetEvent(mutex));
  EXPECT_TRUE(CloseHandle(event));
  EXPECT_FALSE(CloseHandle(event));
  SetLastError(0);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(SetEvent(event));
  EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
  EXPECT_TRUE(CloseHandle(mutex));
  // A new object never gets a closed handle's value.
  HANDLE next = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  // If values were used again, a stale handle could act on an unrelated new object instead of
  // being refused.
  EXPECT_NE(next, event);
  EXPECT_NE(next, mutex);
  CloseHandle(next);
}

// ---- interlocked ------------------------------------------------------------------

TEST(WinInterlocked, ResultsAndAtomicity) {
  LONG value = 5;
  // Increment and decrement return the new value, while the exchange functions return the one
  // before: adding 3 to 9 returns 9 and leaves 12.
  EXPECT_EQ(InterlockedIncrement(&value), 6);
  EXPECT_EQ(InterlockedDecrement(&value), 5);
  EXPECT_EQ(InterlockedExchange(&value, 9), 5);
  EXPECT_EQ(InterlockedExchangeAdd(&value, 3), 9);
  EXPECT_EQ(value, 12);
  // The last argument is the value to compare with. It is 7 and the variable holds 12, so nothing
  // is stored and 12 comes back.
  EXPECT_EQ(InterlockedCompareExchange(&value, 1, 7), 12);  // no match: unchanged
  EXPECT_EQ(value, 12);
  EXPECT_EQ(InterlockedCompareExchange(&value, 1, 12), 12);
  EXPECT_EQ(value, 1);
  // At the limits the value wraps around to the other end of the range.
  value = std::numeric_limits<LONG>::max();
  EXPECT_EQ(InterlockedIncrement(&value), std::numeric_limits<LONG>::min());
  EXPECT_EQ(InterlockedDecrement(&value), std::numeric_limits<LONG>::max());

  LONG counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        // Each round adds 1, then 2, and takes 1 away, a net gain of 2. Four threads with 20000
        // rounds give 160000, and a single lost update would change the sum.
        InterlockedIncrement(&counter);
        InterlockedExchangeAdd(&counter, 2);
        InterlockedDecrement(&counter);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 4 * 20000 * 2);
}

}  // namespace
