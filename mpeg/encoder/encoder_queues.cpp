/*
 * Keeps the encoder's input in two rings. The audio ring is one contiguous block: the writer fills
 * the current slot and then advances, while reads take any number of values from a separate read
 * position, so slot borders matter only to the writer. Both positions are plain members without a
 * lock. The frame ring holds separately allocated images, and its callers address them by a
 * running index that is reduced to a slot. Allocate comes before any audio is read or any frame is
 * fetched.
 */
#include "mpeg/encoder/encoder_queues.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "imaging/core/memory_blocks.h"
#include "imaging/model/yuv_image.h"

void CEncoderQueueBase::Reset() {
  m_baseIndex = 0;
  m_currentSlot = 0;
  m_counter = 0;
}

// ---- Audio queue --------------------------------------------------------------

CEncoderAudioQueue::CEncoderAudioQueue(int slotCount, int samplesPerSlot)
    : m_slotCount(std::max(slotCount, 1)),
      m_slotBytes(static_cast<std::int64_t>(std::max(samplesPerSlot, 1)) * kBytesPerSample),
      m_samplesPerSlot(std::max(samplesPerSlot, 1)),
      m_ringSize(static_cast<std::int64_t>(m_slotCount) * m_samplesPerSlot) {}

CEncoderAudioQueue::~CEncoderAudioQueue() {
  AlignedFree(m_block);
  AlignedFree(m_scratch);
}

int CEncoderAudioQueue::Allocate() {
  // A second call keeps the block and its contents and only rebuilds the slot pointers.
  if (m_block == nullptr) {
    m_block = static_cast<std::int16_t*>(AlignedAllocZero(static_cast<std::size_t>(m_slotCount * m_slotBytes), true));
    if (m_block == nullptr) {
      return 0;
    }
  }
  m_slots.assign(static_cast<std::size_t>(m_slotCount), nullptr);
  for (int i = 0; i < m_slotCount; ++i) {
    m_slots[static_cast<std::size_t>(i)] = m_block + static_cast<std::int64_t>(i) * m_samplesPerSlot;
  }
  return m_slotCount;
}

void CEncoderAudioQueue::Reset() {
  CEncoderQueueBase::Reset();
  m_partialWriteBytes = 0;
  m_readPosition = 0;
}

std::int16_t* CEncoderAudioQueue::CurrentSlot() const {
  return m_slots.empty() ? nullptr : m_slots[static_cast<std::size_t>(m_currentSlot)];
}

// The base index grows by the slot count at each wrap, so base plus current slot counts the
// advances since Reset: with 4 slots, 5 advances give 4 + 1.
void CEncoderAudioQueue::AdvanceSlot() {
  if (++m_currentSlot >= m_slotCount) {
    m_baseIndex += m_slotCount;
    m_currentSlot = 0;
  }
  m_partialSlot = false;
}

void CEncoderAudioQueue::SetPartialWrite(std::int64_t byteCount) {
  m_partialSlot = true;
  // This is a byte position from the start of the ring, not of the slot. It counts until
  // AdvanceSlot clears the flag, after which the write position is a whole number of slots again.
  m_partialWriteBytes = static_cast<std::int64_t>(m_currentSlot) * m_slotBytes + std::clamp<std::int64_t>(byteCount, 0, m_slotBytes);
}

std::int64_t CEncoderAudioQueue::GetAvailable() const {
  const std::int64_t write = m_partialSlot ? m_partialWriteBytes / kBytesPerSample
                                           : static_cast<std::int64_t>(m_samplesPerSlot) * m_currentSlot;
  // A write position behind the read position has wrapped: in a ring of 4000 values, reading at
  // 3500 and writing at 1000 leaves 500 + 1000 = 1500. Equal positions count as empty.
  return write >= m_readPosition ? write - m_readPosition : m_ringSize - m_readPosition + write;
}

bool CEncoderAudioQueue::Read(std::int64_t n, const std::int16_t** samples) {
  if (n <= 0 || n > m_ringSize || m_block == nullptr) {
    return false;
  }
  const std::int64_t beforeWrap = m_ringSize - m_readPosition;
  if (beforeWrap >= n) {
    *samples = m_block + m_readPosition;
    m_readPosition += n;
    // The position stays below the ring size, so a read that ends exactly at the end continues at
    // 0.
    if (m_readPosition == m_ringSize) {
      m_readPosition = 0;
    }
    return true;
  }
  // The scratch block only grows, and a later wrapped read overwrites it, so the caller must be
  // done with the earlier samples by then.
  if (m_scratch == nullptr || m_scratchCapacity < n) {
    auto* scratch = static_cast<std::int16_t*>(AlignedRealloc(m_scratch, static_cast<std::size_t>(n) * kBytesPerSample));
    if (scratch == nullptr) {
      return false;
    }
    m_scratch = scratch;
    m_scratchCapacity = n;
  }
  // With 500 values left before the end and n = 1000, 500 come from the tail and 500 from the
  // start, and reading goes on at 500.
  FastMemCopy(m_scratch, m_block + m_readPosition, static_cast<std::size_t>(beforeWrap) * kBytesPerSample);
  FastMemCopy(m_scratch + beforeWrap, m_block, static_cast<std::size_t>(n - beforeWrap) * kBytesPerSample);
  m_readPosition = n - beforeWrap;
  *samples = m_scratch;
  return true;
}

// ---- Frame queue --------------------------------------------------------------

CEncoderFrameQueue::CEncoderFrameQueue(int slotCount, int width, int height, int subType)
    : m_subType(subType), m_slotCount(std::max(slotCount, 1)), m_width(width), m_height(height) {
  m_frames.resize(static_cast<std::size_t>(m_slotCount));
  m_tags.assign(static_cast<std::size_t>(m_slotCount), 0);
  for (int i = 0; i < m_slotCount; ++i) {
    // Until SetTag changes it, a slot's tag is its own number.
    m_tags[static_cast<std::size_t>(i)] = i;
  }
}

CEncoderFrameQueue::~CEncoderFrameQueue() = default;

int CEncoderFrameQueue::Allocate() {
  for (auto& frame : m_frames) {
    if (frame == nullptr) {
      try {
        auto made = std::make_unique<CYuvImage>(m_width, m_height, m_subType);
        if (made->GetBlock() != nullptr) {
          frame = std::move(made);
        }
      } catch (const std::exception&) {
        // The slot stays empty; GetFrame reports it as null.
      }
    }
  }
  return m_slotCount;
}

int CEncoderFrameQueue::Slot(int index) const {
  // The remainder takes the sign of the index: with 8 slots, -1 gives -1 and becomes slot 7.
  const int slot = index % m_slotCount;
  return slot < 0 ? slot + m_slotCount : slot;
}

CYuvImage* CEncoderFrameQueue::GetFrame(int index, int* tag) const {
  const int slot = Slot(index);
  if (tag != nullptr) {
    *tag = m_tags[static_cast<std::size_t>(slot)];
  }
  return m_frames[static_cast<std::size_t>(slot)].get();
}

void CEncoderFrameQueue::SetTag(int index, int tag) { m_tags[static_cast<std::size_t>(Slot(index))] = tag; }
