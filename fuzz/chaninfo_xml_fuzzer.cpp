// ChanInfo.xml on any bytes, as the channel-table server meets it: the
// input written as the file of a private folder, opened for country 49
// (its channels loaded into the five managers), every channel walked
// through its interface, saved, then opened and saved again. The second
// save gives the same bytes as the first, and every saved file loads.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "libs/tv/channeltable/channel_table.h"
#include "platform/com/task_memory.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string OpenWalkSave(const std::filesystem::path& folder) {
  CComPtr<IGavrint> server;
  Check(CChannelTable::Create(nullptr, IID_IGavrint, reinterpret_cast<void**>(&server.p)) == S_OK);
  CComBSTR dir(folder.string());
  Check(server->Open(dir, 49) == S_OK);
  for (InputSignalType type : {InputSignalAnalogAntenna, InputSignalAnalogCable, InputSignalATSCAntenna,
                               InputSignalATSCCable, InputSignalDVBTerrestrial}) {
    CComPtr<IChannelInfoMgr> manager;
    Check(server->GetChannelInfoMgr(type, &manager.p) == S_OK);
    unsigned count = 0;
    manager->GetChannelCount(ServiceAll, &count);
    for (unsigned i = 0; i <= count; ++i) {
      CComPtr<IChannelInfo> channel;
      if (FAILED(manager->GetChannelInfoByIndex(i, &channel.p))) continue;
      _StationTuneInfo record{};
      channel->GetStationInfo(&record);
      Check(!record.pbInformation || record.cbInformation <= gavrint_block::kDvbTerrestrialSize);
      CoTaskMemFree(record.pbInformation);
      BSTR name = nullptr;
      if (SUCCEEDED(channel->GetChannelName(&name))) SysFreeString(name);
      channel->SetDirty(1);
    }
    manager->SortChannel(SortChannelByNo, 1);
  }
  Check(server->SaveChannelToFile() == S_OK);
  server->Close();
  return ReadAll(folder / "ChanInfo.xml");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path folder = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::filesystem::path p = std::filesystem::path(tmp ? tmp : "/tmp") / "chaninfo_xml_fuzzer";
    std::filesystem::create_directories(p);
    return p;
  }();
  {
    std::ofstream out(folder / "ChanInfo.xml", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const std::string first = OpenWalkSave(folder);
  const std::string second = OpenWalkSave(folder);
  Check(first == second);
  return 0;
}
