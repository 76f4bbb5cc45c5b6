/*
 * Turns a time in the clip into a progress and passes it, with both pictures, to the effect object
 * made in the constructor.
 */
#include "playback/effects/clip_effect.h"

#include <algorithm>

CClipEffect::CClipEffect(int type) : m_type(type), m_effect(CreateImageEffect(static_cast<unsigned>(type))) {}

CClipEffect::~CClipEffect() = default;

int CClipEffect::ProgressAt(int ms) const {
  const unsigned duration = static_cast<unsigned>(m_duration);
  if (duration == 0) return 0x10000;
  // Compared as unsigned, so a negative time counts as past the end. 500 of 2000 ms gives 0x4000.
  const unsigned t = std::min(static_cast<unsigned>(ms), duration);
  return static_cast<int>(static_cast<float>(t) / static_cast<float>(duration) * 65536.0f);
}

bool CClipEffect::Apply(CBaseImage& source, CBaseImage& target, int ms) {
  if (!m_effect) return false;
  m_effect->Apply(&source, &target, ProgressAt(ms));
  return true;
}

void CClipEffect::End() {
  if (m_effect) m_effect->End();
}
