/*
 * Checks the capture control wrapper and the device list against fakes instead of real devices.
 * The fixture installs a factory that hands out recording controls; each writes calls such as Open
 * and Close, and its own destruction, into one log, so the tests can compare the order. The
 * fixture's result members are copied into a control when it is made, so they must be set before
 * Create. The log belongs to the fixture and outlives the wrappers, which are locals of the tests.
 */
#include "capture/base/av_control_wrapper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/com/unknown.h"

namespace {

// Equality rests on the device string alone, so two separate objects can stand for one device; the
// class id plays no part in it.
class CFakeMoniker : public IAvMoniker {
 public:
  CFakeMoniker(std::string device, CLSID clsid = CLSID_NULL) : m_device(std::move(device)), m_clsid(clsid) {}
  CLSID GetClassId() const override { return m_clsid; }
  bool IsEqual(const IAvMoniker& other) const override {
    auto* fake = dynamic_cast<const CFakeMoniker*>(&other);
    return fake && fake->m_device == m_device;
  }

 private:
  std::string m_device;
  CLSID m_clsid;
};

class CFakeSink : public IAvControlEvents {
 public:
  void OnEvent(UINT, int, std::span<const std::uint8_t>) override {}
};

// Records every call in one shared log.
class CRecordingControl : public IAvControl {
 public:
  explicit CRecordingControl(std::vector<std::string>* log) : m_log(log) {}
  ~CRecordingControl() override { m_log->push_back("released"); }
  HRESULT Open(const std::shared_ptr<IAvMoniker>& video, const std::shared_ptr<IAvMoniker>& audio, HWND, HWND, int,
               const std::string& path) override {
    m_log->push_back(std::string("Open ") + (video ? "v" : "-") + (audio ? "a" : "-") + " " + path);
    return openResult;
  }
  HRESULT Close() override {
    m_log->push_back("Close");
    return S_OK;
  }
  HRESULT GetValue(int, int*) override { return E_NOTIMPL; }
  HRESULT SetValue(int id, int value) override {
    m_log->push_back("Set " + std::to_string(id) + "=" + std::to_string(value));
    return S_OK;
  }
  HRESULT SetValueData(int, const void*, std::size_t) override { return E_NOTIMPL; }
  HRESULT StartPreview() override { return S_OK; }
  HRESULT GetVideoInputType(int, int*) override { return E_NOTIMPL; }
  HRESULT GetAudioInputName(int, std::string*) override { return E_NOTIMPL; }
  HRESULT SetVideoPosition(int, int, int, int) override { return S_OK; }
  HRESULT GetAudioInputType(int, int*) override { return E_NOTIMPL; }
  std::shared_ptr<IAvTuner> QueryTuner() override { return nullptr; }
  std::shared_ptr<IAvTransport> QueryTransport() override {
    return withTransport ? std::make_shared<IAvTransport>() : nullptr;
  }
  HRESULT Advise(const std::shared_ptr<IAvControlEvents>&, DWORD* cookie) override {
    m_log->push_back("Advise");
    *cookie = 77;
    // The cookie is written even when this result is a failure, which lets a test see whether the
    // wrapper ignores it then.
    return adviseResult;
  }
  HRESULT Unadvise(DWORD cookie) override {
    m_log->push_back("Unadvise " + std::to_string(cookie));
    return S_OK;
  }

  HRESULT openResult = S_OK;
  HRESULT adviseResult = S_OK;
  bool withTransport = true;

 private:
  std::vector<std::string>* m_log;
};

class AvControlTest : public ::testing::Test {
 protected:
  AvControlTest() {
    SetAvControlFactory([this](std::shared_ptr<IAvControl>* out) {
      ++m_made;
      if (FAILED(m_factoryResult)) return m_factoryResult;
      auto control = std::make_shared<CRecordingControl>(&m_log);
      control->openResult = m_openResult;
      control->adviseResult = m_adviseResult;
      *out = control;
      return S_OK;
    });
  }
  // The factory captures this, so it must be gone before the fixture is.
  ~AvControlTest() override { SetAvControlFactory(nullptr); }

  std::vector<std::string> m_log;
  int m_made = 0;
  HRESULT m_factoryResult = S_OK;
  HRESULT m_openResult = S_OK;
  HRESULT m_adviseResult = S_OK;
};

TEST_F(AvControlTest, CreateOpensAndSetsTheDeviceProperties) {
  auto video = std::make_shared<CFakeMoniker>("cam");
  CAVControl wrapper(0);
  // With neither a video nor an audio device the call is refused before the factory is asked.
  EXPECT_EQ(wrapper.Create(nullptr, 0, nullptr, 0, nullptr, nullptr, "software\\k\\p"), E_INVALIDARG);
  EXPECT_EQ(m_made, 0);
  ASSERT_EQ(wrapper.Create(video, 2, nullptr, 3, nullptr, nullptr, "software\\k\\p"), S_OK);
  // Properties 302 and 303 carry the two input numbers and must be set before Open, 341 only after
  // it; "v-" says that a video moniker and no audio one was passed.
  EXPECT_EQ(m_log, (std::vector<std::string>{"Set 302=2", "Set 303=3", "Open v- software\\k\\p", "Set 341=1"}));
  EXPECT_EQ(wrapper.GetMoniker(), video);
  EXPECT_NE(wrapper.GetTransport(), nullptr);
  EXPECT_EQ(wrapper.GetTuner(), nullptr);
  // Create on an open wrapper succeeds without making a second control.
  EXPECT_EQ(wrapper.Create(video, 2, nullptr, 3, nullptr, nullptr, ""), S_OK);
  EXPECT_EQ(m_made, 1);

  m_log.clear();
  ASSERT_EQ(wrapper.Advise(std::make_shared<CFakeSink>()), S_OK);
  EXPECT_EQ(wrapper.Advise(nullptr), E_INVALIDARG);
  EXPECT_EQ(wrapper.Close(), S_OK);
  // Events are disconnected before the control closes, and the last reference goes after that. The
  // refused null sink left no trace in the log, and the first registration kept its cookie.
  EXPECT_EQ(m_log, (std::vector<std::string>{"Advise", "Unadvise 77", "Close", "released"}));
  EXPECT_EQ(wrapper.GetControl(), nullptr);
  EXPECT_EQ(wrapper.GetMoniker(), nullptr);
  m_log.clear();
  EXPECT_EQ(wrapper.Close(), S_OK);
  EXPECT_TRUE(m_log.empty());
}

TEST_F(AvControlTest, FailuresReachTheCaller) {
  auto audio = std::make_shared<CFakeMoniker>("mic");
  m_factoryResult = REGDB_E_CLASSNOTREG;
  CAVControl wrapper(0);
  EXPECT_EQ(wrapper.Create(nullptr, 0, audio, 0, nullptr, nullptr, ""), REGDB_E_CLASSNOTREG);
  m_factoryResult = S_OK;
  m_openResult = static_cast<HRESULT>(0x80070015u);
  // The failure code of Open comes back unchanged, the control is released, and the same wrapper
  // can be used for the next Create.
  EXPECT_EQ(wrapper.Create(nullptr, 0, audio, 0, nullptr, nullptr, ""), static_cast<HRESULT>(0x80070015u));
  EXPECT_EQ(m_log.back(), "released");
  EXPECT_EQ(wrapper.GetControl(), nullptr);
  EXPECT_EQ(wrapper.Close(), S_OK);

  m_openResult = S_OK;
  m_adviseResult = E_FAIL;
  ASSERT_EQ(wrapper.Create(nullptr, 0, audio, 0, nullptr, nullptr, ""), S_OK);
  // Without a video device the audio moniker identifies the wrapper.
  EXPECT_EQ(wrapper.GetMoniker(), audio);
  EXPECT_EQ(wrapper.Advise(std::make_shared<CFakeSink>()), E_FAIL);
  m_log.clear();
  wrapper.Close();
  // No Unadvise is expected: after the failed Advise the cookie 77 must not count as a
  // registration.
  EXPECT_EQ(m_log, (std::vector<std::string>{"Close", "released"}));

  SetAvControlFactory(nullptr);
  EXPECT_EQ(wrapper.Create(nullptr, 0, audio, 0, nullptr, nullptr, ""), REGDB_E_CLASSNOTREG);
}

TEST_F(AvControlTest, DeviceListKeepsOneWrapperPerDevice) {
  CAVDeviceList list;
  std::unique_ptr<CAVControl> none;
  EXPECT_EQ(list.Add(none), E_INVALIDARG);
  auto open = [](int id, const std::shared_ptr<IAvMoniker>& moniker) {
    auto wrapper = std::make_unique<CAVControl>(id);
    EXPECT_EQ(wrapper->Create(moniker, id, nullptr, 0, nullptr, nullptr, ""), S_OK);
    return wrapper;
  };
  auto first = open(0, std::make_shared<CFakeMoniker>("cam"));
  auto same = open(1, std::make_shared<CFakeMoniker>("cam"));
  auto other = open(1, std::make_shared<CFakeMoniker>("tv"));
  // A successful Add takes the wrapper and leaves the caller's pointer null; a duplicate answers
  // S_FALSE and stays with the caller. Ids do not decide this: same and other both have 1, yet
  // only same is refused.
  EXPECT_EQ(list.Add(first), S_OK);
  EXPECT_EQ(first, nullptr);
  EXPECT_EQ(list.Add(same), S_FALSE);
  EXPECT_NE(same, nullptr);
  EXPECT_EQ(list.Add(other), S_OK);
  EXPECT_EQ(list.GetCount(), 2);
  EXPECT_EQ(list.Contains(std::make_shared<CFakeMoniker>("tv")), 1);
  EXPECT_EQ(list.Contains(std::make_shared<CFakeMoniker>("dv")), 0);
  EXPECT_EQ(list.Contains(nullptr), 0);

  // The excluded moniker class is never listed, even when equal.
  auto excluded = open(2, std::make_shared<CFakeMoniker>("file", CLSID_AvExcludedMoniker));
  EXPECT_EQ(list.Contains(excluded->GetMoniker()), 0);
  EXPECT_EQ(list.Add(excluded), S_OK);
  auto excludedAgain = open(3, std::make_shared<CFakeMoniker>("file", CLSID_AvExcludedMoniker));
  // Succeeds although an equal moniker is already held, so the list now has four wrappers.
  EXPECT_EQ(list.Add(excludedAgain), S_OK);

  EXPECT_EQ(list.GetCurrent(), nullptr);
  EXPECT_EQ(list.SetCurrent(1), S_OK);
  ASSERT_NE(list.GetCurrent(), nullptr);
  EXPECT_EQ(list.GetCurrent()->GetId(), 1);
  EXPECT_EQ(list.SetCurrent(9), E_INVALIDARG);
  EXPECT_EQ(list.GetCurrentId(), 1);
  EXPECT_EQ(list.Find(0)->GetId(), 0);

  m_log.clear();
  list.Clear();
  EXPECT_EQ(list.GetCount(), 0);
  // Clear keeps the chosen id, but no wrapper matches it any more.
  EXPECT_EQ(list.GetCurrentId(), 1);
  EXPECT_EQ(list.GetCurrent(), nullptr);
  // These are cam, tv and the two excluded ones; the refused duplicate is still open and held by
  // the test.
  EXPECT_EQ(std::count(m_log.begin(), m_log.end(), "Close"), 4);
}

}  // namespace
