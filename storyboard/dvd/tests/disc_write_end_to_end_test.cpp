// A disc written the way the DVD output step writes it, over the real
// servers: the authoring wrapper over the authoring filter, each rendered
// part pushed through a remultiplexing graph (file source, splitter) into
// the filter, the title records, the final write; the image read back with
// isoinfo, vcd-info and ffprobe; a disc with a menu written to a blank
// DVD+RW pseudo-recorder through the burning engine and read back with
// libdvdread.

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "components/authoring/tests/dvd_readback.h"
#include "components/burnengine/tallyra.h"
#include "idl/dvd_author.h"
#include "mpeg/testing/tone_program_stream.h"
#include "platform/com/activation.h"
#include "platform/com/com_ptr.h"
#include "platform/com/server.h"
#include "platform/graph/graph_interfaces.h"
#include "platform/ui/window/window.h"
#include "storyboard/dvd/dvd_author_wrapper.h"
#include "storyboard/dvd/remux_graph.h"
#include "testing/build_paths.h"
#include "testing/server_module.h"
#include "testing/test_support.h"
#include "testing/ui/gui_test_environment.h"

namespace {

std::string CaptureOutput(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  pclose(pipe);
  return out;
}

// The write's statuses and percents, as the output step's sink gets them.
class RecordingCallback final : public IDVDAuthorCallback {
 public:
  HRESULT QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT OnStatus(LONG code) override {
    statuses.push_back(code);
    return S_OK;
  }
  HRESULT OnProgress(LONG percent, LONG) override {
    percents.push_back(percent);
    return S_OK;
  }
  std::vector<LONG> statuses, percents;
};

class DiscWriteEndToEndTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_NE(LoadRegisteredServer(CORVALA_FILTERS_SERVER), nullptr);
    ASSERT_GE(EnsureInprocServerRegistered(CORVALA_AUTHORING_SERVER, CLSID_DVDAuthorFilter), 0);
  }

  void SetUp() override {
    ASSERT_TRUE(m_window.Create(nullptr, WS_POPUP, RECT{0, 0, 10, 10}));
    m_folder = corvala::testing::MakeTempDir("disc_write");
    m_documents = m_folder / "Documents";
    setenv("XDG_DOCUMENTS_DIR", m_documents.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("XDG_DOCUMENTS_DIR");
    unsetenv("CORVALA_EXTRA_RECORDERS");
    m_window.DestroyWindow();
  }

  // A rendered part: DVD sizes at 25 frames a second, or a Video CD's.
  std::string WritePart(const std::string& name, bool vcd, int frames) {
    corvala::testing::ToneStreamSpec spec;
    spec.frames = frames;
    if (vcd) {
      spec.width = 352;
      spec.height = 288;
      spec.bitRate = 1150000;
      spec.mpegVersion = 1;
      spec.muxType = 1;
      spec.sampleRateIndex = 0;
    }
    const int width = spec.width;
    const auto bytes = corvala::testing::EncodeToneProgramStream(
        spec, [width](int index, std::uint8_t* y, std::uint8_t*, std::uint8_t*) {
          for (int i = 0; i < width * 288; ++i) y[i] = static_cast<std::uint8_t>(16 + (i / width + index) % 200);
        });
    const auto path = m_folder / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }

  // One part through its graph into the filter, as the output step does it.
  void PushPart(IDVDAuthor5* author, const std::string& part) {
    CComPtr<IBaseFilter> filter;
    ASSERT_EQ(author->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter)), S_OK);
    CComPtr<IDShowRemuxGraph> graph;
    ASSERT_EQ(CreateRemuxGraph(filter, part.c_str(), m_window.GetSafeHwnd(), &graph.p), S_OK);
    LONG kind = 0;
    ASSERT_EQ(author->GetDiscKind(&kind), S_OK);
    ASSERT_EQ(graph->SetDiscKind(kind), S_OK);
    ASSERT_EQ(graph->Run(), S_OK);
    LONG code = 0;
    ASSERT_EQ(graph->GetEvent(&code, nullptr, nullptr, static_cast<LONG>(INFINITE)), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    EXPECT_EQ(graph->Stop(), S_OK);
  }

  CComPtr<IDVDAuthor5> MakeAuthor() {
    IDVDAuthor* raw = nullptr;
    EXPECT_EQ(CreateDVDAuthorWrapper(&raw), S_OK);
    CComPtr<IDVDAuthor> level1;
    level1.Attach(raw);
    CComPtr<IDVDAuthor5> author;
    EXPECT_EQ(level1->QueryInterface(IID_IDVDAuthor5, reinterpret_cast<void**>(&author)), S_OK);
    return author;
  }

  CWindow m_window;
  std::filesystem::path m_folder, m_documents;
};

TEST_F(DiscWriteEndToEndTest, TwoPartsBecomeADvdImageWithBothTitles) {
  auto author = MakeAuthor();
  ASSERT_TRUE(author);
  LONG count = 0;
  ASSERT_EQ(author->SetDiscKindAndCount(3, &count), S_OK);
  const std::string work = (m_folder / "work").string();
  ASSERT_EQ(author->BeginWrite(0, work.c_str(), nullptr), S_OK);
  for (int n = 0; n < 2; ++n) {
    const LONG frames[] = {0, 24};
    LONG value = 0;
    ASSERT_EQ(author->SetChapterFrames(2, frames, &value, 0), S_OK);
    PushPart(author, WritePart("part" + std::to_string(n) + ".mpg", false, 50));
    const std::string title = "Title " + std::to_string(n + 1);
    DVDTitleRecord record;
    record.title = title.c_str();
    ASSERT_EQ(author->EndTitle(&record), S_OK);
  }
  ASSERT_EQ(author->FinalWrite(0x08100000, "My CD", nullptr), S_OK);
  EXPECT_EQ(author->EndSession(), S_OK);
  const auto iso = m_documents / "My CD.iso";
  ASSERT_TRUE(std::filesystem::exists(iso));
  const std::string listing = CaptureOutput("isoinfo -l -i '" + iso.string() + "' 2>&1");
  EXPECT_NE(listing.find("VIDEO_TS"), std::string::npos) << listing;
  // The title set's VOB as the image holds it.
  const std::string vob = (m_folder / "VTS_01_1.VOB").string();
  ASSERT_EQ(std::system(("isoinfo -i '" + iso.string() + "' -x '/VIDEO_TS/VTS_01_1.VOB;1' > '" + vob + "'").c_str()), 0);
  const std::string probe = CaptureOutput("ffprobe -v error -show_entries stream=codec_name,sample_rate -of "
                                          "default=nw=1 '" + vob + "' 2>&1");
  EXPECT_NE(probe.find("codec_name=mpeg2video"), std::string::npos) << probe;
  EXPECT_NE(probe.find("sample_rate=48000"), std::string::npos) << probe;
  // Both titles in the title set's VOB: the pictures of both parts.
  const std::string pictures = CaptureOutput("ffprobe -v error -count_frames -select_streams v -show_entries "
                                             "stream=nb_read_frames -of default=nw=1:nk=1 '" + vob + "' 2>&1");
  EXPECT_EQ(std::atoi(pictures.c_str()), 100) << pictures;
}

TEST_F(DiscWriteEndToEndTest, ThreeVideoCdPartsBecomeThreeTracks) {
  auto author = MakeAuthor();
  ASSERT_TRUE(author);
  LONG count = 0;
  ASSERT_EQ(author->SetDiscKindAndCount(5, &count), S_OK);
  const std::string work = (m_folder / "work").string();
  ASSERT_EQ(author->BeginWrite(0, work.c_str(), nullptr), S_OK);
  for (int n = 0; n < 3; ++n) {
    LONG value = 0;
    ASSERT_EQ(author->BeginPart(0, &value), S_OK);
    PushPart(author, WritePart("vcd" + std::to_string(n) + ".mpg", true, 25));
    const std::string title = "Title " + std::to_string(n + 1);
    DVDTitleRecord record;
    record.title = title.c_str();
    ASSERT_EQ(author->EndTitle(&record), S_OK);
  }
  ASSERT_EQ(author->FinalWrite(0x08100000, "My CD", nullptr), S_OK);
  ASSERT_TRUE(std::filesystem::exists(m_documents / "My CD.cue"));
  const std::string info =
      CaptureOutput("cd '" + m_documents.string() + "' && vcd-info --no-banner -c 'My CD.cue' 2>&1");
  EXPECT_NE(info.find("AVSEQ03.DAT"), std::string::npos) << info;
  EXPECT_EQ(info.find("AVSEQ04.DAT"), std::string::npos) << info;
}

// A blank DVD+RW in a pseudo-recorder (an empty file) is offered after the
// image recorder; a disc with a menu written there is authored into the
// working folder, written by the burning engine with the percents of the
// write, and reads back from the recorder's file as a DVD: its title, its
// chapters and its menu. No image is left behind.
TEST_F(DiscWriteEndToEndTest, ADiscWithAMenuIsWrittenToABlankDvdPlusRwRecorder) {
  RegisterTallyraClass();
  const std::filesystem::path disc = m_folder / "blank dvd+rw.img";
  std::ofstream(disc).close();
  setenv("CORVALA_EXTRA_RECORDERS", ("DVD+RW=" + disc.string()).c_str(), 1);
  auto author = MakeAuthor();
  ASSERT_TRUE(author);
  LONG count = 0;
  ASSERT_EQ(author->SetDiscKindAndCount(3, &count), S_OK);
  ASSERT_EQ(count, 2);
  char name[kDVDRecorderNameChars] = {};
  ASSERT_EQ(author->GetRecorderName(0, name), S_OK);
  EXPECT_STREQ(name, "[A:] Disc Image");
  ASSERT_EQ(author->GetRecorderName(1, name), S_OK);
  EXPECT_EQ(std::string(name).substr(0, 5), "[Z:] ") << name;
  ASSERT_EQ(author->SelectRecorder(1), S_OK);

  RecordingCallback callback;
  const std::string work = (m_folder / "work").string();
  const std::string theme = std::string(CORVALA_THEME_DIR) + "/General/General1.qmt";
  ASSERT_EQ(author->BeginMenuWrite(0x80, 0, 0, theme.c_str(), work.c_str(), &callback), S_OK);
  const LONG frames[] = {0, 24};
  LONG value = 0;
  ASSERT_EQ(author->SetChapterFrames(2, frames, &value, 0), S_OK);
  PushPart(author, WritePart("part.mpg", false, 50));
  DVDChapterEntry chapters[2];
  chapters[0].name = "Chapter 01";
  chapters[1].name = "Chapter 02";
  DVDTitleRecord title;
  title.title = "Holiday";
  title.chapters = chapters;
  title.chapterCount = 2;
  ASSERT_EQ(author->EndTitle(&title), S_OK);
  DVDTitleRecord discTitle;
  discTitle.title = "Holiday";
  ASSERT_EQ(author->FinalWriteWithTitle(0x08240000, &discTitle, "My DVD", &callback), S_OK);
  EXPECT_EQ(author->EndSession(), S_OK);

  // The authoring's statuses, then the write to the disc and its close.
  ASSERT_GE(callback.statuses.size(), 2u);
  EXPECT_EQ(std::vector<LONG>(callback.statuses.end() - 2, callback.statuses.end()),
            (std::vector<LONG>{kDVDStatusWriting, kDVDStatusClosing}));
  ASSERT_FALSE(callback.percents.empty());
  EXPECT_EQ(callback.percents.back(), 100);
  EXPECT_FALSE(std::filesystem::exists(m_documents / "My DVD.iso"));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(work) / "disc image"));

  const SReadDisc read = ReadDvd(disc.string());
  ASSERT_TRUE(read.opened);
  ASSERT_EQ(read.titles.size(), 1u);
  EXPECT_EQ(read.titles[0].chapters, 2);
  EXPECT_NEAR(read.titles[0].durationSeconds, 2.0, 0.05);
  EXPECT_GE(read.menuPages, 1);
  EXPECT_FALSE(read.firstPageButtons.empty());
  const SPlayPosition played = ActivateMenuButton(disc.string(), 2);
  EXPECT_EQ(played.title, 1);
}

}  // namespace
