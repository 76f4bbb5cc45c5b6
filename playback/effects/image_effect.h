#pragma once
// CImageEffect: writes the effect of a source picture at a progress of 0 to
// 0x10000 (16.16 fixed point) into a destination of the same width and
// depth. This first form makes, for every type number, an effect that
// copies the source unchanged; the effects of their own come with their
// classes.

#include <memory>

class CBaseImage;

class CImageEffect {
 public:
  virtual ~CImageEffect() = default;
  virtual bool Begin() { return true; }
  virtual void End() {}
  virtual void Apply(CBaseImage* source, CBaseImage* destination, int progress) = 0;
};

// Copies the source into the destination whatever the progress.
class CCopyEffect : public CImageEffect {
 public:
  void Apply(CBaseImage* source, CBaseImage* destination, int progress) override;
};

// A new effect object for a type number; the caller owns it.
std::unique_ptr<CImageEffect> CreateImageEffect(unsigned type);
