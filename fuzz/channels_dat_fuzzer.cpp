// The teletext library's channel table reader on any bytes: the input is
// written as Channels.dat into a private folder and loaded by CChannels.
// A refused file leaves no table (no records to take, every CNI answered
// E_FAIL); a loaded table answers every record's CNIs with a station whose
// name fits the buffer, is terminated and never longer than the 18 bytes
// of the long name; taking the table hands over the records it holds.

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "fuzz/misc_fuzz_seeds.h"
#include "libs/teletext/core/channels.h"
#include "testing/teletext/channels_file.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// The folder the inputs are written to, made once under TMPDIR.
const std::string& Folder() {
  static const std::string folder = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/channels-dat-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    return pattern + "/";
  }();
  return folder;
}

// Every name the station part gives fits its buffer and the long name.
void CheckNames(CChannels& channels) {
  for (int length : {32, 19, 18, 10, 2, 1}) {
    char buffer[32];
    std::memset(buffer, 'Z', sizeof buffer);
    const WORD id = channels.GetStationName(buffer, length);
    const std::size_t size = strnlen(buffer, static_cast<std::size_t>(length));
    Check(size < static_cast<std::size_t>(length));
    Check(size <= kChannelLongName);
    (void)id;  // a record's channel id may be 0: its name is still given
  }
}

void MakeSeeds(const std::function<void(const std::string&, const corvala::fuzz::SeedBytes&)>& add) {
  SChannelsFile file;
  file.entries.push_back({{0x3412, 0, 0, 0x7C5}, 0x0101, "SHORTA", "Station A Long 18c"});
  file.entries.push_back({{0, 0x1DC5, 0, 0x5A3}, 0x0202, "STATIONB10", "B"});
  file.entries.push_back({{0, 0, 0x2B4D, 0x456}, 0x0303, "", ""});
  const std::vector<BYTE> good = MakeChannelsDat(file);
  add("three_records", good);
  SChannelsFile filled = file;
  filled.filler = 'Q';
  add("filled", MakeChannelsDat(filled));
  SChannelsFile more = file;
  more.recordCount = 9;  // more records than the file holds
  add("count_past_the_file", MakeChannelsDat(more));
  add("empty_table", MakeChannelsDat(SChannelsFile{}));
  std::vector<BYTE> shortFile(good.begin(), good.begin() + 64);
  add("header_only", shortFile);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  corvala::fuzz::SeedEmptyCorpus(*argc, *argv, MakeSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<BYTE> bytes(data, data + size);
  if (!WriteChannelsDat(Folder(), bytes)) std::abort();

  CChannels channels;
  DWORD version = 0;
  DWORD date = 0;
  WORD count = 0;
  const HRESULT loaded = channels.LoadChannels(Folder().c_str(), &version, &date, &count);
  Check(loaded == S_OK || loaded == E_FAIL);
  if (loaded != S_OK || channels.RecordCount() == 0) {
    Check(channels.RecordCount() == 0);
    std::unique_ptr<SChannelRecord[]> taken;
    WORD takenCount = 0;
    Check(channels.TakeChannelTable(taken, takenCount) == E_FAIL);
    Check(channels.AcceptCNI(kCniVps, 0x7C5) == E_FAIL);
    CheckNames(channels);
    return 0;
  }
  Check(count == channels.RecordCount());
  Check((version & 0x1010000) == 0x1010000);
  // Every record's CNIs, source by source, after a channel change each.
  const WORD records = channels.RecordCount();
  for (WORD i = 0; i < records && i < 64; ++i) {
    const SChannelRecord record = channels.Records()[i];
    for (int source = 0; source < 4; ++source) {
      channels.ResetChannel(false);
      const HRESULT accepted = channels.AcceptCNI(source, record.cni[source]);
      Check(accepted == S_OK || accepted == S_FALSE);
      CheckNames(channels);
      // Twice in a row: a station of the table (the first in file order
      // with a CNI of that source) or none.
      channels.AcceptCNI(source, record.cni[source]);
      CheckNames(channels);
    }
  }
  channels.ConvertChannelNumber(true, data[0]);
  channels.ConvertChannelNumber(false, data[size - 1]);
  std::unique_ptr<SChannelRecord[]> taken;
  WORD takenCount = 0;
  Check(channels.TakeChannelTable(taken, takenCount) == S_OK && takenCount == records && taken);
  Check(channels.RecordCount() == 0);
  CheckNames(channels);
  return 0;
}
