// The decoder's thread adds programmes while the window's thread walks the
// chains and queries: every walk under a read guard sees whole, sorted
// chains. The window's thread opens and closes the guide (arming and
// resetting the block decoder) while the teletext thread feeds it rows.
// Run under ThreadSanitizer (-DCORVALA_SANITIZE=thread) they also show
// that no access goes unguarded.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "libs/teletext/guide/epg_mjd.h"
#include "libs/teletext/guide/tests/guide_database_support.h"
#include "libs/teletext/guide/tests/guide_test_support.h"

namespace epg_threads_test {

using namespace guide_test;

constexpr DWORD kDay = 54277u << 16;
constexpr int kNetworks = 4;
constexpr int kProgrammes = 400;

TEST(EpgThreadsTest, AWriterAndChainReaders) {
  CRecordingWindow window;
  CEPGDatabase database;
  database.SetWindow(&window);
  CAIRecord ai;
  MakeApplication(ai, {{0x1001, "A"}, {0x1002, "B"}, {0x1003, "C"}, {0x1004, "D"}});
  ASSERT_EQ(database.Process(0, kGuideApplicationInfo, reinterpret_cast<std::uintptr_t>(&ai.Get())), S_OK);

  std::atomic<bool> writing{true};
  std::thread writer([&] {
    CPIRecord pi;
    for (int i = 0; i < kProgrammes; ++i) {
      // Starts in an order that inserts at the front, the back and between.
      const int slot = (i * 37) % kProgrammes;
      const DWORD start = (kDay + (static_cast<DWORD>(slot / 24) << 16)) | (CEPGMJD::Val2Digits(slot % 24) << 8);
      MakeProgramme(pi, {static_cast<BYTE>(i % kNetworks), start, static_cast<WORD>(CEPGMJD::Val2Digits((slot + 1) % 24) << 8),
                         "Programme " + std::to_string(slot), "Short", i % 2 ? "Long" : ""});
      EXPECT_EQ(database.Process(0, kGuideProgrammeInfo, reinterpret_cast<std::uintptr_t>(&pi.Get())), S_OK);
      // Now and then the same programme again: refreshed in place.
      if (i % 10 == 0) database.Process(0, kGuideProgrammeInfo, reinterpret_cast<std::uintptr_t>(&pi.Get()));
    }
    writing.store(false);
  });

  auto reader = [&]() -> std::size_t {
    std::size_t walks = 0;
    bool more = true;
    while (more) {
      more = writing.load();
      CEPGDatabase::ReadGuard guard(database);
      for (DWORD network = 0; network < kNetworks; ++network) {
        DWORD previous = 0;
        for (auto* node = reinterpret_cast<CEPGProgramming*>(database.Query(kGuideQueryChain, network)); node;
             node = node->GetNext()) {
          const tProgramming* data = node->GetData();
          EXPECT_TRUE(data && data->title && data->pi);
          if (!data || !data->pi) break;
          EXPECT_EQ(data->pi->title, data->title);
          EXPECT_GE(data->start, previous);
          previous = data->start;
        }
        database.Query(kGuideQueryFirstPI, network);
        database.Query(kGuideQueryNextPI, network);
      }
      DWORD earliest = 0;
      database.GetEarliestStart(&earliest);
      ++walks;
    }
    return walks;
  };
  std::size_t walksOne = 0;
  std::size_t walksTwo = 0;
  std::thread readerOne([&] { walksOne = reader(); });
  std::thread readerTwo([&] { walksTwo = reader(); });
  writer.join();
  readerOne.join();
  readerTwo.join();
  EXPECT_GE(walksOne, 1u);
  EXPECT_GE(walksTwo, 1u);
  std::size_t total = 0;
  for (DWORD network = 0; network < kNetworks; ++network) total += ChainTitles(database, network).size();
  EXPECT_EQ(total, static_cast<std::size_t>(kProgrammes));
  database.SetWindow(nullptr);
}

// Without the decoder's lock the reset frees the page buffer and the
// records under the rows being copied and decoded.
TEST(EpgThreadsTest, TheBlockDecoderIsArmedAndResetWhileRowsFlow) {
  CRecordSink sink;
  CEPGBlockDecoder decoder;
  Arm(decoder);
  SEpgApplication ai;
  ai.serviceName = "Guide";
  SEpgNetwork network;
  network.cni = 0x1DC1;
  network.days = 1;
  network.name = "Erstes";
  ai.networks = {network};
  const std::vector<std::vector<BYTE>> blocks{ApplicationBlock(ai)};

  std::atomic<bool> feeding{true};
  std::atomic<int> feeds{0};
  std::thread feeder([&] {
    while (feeding.load()) {
      FeedBlocks(decoder, blocks);
      feeds.fetch_add(1);
    }
  });
  for (int i = 0; i < 300 || feeds.load() < 20; ++i) {
    decoder.Reset();
    Arm(decoder);
  }
  feeding.store(false);
  feeder.join();

  // Armed afresh, a whole page gives its application once more.
  decoder.Reset();
  Arm(decoder);
  const std::size_t before = sink.ais.size();
  FeedBlocks(decoder, blocks);
  ASSERT_EQ(sink.ais.size(), before + 1);
  EXPECT_EQ(std::string(sink.ais.back().fields.serviceName), "Guide");
}

}  // namespace epg_threads_test
