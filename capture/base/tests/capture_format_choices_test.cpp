/*
 * Checks how the shipped profiles become the entries of a quality list, and how a choice in that
 * list is carried back into the settings. The builders take the loaded profiles plus a device type
 * or TV system and return entries of text and profile pointer. SelectCaptureQuality then uses
 * ProfileCombIndex as a position in such a list and updates the profile fields.
 */
#include "capture/base/capture_format_choices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/base/capture_profiles.h"
#include "capture/base/capture_settings.h"
#include "testing/build_paths.h"

namespace {

std::vector<std::string> Texts(const std::vector<CaptureQualityEntry>& entries) {
  std::vector<std::string> texts;
  for (const auto& entry : entries) texts.push_back(entry.text);
  return texts;
}

class CaptureFormatChoicesTest : public ::testing::Test {
 protected:
  // The second folder does not exist, so a broken shipped set cannot be hidden by the fallback. A
  // failed ASSERT here keeps the test body from running.
  void SetUp() override { ASSERT_EQ(m_profiles.Load(CORVALA_PROFILES_DIR, "/nonexistent"), 1); }
  CCaptureProfiles m_profiles;
};

TEST_F(CaptureFormatChoicesTest, AviEntriesByDeviceType) {
  CCaptureSettings camera(kCaptureDeviceWebCamera, 0);
  auto entries = BuildCaptureFormatEntries(m_profiles, kProfileKindAvi, camera);
  EXPECT_EQ(Texts(entries), (std::vector<std::string>{"160X120", "176X144", "320X240", "352X288", "640X480",
                                                      "AVI 320X240", "AVI 160X120", "DV-AVI NTSC"}));
  // The five camera sizes are different texts for one profile, the plain AVI one at index 0. The
  // device type decides the head of the list; the last three entries are the same for all three
  // types tested.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(entries[static_cast<std::size_t>(i)].profile, m_profiles.GetAt(0));

  CCaptureSettings dv(kCaptureDeviceDV, 0);
  EXPECT_EQ(Texts(BuildCaptureFormatEntries(m_profiles, kProfileKindAvi, dv)),
            (std::vector<std::string>{"DV-AVI", "AVI 320X240", "AVI 160X120", "DV-AVI NTSC"}));
  CCaptureSettings tuner(kCaptureDeviceTuner, 0);
  EXPECT_EQ(Texts(BuildCaptureFormatEntries(m_profiles, kProfileKindAvi, tuner)),
            (std::vector<std::string>{"AVI", "AVI 320X240", "AVI 160X120", "DV-AVI NTSC"}));
  dv.MpegDevice = 1;
  auto mpeg = Texts(BuildCaptureFormatEntries(m_profiles, kProfileKindMpeg, dv));
  // Ten entries from the twelve MPEG profiles of the set, here with full profile names instead of
  // bare sizes.
  EXPECT_EQ(mpeg.size(), 10u);
  EXPECT_EQ(mpeg.front(), "DVD NTSC 160X120");
}

TEST_F(CaptureFormatChoicesTest, MpegEntriesForBothTvSystems) {
  const std::vector<std::string> sizes{"160X120", "176X144", "320X240", "352X288", "640X480"};
  EXPECT_EQ(Texts(BuildCaptureMpegEntries(m_profiles, 1, 0, false)), sizes);
  EXPECT_EQ(Texts(BuildCaptureMpegEntries(m_profiles, 0, 0, false)), sizes);
  EXPECT_TRUE(BuildCaptureMpegEntries(m_profiles, 1, 1, false).empty());
  EXPECT_TRUE(BuildCaptureMpegEntries(m_profiles, 1, 2, false).empty());
  auto pal = BuildCaptureMpegEntries(m_profiles, 1, 0, false);
  // Both TV systems show the same texts, so only the profile pointer tells them apart: 16 is "DVD
  // PAL 640X480".
  EXPECT_EQ(pal.back().profile, m_profiles.GetAt(16));
}

TEST_F(CaptureFormatChoicesTest, SelectionBringsTheIndexIntoTheList) {
  CCaptureSettings settings(kCaptureDeviceWebCamera, 0);
  auto pal = BuildCaptureMpegEntries(m_profiles, 1, 0, false);
  ASSERT_TRUE(SelectCaptureQuality(settings, m_profiles, pal, true));
  // Position 4 is the fifth and last PAL entry, which leads to profile 16.
  EXPECT_EQ(settings.ProfileCombIndex, 4);
  EXPECT_EQ(settings.ProfileId, 16);
  EXPECT_EQ(settings.CurrentProfile, m_profiles.GetAt(16));
  EXPECT_EQ(settings.AudioFormat, 0);

  // 9 lies beyond the four DV entries, so the selection goes back to position 0.
  settings.ProfileCombIndex = 9;
  auto avi = BuildCaptureFormatEntries(m_profiles, kProfileKindAvi, CCaptureSettings(kCaptureDeviceDV, 0));
  ASSERT_TRUE(SelectCaptureQuality(settings, m_profiles, avi, false));
  EXPECT_EQ(settings.ProfileCombIndex, 0);
  EXPECT_EQ(settings.ProfileId, 1);  // DV-AVI

  settings.ProfileCombIndex = 3;
  EXPECT_FALSE(SelectCaptureQuality(settings, m_profiles, {}, true));
  // An empty list answers false and leaves the index alone.
  EXPECT_EQ(settings.ProfileCombIndex, 3);
}

}  // namespace
