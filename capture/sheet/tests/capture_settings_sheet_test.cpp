// The capture settings sheet on a fake capture control and tuner: the
// pages' lists, the changes they write to the control and the record, the
// Format page's quality lists, the Output page's folder choice, and the
// modal run of the Tool menu's sheet.
#include "capture/sheet/capture_settings_sheet.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "capture/base/av_control_wrapper.h"
#include "capture/base/capture_profiles.h"
#include "capture/base/capture_settings.h"
#include "components/capture/av_control.h"
#include "platform/win/drive_model.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/window/window_qt.h"
#include "platform/ui/window/window.h"
#include "platform/win/message_box.h"
#include "skin/controls/graph_combo.h"
#include "testing/test_support.h"
#include "testing/ui/golden_image.h"
#include "testing/ui/program_look.h"
#include "testing/ui/gui_test_environment.h"
#include "testing/ui/modal_driver.h"

namespace {

// Fake tuner with three standards and three countries whose SetCountry also moves the standard, so
// a test can tell whether the page reads the standard back after a country change. Only
// SetInputType writes to the log, so log must point to a vector before that call; the other
// methods leave no trace there.
class CSheetFakeTuner : public IAvTuner {
 public:
  HRESULT SetInputType(int type) override {
    log->push_back("tuner input " + std::to_string(type));
    return S_OK;
  }
  HRESULT GetStandardList(std::vector<std::string>* standards) override {
    *standards = {"NTSC_M", "PAL_B", "SECAM_L"};
    return S_OK;
  }
  HRESULT GetStandard(int* index) override {
    *index = standard;
    return S_OK;
  }
  HRESULT GetCountryList(std::vector<std::string>* countries) override {
    *countries = {"United States", "Germany", "France"};
    return S_OK;
  }
  HRESULT GetCountry(int* index) override {
    *index = country;
    return S_OK;
  }
  HRESULT SetCountry(int index) override {
    // The refusal comes before any assignment, so after SetCountry(2) GetCountry and GetStandard
    // still answer with the earlier values.
    if (index == 2) return E_FAIL;  // France is refused
    country = index;
    // Germany, index 1, brings standard 1 (PAL_B); the United States, index 0, brings standard 0
    // (NTSC_M).
    standard = index == 1 ? 1 : 0;
    return S_OK;
  }
  std::vector<std::string>* log = nullptr;
  int standard = 0;
  int country = 0;
};

// Fake capture control that answers reads from plain fields and keeps a log of "id=value" strings,
// so a test can compare the exact writes in their order. The fields are public so that a test can
// change the inputs, the lines or the tuner before it calls Create.
class CSheetFakeControl : public IAvControl {
 public:
  HRESULT Open(const std::shared_ptr<IAvMoniker>&, const std::shared_ptr<IAvMoniker>&, HWND, HWND, int,
               const std::string&) override {
    return S_OK;
  }
  HRESULT Close() override { return S_OK; }
  HRESULT GetValue(int id, int* value) override {
    // 17 answers the number of video inputs, 18 the type of the input whose index is stored under
    // 19, and 88 the number of audio lines. Other ids must be in values, else the read fails with
    // E_INVALIDARG. With inputs {2, 2, 3} and 19 set to 2, reading 18 gives 3.
    if (id == 17) *value = static_cast<int>(inputs.size());
    else if (id == 18) *value = inputs[static_cast<std::size_t>(values[19])];
    else if (id == 88) *value = static_cast<int>(lines.size());
    else if (values.count(id) != 0) *value = values[id];
    else return E_INVALIDARG;
    return S_OK;
  }
  HRESULT SetValue(int id, int value) override {
    // These three ids succeed without being logged or stored, which keeps them out of the exact
    // log comparisons; reading one back fails unless a test has put it into values.
    if (id == 302 || id == 303 || id == 341) return S_OK;
    log.push_back(std::to_string(id) + "=" + std::to_string(value));
    values[id] = value;
    return S_OK;
  }
  HRESULT SetValueData(int, const void*, std::size_t) override { return S_OK; }
  HRESULT StartPreview() override { return S_OK; }
  HRESULT GetVideoInputType(int index, int* type) override {
    if (index < 0 || index >= static_cast<int>(inputs.size())) return E_INVALIDARG;
    *type = inputs[static_cast<std::size_t>(index)];
    return S_OK;
  }
  HRESULT GetAudioInputName(int index, std::string* name) override {
    *name = lines[static_cast<std::size_t>(index)].first;
    return S_OK;
  }
  HRESULT SetVideoPosition(int, int, int, int) override { return S_OK; }
  HRESULT GetAudioInputType(int index, int* type) override {
    *type = lines[static_cast<std::size_t>(index)].second;
    return S_OK;
  }
  std::shared_ptr<IAvTuner> QueryTuner() override { return tuner; }
  std::shared_ptr<IAvTransport> QueryTransport() override { return nullptr; }
  HRESULT Advise(const std::shared_ptr<IAvControlEvents>&, DWORD*) override { return E_NOTIMPL; }
  HRESULT Unadvise(DWORD) override { return S_OK; }

  // Two inputs of type 2 make the page number the second one, giving Composite and Composite #2;
  // type 3 shows as S-Video.
  std::vector<int> inputs = {2, 2, 3};
  std::vector<std::pair<std::string, int>> lines = {{"Line In", 4099}, {"Microphone", 4098}};
  std::map<int, int> values = {{19, 0}, {59, 0}};
  std::shared_ptr<CSheetFakeTuner> tuner;
  std::vector<std::string> log;
};

class CSheetMoniker : public IAvMoniker {
 public:
  CLSID GetClassId() const override { return CLSID{}; }
  bool IsEqual(const IAvMoniker& other) const override { return &other == this; }
};

std::vector<std::string> Items(CGraphCombo* combo) {
  std::vector<std::string> items;
  for (int i = 0; i < combo->GetCount(); ++i) items.push_back(combo->GetLBText(i));
  return items;
}

// Acts as a user's choice in a combo: the selection moves first, then the page gets CBN_SELCHANGE
// and can read the new index. SendMessage returns after the page has handled it, so a test may
// check the record and the log at once.
void Choose(CCapSettingPage& page, UINT id, int index) {
  page.Combo(id)->SetCurSel(index);
  page.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), CBN_SELCHANGE), 0);
}

// Gives each test a loaded profile list, an opened wrapper over the fake control and a message box
// handler that collects texts instead of showing a box. The default control has no tuner, so tuner
// tests set up their own.
class CaptureSheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(profiles.Load(CORVALA_PROFILES_DIR, "/nonexistent"), 1);
    control = std::make_shared<CSheetFakeControl>();
    // The factory must be in place before Create, which gets its control from it; every call hands
    // out the same fake, so control->log shows what reaches the wrapper's control.
    SetAvControlFactory([this](std::shared_ptr<IAvControl>* out) {
      *out = control;
      return S_OK;
    });
    ASSERT_EQ(wrapper.Create(std::make_shared<CSheetMoniker>(), 0, nullptr, 0, nullptr, nullptr, ""), S_OK);
    previousBox = SetMessageBoxHandler([this](HWND, const std::string& text, const std::string&, UINT) {
      boxes.push_back(text);
      return IDOK;
    });
  }
  void TearDown() override {
    // The handler and the factory capture this fixture, so both are taken out before it is
    // destroyed.
    SetMessageBoxHandler(previousBox);
    wrapper.Close();
    SetAvControlFactory(nullptr);
  }

  // A record of the device type with the test's audio devices.
  CCaptureSettings Record(int deviceType) {
    // The returned record points at the fixture's profile list and does not own it. AudioDevice is
    // set to 1 rather than 0, so a page that merely selected its first entry would be noticed.
    CCaptureSettings s(deviceType, 0);
    s.Profiles = &profiles;
    s.AddAudioDeviceName("Card A");
    s.AddAudioDeviceName("Card B");
    s.AudioDevice = 1;
    return s;
  }

  CCaptureProfiles profiles;
  std::shared_ptr<CSheetFakeControl> control;
  CAVControl wrapper{0};
  std::vector<std::string> boxes;
  MessageBoxHandler previousBox;
};

TEST_F(CaptureSheetTest, TheSheetHasOkOnlyAndThreePages) {
  CCaptureSettings s = Record(kCaptureDeviceWebCamera);
  CCapSettingSheet sheet("Capture Settings", 0, nullptr);
  sheet.SetSettings(&s);
  sheet.SetFormatObject(&profiles);
  ASSERT_EQ(sheet.GetPageCount(), 3);
  EXPECT_EQ(sheet.GetPage(0)->GetTitle(), "Input");
  EXPECT_EQ(sheet.GetPage(1)->GetTitle(), "Format");
  EXPECT_EQ(sheet.GetPage(2)->GetTitle(), "Output");
  ASSERT_TRUE(sheet.CreateModeless());
  EXPECT_FALSE(sheet.GetCancelButton()->IsWindowVisible());
  EXPECT_TRUE(sheet.GetOkButton()->IsWindowVisible());
  // Without a control every control of the Input page is disabled.
  for (UINT id : {IDC_CAP_VIDEO_SOURCE, IDC_CAP_INPUT_TYPE, IDC_CAP_VIDEO_STANDARD, IDC_CAP_COUNTRY,
                  IDC_CAP_AUDIO_DEVICE, IDC_CAP_AUDIO_SOURCE, IDC_CAP_RECORD_VOLUME}) {
    EXPECT_FALSE(sheet.DevicePage().IsEnabled(id)) << id;
  }
  sheet.DestroyWindow();
}

TEST_F(CaptureSheetTest, InputPageListsInputsAndWritesChangesToTheControl) {
  CCaptureSettings s = Record(kCaptureDeviceWebCamera);
  s.RecordVolume = 120;
  CCapSettingSheet sheet("Capture Settings", 0, nullptr);
  sheet.SetSettings(&s);
  sheet.SetDevice(&wrapper);
  sheet.SetFormatObject(&profiles);
  ASSERT_TRUE(sheet.CreateModeless());
  CCapDevicePage& page = sheet.DevicePage();
  EXPECT_EQ(Items(page.Combo(IDC_CAP_VIDEO_SOURCE)),
            (std::vector<std::string>{"Composite", "Composite #2", "S-Video"}));
  EXPECT_EQ(page.Combo(IDC_CAP_VIDEO_SOURCE)->GetCurSel(), 0);
  EXPECT_EQ(Items(page.Combo(IDC_CAP_AUDIO_DEVICE)), (std::vector<std::string>{"Card A", "Card B"}));
  EXPECT_EQ(page.Combo(IDC_CAP_AUDIO_DEVICE)->GetCurSel(), 1);
  // A web camera offers only the line inputs (type 4099).
  EXPECT_EQ(Items(page.Combo(IDC_CAP_AUDIO_SOURCE)), (std::vector<std::string>{"Line In"}));
  EXPECT_FALSE(page.IsEnabled(IDC_CAP_INPUT_TYPE));
  EXPECT_FALSE(page.IsEnabled(IDC_CAP_COUNTRY));
  EXPECT_EQ(page.VolumeBar()->GetRangeMax(), 255);
  EXPECT_EQ(page.VolumeBar()->GetTicFreq(), 15);
  EXPECT_EQ(page.VolumeBar()->GetPos(), 120);
  // Opening the page writes the record's volume to the control once and nothing else that the fake
  // logs; in particular input 0, already current, is not written again.
  EXPECT_EQ(control->log, (std::vector<std::string>{"96=120"}));
  control->log.clear();
  // Choosing S-Video selects input 2.
  Choose(page, IDC_CAP_VIDEO_SOURCE, 2);
  EXPECT_EQ(s.VideoSource, 2);
  // The volume bar writes property 96.
  page.VolumeBar()->MoveTo(200);
  EXPECT_EQ(s.RecordVolume, 200);
  Choose(page, IDC_CAP_AUDIO_DEVICE, 0);
  EXPECT_EQ(s.AudioDevice, 0);
  // Only the input and the volume reached the control: the audio device choice changed the record
  // alone. With the log cleared after opening, the order is that of the choices.
  EXPECT_EQ(control->log, (std::vector<std::string>{"19=2", "96=200"}));
  sheet.DestroyWindow();
}

// Volume and audio source are disabled for a DV record even though the control is present and
// reports two audio lines, so the device type decides here, not a missing control.
TEST_F(CaptureSheetTest, ACamcorderHasNoVolumeOrAudioSource) {
  CCaptureSettings s = Record(kCaptureDeviceDV);
  CCapSettingSheet sheet("Capture Settings", 0, nullptr);
  sheet.SetSettings(&s);
  sheet.SetDevice(&wrapper);
  ASSERT_TRUE(sheet.CreateModeless());
  EXPECT_FALSE(sheet.DevicePage().IsEnabled(IDC_CAP_RECORD_VOLUME));
  EXPECT_FALSE(sheet.DevicePage().IsEnabled(IDC_CAP_AUDIO_SOURCE));
  // Not a web camera: every audio input in its place.
  EXPECT_EQ(Items(sheet.DevicePage().Combo(IDC_CAP_AUDIO_SOURCE)),
            (std::vector<std::string>{"Line In", "Microphone"}));
  sheet.DestroyWindow();
}

TEST_F(CaptureSheetTest, TunerCountryAndStandard) {
  // SetUp already ran Create on a control without a tuner. The wrapper is closed, and Create runs
  // again once the fake has its tuner and its inputs {1, 2}, which the page lists as TV and
  // Composite.
  wrapper.Close();
  control->tuner = std::make_shared<CSheetFakeTuner>();
  // Tuner and control share one log, so the final comparison also fixes the order between their
  // calls.
  control->tuner->log = &control->log;
  control->inputs = {1, 2};
  control->tuner->country = 1;
  control->tuner->standard = 1;
  ASSERT_EQ(wrapper.Create(std::make_shared<CSheetMoniker>(), 0, nullptr, 0, nullptr, nullptr, ""), S_OK);
  CCaptureSettings s = Record(kCaptureDeviceTuner);
  int refreshed = 0;
  CaptureSheetServices services;
  services.refreshTunerPreview = [&] { ++refreshed; };
  CCapSettingSheet sheet("Capture Settings", 1, nullptr);
  sheet.SetSettings(&s);
  sheet.SetDevice(&wrapper);
  sheet.SetServices(services);
  ASSERT_TRUE(sheet.CreateModeless());
  CCapDevicePage& page = sheet.DevicePage();
  EXPECT_EQ(Items(page.Combo(IDC_CAP_VIDEO_SOURCE)), (std::vector<std::string>{"TV", "Composite"}));
  EXPECT_EQ(Items(page.Combo(IDC_CAP_INPUT_TYPE)), (std::vector<std::string>{"Cable", "Antenna"}));
  EXPECT_TRUE(page.IsEnabled(IDC_CAP_INPUT_TYPE));
  EXPECT_TRUE(page.IsEnabled(IDC_CAP_COUNTRY));
  EXPECT_EQ(page.GetDlgItemText(IDC_CAP_STANDARD_LABEL), "TV Standard");
  EXPECT_EQ(page.Combo(IDC_CAP_COUNTRY)->GetCurSel(), 1);
  EXPECT_EQ(s.CountryCode, 1);
  EXPECT_EQ(s.TVStandard, 1);
  EXPECT_EQ(s.TVSystem, 1);  // PAL_B
  // A refused country shows the tuner's own again.
  Choose(page, IDC_CAP_COUNTRY, 2);
  EXPECT_EQ(page.Combo(IDC_CAP_COUNTRY)->GetCurSel(), 1);
  Choose(page, IDC_CAP_COUNTRY, 0);
  // The test chose no standard here: the fake moved it to 0 when it took country 0, and the page
  // carried that into the record and the combo.
  EXPECT_EQ(s.TVStandard, 0);
  EXPECT_EQ(page.Combo(IDC_CAP_VIDEO_STANDARD)->GetCurSel(), 0);
  EXPECT_EQ(refreshed, 2);
  Choose(page, IDC_CAP_INPUT_TYPE, 1);
  EXPECT_EQ(s.InputType, 1);
  // Leaving the tuner input disables the tuner's choices.
  Choose(page, IDC_CAP_VIDEO_SOURCE, 1);
  EXPECT_FALSE(page.IsEnabled(IDC_CAP_INPUT_TYPE));
  EXPECT_FALSE(page.IsEnabled(IDC_CAP_COUNTRY));
  EXPECT_EQ(refreshed, 3);
  // The countries are absent because the fake tuner does not log them. 96=100 is the record's
  // volume written on opening; the other two entries are the input type and the video input.
  EXPECT_EQ(control->log, (std::vector<std::string>{"96=100", "tuner input 1", "19=1"}));
  sheet.DestroyWindow();
}

// The window that opened the sheet closes and deletes its wrapper while
// the sheet is open (its tuner went away): the page holds the control and
// tuner it was given, and later changes reach them instead of freed memory.
TEST_F(CaptureSheetTest, TheInputPageKeepsItsControlWhenTheWrapperGoes) {
  auto own = std::make_shared<CSheetFakeControl>();
  own->tuner = std::make_shared<CSheetFakeTuner>();
  own->tuner->log = &own->log;
  own->inputs = {1, 2};
  // The raw pointer stays valid after own is moved away, since moving a shared_ptr leaves the
  // object where it is; it may be used only while something still holds the control.
  std::vector<std::string>* log = &own->log;
  const std::weak_ptr<IAvControl> watched = own;
  SetAvControlFactory([&own](std::shared_ptr<IAvControl>* out) {
    *out = std::move(own);
    return S_OK;
  });
  auto wrapperOfWindow = std::make_unique<CAVControl>(7);
  ASSERT_EQ(wrapperOfWindow->Create(std::make_shared<CSheetMoniker>(), 0, nullptr, 0, nullptr, nullptr, ""), S_OK);
  // The factory has moved the test's only strong reference out. From here on the test itself
  // cannot keep the control alive, so watched shows whether anything else does.
  ASSERT_EQ(own, nullptr);
  CCaptureSettings s = Record(kCaptureDeviceTuner);
  {
    CCapSettingSheet sheet("Capture Settings", 1, nullptr);
    sheet.SetSettings(&s);
    sheet.SetDevice(wrapperOfWindow.get());
    ASSERT_TRUE(sheet.CreateModeless());
    wrapperOfWindow.reset();
    // With the wrapper deleted, the page's own reference is what keeps the control alive. The
    // check has to come before log is used again, since log points into the control.
    ASSERT_FALSE(watched.expired());
    CCapDevicePage& page = sheet.DevicePage();
    log->clear();
    // Both volumes are read before MoveTo(30) overwrites RecordVolume, as the expected log needs
    // the old value.
    const int playVolume = s.PlayVolume;
    const int recordVolume = s.RecordVolume;
    Choose(page, IDC_CAP_INPUT_TYPE, 1);
    Choose(page, IDC_CAP_AUDIO_SOURCE, 1);
    page.VolumeBar()->MoveTo(30);
    Choose(page, IDC_CAP_VIDEO_SOURCE, 1);
    // Choosing the audio source writes 355 and then the play and record volumes from the record,
    // so 96 appears twice: once with the old volume, once with 30 from the bar.
    EXPECT_EQ(*log, (std::vector<std::string>{"tuner input 1", "355=1", "92=" + std::to_string(playVolume),
                                              "96=" + std::to_string(recordVolume), "96=30", "19=1"}));
    EXPECT_EQ(s.InputType, 1);
    EXPECT_EQ(s.RecordVolume, 30);
    sheet.DestroyWindow();
  }
  // The last reference went with the sheet.
  EXPECT_TRUE(watched.expired());
}

TEST_F(CaptureSheetTest, FormatPageQualityLists) {
  // Each case opens the sheet on a fresh record; selected is both the combo's row and the index
  // the record holds afterwards. Index 2 is kept, while 9 lies past the eight entries and falls
  // back to 0. The camcorder with mpegDevice 1 gets the five plain sizes although its videoFormat
  // is 0, the value that gives a web camera the AVI list.
  const struct {
    const char* what;
    int deviceType, mpegDevice, videoFormat, combIndex;
    std::vector<std::string> entries;
    int selected;
    bool formatEnabled;
  } cases[] = {
      {"web camera AVI", kCaptureDeviceWebCamera, 0, 0, 2,
       {"160X120", "176X144", "320X240", "352X288", "640X480", "AVI 320X240", "AVI 160X120", "DV-AVI NTSC"}, 2, true},
      {"index past the list", kCaptureDeviceWebCamera, 0, 0, 9,
       {"160X120", "176X144", "320X240", "352X288", "640X480", "AVI 320X240", "AVI 160X120", "DV-AVI NTSC"}, 0, true},
      {"MPEG camcorder", kCaptureDeviceDV, 1, 0, 4, {"160X120", "176X144", "320X240", "352X288", "640X480"}, 4, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CCaptureSettings s = Record(c.deviceType);
    s.MpegDevice = c.mpegDevice;
    s.VideoFormat = c.videoFormat;
    s.ProfileCombIndex = c.combIndex;
    CCapSettingSheet sheet("Capture Settings", 0, nullptr);
    sheet.SetSettings(&s);
    sheet.SetFormatObject(&profiles);
    ASSERT_TRUE(sheet.CreateModeless());
    ASSERT_TRUE(sheet.SetActivePage(1));
    CCapFormatPage& page = sheet.FormatPage();
    EXPECT_EQ(Items(page.Combo(IDC_CAP_VIDEO_QUALITY)), c.entries);
    EXPECT_EQ(page.Combo(IDC_CAP_VIDEO_QUALITY)->GetCurSel(), c.selected);
    EXPECT_EQ(s.ProfileCombIndex, c.selected);
    EXPECT_EQ(page.IsEnabled(IDC_CAP_VIDEO_FORMAT), c.formatEnabled);
    EXPECT_FALSE(page.IsEnabled(IDC_CAP_TV_SYSTEM));
    EXPECT_FALSE(page.IsEnabled(IDC_CAP_AUDIO_FORMAT));
    EXPECT_EQ(page.GetDlgItemText(IDC_CAP_QUALITY_LABEL), "Video Resolution");
    EXPECT_FALSE(page.GetDlgItem(IDOK)->IsWindowVisible());
    ASSERT_NE(s.CurrentProfile, nullptr);
    sheet.DestroyWindow();
  }
  // Switching a web camera to MPEG: the PAL list at 640X480 is ProfileId 16.
  CCaptureSettings s = Record(kCaptureDeviceWebCamera);
  s.VideoFormat = 0;
  s.ProfileCombIndex = 0;
  CCapSettingSheet sheet("Capture Settings", 0, nullptr);
  sheet.SetSettings(&s);
  sheet.SetFormatObject(&profiles);
  ASSERT_TRUE(sheet.CreateModeless());
  ASSERT_TRUE(sheet.SetActivePage(1));
  CCapFormatPage& page = sheet.FormatPage();
  Choose(page, IDC_CAP_VIDEO_FORMAT, 1);
  EXPECT_EQ(s.VideoFormat, 1);
  Choose(page, IDC_CAP_VIDEO_QUALITY, 4);
  EXPECT_EQ(page.Combo(IDC_CAP_VIDEO_QUALITY)->GetLBText(4), "640X480");
  EXPECT_EQ(s.ProfileId, 16);
  // The list shows only the size part of the profile's name, while the record gets the id and the
  // profile itself.
  EXPECT_EQ(s.CurrentProfile->GetName(), "DVD PAL 640X480");
  sheet.DestroyWindow();
}

TEST_F(CaptureSheetTest, OutputPageFolderAndCaptureTo) {
  const std::filesystem::path root = corvala::testing::MakeTempDir("capture_out");
  // A made-up mount table with one optical mount, so the CD-ROM check does not depend on the
  // machine's drives. The services hold only a pointer to the model, which must outlive the sheet.
  const CDriveModel drives(corvala::testing::WriteTempFile("mounts_out",
                                                           "/dev/sda1 / ext4 rw 0 0\n"
                                                           "/dev/sr0 /media/cdrom iso9660 ro 0 0\n")
                               .string(),
                           "/nonexistent");
  std::string appFolder = (root / "videos").string();
  std::string next;
  CaptureSheetServices services;
  services.captureVideoFolder = &appFolder;
  services.drives = &drives;
  services.browseForFolder = [&](CWindow*, const std::string& title, const std::string&, std::string& chosen) {
    EXPECT_EQ(title, "Select a output folder");
    chosen = next;
    return true;
  };
  CCaptureSettings s = Record(kCaptureDeviceWebCamera);
  s.CaptureTo = 1;
  CCapSettingSheet sheet("Capture Settings", 0, nullptr);
  sheet.SetSettings(&s);
  sheet.SetServices(services);
  ASSERT_TRUE(sheet.CreateModeless());
  ASSERT_TRUE(sheet.SetActivePage(2));
  CCapOutPutPage& page = sheet.OutputPage();
  EXPECT_EQ(s.CaptureTo, 0);  // a web camera captures to a file
  EXPECT_EQ(s.OutputPath, appFolder);
  EXPECT_EQ(page.Edit(IDC_CAP_OUTPUT_FOLDER)->GetText(), appFolder);
  EXPECT_TRUE(page.Button(IDC_CAP_TO_FILE)->GetCheck());
  EXPECT_FALSE(page.IsEnabled(IDC_CAP_TO_BDAV));
  EXPECT_FALSE(page.IsEnabled(IDC_CAP_RECORDERS));
  // A folder on the CD-ROM is refused.
  next = "/media/cdrom/movies";
  page.BrowseOutputFolder();
  EXPECT_EQ(boxes, (std::vector<std::string>{"Can't select CDROM as storage path!"}));
  EXPECT_EQ(s.OutputPath, (root / "videos").string());
  // Another is taken, without its trailing separator, into the record and
  // the application's folder.
  next = (root / "new").string() + "/";
  page.BrowseOutputFolder();
  EXPECT_EQ(s.OutputPath, (root / "new").string());
  EXPECT_EQ(appFolder, (root / "new").string());
  EXPECT_EQ(page.Edit(IDC_CAP_OUTPUT_FOLDER)->GetText(), (root / "new").string());
  // BDAV to the disk: no recorders are listed, so never to a disc.
  s.BDAVTo = 1;
  // Sent straight to the page because the BDAV button is disabled for a web camera. BN_CLICKED is
  // 0, so this WPARAM stands for a click.
  page.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_CAP_TO_BDAV, 0), 0);
  EXPECT_EQ(s.CaptureTo, 1);
  EXPECT_EQ(s.BDAVTo, 0);
  EXPECT_TRUE(page.Button(IDC_CAP_TO_HDD)->GetCheck());
  EXPECT_FALSE(page.IsEnabled(IDC_CAP_TO_DISC));
  page.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_CAP_TO_FILE, 0), 0);
  EXPECT_EQ(s.CaptureTo, 0);
  sheet.DestroyWindow();
}

TEST_F(CaptureSheetTest, TheToolMenusSheetSavesOnOk) {
  const std::string file = GetCaptureConfigPath();
  // With any earlier file gone, finding it at the end shows that this run wrote it.
  std::filesystem::remove(file);
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());  // the program makes it at start
  std::string caption;
  // Set up before the modal call, because RunVideoCaptureSettingsSheet does not return until the
  // sheet is closed; the driver's callback presses OK from inside that modal run.
  ModalDriver<QDialog> driver([&](QDialog& widget) {
    auto* sheet = dynamic_cast<CCapSettingSheet*>(WindowFromWidget(&widget));
    ASSERT_NE(sheet, nullptr);
    caption = sheet->GetWindowText();
    sheet->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  });
  std::string folder = corvala::testing::MakeTempDir("tool_sheet").string();
  CaptureSheetServices services;
  services.captureVideoFolder = &folder;
  EXPECT_EQ(RunVideoCaptureSettingsSheet(nullptr, services), IDOK);
  EXPECT_TRUE(driver.Acted());
  EXPECT_EQ(caption, "Capture Settings");
  EXPECT_TRUE(std::filesystem::exists(file));
}

// Each page of the sheet as the user sees it, against reviewed golden
// images: the sheet at its own size over a web camera's record on the
// test's control, on the program's look.
TEST_F(CaptureSheetTest, EachPageAsDrawn) {
  // Declared ahead of the sheet, so the look is in force before the sheet is built and until after
  // it is gone.
  const ProgramLookScope look(CORVALA_UI_DIR);
  CCaptureSettings s = Record(kCaptureDeviceWebCamera);
  // A fixed path keeps the drawn text the same on each machine; without services there is no
  // application folder to be copied over it.
  s.OutputPath = "/home/user/Videos";
  CCapSettingSheet sheet("Capture Settings", 0, nullptr);
  sheet.SetSettings(&s);
  sheet.SetDevice(&wrapper);
  sheet.SetFormatObject(&profiles);
  ASSERT_TRUE(sheet.CreateModeless());
  for (const auto& [page, golden] : {std::pair{0, "capture_sheet_input"}, std::pair{1, "capture_sheet_format"},
                                     std::pair{2, "capture_sheet_output"}}) {
    ASSERT_TRUE(sheet.SetActivePage(page));
    EXPECT_TRUE(WindowMatchesGolden(sheet, golden)) << golden;
  }
  sheet.DestroyWindow();
}

}  // namespace
