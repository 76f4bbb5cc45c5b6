/*
 * Turns a country, an input type and a channel number into a carrier frequency, and drives a V4L2
 * tuner with it. The plans are constant tables of evenly spaced channel runs; `PlanOf` picks one,
 * and both the frequency lookup and the range query walk it. The tuner object keeps channel, input
 * type and country as plain members without a lock, and they change only once a call has passed
 * its checks. Changing the input type or the country does not retune: the new plan counts from the
 * next SetChannel on.
 */
#include "components/capture/v4l2_tuner.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "components/capture/av_capture_control.h"
#include "components/capture/v4l2_ioctl.h"

namespace {

// Owns the descriptor it is given and closes it once; copying is deleted because a second owner
// would close the same number again.
class CV4l2Node final : public IV4l2Device {
 public:
  explicit CV4l2Node(int fd) : m_fd(fd) {}
  ~CV4l2Node() override { ::close(m_fd); }
  CV4l2Node(const CV4l2Node&) = delete;
  CV4l2Node& operator=(const CV4l2Node&) = delete;
  int Ioctl(unsigned long request, void* argument) override { return V4l2Ioctl(m_fd, request, argument); }

 private:
  int m_fd;
};

// The countries of the list, their standard (an index of
// AvVideoStandards()) and their plans.
constexpr const char* kCountries[] = {"United States", "Germany", "China", "France"};
// Parallel to `kCountries`: entry i belongs to country i. A new country needs an entry in both
// arrays and a case in `PlanOf`.
constexpr int kStandardOfCountry[] = {0, 1, 2, 3};

// A run of channels `first`..`last` whose carriers start at `baseKHz` and
// lie `stepKHz` apart.
struct ChannelRun {
  int first;
  int last;
  std::uint32_t baseKHz;
  std::uint32_t stepKHz;
};

// North America: broadcast channels 2-69; cable 1-125 (EIA).
constexpr ChannelRun kUsAntenna[] = {
    {2, 4, 55250, 6000}, {5, 6, 77250, 6000}, {7, 13, 175250, 6000}, {14, 69, 471250, 6000}};
constexpr ChannelRun kUsCable[] = {{1, 1, 73250, 6000},    {2, 4, 55250, 6000},    {5, 6, 77250, 6000},
                                   {7, 13, 175250, 6000},  {14, 22, 121250, 6000}, {23, 94, 217250, 6000},
                                   {95, 99, 91250, 6000},  {100, 125, 649250, 6000}};
// Western Europe (B/G): E2-E4, E5-E12 and E21-E69, on cable as on air.
constexpr ChannelRun kEurope[] = {{2, 4, 48250, 7000}, {5, 12, 175250, 7000}, {21, 69, 471250, 8000}};
// China (D/K): DS1-DS68.
constexpr ChannelRun kChina[] = {{1, 3, 49750, 8000},   {4, 5, 77250, 8000},    {6, 12, 168250, 8000},
                                 {13, 24, 471250, 8000}, {25, 68, 607250, 8000}};
// France (L): UHF 21-69.
constexpr ChannelRun kFrance[] = {{21, 69, 471250, 8000}};

// A view of one of the constant tables above, which live as long as the program, so nothing is
// freed.
struct ChannelPlan {
  const ChannelRun* runs;
  std::size_t count;
};

// `antenna` matters only for country 0; the other plans are the same on cable. An unknown country
// gets an empty plan, so the loops over it do nothing.
ChannelPlan PlanOf(int country, bool antenna) {
  switch (country) {
    case 0: return antenna ? ChannelPlan{kUsAntenna, std::size(kUsAntenna)} : ChannelPlan{kUsCable, std::size(kUsCable)};
    case 1: return ChannelPlan{kEurope, std::size(kEurope)};
    case 2: return ChannelPlan{kChina, std::size(kChina)};
    case 3: return ChannelPlan{kFrance, std::size(kFrance)};
    default: return ChannelPlan{nullptr, 0};
  }
}

}  // namespace

std::shared_ptr<IV4l2Device> OpenV4l2Device(const std::string& node) {
  // O_CLOEXEC keeps the descriptor from leaking into programs this process executes.
  const int fd = ::open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return std::make_shared<CV4l2Node>(fd);
}

// Finds the run that holds the channel and counts steps from its first. Numbers between runs
// belong to no channel: 13 in the European plan lies after 5-12 and before 21-69, so it gives 0.
std::uint32_t TvChannelFrequencyKHz(int country, bool antenna, int channel) {
  const ChannelPlan plan = PlanOf(country, antenna);
  for (std::size_t i = 0; i < plan.count; ++i) {
    const ChannelRun& run = plan.runs[i];
    if (channel >= run.first && channel <= run.last) {
      // US antenna channel 20 lies in the run 14-69: 471250 + 6000 * 6 = 507250 kHz.
      return run.baseKHz + run.stepKHz * static_cast<std::uint32_t>(channel - run.first);
    }
  }
  return 0;
}

// Takes the extremes over the runs, so the range may contain gaps that the frequency lookup
// answers with 0. An empty plan gives 0 and 0, and either pointer may be null.
void TvChannelPlanRange(int country, bool antenna, int* lowest, int* highest) {
  const ChannelPlan plan = PlanOf(country, antenna);
  int low = 0, high = 0;
  for (std::size_t i = 0; i < plan.count; ++i) {
    if (i == 0 || plan.runs[i].first < low) low = plan.runs[i].first;
    if (i == 0 || plan.runs[i].last > high) high = plan.runs[i].last;
  }
  if (lowest != nullptr) *lowest = low;
  if (highest != nullptr) *highest = high;
}

CV4l2Tuner::CV4l2Tuner(std::shared_ptr<IV4l2Device> device, std::uint32_t tunerIndex)
    : m_device(std::move(device)), m_tuner(tunerIndex) {}

HRESULT CV4l2Tuner::GetChannel(int* channel) {
  if (channel == nullptr) return E_POINTER;
  *channel = m_channel;
  return S_OK;
}

// The channel is checked against the plan before the card is touched. `m_channel` changes only
// after the card took the frequency, so a failed tune leaves the former channel in place.
HRESULT CV4l2Tuner::SetChannel(int channel) {
  const std::uint32_t kHz = TvChannelFrequencyKHz(m_country, m_inputType == 1, channel);
  if (kHz == 0) return E_INVALIDARG;
  if (!m_device) return E_FAIL;
  v4l2_tuner tuner{};
  tuner.index = m_tuner;
  // Asked before the tune because the tuner's capability decides the unit of the frequency sent
  // below.
  if (m_device->Ioctl(VIDIOC_G_TUNER, &tuner) != 0) return E_FAIL;
  // The frequency in units of 62.5 Hz on a tuner that counts finely, else
  // of 62.5 kHz.
  const bool fine = (tuner.capability & V4L2_TUNER_CAP_LOW) != 0;
  v4l2_frequency frequency{};
  frequency.tuner = m_tuner;
  frequency.type = V4L2_TUNER_ANALOG_TV;
  // For 471250 kHz the fine unit gives 471250 * 16 = 7540000 and the coarse one 7540. Multiplying
  // before dividing keeps the fraction until the end, and the highest carrier here, 951250 kHz,
  // still fits 32 bits.
  frequency.frequency = fine ? kHz * 16 : kHz * 16 / 1000;
  if (m_device->Ioctl(VIDIOC_S_FREQUENCY, &frequency) != 0) return E_FAIL;
  m_channel = channel;
  // Runs even when no signal follows, since the card has already moved to the channel. Both the
  // shared pointer and the function in it may be empty.
  if (onTuned && *onTuned) (*onTuned)(channel);
  // The signal after the tune: a carrier is received or not.
  tuner = v4l2_tuner{};
  tuner.index = m_tuner;
  // The tune has already succeeded here, so a failed query counts as no signal and not as an
  // error.
  if (m_device->Ioctl(VIDIOC_G_TUNER, &tuner) != 0) return S_FALSE;
  return tuner.signal > 0 ? S_OK : S_FALSE;
}

HRESULT CV4l2Tuner::GetInputType(int* type) {
  if (type == nullptr) return E_POINTER;
  *type = m_inputType;
  return S_OK;
}

// 1 selects the antenna plan and 0 the cable plan.
HRESULT CV4l2Tuner::SetInputType(int type) {
  if (type != 0 && type != 1) return E_INVALIDARG;
  m_inputType = type;
  return S_OK;
}

// Unlike the plan query it calls, this needs both pointers, since `highest` is raised afterwards.
// Germany's plan, 2 to 69, is answered as 2 and 70.
HRESULT CV4l2Tuner::GetChannelRange(int* lowest, int* highest) {
  if (lowest == nullptr || highest == nullptr) return E_POINTER;
  TvChannelPlanRange(m_country, m_inputType == 1, lowest, highest);
  // The scan goes up to, not including, the highest: one past the plan.
  ++*highest;
  return S_OK;
}

HRESULT CV4l2Tuner::GetStandardList(std::vector<std::string>* standards) {
  if (standards == nullptr) return E_POINTER;
  standards->clear();
  for (const AvVideoStandard& standard : AvVideoStandards()) standards->push_back(standard.name);
  return S_OK;
}

// The card's own answer comes first; without a device, on a refused query or with no matching
// entry, the country's standard is given.
HRESULT CV4l2Tuner::GetStandard(int* index) {
  if (index == nullptr) return E_POINTER;
  v4l2_std_id id = 0;
  if (m_device && m_device->Ioctl(VIDIOC_G_STD, &id) == 0) {
    const auto standards = AvVideoStandards();
    for (std::size_t i = 0; i < standards.size(); ++i) {
      // Standard ids are bit sets, so any shared bit is a match and the first such entry in the
      // list wins.
      if ((standards[i].v4l2Id & id) != 0) {
        *index = static_cast<int>(i);
        return S_OK;
      }
    }
  }
  *index = kStandardOfCountry[m_country];
  return S_OK;
}

HRESULT CV4l2Tuner::GetCountryList(std::vector<std::string>* countries) {
  if (countries == nullptr) return E_POINTER;
  countries->assign(std::begin(kCountries), std::end(kCountries));
  return S_OK;
}

HRESULT CV4l2Tuner::GetCountry(int* index) {
  if (index == nullptr) return E_POINTER;
  *index = m_country;
  return S_OK;
}

HRESULT CV4l2Tuner::SetCountry(int index) {
  // This check keeps `m_country` a valid index, which GetStandard relies on when it reads
  // `kStandardOfCountry` unchecked.
  if (index < 0 || index >= static_cast<int>(std::size(kCountries))) return E_INVALIDARG;
  // The country's standard goes to the card; a card that refuses it keeps
  // the country it had.
  v4l2_std_id id = AvVideoStandards()[static_cast<std::size_t>(kStandardOfCountry[index])].v4l2Id;
  if (!m_device || m_device->Ioctl(VIDIOC_S_STD, &id) != 0) return E_FAIL;
  m_country = index;
  return S_OK;
}
