// The burning engine as another server gets it: tallyra.so registered in
// the test run's private registry, the engine made by class id, listing a
// pseudo-drive and writing a data disc to it (read back with xorriso).

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "components/burnengine/tallyra.h"
#include "platform/com/activation.h"
#include "platform/com/com_ptr.h"
#include "platform/com/server.h"
#include "platform/registry/registry.h"
#include "testing/build_paths.h"
#include "testing/server_module.h"
#include "testing/test_support.h"

namespace {

using corvala::testing::MakeTempDir;

std::string Capture(const std::string& command) { return corvala::testing::CommandOutput(command); }

TEST(TallyraServer, MadeByClassIdListsAPseudoDriveAndWritesADisc) {
  // The handle is kept to the end of the test, where DllCanUnloadNow is called through it.
  void* server = LoadRegisteredServer(CORVALA_TALLYRA_SERVER);
  ASSERT_NE(server, nullptr);
  const std::string key = "CLSID\\" + FormatGuid(CLSID_Tallyra);
  EXPECT_EQ(corvala::registry::ReadString(HKEY_CLASSES_ROOT, (key + "\\InprocServer32").c_str(), ""),
            std::filesystem::canonical(CORVALA_TALLYRA_SERVER).string());
  EXPECT_EQ(corvala::registry::ReadString(HKEY_CLASSES_ROOT, (key + "\\InprocServer32").c_str(), "ThreadingModel"),
            "Both");

  const std::filesystem::path dir = MakeTempDir("tallyra-server");
  // One path serves three steps: the empty file made below, the entry in CORVALA_EXTRA_RECORDERS
  // that backs the extra recorder, and the xorriso reading at the end. The variable is set before
  // the engine is created, so it is in place for Init and the listing.
  const std::string disc = (dir / "disc.iso").string();
  std::ofstream(dir / "hello.txt") << "hello from the server\n";
  std::ofstream(dir / "disc.iso").flush();  // an empty file: a blank disc in the drive
  ::setenv("CORVALA_EXTRA_RECORDERS", ("DVD+RW:20000=" + disc).c_str(), 1);

  CComPtr<ITallyra> engine;
  ASSERT_EQ(CobindCoCreateInstance(CLSID_Tallyra, nullptr, CLSCTX_INPROC_SERVER, IID_OF<ITallyra>(),
                                   reinterpret_cast<void**>(&engine.p)),
            S_OK);
  ASSERT_EQ(engine->Init(), S_OK);
  ASSERT_EQ(engine->ShowImageWriter(0), S_OK);
  TallyraRecorderRecord records[kTallyraMaxRecorders] = {};
  // In and out: the room in the array goes in, the number of records filled comes back.
  int count = kTallyraMaxRecorders;
  ASSERT_EQ(engine->EnumRecorders(&count, records), S_OK);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(records[0].key, 0u);  // the image recorder
  // The letter comes out of the record's key, and it is this letter that BeginData takes below to
  // choose the drive.
  EXPECT_EQ(TallyraLetter(records[1].key), 'Z');
  EXPECT_EQ(records[1].capabilities, 0x40u);

  ASSERT_EQ(engine->BeginData('Z', CComBSTR("SERVER"), kTallyraIso9660, 0, CComBSTR(dir.string())), S_OK);
  ASSERT_EQ(engine->AddDataFile(CComBSTR("/hello.txt"), CComBSTR((dir / "hello.txt").string()), nullptr), S_OK);
  int result = -1;
  // S_OK here is not taken as the end of the writing; the loop below polls GetStatus for that.
  ASSERT_EQ(engine->BurnData(0, 0, &result), S_OK);
  TallyraStatus status{};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  do {
    ASSERT_EQ(engine->GetStatus(&status), S_OK);
    // If the deadline passes first, the last status still has the running bit, and the mask
    // checked after the loop makes the test fail instead of hanging.
    if ((status.state & kTallyraRunning) == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (std::chrono::steady_clock::now() < deadline);
  EXPECT_EQ(status.state & (kTallyraRunning | kTallyraFailed | kTallyraAborted), 0u);
  engine->EndData();
  // The reference must go before DllCanUnloadNow is asked: a COM server answers S_OK there only
  // when no object of its own is alive.
  engine.Release();

  // The disc file holds the written file, as xorriso reads it.
  ASSERT_TRUE(corvala::testing::HaveTool("xorriso"));
  // Only the listing on standard output is searched, since xorriso's messages are dropped.
  EXPECT_NE(Capture("xorriso -indev stdio:'" + disc + "' -find / 2>/dev/null").find("hello.txt"), std::string::npos);
  EXPECT_EQ(CallExport(server, "DllCanUnloadNow"), S_OK);
  std::filesystem::remove_all(dir);
}

}  // namespace
