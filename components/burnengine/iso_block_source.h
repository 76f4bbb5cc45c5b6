#pragma once
// CIsoBlockSource: a data plan's ISO 9660 session as 2048-byte blocks from
// libisofs's writer, addressed from the sector where it will lie (on the
// medium or in an image).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

  // Builds the image of `plan` starting at `startLba`; false with the
  // reason. With `copyFiles` (and the plan's buffered reads) the files'
  // contents do not pass through libisofs's writer: WriteTo copies them
  // into the image file itself, and Read is not to be used.
  bool Make(const DataDiscPlan& plan, std::uint32_t startLba, std::string* error, bool copyFiles = false);
  // Up to `count` blocks; 0 at the end, -1 on failure. Waits until
  // libisofs's writer has the blocks ready, or has ended.
  int Read(std::uint8_t* buffer, int count);
  // The next up to `count` blocks written to the image file `fd` at their
  // own place (the session's first block at the file's start): libisofs's
  // blocks with pwrite, the files' contents copied from the sources by the
  // kernel (copy_file_range; read and written where it cannot). `fd` is an
  // empty file: the rest of a file's last block is left as the zeros of a
  // place not yet written (the file is made as long as the image at the
  // end). The count written; 0 at the end, -1 on failure (SourceFailed or
  // OutputFailed tells which).
  int WriteTo(int fd, int count);
  // The image file could not be written (by WriteTo).
  bool OutputFailed() const { return m_outputFailed; }
  // libisofs's ring when the files are copied (2048-byte blocks): WriteTo
  // is best asked for half of it at a time.
  static constexpr int kCopyRingBlocks = 1024;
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
  // Copies `blocks` blocks of file `file` from its block `first` to the
  // image file's block `target`; false on failure (recorded).
  bool CopyFileBlocks(int fd, std::uint32_t file, std::uint32_t first, std::uint32_t blocks, std::uint32_t target);

  // Kept until the writer has ended (m_source freed first).
  std::unique_ptr<FileMarkers> m_markers;
  std::vector<std::uint8_t> m_blockBuffer;
  std::vector<std::uint8_t> m_copyBuffer;  // for reads and writes where the kernel cannot copy
  bool m_kernelCopy = true;
  bool m_outputFailed = false;
  int m_sourceFd = -1;  // the open source file (`m_sourceNumber`), closed at the end
  std::uint32_t m_sourceNumber = 0;
  burn::burn_source* m_source = nullptr;
  std::atomic<bool> m_cancelled{false};
  std::shared_ptr<SourceReadProblems> m_problems = std::make_shared<SourceReadProblems>();
  std::uint32_t m_blocks = 0;
  std::uint32_t m_consumed = 0;
};
