#pragma once
// The command transport under the burning engine: one drive's MMC command
// blocks, and its exclusive claim. The real form is SG_IO on a /dev/sr*
// node (sg_io_transport.h); tests and benchmarks give simulated drives
// through the drive source below.

#include <cstddef>
#include <cstdint>

#include "platform/win/types.h"

struct IUnknown;

struct MmcSense {
  std::uint8_t key = 0;
  std::uint8_t asc = 0;
  std::uint8_t ascq = 0;
};

enum class MmcDirection { None, In, Out };

class IMmcTransport {
 public:
  virtual ~IMmcTransport() = default;
  // Runs one command block. `done` receives the bytes transferred (never
  // more than `length`); `sense` the drive's sense when it answered CHECK
  // CONDITION (zeros otherwise). False when the command failed.
  virtual bool Execute(const std::uint8_t* cdb, std::size_t cdbLength, MmcDirection direction, std::uint8_t* data,
                       std::size_t length, std::size_t* done, MmcSense* sense, unsigned timeoutMs) = 0;
  // Claims the drive for this holder alone (an exclusive open): S_OK, or
  // 0x80041454 when someone else holds it (a mounted disc, another burning
  // program). Claims of one transport nest.
  virtual HRESULT Claim() = 0;
  virtual void GiveBack() = 0;
};

// What the engine knows of a drive before it talks to it.
struct MmcDriveInfo {
  char node[64] = {};  // "/dev/sr0" or a simulated drive's name
  int letter = 0;      // 'D'..'Z', 0 without one
  int adapter = 0;
  int target = 0;
  int lun = 0;
};

// The drives the engine lists. The real source reads udev's optical nodes
// and the optical drive table; a program that exports the C function
// CorvalaMmcDriveSource (returning an IMmcDriveSource*) replaces it, which
// is how tests hand the library simulated drives.
class IMmcDriveSource {
 public:
  virtual ~IMmcDriveSource() = default;
  virtual int DriveCount() = 0;
  virtual bool Drive(int index, MmcDriveInfo* info) = 0;
  // A new transport to the drive (the caller deletes it), null when the
  // drive cannot be opened.
  virtual IMmcTransport* OpenTransport(int index) = 0;
  // A recorder control to use in place of the engine's own (a new
  // reference), or null.
  virtual IUnknown* CreateRecorderControl() { return nullptr; }
};

using MmcDriveSourceFn = IMmcDriveSource* (*)();
