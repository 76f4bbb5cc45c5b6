// An optical drive's replies from the input, through every query of the
// device library: each command the engine sends takes the next reply of
// the input (a status byte: bit 0 fails the command with the sense in the
// next three bytes; a 16-bit little-endian length; that many bytes), and
// a command past the input's end fails. The replies are also read by each
// reply parser directly. No read may pass what arrived; the space query's
// block size is at least 2048 and its counts are never negative; what a
// parser answers keeps its fields' widths (printable inquiry names, at most
// one profile per four bytes, states within their codes).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "libs/devmgr/device_manager.h"
#include "libs/devmgr/engine/mmc_engine.h"
#include "libs/devmgr/engine/mmc_replies.h"

namespace {

class CReplayTransport final : public IMmcTransport {
 public:
  CReplayTransport(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
  bool Execute(const std::uint8_t*, std::size_t, MmcDirection direction, std::uint8_t* data, std::size_t length,
               std::size_t* done, MmcSense* sense, unsigned) override {
    *done = 0;
    *sense = MmcSense{};
    if (m_at + 3 > m_size) return false;
    const std::uint8_t status = m_data[m_at];
    const std::size_t n = m_data[m_at + 1] | (std::size_t{m_data[m_at + 2]} << 8);
    m_at += 3;
    const std::size_t available = std::min(n, m_size - m_at);
    const std::uint8_t* reply = m_data + m_at;
    m_at += available;
    if (status & 1) {
      if (available >= 3) *sense = MmcSense{reply[0], reply[1], reply[2]};
      return false;
    }
    if (direction == MmcDirection::In && data) {
      *done = std::min(available, length);
      std::memcpy(data, reply, *done);
    }
    return true;
  }
  HRESULT Claim() override { return S_OK; }
  void GiveBack() override {}

 private:
  const std::uint8_t* m_data;
  std::size_t m_size;
  std::size_t m_at = 0;
};

class CReplaySource final : public IMmcDriveSource {
 public:
  CReplaySource(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
  int DriveCount() override { return 1; }
  bool Drive(int, MmcDriveInfo* info) override {
    *info = MmcDriveInfo{};
    std::strcpy(info->node, "replay");
    info->letter = 'E';
    return true;
  }
  IMmcTransport* OpenTransport(int) override { return new CReplayTransport(m_data, m_size); }

 private:
  const std::uint8_t* m_data;
  std::size_t m_size;
};

bool Printable(const std::string& text, std::size_t most) {
  if (text.size() > most || (!text.empty() && text.back() == ' ')) return false;
  for (const char c : text) {
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

// Every reply parser on the input: what it answers comes from the bytes
// that arrived, within its fields' widths and the reply's room.
void ParseAll(const std::uint8_t* data, std::size_t size) {
  if (const auto inquiry = mmc::ParseInquiry(data, size)) {
    if (!Printable(inquiry->vendor, 8) || !Printable(inquiry->product, 16) || !Printable(inquiry->revision, 4)) {
      std::abort();
    }
  }
  if (const auto config = mmc::ParseConfiguration(data, size)) {
    // Four bytes a profile, after the eight of the header and the four of
    // the profile list's own header.
    if (config->profiles.size() > (size - 8) / 4) std::abort();
    mmc::CapabilitiesOfProfiles(config->profiles);
  }
  if (const auto disc = mmc::ParseDiscInformation(data, size)) {
    if (disc->discStatus < 0 || disc->discStatus > 3) std::abort();
  }
  mmc::ParseTrackInformation(data, size);
  mmc::ParseReadCapacity(data, size);
  if (const auto format = mmc::ParsePhysicalFormat(data, size)) {
    if (format->layers < 1 || format->layers > 4) std::abort();
  }
  mmc::ParseMechanismStatus(data, size);
  if (const auto caps = mmc::ParseFormatCapacities(data, size)) {
    if (caps->currentType < 0 || caps->currentType > 3 || caps->largestBlocks < caps->currentBlocks) std::abort();
  }
  if (const auto blocks = mmc::Iso9660VolumeBlocks(data, size)) {
    if (*blocks > 0xFFFFFF) std::abort();
  }
  mmc::IsUdfDescriptor(data, size);
  mmc::IsVolumeRecognitionDescriptor(data, size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ParseAll(data, size);
  CReplaySource source(data, size);
  CMmcEngine::Instance().SetSource(&source);
  {
    CDeviceManager manager;
    manager.SetMessagePump([] { return false; });
    manager.InitDevice();
    int flags = 0, book = 0;
    manager.DiscInfoEx(0, &flags);
    manager.DiscInfoWithBookType(0, &flags, &book);
    int capacity = 0, freeBlocks = 0, used = 0, blockSize = 0;
    manager.DiscSpaceInfo(0, &capacity, &freeBlocks, &used, &blockSize);
    if (blockSize < 2048 || freeBlocks < 0) std::abort();
    manager.DiscSpaceInfo(0, nullptr, nullptr, &used, &blockSize);
    manager.InitVrControl();
    ubsDiscInfoRecord record{};
    manager.Info(0, &record);
    manager.IsDeviceBusy('E');
    // One pass: the pump ends the wait after the first.
    manager.WaitForReady('E', 1, true);
    manager.EraseDisc('E', 1, 1);
    manager.ReleaseVrControl();
    manager.ReleaseDevice();
  }
  CMmcEngine::Instance().SetSource(nullptr);
  return 0;
}
