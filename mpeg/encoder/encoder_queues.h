#pragma once
// The encoder's input queues, which the encoder borrows from its owner:
// CEncoderAudioQueue, a ring of 16-bit PCM values divided into equal slots,
// and CEncoderFrameQueue, a ring of raw video frames with a tag per slot.
// A stereo source stays interleaved: one "sample" is one 16-bit value.

#include <cstdint>
#include <memory>
#include <vector>

class CYuvImage;

class CEncoderQueueBase {
 public:
  virtual ~CEncoderQueueBase() = default;
  // Allocates the slots; returns the slot count (0 when nothing could be made).
  virtual int Allocate() = 0;
  // Base index, current slot and the third counter become 0.
  virtual void Reset();

  int GetBaseIndex() const { return m_baseIndex; }
  int GetCurrentSlot() const { return m_currentSlot; }

 protected:
  int m_baseIndex = 0;
  int m_currentSlot = 0;
  int m_counter = 0;
};

class CEncoderAudioQueue : public CEncoderQueueBase {
 public:
  // slotCount slots of samplesPerSlot 16-bit values each.
  CEncoderAudioQueue(int slotCount, int samplesPerSlot);
  ~CEncoderAudioQueue() override;
  CEncoderAudioQueue(const CEncoderAudioQueue&) = delete;
  CEncoderAudioQueue& operator=(const CEncoderAudioQueue&) = delete;

  int Allocate() override;
  void Reset() override;

  // The current write slot (null before Allocate).
  std::int16_t* CurrentSlot() const;
  // Moves the write side to the next slot, wrapping at the slot count.
  void AdvanceSlot();
  // Marks the current slot as written up to byteCount bytes only.
  void SetPartialWrite(std::int64_t byteCount);
  // Values written and not yet read.
  std::int64_t GetAvailable() const;
  // Takes n values: *samples points into the ring or, across the ring's
  // end, into the scratch block. Callers ask GetAvailable first. false when
  // n is not positive, exceeds the ring, or the scratch block cannot grow.
  bool Read(std::int64_t n, const std::int16_t** samples);

  std::int64_t GetReadPosition() const { return m_readPosition; }
  std::int64_t GetRingSize() const { return m_ringSize; }
  int GetSamplesPerSlot() const { return m_samplesPerSlot; }

 private:
  bool m_partialSlot = false;
  std::vector<std::int16_t*> m_slots;
  int m_slotCount;
  std::int64_t m_readPosition = 0;
  std::int64_t m_slotBytes;
  int m_samplesPerSlot;
  std::int64_t m_ringSize;
  std::int64_t m_partialWriteBytes = 0;
  std::int16_t* m_block = nullptr;
  std::int16_t* m_scratch = nullptr;
  std::int64_t m_scratchCapacity = 0;
  static constexpr int kBytesPerSample = 2;
};

class CEncoderFrameQueue : public CEncoderQueueBase {
 public:
  CEncoderFrameQueue(int slotCount, int width, int height, int subType = 3);
  ~CEncoderFrameQueue() override;
  CEncoderFrameQueue(const CEncoderFrameQueue&) = delete;
  CEncoderFrameQueue& operator=(const CEncoderFrameQueue&) = delete;

  // Makes every missing frame; a frame that cannot be made leaves its slot empty.
  int Allocate() override;
  // The frame of slot index mod slot count (null when empty); its tag into *tag.
  CYuvImage* GetFrame(int index, int* tag = nullptr) const;
  void SetTag(int index, int tag);

  int GetSlotCount() const { return m_slotCount; }
  int GetWidth() const { return m_width; }
  int GetHeight() const { return m_height; }

 private:
  int Slot(int index) const;

  std::vector<std::unique_ptr<CYuvImage>> m_frames;
  int m_subType;
  int m_slotCount;
  std::vector<int> m_tags;
  int m_width;
  int m_height;
};
