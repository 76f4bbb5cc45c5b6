#pragma once
// Deterministic natural-looking test video for the encoder's quality checks
// and its benchmark: "photographs" made of band-limited noise over soft-edged
// shapes, panned by sub-sample steps, with film grain, with scene cuts, or
// interlaced (each frame's two fields taken at different instants).

#include <cstdint>
#include <vector>

namespace enctest {

enum class ESyntheticContent {
  kPan,         // one photograph panned by sub-sample steps
  kGrain,       // the pan with fresh noise in every frame
  kCuts,        // four photographs, a cut every `sceneLength` frames
  kInterlaced,  // a faster pan, top field one field period before the bottom field
};

struct SSyntheticOptions {
  int sceneLength = 9;   // frames between cuts (kCuts)
  double grain = 5.0;    // standard deviation of the luma noise (kGrain)
  std::uint32_t seed = 1;
};

// Frames of width x height (both even), yuv420p, one after the other.
std::vector<std::uint8_t> MakeSyntheticVideo(ESyntheticContent content, int width, int height, int frames,
                                             const SSyntheticOptions& options = {});

// The content's name for reports ("pan", "grain", "cuts", "interlaced").
const char* SyntheticContentName(ESyntheticContent content);

}  // namespace enctest
