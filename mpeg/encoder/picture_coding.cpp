// Picture set-up, frame and field picture coding, the picture and slice
// layers with the macroblock layer, and the time stamps of coded frames.
#include <algorithm>
#include <cmath>

#include "mpeg/encoder/mpeg_encoder_core.h"
#include "mpeg/video/vlc_tables.h"
#include "platform/win/clock.h"

namespace {

// Rounds a started byte up to a whole one, so 17 bits count as 3 bytes.
int BytesOf(double bits) { return static_cast<int>(std::ceil(bits / 8)); }

}  // namespace

// Forward and backward f_code are all 15, the MPEG-2 value for vectors that are not used. Past the
// first frame the sequence headers are repeated ahead of the GOP header, so decoding can begin
// here.
void CMpegEncoderCore::StartIntraPicture() {
  f_code[0][0] = f_code[0][1] = f_code[1][0] = f_code[1][1] = 15;
  picture_coding_type = 1;
  if (framesInSequence > 0) {
    m_videoWriter.AlignToByte();
    pictureStartPosition = BytesOf(m_videoWriter.GetBitCount());
    // Keeps the picture coders from moving pictureStartPosition past these headers, so their bytes
    // count in this picture's size. QueueCodedPicture clears it.
    sequenceHeaderWritten = true;
    WriteSequenceHeader();
    if (mpegVersion > 1) {
      WriteSequenceExtension();
      WriteSequenceDisplayExtension();
    }
  }
  WriteGopHeader(framesInSequence + earlierFrames, framesInSequence == 0 ? 1 : 0, brokenLinkPending);
  brokenLinkPending = 0;
}

// Entry 0 of motionSearch serves P pictures; the B set-up starts at entry 1.
void CMpegEncoderCore::SetupPPicture() {
  const MotionSearchParams& p = m_settings.motionSearch[0];
  picture_coding_type = 2;
  f_code[0][0] = p.forwardHorizontalFCode;
  f_code[0][1] = p.forwardVerticalFCode;
  f_code[1][0] = f_code[1][1] = 15;
  searchRange[0] = p.forwardRangeX;
  searchRange[1] = p.forwardRangeY;
  searchRange[2] = p.backwardRangeX;
  searchRange[3] = p.backwardRangeY;
}

void CMpegEncoderCore::SetupBPicture() {
  const int M = m_settings.referenceDistance;
  // Place of the B picture between two references, from 1. With M = 3, frames 2, 3 and 5 give 1, 2
  // and 1; the second modulo keeps the result positive for frames below 2.
  int n = ((framesInSequence - 2) % M + M) % M + 1;
  // When the table is shorter than the run of B pictures, the later ones share its last entry.
  n = std::min(n, static_cast<int>(m_settings.motionSearch.size()) - 1);
  const MotionSearchParams& p = m_settings.motionSearch[static_cast<std::size_t>(std::max(n, 0))];
  picture_coding_type = 3;
  f_code[0][0] = p.forwardHorizontalFCode;
  f_code[0][1] = p.forwardVerticalFCode;
  f_code[1][0] = p.backwardHorizontalFCode;
  f_code[1][1] = p.backwardVerticalFCode;
  searchRange[0] = p.forwardRangeX;
  searchRange[1] = p.forwardRangeY;
  searchRange[2] = p.backwardRangeX;
  searchRange[3] = p.backwardRangeY;
}

void CMpegEncoderCore::SetPulldownFlags() {
  if (m_settings.pulldownMode != 1) {
    return;
  }
  // Four frames fill 3 + 2 + 3 + 2 = 10 fields. The first-field column keeps top and bottom fields
  // alternating: after three fields starting on top, the next frame must start on the bottom one.
  // MPEG-2 allows a repeated field only in a progressive frame.
  static const int kFlags[4][3] = {{1, 1, 1}, {0, 0, 0}, {0, 1, 1}, {1, 0, 0}};
  const int* f = kFlags[displayFrameNumber % 4];
  top_field_first = f[0];
  repeat_first_field = f[1];
  progressive_frame = f[2];
}

// Runs search, prediction, DCT choice and coding in that order, each using the one before. Returns
// CodePicture's result and sets the size even when that is 0.
int CMpegEncoderCore::CodeFramePicture(int* size) {
  mbBase = 0;
  mbCount = mbColumns * mbRows;
  DWORD t0 = GetTickCount();
  // Vectors prepared beforehand are used once; clearing the flag makes the next picture search
  // again.
  if (!m_motionReady) {
    EstimateMotion(false, false);
  }
  m_motionReady = false;
  DWORD t1 = GetTickCount();
  // The unsigned difference of ticks stays right when the tick count wraps.
  stageTimers[0] += static_cast<int>(t1 - t0);
  PredictPicture(false);
  t0 = GetTickCount();
  stageTimers[1] += static_cast<int>(t0 - t1);
  ChooseDctTypes();
  t1 = GetTickCount();
  stageTimers[2] += static_cast<int>(t1 - t0);
  if (!sequenceHeaderWritten) {
    pictureStartPosition = BytesOf(m_videoWriter.GetBitCount());
  }
  const int result = CodePicture();
  stageTimers[6] += static_cast<int>(GetTickCount() - t1);
  *size = BytesOf(m_videoWriter.GetBitCount()) - pictureStartPosition;
  return result;
}

// Codes the two fields as separate pictures and returns one size for both. The macroblock array
// holds the top field in its first half and the bottom field in its second: with 45 columns and 30
// rows the bottom field starts at 675.
int CMpegEncoderCore::CodeFieldPictures(int* size) {
  const int half = (mbRows / 2) * mbColumns;
  mbCount = half;
  const int type = picture_coding_type;
  picture_structure = top_field_first ? 1 : 2;
  mbBase = picture_structure == 2 ? half : 0;
  if (!m_motionReady) {
    EstimateMotion(false, false);
  }
  m_motionReady = false;
  PredictPicture(false);
  ChooseDctTypes();
  if (!sequenceHeaderWritten) {
    pictureStartPosition = BytesOf(m_videoWriter.GetBitCount());
  }
  int result = CodePicture();
  if (result) {
    picture_structure = top_field_first ? 2 : 1;
    mbBase = picture_structure == 2 ? half : 0;
    // The second field of an intra frame is coded as P, so it needs the P ranges and codes that
    // StartIntraPicture did not set.
    const bool iThenP = type == 1;
    if (iThenP) {
      const MotionSearchParams& p = m_settings.motionSearch[0];
      picture_coding_type = 2;
      f_code[0][0] = p.forwardHorizontalFCode;
      f_code[0][1] = p.forwardVerticalFCode;
      f_code[1][0] = f_code[1][1] = 15;
      searchRange[0] = p.forwardRangeX;
      searchRange[1] = p.forwardRangeY;
    }
    // This search always runs here, since CodePicture has only now reconstructed the first field.
    EstimateMotion(true, iThenP);
    PredictPicture(true);
    ChooseDctTypes();
    result = CodePicture();
  }
  // The caller gets back the frame's own type, not the P of a second field.
  picture_coding_type = type;
  *size = BytesOf(m_videoWriter.GetBitCount()) - pictureStartPosition;
  return result;
}

void CMpegEncoderCore::QueueCodedPicture(int size, int pictureType) {
  const SVideoEncoderSettings& s = m_settings;
  double dts;
  double pts;
  if (!s.pulldownTimeStamps) {
    const double period = 1.0 / s.frameRate;
    // Decoding follows coding order, presentation display order plus one frame. At 25 fps, a P
    // picture coded as 1 and shown as 3 gets 0.04 s and 0.16 s; a B picture coded as 2 and shown
    // as 1 gets 0.08 s for both.
    dts = (framesInSequence + earlierFrames) * period;
    pts = (displayFrameNumber + earlierFrames + 1) * period;
  } else {
    const double F2 = twoFieldDuration, F3 = threeFieldDuration;
    const int f = framesInSequence + earlierFrames;
    dts = (f / 2) * (F2 + F3) + ((f & 1) ? F2 : 0.0);
    // Presentation follows the display durations of the pulldown pattern
    // (three fields for frames that repeat a field, two otherwise), one
    // pattern period after the decoding clock so that it never precedes it.
    const int d = displayFrameNumber + earlierFrames;
    // Must match the repeat column of kFlags in SetPulldownFlags. For d = 5 the sum is one full
    // pattern, 2 * (F2 + F3), plus F3.
    static const int kRepeat[4] = {1, 0, 1, 0};
    double shown = (d / 4) * 2 * (F2 + F3);
    for (int k = 0; k < d % 4; ++k) {
      shown += kRepeat[k] ? F3 : F2;
    }
    pts = shown + F2 + F3;
  }
  // Time stamps are in ticks of the 27 MHz MPEG system clock.
  QueueVideoUnit(size, pictureType, MakeTimecode(dts * 27000000.0), MakeTimecode(pts * 27000000.0));
  sequenceHeaderWritten = false;
}

void CMpegEncoderCore::QueueExternalPicture(int size, int pictureType, int temporalReference, int picturesSinceGop) {
  const double period = 1.0 / m_settings.frameRate;
  const double dts = earlierFrames * period;
  // The temporal reference restarts with each GOP, so the GOP's first frame number is added back.
  // With 13 earlier frames, 1 since the GOP and reference 3, the picture is shown at 16 periods
  // and decoded at 13.
  const double pts = (temporalReference + earlierFrames - picturesSinceGop + 1) * period;
  QueueVideoUnit(size, pictureType, MakeTimecode(dts * 27000000.0), MakeTimecode(pts * 27000000.0));
  ++earlierFrames;
}

// Turns a quantiser step into its 5-bit code; on the linear scale step 16 is code 8.
int CMpegEncoderCore::QuantiserCode(int quantiser) const {
  return q_scale_type ? NonLinearCode(quantiser) : quantiser / 2;
}

// Writes one frame or field picture, one slice per macroblock row, and reconstructs it for later
// prediction. Returns 0 as soon as an intra block cannot be written, without the closing rate
// control and VBV steps.
int CMpegEncoderCore::CodePicture() {
  const SVideoEncoderSettings& s = m_settings;
  CMpegBitWriter& w = m_videoWriter;
  int fixedQuantiser = 0;
  if (s.rateControl) {
    StartPictureRateControl();
  } else {
    fixedQuantiser = q_scale_type ? kNonLinearQuantiserScale[s.fixedQuantiser] : 2 * s.fixedQuantiser;
    // The VBV model behind vbv_delay still follows the pictures.
    S = m_videoWriter.GetBitCount();
  }
  WritePictureHeader();
  if (s.rateControl) {
    ApplyVbvBounds();
  }
  if (mpegVersion > 1) {
    WritePictureCodingExtension();
  }
  if (mpegVersion == 3 && s.muxType == 3 && picture_coding_type == 1) {
    // A start code must begin on a byte boundary.
    w.AlignToByte();
    w.PutBits(0x1B2, 32);
    w.PutBits(0x10, 8);
    w.PutBits(0x0E, 8);
    for (int k = 0; k < 4; ++k) {
      w.PutBits(0x008080, 24);
    }
  }
  // The transforms need this picture's weighting (set with its VBV bounds).
  TransformPicture();
  int lastQuantiser = s.rateControl ? StartSliceQuantiser() : fixedQuantiser;
  const bool field = picture_structure != 3;
  const int parity = picture_structure == 2 ? 1 : 0;
  const int rows = field ? mbRows / 2 : mbRows;
  const int hf[2] = {f_code[0][0], f_code[1][0]};
  // MPEG-1 has a single f_code per direction, so the horizontal one serves both components.
  const int vf[2] = {mpegVersion == 1 ? f_code[0][0] : f_code[0][1], mpegVersion == 1 ? f_code[1][0] : f_code[1][1]};
  int PMV[2][2][2] = {};
  int k = 0;
  for (int j = 0; j < rows; ++j) {
    w.AlignToByte();
    if (mpegVersion == 1 || s.verticalSize <= 2800) {
      w.PutBits(static_cast<std::uint32_t>(0x101 + j), 32);
    } else {
      // Slice start codes reach only 175 rows, or 2800 lines. Above that the row is split: row 130
      // gives 0x103 and extension 1.
      w.PutBits(static_cast<std::uint32_t>(0x101 + (j % 128)), 32);
      w.PutBits(static_cast<std::uint32_t>(j / 128), 3);
    }
    w.PutBits(static_cast<std::uint32_t>(QuantiserCode(lastQuantiser)), 5);
    w.PutBits(0, 1);
    // The decoder resets its DC and vector predictors at each slice, so both sides must start from
    // the same values.
    dcPredictor[0] = dcPredictor[1] = dcPredictor[2] = 0;
    std::fill(&PMV[0][0][0], &PMV[0][0][0] + 8, 0);
    int increment = 1;
    int previousType = 0;
    for (int i = 0; i < mbColumns; ++i, ++k) {
      MacroblockInfo& mb = macroblocks[static_cast<std::size_t>(mbBase + k)];
      mb.quantiser = s.rateControl ? ComputeMacroblockQuantiser(k) : fixedQuantiser;
      // Levels and coefficients are indexed within the picture, while macroblocks and reference
      // levels add mbBase for the bottom field.
      std::int16_t* blocks = m_levels.data() + static_cast<std::size_t>(k) * 64 * blockCount;
      std::int16_t* coefficients = m_coefficients.data() + static_cast<std::size_t>(k) * 64 * blockCount;
      const bool rdLevels =
          s.rdLevelLambda > 0 && mpegVersion >= 2 && (s.rdLevelIntra || (mb.mbType & kMbTypeIntra) == 0);
      // A still macroblock over a reference settled at this quantiser or a
      // finer one is that reference's copy: coding its error again at this
      // step would only quantise the reference's own coding noise. Over a
      // coarser one its error is transformed here (the transform left it
      // out) and coded.
      int level = kUnsettledLevel;
      bool copied = false;
      if (mb.sameSource != 0) {
        // sameSource is the reference index plus one, 0 meaning none. A reference settled at 8 is
        // copied at quantiser 10 but coded again at 6.
        level = m_refLevel[mb.sameSource - 1][mbBase + k];
        copied = level <= mb.quantiser;
        if (!copied) TransformMacroblock(16 * i, 16 * j, mb, coefficients);
      }
      int pattern = 0;
      if (copied) {
        std::fill_n(blocks, 64 * blockCount, std::int16_t{0});
        mb.codedBlockPattern = 0;
      } else {
        pattern = rdLevels ? RdQuantiseMacroblock(mb, coefficients, blocks) : QuantiseMacroblock(mb, coefficients, blocks);
      }
      const bool intra = (mb.mbType & kMbTypeIntra) != 0;
      // A copy keeps its reference's level instead of the current quantiser, so a chain of copies
      // remembers how finely the content was really coded.
      m_curLevel[mbBase + k] = field || intra ? kUnsettledLevel : copied ? level : mb.quantiser;
      // A new quantiser can only be sent with coefficients; without them lastQuantiser stays what
      // the decoder knows.
      if (pattern != 0 && mb.quantiser != lastQuantiser) {
        mb.mbType |= kMbTypeQuant;
      }
      // The first and last macroblocks of a slice may not be skipped.
      if (i != 0 && i != mbColumns - 1 && pattern == 0 && !intra) {
        bool skip = false;
        // A skipped P macroblock means zero motion and resets the decoder's predictors, so they
        // are reset here too.
        if (picture_coding_type == 2 && !(mb.mbType & kMbTypeForward)) {
          dcPredictor[0] = dcPredictor[1] = dcPredictor[2] = 0;
          std::fill(&PMV[0][0][0], &PMV[0][0][0] + 8, 0);
          skip = true;
        } else if (picture_coding_type == 3) {
          const int directions = mb.mbType & (kMbTypeForward | kMbTypeBackward);
          // A skipped B macroblock repeats the previous directions and predicted vectors, so it
          // must match them exactly, and in a field picture also refer to the field of the same
          // parity.
          skip = directions == (previousType & (kMbTypeForward | kMbTypeBackward)) &&
                 mb.motionType == (field ? kMotionField : kMotionFrame);
          for (int d = 0; d < 2 && skip; ++d) {
            if (directions & (d == 0 ? kMbTypeForward : kMbTypeBackward)) {
              skip = PMV[0][d][0] == mb.MV[0][d][0] && PMV[0][d][1] == mb.MV[0][d][1] &&
                     (!field || mb.motionVerticalFieldSelect[0][d] == parity);
            }
          }
        }
        if (skip) {
          mb.skipped = 1;
          // After two skipped macroblocks the next coded one sends 3.
          ++increment;
          continue;
        }
      }
      mb.skipped = 0;
      // P pictures have no macroblock type with neither motion nor coefficients, so one that
      // cannot be skipped is sent as forward.
      if (picture_coding_type == 2 && !intra && pattern == 0 && !(mb.mbType & kMbTypeForward)) {
        mb.mbType |= kMbTypeForward;
      }
      WriteAddressIncrement(increment);
      increment = 1;
      WriteMacroblockType(picture_coding_type, mb.mbType);
      if ((mb.mbType & (kMbTypeForward | kMbTypeBackward)) && !frame_pred_frame_dct) {
        w.PutBits(static_cast<std::uint32_t>(mb.motionType), 2);
      }
      if (!field && pattern != 0 && !frame_pred_frame_dct) {
        w.PutBits(static_cast<std::uint32_t>(mb.dctType), 1);
      }
      if (mb.mbType & kMbTypeQuant) {
        w.PutBits(static_cast<std::uint32_t>(QuantiserCode(mb.quantiser)), 5);
        lastQuantiser = mb.quantiser;
      }
      if (mb.mbType & kMbTypeForward) {
        WriteMotionVectors(mb, PMV, 0, mb.motionType, hf[0], vf[0]);
      }
      if (mb.mbType & kMbTypeBackward) {
        WriteMotionVectors(mb, PMV, 1, mb.motionType, hf[1], vf[1]);
      }
      if (mb.mbType & kMbTypePattern) {
        WriteCodedBlockPattern((pattern >> (blockCount - 6)) & 63);
      }
      for (int b = 0; b < blockCount; ++b) {
        // Block 0 is the highest pattern bit: bit 5 of 6 blocks.
        if (!((pattern >> (blockCount - 1 - b)) & 1)) {
          continue;
        }
        const std::int16_t* block = blocks + 64 * b;
        if (intra) {
          const int component = b < 4 ? 0 : (((b - 4) & 1) == 0 ? 1 : 2);
          if (!WriteIntraBlock(block, component)) {
            // Includes the macroblock that failed.
            ReconstructPicture(k + 1);
            return 0;
          }
        } else {
          WriteInterBlock(block);
        }
      }
      if (!intra) {
        dcPredictor[0] = dcPredictor[1] = dcPredictor[2] = 0;
      }
      if (intra || (picture_coding_type == 2 && !(mb.mbType & kMbTypeForward))) {
        std::fill(&PMV[0][0][0], &PMV[0][0][0] + 8, 0);
      }
      previousType = mb.mbType;
    }
  }
  ReconstructPicture(k);
  if (s.rateControl) {
    MarkPictureEnd();
    EndPictureRateControl();
  } else {
    MarkPictureEnd();
    pictureEndBits = m_videoWriter.GetBitCount();
    // The buffer gains one picture's arrival and loses the bits written since S was taken, header
    // included: 200000 in and 150000 out raise it by 50000.
    vbvFullness += arrivalPerPicture - (pictureEndBits - S);
  }
  return 1;
}
