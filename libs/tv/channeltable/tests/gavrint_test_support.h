/*
 * Lets a test act as a client in a few calls. MakeServer creates the object, OpenFolder points it
 * at a directory, and Manager then fetches the channel list of one signal type. A test fills an
 * SBlock by byte offset and passes it to AddChannel, which wraps it in a station record and adds
 * the new channel to that list. Results are left to the caller: OpenFolder returns the HRESULT,
 * while MakeServer and Manager return the pointer alone.
 */
#pragma once
// Client-side helpers for the channel-table server's tests: the server made
// by class id, its managers, and channels filled as a tuner would.

#include <filesystem>
#include <string>
#include <vector>

#include "idl/gavrint.h"
#include "platform/com/activation.h"
#include "platform/com/com_runtime.h"
#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "testing/build_paths.h"

namespace gavrint_test {

inline CComPtr<IGavrint> MakeServer() {
  CComPtr<IGavrint> server;
  CobindCoCreateInstance(CLSID_Gavrint, nullptr, CLSCTX_INPROC_SERVER, IID_IGavrint,
                         reinterpret_cast<void**>(&server.p));
  return server;
}

inline HRESULT OpenFolder(IGavrint* server, const std::filesystem::path& folder, unsigned long country) {
  CComBSTR dir(folder.string());
  return server->Open(dir, country);
}

// If the server has no manager for the type, the pointer keeps its initial null, so callers can
// test the result itself.
inline CComPtr<IChannelInfoMgr> Manager(IGavrint* server, InputSignalType type) {
  CComPtr<IChannelInfoMgr> manager;
  server->GetChannelInfoMgr(type, &manager.p);
  return manager;
}

struct SStream {
  BYTE type;
  std::uint16_t pid;
  BYTE lang[3];
};

// A block of `size` bytes with 32-bit fields and stream tables set.
struct SBlock {
  explicit SBlock(std::size_t size) : bytes(size) {}
  // Fields are copied bytewise, so an offset need not be aligned. The caller must keep at + 4
  // within the block, since nothing is checked here.
  void Put(std::size_t at, std::int32_t v) { std::memcpy(bytes.data() + at, &v, 4); }
  std::int32_t Get(std::size_t at) const {
    std::int32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
  }
  void Text(std::size_t at, const std::string& s) { std::memcpy(bytes.data() + at, s.data(), s.size()); }
  void Stream(std::size_t table, std::size_t i, const SStream& s, std::size_t entry = 10) {
    // Entry i begins at table + i * entry, so with the default size entry 1 lies 10 bytes in. Type
    // is at byte 0, pid at 2 and 3, and the language at 4 to 6; other bytes keep their value.
    BYTE* e = bytes.data() + table + i * entry;
    e[0] = s.type;
    std::memcpy(e + 2, &s.pid, 2);
    e[4] = s.lang[0];
    e[5] = s.lang[1];
    e[6] = s.lang[2];
  }
  std::vector<BYTE> bytes;
};

// A channel of the manager's type holding `record` with `block`, at `index`.
inline CComPtr<IChannelInfo> AddChannel(IChannelInfoMgr* manager, unsigned index, std::int32_t number,
                                        SBlock block, _StationTuneInfo record = {}) {
  CComPtr<IChannelInfo> channel;
  manager->CreateChannelInfo(&channel.p);
  record.lPhysicalChannel = number;
  record.cbInformation = static_cast<std::uint32_t>(block.bytes.size());
  // This points into the function's own copy of the block, which lives until the return.
  record.pbInformation = block.bytes.data();
  channel->SetStationInfo(&record);
  channel->SetChannelIndex(index);
  manager->AddChannelInfo(channel);
  return channel;
}

inline std::vector<unsigned> Numbers(IChannelInfoMgr* manager, bool indexes) {
  std::vector<unsigned> out;
  unsigned count = 0;
  manager->GetChannelCount(ServiceAll, &count);
  // Walk by index value 1..count.
  for (unsigned i = 1; i <= count; ++i) {
    CComPtr<IChannelInfo> c;
    if (FAILED(manager->GetChannelInfoByIndex(i, &c.p))) {
      // A 0 holds the place of a missing index. With channels at 1 and 3 the count is 2, so the
      // walk visits 1 and 2 and the second result is 0.
      out.push_back(0);
      continue;
    }
    unsigned v = 0;
    if (indexes) {
      c->GetChannelIndex(&v);
    } else {
      c->GetChannelNo(&v);
    }
    out.push_back(v);
  }
  return out;
}

}  // namespace gavrint_test
