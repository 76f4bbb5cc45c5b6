#pragma once
// Records and settings of the video encoder: the per-macroblock record, the
// motion search table entry and the video set-up.

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

// Macroblock type flags.
enum : int {
  kMbTypeIntra = 1,
  kMbTypePattern = 2,
  kMbTypeBackward = 4,
  kMbTypeForward = 8,
  kMbTypeQuant = 16,
};

// Motion types: frame pictures 1 field, 2 frame, 3 dual prime; field
// pictures 1 field, 2 16x8, 3 dual prime.
enum : int {
  kMotionField = 1,
  kMotionFrame = 2,
  kMotion16x8 = 2,
  kMotionDualPrime = 3,
};

struct MacroblockInfo {
  int mbType = 0;
  int motionType = 0;
  int dctType = 0;     // 0 frame DCT, 1 field DCT
  int quantiser = 0;   // the scale used (2..62, or 1..112 with the non-linear table)
  int codedBlockPattern = 0;
  int skipped = 0;
  int MV[2][2][2] = {};                 // [vector][direction][x, y], half samples
  int motionVerticalFieldSelect[2][2] = {};  // [vector][direction]
  int dualPrimeDelta[2] = {};
  double activity = 0;
  double bitShare = 0;  // its share of the picture's target (the rate control's)
  // Frame pictures: 1 + the direction (0 forward, 1 backward) of a
  // reference whose source frame holds the same samples at this macroblock
  // and whose reconstruction there is settled (see CMpegEncoderCore's
  // reference levels); 0 otherwise. Such a macroblock is predicted from
  // that reference with the zero vector and, when the reference's level is
  // no coarser than the macroblock's quantiser, coded as a copy of it (no
  // coefficients: skipped where the syntax allows).
  int sameSource = 0;
};

struct MotionSearchParams {
  int forwardHorizontalFCode = 1;
  int forwardVerticalFCode = 1;
  int forwardRangeX = 7;
  int forwardRangeY = 7;
  int backwardHorizontalFCode = 1;
  int backwardVerticalFCode = 1;
  int backwardRangeX = 7;
  int backwardRangeY = 7;
};

// The video part of the encoder set-up.
struct SVideoEncoderSettings {
  int mpegVersion = 2;  // 1 MPEG-1, 2 MPEG-2, 3 MPEG-2 with scan-information user data (mux type 3)
  int muxType = 0;
  int horizontalSize = 720;
  int verticalSize = 576;
  // The header's field as written: MPEG-2 the display shape (2: 4:3),
  // MPEG-1 the pels' shape (Mpeg1PelAspectCodeFor in mpeg/video/aspect_ratio.h).
  int aspectRatioInformation = 2;
  int frameRateCode = 3;  // 25 frames/s
  double frameRate = 25.0;
  double bitRate = 6000000.0;
  double maxBitRate = 9800000.0;
  int vbvBufferSize = 112;  // units of 16384 bits
  int constrainedParametersFlag = 0;
  int profileAndLevel = 0x48;  // main profile, main level
  int progressiveSequence = 0;
  int chromaFormat = 1;        // 4:2:0 (the only format the decoders of this program read)
  int rateControl = 1;
  int fixedQuantiser = 8;      // quantiser_scale_code when rate control is off
  int gopSize = 12;            // N
  int referenceDistance = 3;   // M
  int fieldPictures = 0;
  int topFieldFirst = 1;
  int repeatFirstField = 0;
  int progressiveFrame = 0;
  int pulldownMode = 0;
  int pulldownTimeStamps = 0;
  int intraDcPrecision = 0;
  // By picture type - 1 (I, P, B).
  std::array<int, 3> framePredFrameDct = {0, 0, 0};
  std::array<int, 3> qScaleType = {0, 0, 0};
  std::array<int, 3> intraVlcFormat = {0, 0, 0};
  std::array<int, 3> alternateScan = {0, 0, 0};
  // Entry 0 for P pictures, entry n for the n-th B picture after a reference.
  std::vector<MotionSearchParams> motionSearch = {MotionSearchParams{2, 2, 15, 15, 1, 1, 7, 7},
                                                  MotionSearchParams{2, 2, 15, 15, 2, 2, 15, 15},
                                                  MotionSearchParams{2, 2, 15, 15, 2, 2, 15, 15}};
  int loadIntraQuantiserMatrix = 0;
  int loadNonIntraQuantiserMatrix = 0;
  std::array<std::uint8_t, 64> intraQuantiserMatrix{};     // natural order; zero: the default
  std::array<std::uint8_t, 64> nonIntraQuantiserMatrix{};  // natural order; zero: the default (16)
  int videoFormat = 1;
  int colourPrimaries = 5;
  int transferCharacteristics = 5;
  int matrixCoefficients = 5;
  int suppressDisplayExtension = 0;
  int suppressSequenceEnd = 0;
  int constantVbvDelay = 0;
  // 1 (MPEG-2 with rate control): a variable-rate stream. bitRate is the
  // long-term average and maxBitRate the peak the decoder's buffer fills at
  // while below its top; the headers give maxBitRate as bit_rate and every
  // picture's vbv_delay is 0xFFFF. The GOP lanes then plan each GOP's
  // budget against the average over the stream rather than against a
  // buffer filling at the average.
  int variableRate = 0;
  // Coarse quantisers also thin out the high frequencies of predicted
  // pictures (a weighting that saves bits where the eye misses them); 0
  // keeps every coefficient, for a copy judged by its fidelity.
  int coefficientWeighting = 1;
  // Frame pictures of interlaced sequences: a field prediction (or field
  // DCT) is taken only when its measure, the prediction's distance (or the
  // DCT measure's vertical steps), is at least this percent below the frame
  // one's; 0 takes the smaller. Pictures decoded from a frame-coded stream
  // carry that stream's coding noise in frame blocks: field vectors and
  // field blocks, chosen by a hair's breadth of that noise, cost vector bits
  // and requantise the noise in another shape.
  int fieldMarginPercent = 0;
  // The rate control's ratio of a B picture's quantiser to a P picture's,
  // by which it shares a GOP's bits among the pictures: coarser B pictures
  // leave more for the references the other pictures predict from.
  double bQuantiserRatio = 2.0;
  // How the rate control expects a picture's bits to fall among its
  // macroblocks, by which it moves the quantiser along the picture: each
  // macroblock's share goes as its activity (the variance of what is
  // coded) raised to this. The bits of a block grow far slower than its
  // variance, so 1 (the share as the activity) starves flat areas and
  // swings the quantiser along the picture; 0.5 keeps it steadier.
  double bitShareExponent = 0.5;
  // Levels chosen by rate and distortion (MPEG-2): each block's levels are
  // those of least squared error + lambda x bits, lambda being this times
  // the square of the macroblock's quantiser scale; 0 keeps the plain
  // quantisers' levels.
  double rdLevelLambda = 0.2;
  // With rdLevelLambda: 1 chooses the levels of intra macroblocks so too,
  // 0 leaves them to the plain quantiser (predicted macroblocks only).
  int rdLevelIntra = 0;
  // Where a picture's quantiser starts (its level, which the macroblocks'
  // fullness moves): 0 the mean quantiser of the last picture of its type
  // (none: the starting fullness alone); 1 the quantiser at which its
  // type's complexity (bits x quantiser of that picture, or initialX*)
  // makes the picture's target; between, the geometric blend. Above 0 a
  // type's first picture starts at the planned quantiser.
  double plannedLevelWeight = 0;
  // 1: the rate control plans its targets (and planned levels) with an I
  // picture's complexity at least a P picture's and a B picture's at most
  // (a complexity learnt from a picture coded far finer than usual, where
  // bits fall slower than the quantiser rises, can put an I picture below
  // the P pictures and starve it); 0: with each type's own.
  int orderedComplexities = 0;
  // Rate control overrides (0: default).
  int reaction = 0;
  double initialAverageActivity = 0;
  int initialXI = 0, initialXP = 0, initialXB = 0;
  int initialD0I = 0, initialD0P = 0, initialD0B = 0;
  // Threads for the rows of a picture: motion search, prediction, transform
  // and reconstruction (0: every core; at most 16 are used). The stream is
  // the same whatever the number.
  int threads = 0;
  // CPU level of the kernels (-1: the processor's).
  int cpuLevel = -1;
  // Receives every coded frame's reconstruction (coding order): display
  // index and the three planes at the coded size.
  std::function<void(int displayIndex, const std::uint8_t* y, const std::uint8_t* cb, const std::uint8_t* cr,
                     int codedWidth, int codedHeight)>
      reconstructionObserver;
};

// A bit rate in the 400 bit/s units of the sequence headers, rounded up.
inline std::uint32_t BitRateUnits(double bitsPerSecond) {
  return static_cast<std::uint32_t>(std::ceil(bitsPerSecond / 400.0));
}
