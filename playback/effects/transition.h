#pragma once
// CTransition: composes one frame of the change from the picture of the
// clip that ends (`from`) to the picture of the clip that begins (`to`) at a
// progress of 0 (all `from`) to 0x10000 (all `to`), 16.16 fixed point.
// Objects keep no state besides their variant (and the soft wipe's edge
// divisor), so one object may be applied at any progress in any order.
//
// The three pictures have the same width, height and depth (24 or 32 bits a
// pixel, top-down rows, each stepped by its own pitch) and the destination
// is a picture of its own; Apply writes nothing otherwise, and nothing for a
// null picture or one whose pixels cannot be locked. A progress below 0 is
// taken as 0 and one above 0x10000 as 0x10000.
//
// The classes live by kind in transitions/: whole rows, spans and
// rectangles (span_transitions, blit_transitions) and pixel by pixel
// (mask_transitions, blended_transitions).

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
  explicit CTransition(int variant = 0) : m_variant(variant) {}

  int m_variant = 0;
};

// Number of transition types (0..58).
constexpr int kTransitionTypeCount = 59;

// A new transition object for a type number: the class and variant of the
// type table; type 20 and every number outside 0..58 give the fade. Null
// only when memory runs out.
std::unique_ptr<CTransition> CreateTransition(int type);
