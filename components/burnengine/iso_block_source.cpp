#include "components/burnengine/iso_block_source.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "components/burnengine/burn_libraries.h"

namespace {

// An IsoImage reference held for one scope.
struct ImageRef {
  IsoImage* image = nullptr;
  ~ImageRef() {
    if (image != nullptr) iso_image_unref(image);
  }
};

}  // namespace

CIsoBlockSource::~CIsoBlockSource() {
  if (m_source != nullptr) burn_source_free(m_source);
}

bool CIsoBlockSource::Make(const DataDiscPlan& plan, std::uint32_t startLba, std::string* error) {
  // libisofs crashes making an image before it was started.
  EnsureBurnLibraries();
  IsoImage* image = nullptr;
  if (iso_image_new(plan.volumeName.c_str(), &image) < 0) {
    *error = "image cannot be made";
    return false;
  }
  ImageRef held{image};
  iso_image_set_volume_id(image, plan.volumeName.c_str());
  bool needsLevel3 = false;
  if (!ApplyDataDiscPlan(plan, image, error, &needsLevel3, m_problems)) return false;
  IsoWriteOpts* opts = MakeDataDiscWriteOpts(plan, needsLevel3);
  if (opts == nullptr) {
    *error = "image options cannot be made";
    return false;
  }
  if (startLba != 0) iso_write_opts_set_ms_block(opts, startLba);
  ::burn_source* made = nullptr;
  const int result = iso_image_create_burn_source(image, opts, &made);
  iso_write_opts_free(opts);
  if (result < 0 || made == nullptr) {
    *error = std::string("image cannot be made: ") + iso_error_to_msg(result);
    return false;
  }
  // libisofs and libburn name the same C struct in two C++ scopes.
  m_source = reinterpret_cast<burn::burn_source*>(made);
  m_blocks = static_cast<std::uint32_t>(m_source->get_size(m_source) / 2048);
  return true;
}

int CIsoBlockSource::Read(std::uint8_t* buffer, int count) {
  // The stream answers only whole requests, so none reaches past its end.
  count = static_cast<int>(std::min<std::uint32_t>(static_cast<std::uint32_t>(std::max(count, 0)),
                                                   m_blocks - m_consumed));
  if (count <= 0 || m_source == nullptr) return 0;
  int filled = 0;
  const int bytes = count * 2048;
  WaitFor(static_cast<std::size_t>(bytes));
  while (filled < bytes) {
    const int got = m_source->read_xt(m_source, buffer + filled, bytes - filled);
    if (got < 0) return -1;
    if (got == 0) break;
    filled += got;
  }
  // The writer marks a file it could not read before any of its blocks
  // reach the ring: the blocks read here would hold zeros in its place.
  if (SourceFailed()) return -1;
  m_consumed += static_cast<std::uint32_t>(filled / 2048);
  return filled / 2048;
}

void CIsoBlockSource::WaitFor(std::size_t bytes) {
  // libisofs's writer hands its ring buffer one 2048-byte block at a time
  // and wakes a reader waiting in it for each. Reading only once the ring
  // holds the whole request (or the writer has ended) leaves the writer
  // running without a thread switch per block; the ring's size bounds the
  // request this waits for.
  auto* source = reinterpret_cast<::burn_source*>(m_source);
  for (;;) {
    std::size_t size = 0, free = 0;
    const int state = iso_ring_buffer_get_status(source, &size, &free);
    if (state != 1 || size - free >= std::min(bytes, size / 2)) return;
    if (m_cancelled.load()) return;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
}

void CIsoBlockSource::Cancel() {
  m_cancelled.store(true);
  if (m_source != nullptr && m_source->cancel != nullptr) m_source->cancel(m_source);
}
