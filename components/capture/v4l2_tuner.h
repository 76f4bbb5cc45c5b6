#pragma once
// CV4l2Tuner: the tuner of a V4L2 capture card behind `IAvTuner`. Channels
// are numbered as the country's channel plan numbers them (cable or
// antenna); a channel is tuned with VIDIOC_S_FREQUENCY on the card's tuner
// and answers S_OK when VIDIOC_G_TUNER then reports a signal, S_FALSE when
// it does not. The country chooses the plan and the video standard
// (VIDIOC_S_STD). The card is reached through `IV4l2Device`, so that tests
// stand in for the driver.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "components/capture/av_control.h"

// The V4L2 calls the tuner makes: ioctl on the card's node.
class IV4l2Device {
 public:
  virtual ~IV4l2Device() = default;
  // 0, or -1 with errno set, as ioctl answers.
  virtual int Ioctl(unsigned long request, void* argument) = 0;
};

// The card's node opened for the tuner (closed with the last reference);
// null when it cannot be opened.
std::shared_ptr<IV4l2Device> OpenV4l2Device(const std::string& node);

// The picture carrier of `channel` in kHz under a country's plan (the
// countries of CV4l2Tuner's list, 0..3) for cable (`antenna` false) or
// antenna; 0 for a channel the plan does not have.
std::uint32_t TvChannelFrequencyKHz(int country, bool antenna, int channel);
// The lowest and highest channel of the plan.
void TvChannelPlanRange(int country, bool antenna, int* lowest, int* highest);

class CV4l2Tuner : public IAvTuner {
 public:
  // `tunerIndex`: the index of the card's tuner (the tuner input's
  // v4l2_input.tuner).
  CV4l2Tuner(std::shared_ptr<IV4l2Device> device, std::uint32_t tunerIndex);

  HRESULT GetChannel(int* channel) override;
  // E_INVALIDARG outside the plan, E_FAIL when the card refuses.
  HRESULT SetChannel(int channel) override;
  HRESULT GetInputType(int* type) override;
  HRESULT SetInputType(int type) override;
  HRESULT GetChannelRange(int* lowest, int* highest) override;
  HRESULT GetStandardList(std::vector<std::string>* standards) override;
  HRESULT GetStandard(int* index) override;
  HRESULT GetCountryList(std::vector<std::string>* countries) override;
  HRESULT GetCountry(int* index) override;
  HRESULT SetCountry(int index) override;

  // Called with the channel after each tune the card took (the owner's
  // VBI graph follows it); emptied by the owner before it goes.
  std::shared_ptr<std::function<void(int)>> onTuned;

 private:
  std::shared_ptr<IV4l2Device> m_device;
  std::uint32_t m_tuner;
  int m_channel = 0;
  int m_inputType = 0;
  int m_country = 0;
};
