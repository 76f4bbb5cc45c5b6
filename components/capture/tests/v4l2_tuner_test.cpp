// The V4L2 card's tuner on a stand-in of the driver's calls: the channel
// plans as carrier frequencies, the frequency handed to VIDIOC_S_FREQUENCY
// in the tuner's units, the signal that VIDIOC_G_TUNER reports after the
// tune, refusals, and the country's standard through VIDIOC_S_STD.
#include "components/capture/v4l2_tuner.h"

#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <cerrno>
#include <functional>
#include <set>
#include <vector>

namespace {

// A card's tuner: it keeps the last frequency set and reports a signal on
// the frequencies listed; it can refuse frequencies and standards.
class CFakeTunerCard : public IV4l2Device {
 public:
  int Ioctl(unsigned long request, void* argument) override {
    switch (request) {
      case VIDIOC_G_TUNER: {
        auto* tuner = static_cast<v4l2_tuner*>(argument);
        if (tuner->index != 0) return Fail(EINVAL);
        tuner->type = V4L2_TUNER_ANALOG_TV;
        tuner->capability = fine ? V4L2_TUNER_CAP_LOW : 0;
        tuner->signal = withSignal.count(frequency) != 0 ? 0xFFFF : 0;
        return 0;
      }
      case VIDIOC_S_FREQUENCY: {
        const auto* set = static_cast<const v4l2_frequency*>(argument);
        if (refuseFrequencies || set->tuner != 0 || set->type != V4L2_TUNER_ANALOG_TV) return Fail(EINVAL);
        frequency = set->frequency;
        frequencies.push_back(set->frequency);
        return 0;
      }
      case VIDIOC_S_STD:
        if (refuseStandards) return Fail(EINVAL);
        standard = *static_cast<const v4l2_std_id*>(argument);
        return 0;
      case VIDIOC_G_STD:
        *static_cast<v4l2_std_id*>(argument) = standard;
        return 0;
      default:
        return Fail(ENOTTY);
    }
  }
  static int Fail(int error) {
    errno = error;
    return -1;
  }

  bool fine = false;
  bool refuseFrequencies = false;
  bool refuseStandards = false;
  std::uint32_t frequency = 0;
  std::vector<std::uint32_t> frequencies;
  std::set<std::uint32_t> withSignal;
  v4l2_std_id standard = V4L2_STD_NTSC_M;
};

TEST(V4l2Tuner, ChannelPlansGiveTheCarriers) {
  const struct {
    int country;
    bool antenna;
    int channel;
    std::uint32_t kHz;
  } cases[] = {
      {0, true, 2, 55250},    {0, true, 6, 83250},    {0, true, 7, 175250},   {0, true, 14, 471250},
      {0, true, 69, 801250},  {0, true, 1, 0},        {0, true, 70, 0},       {0, false, 1, 73250},
      {0, false, 14, 121250}, {0, false, 23, 217250}, {0, false, 95, 91250},  {0, false, 125, 799250},
      {1, true, 2, 48250},    {1, true, 5, 175250},   {1, true, 12, 224250},  {1, true, 13, 0},
      {1, false, 21, 471250}, {1, true, 69, 855250},  {2, true, 1, 49750},    {2, true, 6, 168250},
      {2, true, 25, 607250},  {3, true, 20, 0},       {3, true, 21, 471250},  {4, true, 21, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.country) + (c.antenna ? " antenna " : " cable ") + std::to_string(c.channel));
    EXPECT_EQ(TvChannelFrequencyKHz(c.country, c.antenna, c.channel), c.kHz);
  }
  int low = 0, high = 0;
  TvChannelPlanRange(0, false, &low, &high);
  EXPECT_EQ(low, 1);
  EXPECT_EQ(high, 125);
  TvChannelPlanRange(3, true, &low, &high);
  EXPECT_EQ(low, 21);
  EXPECT_EQ(high, 69);
}

TEST(V4l2Tuner, TuningSetsTheFrequencyAndReportsTheSignal) {
  for (const bool fine : {false, true}) {
    SCOPED_TRACE(fine ? "62.5 Hz units" : "62.5 kHz units");
    auto card = std::make_shared<CFakeTunerCard>();
    card->fine = fine;
    const auto units = [&](std::uint32_t kHz) { return fine ? kHz * 16 : kHz * 16 / 1000; };
    card->withSignal = {units(175250)};
    CV4l2Tuner tuner(card, 0);
    // The owner's VBI graph hears of every tune the card took.
    std::vector<int> tuned;
    tuner.onTuned = std::make_shared<std::function<void(int)>>([&](int c) { tuned.push_back(c); });
    ASSERT_EQ(tuner.SetInputType(1), S_OK);  // antenna, United States
    int low = 0, high = 0;
    ASSERT_EQ(tuner.GetChannelRange(&low, &high), S_OK);
    EXPECT_EQ(low, 2);
    EXPECT_EQ(high, 70);  // the scan stops before it
    // A station on channel 7, none on 8, none outside the plan.
    EXPECT_EQ(tuner.SetChannel(7), S_OK);
    EXPECT_EQ(card->frequency, units(175250));
    EXPECT_EQ(tuner.SetChannel(8), S_FALSE);
    EXPECT_EQ(card->frequency, units(181250));
    int channel = 0;
    ASSERT_EQ(tuner.GetChannel(&channel), S_OK);
    EXPECT_EQ(channel, 8);
    const std::size_t calls = card->frequencies.size();
    EXPECT_EQ(tuner.SetChannel(1), E_INVALIDARG);
    EXPECT_EQ(tuner.SetChannel(70), E_INVALIDARG);
    EXPECT_EQ(card->frequencies.size(), calls);
    // A driver that refuses the frequency keeps the channel.
    card->refuseFrequencies = true;
    EXPECT_EQ(tuner.SetChannel(7), E_FAIL);
    ASSERT_EQ(tuner.GetChannel(&channel), S_OK);
    EXPECT_EQ(channel, 8);
    EXPECT_EQ(tuned, (std::vector<int>{7, 8}));
  }
  // A tuner index the card does not have.
  CV4l2Tuner missing(std::make_shared<CFakeTunerCard>(), 3);
  EXPECT_EQ(missing.SetChannel(7), E_FAIL);
  // Cable channel 1 exists only on cable.
  auto card = std::make_shared<CFakeTunerCard>();
  CV4l2Tuner cable(card, 0);
  EXPECT_EQ(cable.SetChannel(1), S_FALSE);
  EXPECT_EQ(card->frequency, 73250u * 16 / 1000);
}

TEST(V4l2Tuner, TheCountrySetsItsStandardOnTheCard) {
  auto card = std::make_shared<CFakeTunerCard>();
  CV4l2Tuner tuner(card, 0);
  std::vector<std::string> countries;
  ASSERT_EQ(tuner.GetCountryList(&countries), S_OK);
  EXPECT_EQ(countries, (std::vector<std::string>{"United States", "Germany", "China", "France"}));
  const struct {
    int country;
    v4l2_std_id standard;
    int index;
  } cases[] = {{1, V4L2_STD_PAL_B, 1}, {2, V4L2_STD_PAL_D, 2}, {3, V4L2_STD_SECAM_L, 3}, {0, V4L2_STD_NTSC_M, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.country);
    ASSERT_EQ(tuner.SetCountry(c.country), S_OK);
    EXPECT_EQ(card->standard, c.standard);
    int index = -1;
    ASSERT_EQ(tuner.GetStandard(&index), S_OK);
    EXPECT_EQ(index, c.index);
  }
  // Europe's plan after Germany: channel 21 at 471.25 MHz.
  ASSERT_EQ(tuner.SetCountry(1), S_OK);
  ASSERT_EQ(tuner.SetInputType(1), S_OK);
  EXPECT_EQ(tuner.SetChannel(21), S_FALSE);
  EXPECT_EQ(card->frequency, 471250u * 16 / 1000);
  // A card that refuses the standard keeps the country; out of the list.
  card->refuseStandards = true;
  EXPECT_EQ(tuner.SetCountry(3), E_FAIL);
  int country = -1;
  ASSERT_EQ(tuner.GetCountry(&country), S_OK);
  EXPECT_EQ(country, 1);
  EXPECT_EQ(tuner.SetCountry(4), E_INVALIDARG);
  EXPECT_EQ(tuner.SetInputType(2), E_INVALIDARG);
}

}  // namespace
