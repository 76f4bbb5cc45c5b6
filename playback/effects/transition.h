#pragma once
// CTransition: composes one frame of the change from the picture of the
// clip that ends (`from`) to the picture of the clip that begins (`to`) at a
// progress of 0 (all `from`) to 0x10000 (all `to`), 16.16 fixed point.
// Objects keep no state besides their variant, so one object may be applied
// at any progress in any order. The three pictures have the same width,
// height and depth (24 or 32 bits per pixel, top-down rows).
//
// This first form makes the cross-fade for every type number; the shaped
// transitions come with their own classes.

#include <memory>

class CBaseImage;

class CTransition {
 public:
  virtual ~CTransition() = default;
  virtual bool Begin() { return true; }
  virtual void End() {}
  virtual void Apply(CBaseImage* from, CBaseImage* to, CBaseImage* destination, int progress) = 0;

  int GetVariant() const { return m_variant; }

 protected:
  int m_variant = 0;
};

// The cross-fade: every colour byte becomes f + ((p * (t - f)) >> 16) (an
// arithmetic shift); at a progress of 0xFFFF or more `to` is copied whole.
// The fourth byte of a 32-bit destination pixel keeps what it held.
class CFadeTransition : public CTransition {
 public:
  void Apply(CBaseImage* from, CBaseImage* to, CBaseImage* destination, int progress) override;
};

// A new transition object for a type number (0..58; any other number gives
// the fade as well).
std::unique_ptr<CTransition> CreateTransition(int type);
