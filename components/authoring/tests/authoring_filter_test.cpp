// The authoring filter through its interfaces, its pins fed directly with
// the elementary streams of parts made by the program's encoder: DVD-Video
// with three chapters (NTSC and PAL) read back with libdvdread, a Video CD
// of three parts read back with vcd-info and vcdxrip, a Super Video CD's
// 48 kHz sound, DVD-VR refused, the presets, the recorder list, and the
// status and progress calls.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "components/authoring/authoring_filter.h"
#include "components/authoring/frame_decoder.h"
#include "components/authoring/menu_authoring.h"
#include "components/authoring/tests/authoring_test_parts.h"
#include "components/authoring/tests/dvd_readback.h"
#include "idl/dvd_author.h"
#include "platform/com/com_ptr.h"
#include "platform/graph/graph_interfaces.h"
#include "testing/build_paths.h"
#include "testing/user_dirs.h"

namespace {

using authoring_test::Capture;
using authoring_test::ExtractFromImage;
using authoring_test::FfmpegFrameRgb;
using authoring_test::FreshFolder;
using authoring_test::MakeFfmpegChapterPart;
using authoring_test::MakePart;
using authoring_test::ReadBytes;
using authoring_test::SPartSpec;

// A sample over bytes the test owns.
class BytesSample final : public IMediaSample {
 public:
  // The interface hands out a writable pointer, so the constness of the test's bytes is cast away.
  // The sample copies nothing: the bytes must stay in place for as long as it is in use.
  BytesSample(const std::uint8_t* bytes, LONG size) : m_bytes(const_cast<std::uint8_t*>(bytes)), m_size(size) {}
  HRESULT QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // Fixed counts, because FeedPart keeps each sample on its stack and nothing is ever deleted
  // through Release. A receiver that kept the pointer after Receive returned would hold a dead
  // sample, whatever its AddRef had answered.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT GetPointer(BYTE** buffer) override {
    *buffer = m_bytes;
    return S_OK;
  }
  LONG GetSize() override { return m_size; }
  // The samples carry no times, so any timing a receiver needs has to come from the bytes of the
  // streams.
  HRESULT GetTime(REFERENCE_TIME*, REFERENCE_TIME*) override { return E_NOTIMPL; }
  HRESULT SetTime(const REFERENCE_TIME*, const REFERENCE_TIME*) override { return E_NOTIMPL; }
  HRESULT IsSyncPoint() override { return S_OK; }
  HRESULT SetSyncPoint(BOOL) override { return S_OK; }
  // A sample is full from the start: FeedPart makes the last piece of a stream a shorter sample
  // instead of a partly filled one.
  LONG GetActualDataLength() override { return m_size; }
  HRESULT SetActualDataLength(LONG) override { return E_NOTIMPL; }

 private:
  std::uint8_t* m_bytes;
  LONG m_size;
};

// Keeps what the filter reports, in the order it arrives, for the tests to compare afterwards. It
// lives on a test's stack and does not delete itself when its count falls, so it has to be
// declared before the filter that is given it: locals are destroyed in reverse order.
class RecordingCallback final : public IDVDAuthorCallback {
 public:
  HRESULT QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // A real count, unlike BytesSample's, so that a test can see whether somebody still holds the
  // callback.
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  HRESULT OnStatus(LONG code) override {
    statuses.push_back(code);
    return S_OK;
  }
  // The percent is recorded before the hook runs, and the hook runs on the caller's thread: a hook
  // that blocks holds up the caller, which the test that stops a write relies on.
  HRESULT OnProgress(LONG percent, LONG) override {
    percents.push_back(percent);
    if (onProgress) onProgress(percent);
    return S_OK;
  }
  // Empty in most tests, and then skipped; calling an empty std::function would throw.
  std::function<void(LONG)> onProgress;
  // The 1 stands for the test's own hold on the object, so 2 means one holder besides the test.
  std::atomic<ULONG> refs{1};
  std::vector<LONG> statuses;
  std::vector<LONG> percents;
};

// One filter seen through three of its interfaces. Each pointer keeps its own reference, so the
// filter goes when the last of the three does.
struct FilterUnderTest {
  CComPtr<IBaseFilter> base;
  CComPtr<IDVDAuthorFilter4> author;
  CComPtr<IDVDMuxPreset> presets;
};

// The checks are EXPECT and not ASSERT because an ASSERT returns without a value, which does not
// compile in a function that returns one.
FilterUnderTest MakeFilter() {
  FilterUnderTest f;
  EXPECT_EQ(CreateDVDAuthorFilter(IID_IBaseFilter, reinterpret_cast<void**>(&f.base)), S_OK);
  EXPECT_EQ(f.base->QueryInterface(IID_IDVDAuthorFilter4, reinterpret_cast<void**>(&f.author)), S_OK);
  EXPECT_EQ(f.base->QueryInterface(IID_IDVDMuxPreset, reinterpret_cast<void**>(&f.presets)), S_OK);
  return f;
}

// One part through the pins: both streams in pieces, then the ends.
void FeedPart(IBaseFilter* filter, const SProgramStreamParts& part) {
  // A stopped DirectShow filter is not ready for samples, so the pause comes before the first
  // Receive. An ASSERT that fails in here leaves this helper only, and the calling test goes on
  // with its next line.
  ASSERT_EQ(filter->Pause(), S_OK);
  CComPtr<IPin> video, audio;
  // Pin 0 takes the video and pin 1 the audio, the order that the test of the pins' names checks.
  ASSERT_EQ(filter->GetPin(0, &video), S_OK);
  ASSERT_EQ(filter->GetPin(1, &audio), S_OK);
  // The last piece is cut to what is left: 10000 bytes go as 4096, 4096 and 1808. An empty stream
  // sends no sample at all. The whole sound goes in before the first video piece, so the filter
  // must take one stream without waiting for the other.
  for (std::size_t i = 0; i < part.audio.size(); i += 4096) {
    BytesSample s(part.audio.data() + i, static_cast<LONG>(std::min<std::size_t>(4096, part.audio.size() - i)));
    ASSERT_EQ(audio->Receive(&s), S_OK);
  }
  // The cuts at 8192 bytes pay no heed to picture or header borders, so a start code may be split
  // between two samples.
  for (std::size_t i = 0; i < part.video.size(); i += 8192) {
    BytesSample s(part.video.data() + i, static_cast<LONG>(std::min<std::size_t>(8192, part.video.size() - i)));
    ASSERT_EQ(video->Receive(&s), S_OK);
  }
  // The results of these last three calls are not checked. A part that cannot be read is to show
  // in EndTitle, which the test with junk bytes looks at.
  audio->EndOfStream();
  video->EndOfStream();
  filter->Stop();
}

// Gives each test a folder of its own and points the documents folder, where the filter puts its
// images, inside it. Tests then find their images in m_images and leave the real documents folder
// alone.
class AuthoringFilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The running test's name makes the folder's name unique among the tests of this fixture, and
    // FreshFolder empties what an earlier run left under it.
    const char* name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    m_folder = FreshFolder(std::string("filter_") + name);
    // Only m_folder exists at this point. The Documents folder below it is not created here, so an
    // image write begins without its target folder.
    m_images = m_folder / "Documents";
    // The environment belongs to the whole process, so the value set here would reach later tests
    // too if TearDown did not remove it.
    setenv("XDG_DOCUMENTS_DIR", m_images.c_str(), 1);
  }
  void TearDown() override { unsetenv("XDG_DOCUMENTS_DIR"); }
  // Only a path: the folder is not made here. Tests that write several discs append the case's
  // name to keep the work of one out of the next.
  std::string Work() const { return (m_folder / "work").string(); }

  std::filesystem::path m_folder, m_images;
};

TEST_F(AuthoringFilterTest, ListsTheImageRecorderAndItsPins) {
  auto f = MakeFilter();
  LONG count = 0;
  ASSERT_EQ(f.author->GetRecorderCount(&count), S_OK);
  EXPECT_EQ(count, 1);
  // GetRecorderName is given no length, so the buffer must have the size the interface's constant
  // names.
  char name[kDVDRecorderNameChars] = {};
  ASSERT_EQ(f.author->GetRecorderName(0, name), S_OK);
  EXPECT_STREQ(name, "[A:] Disc Image");
  // Pins the place of the drive letter, right after the bracket, apart from the wording of the
  // rest.
  EXPECT_EQ(name[1], 'A');
  // With one recorder, index 1 is the first past the end.
  EXPECT_EQ(f.author->GetRecorderName(1, name), E_INVALIDARG);
  EXPECT_EQ(f.author->SelectRecorder(0), S_OK);
  EXPECT_EQ(f.base->GetPinCount(), 2);
  for (int i = 0; i < 2; ++i) {
    CComPtr<IPin> pin;
    ASSERT_EQ(f.base->GetPin(i, &pin), S_OK);
    std::u16string pinName;
    pin->QueryName(&pinName);
    PIN_DIRECTION direction;
    pin->QueryDirection(&direction);
    EXPECT_EQ(pinName, i == 0 ? u"Video" : u"Audio");
    EXPECT_EQ(direction, PINDIR_INPUT);
  }
}

TEST_F(AuthoringFilterTest, KindsAndPresetRecords) {
  auto f = MakeFilter();
  // The two arrays run in parallel: kind 2 selects preset 8, kind 5 preset 1. Kinds 1 and 3 share
  // preset 4, so the kind cannot be told from the preset alone.
  const LONG kinds[] = {1, 2, 3, 4, 5};
  const LONG presets[] = {4, 8, 4, 3, 1};
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(f.author->SetDiscKind(kinds[i]), S_OK);
    // Zero is in neither array, so a getter that leaves its value untouched fails the comparison.
    LONG kind = 0, preset = 0;
    f.author->GetDiscKind(&kind);
    f.presets->GetCurrentPreset(&preset);
    EXPECT_EQ(kind, kinds[i]);
    EXPECT_EQ(preset, presets[i]);
  }
  EXPECT_EQ(f.author->SetDiscKind(6), E_INVALIDARG);
  // A record read and handed back unchanged selects its preset.
  ASSERT_EQ(f.author->SetDiscKind(3), S_OK);
  DVDMuxPresetRecord record;
  // Kind 3 has just selected preset 4, so finding 3 below shows that SetPreset made the change and
  // that it is no leftover.
  ASSERT_EQ(f.presets->GetPreset(3, &record), S_OK);
  ASSERT_EQ(f.presets->SetPreset(&record), S_OK);
  LONG preset = 0;
  f.presets->GetCurrentPreset(&preset);
  EXPECT_EQ(preset, 3);
  // Preset numbers have gaps: 2 is refused although 1 and 3 exist.
  EXPECT_EQ(f.presets->GetPreset(2, &record), E_INVALIDARG);
  DVDMuxPresetRecord zero;
  EXPECT_EQ(f.presets->SetPreset(&zero), E_INVALIDARG);
}

TEST_F(AuthoringFilterTest, DvdVrIsNotWritten) {
  // Kept alive past the filter, which holds it until it goes.
  RecordingCallback callback;
  auto f = MakeFilter();
  // Choosing this kind succeeds; the refusal comes only when a write is begun, with or without a
  // menu.
  ASSERT_EQ(f.author->SetDiscKind(2), S_OK);
  EXPECT_EQ(f.author->BeginWrite(0x40000000, Work().c_str(), &callback), E_NOTIMPL);
  EXPECT_EQ(f.author->BeginMenuWrite(0x40000080, 0, 0, "theme.qmt", nullptr, Work().c_str(), &callback), E_NOTIMPL);
  // The refusal comes before any status is sent, so a caller learns of it from the return value
  // alone.
  EXPECT_TRUE(callback.statuses.empty());
}

// One disc to write. The name goes into the work path, the image's label and the failure messages,
// so it must differ between the cases of one test.
struct DvdCase {
  const char* name;
  bool ntsc;
  // The value for SetDiscKind; cases that leave it out get 3.
  LONG kind = 3;
};

TEST_F(AuthoringFilterTest, DvdWithThreeChaptersReadsBackWithItsChaptersAndDuration) {
  // DVD+VR is written as DVD-Video too.
  const DvdCase cases[] = {{"pal", false}, {"ntsc", true}, {"plus_vr", false, 1}};
  for (const auto& c : cases) {
    // Kept alive past the filter, which holds it until it goes.
    RecordingCallback callback;
    auto f = MakeFilter();
    ASSERT_EQ(f.author->SetDiscKind(c.kind), S_OK);
    const std::string work = Work() + "_" + c.name;
    ASSERT_EQ(f.author->BeginWrite(0, work.c_str(), &callback), S_OK);
    // Chapters at 0, 2 and 4 s of a 6 s part, at GOP starts (every 12
    // pictures).
    const double rate = c.ntsc ? 30000.0 / 1001 : 25.0;
    // Picture numbers counted from 0, all multiples of 12. PAL: 48 / 25 = 1.92 s and 96 / 25 =
    // 3.84 s; NTSC: 60 * 1001 / 30000 = 2.002 s and 4.004 s. The chapters are therefore only near
    // the round seconds.
    const LONG frames[] = {0, c.ntsc ? 60 : 48, c.ntsc ? 120 : 96};
    LONG value = 0;
    // The chapters are given inside the session and before the part's bytes, so they are known
    // when the part is closed by EndTitle.
    ASSERT_EQ(f.author->SetChapterFrames(3, frames, &value, 0), S_OK);
    // PAL lasts 150 / 25 = 6 s, NTSC 180 * 1001 / 30000 = 6.006 s.
    const int total = c.ntsc ? 180 : 150;
    FeedPart(f.base, MakePart({total, c.ntsc}));
    // The entries and the record hold plain pointers, so the names and the entries stay in scope
    // through the EndTitle call that reads them.
    const char* names[] = {"Chapter 01", "Chapter 02", "Chapter 03"};
    DVDChapterEntry entries[3];
    for (int i = 0; i < 3; ++i) entries[i].name = names[i];
    DVDTitleRecord record;
    record.title = "My movie";
    record.chapters = entries;
    record.chapterCount = 3;
    ASSERT_EQ(f.author->EndTitle(&record), S_OK) << c.name;
    const std::string label = std::string("Movie ") + c.name;
    ASSERT_EQ(f.author->FinalWrite(0x08100000, label.c_str(), &callback), S_OK) << c.name;
    // The same object was given to BeginWrite and FinalWrite, so this is the sequence of both
    // calls together. The Video CD test, with two callbacks, shows where it divides.
    EXPECT_EQ(callback.statuses, (std::vector<LONG>{5917, 5915, 5939, 5940})) << c.name;
    EXPECT_FALSE(callback.percents.empty());
    EXPECT_EQ(callback.percents.back(), 100);
    for (LONG percent : callback.percents) EXPECT_TRUE(percent >= 0 && percent <= 100) << percent;

    const std::string iso = (m_images / (label + ".iso")).string();
    ASSERT_TRUE(std::filesystem::exists(iso)) << c.name;
    EXPECT_NE(Capture("isoinfo -l -i '" + iso + "' 2>&1").find("VIDEO_TS"), std::string::npos) << c.name;
    const std::string vob = ExtractFromImage(iso, "VTS_01_1.VOB", work + "_VTS_01_1.VOB");
    ASSERT_FALSE(vob.empty()) << c.name;
    // The nw=1 option drops the section lines, leaving one key=value pair on each line to search
    // for. Error output is merged in, so a failing ffprobe explains itself in the test's message.
    const std::string probe = Capture("ffprobe -v error -show_entries stream=codec_name,sample_rate "
                                      "-of default=nw=1 '" + vob + "' 2>&1");
    EXPECT_NE(probe.find("codec_name=mpeg2video"), std::string::npos) << probe;
    EXPECT_NE(probe.find("codec_name=mp2"), std::string::npos) << probe;
    EXPECT_NE(probe.find("sample_rate=48000"), std::string::npos) << probe;

    const SReadDisc disc = ReadDvd(iso);
    ASSERT_TRUE(disc.opened) << c.name;
    ASSERT_EQ(disc.titles.size(), 1u) << c.name;
    const SReadTitle& title = disc.titles[0];
    EXPECT_EQ(title.chapters, 3) << c.name;
    ASSERT_EQ(title.chapterStartsSeconds.size(), 3u);
    // A chapter's cell begins with its GOP, whose two leading B pictures
    // are shown before the I picture the chapter names.
    for (int i = 0; i < 3; ++i) {
      const double leading = i == 0 ? 0 : 2;
      EXPECT_NEAR(title.chapterStartsSeconds[static_cast<std::size_t>(i)], (frames[i] - leading) / rate,
                  1.0 / rate + 1e-6)
          << c.name << " chapter " << i;
    }
    EXPECT_NEAR(title.durationSeconds, total / rate, 1.0 / rate + 1e-6) << c.name;
    EXPECT_NEAR(title.frameRate, rate, 0.01) << c.name;
    EXPECT_EQ(disc.menuPages, 0) << c.name;
    // One count from construction and one from the filter: the callback was passed to two calls,
    // yet only a single reference is held.
    EXPECT_EQ(callback.refs, 2u) << "the filter holds the callback during its session";
    EXPECT_EQ(f.author->EndSession(), S_OK);
    EXPECT_EQ(callback.refs, 1u) << "and lets it go at the session's end";
  }
}

// The pixels of one scene slot of a written menu page against the part's
// frame scaled to the slot: mean colour and PSNR over the slot's inner
// part (its edges may carry the template's frame).
struct SSlotMatch {
  // Starts far above any limit, so a comparison that never took place fails the tests' upper
  // bound.
  double meanDifference = 1e9;  // largest of the three channels' mean differences
  // Starts at 0 for the same reason, below the tests' lower bound.
  double psnr = 0;
};

// Both pictures are packed RGB rows of 3 bytes a pixel. The slot's place is given in pixels of the
// page and must lie wholly within it, while the frame must already have exactly the slot's size.
SSlotMatch CompareSlot(const std::vector<std::uint8_t>& page, int pageWidth, int left, int top, int width,
                       int height, const std::vector<std::uint8_t>& frame) {
  SSlotMatch match;
  // FfmpegFrameRgb returns an empty frame when it fails; the untouched match then makes the
  // caller's checks fail. The test also keeps the reads of the frame within its bytes.
  if (frame.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3) return match;
  // A sixth is left out on each side: of a 180 x 144 slot the middle 120 x 96 is compared. That
  // also leaves out the moving noise in the bottom eighth of ffmpeg's chapter parts, since the
  // comparison ends at about five sixths of the height.
  const int insetX = width / 6, insetY = height / 6;
  double sumPage[3] = {}, sumFrame[3] = {}, squared = 0;
  long count = 0;
  for (int y = insetY; y < height - insetY; ++y) {
    for (int x = insetX; x < width - insetX; ++x) {
      const std::uint8_t* p = page.data() + (static_cast<std::size_t>(top + y) * static_cast<std::size_t>(pageWidth) +
                                             static_cast<std::size_t>(left + x)) * 3;
      const std::uint8_t* f = frame.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                              static_cast<std::size_t>(x)) * 3;
      for (int c = 0; c < 3; ++c) {
        sumPage[c] += p[c];
        sumFrame[c] += f[c];
        squared += (p[c] - f[c]) * (p[c] - f[c]);
      }
      ++count;
    }
  }
  // Only a slot without width or height gets here with no pixels, as an empty frame then passes
  // the size check. Returning now avoids dividing by zero.
  if (count == 0) return match;
  match.meanDifference = 0;
  // The sums are compared, not the single pixels, so errors in both directions cancel: this figure
  // shows a wrong or shifted colour, while the squared differences show a wrong or misplaced
  // detail.
  for (int c = 0; c < 3; ++c) match.meanDifference = std::max(match.meanDifference, std::abs(sumPage[c] - sumFrame[c]) / count);
  const double mse = squared / (3.0 * count);
  // Equal pictures would divide by zero and get a fixed 99 instead. The tests' limit of 30 dB
  // corresponds to a mean squared error of about 65, or some 8 levels of 255.
  match.psnr = mse <= 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
  return match;
}

TEST_F(AuthoringFilterTest, DvdWithAMenuShowsEachChaptersPictureAndPlaysIt) {
  const DvdCase cases[] = {{"pal", false}, {"ntsc", true}};
  const std::string theme = std::string(CORVALA_THEME_DIR) + "/General/General1.qmt";
  // A colour for each chapter: a slot showing a wrong chapter, or none,
  // is far from its own.
  const std::vector<std::uint32_t> colours = {0xC02828, 0x28B43C, 0x2846D2};
  for (const auto& c : cases) {
    // ffmpeg codes 24 pictures for each colour, so the colours change at pictures 0, 24 and 48,
    // the very chapters set below.
    const std::string source = MakeFfmpegChapterPart(m_folder, c.ntsc, colours);
    ASSERT_FALSE(source.empty()) << c.name;
    // Kept alive past the filter, which holds it until it goes.
    RecordingCallback callback;
    auto f = MakeFilter();
    CComPtr<IFrameDecoder> decoder;
    // A decoder is passed for the menu, which needs pictures out of the written parts for its
    // scene slots.
    ASSERT_EQ(CreateLFrameDecoder(IID_IFrameDecoder, reinterpret_cast<void**>(&decoder)), S_OK);
    ASSERT_EQ(f.author->SetDiscKind(3), S_OK);
    const std::string work = Work() + "_" + c.name;
    ASSERT_EQ(f.author->BeginMenuWrite(0x80, 0, 0, theme.c_str(), decoder, work.c_str(), &callback), S_OK);
    const LONG frames[] = {0, 24, 48};
    LONG value = 0;
    ASSERT_EQ(f.author->SetChapterFrames(3, frames, &value, 0), S_OK);
    // The file is a program stream with both streams interleaved; it is split first because each
    // pin takes one elementary stream.
    FeedPart(f.base, SplitProgramStream(ReadBytes(source)));
    const char* names[] = {"Chapter 01", "Chapter 02", "Chapter 03"};
    DVDChapterEntry entries[3];
    for (int i = 0; i < 3; ++i) entries[i].name = names[i];
    DVDTitleRecord record;
    record.title = "Holiday";
    record.chapters = entries;
    record.chapterCount = 3;
    ASSERT_EQ(f.author->EndTitle(&record), S_OK);
    // The disc's record carries a title only. The chapters belong to the title's record and were
    // handed over with EndTitle.
    DVDTitleRecord disc;
    disc.title = "Holiday";
    const std::string label = std::string("Menu ") + c.name;
    ASSERT_EQ(f.author->FinalWriteWithTitle(0x08100000, &disc, label.c_str(), &callback), S_OK) << c.name;
    // The menu adds 5903 between the first status and 5915; the rest equals the sequence of a disc
    // without a menu.
    EXPECT_EQ(callback.statuses, (std::vector<LONG>{5917, 5903, 5915, 5939, 5940})) << c.name;

    const int height = c.ntsc ? 480 : 576;
    const SReadDisc read = ReadDvd((m_images / (label + ".iso")).string());
    ASSERT_TRUE(read.opened) << c.name;
    ASSERT_EQ(read.titles.size(), 1u);
    EXPECT_EQ(read.titles[0].chapters, 3);
    EXPECT_GE(read.menuPages, 1) << c.name;
    // The renderer's button table of the first page for three scenes.
    const auto expected = MenuPageButtons(theme, 3, "Holiday", 0, height);
    ASSERT_FALSE(expected.empty());
    // The sizes must agree before the loop, which uses one index for both tables.
    ASSERT_EQ(read.firstPageButtons.size(), expected.size()) << c.name;
    for (std::size_t b = 0; b < expected.size(); ++b) {
      const SReadButton& got = read.firstPageButtons[b];
      const SMenuButtonArea& want = expected[b];
      EXPECT_EQ(got.left, want.left) << c.name << " button " << b;
      EXPECT_EQ(got.right, want.right) << c.name << " button " << b;
      EXPECT_EQ(got.top, want.top) << c.name << " button " << b;
      EXPECT_EQ(got.bottom, want.bottom) << c.name << " button " << b;
      EXPECT_EQ(got.up, want.up) << c.name << " button " << b;
      EXPECT_EQ(got.down, want.down) << c.name << " button " << b;
      EXPECT_EQ(got.leftNeighbour, want.leftNeighbour) << c.name << " button " << b;
      EXPECT_EQ(got.rightNeighbour, want.rightNeighbour) << c.name << " button " << b;
    }
    // The first page as written, decoded by ffmpeg: each scene slot shows
    // its chapter's picture, the part's frame scaled to the slot.
    const std::string menuVob = ExtractFromImage((m_images / (label + ".iso")).string(), "VIDEO_TS.VOB",
                                                 work + "_VIDEO_TS.VOB");
    ASSERT_FALSE(menuVob.empty()) << c.name;
    // Read at the page's own size, so that the slots' pixel positions apply without scaling.
    const auto page = FfmpegFrameRgb(menuVob, 0, 720, height);
    ASSERT_FALSE(page.empty()) << c.name;
    const auto slots = MenuPageSceneSlots(theme, 3, "Holiday", 0, height);
    ASSERT_EQ(slots.size(), 3u) << c.name;
    for (std::size_t s = 0; s < slots.size(); ++s) {
      const SMenuSlot& slot = slots[s];
      // The picture on which the chapter starts, taken from the source file and not from the disc,
      // so the expected image owes nothing to the code under test.
      const auto frame = FfmpegFrameRgb(source, static_cast<int>(frames[s]), slot.width, slot.height);
      const SSlotMatch match = CompareSlot(page, 720, slot.left, slot.top, slot.width, slot.height, frame);
      // The limits leave room for scaling and for coding the page again, but not for a wrong
      // chapter: the red of the first two colours alone differs by 0xC0 - 0x28 = 152 levels.
      EXPECT_LT(match.meanDifference, 8) << c.name << " slot " << s;
      EXPECT_GT(match.psnr, 30) << c.name << " slot " << s;
    }
    // The scenes play their chapters.
    const std::string image = (m_images / (label + ".iso")).string();
    // On this page the scene buttons are numbers 1 to 3, equal to their chapters.
    for (int scene = 1; scene <= 3; ++scene) {
      const SPlayPosition played = ActivateMenuButton(image, scene);
      EXPECT_EQ(played.title, 1) << c.name << " scene " << scene;
      EXPECT_EQ(played.chapter, scene) << c.name << " scene " << scene;
    }
  }
}

// Eight chapters on a template of six slots: two pages. NEXT turns to the
// second page, PREVIOUS and MENU back to the first, each scene button of
// the second page plays its chapter, the title ends on the first page,
// PLAYALL plays the title from its start; the title's every VOBU is read
// through libdvdnav.
TEST_F(AuthoringFilterTest, AMenuOfTwoPagesTurnsItsPagesAndPlaysItsScenes) {
  const std::string theme = std::string(CORVALA_THEME_DIR) + "/General/General1.qmt";
  RecordingCallback callback;
  auto f = MakeFilter();
  CComPtr<IFrameDecoder> decoder;
  ASSERT_EQ(CreateLFrameDecoder(IID_IFrameDecoder, reinterpret_cast<void**>(&decoder)), S_OK);
  ASSERT_EQ(f.author->SetDiscKind(3), S_OK);
  ASSERT_EQ(f.author->BeginMenuWrite(0x80, 0, 0, theme.c_str(), decoder, Work().c_str(), &callback), S_OK);
  constexpr int kChapters = 8;
  // A chapter at every GOP (12 pictures).
  std::vector<LONG> frames;
  // Gives 0, 12, 24 and so on up to 84. The part below has 96 pictures, so the last chapter too
  // gets a full GOP.
  for (int k = 0; k < kChapters; ++k) frames.push_back(12 * k);
  LONG value = 0;
  ASSERT_EQ(f.author->SetChapterFrames(kChapters, frames.data(), &value, 0), S_OK);
  FeedPart(f.base, MakePart({12 * kChapters, false}));
  // All the names are stored before the loop below takes their c_str pointers. Adding names
  // afterwards could move the strings and leave the entries pointing at freed or old storage.
  std::vector<std::string> names;
  for (int k = 0; k < kChapters; ++k) names.push_back("Chapter " + std::to_string(k + 1));
  std::vector<DVDChapterEntry> entries(kChapters);
  for (std::size_t k = 0; k < entries.size(); ++k) entries[k].name = names[k].c_str();
  DVDTitleRecord record;
  record.title = "Holiday";
  record.chapters = entries.data();
  record.chapterCount = kChapters;
  ASSERT_EQ(f.author->EndTitle(&record), S_OK);
  DVDTitleRecord disc;
  disc.title = "Holiday";
  ASSERT_EQ(f.author->FinalWriteWithTitle(0x08100000, &disc, "Pages", &callback), S_OK);
  const std::string image = (m_images / "Pages.iso").string();

  const SReadDisc read = ReadDvd(image);
  ASSERT_TRUE(read.opened);
  EXPECT_EQ(read.menuPages, 2);
  ASSERT_EQ(read.titles.size(), 1u);
  EXPECT_EQ(read.titles[0].chapters, kChapters);
  // The page argument counts from 0, while the page in a walk's result counts from 1: page 1 here
  // is page 2 in the checks below.
  const SMenuPageNavigation first = MenuPageNavigation(theme, kChapters, "Holiday", 0);
  const SMenuPageNavigation second = MenuPageNavigation(theme, kChapters, "Holiday", 1);
  // A button number of 0 means that the page has no such button. Without NEXT none of the walks
  // below could reach the second page.
  ASSERT_GT(first.next, 0);
  const SMenuWalk turned = FollowMenuButtons(image, {first.next});
  EXPECT_EQ(turned.pressed, 1);
  EXPECT_EQ(turned.page, 2);
  // Each way back is tried in a walk of its own, which turns the page first and then presses the
  // button.
  for (int back : {second.previous, second.menu}) {
    // A template may lack one of the two buttons, and there is then nothing to press.
    if (back == 0) continue;
    const SMenuWalk returned = FollowMenuButtons(image, {first.next, back});
    EXPECT_EQ(returned.pressed, 2) << "button " << back;
    EXPECT_EQ(returned.page, 1) << "button " << back;
  }
  // The second page holds the remaining 8 - 6 = 2 scenes and numbers its buttons from 1 again, so
  // its button 1 plays chapter 7 and button 2 chapter 8.
  const int scenesOnFirst = 6;
  for (int scene = 1; scene <= kChapters - scenesOnFirst; ++scene) {
    const SMenuWalk played = FollowMenuButtons(image, {first.next, scene});
    EXPECT_EQ(played.title, 1) << "scene " << scene;
    EXPECT_EQ(played.chapter, scenesOnFirst + scene) << "scene " << scene;
  }
  // The title played to its end returns to the first page.
  const SMenuWalk back = FollowMenuButtons(image, {first.next, kChapters - scenesOnFirst}, true);
  EXPECT_EQ(back.chapter, kChapters);
  EXPECT_EQ(back.page, 1);
  if (first.playAll > 0) {
    const SMenuWalk all = FollowMenuButtons(image, {first.playAll});
    EXPECT_EQ(all.title, 1);
    EXPECT_EQ(all.chapter, 1);
  }
  const SNavWalk walk = WalkTitleNavPacks(image, 1);
  EXPECT_TRUE(walk.error.empty()) << walk.error;
  // As many navigation packs met while playing as VOBUs listed in the disc's map: a unit skipped
  // or read twice would upset the balance.
  EXPECT_EQ(walk.navPacks, walk.mapVobus);
}

TEST_F(AuthoringFilterTest, ADamagedMenuTemplateFailsTheFinalWrite) {
  auto f = MakeFilter();
  const auto theme = m_folder / "broken.qmt";
  {
    // The inner scope closes the stream, so the text has reached the file before the filter opens
    // it.
    std::ofstream out(theme);
    out << "not a template";
  }
  ASSERT_EQ(f.author->SetDiscKind(3), S_OK);
  // Beginning succeeds with the damaged template; the error surfaces only in the final write.
  // Decoder and callback are null here, so the failure has to be read from the return value.
  ASSERT_EQ(f.author->BeginMenuWrite(0x80, 0, 0, theme.c_str(), nullptr, Work().c_str(), nullptr), S_OK);
  FeedPart(f.base, MakePart({25, false}));
  DVDTitleRecord record;
  record.title = "Title 1";
  ASSERT_EQ(f.author->EndTitle(&record), S_OK);
  EXPECT_EQ(f.author->FinalWriteWithTitle(0, &record, "Broken", nullptr), E_FAIL);
  // A failed write must not leave an image that could be taken for a finished disc.
  EXPECT_FALSE(std::filesystem::exists(m_images / "Broken.iso"));
}

TEST_F(AuthoringFilterTest, VcdWithThreePartsGivesThreeTracksThatRipBack) {
  // Kept alive past the filter, which holds them until it goes.
  RecordingCallback callback;
  RecordingCallback finalCallback;
  auto f = MakeFilter();
  ASSERT_EQ(f.author->SetDiscKind(5), S_OK);
  ASSERT_EQ(f.author->BeginWrite(0, Work().c_str(), &callback), S_OK);
  for (int i = 0; i < 3; ++i) {
    // Starts at -1 so that the first part's index, 0, is seen to have been written.
    LONG value = -1;
    // Unlike the DVD tests, each part is opened explicitly, and the call answers with its index:
    // 0, 1 and 2. One session covers all three, and each EndTitle closes its part before the next
    // begins.
    ASSERT_EQ(f.author->BeginPart(0, &value), S_OK);
    EXPECT_EQ(value, i);
    FeedPart(f.base, MakePart({50, false, true}));
    const std::string title = "Title " + std::to_string(i + 1);
    DVDTitleRecord record;
    record.title = title.c_str();
    ASSERT_EQ(f.author->EndTitle(&record), S_OK);
  }
  // The final write may bring a callback of its own: it hears the rest.
  ASSERT_EQ(f.author->FinalWrite(0x08100000, "My CD", &finalCallback), S_OK);
  // The first callback keeps only what came before the final write, and nothing is reported to
  // both.
  EXPECT_EQ(callback.statuses, (std::vector<LONG>{5917}));
  EXPECT_EQ(finalCallback.statuses, (std::vector<LONG>{5915, 5939, 5940}));
  const auto cue = m_images / "My CD.cue";
  ASSERT_TRUE(std::filesystem::exists(cue));
  ASSERT_TRUE(std::filesystem::exists(m_images / "My CD.bin"));
  const std::string info = Capture("cd '" + m_images.string() + "' && vcd-info --no-banner -c 'My CD.cue' 2>&1");
  // The third track's file is listed and a fourth is not, which fixes the number of tracks.
  EXPECT_NE(info.find("AVSEQ03.DAT"), std::string::npos) << info;
  EXPECT_EQ(info.find("AVSEQ04.DAT"), std::string::npos) << info;
  const auto rip = m_folder / "rip";
  std::filesystem::create_directories(rip);
  // Run from inside the rip folder because the tool puts its files in the current directory. Its
  // output is ignored; the files found afterwards decide.
  Capture("cd '" + rip.string() + "' && vcdxrip -q --cue-file='" + cue.string() + "' 2>&1");
  int ripped = 0;
  for (const auto& entry : std::filesystem::directory_iterator(rip)) {
    // Passes over whatever else the tool writes beside the tracks.
    if (entry.path().extension() != ".mpg") continue;
    ++ripped;
    const std::string probe = Capture("ffprobe -v error -show_entries stream=codec_name,sample_rate "
                                      "-of default=nw=1 '" + entry.path().string() + "' 2>&1");
    EXPECT_NE(probe.find("codec_name=mpeg1video"), std::string::npos) << probe;
    EXPECT_NE(probe.find("sample_rate=44100"), std::string::npos) << probe;
  }
  // Without this count an empty folder would pass, as the loop's checks would never run.
  EXPECT_EQ(ripped, 3);
}

TEST_F(AuthoringFilterTest, SvcdPartsKeepTheir48kHzSound) {
  auto f = MakeFilter();
  ASSERT_EQ(f.author->SetDiscKind(4), S_OK);
  ASSERT_EQ(f.author->BeginWrite(0, Work().c_str(), nullptr), S_OK);
  // The fourth field asks for a Super Video CD part: 480 x 576 MPEG-2 with 48 kHz sound.
  FeedPart(f.base, MakePart({50, false, false, true}));
  DVDTitleRecord record;
  record.title = "Title 1";
  ASSERT_EQ(f.author->EndTitle(&record), S_OK);
  ASSERT_EQ(f.author->FinalWrite(0, "SVCD", nullptr), S_OK);
  ASSERT_TRUE(std::filesystem::exists(m_images / "SVCD.cue"));
  // The probe reads the part as the filter stored it in the work folder, not the finished image.
  const std::string part = Work() + "/part_01.mpg";
  const std::string probe = Capture("ffprobe -v error -show_entries stream=codec_name,sample_rate "
                                    "-of default=nw=1 '" + part + "' 2>&1");
  EXPECT_NE(probe.find("codec_name=mpeg2video"), std::string::npos) << probe;
  EXPECT_NE(probe.find("sample_rate=48000"), std::string::npos) << probe;
}

// Without XDG_DOCUMENTS_DIR the images go to the documents folder that
// xdg-user-dirs names, made when missing.
TEST_F(AuthoringFilterTest, ImagesGoToTheUserDirsDocumentsFolder) {
  const corvala::testing::CUserDirs dirs("XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
  const std::filesystem::path papers = corvala::testing::CUserDirs::Home() / "Papers";
  // Removed beforehand, so the files found at the end show that the write made the folder itself.
  std::filesystem::remove_all(papers);
  auto f = MakeFilter();
  ASSERT_EQ(f.author->SetDiscKind(4), S_OK);
  ASSERT_EQ(f.author->BeginWrite(0, Work().c_str(), nullptr), S_OK);
  FeedPart(f.base, MakePart({50, false, false, true}));
  DVDTitleRecord record;
  record.title = "Title 1";
  ASSERT_EQ(f.author->EndTitle(&record), S_OK);
  ASSERT_EQ(f.author->FinalWrite(0, "Papers Disc", nullptr), S_OK);
  EXPECT_TRUE(std::filesystem::exists(papers / "Papers Disc.cue"));
  EXPECT_TRUE(std::filesystem::exists(papers / "Papers Disc.bin"));
}

TEST_F(AuthoringFilterTest, AnUnreadablePartAbortsAndTheFinalWriteWithoutPartsFails) {
  auto f = MakeFilter();
  ASSERT_EQ(f.author->SetDiscKind(3), S_OK);
  ASSERT_EQ(f.author->BeginWrite(0, Work().c_str(), nullptr), S_OK);
  SProgramStreamParts junk;
  // A run of one repeated byte other than zero holds no MPEG start code, so no picture can be
  // found in it. The audio stays empty. The pins still accept the bytes, and only EndTitle judges
  // them.
  junk.video.assign(5000, 0x42);
  FeedPart(f.base, junk);
  DVDTitleRecord record;
  record.title = "Title 1";
  EXPECT_EQ(f.author->EndTitle(&record), E_FAIL);
  // The rejected part does not count, which leaves the session with nothing to write.
  EXPECT_EQ(f.author->FinalWrite(0, "X", nullptr), E_FAIL);
  EXPECT_FALSE(std::filesystem::exists(m_images / "X.iso"));
}

TEST_F(AuthoringFilterTest, StoppingTheFilterDuringTheFinalWriteEndsTheImageWrite) {
  RecordingCallback callback;
  auto f = MakeFilter();
  ASSERT_EQ(f.author->SetDiscKind(3), S_OK);
  ASSERT_EQ(f.author->BeginWrite(0, Work().c_str(), &callback), S_OK);
  // A part of several blocks of the image writer's copy.
  FeedPart(f.base, MakePart({150, false}));
  // The write waits at its first percent of the copy until the filter has
  // been stopped.
  std::mutex lock;
  std::condition_variable changed;
  // Two flags under one mutex make the meeting of the threads: copying says that the write has
  // reached the wait, stopped says that Stop has returned.
  bool copying = false, stopped = false;
  callback.onProgress = [&](LONG percent) {
    // Lets the write run on until 5915 is the latest status and the percentage has passed 20. Once
    // copying is set, later reports pass straight through, so the write is held up only once.
    if (copying || callback.statuses.empty() || callback.statuses.back() != 5915 || percent <= 20) return;
    std::unique_lock<std::mutex> held(lock);
    copying = true;
    changed.notify_all();
    // Waiting gives up the mutex, which lets the test's thread see copying and later set stopped.
    // The predicate covers wake-ups without cause.
    changed.wait(held, [&] { return stopped; });
  };
  HRESULT result = S_OK;
  // FinalWrite returns only when the write is over, and the hook blocks inside it, so it needs a
  // thread of its own.
  std::thread writer([&] { result = f.author->FinalWrite(0, "Stopped", &callback); });
  {
    std::unique_lock<std::mutex> held(lock);
    // If the write has already reached its wait, the predicate is true and no notification is
    // needed.
    changed.wait(held, [&] { return copying; });
  }
  // Called while the writing thread is still held in the callback. Stop therefore has to return
  // without waiting for the write to end, or the two threads would wait for each other.
  f.base->Stop();
  {
    std::lock_guard<std::mutex> held(lock);
    stopped = true;
  }
  changed.notify_all();
  // The result is written by the other thread and may be read only after the join.
  writer.join();
  EXPECT_EQ(result, E_FAIL);
  EXPECT_FALSE(std::filesystem::exists(m_images / "Stopped.iso"));
  // The unfinished file under its temporary name has to be gone as well.
  EXPECT_FALSE(std::filesystem::exists(m_images / "Stopped.iso.part"));
}

TEST(LFrameDecoderTest, DecodesAFrameOfAPartAtTheAskedSizeOpaque) {
  const auto folder = FreshFolder("frames");
  const std::string path = MakeFfmpegChapterPart(folder, false, {0xC02828, 0x28B43C, 0x2846D2});
  ASSERT_FALSE(path.empty());
  CComPtr<IFrameDecoder> decoder;
  ASSERT_EQ(CreateLFrameDecoder(IID_IFrameDecoder, reinterpret_cast<void**>(&decoder)), S_OK);
  // A failed Open must leave the decoder usable, since the same object opens the real part next.
  EXPECT_EQ(decoder->Open("/nonexistent.mpg"), E_FAIL);
  ASSERT_EQ(decoder->Open(path.c_str()), S_OK);
  LONG width = 0, height = 0;
  ASSERT_EQ(decoder->GetFrameSize(&width, &height), S_OK);
  EXPECT_EQ(width, 720);
  EXPECT_EQ(height, 576);
  // A quarter of 720 x 576 in both directions, so the shape of the picture is kept.
  constexpr int kWidth = 180, kHeight = 144;
  // A picture of each chapter, against ffmpeg's decoding of the same frame
  // at the same size; every pixel opaque.
  for (LONG frame : {LONG{10}, LONG{30}, LONG{60}}) {
    std::vector<BYTE> pixels(kWidth * kHeight * 4);
    ASSERT_EQ(decoder->GetFrame(frame, kWidth, kHeight, pixels.data(), kWidth * 4), S_OK);
    int translucent = 0;
    std::vector<std::uint8_t> rgb(kWidth * kHeight * 3);
    for (int i = 0; i < kWidth * kHeight; ++i) {
      // The fourth byte of a pixel is its alpha; each one that is not 255 adds 1.
      translucent += pixels[static_cast<std::size_t>(i) * 4 + 3] != 255;
      for (int c = 0; c < 3; ++c) {
        // The decoder gives blue, green, red, alpha, while ffmpeg's frame is red, green, blue:
        // channel 0 comes from byte 2, channel 1 from byte 1 and channel 2 from byte 0.
        rgb[static_cast<std::size_t>(i) * 3 + static_cast<std::size_t>(c)] =
            pixels[static_cast<std::size_t>(i) * 4 + 2 - static_cast<std::size_t>(c)];
      }
    }
    EXPECT_EQ(translucent, 0) << frame;
    const SSlotMatch match =
        CompareSlot(rgb, kWidth, 0, 0, kWidth, kHeight, FfmpegFrameRgb(path, static_cast<int>(frame), kWidth, kHeight));
    EXPECT_LT(match.meanDifference, 6) << frame;
    EXPECT_GT(match.psnr, 30) << frame;
  }
  std::vector<BYTE> pixels(kWidth * kHeight * 4);
  // A row of 180 pixels needs 720 bytes, so a stride of 10 would make rows overlap and is refused.
  EXPECT_EQ(decoder->GetFrame(0, kWidth, kHeight, pixels.data(), 10), E_INVALIDARG);
}

}  // namespace
