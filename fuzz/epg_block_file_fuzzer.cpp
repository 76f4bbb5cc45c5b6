// The teletext guide's file (db/EPGData.dat) on any bytes: the input is
// written as the file and loaded by a guide database. Loading stops
// cleanly wherever the file ends or breaks and Init succeeds; what was
// loaded is whole (at most 255 networks, one chain each, every chain
// sorted, every text ending within its length). It is saved, loaded and
// saved again twice: the second and third saves are the same bytes (the
// first save may still drop programmes that had ended at the time it
// writes). The input is also walked block by block through the block
// file's peeks and reads.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/misc_fuzz_seeds.h"
#include "libs/teletext/guide/epg_database.h"
#include "libs/teletext/guide/epg_mjd.h"

namespace {

void CheckAt(bool condition, int line) {
  if (condition) return;
  std::fprintf(stderr, "check failed at line %d\n", line);
  std::abort();
}
#define Check(condition) CheckAt((condition), __LINE__)

// The clock of the saves: fixed, so that a save writes the same time
// every run.
std::int64_t FixedClock() { return 1183000000; }  // 28 June 2007

std::string PathIn(const char* name) { return (corvala::fuzz::ScratchDir() / name).string(); }

bool Terminated(const char* text, std::size_t within) {
  return text == nullptr || std::memchr(text, 0, within + 1) != nullptr;
}

// Everything the database holds is whole.
void CheckDatabase(CEPGDatabase& database) {
  CEPGDatabase::ReadGuard guard(database);
  const tAI* ai = nullptr;
  if (database.GetAI(&ai) == S_OK) {
    Check(ai->networkCount <= kEpgMaxNetworks);
    Check(database.ChainCount() == ai->networkCount);
    Check(ai->networkCount == 0 || ai->networks != nullptr);
    Check(std::memchr(ai->serviceName, 0, sizeof ai->serviceName) != nullptr);
    for (std::size_t i = 0; i < ai->networkCount; ++i) {
      Check(std::memchr(ai->networks[i].name, 0, sizeof ai->networks[i].name) != nullptr);
    }
  } else {
    Check(database.ChainCount() == 0);
  }
  for (DWORD network = 0; network < database.ChainCount(); ++network) {
    DWORD previous = 0;
    for (auto* node = reinterpret_cast<CEPGProgramming*>(database.Query(kGuideQueryChain, network)); node;
         node = node->GetNext()) {
      const tProgramming* data = node->GetData();
      Check(data != nullptr && data->pi != nullptr);
      Check(data->start >= previous);
      previous = data->start;
      Check(Terminated(data->title, data->titleLength));
      Check(Terminated(data->shortInfo, data->shortInfoLength));
      Check(Terminated(data->longInfo, data->longInfoLength));
      Check(data->pi->title == data->title && data->pi->info == data->info);
      if (data->info) Check(std::strlen(data->info) < 512);
    }
  }
}

// Loads `path` into a new database, checks it and saves it to `saved`.
corvala::fuzz::SeedBytes LoadAndSave(const std::string& path, const std::string& saved) {
  CEPGDatabase database;
  Check(database.Init(0, path.c_str(), nullptr, 0) == S_OK);
  CheckDatabase(database);
  database.SetPath(saved.c_str());
  std::remove(saved.c_str());
  database.Save();
  database.Enable(false);
  return corvala::fuzz::ReadFileBytes(saved);
}

// The block file walked as a reader does, every group stepped into.
void WalkBlocks(const std::string& path) {
  CEPGBlockFile file;
  if (file.EPG_FileRead(path.c_str()) != S_OK) return;
  DWORD id = kEpgBlockFileHeader;
  std::unique_ptr<BYTE[]> data;
  DWORD length = 0;
  if (file.EPG_FileBlockRead(id, data, length) != S_OK) return;
  Check(length == kEpgFileHeaderBytes);
  for (int steps = 0; steps < 100000; ++steps) {
    id = 0;
    if (file.EPG_FileBlockReadHeader(id, length) != S_OK) break;
    Check(length >= kEpgBlockHeaderBytes);
    if (id == kEpgBlockRoot || id == kEpgBlockAIGroup || id == kEpgBlockNameGroup || id == kEpgBlockProgramme) {
      continue;
    }
    DWORD read = 0;
    if (file.EPG_FileBlockRead(read, data, length) != S_OK) break;
    Check(read == id);
    unsigned sum = 0;
    for (DWORD i = 0; i < length; ++i) sum += data[i];  // every byte handed out is readable
    (void)sum;
  }
  file.EPG_FileReadClose();
}

void MakeSeeds(const std::function<void(const std::string&, const corvala::fuzz::SeedBytes&)>& add) {
  const std::string path = PathIn("seed.dat");
  std::remove(path.c_str());
  {
    CEPGDatabase database;
    database.Init(0, path.c_str(), nullptr, 0);
    BYTE time[64] = {};
    PutLE32(time + 20, 54279);
    time[24] = 6;
    database.Process(0, kGuideStationTime, reinterpret_cast<std::uintptr_t>(time));
    CAIRecord ai;
    tAINetwork network{};
    for (WORD i = 0; i < 3; ++i) {
      network.cni = 0x1D00u + i;
      network.nameLength = 4;
      std::snprintf(network.name, sizeof network.name, "NET%u", static_cast<unsigned>(i));
      ai.AppendNetwork(network);
    }
    ai.Get().serviceNameLength = 5;
    std::memcpy(ai.Get().serviceName, "Guide", 5);
    database.Process(0, kGuideApplicationInfo, reinterpret_cast<std::uintptr_t>(&ai.Get()));
    for (int p = 0; p < 9; ++p) {
      CPIRecord pi;
      pi.Get().network = static_cast<BYTE>(p % 3);
      pi.Get().start = (54279u + static_cast<DWORD>(p / 6)) << 16 | static_cast<DWORD>(CEPGMJD::Val2Digits(18 + p % 6)) << 8;
      pi.Get().stop = static_cast<WORD>(CEPGMJD::Val2Digits((19 + p % 6) % 24) << 8 | 0x30);
      pi.Get().featureFlags = static_cast<WORD>(p * 0x53);
      pi.Get().parentalRating = static_cast<BYTE>(p);
      const std::string title = "Title " + std::to_string(p);
      pi.Get().titleLength = static_cast<BYTE>(title.size());
      pi.SetText(CPIRecord::kTitle, CopyGuideText(title.c_str(), title.size()));
      if (p % 2) {
        pi.Get().shortInfoLength = 5;
        pi.SetText(CPIRecord::kShortInfo, CopyGuideText("Short", 5));
      }
      if (p % 3 == 0) {
        pi.Get().longInfoLength = 9;
        pi.SetText(CPIRecord::kLongInfo, CopyGuideText("Long text", 9));
      }
      database.Process(0, kGuideProgrammeInfo, reinterpret_cast<std::uintptr_t>(&pi.Get()));
    }
  }
  const corvala::fuzz::SeedBytes whole = corvala::fuzz::ReadFileBytes(path);
  if (whole.size() < 200) return;
  add("guide", whole);
  add("header", corvala::fuzz::SeedBytes(whole.begin(), whole.begin() + 76));
  for (std::size_t cut : {std::size_t{90}, std::size_t{300}, whole.size() / 2, whole.size() - 10}) {
    add("cut_" + std::to_string(cut), corvala::fuzz::SeedBytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  SetEpgClock(&FixedClock);
  corvala::fuzz::SeedEmptyCorpus(*argc, *argv, MakeSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  SetEpgClock(&FixedClock);
  const std::string input = PathIn("input.dat");
  if (!corvala::fuzz::WriteFileBytes(input, data, size)) std::abort();
  WalkBlocks(input);
  const std::string first = PathIn("first.dat");
  const std::string second = PathIn("second.dat");
  const std::string third = PathIn("third.dat");
  const corvala::fuzz::SeedBytes saved = LoadAndSave(input, first);
  if (saved.empty()) return 0;
  const corvala::fuzz::SeedBytes again = LoadAndSave(first, second);
  Check(!again.empty());
  Check(LoadAndSave(second, third) == again);
  return 0;
}
