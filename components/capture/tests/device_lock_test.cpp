/*
 * Checks that a capture device has one holder at a time, both within a process and between
 * processes. The lock is a file named after the device under XDG_RUNTIME_DIR, which the fixture
 * points at a temporary folder. CDeviceLock takes the lock, while OpenDeviceMutex only reports on
 * a holder, played here by a forked child that locks the same file with flock.
 */
#include "components/capture/device_lock.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testing/scoped_env.h"
#include "testing/test_support.h"

namespace {

class DeviceLockTest : public ::testing::Test {
 protected:
  // Must stay declared before m_env, which is initialised from it.
  std::string m_runtime = corvala::testing::MakeTempDir("runtime").string();
  corvala::testing::CScopedEnv m_env{"XDG_RUNTIME_DIR", m_runtime};
};

TEST_F(DeviceLockTest, PathNamesTheDevice) {
  EXPECT_EQ(DeviceLockPath("pci-0000:00:14.0-usb-0:1:1.0"), m_runtime + "/Brannock/pci-0000:00:14.0-usb-0:1:1.0.lock");
  // A slash in the id becomes "_", so the id stays a single file name and does not name a
  // subfolder.
  EXPECT_EQ(DeviceLockPath("a/b"), m_runtime + "/Brannock/a_b.lock");
}

TEST_F(DeviceLockTest, SecondHolderIsRefusedUntilTheFirstLetsGo) {
  std::unique_ptr<CDeviceLock> first, second;
  ASSERT_EQ(CDeviceLock::Acquire("cam0", &first), S_OK);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(CDeviceLock::Acquire("cam0", &second), HRESULT_FROM_WIN32(ERROR_DEVICE_BUSY));
  EXPECT_EQ(second, nullptr);
  std::unique_ptr<CDeviceLock> other;
  EXPECT_EQ(CDeviceLock::Acquire("cam1", &other), S_OK);
  // Destroying the holder is what frees the device; the next Acquire then succeeds.
  first.reset();
  EXPECT_EQ(CDeviceLock::Acquire("cam0", &second), S_OK);
  EXPECT_EQ(CDeviceLock::Acquire("", &second), E_INVALIDARG);
  EXPECT_EQ(CDeviceLock::Acquire("cam0", nullptr), E_INVALIDARG);
}

TEST_F(DeviceLockTest, OpenDeviceMutexSeesAHolderInAnotherProcess) {
  std::unique_ptr<CDeviceMutex> handle;
  EXPECT_EQ(OpenDeviceMutex("cam0", &handle), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(OpenDeviceMutex("", &handle), E_INVALIDARG);
  EXPECT_EQ(OpenDeviceMutex("cam0", nullptr), E_INVALIDARG);

  // The pipes set the order: over "ready" the child tells that it has the lock, and over "done"
  // the parent lets it go. The parent therefore looks only while the lock is held.
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  // The child only makes system calls: the path is made before the fork.
  const std::string path = DeviceLockPath("cam0");
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // LOCK_NB makes a taken lock answer 'n' at once instead of hanging the test.
    char byte = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
    (void)!write(ready[1], &byte, 1);
    (void)!read(done[0], &byte, 1);
    // Leaves without running the exit handlers and gtest code inherited from the parent.
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'y');
  EXPECT_EQ(OpenDeviceMutex("cam0", &handle), S_OK);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(handle->deviceId, "cam0");
  EXPECT_EQ(OpenDeviceMutex("cam0", &handle), HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS));
  handle.reset();
  (void)!write(done[1], "x", 1);
  int status = 0;
  // The child's lock ends when its exit closes the descriptor. Without this wait the next check
  // could still find the device held.
  waitpid(child, &status, 0);
  EXPECT_EQ(OpenDeviceMutex("cam0", &handle), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(handle, nullptr);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
}

}  // namespace
