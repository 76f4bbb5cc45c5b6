#pragma once
// CSgIoTransport: MMC commands by SG_IO on an optical drive node (opened
// O_RDONLY | O_NONBLOCK); the claim is a second, exclusive open (EBUSY
// while the disc is mounted or another burning program holds the drive).

#include <memory>
#include <string>

#include "libs/devmgr/engine/mmc_transport.h"

class CSgIoTransport final : public IMmcTransport {
 public:
  // Null when the node cannot be opened or does not take SG_IO.
  static std::unique_ptr<CSgIoTransport> Open(const std::string& node);
  ~CSgIoTransport() override;

  bool Execute(const std::uint8_t* cdb, std::size_t cdbLength, MmcDirection direction, std::uint8_t* data,
               std::size_t length, std::size_t* done, MmcSense* sense, unsigned timeoutMs) override;
  HRESULT Claim() override;
  void GiveBack() override;

  // The SCSI address (SG_GET_SCSI_ID): host, target, LUN.
  bool Address(int* adapter, int* target, int* lun) const;

 private:
  CSgIoTransport(std::string node, int fd) : m_node(std::move(node)), m_fd(fd) {}
  std::string m_node;
  int m_fd = -1;
  int m_exclusiveFd = -1;
  int m_claims = 0;
};
