// The recorder and disc type controller: the lists it fills, the type it
// reads from the disc, the free space and the Write button.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "burning/disc_size_table.h"
#include "burning/manager/output/output_device_ctrl.h"
#include "burning/space_bar.h"
#include "burning/table_burn_services.h"
#include "platform/ui/window/window.h"
#include "resources/strings/string_table.h"
#include "skin/controls/graph_combo.h"
#include "skin/pages/graph_button.h"
#include "testing/ui/gui_test_environment.h"

namespace {

// Makes an empty writer; a test that wants a disc in it sets the disc member afterwards. The DVD
// ability is derived from the media mask, but double layer is passed separately because the same
// kDvdMask is used for writers with and without it.
TableRecorder Writer(char letter, std::uint32_t mask, bool doubleLayer) {
  TableRecorder recorder = MakeTableRecorder(letter, mask, "Vendor", "Writer");
  recorder.writer = true;
  recorder.dvdWriter = IsDvdClassMedia(mask);
  recorder.doubleLayerWriter = doubleLayer;
  return recorder;
}

constexpr std::uint32_t kCdMask = kMediaCdR | kMediaCdRw;
// Contains the CD bits as well, since a DVD writer also takes CDs; the case with a 650 MB CD in a
// DVD writer relies on that.
constexpr std::uint32_t kDvdMask = kCdMask | kMediaDvdR | kMediaDvdPlusR;

// Sizes are given in sectors of 2,048 bytes, 512 to the megabyte, so 332800 sectors are 650 MB.
// The used sectors keep their default.
DiscInfo Disc(std::uint32_t medium, int layers, std::uint32_t sectors) {
  DiscInfo disc;
  disc.mediaType = medium;
  disc.layerCount = layers;
  disc.capacitySectors = sectors;
  return disc;
}

std::vector<std::string> Texts(const CGraphCombo& combo) {
  std::vector<std::string> texts;
  for (int i = 0; i < combo.GetCount(); ++i) texts.push_back(combo.GetLBText(i));
  return texts;
}

// No selection gives an empty string, so GetLBText is not asked for a negative row.
std::string Selected(const CGraphCombo& combo) {
  return combo.GetCurSel() >= 0 ? combo.GetLBText(combo.GetCurSel()) : std::string();
}

class OutputDeviceCtrlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The remembered disc type is shared state outside the fixture; without this reset the choice
    // of one test would steer the selection in the next.
    DiscTypeChoice() = DiscTypeChoiceState{};
    ASSERT_TRUE(parent.Create(nullptr, WS_POPUP, RECT{0, 0, 400, 200}));
  }
  // Puts the kind into the project before the lists are filled, because the type rows depend on
  // it. A test that replaces burn or selects a recorder does so before calling this, as the fills
  // read both. The order is recorders, then types, then the free space, which needs the type
  // chosen by the second step.
  void Make(int kind) {
    burn.SetProjectType(37);
    burn.GetTableProject().kind = kind;
    recorders = std::make_unique<CGraphCombo>(5500);
    types = std::make_unique<CGraphCombo>(5501);
    ASSERT_TRUE(recorders->CreateAt(&parent, WS_CHILD | CBS_DROPDOWNLIST, RECT{0, 0, 200, 20}, 5500));
    ASSERT_TRUE(types->CreateAt(&parent, WS_CHILD | CBS_DROPDOWNLIST, RECT{0, 30, 200, 50}, 5501));
    bar = std::make_unique<CSpaceBar>();
    ASSERT_TRUE(bar->Create(&parent, WS_CHILD, RECT{0, 60, 200, 72}, kSpaceBarId));
    write = std::make_unique<CGraphButton>();
    ctrl = std::make_unique<COutputDeviceCtrl>(burn, recorders.get(), types.get(), bar.get(), write.get());
    ctrl->FillRecorderCombo();
    ctrl->FillDiscTypeCombo();
    ctrl->DrawFreeSpace();
  }

  CWindow parent;
  CTableBurnServices burn;
  std::unique_ptr<CGraphCombo> recorders;
  std::unique_ptr<CGraphCombo> types;
  std::unique_ptr<CSpaceBar> bar;
  std::unique_ptr<CGraphButton> write;
  // Declared last, so it is destroyed before the services and the controls whose addresses it was
  // given.
  std::unique_ptr<COutputDeviceCtrl> ctrl;
};

const std::vector<std::string> kCdRows = {"21 Min (185 MB)", "24 Min (210 MB)", "74 Min (650 MB)",
                                          "80 Min (703 MB)"};

TEST_F(OutputDeviceCtrlTest, TypeRowsAndSelectionByRecorderDiscAndKind) {
  struct Case {
    const char* name;
    std::vector<TableRecorder> recorders;
    int current;
    int kind;
    int remembered;
    int rows;
    const char* selected;
    int unitFlag;
  };
  TableRecorder dvdWithDl = Writer('E', kDvdMask, true);
  dvdWithDl.disc = Disc(kMediaDvdPlusR, 2, 4173824);
  TableRecorder cdInDvd = Writer('E', kDvdMask, false);
  cdInDvd.disc = Disc(kMediaCdR, 1, 332800);  // 650 MB
  TableRecorder dvdInCdWriter = Writer('E', kCdMask, false);
  dvdInCdWriter.disc = Disc(kMediaDvdRom, 1, 2000000);
  // A disc the writer can take wins over the remembered type: the blank double layer disc selects
  // 8.5 GB although row 3 was remembered. A remembered row that is not offered falls back, from 5
  // to the 4.7 GB row without double layer, and to 80 Min where only CD rows exist, as for audio
  // and HighMAT. The DVD in the CD writer does not count. The unit flag is 0 for audio and HighMAT
  // and 1 for the others.
  const Case cases[] = {
      {"DVD writer without DL, 8.5 GB remembered", {MakeImageRecorder(), Writer('E', kDvdMask, false)}, 1,
       kBurnKindData, 5, 5, "DVD 4.7GB", 1},
      {"blank DL disc, data", {MakeImageRecorder(), dvdWithDl}, 1, kBurnKindData, 3, 6, "DVD 8.5GB", 1},
      {"blank DL disc, audio", {MakeImageRecorder(), dvdWithDl}, 1, kBurnKindAudioCd, 5, 4, "80 Min (703 MB)", 0},
      {"HighMAT on a DVD writer", {MakeImageRecorder(), Writer('E', kDvdMask, true)}, 1, kBurnKindHighMat, 3, 4,
       "80 Min (703 MB)", 0},
      {"650 MB CD in a DVD writer", {MakeImageRecorder(), cdInDvd}, 1, kBurnKindData, 3, 5, "74 Min (650 MB)", 1},
      {"a DVD in a CD writer", {MakeImageRecorder(), dvdInCdWriter}, 1, kBurnKindMp3, 4, 4, "80 Min (703 MB)", 1},
      {"image recorder alone", {MakeImageRecorder()}, 0, kBurnKindData, 3, 4, "80 Min (703 MB)", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DiscTypeChoice() = DiscTypeChoiceState{};
    DiscTypeChoice().index = c.remembered;
    burn = CTableBurnServices(c.recorders);
    burn.SelectRecorder(c.current);
    Make(c.kind);
    EXPECT_EQ(types->GetCount(), c.rows);
    const std::vector<std::string> texts = Texts(*types);
    // Takes the first four texts, so the list must hold at least that many rows.
    EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 4), kCdRows);
    EXPECT_EQ(Selected(*types), c.selected);
    // Filling also stores the resulting choice, so a fallback replaces the remembered index.
    EXPECT_EQ(DiscTypeChoice().index, ctrl->GetTypeIndex());
    EXPECT_EQ(bar->GetUnitFlag(), c.unitFlag);
  }
}

// The type box names the disc in the recorder by its real size where it
// holds less than its type's row says, as the space bar counts it; a disc
// of the row's size (a real 80-minute CD, a DVD+R) keeps the row's text.
TEST_F(OutputDeviceCtrlTest, ASmallDiscShowsItsOwnSizeAsTheSpaceBarCountsIt) {
  struct Case {
    const char* name;
    std::uint32_t mask;
    DiscInfo disc;
    const char* selected;
    int changedRows;
  };
  // 2000 / 512 is 3.9, shown as 3 MB. The 21-minute disc has 94500 sectors, 184.6 MB, and the
  // 80-minute one 702.8 MB; both count as their row's rounded size and keep its text. 153600 / 512
  // gives exactly 300 MB, far below the 4.7 GB row.
  const Case cases[] = {
      {"2,000-sector CD-R", kCdMask, Disc(kMediaCdR, 1, 2000), "3 MB", 1},
      {"a 21-minute CD-R", kCdMask, Disc(kMediaCdR, 1, 21 * 60 * 75), "21 Min (185 MB)", 0},
      {"an 80-minute CD-R", kCdMask, Disc(kMediaCdR, 1, 359848), "80 Min (703 MB)", 0},
      {"a DVD+R", kDvdMask, Disc(kMediaDvdPlusR, 1, 2295104), "DVD 4.7GB", 0},
      {"a 300 MB DVD+RW", kDvdMask, Disc(kMediaDvdPlusRw, 1, 153600), "300 MB", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DiscTypeChoice() = DiscTypeChoiceState{};
    TableRecorder writer = Writer('E', c.mask, false);
    writer.disc = c.disc;
    burn = CTableBurnServices({MakeImageRecorder(), writer});
    burn.SelectRecorder(1);
    Make(kBurnKindData);
    EXPECT_EQ(Selected(*types), c.selected);
    // Only the disc's own row changes.
    int changed = 0;
    // Each item's value is its index in DiscSizeTable, so a row can be compared with the standard
    // text of its own type whatever its position.
    for (int i = 0; i < types->GetCount(); ++i) {
      if (types->GetLBText(i) != LoadResString(DiscSizeTable[types->GetItemValue(i)].comboTextId)) ++changed;
    }
    EXPECT_EQ(changed, c.changedRows);
  }
  // 54 MB of files for the 2,000-sector disc: the bar's discs are the box's.
  DiscTypeChoice() = DiscTypeChoiceState{};
  TableRecorder writer = Writer('E', kCdMask, false);
  writer.disc = Disc(kMediaCdR, 1, 2000);
  burn = CTableBurnServices({MakeImageRecorder(), writer});
  burn.SelectRecorder(1);
  Make(kBurnKindData);
  // Set after Make has already drawn once, so the free space has to be computed again before the
  // bar is read.
  burn.GetTableProject().sectors = 54 * 512;
  ctrl->DrawFreeSpace();
  // Ties the two displays together: the bar's capacity for one disc must be the same whole number
  // of megabytes as the type box shows.
  EXPECT_EQ(Selected(*types), std::to_string(bar->GetDiscCapacity()) + " MB");
  EXPECT_EQ(bar->GetDiscCount(), 19u);
}

TEST_F(OutputDeviceCtrlTest, RecorderListAndSelection) {
  burn = CTableBurnServices({MakeImageRecorder(), Writer('E', kCdMask, false), Writer('F', kDvdMask, false)});
  burn.SelectRecorder(2);
  Make(kBurnKindData);
  EXPECT_EQ(Texts(*recorders),
            (std::vector<std::string>{"Image Recorder", "E: Vendor Writer", "F: Vendor Writer"}));
  EXPECT_EQ(Selected(*recorders), "F: Vendor Writer");
  EXPECT_EQ(types->GetCount(), 5);
  // Choosing the CD writer refills the types.
  recorders->SetCurSel(1);
  ctrl->OnRecorderChanged();
  EXPECT_EQ(burn.GetCurrentRecorder(), 1);
  EXPECT_EQ(types->GetCount(), 4);
  EXPECT_EQ(ctrl->GetRecorderIndex(), 1);
}

TEST_F(OutputDeviceCtrlTest, FreeSpaceSpanningAndTheWriteButton) {
  Make(kBurnKindData);
  burn.GetTableProject().sectors = 750 * 512;
  // A content of -1 keeps the Write button disabled although there is data to write; with 0 the
  // next redraw enables it.
  burn.GetTableProject().content = -1;
  ctrl->DrawFreeSpace();
  // Two 703 MB discs hold 1406 MB, less 750 MB of data leaves 656 MB.
  EXPECT_EQ(ctrl->GetFreeSpaceText(), "Free space : 656.0MB");
  EXPECT_EQ(bar->GetDiscCount(), 2u);
  EXPECT_EQ(bar->GetText(), "Free space : 656.0MB");
  EXPECT_FALSE(write->IsEnabled());
  burn.GetTableProject().content = 0;
  // The 650 MB type: still two discs, 550 MB left on the second.
  types->SetCurSel(2);
  ctrl->OnDiscTypeChanged();
  EXPECT_EQ(ctrl->GetCapacity(), 650);
  EXPECT_EQ(DiscTypeChoice().index, 2);
  EXPECT_EQ(ctrl->GetFreeSpaceText(), "Free space : 550.0MB");
  EXPECT_TRUE(write->IsEnabled());
  // The capacity of the chosen type must also have been the last one handed to the project for
  // splitting.
  EXPECT_EQ(burn.GetTableProject().capacities.back(), 650u);
  float capacity = 650;
  float freeMb = 0;
  // Returns the number of discs and puts the space left on the last one into freeMb: 2 x 650 - 750
  // = 550.
  EXPECT_EQ(ctrl->SplitProject(&capacity, &freeMb), 2);
  EXPECT_FLOAT_EQ(freeMb, 550);
  // Audio: minutes left.
  burn.GetTableProject().kind = kBurnKindAudioCd;
  // Audio has 75 sectors to the second, so this is 79:30 of sound, half a minute short of the
  // 80-minute type chosen next.
  burn.GetTableProject().sectors = (79 * 60 + 30) * 75;
  types->SetCurSel(3);
  ctrl->OnDiscTypeChanged();
  EXPECT_EQ(ctrl->GetFreeSpaceText(), "Free space : 0:30m:s");
  // Audio is not spread over discs, so the count stays at 1.
  EXPECT_EQ(ctrl->SplitProject(&capacity, &freeMb), 1);
}

}  // namespace
