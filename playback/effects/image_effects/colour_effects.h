#pragma once
// The effects that change colours: the per-byte rules of colour_rows.h
// (darken, brighten, threshold and the four fades, the only ones that use
// the progress) and the picture filters of the imaging core.
//  - CEmbossEffect (18): EmbossImage with depth 2.
//  - CBlurEffect (19): SmoothImage with its five-tap mode. Where the filter
//    leaves pixels alone (the outer ring of 24-bit pictures, pictures under
//    9 pixels a side) they show the source.
//  - CNegativeEffect (20): InvertImage. CSepiaEffect (21): SepiaImage.
//  - CSharpenEffect (22): SharpenImage with amount 256; pictures under 16
//    pixels a side, which the filter leaves alone, show the source.

#include "playback/effects/image_effect.h"
#include "playback/effects/pixels/colour_rows.h"

// One class per colour rule, told apart by the rule it applies.
class CColourRuleEffect : public CImageEffect {
 public:
  void Apply(CBaseImage* source, CBaseImage* destination, int progress) override;
  ColourRule GetRule() const { return m_rule; }

 protected:
  explicit CColourRuleEffect(ColourRule rule) : m_rule(rule) {}

 private:
  ColourRule m_rule;
};

class CDarkenEffect : public CColourRuleEffect {
 public:
  CDarkenEffect() : CColourRuleEffect(ColourRule::kDarken) {}
};

class CBrightenEffect : public CColourRuleEffect {
 public:
  CBrightenEffect() : CColourRuleEffect(ColourRule::kBrighten) {}
};

class CThresholdEffect : public CColourRuleEffect {
 public:
  CThresholdEffect() : CColourRuleEffect(ColourRule::kThreshold) {}
};

class CFadeInFromBlackEffect : public CColourRuleEffect {
 public:
  CFadeInFromBlackEffect() : CColourRuleEffect(ColourRule::kFadeInFromBlack) {}
};

class CFadeInFromWhiteEffect : public CColourRuleEffect {
 public:
  CFadeInFromWhiteEffect() : CColourRuleEffect(ColourRule::kFadeInFromWhite) {}
};

class CFadeOutToBlackEffect : public CColourRuleEffect {
 public:
  CFadeOutToBlackEffect() : CColourRuleEffect(ColourRule::kFadeOutToBlack) {}
};

class CFadeOutToWhiteEffect : public CColourRuleEffect {
 public:
  CFadeOutToWhiteEffect() : CColourRuleEffect(ColourRule::kFadeOutToWhite) {}
};

class CEmbossEffect : public CImageEffect {
 public:
  void Apply(CBaseImage* source, CBaseImage* destination, int progress) override;
};

class CBlurEffect : public CImageEffect {
 public:
  void Apply(CBaseImage* source, CBaseImage* destination, int progress) override;
};

class CNegativeEffect : public CImageEffect {
 public:
  void Apply(CBaseImage* source, CBaseImage* destination, int progress) override;
};

class CSepiaEffect : public CImageEffect {
 public:
  void Apply(CBaseImage* source, CBaseImage* destination, int progress) override;
};

class CSharpenEffect : public CImageEffect {
 public:
  void Apply(CBaseImage* source, CBaseImage* destination, int progress) override;
};
