#include "platform/ui/system/system_state.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "testing/ui/gui_test_environment.h"

namespace {

// No test may reach the real desktop's session bus: point it at nothing.
class SystemStateTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/corvala-bus", 1); }
};

TEST_F(SystemStateTest, TrueColourRequestsPassOnTheOffscreenDisplay) {
  const int depth = GetDisplayBitsPerPixel();
  ASSERT_GE(depth, 24);
  EXPECT_EQ(ChangeDisplayBitsPerPixel(24), DISP_CHANGE_SUCCESSFUL);
  EXPECT_EQ(ChangeDisplayBitsPerPixel(depth), DISP_CHANGE_SUCCESSFUL);
  // A deeper mode than the server gives cannot be had.
  EXPECT_EQ(ChangeDisplayBitsPerPixel(depth + 16), DISP_CHANGE_BADMODE);
  EXPECT_EQ(GetDisplayBitsPerPixel(), depth);
}

TEST_F(SystemStateTest, ScreenSaverSwitchReadsBackWhatWasSet) {
  BOOL saved = -1;
  ASSERT_TRUE(SystemParametersInfo(SPI_GETSCREENSAVEACTIVE, 0, &saved, 0));
  EXPECT_EQ(saved, TRUE);
  ASSERT_TRUE(SystemParametersInfo(SPI_SETSCREENSAVEACTIVE, FALSE, nullptr, 0));
  BOOL now = -1;
  SystemParametersInfo(SPI_GETSCREENSAVEACTIVE, 0, &now, 0);
  EXPECT_EQ(now, FALSE);
  ASSERT_TRUE(SystemParametersInfo(SPI_SETSCREENSAVEACTIVE, saved, nullptr, 0));
  SystemParametersInfo(SPI_GETSCREENSAVEACTIVE, 0, &now, 0);
  EXPECT_EQ(now, TRUE);
  EXPECT_FALSE(SystemParametersInfo(SPI_GETSCREENSAVEACTIVE, 0, nullptr, 0));
  EXPECT_FALSE(SystemParametersInfo(0x9999, 0, &now, 0));
}

TEST_F(SystemStateTest, ExecutionStateAnswersThePreviousContinuousState) {
  EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED), ES_CONTINUOUS);
  // A one-off reset leaves the continuous request as it is.
  EXPECT_EQ(SetThreadExecutionState(ES_SYSTEM_REQUIRED), ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED);
  EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS), ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED);
  // Without a session bus nothing holds the system awake.
  EXPECT_FALSE(IsSleepInhibited());
}

}  // namespace
