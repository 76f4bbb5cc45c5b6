// The DVD-VR copy engine with the real device servers: ryxdisc.so reading a
// DVD_RTAV folder or a genisoimage -udf image, quarnel.so and the burn
// engine writing libburn stdio: pseudo-drives of DVD-RW, DVD-RAM and DVD-R
// media. Each written volume is read back through the disc control (its UDF
// reader): VR_MANGR.IFO must be the working manager's image and parse
// again, and VR_MOVIE.VRO the kept VOBs' source bytes in table order.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "testing/server_module.h"
#include "libs/copyengine/control/tests/engine_answer_matrix.h"
#include "libs/copyengine/control/tests/scripted_engine.h"
#include "libs/copyengine/dvdvr/engine/dvdvr_copy_engine.h"
#include "libs/copyengine/dvdvideo/dvd_copy_records.h"
#include "libs/copyengine/dvdvr/tests/vr_test_support.h"
#include "libs/copyengine/dvdvr/vr_layout.h"
#include "platform/com/activation.h"
#include "testing/build_paths.h"
#include "testing/test_support.h"

namespace {

namespace fs = std::filesystem;
using corvala::testing::MakeTempDir;

HWND const kWindow = reinterpret_cast<HWND>(0x10);

// The notices a run posts, and waits for them with a deadline.
class Notices {
 public:
  CopyNotifyPoster Poster() {
    return [this](HWND, UINT, WPARAM code, LPARAM value) {
      std::lock_guard<std::mutex> lock(mutex_);
      codes_.emplace_back(static_cast<int>(code), static_cast<long>(value));
      changed_.notify_all();
      return TRUE;
    };
  }
  bool WaitFor(int code, std::chrono::seconds bound = std::chrono::seconds(120)) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, bound, [&] {
      for (const auto& c : codes_)
        if (c.first == code) return true;
      return false;
    });
  }
  int WaitForFinal() {
    std::unique_lock<std::mutex> lock(mutex_);
    int final = -1;
    changed_.wait_for(lock, std::chrono::seconds(180), [&] {
      for (const auto& c : codes_)
        if (c.first == 3 || c.first == 19 || c.first == 20) final = c.first;
      return final != -1;
    });
    return final;
  }
  // The codes without the progress values, repeated ones once.
  std::vector<int> Phases() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<int> phases;
    for (const auto& c : codes_)
      if (phases.empty() || phases.back() != c.first) phases.push_back(c.first);
    return phases;
  }
  std::vector<std::pair<int, long>> All() {
    std::lock_guard<std::mutex> lock(mutex_);
    return codes_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<int, long>> codes_;
};

std::vector<std::uint8_t> Pattern(std::size_t bytes, std::uint8_t seed) {
  std::vector<std::uint8_t> data(bytes);
  for (std::size_t i = 0; i < bytes; ++i) data[i] = static_cast<std::uint8_t>(seed + i * 31 + i / 2048);
  return data;
}

void WriteFile(const fs::path& path, const std::vector<std::uint8_t>& data) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

std::vector<std::uint8_t> ReadFile(const fs::path& path, std::uint64_t offset = 0, std::uint64_t bytes = ~0ull) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  std::vector<std::uint8_t> data;
  char c;
  while (data.size() < bytes && in.get(c)) data.push_back(static_cast<std::uint8_t>(c));
  return data;
}

// A file of a written volume through the disc control (its UDF reader on the drive's file).
std::vector<std::uint8_t> VolumeFile(const fs::path& image, const char* path) {
  CComPtr<IDiscControl> disc;
  EXPECT_EQ(CobindCoCreateInstance(CLSID_DiscControl, nullptr, CLSCTX_INPROC_SERVER, IID_IDiscControl,
                                   reinterpret_cast<void**>(&disc.p)),
            S_OK);
  if (!disc || FAILED(disc->Open(CComBSTR(image.string()), 0))) return {};
  DiscFileHandle handle = 0;
  std::vector<std::uint8_t> data;
  if (SUCCEEDED(disc->OpenFile(CComBSTR(path), 0x80000000u, 1, 3, 0, &handle))) {
    ULONGLONG size = 0;
    disc->GetFileSize(handle, &size);
    data.resize(size);
    ULONG read = 0;
    if (size) disc->ReadFile(handle, data.data(), static_cast<ULONG>(size), &read);
    data.resize(read);
    disc->CloseFile(handle);
  }
  disc->Close();
  return data;
}

class VrEngineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const char* module : {CORVALA_RYXDISC_SERVER, CORVALA_QUARNEL_SERVER, CORVALA_TALLYRA_SERVER})
      ASSERT_NE(LoadRegisteredServer(module), nullptr);
  }
  void SetUp() override {
    dir = MakeTempDir("dvdvr-engine");
    source = dir / "source";
    staging = dir / "staging";
    fs::create_directories(source / "DVD_RTAV");
    fs::create_directories(staging);
    recorders = dir / "recorders.txt";
    ::setenv("CORVALA_EXTRA_RECORDERS", ("@" + recorders.string()).c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("CORVALA_EXTRA_RECORDERS");
    fs::remove_all(dir);
  }

  // The source folder of `volume`: its manager and VRO files of patterned
  // bytes, as large as the manager's VOBs and groups reach.
  void MakeSource(const vrfx::Volume& volume, std::size_t audioBytes = 5000) {
    const vrfx::Built built = vrfx::Build(volume);
    WriteFile(source / "DVD_RTAV" / "VR_MANGR.IFO", built.bytes);
    CVrManager m;
    ASSERT_EQ(m.Parse(built.bytes.data(), built.bytes.size()), 1);
    std::int64_t movie = 0, still = 0;
    for (int v = 1; v <= m.GetMovieVobCount(); ++v) {
      VrVobInfo info;
      m.GetMovieVobInfo(v, &info);
      movie = std::max(movie, info.endSector);
    }
    for (int g = 1; g <= m.GetStillGroupCount(); ++g) {
      VrGroupInfo info;
      m.GetStillGroupInfo(g, &info);
      still = std::max(still, info.endSector);
    }
    movieBytes = Pattern(static_cast<std::size_t>(movie) * 2048, 3);
    WriteFile(source / "DVD_RTAV" / "VR_MOVIE.VRO", movieBytes);
    if (still) {
      WriteFile(source / "DVD_RTAV" / "VR_STILL.VRO", Pattern(static_cast<std::size_t>(still) * 2048, 77));
      WriteFile(source / "DVD_RTAV" / "VR_AUDIO.VRO", Pattern(audioBytes, 151));
    }
  }

  // The drive list; a drive's file is made empty (a blank disc) when missing.
  void SetDrives(const std::string& list, std::vector<fs::path> blanks = {}) {
    for (const fs::path& blank : blanks)
      if (!fs::exists(blank)) std::ofstream(blank).flush();
    std::ofstream(recorders) << list;
  }

  std::unique_ptr<CDVDVRCopyEngine> Engine() {
    auto engine = std::make_unique<CDVDVRCopyEngine>(notices.Poster());
    engine->SetNotifyWindow(kWindow);
    return engine;
  }

  // The kept VOBs' source bytes in table order.
  std::vector<std::uint8_t> KeptMovie(const CVrManager& working) {
    CVrManager source;
    const auto bytes = ReadFile(this->source / "DVD_RTAV" / "VR_MANGR.IFO");
    EXPECT_EQ(source.Parse(bytes.data(), bytes.size()), 1);
    std::vector<std::uint8_t> kept;
    for (const VrSourceRange& r : VrKeptMovieRanges(source, working))
      kept.insert(kept.end(), movieBytes.begin() + static_cast<std::ptrdiff_t>(r.firstSector * 2048),
                  movieBytes.begin() + static_cast<std::ptrdiff_t>((r.firstSector + r.sectors) * 2048));
    return kept;
  }

  // Checks the volume written into `drive` against the engine's working manager.
  void ExpectVolume(const fs::path& drive, const CDVDVRCopyEngine& engine, std::uint64_t managerStart) {
    const VrBytes& manager = engine.WorkingManager()->GetFileImage();
    EXPECT_EQ(ReadFile(drive, managerStart * 2048, manager.size()), manager);
    const auto ifo = VolumeFile(drive, "DVD_RTAV\\VR_MANGR.IFO");
    EXPECT_EQ(ifo, manager);
    CVrManager again;
    EXPECT_EQ(again.Parse(ifo.data(), ifo.size()), 1);
    EXPECT_EQ(VolumeFile(drive, "DVD_RTAV\\VR_MOVIE.VRO"), KeptMovie(*engine.WorkingManager()));
  }

  fs::path dir, source, staging, recorders;
  std::vector<std::uint8_t> movieBytes;
  Notices notices;
};

// The stream queries answer from the manager: a movie title from its first
// cell's VOB stream entry (video attribute word 0x5100: MPEG-2, PAL, 4:3;
// one audio stream coded 3; no subpicture), a still title from its first
// group (picture kind 3: its own audio from the still stream entry and the
// after-recorded audio, and a subpicture). The playback type gives the
// program's kind and whether the audio coding changes between its cells.
TEST_F(VrEngineTest, StreamQueriesAnswerFromTheManager) {
  vrfx::Volume volume = vrfx::FullVolume();
  volume.vobs[0].stream = 2;              // title 1 opens on stream entry 2
  volume.groups[0].pictures[0].type = 3;  // title 2: both audio kinds, a subpicture
  MakeSource(volume);
  auto engine = Engine();
  CopyVideoAttributes video{};
  CopyAudioStream audio[kMaxAudioRecords] = {};
  CopySubPictureStream sub[kMaxSubPictureRecords] = {};
  CopyPlaybackType type{};
  ULONG count = 0;
  EXPECT_EQ(engine->GetAudioStreams(1, &count, audio), E_FAIL);  // no source yet
  EXPECT_EQ(engine->GetTitlePlaybackType(1, &type), E_FAIL);
  ASSERT_EQ(engine->SetSource(CComBSTR(source.string())), S_OK);

  ASSERT_EQ(engine->GetVideoAttributes(1, &video), S_OK);
  EXPECT_EQ(std::vector<std::uint32_t>(video.words, video.words + 4), (std::vector<std::uint32_t>{1, 0, 0, 1}));
  ASSERT_EQ(engine->GetAudioStreams(1, &count, audio), S_OK);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(std::vector<std::uint32_t>(audio[0].words, audio[0].words + 3),
            (std::vector<std::uint32_t>{1, 3, 0xFFFFFFFFu}));
  ASSERT_EQ(engine->GetSubPictureStreams(1, &count, sub), S_OK);
  EXPECT_EQ(count, 0u);

  EXPECT_EQ(engine->GetVideoAttributes(2, &video), E_FAIL);  // a still title has no movie VOB
  ASSERT_EQ(engine->GetAudioStreams(2, &count, audio), S_OK);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(audio[0].words[1], (0xBCC9u >> 13) & 3);  // the still stream entry's attribute word
  EXPECT_EQ(audio[1].words[1], (0x1234u >> 13) & 3);  // the after-recorded audio's
  ASSERT_EQ(engine->GetSubPictureStreams(2, &count, sub), S_OK);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(sub[0].words[0], 1u);
  EXPECT_EQ(sub[0].words[1], 0xFFFFFFFFu);

  const struct {
    ULONG title;
    std::uint32_t kind, varies;
  } types[] = {{1, 0, 0}, {2, 1, 0}, {3, 2, 0}, {4, 3, 0}, {9, 0xFFFF, 0}};
  for (const auto& t : types) {
    SCOPED_TRACE(t.title);
    ASSERT_EQ(engine->GetTitlePlaybackType(t.title, &type), S_OK);
    EXPECT_EQ(type.words[0], t.kind);
    EXPECT_EQ(type.words[1], 2u);
    EXPECT_EQ(type.words[7], t.varies);
  }
  EXPECT_EQ(engine->GetTitlePlaybackType(1, nullptr), S_FALSE);
  for (ULONG title : {0u, 5u}) {
    EXPECT_EQ(engine->GetVideoAttributes(title, &video), E_FAIL);
    EXPECT_EQ(engine->GetAudioStreams(title, &count, audio), E_FAIL);
    EXPECT_EQ(engine->GetSubPictureStreams(title, &count, sub), E_FAIL);
  }
  EXPECT_EQ(engine->GetAudioStreams(1, nullptr, audio), E_FAIL);
  EXPECT_EQ(engine->GetSubPictureStreams(1, &count, nullptr), E_FAIL);

  // The unchanged volume: title 1's cells are coded 0 and 3.
  MakeSource(vrfx::FullVolume());
  engine = Engine();
  ASSERT_EQ(engine->SetSource(CComBSTR(source.string())), S_OK);
  ASSERT_EQ(engine->GetTitlePlaybackType(1, &type), S_OK);
  EXPECT_EQ(type.words[7], 1u);
}

TEST_F(VrEngineTest, SourceTitlesChaptersAndSizes) {
  MakeSource(vrfx::FullVolume());
  SetDrives("DVD-RW:40000=" + (dir / "rw.img").string() + ";DVD-RAM:40000=" + (dir / "ram.img").string(),
            {dir / "rw.img", dir / "ram.img"});
  auto engine = Engine();
  ASSERT_EQ(engine->SetSource(CComBSTR(source.string())), S_OK);
  EXPECT_EQ(engine->SetSource(CComBSTR(source.string())), E_FAIL);
  ExpectFixedAnswers(*engine, EngineColumn::DvdVr);
  ULONG value = 0;
  ASSERT_EQ(engine->GetTitleCount(&value), S_OK);
  EXPECT_EQ(value, 4u);
  ASSERT_EQ(engine->GetChapterCount(1, &value), S_OK);
  EXPECT_EQ(value, 3u);
  ASSERT_EQ(engine->GetDiscVersion(&value), S_OK);
  EXPECT_EQ(value, 0x0110u);
  ULONGLONG ms = 0, bytes = 0;
  ASSERT_EQ(engine->GetTitleDuration(1, &ms), S_OK);
  EXPECT_EQ(ms, 9000u);
  ASSERT_EQ(engine->GetChapterSize(1, 3, &bytes), S_OK);
  EXPECT_EQ(bytes, 25u * 2048);
  CComBSTR name;
  ASSERT_EQ(engine->GetTitleName(2, &name), S_OK);
  EXPECT_EQ(BstrToUtf8(name), "Holiday");
  EXPECT_EQ(engine->MarkAudioStream(1, 2, FALSE), E_FAIL);
  EXPECT_EQ(engine->MarkAudioStream(1, 1, FALSE), S_OK);
  EXPECT_EQ(engine->MarkTitle(5, FALSE), E_FAIL);
  EXPECT_EQ(engine->MarkChapter(1, 4, FALSE), E_FAIL);

  // Nothing is kept after SetSource; a kept chapter brings its cell, the
  // manager, the space before it and the after-recorded audio.
  const std::uint64_t manager = (fs::file_size(source / "DVD_RTAV" / "VR_MANGR.IFO") + 2047) / 2048 * 2048;
  struct {
    const char* target;
    std::uint64_t before;
  } targets[] = {{"Z:\\", 9088}, {"Y:\\", 1024}};
  for (const auto& t : targets) {
    ASSERT_EQ(engine->SetTarget(CComBSTR(t.target)), S_OK);
    ASSERT_EQ(engine->Reset(TRUE), S_OK);
    ASSERT_EQ(engine->GetTotalSize(&bytes), S_OK);
    EXPECT_EQ(bytes, 0u);
    ASSERT_EQ(engine->MarkChapter(1, 3, FALSE), S_OK);
    ASSERT_EQ(engine->GetTotalSize(&bytes), S_OK);
    EXPECT_EQ(bytes, 25u * 2048 + manager + t.before * 2048 + 5000) << t.target;
  }
}

TEST_F(VrEngineTest, RefusedSources) {
  auto engine = Engine();
  EXPECT_EQ(engine->SetSource(CComBSTR(source.string())), E_COPY_NO_SOURCE_FILE);
  std::ofstream(source / "DVD_RTAV" / "VR_MANGR.IFO") << "DVD_RTR_VMG1 and more";
  EXPECT_EQ(Engine()->SetSource(CComBSTR(source.string())), E_FAIL);
  vrfx::Volume many = vrfx::MovieOnlyVolume();
  many.programs.resize(100, many.programs[0]);
  MakeSource(many);
  EXPECT_EQ(Engine()->SetSource(CComBSTR(source.string())), E_FAIL);  // past the 99-title keep table
}

struct DirectCase {
  const char* name;
  const char* medium;
  std::uint64_t managerStart;
  bool erase;
};

class VrEngineDirect : public VrEngineTest, public ::testing::WithParamInterface<DirectCase> {};

TEST_P(VrEngineDirect, WritesTheKeptSelection) {
  MakeSource(vrfx::FullVolume());
  const fs::path drive = dir / "target.img";
  if (GetParam().erase) WriteFile(drive, Pattern(3000 * 2048, 200));  // a rewritable disc with data
  SetDrives(std::string(GetParam().medium) + ":40000=" + drive.string(), {drive});
  auto engine = Engine();
  ASSERT_EQ(engine->SetSource(CComBSTR(source.string())), S_OK);
  ASSERT_EQ(engine->SetTarget(CComBSTR("Z:\\")), S_OK);
  ASSERT_EQ(engine->SetStagingDirectory(CComBSTR(staging.string())), S_OK);
  ASSERT_EQ(engine->Reset(FALSE), S_OK);
  ASSERT_EQ(engine->MarkChapter(1, 2, TRUE), S_OK);  // inside the cell of two entry points
  ASSERT_EQ(engine->Start(), S_OK);
  const int final = notices.WaitForFinal();
  const std::vector<int> phases = notices.Phases();
  ASSERT_EQ(final, 19) << ::testing::PrintToString(phases);
  ASSERT_GE(phases.size(), 4u);
  EXPECT_EQ(phases.front(), 0);
  EXPECT_EQ(std::vector<int>(phases.end() - 3, phases.end()), (std::vector<int>{12, 14, 19}));
  EXPECT_EQ(std::count(phases.begin(), phases.end(), 9), GetParam().erase ? 1 : 0);
  for (const auto& [code, value] : notices.All())
    if (code == 1) {
      EXPECT_LE(value, 99);
    }
  ExpectVolume(drive, *engine, GetParam().managerStart);
  auto r = ReadBack(*engine->WorkingManager());
  // Chapter 2 of cell 1 went; the cell's first entry point lies at its
  // start, so the cell is one chapter now.
  EXPECT_EQ(r->GetEntryPointCount(1, 1), 0);
  EXPECT_EQ(r->GetProgramCount(), 3);         // the protected title is not copied
}

INSTANTIATE_TEST_SUITE_P(Media, VrEngineDirect,
                         ::testing::Values(DirectCase{"DvdRw", "DVD-RW", 9088, true},
                                           DirectCase{"DvdRam", "DVD-RAM", 1024, false},
                                           DirectCase{"BlankDvdR", "DVD-R", 1024, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VrEngineTest, WrittenDvdRIsRefused) {
  MakeSource(vrfx::MovieOnlyVolume());
  const fs::path drive = dir / "written.img";
  WriteFile(drive, Pattern(64 * 2048, 9));
  SetDrives("DVD-R:40000=" + drive.string());
  auto engine = Engine();
  ASSERT_EQ(engine->SetSource(CComBSTR(source.string())), S_OK);
  ASSERT_EQ(engine->SetTarget(CComBSTR("Z:\\")), S_OK);
  ASSERT_EQ(engine->Reset(FALSE), S_OK);
  EXPECT_EQ(engine->Start(), E_FAIL);
  EXPECT_EQ(engine->Resume(), E_FAIL);  // nothing waits
}

TEST_F(VrEngineTest, MovieOnlySourceHasNoStillFile) {
  MakeSource(vrfx::MovieOnlyVolume());
  const fs::path drive = dir / "ram.img";
  SetDrives("DVD-RAM:40000=" + drive.string(), {drive});
  auto engine = Engine();
  ASSERT_EQ(engine->SetSource(CComBSTR(source.string())), S_OK);
  ASSERT_EQ(engine->SetTarget(CComBSTR("Z:")), S_OK);
  ASSERT_EQ(engine->Reset(FALSE), S_OK);
  ASSERT_EQ(engine->Start(), S_OK);
  ASSERT_EQ(notices.WaitForFinal(), 19);
  ExpectVolume(drive, *engine, 1024);
  EXPECT_EQ(VolumeFile(drive, "DVD_RTAV\\VR_MOVIE.VRO").size(), 72u * 2048);
  EXPECT_TRUE(VolumeFile(drive, "DVD_RTAV\\VR_STILL.VRO").empty());
  EXPECT_TRUE(VolumeFile(drive, "DVD_RTAV\\VR_AUDIO.VRO").empty());
}

// Nothing kept: the target still receives the rebuilt manager and the gap.
TEST_F(VrEngineTest, NoKeptChapterWritesTheManager) {
  MakeSource(vrfx::FullVolume());
  const fs::path drive = dir / "ram.img";
  SetDrives("DVD-RAM:40000=" + drive.string(), {drive});
  auto engine = Engine();
  ASSERT_EQ(engine->SetSource(CComBSTR(source.string())), S_OK);
  ASSERT_EQ(engine->SetTarget(CComBSTR("Z:\\")), S_OK);
  ASSERT_EQ(engine->Start(), S_OK);
  ASSERT_EQ(notices.WaitForFinal(), 19);
  const VrBytes& manager = engine->WorkingManager()->GetFileImage();
  EXPECT_EQ(VolumeFile(drive, "DVD_RTAV\\VR_MANGR.IFO"), manager);
  auto r = ReadBack(*engine->WorkingManager());
  EXPECT_EQ(r->GetProgramCount(), 0);
  const auto gap = ReadFile(drive, (1024 + manager.size() / 2048) * 2048, 16384 * 2048);
  EXPECT_EQ(gap.size(), 16384u * 2048);
  EXPECT_TRUE(std::all_of(gap.begin(), gap.end(), [](std::uint8_t b) { return b == 0; }));
}

// Source and target the same drive: the volume goes to a staged image, the
// run asks for a disc (an unsuitable one keeps it waiting), erases the
// DVD-RW put in and writes the image behind the file system.
TEST_F(VrEngineTest, StagedCopyThroughTheSameDrive) {
  MakeSource(vrfx::FullVolume());
  const fs::path image = dir / "source.iso";
  ASSERT_EQ(std::system(("genisoimage -quiet -udf -V DVDVR_SRC -o " + image.string() + " " + source.string()).c_str()), 0);
  SetDrives("DVD-R=image:" + image.string());
  auto engine = Engine();
  ASSERT_EQ(engine->SetSource(CComBSTR("Z:\\")), S_OK);
  ASSERT_EQ(engine->SetTarget(CComBSTR("Z:\\")), S_OK);
  ASSERT_EQ(engine->SetStagingDirectory(CComBSTR(staging.string())), S_OK);
  ASSERT_EQ(engine->Reset(FALSE), S_OK);
  ASSERT_EQ(engine->MarkTitle(2, TRUE), S_OK);  // no stills of title 2
  ASSERT_EQ(engine->Start(), S_OK);
  ASSERT_TRUE(notices.WaitFor(6));
  {
    const std::vector<int> phases = notices.Phases();
    ASSERT_GE(phases.size(), 4u);
    EXPECT_EQ(phases[0], 0);
    EXPECT_EQ(phases[1], 4);
    EXPECT_EQ(phases[phases.size() - 2], 8);
    EXPECT_EQ(phases.back(), 6);
  }
  EXPECT_TRUE(fs::exists(staging / "disc.img"));
  const fs::path written = dir / "written.img";
  WriteFile(written, Pattern(64 * 2048, 9));
  SetDrives("DVD-R:40000=" + written.string());
  EXPECT_EQ(engine->Resume(), S_OK);
  EXPECT_EQ(engine->CopyState(), CDVDVRCopyEngine::kWaitingForDisc);
  const fs::path drive = dir / "rw.img";
  SetDrives("DVD-RW:40000=" + drive.string(), {drive});
  EXPECT_EQ(engine->Resume(), S_OK);
  const int final = notices.WaitForFinal();
  const std::vector<int> phases = notices.Phases();
  ASSERT_EQ(final, 19) << ::testing::PrintToString(phases);
  const auto six = std::find(phases.begin(), phases.end(), 6);
  const std::vector<int> after(six, phases.end());
  ASSERT_GE(after.size(), 8u);
  EXPECT_EQ(std::vector<int>(after.begin(), after.begin() + 2), (std::vector<int>{6, 9}));
  EXPECT_EQ(std::vector<int>(after.end() - 4, after.end()), (std::vector<int>{2, 12, 14, 19}));
  EXPECT_NE(std::find(after.begin(), after.end(), 11), after.end());
  ExpectVolume(drive, *engine, 9088);
  EXPECT_FALSE(fs::exists(staging / "disc.img"));  // the reader's Close took the image
}

TEST_F(VrEngineTest, StopWhileWaitingForADisc) {
  MakeSource(vrfx::FullVolume());
  const fs::path image = dir / "source.iso";
  ASSERT_EQ(std::system(("genisoimage -quiet -udf -o " + image.string() + " " + source.string()).c_str()), 0);
  SetDrives("DVD-R=image:" + image.string());
  auto engine = Engine();
  ASSERT_EQ(engine->SetSource(CComBSTR("Z:\\")), S_OK);
  ASSERT_EQ(engine->SetTarget(CComBSTR("Z:\\")), S_OK);
  ASSERT_EQ(engine->SetStagingDirectory(CComBSTR(staging.string())), S_OK);
  ASSERT_EQ(engine->Reset(FALSE), S_OK);
  ASSERT_EQ(engine->Start(), S_OK);
  ASSERT_TRUE(notices.WaitFor(6));
  EXPECT_EQ(engine->Stop(), S_OK);
  EXPECT_EQ(notices.WaitForFinal(), 20);
  EXPECT_FALSE(fs::exists(staging / "disc.img"));
}

TEST_F(VrEngineTest, DestructionStopsARunningCopy) {
  MakeSource(vrfx::FullVolume());
  const fs::path drive = dir / "ram.img";
  SetDrives("DVD-RAM:40000=" + drive.string(), {drive});
  auto engine = Engine();
  ASSERT_EQ(engine->SetSource(CComBSTR(source.string())), S_OK);
  ASSERT_EQ(engine->SetTarget(CComBSTR("Z:\\")), S_OK);
  ASSERT_EQ(engine->Reset(FALSE), S_OK);
  ASSERT_EQ(engine->Start(), S_OK);
  EXPECT_EQ(engine->Start(), E_FAIL);  // one run at a time
  ASSERT_TRUE(notices.WaitFor(27));
  engine.reset();
  // The destructor stopped and joined the thread: its final notice is in.
  const int final = notices.WaitForFinal();
  EXPECT_TRUE(final == 20 || final == 19) << final;
}

// Through the copy control, probed fourth after three engines that refuse
// the source: the control keeps the DVD-VR engine and the copy runs.
TEST_F(VrEngineTest, ReachedThroughTheCopyControl) {
  MakeSource(vrfx::MovieOnlyVolume());
  const fs::path drive = dir / "ram.img";
  SetDrives("DVD-RAM:40000=" + drive.string(), {drive});
  auto log = std::make_shared<ScriptedEngineLog>();
  std::vector<CopyEngineMaker> probe = ScriptedProbeList(
      {{"cd", E_FAIL, std::nullopt, S_OK}, {"image", E_FAIL, std::nullopt, S_OK}, {"dvd-video", E_FAIL, std::nullopt, S_OK}},
      log);
  probe.push_back([this]() -> std::unique_ptr<CCopyEngine> { return std::make_unique<CDVDVRCopyEngine>(notices.Poster()); });
  CComPtr<CTamsikControl> control = CTamsikControl::Make(probe);
  ASSERT_EQ(control->Open(0), S_OK);
  ASSERT_EQ(control->SetNotifyWindow(kWindow), S_OK);
  ASSERT_EQ(control->SetSource(CComBSTR(source.string())), S_OK);
  EXPECT_EQ(log->destroyed, 3);
  ULONG type = 0, version = 0;
  ASSERT_EQ(control->GetDiscType(&type, &version), S_OK);
  EXPECT_EQ(type, static_cast<ULONG>(COPY_DISC_DVD_VR));
  ULONG chapters = 0;
  ASSERT_EQ(control->GetChapterCount(1, &chapters), S_OK);
  EXPECT_EQ(chapters, 4u);
  ASSERT_EQ(control->SetTarget(CComBSTR("Z:\\")), S_OK);
  ASSERT_EQ(control->MarkTitle(1, FALSE), S_OK);
  ASSERT_EQ(control->Start(), S_OK);
  ASSERT_EQ(notices.WaitForFinal(), 19);
  EXPECT_EQ(VolumeFile(drive, "DVD_RTAV\\VR_MOVIE.VRO"), movieBytes);
  EXPECT_EQ(control->Close(), S_OK);
}

std::string Output(const std::string& command) {
  std::string text;
  if (FILE* pipe = ::popen((command + " 2>&1").c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    ::pclose(pipe);
  }
  return text;
}

// Real program streams: two recordings made by ffmpeg -target pal-dvd, cut
// into the VOBUs their time maps list. The first title is dropped; the
// written VR_MOVIE.VRO is the second recording, which ffprobe reads, and
// udfinfo reads the volume.
TEST_F(VrEngineTest, RecordedStreamsReadBackWithFfprobeAndUdfinfo) {
  const fs::path mpg = dir / "recording.mpg";
  ASSERT_EQ(std::system(("ffmpeg -v error -f lavfi -i testsrc=size=720x576:rate=25 -f lavfi -i sine=frequency=440 "
                         "-t 3 -target pal-dvd -y " + mpg.string()).c_str()),
            0);
  const std::vector<std::uint8_t> stream = ReadFile(mpg);
  ASSERT_EQ(stream.size() % 2048, 0u);
  const auto sectors = static_cast<std::uint32_t>(stream.size() / 2048);
  vrfx::Volume v = vrfx::MovieOnlyVolume();
  for (auto& vob : v.vobs) {
    vob.vobus.clear();
    for (std::uint32_t left = sectors; left > 0; left -= std::min<std::uint32_t>(left, 100))
      vob.vobus.push_back(static_cast<std::uint16_t>(std::min<std::uint32_t>(left, 100)));
  }
  v.programs.push_back(v.programs[0]);
  v.programs[0].cells.resize(1);
  v.programs[1].cells.erase(v.programs[1].cells.begin());
  MakeSource(v);
  movieBytes = stream;
  movieBytes.insert(movieBytes.end(), stream.begin(), stream.end());
  WriteFile(source / "DVD_RTAV" / "VR_MOVIE.VRO", movieBytes);

  const fs::path drive = dir / "rw.img";
  SetDrives("DVD-RW:40000=" + drive.string(), {drive});
  auto engine = Engine();
  ASSERT_EQ(engine->SetSource(CComBSTR(source.string())), S_OK);
  ASSERT_EQ(engine->SetTarget(CComBSTR("Z:\\")), S_OK);
  ASSERT_EQ(engine->SetDiscVolumeName(CComBSTR("MY_RECORDINGS")), S_OK);
  ASSERT_EQ(engine->MarkTitle(2, FALSE), S_OK);
  ASSERT_EQ(engine->Start(), S_OK);
  ASSERT_EQ(notices.WaitForFinal(), 19);
  ExpectVolume(drive, *engine, 9088);
  const std::vector<std::uint8_t> movie = VolumeFile(drive, "DVD_RTAV\\VR_MOVIE.VRO");
  EXPECT_EQ(movie, stream);
  const fs::path copied = dir / "copied.vro";
  WriteFile(copied, movie);
  const std::string probe = Output("ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 " +
                                   copied.string());
  EXPECT_NE(probe.find("mpeg2video,720,576"), std::string::npos) << probe;
  EXPECT_NE(probe.find("ac3"), std::string::npos) << probe;
  const std::string udf = Output("udfinfo " + drive.string());
  EXPECT_NE(udf.find("MY_RECORDINGS"), std::string::npos) << udf;
  EXPECT_NE(udf.find("udfrev=2.00"), std::string::npos) << udf;
}

// A manager declaring a VOB of 1 GiB over a sparse VR_MOVIE.VRO: the file
// is written in five extents, and the volume reads it back whole, its
// last sector behind the last extent boundary.
TEST_F(VrEngineTest, OneGibVobInFiveExtents) {
  vrfx::Volume v = vrfx::MovieOnlyVolume();
  v.vobs.resize(1);
  v.vobs[0].vobus.assign(512, 1023);
  v.vobs[0].vobus.push_back(512);  // 524,288 sectors
  v.programs[0].cells.resize(1);
  const vrfx::Built built = vrfx::Build(v);
  WriteFile(source / "DVD_RTAV" / "VR_MANGR.IFO", built.bytes);
  {
    std::ofstream(source / "DVD_RTAV" / "VR_MOVIE.VRO").flush();
    fs::resize_file(source / "DVD_RTAV" / "VR_MOVIE.VRO", 1ull << 30);
    std::fstream tail(source / "DVD_RTAV" / "VR_MOVIE.VRO", std::ios::in | std::ios::out | std::ios::binary);
    tail.seekp((1ll << 30) - 5);
    tail.write("LAST", 4);
  }
  const fs::path drive = dir / "ram.img";
  SetDrives("DVD-RAM:600000=" + drive.string(), {drive});
  auto engine = Engine();
  ASSERT_EQ(engine->SetSource(CComBSTR(source.string())), S_OK);
  ASSERT_EQ(engine->SetTarget(CComBSTR("Z:\\")), S_OK);
  ASSERT_EQ(engine->Reset(FALSE), S_OK);
  ASSERT_EQ(engine->Start(), S_OK);
  ASSERT_EQ(notices.WaitForFinal(), 19);
  const CVrLayout layout = CVrLayout::For(*engine->WorkingManager(), kVrMediumDvdRam, 0);
  ASSERT_EQ(layout.files.size(), 2u);
  EXPECT_EQ(layout.files[1].extents.size(), 5u);

  CComPtr<IDiscControl> disc;
  ASSERT_EQ(CobindCoCreateInstance(CLSID_DiscControl, nullptr, CLSCTX_INPROC_SERVER, IID_IDiscControl,
                                   reinterpret_cast<void**>(&disc.p)),
            S_OK);
  ASSERT_EQ(disc->Open(CComBSTR(drive.string()), 0), S_OK);
  DiscFileHandle handle = 0;
  ASSERT_EQ(disc->OpenFile(CComBSTR("DVD_RTAV\\VR_MOVIE.VRO"), 0x80000000u, 1, 3, 0, &handle), S_OK);
  ULONGLONG size = 0;
  ASSERT_EQ(disc->GetFileSize(handle, &size), S_OK);
  EXPECT_EQ(size, 1ull << 30);
  const std::uint64_t boundary = std::uint64_t{layout.files[1].extents[4].firstSector - layout.movieStart} * 2048;
  std::vector<std::uint8_t> across(4096);
  ASSERT_EQ(disc->SeekFile(handle, static_cast<LONG>(boundary - 2048), 0, 0), S_OK);
  ULONG read = 0;
  ASSERT_EQ(disc->ReadFile(handle, across.data(), 4096, &read), S_OK);
  EXPECT_EQ(read, 4096u);
  std::vector<std::uint8_t> last(5);
  ASSERT_EQ(disc->SeekFile(handle, static_cast<LONG>((1ll << 30) - 5), 0, 0), S_OK);
  ASSERT_EQ(disc->ReadFile(handle, last.data(), 5, &read), S_OK);
  EXPECT_EQ(std::string(last.begin(), last.begin() + 4), "LAST");
  disc->CloseFile(handle);
  disc->Close();
}

// A selection larger than one disc is refused; option 0x10 raises a disc
// from 2,293,760 to 4,173,824 sectors and lets the same selection start.
TEST_F(VrEngineTest, SelectionLargerThanOneDiscIsRefused) {
  vrfx::Volume v = vrfx::MovieOnlyVolume();
  v.vobs.resize(1);
  v.vobs[0].vobus.assign(2300, 1000);  // 2,300,000 sectors
  v.programs[0].cells.resize(1);
  const vrfx::Built built = vrfx::Build(v);
  WriteFile(source / "DVD_RTAV" / "VR_MANGR.IFO", built.bytes);
  std::ofstream(source / "DVD_RTAV" / "VR_MOVIE.VRO").flush();
  fs::resize_file(source / "DVD_RTAV" / "VR_MOVIE.VRO", 2300000ull * 2048);
  const fs::path drive = dir / "ram.img";
  SetDrives("DVD-RAM:4200000=" + drive.string(), {drive});
  auto engine = Engine();
  ASSERT_EQ(engine->SetSource(CComBSTR(source.string())), S_OK);
  ASSERT_EQ(engine->SetTarget(CComBSTR("Z:\\")), S_OK);
  ASSERT_EQ(engine->Reset(FALSE), S_OK);
  EXPECT_EQ(engine->Start(), E_FAIL);
  ASSERT_EQ(engine->SetOption(CDVDVRCopyEngine::kLargeCapacityOption, TRUE), S_OK);
  ASSERT_EQ(engine->Start(), S_OK);
  ASSERT_TRUE(notices.WaitFor(27));
  EXPECT_EQ(engine->Stop(), S_OK);
  EXPECT_EQ(notices.WaitForFinal(), 20);
}

// A VRO file shorter than its manager says: the copy fails instead of
// leaving holes in the written files.
TEST_F(VrEngineTest, ShortSourceReadFailsTheCopy) {
  MakeSource(vrfx::MovieOnlyVolume());
  fs::resize_file(source / "DVD_RTAV" / "VR_MOVIE.VRO", 50 * 2048 + 100);
  const fs::path drive = dir / "ram.img";
  SetDrives("DVD-RAM:40000=" + drive.string(), {drive});
  auto engine = Engine();
  ASSERT_EQ(engine->SetSource(CComBSTR(source.string())), S_OK);
  ASSERT_EQ(engine->SetTarget(CComBSTR("Z:\\")), S_OK);
  ASSERT_EQ(engine->Reset(FALSE), S_OK);
  ASSERT_EQ(engine->Start(), S_OK);
  EXPECT_EQ(notices.WaitForFinal(), 3);
  const std::vector<int> phases = notices.Phases();
  EXPECT_EQ(std::count(phases.begin(), phases.end(), 19), 0);
  EXPECT_EQ(engine->Start(), S_OK);  // ready for another run
  EXPECT_EQ(engine->Stop(), S_OK);
}

}  // namespace
