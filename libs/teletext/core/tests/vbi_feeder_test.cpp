// The VBI feeder in a temporary simulation folder: raw frames in order and
// wrapping, the next file, channels by number, live samples while
// simulating, the guide side file, record files written and replayed
// (with and without a VBI media type, damaged chunks), data units on the
// timer, a transport stream on the feeder thread, and a forwarding class
// over the VBI decoder giving the pages of feeding the samples directly.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "libs/teletext/core/dvb_teletext.h"
#include "libs/teletext/core/ntsc_decode.h"
#include "libs/teletext/core/vbi_decode.h"
#include "libs/teletext/core/vbi_feeder.h"
#include "platform/win/message_box.h"
#include "platform/win/module_path.h"
#include "testing/teletext/dvb_ts.h"
#include "testing/teletext/teletext_stream.h"
#include "testing/teletext/teletext_test_parts.h"
#include "testing/test_support.h"

namespace {

namespace fs = std::filesystem;

// Exercises CVBIFeeder by overriding the hooks it delivers through and comparing what arrives with
// files the tests have just built. CRecordingFeeder copies hook calls under a lock and wakes
// WaitFor, so a test can step the feeder with VBI_FeedData or let its timer or thread run and wait
// for enough calls. Test data carries its own index in its bytes, which lets a buffer be turned
// back into a position. CForwardingFeeder hands the data to a real decoder instead, and its tests
// compare logged events. The usual order is to set the folder, call VBI_Init, then feed.
struct SCall {
  char hook;  // 'V' DecodeVBI, 'P' DVB_DecodePS, 'T' DVB_DecodeTS
  std::vector<BYTE> data;
  // Stays 0, like kind, for 'P' and 'T' calls, whose hooks have neither value.
  WORD count = 0;
  BYTE kind = 0;
};

// Records every hook call; safe from the feeder's threads.
class CRecordingFeeder : public CVBIFeeder {
 public:
  // Stops the timer and thread while the overrides, lock and list below still exist. Left to the
  // base destructor, a late hook call could reach members already destroyed.
  ~CRecordingFeeder() override { VBI_Done(); }
  HRESULT VIDTEXT_DecodeVBI(const BYTE* data, WORD count, std::size_t size, BYTE kind) override {
    Add({'V', std::vector<BYTE>(data, data + size), count, kind});
    return S_OK;
  }
  // The DWORD argument is not recorded, so no test can check it through SCall.
  HRESULT VIDTEXT_DVB_DecodePS(const BYTE* data, DWORD, std::size_t length) override {
    Add({'P', std::vector<BYTE>(data, data + length), 0, 0});
    return S_OK;
  }
  HRESULT VIDTEXT_DVB_DecodeTS(const BYTE* data, std::size_t length) override {
    Add({'T', std::vector<BYTE>(data, data + length), 0, 0});
    return S_OK;
  }
  HRESULT VIDTEXT_SetVbiFormat(const tVbiFormat* format) override {
    std::lock_guard<std::mutex> guard(m_lock);
    // A null format is kept as an empty optional, so a test can tell "format cleared" from "format
    // set" and see the order of the two.
    formats.push_back(format ? std::optional<tVbiFormat>(*format) : std::nullopt);
    return S_OK;
  }
  HRESULT VIDTEXT_ChannelChanged(int file) override {
    std::lock_guard<std::mutex> guard(m_lock);
    // Keeps the number as the hook received it, including 0 and -1, not the file it led to.
    channels.push_back(file);
    return S_OK;
  }
  std::vector<SCall> Calls() {
    std::lock_guard<std::mutex> guard(m_lock);
    return calls;
  }
  std::vector<SCall> Take() {
    std::lock_guard<std::mutex> guard(m_lock);
    // Moving the list out leaves it empty, so the next Take or Calls sees just what came in
    // between. Calls, by contrast, copies and leaves the list as it was.
    return std::move(calls);
  }
  // Waits (at most 30 s) until `done` holds for the calls.
  template <typename Pred>
  bool WaitFor(Pred done) {
    // The predicate runs with m_lock held, so it must look at the list it is given and not call
    // Calls or Take, which would lock the same mutex again. A timeout returns the predicate's last
    // result, false if it still fails.
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return done(calls); });
  }
  std::vector<std::optional<tVbiFormat>> formats;
  std::vector<int> channels;

 protected:
  // Guards calls, formats and channels against hooks running on the feeder's threads.
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<SCall> calls;

 private:
  void Add(SCall call) {
    {
      // The inner block ends the lock before notify_all, so a woken waiter can take the mutex at
      // once.
      std::lock_guard<std::mutex> guard(m_lock);
      calls.push_back(std::move(call));
    }
    m_changed.notify_all();
  }
};

void WriteFile(const fs::path& path, const std::vector<BYTE>& bytes) {
  // The stream is a temporary, closed at the end of this statement, so the file is complete on
  // return. An existing file is replaced.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<BYTE> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that can't be opened gives an empty vector, which then fails the caller's comparison.
  return std::vector<BYTE>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Raw file `file` (1-based) of 3 frames of 16 x 1,600 bytes: frame f is
// filled with file * 16 + f.
void WriteRawFile(const fs::path& path, int file) {
  std::vector<BYTE> bytes;
  // File 2, frame 1 is 25,600 bytes of 33. The value fits a BYTE up to file 15.
  for (int frame = 0; frame < 3; ++frame) bytes.insert(bytes.end(), 25600, static_cast<BYTE>(file * 16 + frame));
  ASSERT_EQ(bytes.size(), 76800u);
  WriteFile(path, bytes);
}

// Which frame of which raw file a call carries (file * 16 + frame); -1
// for anything else.
// Indices in order, wrapping after `count`; switching simulation on may
// start the file again once (the thread or timer had begun it).
bool InOrderWithRestarts(const std::vector<int>& indices, int count) {
  for (std::size_t i = 0; i < indices.size(); ++i) {
    // A -1 marks a call that carried no recognisable unit or packet, and one of them fails the
    // whole run.
    if (indices[i] < 0) return false;
    // With count 50, both 48, 49, 0 and 48, 0, 1 pass, while 48, 50 and 48, 48 fail. A 0 is
    // accepted after any index, so a restart needs no special marking.
    if (i > 0 && indices[i] != (indices[i - 1] + 1) % count && indices[i] != 0) return false;
  }
  // An empty run fails, so a feeder that delivered nothing can't pass by default.
  return !indices.empty() && indices[0] == 0;
}

int FrameOf(const SCall& call) {
  if (call.hook != 'V' || call.data.size() != 25600 || call.count != 1 || call.kind != 0) return -1;
  // Frames are uniform and neighbours differ by 1, so comparing the two ends is enough to catch a
  // read that straddles two frames: its first and last bytes differ and the result is -1.
  return call.data[0] == call.data[25599] ? call.data[0] : -1;
}

std::vector<int> Frames(const std::vector<SCall>& calls) {
  std::vector<int> frames;
  for (const SCall& call : calls) frames.push_back(FrameOf(call));
  return frames;
}

class VbiFeederTest : public ::testing::Test {
 protected:
  // Each test gets its own folder, because the feeder registers whatever playable files it finds
  // there.
  void SetUp() override { m_dir = corvala::testing::MakeTempDir("feeder"); }
  void RawFiles(int count) {
    // Numbering starts at 1 and matches the channel numbers. Calling this again with a larger
    // count rewrites the earlier files with the same bytes.
    for (int i = 1; i <= count; ++i) WriteRawFile(m_dir / ("a" + std::to_string(i) + ".vbi"), i);
  }
  fs::path m_dir;
};

TEST_F(VbiFeederTest, RawFramesPlayInOrderThenAgainOrTheNextFile) {
  RawFiles(1);
  {
    CRecordingFeeder feeder;
    feeder.SetSimulationFolder(m_dir.string());
    ASSERT_EQ(feeder.VBI_Init(true, false), S_OK);
    ASSERT_EQ(feeder.FileCount(), 1);
    // Seven steps over three frames cover two wraps: 3 + 3 + 1.
    for (int i = 0; i < 7; ++i) ASSERT_EQ(feeder.VBI_FeedData(), S_OK);
    // One file: 3 frames, then the same file again.
    EXPECT_EQ(Frames(feeder.Take()), (std::vector<int>{16, 17, 18, 16, 17, 18, 16}));
    EXPECT_EQ(feeder.VBI_GetCurrentFilename(), "a1.vbi");
  }
  RawFiles(2);
  // The second argument of VBI_Init decides what follows frame 18, the end of file 1: true replays
  // it from 16, false goes on to file 2, whose first frame is 2 * 16 = 32.
  for (bool noAdvance : {false, true}) {
    CRecordingFeeder feeder;
    feeder.SetSimulationFolder(m_dir.string());
    ASSERT_EQ(feeder.VBI_Init(true, noAdvance), S_OK);
    ASSERT_EQ(feeder.FileCount(), 2);
    for (int i = 0; i < 5; ++i) ASSERT_EQ(feeder.VBI_FeedData(), S_OK);
    EXPECT_EQ(Frames(feeder.Take()), noAdvance ? (std::vector<int>{16, 17, 18, 16, 17})
                                               : (std::vector<int>{16, 17, 18, 32, 33}));
  }
}

TEST_F(VbiFeederTest, InitWritesTheSimulationValueBackAndRegistersTheFiles) {
  // Clears stored settings first, so a value left by an earlier run can't decide the result.
  RegDeleteTree(HKEY_LOCAL_MACHINE, kTtxRegistryRoot);
  RawFiles(2);
  {
    CRecordingFeeder feeder;
    feeder.SetSimulationFolder(m_dir.string());
    ASSERT_EQ(feeder.VBI_Init(true, false), S_OK);
    EXPECT_EQ(feeder.FileCount(), 2);
    EXPECT_EQ(corvala::registry::ReadDword(HKEY_LOCAL_MACHINE, "Software\\Drell1\\Teletext", "VBISimulation"), 0u);
  }
  // Now a value exists before VBI_Init. The second feeder must keep the 2 and not put the 0 of the
  // first run back.
  ASSERT_EQ(corvala::registry::WriteDword(HKEY_LOCAL_MACHINE, "Software\\Drell1\\Teletext", "VBISimulation", 2),
            ERROR_SUCCESS);
  CRecordingFeeder feeder;
  feeder.SetSimulationFolder(m_dir.string());
  ASSERT_EQ(feeder.VBI_Init(true, false), S_OK);
  EXPECT_EQ(corvala::registry::ReadDword(HKEY_LOCAL_MACHINE, "Software\\Drell1\\Teletext", "VBISimulation"), 2u);
  // Removes the stored 2 so that later tests start without it.
  RegDeleteTree(HKEY_LOCAL_MACHINE, kTtxRegistryRoot);
}

TEST_F(VbiFeederTest, ChannelsStepThroughTheFiles) {
  RawFiles(5);
  // A file with another extension must not be counted, or the channel numbers would shift.
  WriteFile(m_dir / "notes.txt", {1, 2, 3});
  CRecordingFeeder feeder;
  feeder.SetSimulationFolder(m_dir.string());
  ASSERT_EQ(feeder.VBI_Init(true, false), S_OK);
  ASSERT_EQ(feeder.FileCount(), 5);
  EXPECT_EQ(feeder.FilePath(3), (m_dir / "a3.vbi").string());

  EXPECT_EQ(feeder.VBI_ChannelChanged(5), S_OK);
  EXPECT_EQ(feeder.VBI_GetCurrentFilename(), "a5.vbi");
  EXPECT_EQ(feeder.VBI_ChannelChanged(0), S_OK);  // after the fifth, the first
  EXPECT_EQ(feeder.VBI_GetCurrentFilename(), "a1.vbi");
  EXPECT_EQ(feeder.VBI_ChannelChanged(0), S_OK);
  // VBI_FeedData has not been called yet: a successful channel change itself delivers the first
  // frame of the new file. File 5 gives 5 * 16 = 80, then files 1 and 2 give 16 and 32.
  EXPECT_EQ(Frames(feeder.Take()), (std::vector<int>{80, 16, 32}));
  // Channel -1 is accepted but leaves no file selected, so the step after it fails. Channel 6 of
  // five files is refused outright.
  EXPECT_EQ(feeder.VBI_ChannelChanged(-1), S_OK);
  EXPECT_EQ(feeder.VBI_FeedData(), E_FAIL);
  EXPECT_EQ(feeder.VBI_ChannelChanged(6), E_FAIL);
  EXPECT_TRUE(feeder.Calls().empty());
  // The hook hears of every requested change, including the refused 6.
  EXPECT_EQ(feeder.channels, (std::vector<int>{5, 0, 0, -1, 6}));
}

TEST_F(VbiFeederTest, SimulationFolderMissingFilesAndTheProgramFolder) {
  std::vector<std::string> boxes;
  // The handler holds a reference to the local boxes, so the previous one must be put back before
  // the test ends. The checks in between are EXPECTs, which don't return early and skip that.
  auto previous = SetMessageBoxHandler([&](HWND owner, const std::string& text, const std::string& caption, UINT type) {
    boxes.push_back(caption + "|" + text + "|" + std::to_string(type) + (owner ? "|owner" : ""));
    return IDOK;
  });
  {
    // No folder set: the program's folder.
    CRecordingFeeder feeder;
    // The result is ignored, since the program's folder may or may not hold playable files; what
    // matters is which folder was chosen.
    feeder.VBI_Init(true, false);
    EXPECT_EQ(feeder.SimulationFolder(), GetProgramFolder());
  }
  {
    // The program's folder unknown: the message, as an error.
    class CNoProgramFolder : public CRecordingFeeder {
     protected:
      std::string ProgramFolder() override { return ""; }
    } feeder;
    EXPECT_EQ(feeder.VBI_RegisterFiles(), E_FAIL);
    EXPECT_EQ(feeder.FileCount(), 0);
  }
  {
    // An empty folder: nothing to play.
    CRecordingFeeder feeder;
    feeder.SetSimulationFolder(m_dir.string());
    EXPECT_EQ(feeder.VBI_RegisterFiles(), E_FAIL);
    EXPECT_EQ(feeder.VBI_ChannelChanged(1), E_FAIL);
  }
  SetMessageBoxHandler(previous);
  // Exactly one box is expected over all three cases, so the empty folder fails silently. The
  // missing "|owner" suffix shows that the box had no owner window.
  EXPECT_EQ(boxes, (std::vector<std::string>{"VessinTXT|Unable to extract the current path from the command line!|" +
                                             std::to_string(MB_OK | MB_ICONERROR)}));
}

TEST_F(VbiFeederTest, LiveSamplesPassUnlessSimulatingAndTheTimerFeeds) {
  RawFiles(1);
  CRecordingFeeder feeder;
  feeder.SetSimulationFolder(m_dir.string());
  ASSERT_EQ(feeder.VBI_Init(true, false), S_OK);
  // The 43 bytes and kind 7 differ from the file's frames of 25,600 bytes and kind 0, so a live
  // sample can't be mistaken for a frame.
  const std::vector<BYTE> live(43, 0x55);
  EXPECT_EQ(feeder.VBI_Decode(live.data(), 1, 43, 7), S_OK);
  ASSERT_EQ(feeder.Calls().size(), 1u);
  EXPECT_EQ(feeder.Calls()[0].kind, 7);

  // The first argument turns simulation on. The other three choose data units, a transport stream
  // or a program stream in the tests below; with all three false the raw file plays on the timer.
  ASSERT_EQ(feeder.VBI_EnableData(true, false, false, false), S_OK);
  EXPECT_TRUE(feeder.IsSimulating());
  EXPECT_TRUE(feeder.IsTimerRunning());
  // A dropped live sample still returns S_OK, so the drop shows only in the recorded calls.
  EXPECT_EQ(feeder.VBI_Decode(live.data(), 1, 43, 7), S_OK);
  // The timer goes on feeding frames of the file, in order.
  ASSERT_TRUE(feeder.WaitFor([](const std::vector<SCall>& calls) { return calls.size() >= 8; }));
  ASSERT_EQ(feeder.VBI_EnableData(false, false, false, false), S_OK);
  std::vector<SCall> calls = feeder.Take();
  // Index 0 is the live sample sent before simulation, which Calls left in the list. Frames begin
  // at index 1, so indices 1 to 4 must give 16, 17, 18, 16.
  for (std::size_t i = 1; i < calls.size(); ++i) {
    ASSERT_EQ(FrameOf(calls[i]), 16 + static_cast<int>((i - 1) % 3)) << i;  // the live sample was dropped
  }
  EXPECT_EQ(feeder.VBI_Decode(live.data(), 1, 43, 7), S_OK);
  feeder.VBI_Done();
  EXPECT_FALSE(feeder.IsTimerRunning());
  EXPECT_EQ(CVBIFeeder::ProcessFeeder(), nullptr);
  calls = feeder.Take();
  // The live sample is searched for anywhere in the list, so the check doesn't depend on whether
  // timer frames came around it.
  EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [&](const SCall& call) { return call.data == live; }));
}

TEST_F(VbiFeederTest, GuideSideFileGivesTwentyFiveRecordsAStep) {
  RawFiles(1);
  std::vector<BYTE> epg;
  // Record n is 46 bytes of value n, so the first byte names the record.
  for (int record = 0; record < 30; ++record) epg.insert(epg.end(), 46, static_cast<BYTE>(record));
  WriteFile(m_dir / "a1.epg", epg);
  CRecordingFeeder feeder;
  feeder.SetSimulationFolder(m_dir.string());
  ASSERT_EQ(feeder.VBI_Init(true, false), S_OK);
  ASSERT_EQ(feeder.VBI_FeedData(), S_OK);
  ASSERT_EQ(feeder.VBI_FeedData(), S_OK);
  std::vector<int> records;
  for (const SCall& call : feeder.Take()) {
    // The raw frames of a1.vbi arrive in the same list under another kind and are passed over.
    if (call.kind == CVBIFeeder::kKindGuideRecord) {
      ASSERT_EQ(call.data.size(), 46u);
      ASSERT_EQ(call.count, 1);
      records.push_back(call.data[0]);
    }
  }
  std::vector<int> expected;
  // Two steps of 25 make 50 records from a file of 30. The first step gives 0 to 24; the second
  // starts at 25, wraps after 29 in mid-step and ends at 19.
  for (int i = 0; i < 50; ++i) expected.push_back(i % 30);
  EXPECT_EQ(records, expected);
}

// A tVbiFormat with recognisable fields, and a format block longer than it.
tVbiFormat TestFormat() {
  tVbiFormat format{};
  format.startLine = 7;
  format.endLine = 22;
  format.samplingFrequency = 27000000;
  format.samplesPerLine = 1600;
  format.strideInBytes = 1600;
  format.bufferSize = 25600;
  return format;
}

std::vector<BYTE> FormatBlock(std::size_t size) {
  const tVbiFormat format = TestFormat();
  // The 0xEE filler shows where the structure ends in a longer block. A size below the structure's
  // gives a truncated format, as the 20-byte case below needs.
  std::vector<BYTE> block(size, 0xEE);
  std::memcpy(block.data(), &format, std::min(size, sizeof format));
  return block;
}

void PutLe(std::vector<BYTE>& out, DWORD value) {
  // Lowest byte first: 88 becomes 58 00 00 00 in hex.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(value >> (8 * i)));
}

std::vector<BYTE> Chunk(DWORD tag, const std::vector<BYTE>& data) {
  std::vector<BYTE> out;
  PutLe(out, tag);
  // The length counts the data alone, without the 8 bytes of tag and length, so the next chunk
  // starts at 8 + data.size(). No padding is added for odd sizes.
  PutLe(out, static_cast<DWORD>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

TEST_F(VbiFeederTest, RecordFilesWrittenAndReplayed) {
  const auto mediaType = MakeVbiMediaType(kVbiMajorType, 0, 88);
  const std::vector<BYTE> format = FormatBlock(88);
  // The sizes differ widely, and the odd 5 would expose any padding between chunks.
  const std::vector<std::vector<BYTE>> samples = {std::vector<BYTE>(43 * 16, 0x11), std::vector<BYTE>(25600, 0x22),
                                                  std::vector<BYTE>(5, 0x33)};
  const fs::path path = m_dir / "rec.vbi";
  {
    CRecordingFeeder writer;
    // Writing needs an open record file: it fails before VBI_Create and again after VBI_Close.
    // Creating a file in a folder that doesn't exist fails too.
    EXPECT_EQ(writer.VBI_Write(samples[0].data(), samples[0].size()), E_FAIL);
    ASSERT_EQ(writer.VBI_Create(path.c_str(), mediaType.data(), mediaType.size(), format.data(), format.size()), S_OK);
    for (const auto& sample : samples) ASSERT_EQ(writer.VBI_Write(sample.data(), sample.size()), S_OK);
    EXPECT_EQ(writer.VBI_Close(), S_OK);
    EXPECT_EQ(writer.VBI_Write(samples[0].data(), samples[0].size()), E_FAIL);
    EXPECT_EQ(writer.VBI_Create((m_dir / "none" / "x.vbi").c_str(), nullptr, 0, nullptr, 0), E_FAIL);
  }
  // The file's bytes: the chunks in order.
  std::vector<BYTE> expected = Chunk(kVbiRecordTagMediaType, std::vector<BYTE>(mediaType.begin(), mediaType.end()));
  for (const auto& part : {Chunk(kVbiRecordTagFormat, format), Chunk(kVbiRecordTagSample, samples[0]),
                           Chunk(kVbiRecordTagSample, samples[1]), Chunk(kVbiRecordTagSample, samples[2])}) {
    expected.insert(expected.end(), part.begin(), part.end());
  }
  ASSERT_EQ(ReadFile(path), expected);
  // The media type as written field by field.
  EXPECT_EQ(mediaType[32], 1);     // fixed-size samples
  EXPECT_EQ(mediaType[64], 88);    // format length
  EXPECT_EQ(mediaType[68], 1);     // format pointer
  // Replayed: the format, then the samples in order and again.
  CRecordingFeeder feeder;
  feeder.SetSimulationFolder(m_dir.string());
  ASSERT_EQ(feeder.VBI_Init(true, false), S_OK);
  for (int i = 0; i < 4; ++i) ASSERT_EQ(feeder.VBI_FeedData(), S_OK);
  const std::vector<SCall> calls = feeder.Take();
  ASSERT_EQ(calls.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    // The fourth step, i = 3, is past the last sample and must give sample 0 again.
    EXPECT_EQ(calls[i].data, samples[i % 3]) << i;
    EXPECT_EQ(calls[i].kind, 0);
    EXPECT_EQ(calls[i].count, 1);
  }
  // A clear comes first, then the recorded format. There are still two entries after the wrap in
  // the fourth step, so starting the samples again doesn't announce the format again.
  ASSERT_EQ(feeder.formats.size(), 2u);
  EXPECT_FALSE(feeder.formats[0].has_value());
  ASSERT_TRUE(feeder.formats[1].has_value());
  // Compares the structure's bytes only; the filler after them in the 88-byte block is not part of
  // a tVbiFormat.
  EXPECT_EQ(std::memcmp(&*feeder.formats[1], format.data(), sizeof(tVbiFormat)), 0);
}

TEST_F(VbiFeederTest, RecordFilesWithoutVbiFormatOrWithDamagedChunks) {
  const std::vector<BYTE> s1(100, 1), s2(200, 2), s3(300, 3);
  auto vbiType = [](DWORD formatBytes) {
    const auto type = MakeVbiMediaType(kVbiMajorType, 0, formatBytes);
    return std::vector<BYTE>(type.begin(), type.end());
  };
  std::array<BYTE, 16> otherMajor = kVbiMajorType;
  otherMajor[0] ^= 0xFF;
  const auto other = MakeVbiMediaType(otherMajor, 0, 88);
  std::vector<BYTE> noPointer = vbiType(88);
  // Byte 68 is the format pointer mark checked in the test above. Clearing it makes the type claim
  // no format although a format chunk follows.
  noPointer[68] = 0;
  std::vector<BYTE> shortType = vbiType(88);
  // Cutting at 60 removes both the format length at byte 64 and the pointer mark at 68.
  shortType.resize(60);
  std::vector<BYTE> lostTag = Chunk(kVbiRecordTagSample, s2);
  lostTag[0] ^= 1;

  struct SCase {
    const char* name;
    std::vector<BYTE> type;
    std::vector<BYTE> format;
    std::vector<std::vector<BYTE>> chunks;
    // Whether the last format announced held a value, rather than whether one was ever announced.
    bool formatSet;
    // A failed step adds nothing here. In the 70,000-byte case the four steps give s1, a failure,
    // s3 and s1 again, hence three entries.
    std::vector<std::vector<BYTE>> played;  // four steps
    bool formatPastTheFile = false;
  } cases[] = {
      {"VBI media type", vbiType(88), FormatBlock(88), {Chunk(kVbiRecordTagSample, s1), Chunk(kVbiRecordTagSample, s2)}, true, {s1, s2, s1, s2}},
      {"another major type", std::vector<BYTE>(other.begin(), other.end()), FormatBlock(88),
       {Chunk(kVbiRecordTagSample, s1), Chunk(kVbiRecordTagSample, s2)}, false, {s1, s2, s1, s2}},
      {"no format pointer", noPointer, FormatBlock(88), {Chunk(kVbiRecordTagSample, s1)}, false, {s1, s1, s1, s1}},
      {"no format", vbiType(0), {}, {Chunk(kVbiRecordTagSample, s1)}, false, {s1, s1, s1, s1}},
      // Mends: a media type of 60 bytes and a format of 20 bytes set none.
      {"media type of 60 bytes", shortType, FormatBlock(88), {Chunk(kVbiRecordTagSample, s1)}, false, {s1, s1, s1, s1}},
      {"format of 20 bytes", vbiType(20), FormatBlock(20), {Chunk(kVbiRecordTagSample, s1)}, false, {s1, s1, s1, s1}},
      // A lost tag fails that read and every read after it.
      {"lost tag", vbiType(88), FormatBlock(88), {Chunk(kVbiRecordTagSample, s1), lostTag, Chunk(kVbiRecordTagSample, s3)}, true, {s1}},
      // A sample larger than the sample buffer fails its read only.
      {"sample of 70,000 bytes", vbiType(88), FormatBlock(88),
       {Chunk(kVbiRecordTagSample, s1), Chunk(kVbiRecordTagSample, std::vector<BYTE>(70000, 9)), Chunk(kVbiRecordTagSample, s3)},
       true, {s1, s3, s1}},
      // A format chunk longer than the file: nothing is played.
      {"format past the file", vbiType(88), FormatBlock(88), {Chunk(kVbiRecordTagSample, s1)}, false, {}, true},
  };
  for (const SCase& c : cases) {
    const fs::path dir = corvala::testing::MakeTempDir("records");
    std::vector<BYTE> file = Chunk(kVbiRecordTagMediaType, c.type);
    const std::vector<BYTE> formatChunk = Chunk(kVbiRecordTagFormat, c.format);
    file.insert(file.end(), formatChunk.begin(), formatChunk.end());
    for (const auto& chunk : c.chunks) file.insert(file.end(), chunk.begin(), chunk.end());
    // Skips the whole media type chunk (8 + its data) and the format chunk's tag (4), then changes
    // the highest of the four length bytes. A length of 0x58 becomes 0x7F000058, far past the end
    // of the file.
    if (c.formatPastTheFile) file[8 + c.type.size() + 4 + 3] = 0x7F;
    WriteFile(dir / "r.vbi", file);
    CRecordingFeeder feeder;
    feeder.SetSimulationFolder(dir.string());
    ASSERT_EQ(feeder.VBI_Init(true, false), S_OK) << c.name;
    // Results are not checked, because several cases expect some of the steps to fail.
    for (int i = 0; i < 4; ++i) feeder.VBI_FeedData();
    std::vector<std::vector<BYTE>> played;
    for (const SCall& call : feeder.Take()) played.push_back(call.data);
    EXPECT_EQ(played, c.played) << c.name;
    ASSERT_FALSE(feeder.formats.empty()) << c.name;
    EXPECT_EQ(feeder.formats.back().has_value(), c.formatSet) << c.name;
  }
}

TEST_F(VbiFeederTest, DataUnitsOnTheTimerAndProgramStreamPacketsAStep) {
  std::vector<BYTE> units;
  for (int unit = 0; unit < 50; ++unit) units.insert(units.end(), 46, static_cast<BYTE>(unit));
  WriteFile(m_dir / "u.dvb", units);
  {
    CRecordingFeeder feeder;
    feeder.SetSimulationFolder(m_dir.string());
    ASSERT_EQ(feeder.VBI_Init(true, false), S_OK);
    ASSERT_EQ(feeder.VBI_EnableData(true, true, false, false), S_OK);
    EXPECT_EQ(feeder.FileCount(), 1);
    // 120 calls are more than two rounds of the 50 units, so the wrap is covered even if the file
    // is started again once.
    ASSERT_TRUE(feeder.WaitFor([](const std::vector<SCall>& calls) { return calls.size() >= 120; }));
    feeder.VBI_Done();
    std::vector<int> indices;
    for (const SCall& call : feeder.Take()) {
      // All 46 bytes must match the first, so a read starting in the middle of a unit gives -1.
      const bool unit = call.hook == 'V' && call.data.size() == 46 && call.data == std::vector<BYTE>(46, call.data[0]);
      indices.push_back(unit ? call.data[0] : -1);
    }
    EXPECT_TRUE(InOrderWithRestarts(indices, 50));
  }
  // A program stream: pack headers, a system header and PES packets of
  // several lengths; each step feeds one PES packet.
  std::vector<BYTE> ps;
  std::vector<std::vector<BYTE>> pes;
  for (int i = 0; i < 30; ++i) {
    const std::vector<BYTE> pack = {0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 0, 0, 3, 0xFA, 0xFF, 0xFF};  // 2 stuffing bytes
    ps.insert(ps.end(), pack.begin(), pack.end());
    if (i == 0) {
      const std::vector<BYTE> system = {0, 0, 1, 0xBB, 0, 3, 1, 2, 3};
      ps.insert(ps.end(), system.begin(), system.end());
    }
    // Lengths run from 20 to 1,093. From i = 7, where the length is 279 = 0x0117, both length
    // bytes are in use, so a reader that took just the low one would lose its place.
    const std::size_t length = 20 + 37 * static_cast<std::size_t>(i);
    // Stream ids alternate between 0xE0 and 0xBD, and both kinds must be delivered.
    std::vector<BYTE> packet = {0, 0, 1, static_cast<BYTE>(i % 2 ? 0xBD : 0xE0), static_cast<BYTE>(length >> 8),
                                static_cast<BYTE>(length)};
    packet.insert(packet.end(), length, static_cast<BYTE>(i));
    pes.push_back(packet);
    ps.insert(ps.end(), packet.begin(), packet.end());
  }
  const std::vector<BYTE> end = {0, 0, 1, 0xB9};
  ps.insert(ps.end(), end.begin(), end.end());
  // A separate folder keeps u.dvb out of this feeder's file list.
  const fs::path psDir = corvala::testing::MakeTempDir("ps");
  WriteFile(psDir / "p.ps", ps);
  CRecordingFeeder feeder;
  feeder.SetSimulationFolder(psDir.string());
  ASSERT_EQ(feeder.VBI_Init(true, false), S_OK);
  ASSERT_EQ(feeder.VBI_EnableData(true, false, false, true), S_OK);
  // 75 calls are two and a half rounds of the 30 packets, so the end code and the wrap are both
  // passed.
  ASSERT_TRUE(feeder.WaitFor([](const std::vector<SCall>& calls) { return calls.size() >= 75; }));
  feeder.VBI_Done();
  EXPECT_FALSE(feeder.IsThreadRunning());
  std::vector<int> indices;
  for (const SCall& call : feeder.Take()) {
    int index = -1;
    for (int i = 0; i < 30; ++i) {
      // The whole packet is compared, including its 6-byte header. Length and filler differ for
      // each i, so at most one packet matches.
      if (call.hook == 'P' && call.data == pes[static_cast<std::size_t>(i)]) index = i;
    }
    indices.push_back(index);
  }
  EXPECT_TRUE(InOrderWithRestarts(indices, 30));
}

// Hands what the feeder gives to the decoder the library's engine holds, in
// teletext mode, as a host does: samples and records to Decode, transport
// packets through the DVB demultiplexer to DecodePES.
class CForwardingFeeder : public CRecordingFeeder {
 public:
  CForwardingFeeder() : m_decoder(m_station, m_clock, m_guide), m_dvb(m_decoder) {
    m_decoder.Init(&CEventLog::Callback);
    m_decoder.NTSC_SetMode(false);
    m_clock.SetSliced();
  }
  // Follows the programme of the made transport streams (a channel change
  // for the decoder).
  void SelectProgramme() { m_dvb.SetPID(kDvbPmtPid); }
  // The base destructor's VBI_Done would come too late here: by then m_decoder and m_dvb are gone,
  // and a feeder thread still running would call into them.
  ~CForwardingFeeder() override { VBI_Done(); }
  HRESULT VIDTEXT_DecodeVBI(const BYTE* data, WORD, std::size_t size, BYTE kind) override {
    // Nothing is added to calls, so tests with this class must watch the event log instead.
    return m_decoder.Decode(data, size, kind);
  }
  HRESULT VIDTEXT_DVB_DecodeTS(const BYTE* data, std::size_t length) override {
    const HRESULT result = m_dvb.DecodeTS(data, length);
    // Wakes WaitFor now and then, since Add is not used here. Waking it for every packet would
    // rebuild the page set each time; a wake-up that comes too early is made good 1,000 packets
    // later.
    if (++m_packets % 1000 == 0) m_changed.notify_all();
    return result;
  }

 private:
  class CDvb : public CDVBTeletextDecoder {
   public:
    explicit CDvb(CVBIDecode& decoder) : m_target(decoder) {}
    HRESULT PESComplete(const BYTE* pes, std::size_t length) override {
      // A null packet is the demultiplexer's sign of a channel change and is passed on as one.
      return pes ? m_target.DecodePES(pes, length) : m_target.ChannelChanged(false);
    }

   private:
    CVBIDecode& m_target;
  };
  // Declaration order matters: the decoder is built from the station, clock and guide above it,
  // and m_dvb from the decoder. Destruction runs in reverse, so no reference outlives its target.
  CRecordingStation m_station;
  CFixedClock m_clock;
  CNullGuideSink m_guide;
  CNTSCDecode m_decoder;
  CDvb m_dvb;
  long m_packets = 0;
};

std::set<std::string> PagesOf(const std::vector<CEventLog::SEvent>& events) {
  // A set drops order and repeats, which makes a file playing in a loop comparable with a single
  // pass.
  std::set<std::string> pages;
  for (const auto& event : events) {
    if (event.id == VBIDATA_EVENT_PAGE_DONE) pages.insert(DescribeEvent(event));
  }
  return pages;
}

TEST_F(VbiFeederTest, ForwardingClassGivesThePagesOfTheSamplesFedDirectly) {
  const std::vector<SlicedFrame> frames = MakeCarouselStream(3);
  // Directly: each frame's sliced records to the decoder.
  std::vector<std::string> direct;
  {
    // The block ends this log before the replay creates its own, so the two runs' events stay
    // apart.
    CEventLog log;
    CRecordingStation station;
    CFixedClock clock;
    CNullGuideSink guide;
    CVBIDecode decoder(station, clock, guide);
    ASSERT_EQ(decoder.Init(&CEventLog::Callback), S_OK);
    clock.SetSliced();
    for (const SlicedFrame& frame : frames) {
      const std::vector<BYTE> records = SlicedRecords(frame);
      decoder.Decode(records.data(), records.size(), kVbiKindRawLines);
    }
    for (const auto& event : log.Events()) direct.push_back(DescribeEvent(event));
  }
  // Guards against two empty or nearly empty lists comparing equal.
  ASSERT_GT(direct.size(), 50u);
  // Through a record file written by the feeder and replayed a frame a step.
  {
    CForwardingFeeder writer;
    // Format length 0 and a null format below: the recording carries samples alone, and the
    // decoder knows them as sliced records from SetSliced in the constructor.
    const auto type = MakeVbiMediaType(kVbiMajorType, 0, 0);
    ASSERT_EQ(writer.VBI_Create((m_dir / "stream.vbi").c_str(), type.data(), type.size(), nullptr, 0), S_OK);
    for (const SlicedFrame& frame : frames) {
      const std::vector<BYTE> records = SlicedRecords(frame);
      ASSERT_EQ(writer.VBI_Write(records.data(), records.size()), S_OK);
    }
    writer.VBI_Close();
  }
  // Declared before the feeder, so the log is there for every event the feeder's decoder raises,
  // up to its destruction.
  CEventLog log;
  {
    CForwardingFeeder feeder;
    feeder.SetSimulationFolder(m_dir.string());
    ASSERT_EQ(feeder.VBI_Init(true, false), S_OK);
    // One step for each recorded frame. Another step would wrap to the first frame and could add
    // events the direct run doesn't have.
    for (std::size_t i = 0; i < frames.size(); ++i) ASSERT_EQ(feeder.VBI_FeedData(), S_OK);
  }
  std::vector<std::string> fed;
  for (const auto& event : log.Events()) fed.push_back(DescribeEvent(event));
  ASSERT_EQ(fed.size(), direct.size());
  for (std::size_t i = 0; i < fed.size(); ++i) ASSERT_EQ(fed[i], direct[i]) << "event " << i;
}

TEST_F(VbiFeederTest, TransportStreamOnTheFeederThreadGivesItsPages) {
  const std::vector<SlicedFrame> frames = MakeCarouselStream(3);
  const std::vector<BYTE> ts = MuxDvbTransportStream("", frames);
  ASSERT_FALSE(ts.empty());
  WriteFile(m_dir / "stream.ts", ts);
  // The pages of the PES packets handed over directly.
  std::set<std::string> direct;
  {
    CEventLog log;
    CRecordingStation station;
    CFixedClock clock;
    CNullGuideSink guide;
    CVBIDecode decoder(station, clock, guide);
    ASSERT_EQ(decoder.Init(&CEventLog::Callback), S_OK);
    for (const std::vector<BYTE>& pes : PesPackets(frames)) decoder.DecodePES(pes.data(), pes.size());
    direct = PagesOf(log.Events());
  }
  ASSERT_GT(direct.size(), 50u);
  CEventLog log;
  CForwardingFeeder feeder;
  // Chosen before feeding starts, so the demultiplexer knows its programme when the first packet
  // arrives and the feeder thread isn't running yet.
  feeder.SelectProgramme();
  feeder.SetSimulationFolder(m_dir.string());
  ASSERT_EQ(feeder.VBI_Init(true, false), S_OK);
  ASSERT_EQ(feeder.VBI_EnableData(true, false, true, false), S_OK);
  EXPECT_TRUE(feeder.IsThreadRunning());
  EXPECT_FALSE(feeder.IsTimerRunning());
  // Every page of the stream arrives (the file plays in a loop).
  const bool all = feeder.WaitFor([&](const std::vector<SCall>&) {
    const std::set<std::string> pages = PagesOf(log.Events());
    // Asks for a superset, not equality, since joining the stream's end to its start may complete
    // pages the single pass doesn't have. std::includes needs sorted ranges, which the sets
    // provide.
    return std::includes(pages.begin(), pages.end(), direct.begin(), direct.end());
  });
  EXPECT_TRUE(all);
  // Turning simulation off with the transport stream flag still set ends the thread as well,
  // before VBI_Done is called.
  ASSERT_EQ(feeder.VBI_EnableData(false, false, true, false), S_OK);
  EXPECT_FALSE(feeder.IsThreadRunning());
  EXPECT_FALSE(feeder.IsSimulating());
}

}  // namespace
