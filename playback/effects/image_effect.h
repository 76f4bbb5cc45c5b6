#pragma once
// CImageEffect: writes the effect of a source picture at a progress of 0 to
// 0x10000 (16.16 fixed point) into a destination picture.
//
// Source and destination are two pictures of the same width, height and
// depth (24 or 32 bits a pixel, top-down rows, each stepped by its own
// pitch); Apply writes nothing otherwise, nor for a null picture or one
// whose pixels cannot be locked. A progress below 0 is taken as 0 and one
// above 0x10000 as 0x10000.
//
// The classes live by group in image_effects/: zoom and pan
// (zoom_effects), row reorderings and turns (row_effects), per-byte colour
// rules and filters (colour_effects), and the three animated effects with
// state between frames (plasma_effect, fire_effect, water_wave_effect).

#include <memory>

class CBaseImage;

class CImageEffect {
 public:
  virtual ~CImageEffect() = default;
  // Prepares what the effect keeps between frames; true when it is ready.
  virtual bool Begin() { return true; }
  // Releases what the effect keeps between frames.
  virtual void End() {}
  virtual void Apply(CBaseImage* source, CBaseImage* destination, int progress) = 0;
};

// Number of effect types with a class of their own (0..26); types 0..22
// are offered by name (strings 24200 + type).
constexpr int kImageEffectTypeCount = 27;

// A new effect object for a type number: the type table, with 8, every
// number above 26 (and so every negative int passed in) giving the plasma.
// Null only when memory runs out.
std::unique_ptr<CImageEffect> CreateImageEffect(unsigned type);
