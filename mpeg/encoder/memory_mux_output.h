#pragma once

#include <cstdint>
#include <vector>

#include "mpeg/encoder/mpeg_encoder_core.h"

// Keeps the multiplexed program stream in memory, with the size of each
// write and the number of ends: for tests and tools that make a short
// stream and read it back whole.
class CMemoryMuxOutput : public CMuxOutput {
 public:
  int Write(int size, const std::uint8_t* bytes) override {
    data.insert(data.end(), bytes, bytes + size);
    writes.push_back(size);
    return size;
  }
  void End() override { ++ends; }

  std::vector<std::uint8_t> data;
  std::vector<int> writes;
  int ends = 0;
};
