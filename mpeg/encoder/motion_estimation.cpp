// Motion estimation and macroblock mode decision. Full-sample searches run
// on the source frames of the references; half-sample refinement and every
// final measurement use the reconstructed references.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "mpeg/encoder/mpeg_encoder_core.h"

namespace {

constexpr int kSmallError = 2304;  // 9 x 256

// A P macroblock takes the zero vector (no vector coded) unless the search
// found one a quarter closer and the zero vector's own error is at least
// this: what the quantiser would leave of a prediction error anyway, a
// sample's root mean square of half the quantiser code (the mean code of
// the last P picture, else of the pictures so far), at most 3 (no code yet,
// or a fixed quantiser: 3). At fine quantisers a zero vector that leaves 1
// to 3 a sample has that error coded in every block of every picture where
// the vector would leave next to nothing (a gradient moving looks, from
// picture to picture, like a small change of brightness).
int ZeroVectorError(bool rateControl, float lastPCode, float meanCode) {
  const float code = !rateControl ? 0 : lastPCode > 0 ? lastPCode : meanCode;
  if (code <= 0) return kSmallError;
  return std::min(kSmallError, static_cast<int>(64 * code * code));
}
constexpr int kNoDistance = 65536;

inline const std::uint8_t* At(const std::uint8_t* plane, int step, int x, int y) {
  return plane + static_cast<std::ptrdiff_t>(y) * step + x;
}

// The first candidate strictly below all later ones, else the last.
int FirstStrictlyBest(const int* distances, int count) {
  for (int k = 0; k < count - 1; ++k) {
    bool best = true;
    for (int l = k + 1; l < count; ++l) {
      if (!(distances[k] < distances[l])) {
        best = false;
        break;
      }
    }
    if (best) {
      return k;
    }
  }
  return count - 1;
}

// The distance a field prediction is compared with the frame one at: its
// own over (100 - margin) percent, so that it wins only when it is at least
// the margin below the frame distance.
int FieldDistance(int distance, int marginPercent) {
  if (marginPercent <= 0 || distance >= kNoDistance) return distance;
  return static_cast<int>(static_cast<std::int64_t>(distance) * 100 / (100 - std::min(marginPercent, 99)));
}

}  // namespace

// The full-sample displacement each block search of the previous macroblock
// of the row found, by direction (forward, backward) and search (frame
// pictures: 0 the frame search, 1 + 2 * reference field + current field the
// field searches; field pictures: the reference field f of the 16-line
// search, 2 + 2 * half + f of the 16x8 ones), and the distance it found
// there; with the vectors of the macroblocks above, above right and at the
// same place in the last picture searched. A row is searched by one thread
// from left to right, after the row above has passed the macroblock above
// right, so the candidates do not depend on the number of threads.
struct CMpegEncoderCore::SSearchSeeds {
  static constexpr int kSearches = kSearchesPerDirection;
  int dx[2][kSearches] = {};
  int dy[2][kSearches] = {};
  int distance[2][kSearches] = {{kNoDistance, kNoDistance, kNoDistance, kNoDistance, kNoDistance, kNoDistance},
                                {kNoDistance, kNoDistance, kNoDistance, kNoDistance, kNoDistance, kNoDistance}};
  // The smallest distance a window search of the row has found so far: how
  // closely anything in this row matches (grain and noise keep it above
  // zero); kNoDistance before the row's first window search.
  int windowFloor[2][kSearches] = {{kNoDistance, kNoDistance, kNoDistance, kNoDistance, kNoDistance, kNoDistance},
                                   {kNoDistance, kNoDistance, kNoDistance, kNoDistance, kNoDistance, kNoDistance}};
  // The current macroblock's entry, where its searches leave their vectors,
  // and the candidates' entries (null where there is none).
  SFoundVectors* found = nullptr;
  const SFoundVectors* above = nullptr;
  const SFoundVectors* aboveRight = nullptr;
  const SFoundVectors* colocated = nullptr;
};

namespace {

// A block whose best candidate predicts it to within this sum of absolute
// differences per line of 16 samples (1.5 a sample, after the half-sample
// step) keeps that vector without the window search: the search could only
// trade it for another vector of nearly the same distance that costs more
// bits to code.
constexpr int kCloseMatchPer16Samples = 24;
// Where grain or noise keeps every distance of a row above that, the
// prediction is close when it comes within the smallest distance any window
// search of the row found (the row's noise), up to 8 a sample: no other
// vector would do better than the noise lets the best do anywhere in the
// row.
constexpr int kNoiseMatchPer16Samples = 128;
// A prediction within this factor of the smallest distance the neighbours
// (left, above, above right) found keeps its vector. Measured on the bench's
// contents at 4, 6 and 8 Mbit/s: against a window search after every block
// that its left neighbour's vector did not match closely, 2 gave the same
// or better PSNR-Y (+0.01 to +0.10 dB) and left about one block search in
// twelve to the window (1.25: one in six for no better quality); 3 leaves
// about half of those window searches again, with PSNR-Y within 0.005 dB of
// 2 on every content and rate (of the window searches 2 left, fewer than
// one in five found a vector better than the prediction at all, on the pan
// one in sixty).
constexpr int kNeighbourFactor = 3;

}  // namespace

// One block search: where and what it searches, the full-sample prediction
// and the half-sample vector found.
struct CMpegEncoderCore::SBlockSearch {
  SBlockSearch(int direction_, int search_, const std::uint8_t* srcRef_, const std::uint8_t* recRef_,
               const std::uint8_t* block_, int lineStep_, int x_, int y_, int rangeX_, int rangeY_, int blockHeight_,
               int planeWidth_, int planeHeight_)
      : direction(direction_),
        search(search_),
        srcRef(srcRef_),
        recRef(recRef_),
        block(block_),
        lineStep(lineStep_),
        x(x_),
        y(y_),
        rangeX(rangeX_),
        rangeY(rangeY_),
        blockHeight(blockHeight_),
        planeWidth(planeWidth_),
        planeHeight(planeHeight_) {}

  int direction = 0, search = 0;
  const std::uint8_t* srcRef = nullptr;
  const std::uint8_t* recRef = nullptr;
  const std::uint8_t* block = nullptr;
  int lineStep = 0, x = 0, y = 0, rangeX = 0, rangeY = 0, blockHeight = 0, planeWidth = 0, planeHeight = 0;
  // The predictive search's full-sample position and its distance on the
  // source reference.
  int px = 0, py = 0, sourceDistance = 0;
  // The half-sample step's distance was close enough to keep (no window
  // search needed).
  bool close = true;
  // The absolute half-sample vector found.
  int outX = 0, outY = 0;
};

int CMpegEncoderCore::FinishBlock(SSearchSeeds& seeds, const SBlockSearch& s, int distance) {
  const int dx = (s.outX >> 1) - s.x;
  const int dy = (s.outY >> 1) - s.y;
  seeds.dx[s.direction][s.search] = dx;
  seeds.dy[s.direction][s.search] = dy;
  seeds.distance[s.direction][s.search] = distance;
  if (seeds.found != nullptr) {
    (*seeds.found)[static_cast<std::size_t>(s.direction * kSearchesPerDirection + s.search)] =
        SFoundVector{static_cast<std::int16_t>(dx), static_cast<std::int16_t>(dy), distance};
  }
  return distance;
}

void CMpegEncoderCore::PredictBlock(SSearchSeeds& seeds, SBlockSearch& s) {
  const int slot = s.direction * kSearchesPerDirection + s.search;
  // Candidates: the previous macroblock's vector, those above, above right
  // and at the same place in the last picture; the zero vector is the
  // search's starting point.
  int candidates[8] = {};
  int count = 0;
  const auto add = [&](int cx, int cy) {
    for (int k = 0; k < count; ++k) {
      if (candidates[2 * k] == cx && candidates[2 * k + 1] == cy) {
        return;
      }
    }
    candidates[2 * count] = cx;
    candidates[2 * count + 1] = cy;
    ++count;
  };
  if (seeds.distance[s.direction][s.search] != kNoDistance) {
    add(seeds.dx[s.direction][s.search], seeds.dy[s.direction][s.search]);
  }
  for (const SFoundVectors* neighbour : {seeds.above, seeds.aboveRight, seeds.colocated}) {
    if (neighbour != nullptr) {
      const SFoundVector& v = (*neighbour)[static_cast<std::size_t>(slot)];
      if (v.distance >= 0) {
        add(v.dx, v.dy);
      }
    }
  }
  s.px = s.x;
  s.py = s.y;
  s.sourceDistance = CallKernel(kSlotPredictiveSearch, m_kernels->predictiveSearch, s.srcRef, s.block, s.lineStep,
                                s.x, s.y, s.rangeX, s.rangeY, s.blockHeight, s.planeWidth, s.planeHeight,
                                candidates, count, &s.px, &s.py);
}

int CMpegEncoderCore::RefineBlock(SSearchSeeds& seeds, SBlockSearch& s, bool window) {
  const int slot = s.direction * kSearchesPerDirection + s.search;
  const int last = seeds.distance[s.direction][s.search];
  int& windowFloor = seeds.windowFloor[s.direction][s.search];
  if (s.sourceDistance == 0) {
    // The block is an exact copy of the source reference there (a still
    // picture, a still area): that full-sample vector is the motion, and no
    // half-sample position can match the source better; the distance is
    // measured on the reconstruction, as the half-sample step's would be.
    s.outX = 2 * s.px;
    s.outY = 2 * s.py;
    return FinishBlock(seeds, s,
                       BlockSadPortable(s.recRef + static_cast<std::ptrdiff_t>(s.py) * s.lineStep + s.px, s.block,
                                        s.lineStep, 0, 0, s.blockHeight, 1 << 30));
  }
  const int predicted = HalfSampleStep(s.recRef, s.block, s.lineStep, s.px, s.py, s.blockHeight, s.planeWidth,
                                       s.planeHeight, &s.outX, &s.outY);
  // Close: 1.5 a sample, or as close as any window search of the row came
  // (the picture's own grain or noise), up to kNoiseMatchPer16Samples.
  const int closeMatch =
      std::max(kCloseMatchPer16Samples * s.blockHeight,
               windowFloor == kNoDistance ? 0 : std::min(windowFloor, kNoiseMatchPer16Samples * s.blockHeight));
  // The neighbours' distances tell how closely this part of the picture can
  // be matched at all: a prediction within kNeighbourFactor times the
  // smallest of them (and the row's noise) is kept; one further off (an
  // object the neighbours do not share, a block next to a cut) gets the
  // window search.
  int neighbourBest = last;
  for (const SFoundVectors* neighbour : {seeds.above, seeds.aboveRight}) {
    if (neighbour != nullptr) {
      const SFoundVector& v = (*neighbour)[static_cast<std::size_t>(slot)];
      if (v.distance >= 0) {
        neighbourBest = std::min(neighbourBest, v.distance);
      }
    }
  }
  const int accepted =
      neighbourBest == kNoDistance ? closeMatch : std::max(closeMatch, kNeighbourFactor * neighbourBest);
  s.close = predicted <= accepted;
  if (s.close || !window) {
    return FinishBlock(seeds, s, predicted);
  }
  return WindowBlock(seeds, s);
}

int CMpegEncoderCore::WindowBlock(SSearchSeeds& seeds, SBlockSearch& s) {
  int& windowFloor = seeds.windowFloor[s.direction][s.search];
  const int distance = CallKernel(kSlotFullSearch, m_kernels->fullSearch, s.srcRef, s.recRef, s.block, s.lineStep,
                                  s.x, s.y, s.rangeX, s.rangeY, s.blockHeight, s.planeWidth, s.planeHeight, s.px,
                                  s.py, &s.outX, &s.outY);
  windowFloor = std::min(windowFloor, distance);
  return FinishBlock(seeds, s, distance);
}

int CMpegEncoderCore::SeededSearch(SSearchSeeds& seeds, int direction, int search, const std::uint8_t* srcRef,
                                   const std::uint8_t* recRef, const std::uint8_t* block, int lineStep, int x, int y,
                                   int rangeX, int rangeY, int blockHeight, int planeWidth, int planeHeight,
                                   int* outX, int* outY) {
  SBlockSearch s(direction, search, srcRef, recRef, block, lineStep, x, y, rangeX, rangeY, blockHeight, planeWidth,
                 planeHeight);
  PredictBlock(seeds, s);
  const int distance = RefineBlock(seeds, s);
  *outX = s.outX;
  *outY = s.outY;
  return distance;
}

struct CMpegEncoderCore::SFrameFieldResult {
  int frameX = 0, frameY = 0, frameSad = kNoDistance;
  // Chosen field vector for the top (0) and bottom (1) lines: reference
  // field select and absolute half-sample position within the field.
  int select[2] = {}, fieldX[2] = {}, fieldY[2] = {};
  int fieldSad = kNoDistance;
  // All four searches: [reference field][current field].
  int rawX[2][2] = {}, rawY[2][2] = {}, rawSad[2][2] = {};
};

struct CMpegEncoderCore::SFieldPictureResult {
  int select = 0, x = 0, y = 0, sad = kNoDistance;
  int select8[2] = {}, x8[2] = {}, y8[2] = {}, sad8 = kNoDistance;
  int sameX = 0, sameY = 0;  // same-parity field vector (absolute)
  bool sameValid = false;
};

void CMpegEncoderCore::DualPrimeVectors(const int mv[2], int derived[2][2]) const {
  // Frame pictures: derived[0] predicts the top field from the bottom
  // reference field, derived[1] the bottom field from the top one; field
  // pictures: derived[0] is the opposite-parity vector. Before the
  // differential is added.
  const auto half = [](int v) { return (v + (v > 0 ? 1 : 0)) >> 1; };
  const auto threeHalves = [](int v) { return (3 * v + (v > 0 ? 1 : 0)) >> 1; };
  if (picture_structure == 3) {
    if (top_field_first) {
      derived[0][0] = half(mv[0]);
      derived[0][1] = half(mv[1]) - 1;
      derived[1][0] = threeHalves(mv[0]);
      derived[1][1] = threeHalves(mv[1]) + 1;
    } else {
      derived[0][0] = threeHalves(mv[0]);
      derived[0][1] = threeHalves(mv[1]) - 1;
      derived[1][0] = half(mv[0]);
      derived[1][1] = half(mv[1]) + 1;
    }
  } else {
    derived[0][0] = half(mv[0]);
    derived[0][1] = half(mv[1]) + (picture_structure == 1 ? -1 : 1);
    derived[1][0] = derived[0][0];
    derived[1][1] = derived[0][1];
  }
}

void CMpegEncoderCore::SearchFrameFieldVectors(SSearchSeeds& seeds, int direction, const std::uint8_t* srcRef,
                                               const std::uint8_t* recRef, const std::uint8_t* cur, int i, int j,
                                               int sx, int sy, SFrameFieldResult& out) {
  const int W = codedWidth;
  const int H = codedHeight;
  const std::uint8_t* block = At(cur, W, i, j);
  // Dual prime (M = 1) starts from all four field vectors: every search
  // runs in full there. Otherwise the window searches wait until the field
  // vectors are known (below).
  const bool dualPrime = m_settings.referenceDistance == 1;
  SBlockSearch frame(direction, 0, srcRef, recRef, block, W, i, j, sx, sy, 16, W, H);
  PredictBlock(seeds, frame);
  out.frameSad = RefineBlock(seeds, frame, dualPrime);
  out.frameX = frame.outX;
  out.frameY = frame.outY;
  // A frame vector that predicts the block closely (1.5 a sample) leaves
  // field vectors nothing to gain worth their bits: no field search.
  if (!dualPrime && out.frameSad <= kCloseMatchPer16Samples * 16) {
    out.fieldSad = kNoDistance;
    return;
  }
  // Field searches: line step 2W, 8 lines, vertical position and range
  // halved. Of the two reference fields of a current field, only the one
  // whose half-sample prediction is the closer (the same parity on a tie)
  // gets the window search, and only when neither prediction is close: the
  // other could only win where the window finds it a vector better than
  // this one's, which on the bench's interlaced content changed no PSNR-Y
  // by 0.01 dB and saved three window searches in five.
  for (int curField = 0; curField < 2; ++curField) {
    const std::uint8_t* fieldBlock = block + curField * W;
    SBlockSearch s[2] = {
        SBlockSearch(direction, 1 + curField, srcRef, recRef, fieldBlock, 2 * W, i, j >> 1, sx, sy >> 1, 8, W, H >> 1),
        SBlockSearch(direction, 3 + curField, srcRef + W, recRef + W, fieldBlock, 2 * W, i, j >> 1, sx, sy >> 1, 8, W,
                     H >> 1)};
    const int other = 1 - curField;
    PredictBlock(seeds, s[0]);
    PredictBlock(seeds, s[1]);
    // A reference field whose full-sample prediction is over 7/4 of the
    // other's distance (on the sources) gets no half-sample step: it keeps
    // its full-sample vector for the searches after it and is not chosen.
    const int preferred = s[other].sourceDistance < s[curField].sourceDistance ? other : curField;
    const int worse = 1 - preferred;
    const bool stepBoth = dualPrime || 4 * static_cast<std::int64_t>(s[worse].sourceDistance) <=
                                           7 * static_cast<std::int64_t>(s[preferred].sourceDistance);
    for (int refField = 0; refField < 2; ++refField) {
      if (stepBoth || refField == preferred) {
        out.rawSad[refField][curField] = RefineBlock(seeds, s[refField], dualPrime);
      } else {
        SBlockSearch& far = s[refField];
        far.outX = 2 * far.px;
        far.outY = 2 * far.py;
        far.close = false;
        FinishBlock(seeds, far, far.sourceDistance);
        out.rawSad[refField][curField] = kNoDistance;
      }
    }
    const int better = out.rawSad[other][curField] < out.rawSad[curField][curField] ? other : curField;
    if (!dualPrime && !s[0].close && !s[1].close) {
      out.rawSad[better][curField] = WindowBlock(seeds, s[better]);
    }
    for (int refField = 0; refField < 2; ++refField) {
      out.rawX[refField][curField] = s[refField].outX;
      out.rawY[refField][curField] = s[refField].outY;
    }
  }
  // Top lines: the bottom reference field wins only when strictly smaller;
  // bottom lines: the top reference field wins only when strictly smaller.
  out.select[0] = out.rawSad[1][0] < out.rawSad[0][0] ? 1 : 0;
  out.select[1] = out.rawSad[0][1] < out.rawSad[1][1] ? 0 : 1;
  for (int f = 0; f < 2; ++f) {
    out.fieldX[f] = out.rawX[out.select[f]][f];
    out.fieldY[f] = out.rawY[out.select[f]][f];
  }
  out.fieldSad = out.rawSad[out.select[0]][0] + out.rawSad[out.select[1]][1];
  // The frame vector's window search runs only where the field vectors do
  // not already beat its prediction: a better frame vector could not win
  // there against them. On the bench's interlaced content this left one
  // frame window search in fifteen for the same PSNR-Y.
  if (!dualPrime && !frame.close &&
      !(FieldDistance(out.fieldSad, m_settings.fieldMarginPercent) < out.frameSad)) {
    out.frameSad = WindowBlock(seeds, frame);
    out.frameX = frame.outX;
    out.frameY = frame.outY;
  }
}

void CMpegEncoderCore::SearchFieldPictureVectors(SSearchSeeds& seeds, int direction, const std::uint8_t* topSrc,
                                                 const std::uint8_t* topRec, const std::uint8_t* bottomSrc,
                                                 const std::uint8_t* bottomRec, const std::uint8_t* cur, int i, int j,
                                                 int sx, int sy, bool forbidTop, bool forbidBottom,
                                                 SFieldPictureResult& out) {
  const int W = codedWidth;
  const int lx = 2 * W;
  const int fieldHeight = codedHeight >> 1;
  const std::uint8_t* block = At(cur, lx, i, j);
  const std::uint8_t* srcs[2] = {topSrc, bottomSrc};
  const std::uint8_t* recs[2] = {topRec, bottomRec};
  const bool forbidden[2] = {forbidTop, forbidBottom};
  int x[2] = {}, y[2] = {}, sad[2] = {kNoDistance, kNoDistance};
  for (int f = 0; f < 2; ++f) {
    if (!forbidden[f]) {
      sad[f] = SeededSearch(seeds, direction, f, srcs[f], recs[f], block, lx, i, j, sx, sy >> 1, 16, W, fieldHeight,
                            &x[f], &y[f]);
    }
  }
  out.select = sad[1] < sad[0] ? 1 : 0;
  out.x = x[out.select];
  out.y = y[out.select];
  out.sad = sad[out.select];
  const int same = picture_structure == 2 ? 1 : 0;
  out.sameValid = !forbidden[same];
  out.sameX = x[same];
  out.sameY = y[same];
  out.sad8 = 0;
  for (int half = 0; half < 2; ++half) {
    int hx[2] = {}, hy[2] = {}, hs[2] = {kNoDistance, kNoDistance};
    for (int f = 0; f < 2; ++f) {
      if (!forbidden[f]) {
        hs[f] = SeededSearch(seeds, direction, 2 + 2 * half + f, srcs[f], recs[f], block + 8 * half * lx, lx, i,
                             j + 8 * half, sx, sy >> 1, 8, W, fieldHeight, &hx[f], &hy[f]);
      }
    }
    const int sel = hs[1] < hs[0] ? 1 : 0;
    out.select8[half] = sel;
    out.x8[half] = hx[sel];
    out.y8[half] = hy[sel];
    out.sad8 += hs[sel];
  }
}

void CMpegEncoderCore::SearchDualPrimeFrame(const std::uint8_t* rec, const std::uint8_t* cur, int i, int j,
                                            const SFrameFieldResult& fields, int* bestMV, int* bestDelta,
                                            int* distance, int* variance) {
  const int W = codedWidth;
  const int lx = 2 * W;
  const int fieldHeight = codedHeight >> 1;
  const int fieldLine = j >> 1;
  *distance = kNoDistance;
  *variance = kNoDistance;
  int bestError = 1 << 30;
  // Candidate same-parity vectors (relative, half samples, field units).
  std::vector<std::array<int, 2>> candidates;
  for (int refField = 0; refField < 2; ++refField) {
    for (int curField = 0; curField < 2; ++curField) {
      int vx = fields.rawX[refField][curField] - 2 * i;
      int vy = fields.rawY[refField][curField] - 2 * fieldLine;
      if (refField == curField) {
        candidates.push_back({vx, vy});
        continue;
      }
      const bool later = top_field_first ? curField == 1 : curField == 0;
      if (!later) {
        continue;
      }
      vy += curField == 0 ? 1 : -1;
      const auto third = [](int v) { return v >= 0 ? (2 * v + 1) / 3 : -((2 * -v + 1) / 3); };
      candidates.push_back({third(vx), third(vy)});
    }
  }
  const auto inside = [&](int hx, int hy) {
    return hx >= 0 && hy >= 0 && hx <= 2 * (W - 16) && hy <= 2 * (fieldHeight - 8);
  };
  for (const auto& mv : candidates) {
    const int vec[2] = {mv[0], mv[1]};
    int derived[2][2];
    DualPrimeVectors(vec, derived);
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        int error = 0;
        int sad = 0;
        bool ok = true;
        for (int f = 0; f < 2 && ok; ++f) {
          const int sameX = 2 * i + vec[0], sameY = 2 * fieldLine + vec[1];
          const int oppX = 2 * i + derived[f][0] + dx, oppY = 2 * fieldLine + derived[f][1] + dy;
          if (!inside(sameX, sameY) || !inside(oppX, oppY)) {
            ok = false;
            break;
          }
          const std::uint8_t* same = At(rec + f * W, lx, sameX >> 1, sameY >> 1);
          const std::uint8_t* opposite = At(rec + (1 - f) * W, lx, oppX >> 1, oppY >> 1);
          const std::uint8_t* block = At(cur + f * W, lx, i, fieldLine);
          error += CallKernel(kSlotBiBlockSquaredError, m_kernels->biBlockSquaredError, same, opposite, block, lx,
                              sameX & 1, sameY & 1, oppX & 1, oppY & 1, 8);
          sad += CallKernel(kSlotBiBlockSad, m_kernels->biBlockSad, same, opposite, block, lx, sameX & 1, sameY & 1,
                            oppX & 1, oppY & 1, 8);
        }
        if (ok && error < bestError) {
          bestError = error;
          bestMV[0] = vec[0];
          bestMV[1] = vec[1];
          bestDelta[0] = dx;
          bestDelta[1] = dy;
          *distance = sad;
          *variance = error;
        }
      }
    }
  }
}

void CMpegEncoderCore::SearchDualPrimeField(const std::uint8_t* sameRec, const std::uint8_t* oppositeRec,
                                            const std::uint8_t* cur, int i, int j, int mvx, int mvy, int* bestDelta,
                                            int* distance, int* variance) {
  const int W = codedWidth;
  const int lx = 2 * W;
  const int fieldHeight = codedHeight >> 1;
  *distance = kNoDistance;
  *variance = kNoDistance;
  int bestError = 1 << 30;
  const int vec[2] = {mvx, mvy};
  int derived[2][2];
  DualPrimeVectors(vec, derived);
  const auto inside = [&](int hx, int hy) {
    return hx >= 0 && hy >= 0 && hx <= 2 * (W - 16) && hy <= 2 * (fieldHeight - 16);
  };
  const int sameX = 2 * i + mvx, sameY = 2 * j + mvy;
  if (!inside(sameX, sameY)) {
    return;
  }
  const std::uint8_t* block = At(cur, lx, i, j);
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      const int oppX = 2 * i + derived[0][0] + dx, oppY = 2 * j + derived[0][1] + dy;
      if (!inside(oppX, oppY)) {
        continue;
      }
      const std::uint8_t* same = At(sameRec, lx, sameX >> 1, sameY >> 1);
      const std::uint8_t* opposite = At(oppositeRec, lx, oppX >> 1, oppY >> 1);
      const int error = CallKernel(kSlotBiBlockSquaredError, m_kernels->biBlockSquaredError, same, opposite, block,
                                   lx, sameX & 1, sameY & 1, oppX & 1, oppY & 1, 16);
      if (error < bestError) {
        bestError = error;
        bestDelta[0] = dx;
        bestDelta[1] = dy;
        *variance = error;
        *distance = CallKernel(kSlotBiBlockSad, m_kernels->biBlockSad, same, opposite, block, lx, sameX & 1,
                               sameY & 1, oppX & 1, oppY & 1, 16);
      }
    }
  }
}

bool CMpegEncoderCore::SameSourceMacroblock(int direction, int x, int y) const {
  const std::uint8_t* const* ref = m_refSrc[direction];
  const std::ptrdiff_t luma = static_cast<std::ptrdiff_t>(y) * codedWidth + x;
  const std::ptrdiff_t chroma = static_cast<std::ptrdiff_t>(y / 2) * chromaWidth + x / 2;
#if defined(__SSE2__)
  // The differences of all lines gathered before one test: most still
  // macroblocks are compared in full, and a library compare per line cost
  // more in calls than in reading.
  const auto lumaDiff = [](const std::uint8_t* a, const std::uint8_t* b, std::ptrdiff_t step) {
    __m128i diff = _mm_setzero_si128();
    for (int line = 0; line < 16; ++line, a += step, b += step) {
      diff = _mm_or_si128(diff, _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a)),
                                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(b))));
    }
    return diff;
  };
  const auto chromaDiff = [](const std::uint8_t* a, const std::uint8_t* b, std::ptrdiff_t step) {
    __m128i diff = _mm_setzero_si128();
    for (int line = 0; line < 8; ++line, a += step, b += step) {
      diff = _mm_or_si128(diff, _mm_xor_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a)),
                                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b))));
    }
    return diff;
  };
  const __m128i lumaDifference = lumaDiff(ref[0] + luma, m_curSrc[0] + luma, codedWidth);
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(lumaDifference, _mm_setzero_si128())) != 0xFFFF) return false;
  const __m128i chromaDifference = _mm_or_si128(chromaDiff(ref[1] + chroma, m_curSrc[1] + chroma, chromaWidth),
                                                chromaDiff(ref[2] + chroma, m_curSrc[2] + chroma, chromaWidth));
  return _mm_movemask_epi8(_mm_cmpeq_epi8(chromaDifference, _mm_setzero_si128())) == 0xFFFF;
#else
  const auto same = [](const std::uint8_t* a, const std::uint8_t* b, int step, int width, int lines) {
    for (int line = 0; line < lines; ++line) {
      if (std::memcmp(a, b, static_cast<std::size_t>(width)) != 0) return false;
      a += step;
      b += step;
    }
    return true;
  };
  return same(ref[0] + luma, m_curSrc[0] + luma, codedWidth, 16, 16) &&
         same(ref[1] + chroma, m_curSrc[1] + chroma, chromaWidth, 8, 8) &&
         same(ref[2] + chroma, m_curSrc[2] + chroma, chromaWidth, 8, 8);
#endif
}

bool CMpegEncoderCore::PredictFromSameSource(int x, int y, MacroblockInfo& mb) {
  if (picture_structure != 3 || picture_coding_type == 1) return false;
  const std::size_t k = static_cast<std::size_t>(mbBase + (y / 16) * mbColumns + x / 16);
  int direction = -1;
  for (int d = 0; d < (picture_coding_type == 3 ? 2 : 1); ++d) {
    if (m_refLevel[d] == nullptr || m_refLevel[d][k] >= kUnsettledLevel) continue;
    if (direction >= 0 && m_refLevel[d][k] >= m_refLevel[direction][k]) continue;
    if (SameSourceMacroblock(d, x, y)) direction = d;
  }
  if (direction < 0) return false;
  // The zero vector from that reference (a P picture's prediction without
  // motion is the zero vector: no forward flag). Its error against the
  // reconstruction is the activity the rate control shares bits by.
  mb.mbType = picture_coding_type == 3 ? (direction == 0 ? kMbTypeForward : kMbTypeBackward) : 0;
  mb.motionType = kMotionFrame;
  mb.sameSource = 1 + direction;
  const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(y) * codedWidth + x;
  mb.activity = CallKernel(kSlotBlockSquaredError, m_kernels->blockSquaredError, m_refRec[direction][0] + at,
                           m_curSrc[0] + at, codedWidth, 0, 0, 16);
  return true;
}

namespace {

// The sum and the sum of squares of (block - reference) over a 16 x 16
// luma block at the same place, or of (block - the rounded average of two
// references) when `second` is given.
struct SBlockDifference {
  int sum = 0;
  int squares = 0;
  // The squares about the mean difference: what is left of the error once
  // a flat offset is taken out.
  int AboutMean() const { return squares - static_cast<int>(static_cast<std::int64_t>(sum) * sum / 256); }
};

SBlockDifference Difference(const std::uint8_t* block, const std::uint8_t* reference, const std::uint8_t* second,
                            int lineStep) {
  SBlockDifference d;
#if defined(__SSE2__)
  // Every macroblock of a predicted frame picture is measured against one
  // reference first, most of them to be turned away: sixteen samples at a
  // time (the sums are exact, so the results are the loop's below).
  if (second == nullptr) {
    const __m128i zero = _mm_setzero_si128();
    __m128i blockSum = zero, referenceSum = zero, squares = zero;
    for (int line = 0; line < 16; ++line) {
      const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(line) * lineStep;
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + at));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(reference + at));
      blockSum = _mm_add_epi64(blockSum, _mm_sad_epu8(a, zero));
      referenceSum = _mm_add_epi64(referenceSum, _mm_sad_epu8(b, zero));
      const __m128i low = _mm_sub_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
      const __m128i high = _mm_sub_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
      squares = _mm_add_epi32(squares, _mm_add_epi32(_mm_madd_epi16(low, low), _mm_madd_epi16(high, high)));
    }
    const __m128i sums = _mm_sub_epi64(blockSum, referenceSum);
    d.sum = _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums));
    squares = _mm_add_epi32(squares, _mm_shuffle_epi32(squares, _MM_SHUFFLE(1, 0, 3, 2)));
    squares = _mm_add_epi32(squares, _mm_shuffle_epi32(squares, _MM_SHUFFLE(2, 3, 0, 1)));
    d.squares = _mm_cvtsi128_si32(squares);
    return d;
  }
#endif
  for (int line = 0; line < 16; ++line) {
    const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(line) * lineStep;
    for (int x = 0; x < 16; ++x) {
      const int predicted = second ? (reference[at + x] + second[at + x] + 1) >> 1 : reference[at + x];
      const int e = block[at + x] - predicted;
      d.sum += e;
      d.squares += e * e;
    }
  }
  return d;
}

// The sum of absolute differences about an offset.
int SadAbout(const std::uint8_t* block, const std::uint8_t* reference, int lineStep, int offset) {
  int sum = 0;
  for (int line = 0; line < 16; ++line) {
    const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(line) * lineStep;
    for (int x = 0; x < 16; ++x) sum += std::abs(block[at + x] - reference[at + x] - offset);
  }
  return sum;
}

// A block whose source differs from a reference's source at the same place
// by a flat offset, to within this sum of squares about the offset (1.5 a
// sample, root mean square), has changed in brightness (a fade, a change
// of exposure) unless a displacement matches it closer than the offset
// leaves it (a gradient moving looks like an offset too).
constexpr int kFlatChangeSquares = 576;

}  // namespace

bool CMpegEncoderCore::PredictFlatChange(int x, int y, MacroblockInfo& mb, SSearchSeeds& seeds) {
  if (picture_structure != 3) return false;
  const int W = codedWidth;
  const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(y) * W + x;
  const std::uint8_t* block = m_curSrc[0] + at;
  const int directions = picture_coding_type == 3 ? 2 : 1;
  int aboutOffset[2] = {};
  for (int d = 0; d < directions; ++d) {
    const SBlockDifference change = Difference(block, m_refSrc[d][0] + at, nullptr, W);
    if (change.AboutMean() > kFlatChangeSquares) return false;
    const int offset = change.sum >= 0 ? (change.sum + 128) / 256 : -((128 - change.sum) / 256);
    aboutOffset[d] = SadAbout(block, m_refSrc[d][0] + at, W, offset);
  }
  // The predictive search (candidates and the small diamond, no window):
  // a displacement closer than the offset is motion.
  SBlockSearch searches[2] = {
      SBlockSearch(0, 0, m_refSrc[0][0], m_refRec[0][0], block, W, x, y, searchRange[0], searchRange[1], 16, W,
                   codedHeight),
      SBlockSearch(1, 0, m_refSrc[1][0], m_refRec[1][0], block, W, x, y, searchRange[2], searchRange[3], 16, W,
                   codedHeight)};
  for (int d = 0; d < directions; ++d) {
    PredictBlock(seeds, searches[d]);
    if (searches[d].sourceDistance <= aboutOffset[d]) return false;
  }
  for (int d = 0; d < directions; ++d) {
    SBlockSearch& s = searches[d];
    s.outX = 2 * x;
    s.outY = 2 * y;
    FinishBlock(seeds, s, BlockSadPortable(s.recRef + at, block, W, 0, 0, 16, 1 << 30));
  }
  // The choice between the predictions, and against intra, is the search
  // path's: by the squared errors against the reconstructions. (Taken
  // about their means instead, a fade's pictures stayed predicted where
  // they are now intra, for 0.1 dB less on the bench's movie.)
  const int var = CallKernel(kSlotMacroblockVariance, m_kernels->macroblockVariance, block, W);
  int error = Difference(block, m_refRec[0][0] + at, nullptr, W).squares;
  mb.mbType = picture_coding_type == 3 ? kMbTypeForward : 0;
  if (directions == 2) {
    const int backward = Difference(block, m_refRec[1][0] + at, nullptr, W).squares;
    const int both = Difference(block, m_refRec[0][0] + at, m_refRec[1][0] + at, W).squares;
    if (backward < error || both < error) {
      mb.mbType = both < backward ? kMbTypeForward | kMbTypeBackward : kMbTypeBackward;
      error = std::min(both, backward);
    }
  }
  mb.motionType = kMotionFrame;
  if (error > var && error >= kSmallError) {
    mb.mbType = kMbTypeIntra;
    mb.activity = var;
  } else {
    mb.activity = error;
  }
  return true;
}

void CMpegEncoderCore::EstimateFrameMacroblock(int i, int j, MacroblockInfo& mb, SSearchSeeds& seeds) {
  const int W = codedWidth;
  const int M = m_settings.referenceDistance;
  const std::uint8_t* cur = m_curSrc[0];
  const std::uint8_t* block = At(cur, W, i, j);
  mb = MacroblockInfo{};
  mb.motionType = kMotionFrame;
  // A still area over a settled reference: no search (its vectors stay
  // unfound, so they seed no neighbour).
  if (PredictFromSameSource(i, j, mb)) return;
  if (picture_coding_type != 1 && PredictFlatChange(i, j, mb, seeds)) return;
  const int var = CallKernel(kSlotMacroblockVariance, m_kernels->macroblockVariance, block, W);
  if (picture_coding_type == 1) {
    mb.mbType = kMbTypeIntra;
    mb.activity = var;
    return;
  }
  const auto frameError = [&](const std::uint8_t* rec, int hx, int hy) {
    return CallKernel(kSlotBlockSquaredError, m_kernels->blockSquaredError, At(rec, W, hx >> 1, hy >> 1), block, W,
                      hx & 1, hy & 1, 16);
  };
  const auto fieldError = [&](const std::uint8_t* rec, const SFrameFieldResult& r) {
    int e = 0;
    for (int f = 0; f < 2; ++f) {
      e += CallKernel(kSlotBlockSquaredError, m_kernels->blockSquaredError,
                      At(rec + r.select[f] * W, 2 * W, r.fieldX[f] >> 1, r.fieldY[f] >> 1), block + f * W, 2 * W,
                      r.fieldX[f] & 1, r.fieldY[f] & 1, 8);
    }
    return e;
  };
  const auto storeFrame = [&](int s, int hx, int hy) {
    mb.MV[0][s][0] = hx - 2 * i;
    mb.MV[0][s][1] = hy - 2 * j;
  };
  const auto storeField = [&](int s, const SFrameFieldResult& r) {
    for (int f = 0; f < 2; ++f) {
      mb.MV[f][s][0] = r.fieldX[f] - 2 * i;
      mb.MV[f][s][1] = 2 * r.fieldY[f] - 2 * j;
      mb.motionVerticalFieldSelect[f][s] = r.select[f];
    }
  };
  const int sx = searchRange[0], sy = searchRange[1];
  if (picture_coding_type == 2) {
    int vmc;
    if (frame_pred_frame_dct) {
      int hx, hy;
      SeededSearch(seeds, 0, 0, m_refSrc[0][0], m_refRec[0][0], block, W, i, j, sx, sy, 16, W, codedHeight, &hx, &hy);
      vmc = frameError(m_refRec[0][0], hx, hy);
      mb.motionType = kMotionFrame;
      storeFrame(0, hx, hy);
    } else {
      SFrameFieldResult r;
      SearchFrameFieldVectors(seeds, 0, m_refSrc[0][0], m_refRec[0][0], cur, i, j, sx, sy, r);
      int dpDistance = kNoDistance, dpVariance = kNoDistance, dpMV[2] = {}, dpDelta[2] = {};
      if (M == 1) {
        SearchDualPrimeFrame(m_refRec[0][0], cur, i, j, r, dpMV, dpDelta, &dpDistance, &dpVariance);
      }
      if (M == 1 && dpDistance < r.fieldSad && dpDistance < r.frameSad) {
        mb.motionType = kMotionDualPrime;
        vmc = dpVariance;
        mb.MV[0][0][0] = dpMV[0];
        mb.MV[0][0][1] = 2 * dpMV[1];
        mb.dualPrimeDelta[0] = dpDelta[0];
        mb.dualPrimeDelta[1] = dpDelta[1];
      } else if (FieldDistance(r.fieldSad, m_settings.fieldMarginPercent) < r.frameSad) {
        mb.motionType = kMotionField;
        vmc = fieldError(m_refRec[0][0], r);
        storeField(0, r);
      } else {
        mb.motionType = kMotionFrame;
        vmc = frameError(m_refRec[0][0], r.frameX, r.frameY);
        storeFrame(0, r.frameX, r.frameY);
      }
    }
    if (vmc > var && vmc >= kSmallError) {
      mb = MacroblockInfo{};
      mb.mbType = kMbTypeIntra;
      mb.motionType = kMotionFrame;
      mb.activity = var;
      return;
    }
    const int e0 = frameError(m_refRec[0][0], 2 * i, 2 * j);
    if (4 * e0 > 5 * vmc && e0 >= ZeroVectorError(m_settings.rateControl != 0, lastPScale, quantiserMean)) {
      mb.mbType = kMbTypeForward;
      mb.activity = vmc;
    } else {
      mb = MacroblockInfo{};
      mb.mbType = 0;
      mb.motionType = kMotionFrame;
      mb.activity = e0;
    }
    return;
  }
  // B picture.
  const int bx = searchRange[2], by = searchRange[3];
  int vmc;
  if (frame_pred_frame_dct) {
    // Each direction gets its window search unless its own prediction is
    // close. Leaving out both directions' window searches whenever one
    // prediction was close cost the DVD shrink's worst pictures half a dB:
    // an interpolated prediction needs both vectors good.
    SBlockSearch d[2] = {SBlockSearch(0, 0, m_refSrc[0][0], m_refRec[0][0], block, W, i, j, sx, sy, 16, W, codedHeight),
                         SBlockSearch(1, 0, m_refSrc[1][0], m_refRec[1][0], block, W, i, j, bx, by, 16, W, codedHeight)};
    for (SBlockSearch& b : d) {
      PredictBlock(seeds, b);
      RefineBlock(seeds, b, false);
    }
    for (SBlockSearch& b : d) {
      if (!b.close) WindowBlock(seeds, b);
    }
    const int fx = d[0].outX, fy = d[0].outY, bxh = d[1].outX, byh = d[1].outY;
    const int vmcf = frameError(m_refRec[0][0], fx, fy);
    const int vmcr = frameError(m_refRec[1][0], bxh, byh);
    const int vmci = CallKernel(kSlotBiBlockSquaredError, m_kernels->biBlockSquaredError,
                                At(m_refRec[0][0], W, fx >> 1, fy >> 1), At(m_refRec[1][0], W, bxh >> 1, byh >> 1),
                                block, W, fx & 1, fy & 1, bxh & 1, byh & 1, 16);
    storeFrame(0, fx, fy);
    storeFrame(1, bxh, byh);
    mb.motionType = kMotionFrame;
    if (vmcr < vmcf || vmci < vmcf) {
      if (vmci < vmcr) {
        mb.mbType = kMbTypeForward | kMbTypeBackward;
        vmc = vmci;
      } else {
        mb.mbType = kMbTypeBackward;
        vmc = vmcr;
      }
    } else {
      mb.mbType = kMbTypeForward;
      vmc = vmcf;
    }
  } else {
    SFrameFieldResult fr, br;
    SearchFrameFieldVectors(seeds, 0, m_refSrc[0][0], m_refRec[0][0], cur, i, j, sx, sy, fr);
    SearchFrameFieldVectors(seeds, 1, m_refSrc[1][0], m_refRec[1][0], cur, i, j, bx, by, br);
    const int frameInterp = CallKernel(
        kSlotBiBlockSad, m_kernels->biBlockSad, At(m_refRec[0][0], W, fr.frameX >> 1, fr.frameY >> 1),
        At(m_refRec[1][0], W, br.frameX >> 1, br.frameY >> 1), block, W, fr.frameX & 1, fr.frameY & 1, br.frameX & 1,
        br.frameY & 1, 16);
    // The interpolated field prediction's SAD (squared error: only when it
    // is chosen).
    const auto fieldInterpolation = [&](bool squared) {
      int sum = 0;
      for (int f = 0; f < 2; ++f) {
        const std::uint8_t* p = At(m_refRec[0][0] + fr.select[f] * W, 2 * W, fr.fieldX[f] >> 1, fr.fieldY[f] >> 1);
        const std::uint8_t* q = At(m_refRec[1][0] + br.select[f] * W, 2 * W, br.fieldX[f] >> 1, br.fieldY[f] >> 1);
        sum += squared ? CallKernel(kSlotBiBlockSquaredError, m_kernels->biBlockSquaredError, p, q, block + f * W,
                                    2 * W, fr.fieldX[f] & 1, fr.fieldY[f] & 1, br.fieldX[f] & 1, br.fieldY[f] & 1, 8)
                       : CallKernel(kSlotBiBlockSad, m_kernels->biBlockSad, p, q, block + f * W, 2 * W,
                                    fr.fieldX[f] & 1, fr.fieldY[f] & 1, br.fieldX[f] & 1, br.fieldY[f] & 1, 8);
      }
      return sum;
    };
    const int fieldInterp =
        fr.fieldSad == kNoDistance || br.fieldSad == kNoDistance ? kNoDistance : fieldInterpolation(false);
    const int margin = m_settings.fieldMarginPercent;
    const int distances[6] = {frameInterp,
                              FieldDistance(fieldInterp, margin),
                              fr.frameSad,
                              FieldDistance(fr.fieldSad, margin),
                              br.frameSad,
                              FieldDistance(br.fieldSad, margin)};
    const int choice = FirstStrictlyBest(distances, 6);
    switch (choice) {
      case 0:
        mb.mbType = kMbTypeForward | kMbTypeBackward;
        mb.motionType = kMotionFrame;
        storeFrame(0, fr.frameX, fr.frameY);
        storeFrame(1, br.frameX, br.frameY);
        vmc = CallKernel(kSlotBiBlockSquaredError, m_kernels->biBlockSquaredError,
                         At(m_refRec[0][0], W, fr.frameX >> 1, fr.frameY >> 1),
                         At(m_refRec[1][0], W, br.frameX >> 1, br.frameY >> 1), block, W, fr.frameX & 1,
                         fr.frameY & 1, br.frameX & 1, br.frameY & 1, 16);
        break;
      case 1:
        mb.mbType = kMbTypeForward | kMbTypeBackward;
        mb.motionType = kMotionField;
        storeField(0, fr);
        storeField(1, br);
        vmc = fieldInterpolation(true);
        break;
      case 2:
        mb.mbType = kMbTypeForward;
        mb.motionType = kMotionFrame;
        storeFrame(0, fr.frameX, fr.frameY);
        vmc = frameError(m_refRec[0][0], fr.frameX, fr.frameY);
        break;
      case 3:
        mb.mbType = kMbTypeForward;
        mb.motionType = kMotionField;
        storeField(0, fr);
        vmc = fieldError(m_refRec[0][0], fr);
        break;
      case 4:
        mb.mbType = kMbTypeBackward;
        mb.motionType = kMotionFrame;
        storeFrame(1, br.frameX, br.frameY);
        vmc = frameError(m_refRec[1][0], br.frameX, br.frameY);
        break;
      default:
        mb.mbType = kMbTypeBackward;
        mb.motionType = kMotionField;
        storeField(1, br);
        vmc = fieldError(m_refRec[1][0], br);
        break;
    }
  }
  if (vmc > var && vmc >= kSmallError) {
    mb = MacroblockInfo{};
    mb.mbType = kMbTypeIntra;
    mb.motionType = kMotionFrame;
    mb.activity = var;
    return;
  }
  mb.activity = vmc;
}

void CMpegEncoderCore::EstimateFieldMacroblock(int i, int j, MacroblockInfo& mb, bool secondField, bool iThenP,
                                               SSearchSeeds& seeds) {
  const int W = codedWidth;
  const int lx = 2 * W;
  const int M = m_settings.referenceDistance;
  const bool bottom = picture_structure == 2;
  const std::uint8_t* cur = m_curSrc[0] + (bottom ? W : 0);
  const std::uint8_t* block = At(cur, lx, i, j);
  mb = MacroblockInfo{};
  mb.motionType = kMotionField;
  const int var = CallKernel(kSlotMacroblockVariance, m_kernels->macroblockVariance, block, lx);
  if (picture_coding_type == 1) {
    mb.mbType = kMbTypeIntra;
    mb.activity = var;
    return;
  }
  // Reference fields of each direction: [direction][field] source and reconstruction.
  const std::uint8_t* src[2][2];
  const std::uint8_t* rec[2][2];
  for (int s = 0; s < 2; ++s) {
    for (int f = 0; f < 2; ++f) {
      src[s][f] = m_refSrc[s][0] + f * W;
      rec[s][f] = m_refRec[s][0] + f * W;
    }
  }
  if (picture_coding_type == 2 && secondField) {
    // The opposite parity is the first field of this frame.
    const int first = bottom ? 0 : 1;
    src[0][first] = m_curSrc[0] + first * W;
    rec[0][first] = m_curRec[0] + first * W;
  }
  const int same = bottom ? 1 : 0;
  const auto error16 = [&](const std::uint8_t* r, int hx, int hy, int lines, const std::uint8_t* b) {
    return CallKernel(kSlotBlockSquaredError, m_kernels->blockSquaredError, At(r, lx, hx >> 1, hy >> 1), b, lx,
                      hx & 1, hy & 1, lines);
  };
  const auto fieldVmc = [&](int s, const SFieldPictureResult& r) {
    return error16(rec[s][r.select], r.x, r.y, 16, block);
  };
  const auto vmc16x8 = [&](int s, const SFieldPictureResult& r) {
    return error16(rec[s][r.select8[0]], r.x8[0], r.y8[0], 8, block) +
           error16(rec[s][r.select8[1]], r.x8[1], r.y8[1], 8, block + 8 * lx);
  };
  const auto storeField = [&](int s, const SFieldPictureResult& r) {
    mb.MV[0][s][0] = r.x - 2 * i;
    mb.MV[0][s][1] = r.y - 2 * j;
    mb.motionVerticalFieldSelect[0][s] = r.select;
  };
  const auto store16x8 = [&](int s, const SFieldPictureResult& r) {
    for (int h = 0; h < 2; ++h) {
      mb.MV[h][s][0] = r.x8[h] - 2 * i;
      mb.MV[h][s][1] = r.y8[h] - 2 * (j + 8 * h);
      mb.motionVerticalFieldSelect[h][s] = r.select8[h];
    }
  };
  int vmc;
  if (picture_coding_type == 2) {
    SFieldPictureResult r;
    SearchFieldPictureVectors(seeds, 0, src[0][0], rec[0][0], src[0][1], rec[0][1], cur, i, j, searchRange[0],
                              searchRange[1], iThenP && !bottom, iThenP && bottom, r);
    int dpDistance = kNoDistance, dpVariance = kNoDistance, dpDelta[2] = {};
    const bool dualPrime = M == 1 && !iThenP && r.sameValid;
    if (dualPrime) {
      SearchDualPrimeField(rec[0][same], rec[0][1 - same], cur, i, j, r.sameX - 2 * i, r.sameY - 2 * j, dpDelta,
                           &dpDistance, &dpVariance);
    }
    if (dualPrime && dpDistance < r.sad8 && dpDistance < r.sad) {
      mb.motionType = kMotionDualPrime;
      vmc = dpVariance;
      mb.MV[0][0][0] = r.sameX - 2 * i;
      mb.MV[0][0][1] = r.sameY - 2 * j;
      mb.dualPrimeDelta[0] = dpDelta[0];
      mb.dualPrimeDelta[1] = dpDelta[1];
    } else if (r.sad8 < r.sad) {
      mb.motionType = kMotion16x8;
      vmc = vmc16x8(0, r);
      store16x8(0, r);
    } else {
      mb.motionType = kMotionField;
      vmc = fieldVmc(0, r);
      storeField(0, r);
    }
    if (vmc > var && vmc >= kSmallError) {
      mb = MacroblockInfo{};
      mb.mbType = kMbTypeIntra;
      mb.motionType = kMotionField;
      mb.activity = var;
      return;
    }
    if (iThenP) {
      mb.mbType = kMbTypeForward;
      mb.activity = vmc;
      return;
    }
    const int e0 = error16(m_refRec[0][0] + same * W, 2 * i, 2 * j, 16, block);
    if (4 * e0 > 5 * vmc && e0 >= ZeroVectorError(m_settings.rateControl != 0, lastPScale, quantiserMean)) {
      mb.mbType = kMbTypeForward;
      mb.activity = vmc;
    } else {
      mb = MacroblockInfo{};
      mb.mbType = 0;
      mb.motionType = kMotionField;
      mb.motionVerticalFieldSelect[0][0] = same;
      mb.activity = e0;
    }
    return;
  }
  SFieldPictureResult fr, br;
  SearchFieldPictureVectors(seeds, 0, src[0][0], rec[0][0], src[0][1], rec[0][1], cur, i, j, searchRange[0],
                            searchRange[1], false, false, fr);
  SearchFieldPictureVectors(seeds, 1, src[1][0], rec[1][0], src[1][1], rec[1][1], cur, i, j, searchRange[2],
                            searchRange[3], false, false, br);
  const auto bi = [&](bool squared, const std::uint8_t* p, int px, int py, const std::uint8_t* q, int qx, int qy,
                      int lines, const std::uint8_t* b) {
    return CallKernel(squared ? kSlotBiBlockSquaredError : kSlotBiBlockSad,
                      squared ? m_kernels->biBlockSquaredError : m_kernels->biBlockSad, At(p, lx, px >> 1, py >> 1),
                      At(q, lx, qx >> 1, qy >> 1), b, lx, px & 1, py & 1, qx & 1, qy & 1, lines);
  };
  const auto fieldInterp = [&](bool squared) {
    return bi(squared, rec[0][fr.select], fr.x, fr.y, rec[1][br.select], br.x, br.y, 16, block);
  };
  const auto interp16x8 = [&](bool squared) {
    int sum = 0;
    for (int h = 0; h < 2; ++h) {
      sum += bi(squared, rec[0][fr.select8[h]], fr.x8[h], fr.y8[h], rec[1][br.select8[h]], br.x8[h], br.y8[h], 8,
                block + 8 * h * lx);
    }
    return sum;
  };
  const int distances[6] = {fieldInterp(false), interp16x8(false), fr.sad, fr.sad8, br.sad, br.sad8};
  switch (FirstStrictlyBest(distances, 6)) {
    case 0:
      mb.mbType = kMbTypeForward | kMbTypeBackward;
      mb.motionType = kMotionField;
      storeField(0, fr);
      storeField(1, br);
      vmc = fieldInterp(true);
      break;
    case 1:
      mb.mbType = kMbTypeForward | kMbTypeBackward;
      mb.motionType = kMotion16x8;
      store16x8(0, fr);
      store16x8(1, br);
      vmc = interp16x8(true);
      break;
    case 2:
      mb.mbType = kMbTypeForward;
      mb.motionType = kMotionField;
      storeField(0, fr);
      vmc = fieldVmc(0, fr);
      break;
    case 3:
      mb.mbType = kMbTypeForward;
      mb.motionType = kMotion16x8;
      store16x8(0, fr);
      vmc = vmc16x8(0, fr);
      break;
    case 4:
      mb.mbType = kMbTypeBackward;
      mb.motionType = kMotionField;
      storeField(1, br);
      vmc = fieldVmc(1, br);
      break;
    default:
      mb.mbType = kMbTypeBackward;
      mb.motionType = kMotion16x8;
      store16x8(1, br);
      vmc = vmc16x8(1, br);
      break;
  }
  if (vmc > var && vmc >= kSmallError) {
    mb = MacroblockInfo{};
    mb.mbType = kMbTypeIntra;
    mb.motionType = kMotionField;
    mb.activity = var;
    return;
  }
  mb.activity = vmc;
}

void CMpegEncoderCore::EstimateMotion(bool secondField, bool iThenP) {
  const bool field = picture_structure != 3;
  const int rows = field ? mbRows / 2 : mbRows;
  const int base = (field && picture_structure == 2) ? (mbRows / 2) * mbColumns : 0;
  const bool search = picture_coding_type != 1;
  if (search) {
    // This picture's vectors start empty; the last searched picture's serve
    // as the co-located candidates.
    m_colocatedVectors.swap(m_foundVectors);
    m_foundVectors.assign(static_cast<std::size_t>(rows * mbColumns), SFoundVectors{});
  }
  if (m_rowProgressRows < rows) {
    m_rowProgress = std::make_unique<std::atomic<int>[]>(static_cast<std::size_t>(rows));
    m_rowProgressRows = rows;
  }
  for (int r = 0; r < rows; ++r) {
    m_rowProgress[static_cast<std::size_t>(r)].store(0, std::memory_order_relaxed);
  }
  const auto row = [&](int r) {
    SSearchSeeds seeds;
    std::atomic<int>& progress = m_rowProgress[static_cast<std::size_t>(r)];
    for (int c = 0; c < mbColumns; ++c) {
      const std::size_t k = static_cast<std::size_t>(r * mbColumns + c);
      if (search) {
        if (r > 0) {
          // Rows are handed out in order, so the row above is already being
          // searched by a running thread that waits only on the rows above
          // it: the wait ends.
          std::atomic<int>& above = m_rowProgress[static_cast<std::size_t>(r - 1)];
          const int needed = std::min(c + 2, mbColumns);
          for (int done = above.load(std::memory_order_acquire); done < needed;
               done = above.load(std::memory_order_acquire)) {
            above.wait(done, std::memory_order_acquire);
          }
          seeds.above = &m_foundVectors[k - static_cast<std::size_t>(mbColumns)];
          seeds.aboveRight =
              c + 1 < mbColumns ? &m_foundVectors[k - static_cast<std::size_t>(mbColumns) + 1] : nullptr;
        }
        seeds.found = &m_foundVectors[k];
        seeds.colocated = k < m_colocatedVectors.size() ? &m_colocatedVectors[k] : nullptr;
      }
      MacroblockInfo& mb = macroblocks[static_cast<std::size_t>(base) + k];
      if (field) {
        EstimateFieldMacroblock(16 * c, 16 * r, mb, secondField, iThenP, seeds);
      } else {
        EstimateFrameMacroblock(16 * c, 16 * r, mb, seeds);
      }
      if (search) {
        progress.store(c + 1, std::memory_order_release);
        progress.notify_all();
      }
    }
  };
  // The kept threads and this one take the rows in turn, each row after the
  // one above it has moved ahead.
  RunRows(rows, row);
}
