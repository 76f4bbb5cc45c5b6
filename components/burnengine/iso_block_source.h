#pragma once
// CIsoBlockSource: a data plan's ISO 9660 session as 2048-byte blocks from
// libisofs's writer, addressed from the sector where it will lie (on the
// medium or in an image).

#include <cstdint>
#include <string>

#include "components/burnengine/data_disc_plan.h"

namespace burn {
struct burn_source;
}

class CIsoBlockSource {
 public:
  CIsoBlockSource() = default;
  ~CIsoBlockSource();
  CIsoBlockSource(const CIsoBlockSource&) = delete;
  CIsoBlockSource& operator=(const CIsoBlockSource&) = delete;

  // Builds the image of `plan` starting at `startLba`; false with the reason.
  bool Make(const DataDiscPlan& plan, std::uint32_t startLba, std::string* error);
  // Up to `count` blocks; 0 at the end, -1 on failure.
  int Read(std::uint8_t* buffer, int count);
  // Stops libisofs's writer.
  void Cancel();
  std::uint32_t Blocks() const { return m_blocks; }
  // The libburn source (owned here), for a track of a disc.
  burn::burn_source* Source() const { return m_source; }

 private:
  burn::burn_source* m_source = nullptr;
  std::uint32_t m_blocks = 0;
  std::uint32_t m_consumed = 0;
};
