#pragma once
// CIsoBlockSource: a data plan's ISO 9660 session as 2048-byte blocks from
// libisofs's writer, addressed from the sector where it will lie (on the
// medium or in an image).

#include <atomic>
#include <cstddef>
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
  // Up to `count` blocks; 0 at the end, -1 on failure. Waits until
  // libisofs's writer has the blocks ready, or has ended.
  int Read(std::uint8_t* buffer, int count);
  // Stops libisofs's writer.
  void Cancel();
  std::uint32_t Blocks() const { return m_blocks; }
  // A source file could not be read, or changed, while the image was made
  // (Read then fails).
  bool SourceFailed() const { return m_problems->failed.load(); }
  // The first source file that failed.
  std::string FailedSource() const { return m_problems->FirstPath(); }
  // The libburn source (owned here), for a track of a disc.
  burn::burn_source* Source() const { return m_source; }

 private:
  void WaitFor(std::size_t bytes);

  burn::burn_source* m_source = nullptr;
  std::atomic<bool> m_cancelled{false};
  std::shared_ptr<SourceReadProblems> m_problems = std::make_shared<SourceReadProblems>();
  std::uint32_t m_blocks = 0;
  std::uint32_t m_consumed = 0;
};
