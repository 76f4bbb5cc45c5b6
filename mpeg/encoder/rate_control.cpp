// Constant bit rate control with a model of the decoder's VBV buffer.
//
// The virtual buffer of a picture never stays positive, so it measures only
// how far the picture is from its own target. The level of the quantiser
// comes from the pictures before it: each picture type starts from the mean
// quantiser of its last picture, and the buffer moves the quantiser from
// there. Without that level every picture would open at the finest
// quantiser and spend its first rows' bits at a step its budget cannot
// keep, leaving the rows below coarse.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "mpeg/encoder/mpeg_encoder_core.h"
#include "mpeg/video/vlc_tables.h"

namespace {

// The B pictures' quantiser over the P pictures' (1.4 where the setting
// gives none).
double BQuantiserRatio(const SVideoEncoderSettings& s) { return s.bQuantiserRatio > 0 ? s.bQuantiserRatio : 1.4; }

// Scale 1..112 to quantiser_scale_code under the non-linear table.
struct SScaleToCode {
  std::uint8_t code[113];
  SScaleToCode() {
    static const int kUpper[32] = {0,  1,  2,  3,  4,  5,  6,  7,  9,  11, 13, 15, 17, 19, 21, 23,
                                   26, 29, 33, 37, 41, 45, 49, 53, 60, 67, 75, 83, 90, 100, 107, 112};
    code[0] = 1;
    int c = 1;
    for (int scale = 1; scale <= 112; ++scale) {
      while (scale > kUpper[c]) {
        ++c;
      }
      code[scale] = static_cast<std::uint8_t>(c);
    }
  }
};

const SScaleToCode& ScaleMap() {
  static const SScaleToCode map;
  return map;
}

}  // namespace

int CMpegEncoderCore::NonLinearCode(int scale) { return ScaleMap().code[std::clamp(scale, 1, 112)]; }

double CMpegEncoderCore::PlannedStartFullness() const {
  if (m_closedSequenceFrames > 0 && m_planStartFullness >= 0) return m_planStartFullness;
  return static_cast<double>(static_cast<std::int64_t>(m_settings.vbvBufferSize) * 114688 / 8);
}

double CMpegEncoderCore::PlannedEndFullness() const {
  if (m_closedSequenceFrames > 0 && m_planEndFullness >= 0) return m_planEndFullness;
  return static_cast<double>(static_cast<std::int64_t>(m_settings.vbvBufferSize) * 114688 / 8);
}

bool CMpegEncoderCore::Planned() const { return m_closedSequenceFrames > 0 && m_planStartFullness >= 0; }

double CMpegEncoderCore::PlannedFullness() const {
  const double start = PlannedStartFullness(), end = PlannedEndFullness();
  if (start == end || m_closedSequenceFrames <= 0) return start;
  return start + (end - start) * std::min(framesInSequence, m_closedSequenceFrames) / m_closedSequenceFrames;
}

void CMpegEncoderCore::StartRateControl(double sequenceStartBits) {
  const SVideoEncoderSettings& s = m_settings;
  vbvFullness = PlannedStartFullness();
  arrivalAccumulator = 0;
  arrivalBooked = 0;
  // The buffer model counts the bits written since the sequence began: a
  // core set up again writes on after its last sequence's bits, which would
  // otherwise all count against the first picture's buffer.
  pictureEndBits = sequenceStartBits;
  // The coefficient weighting's record of recent quantisers starts empty,
  // as in a new core.
  std::fill(std::begin(quantiserRing), std::end(quantiserRing), 0.0f);
  quantiserRingOrigin = earlierFrames;
  quantiserMean = lastPScale = lastBScale = 0;
  // The first GOP spends its frames' arrival and what the plan lends it
  // (the levels' difference).
  R = PlannedStartFullness() - PlannedEndFullness();
  PlanPictureShares();
  decodingTime = 0;
  Tmin = static_cast<int>(s.bitRate / (s.frameRate * 8) + 0.5);
  ResetRateControl();
}

void CMpegEncoderCore::ContinueRateControl() {
  const SVideoEncoderSettings& s = m_settings;
  Tmin = static_cast<int>(s.bitRate / (s.frameRate * 8) + 0.5);
  if (!s.rateControl) {
    return;
  }
  const int previous = reaction;
  reaction = s.reaction != 0 ? s.reaction : static_cast<int>(std::floor(2 * s.bitRate / s.frameRate + 0.5));
  if (previous > 0 && reaction != previous) {
    const double scale = static_cast<double>(reaction) / previous;
    d0_I = static_cast<int>(d0_I * scale);
    d0_P = static_cast<int>(d0_P * scale);
    d0_B = static_cast<int>(d0_B * scale);
  }
}

void CMpegEncoderCore::ResetRateControl() {
  const SVideoEncoderSettings& s = m_settings;
  picturesSinceReset = 0;
  if (!s.rateControl) {
    return;
  }
  reaction = s.reaction != 0 ? s.reaction : static_cast<int>(std::floor(2 * s.bitRate / s.frameRate + 0.5));
  averageActivity = s.initialAverageActivity != 0 ? s.initialAverageActivity : 1600.0;
  const auto complexity = [&s](int setting, int k) {
    return setting != 0 ? setting : static_cast<int>((s.bitRate * 0.1 * k + 57) / 115);
  };
  X_I = complexity(s.initialXI, 160);
  X_P = complexity(s.initialXP, 60);
  X_B = complexity(s.initialXB, 42);
  m_learnt[0] = m_learnt[1] = m_learnt[2] = false;
  d0_I = s.initialD0I != 0 ? s.initialD0I : static_cast<int>(std::floor(reaction * 10.0 / 31 + 0.5));
  d0_P = s.initialD0P != 0 ? s.initialD0P : static_cast<int>(std::floor(reaction * 10.0 / 31 + 0.5));
  d0_B = s.initialD0B != 0 ? s.initialD0B : static_cast<int>(std::floor(reaction * 14.0 / 31 + 0.5));
  savedActivity[0] = savedActivity[1] = savedActivity[2] = 0;
  // The starting fullnesses alone set the first quantisers.
  quantiserBase[0] = quantiserBase[1] = quantiserBase[2] = 0;
}

int CMpegEncoderCore::RateControlType() const {
  if (picture_coding_type == 1 || mbCount <= 0) {
    return picture_coding_type;
  }
  // After a scene cut most macroblocks of a predicted picture are intra:
  // it costs what an intra picture costs, and the complexity, fullness and
  // quantiser level of the predicted pictures before it would starve it of
  // bits and then mislead the next predicted picture.
  int intra = 0;
  for (int k = 0; k < mbCount; ++k) {
    intra += (macroblocks[static_cast<std::size_t>(mbBase + k)].mbType & kMbTypeIntra) != 0;
  }
  return 2 * intra > mbCount ? 1 : picture_coding_type;
}

double CMpegEncoderCore::QuantiserBaseFullness() const {
  // The macroblock quantiser is about 62 (linear) or 112 (non-linear)
  // times the fullness over the reaction parameter.
  return pictureBase * reaction / (q_scale_type ? 112.0 : 62.0);
}

void CMpegEncoderCore::StartGopRateControl(int np, int nb) {
  const SVideoEncoderSettings& s = m_settings;
  if (s.fieldPictures) {
    N_P = 2 * np + 1;
    N_B = 2 * nb;
  } else {
    N_P = np;
    N_B = nb;
  }
  if (framesInSequence != 0) {
    R = vbvFullness - PlannedEndFullness();
  }
  R += std::floor((np + nb + 1) * s.bitRate / s.frameRate + 0.5);
  // The peak rate's bits, and what a plan lends the sequence on top (the
  // buffer, not the peak rate, bounds a constant-rate stream).
  const double cap = (s.maxBitRate / s.frameRate) * (np + nb + 1) + 0.5 +
                     std::max(0.0, PlannedFullness() - PlannedEndFullness());
  if (R > cap) {
    R = cap;
  }
}

namespace {

// The share a picture's bits are planned with goes as kStillPart plus how
// much of it its references do not predict (in frames' worth): a picture
// its references predict still codes its noise, its vectors and its
// headers. The set-up's complexities, and those a picture of another type
// set them to, stand for a picture kUsualUnpredicted of which is new.
// (With a picture counted up to a whole frame and a usual one half new,
// the movie bench's storyboard had 61 pictures under 40 dB; as here, 55.)
constexpr double kStillPart = 0.25;
constexpr double kUsualUnpredicted = 1.5;
// A picture codes at most kMostUnpredicted frames' worth that its
// references do not predict (a transition whose every frame its neighbour
// does not predict, a P picture three frames from its reference), and a
// picture's complexity is taken for at most kMostScale times (or 1 over
// it) the complexity learnt from another.
constexpr double kMostUnpredicted = 3;
constexpr double kMostScale = 8;
// A B picture's quantiser ratio to its references' goes from the set-up's
// at kBPredicted frames' worth unpredicted (a pan's B picture) to
// kBUnpredictedRatio at kBUnpredicted (a dissolve's). (On the movie
// bench's storyboard, 55 pictures under 40 dB at the set-up's ratio
// throughout, 49 so; at a ratio of 1 a dissolve at a sequence's end lost
// its last P picture's bits to the B pictures before it.)
constexpr double kBPredicted = 0.5;
constexpr double kBUnpredicted = 1.5;
constexpr double kBUnpredictedRatio = 1.1;

}  // namespace

void CMpegEncoderCore::PlanPictureShares() {
  m_plannedTypes.clear();
  m_pictureUnpredicted.clear();
  std::fill(std::begin(m_learntUnpredicted), std::end(m_learntUnpredicted), -1.0);
  const int n = m_closedSequenceFrames;
  if (n <= 0 || m_settings.fieldPictures || m_planUnpredicted.size() != static_cast<std::size_t>(n)) return;
  // The picture types the sequence driver gives the frames, by display
  // index (a closed sequence is one GOP: its I picture first).
  m_plannedTypes.assign(static_cast<std::size_t>(n), 3);
  for (int i = 0; i < n; ++i) {
    m_plannedTypes[static_cast<std::size_t>(CodedDisplayIndex(i, n))] = i == 0 ? 1 : (CodesBPicture(i) ? 3 : 2);
  }
  const auto changed = [&](int from, int to) {  // over frames from+1 .. to
    double sum = 0;
    for (int k = from + 1; k <= to; ++k) {
      sum += std::clamp(m_planUnpredicted[static_cast<std::size_t>(k)], 0.0, kMostUnpredicted);
    }
    return std::min(kMostUnpredicted, sum);
  };
  m_pictureUnpredicted.assign(static_cast<std::size_t>(n), 1.0);
  int before = 0;
  for (int k = 1; k < n; ++k) {
    if (m_plannedTypes[static_cast<std::size_t>(k)] != 2) continue;
    // A P picture codes what changed since its reference; a B picture
    // between two references the mean of what each side leaves.
    m_pictureUnpredicted[static_cast<std::size_t>(k)] = changed(before, k);
    for (int b = before + 1; b < k; ++b) {
      m_pictureUnpredicted[static_cast<std::size_t>(b)] = 0.5 * (changed(before, b) + changed(b, k));
    }
    before = k;
  }
}

double CMpegEncoderCore::BPictureRatio(int display) const {
  const double ratio = BQuantiserRatio(m_settings);
  if (!SharesPlanned() || ratio <= 1) return ratio;
  // A B picture coarser than its references saves bits where its
  // references predict it: what it codes is little, and no picture is
  // predicted from it. One they hardly predict (a dissolve between two
  // frames the first look counts as not predicted) codes nearly a whole
  // picture: at twice their quantiser it came out 5 to 7 dB under them,
  // so its ratio falls to kBUnpredictedRatio as its unpredicted part goes
  // from kBPredicted to kBUnpredicted frames' worth.
  const double own = m_pictureUnpredicted[static_cast<std::size_t>(std::clamp(display, 0, m_closedSequenceFrames - 1))];
  const double t = std::clamp((own - kBPredicted) / (kBUnpredicted - kBPredicted), 0.0, 1.0);
  return ratio + (std::min(ratio, kBUnpredictedRatio) - ratio) * t;
}

double CMpegEncoderCore::PictureShareWeight(int type, int display) const {
  const double complexity = PlanningComplexity(type) / (type == 3 ? BPictureRatio(display) : 1.0);
  if (type == 1) return complexity;
  // The type's complexity was learnt from a picture with its own part
  // unpredicted (or stands for a usual one): this picture's bits go as its
  // part against that one's.
  const double learnt = m_learntUnpredicted[type - 1] >= 0 ? m_learntUnpredicted[type - 1] : kUsualUnpredicted;
  const double own = m_pictureUnpredicted[static_cast<std::size_t>(std::clamp(display, 0, m_closedSequenceFrames - 1))];
  return complexity * std::clamp((kStillPart + own) / (kStillPart + learnt), 1 / kMostScale, kMostScale);
}

double CMpegEncoderCore::PlanningComplexity(int type) const {
  if (!m_settings.orderedComplexities) return type == 1 ? X_I : (type == 2 ? X_P : X_B);
  // An intra picture costs at least what a predicted one does at the same
  // quantiser, and a B picture at most: a complexity learnt from a picture
  // coded far finer or coarser than usual (bits do not fall as fast as the
  // quantiser rises at fine steps) would plan the types the wrong way round.
  switch (type) {
    case 1: return std::max(X_I, X_P);
    case 2: return X_P;
    default: return std::min(X_B, X_P);
  }
}

void CMpegEncoderCore::StartPictureRateControl() {
  const SVideoEncoderSettings& s = m_settings;
  rateType = RateControlType();
  const double kB = BQuantiserRatio(s);
  if (rateType == 1 && picture_coding_type != 1) {
    // A scene cut opens the rest of the GOP as a GOP of its own: its bits
    // are the buffer's surplus over its starting level and the arrival of
    // the pictures left, as at a GOP start. The budget left by the pictures
    // before the cut was planned for one scene; it would starve the
    // pictures after an intra-coded cut, or leave them bits the buffer
    // does not hold.
    const int pictures = N_P + N_B;  // this one included
    const int frames = s.fieldPictures ? (pictures + 1) / 2 : pictures;
    R = vbvFullness - PlannedEndFullness() + std::floor(frames * s.bitRate / s.frameRate + 0.5);
    R = std::min(R, (s.maxBitRate / s.frameRate) * frames + 0.5 + std::max(0.0, PlannedFullness() - PlannedEndFullness()));
    // The cut is the scene change that the activity check would otherwise
    // find at the next predicted picture of the new scene, and answer by
    // setting every quantiser afresh from the buffer's free space.
    picturesSinceReset = 0;
  }
  const double xI = PlanningComplexity(1), xP = PlanningComplexity(2), xB = PlanningComplexity(3);
  switch (rateType) {
    case 1: {
      // The other pictures left in the GOP: a predicted picture coded as
      // intra is one of its own type's count.
      const std::int64_t np = std::max(N_P - (picture_coding_type == 2 ? 1 : 0), 0);
      const std::int64_t nb = std::max(N_B - (picture_coding_type == 3 ? 1 : 0), 0);
      T = std::floor(R / (1.0 + static_cast<double>(np) * xP / xI + static_cast<double>(nb) * xB / (kB * xI)) + 0.5);
      d = d0_I;
      currentSavedActivity = savedActivity[0];
      break;
    }
    case 2:
      T = std::floor(R / (N_P + static_cast<double>(N_B) * xB / (kB * xP) + 0.01) + 0.5);
      d = d0_P;
      currentSavedActivity = savedActivity[1];
      break;
    default:
      T = std::floor(R / (N_B + kB * (static_cast<double>(N_P) * xP) / xB + 0.01) + 0.5);
      d = d0_B;
      currentSavedActivity = savedActivity[2];
      break;
  }
  if (SharesPlanned()) {
    // The pictures left in the sequence, each weighed by how much of it
    // its references do not predict (the buffer's virtual fullness stays
    // the type's).
    const double own = PictureShareWeight(rateType, displayFrameNumber);
    double others = 0;
    for (int i = framesInSequence + 1; i < m_closedSequenceFrames; ++i) {
      const int display = std::min(NextDisplayIndex(i), m_closedSequenceFrames - 1);
      others += PictureShareWeight(m_plannedTypes[static_cast<std::size_t>(display)], display);
    }
    T = std::floor(R * own / (own + others) + 0.5);
  }
  if (T < Tmin) {
    T = Tmin;
  }
  const double G = -0.25 * std::floor((N_P + N_B + 1) / s.frameRate * s.bitRate + 0.5);
  if (R <= G && d <= G) {
    ResetRateControl();
    d = 0.125 * (rateType == 1 ? d0_I : (rateType == 2 ? d0_P : d0_B));
  }
  S = m_videoWriter.GetBitCount();
  ComputePictureActivity();
  CheckActivityChange();
}

void CMpegEncoderCore::ComputePictureActivity() {
  quantiserSum = 0;
  totalActivity = 0;
  shareSoFar = 0;
  totalShare = 0;
  const double exponent = m_settings.bitShareExponent;
  for (int k = 0; k < mbCount; ++k) {
    MacroblockInfo& mb = macroblocks[static_cast<std::size_t>(mbBase + k)];
    mb.activity += 1;
    totalActivity += mb.activity;
    mb.bitShare = exponent == 1.0 ? mb.activity : (exponent == 0.5 ? std::sqrt(mb.activity) : std::pow(mb.activity, exponent));
    totalShare += mb.bitShare;
  }
  ++picturesSinceReset;
  averageActivity = totalActivity / static_cast<double>(mbCount) + 0.5;
}

void CMpegEncoderCore::CheckActivityChange() {
  const int D = static_cast<int>(std::fabs(averageActivity - currentSavedActivity));
  if (picturesSinceReset > 30 && (D > 2 * currentSavedActivity || D > 2 * averageActivity) &&
      ((rateType == 1 && D > 3000) || (rateType == 2 && D > 500))) {
    RedistributeBufferFullness();
    picturesSinceReset = 0;
  }
}

void CMpegEncoderCore::RedistributeBufferFullness() {
  const double E = m_settings.vbvBufferSize * 16384.0 - vbvFullness;
  savedActivity[0] = savedActivity[1] = savedActivity[2] = 0;
  // The buffer's state sets the quantisers afresh.
  quantiserBase[0] = quantiserBase[1] = quantiserBase[2] = 0;
  const double sum = static_cast<double>(d0_I) + d0_P + d0_B;
  if (sum < 0) {
    d0_I = d0_P = static_cast<int>(E * 5 / 17);
    d0_B = static_cast<int>(E * 7 / 17);
  } else if (sum > E) {
    d0_I = static_cast<int>(d0_I * E / sum);
    d0_P = static_cast<int>(d0_P * E / sum);
    d0_B = static_cast<int>(d0_B * E / sum);
  }
  d = rateType == 1 ? d0_I : (rateType == 2 ? d0_P : d0_B);
}

int CMpegEncoderCore::ComputeVbvDelay() {
  const SVideoEncoderSettings& s = m_settings;
  if (decodingTime == 0) {
    const auto start = static_cast<std::int64_t>(PlannedStartFullness());
    vbvFullness = static_cast<double>(start);
    decodingTime += static_cast<double>(static_cast<std::int64_t>(static_cast<double>(start) * 90000 / s.bitRate));
  }
  vbvFullness -= S - pictureEndBits;
  // One picture period of arrival per picture header: a field picture covers
  // half a frame period. Exact, in 90 kHz ticks: rounded up it booked half
  // a tick too much a picture at 25 Hz.
  const double P90 = 90000 / (picture_structure == 3 ? s.frameRate : 2 * s.frameRate);
  arrivalAccumulator += P90 * s.bitRate;
  arrivalPerPicture = (arrivalAccumulator - arrivalBooked) / 90000;
  arrivalBooked += arrivalPerPicture * 90000;
  decodingTime += P90;
  // The fullness now counts the bits from the picture start code on (the
  // headers before it taken out with the picture before): the delay runs
  // from the start code's arrival. Counting the headers again made every
  // picture after a sequence header seem to wait that much less than the
  // one with it.
  const double delay = std::floor((m_videoWriter.GetBitCount() - S + vbvFullness) * 90000 / s.bitRate + 0.5);
  return static_cast<int>(std::clamp(delay, 0.0, 65535.0));
}

void CMpegEncoderCore::ApplyVbvBounds() {
  const double B = m_settings.vbvBufferSize * 16384.0;
  const double F = vbvFullness;
  bufferLow = 0;
  // The level the buffer is planned at here (seven eighths of it unless a
  // plan lends the sequence bits or has it save some): the targets shrink
  // as the buffer falls below it, not below a level the plan moved away
  // from.
  const double plannedLevel = PlannedFullness();
  const double f = (F - plannedLevel) * 1024 / (0.984375 * B - 0.375 * B);
  minimumBits = std::max(0.0, arrivalPerPicture + F - 0.984375 * B);
  // A target leaves room in the buffer for the picture to overshoot it:
  // 3/8 of the buffer, 0.15 of it under a plan (whose levels between GOPs
  // keep an intra picture's bits above that room).
  maximumBits = F - (Planned() ? 0.15 : 0.375) * B;
  if (static_cast<std::int64_t>(B / 2) > F) {
    bufferLow = 1;
  }
  if (T - d > F - B / 2 - (plannedLevel - 0.875 * B)) {
    T = static_cast<double>(static_cast<std::int64_t>(T * (f + 1024) / 1024));
    d = static_cast<double>(static_cast<std::int64_t>(d * (1024 - f) / 1024));
  }
  if (T < minimumBits) {
    T = minimumBits;
  } else if (T > maximumBits) {
    T = maximumBits;
  }
  pictureBase = quantiserBase[rateType - 1];
  if (pictureBase <= 0 && rateType != 1 && quantiserBase[0] > 0 && m_settings.plannedLevelWeight <= 0) {
    // The first P or B picture after a reset: from the I picture's level
    // (a B picture's times the B ratio) rather than from the starting
    // fullness, which is set for no picture in particular (it opened the
    // first P picture of the bench's pan at twice the I picture's quantiser,
    // the first B picture at three times, each a third under its target).
    pictureBase = quantiserBase[0] * (rateType == 3 ? BPictureRatio(displayFrameNumber) : 1.0);
    d = 0;
  }
  const double weight = std::clamp(m_settings.plannedLevelWeight, 0.0, 1.0);
  if (weight > 0 && T > 0) {
    // The quantiser at which the type's complexity (bits x quantiser of
    // its last picture, or the set-up's) makes the target.
    const double planned = std::clamp(PlanningComplexity(rateType) / (0.05 * T), 1.0, q_scale_type ? 112.0 : 62.0);
    pictureBase = pictureBase > 0 ? pictureBase * std::pow(planned / pictureBase, weight) : planned;
  }
}

int CMpegEncoderCore::StartSliceQuantiser() {
  const double d = this->d + QuantiserBaseFullness();
  if (q_scale_type) {
    const int v = std::clamp(static_cast<int>(std::floor(d * 62 / reaction + 0.5)), 1, 112);
    return kNonLinearQuantiserScale[NonLinearCode(v)];
  }
  return std::clamp(2 * static_cast<int>(std::floor(d * 31 / reaction + 0.5)), 2, 62);
}

int CMpegEncoderCore::ComputeMacroblockQuantiser(int k) {
  // The fullness: bits written against the target's share of the
  // macroblocks before this one.
  const auto dj = static_cast<std::int64_t>(m_videoWriter.GetBitCount() + d + QuantiserBaseFullness() - S -
                                            (T * shareSoFar + totalShare * 0.5) / totalShare);
  shareSoFar += macroblocks[static_cast<std::size_t>(mbBase + k)].bitShare;
  const std::int64_t c = q_scale_type ? 56 : 31;
  const std::int64_t r = reaction;
  std::int64_t v = (16 * c * dj + r / 2) / r;
  int quantiser;
  if (q_scale_type) {
    v = std::clamp<std::int64_t>((32 * v + 127) >> 8, 1, 112);
    quantiser = kNonLinearQuantiserScale[NonLinearCode(static_cast<int>(v))];
  } else {
    v = ((16 * v + 127) >> 7) & ~std::int64_t{1};
    if (mpegVersion == 1 && v < 4) {
      v = 4;
    } else if (v < 2) {
      v = 2;
    }
    v = std::min<std::int64_t>(v, 62);
    quantiser = static_cast<int>(v);
  }
  quantiserSum += quantiser;
  return quantiser;
}

void CMpegEncoderCore::MarkPictureEnd() {
  pictureEndBits = m_videoWriter.GetBitCount();
  m_videoWriter.AlignToByte();
}

void CMpegEncoderCore::EndPictureRateControl() {
  rateType = RateControlType();
  double Sp = m_videoWriter.GetBitCount() - S;
  stuffingBits = 0;
  if (Sp < minimumBits) {
    const auto stuffing = static_cast<std::int64_t>(minimumBits - Sp);
    m_videoWriter.PutZeroBytes(stuffing);
    stuffingBits = static_cast<int>(m_videoWriter.GetBitCount() - S - Sp);
    Sp = m_videoWriter.GetBitCount() - S;
  }
  // The picture ends after its alignment and stuffing: the next picture
  // header counts only the bits written after this point, so stuffing is not
  // taken out of the buffer model twice.
  pictureEndBits = m_videoWriter.GetBitCount();
  vbvFullness += arrivalPerPicture - Sp;
  if (vbvFullness < 0) {
    ++vbvUnderflows;
  } else if (vbvFullness > m_settings.vbvBufferSize * 16384.0) {
    ++vbvOverflows;
  }
  R -= Sp;
  d += Sp - T;
  const double q = static_cast<double>(static_cast<unsigned>(quantiserSum)) / static_cast<double>(mbCount);
  if (q > 4 && d > 0 && stuffingBits > 1000) {
    RedistributeBufferFullness();
  }
  if (d > 0) {
    d = 0;
  }
  int X = static_cast<int>(std::floor(0.1 * 0.5 * q * Sp + 0.5));
  if (X == 0) {
    X = 100;
  }
  if (SharesPlanned() && !m_learnt[rateType - 1]) {
    // The first picture of its type since the reset: the set-up's
    // complexities of the types not learnt yet keep their ratio to the
    // set-up's complexity of its type. (They are made for a rate, not for
    // the pictures: at the DVD rate a P picture's came out near twice
    // the storyboard's first intra picture's, so after it the P pictures
    // were planned more bits than intra pictures, a scene cut's intra
    // picture a fraction of them, and the B pictures' plans lagged the
    // same way; the GOP's last pictures spent what was left over.)
    const double ratio = X / static_cast<double>(rateType == 1 ? X_I : (rateType == 2 ? X_P : X_B));
    int* complexities[3] = {&X_I, &X_P, &X_B};
    for (int t = 0; t < 3; ++t) {
      if (!m_learnt[t] && t != rateType - 1) {
        *complexities[t] = std::max(1, static_cast<int>(*complexities[t] * ratio + 0.5));
      }
    }
  }
  m_learnt[rateType - 1] = true;
  switch (rateType) {
    case 1:
      X_I = X;
      d0_I = static_cast<int>(d);
      savedActivity[0] = averageActivity;
      break;
    case 2:
      X_P = X;
      d0_P = static_cast<int>(d);
      savedActivity[1] = averageActivity;
      break;
    default:
      X_B = X;
      d0_B = static_cast<int>(d);
      savedActivity[2] = averageActivity;
      break;
  }
  quantiserBase[rateType - 1] = q;
  if (SharesPlanned()) {
    m_learntUnpredicted[rateType - 1] =
        m_pictureUnpredicted[static_cast<std::size_t>(std::clamp(displayFrameNumber, 0, m_closedSequenceFrames - 1))];
  }
  if (picture_coding_type == 2) {
    --N_P;
  } else if (picture_coding_type == 3) {
    --N_B;
  }
  // The frames since the rate control started: a closed sequence that goes
  // on from the last keeps the last one's quantisers in the ring, and
  // counts them.
  const int recorded = framesInSequence + earlierFrames - quantiserRingOrigin;
  quantiserRing[recorded % 10] = static_cast<float>(q / 2);
  float sum = 0;
  for (float value : quantiserRing) {
    sum += value;
  }
  quantiserMean = sum / static_cast<float>(std::min(recorded + 1, 10));
  if (rateType == 2) {
    lastPScale = static_cast<float>(q / 2);
  } else if (rateType == 3) {
    lastBScale = static_cast<float>(q / 2);
  }
}

void CMpegEncoderCore::UpdateCoefficientWeighting() {
  if (!m_settings.rateControl) {
    return;
  }
  int b;
  if (picture_coding_type == 2) {
    b = static_cast<int>((quantiserMean + lastPScale) / 2);
  } else if (picture_coding_type == 3) {
    b = static_cast<int>((quantiserMean + lastBScale) / 2);
  } else {
    b = static_cast<int>(quantiserMean);
  }
  weightingStrength = m_settings.coefficientWeighting && (b >= 6 || bufferLow) ? 23 - b / 2 : 0;
  BuildCoefficientWeights();
}

void CMpegEncoderCore::BuildCoefficientWeights() {
  if (weightingStrength == 0) {
    weights.fill(1);
    weightingShift = 0;
    return;
  }
  if (picture_coding_type == 2) {
    weightingShift = 4;
    for (int row = 0; row < 8; ++row) {
      for (int column = 0; column < 8; ++column) {
        weights[static_cast<std::size_t>(row * 8 + column)] = 16 - row - column;
      }
    }
  } else if (picture_coding_type == 3) {
    weightingShift = 3;
    for (int row = 0; row < 8; ++row) {
      for (int column = 0; column < 8; ++column) {
        weights[static_cast<std::size_t>(row * 8 + column)] = std::max(0, 8 - row - column);
      }
    }
  }
}
