// Video set-up and the sequence driver: picture types in display order
// (N frames a GOP, a reference every M frames), coding order, reference
// rotation and the per-type switches.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

#include "imaging/core/cpu_info.h"
#include "imaging/model/yuv_image.h"
#include "mpeg/encoder/encoder_queues.h"
#include "mpeg/encoder/mpeg_encoder_core.h"
#include "platform/win/clock.h"
#include "mpeg/video/vlc_tables.h"

namespace {

void Require(bool condition, const char* field, double value) {
  if (!condition) {
    throw std::invalid_argument(std::string("video setting out of range: ") + field + " = " + std::to_string(value));
  }
}


}  // namespace

void CMpegEncoderCore::ValidateVideoSettings(const SVideoEncoderSettings& s) {
  Require(s.mpegVersion >= 1 && s.mpegVersion <= 3, "mpegVersion", s.mpegVersion);
  const bool mpeg1 = s.mpegVersion == 1;
  // Header fields: every value must fit its bit field (MPEG-2 carries the
  // high parts of sizes, rate and buffer size in the sequence extension).
  const int sizeLimit = mpeg1 ? 4095 : 16383;
  Require(s.horizontalSize >= 16 && s.horizontalSize <= sizeLimit, "horizontalSize", s.horizontalSize);
  // MPEG-1 slices number the rows in the start code alone: 175 rows at most.
  Require(s.verticalSize >= 16 && s.verticalSize <= (mpeg1 ? 2800 : sizeLimit), "verticalSize", s.verticalSize);
  Require(s.aspectRatioInformation >= 1 && s.aspectRatioInformation <= 15, "aspectRatioInformation",
          s.aspectRatioInformation);
  Require(s.frameRateCode >= 1 && s.frameRateCode <= 8, "frameRateCode", s.frameRateCode);
  Require(s.frameRate >= 1 && s.frameRate <= 120, "frameRate", s.frameRate);
  Require(s.bitRate >= 400, "bitRate", s.bitRate);
  Require(s.maxBitRate >= s.bitRate || !s.rateControl, "maxBitRate", s.maxBitRate);
  // A variable rate is told by vbv_delay 0xFFFF and the peak as bit_rate,
  // which MPEG-1 headers cannot say; without rate control nothing plans it.
  Require(s.variableRate == 0 || (s.variableRate == 1 && !mpeg1 && s.rateControl), "variableRate", s.variableRate);
  const std::uint32_t rateLimit = mpeg1 ? 0x3FFFE : 0x3FFFFFFF;
  Require(BitRateUnits(s.bitRate) <= rateLimit, "bitRate", s.bitRate);
  Require(mpeg1 || BitRateUnits(s.maxBitRate) <= rateLimit, "maxBitRate", s.maxBitRate);
  Require(s.vbvBufferSize >= 1 && s.vbvBufferSize <= (mpeg1 ? 1023 : 0x3FFFF), "vbvBufferSize", s.vbvBufferSize);
  Require(s.constrainedParametersFlag == 0 || s.constrainedParametersFlag == 1, "constrainedParametersFlag",
          s.constrainedParametersFlag);
  Require(s.profileAndLevel >= 0 && s.profileAndLevel <= 255, "profileAndLevel", s.profileAndLevel);
  Require(s.chromaFormat == 1, "chromaFormat", s.chromaFormat);
  Require(s.progressiveSequence == 0 || s.progressiveSequence == 1, "progressiveSequence", s.progressiveSequence);
  Require(s.fixedQuantiser >= 1 && s.fixedQuantiser <= 31, "fixedQuantiser", s.fixedQuantiser);
  // temporal_reference has 10 bits.
  Require(s.gopSize >= 1 && s.gopSize <= 1023, "gopSize", s.gopSize);
  Require(s.referenceDistance >= 1 && s.referenceDistance <= s.gopSize, "referenceDistance", s.referenceDistance);
  Require(s.intraDcPrecision >= 0 && s.intraDcPrecision <= (mpeg1 ? 0 : 3), "intraDcPrecision", s.intraDcPrecision);
  Require(s.pulldownMode >= 0 && s.pulldownMode <= 2 && (!mpeg1 || s.pulldownMode == 0), "pulldownMode",
          s.pulldownMode);
  Require(s.fieldPictures == 0 || (s.fieldPictures == 1 && !mpeg1 && s.progressiveSequence == 0), "fieldPictures",
          s.fieldPictures);
  for (int t = 0; t < 3; ++t) {
    Require(s.qScaleType[t] == 0 || (s.qScaleType[t] == 1 && !mpeg1), "qScaleType", s.qScaleType[t]);
    Require(s.intraVlcFormat[t] == 0 || (s.intraVlcFormat[t] == 1 && !mpeg1), "intraVlcFormat", s.intraVlcFormat[t]);
    Require(s.alternateScan[t] == 0 || (s.alternateScan[t] == 1 && !mpeg1), "alternateScan", s.alternateScan[t]);
    Require(s.framePredFrameDct[t] == 0 || s.framePredFrameDct[t] == 1, "framePredFrameDct", s.framePredFrameDct[t]);
  }
  Require(s.topFieldFirst == 0 || s.topFieldFirst == 1, "topFieldFirst", s.topFieldFirst);
  Require(s.repeatFirstField == 0 || (s.repeatFirstField == 1 && !s.fieldPictures), "repeatFirstField",
          s.repeatFirstField);
  Require(s.progressiveFrame == 0 || s.progressiveFrame == 1, "progressiveFrame", s.progressiveFrame);
  Require(s.videoFormat >= 0 && s.videoFormat <= 7, "videoFormat", s.videoFormat);
  Require(s.colourPrimaries >= 0 && s.colourPrimaries <= 255, "colourPrimaries", s.colourPrimaries);
  Require(s.transferCharacteristics >= 0 && s.transferCharacteristics <= 255, "transferCharacteristics",
          s.transferCharacteristics);
  Require(s.matrixCoefficients >= 0 && s.matrixCoefficients <= 255, "matrixCoefficients", s.matrixCoefficients);
  Require(s.loadIntraQuantiserMatrix == 0 || s.loadIntraQuantiserMatrix == 1, "loadIntraQuantiserMatrix",
          s.loadIntraQuantiserMatrix);
  Require(s.loadNonIntraQuantiserMatrix == 0 || s.loadNonIntraQuantiserMatrix == 1, "loadNonIntraQuantiserMatrix",
          s.loadNonIntraQuantiserMatrix);
  // Motion vectors: with a search range r the vectors reach 2r + 1 half
  // samples, which fits f_code f when 2r + 1 <= 16 * 2^(f-1) - 1.
  Require(static_cast<int>(s.motionSearch.size()) >= s.referenceDistance, "motionSearch entries",
          static_cast<double>(s.motionSearch.size()));
  const int maxFCode = mpeg1 ? 7 : 9;
  const auto checkVector = [&](int fCode, int range, const char* name) {
    Require(fCode >= 1 && fCode <= maxFCode, name, fCode);
    Require(range >= 0 && 2 * range + 1 <= 16 * (1 << (fCode - 1)) - 1, name, range);
  };
  for (const MotionSearchParams& p : s.motionSearch) {
    checkVector(p.forwardHorizontalFCode, p.forwardRangeX, "forward horizontal search range / f_code");
    checkVector(p.forwardVerticalFCode, p.forwardRangeY, "forward vertical search range / f_code");
    checkVector(p.backwardHorizontalFCode, p.backwardRangeX, "backward horizontal search range / f_code");
    checkVector(p.backwardVerticalFCode, p.backwardRangeY, "backward vertical search range / f_code");
  }
  Require(s.threads >= 0, "threads", s.threads);
}

void CMpegEncoderCore::AllocateStore(SFrameStore& store) const {
  store.plane[0].assign(static_cast<std::size_t>(codedWidth) * codedHeight, 0);
  store.plane[1].assign(static_cast<std::size_t>(chromaWidth) * chromaHeight, 128);
  store.plane[2].assign(static_cast<std::size_t>(chromaWidth) * chromaHeight, 128);
  store.level.assign(macroblocks.size(), kUnsettledLevel);
}

void CMpegEncoderCore::EnsurePictureStores() {
  if (m_pictureStoresReady) return;
  m_coefficients.assign(macroblocks.size() * static_cast<std::size_t>(blockCount) * 64, 0);
  m_levels.assign(m_coefficients.size(), 0);
  for (SFrameStore* store : {&m_forwardSource, &m_forwardRecon, &m_backwardSource, &m_backwardRecon, &m_bSource,
                             &m_prediction}) {
    AllocateStore(*store);
  }
  if (m_settings.reconstructionObserver) {
    AllocateStore(m_bRecon);
  } else {
    // B pictures are reconstructed only for an observer (ReconstructPicture):
    // without one their store has its levels and no planes (fresh pages
    // that each of the DVD shrink's lane encoders would fault in for nothing).
    for (std::vector<std::uint8_t>& plane : m_bRecon.plane) std::vector<std::uint8_t>().swap(plane);
    m_bRecon.level.assign(macroblocks.size(), kUnsettledLevel);
  }
  if (m_ownFrameQueue != nullptr && frameQueue == m_ownFrameQueue.get()) m_ownFrameQueue->Allocate();
  m_pictureStoresReady = true;
}

void CMpegEncoderCore::SetupVideo(const SVideoEncoderSettings& settings) {
  SVideoEncoderSettings s = settings;
  if (s.mpegVersion == 1) {
    // MPEG-1 has one f_code per direction for both components, frame
    // prediction only.
    for (MotionSearchParams& p : s.motionSearch) {
      p.forwardHorizontalFCode = p.forwardVerticalFCode = std::max(p.forwardHorizontalFCode, p.forwardVerticalFCode);
      p.backwardHorizontalFCode = p.backwardVerticalFCode =
          std::max(p.backwardHorizontalFCode, p.backwardVerticalFCode);
    }
    s.framePredFrameDct = {1, 1, 1};
    s.progressiveSequence = 1;
    s.progressiveFrame = 1;
  }
  if (s.fieldPictures) {
    s.framePredFrameDct = {0, 0, 0};
  }
  if (s.progressiveSequence) {
    s.progressiveFrame = 1;
  }
  ValidateVideoSettings(s);
  m_settings = s;
  mpegVersion = s.mpegVersion;
  intra_dc_precision = s.intraDcPrecision;
  codedWidth = (s.horizontalSize + 15) & ~15;
  // Field pictures need a whole number of macroblock rows in each field.
  const int rowUnit = (s.fieldPictures || !s.progressiveSequence) ? 32 : 16;
  codedHeight = (s.verticalSize + rowUnit - 1) / rowUnit * rowUnit;
  mbColumns = codedWidth / 16;
  mbRows = codedHeight / 16;
  chromaWidth = codedWidth / 2;
  chromaHeight = codedHeight / 2;
  blockCount = 6;
  macroblocks.assign(static_cast<std::size_t>(mbColumns * mbRows), MacroblockInfo{});
  for (int i = 0; i < 64; ++i) {
    m_intraMatrix[static_cast<std::size_t>(i)] =
        s.loadIntraQuantiserMatrix && s.intraQuantiserMatrix[static_cast<std::size_t>(i)] != 0
            ? s.intraQuantiserMatrix[static_cast<std::size_t>(i)]
            : kDefaultIntraMatrix[i];
    m_nonIntraMatrix[static_cast<std::size_t>(i)] =
        s.loadNonIntraQuantiserMatrix && s.nonIntraQuantiserMatrix[static_cast<std::size_t>(i)] != 0
            ? s.nonIntraQuantiserMatrix[static_cast<std::size_t>(i)]
            : 16;
  }
  const int level = s.cpuLevel >= 0 ? s.cpuLevel : CCpuInfo().GetLevel();
  m_kernels = &kEncoderKernelTable[static_cast<std::size_t>(std::clamp(level, 0, kCpuLevelCount - 1))];
  m_pictureStoresReady = false;
  top_field_first = s.topFieldFirst;
  repeat_first_field = s.repeatFirstField;
  progressive_frame = s.progressiveFrame;
  // Raw frames wait in the frame queue until they are coded. Without a
  // queue from the owner the encoder keeps its own, just large enough for a
  // B picture's run and the reference that follows it.
  if (frameQueue == nullptr || frameQueue == m_ownFrameQueue.get()) {
    // Its frames are made with the first raw frame (EnsurePictureStores).
    m_ownFrameQueue = std::make_unique<CEncoderFrameQueue>(s.referenceDistance, (s.horizontalSize + 1) & ~1,
                                                           (s.verticalSize + 1) & ~1, kLayoutYuv420);
    frameQueue = m_ownFrameQueue.get();
  } else {
    // A borrowed queue must hold 4:2:0 frames of at least the picture size
    // (rounded up to even sizes, so that the chroma planes hold the last
    // column and row of an odd size).
    // One of fewer than M slots cannot take a whole run of B pictures with
    // their reference: once full it refuses frames until Finish codes what
    // it holds (the last frame queued then serves as the reference).
    Require(frameQueue->GetWidth() >= ((s.horizontalSize + 1) & ~1) &&
                frameQueue->GetHeight() >= ((s.verticalSize + 1) & ~1),
            "frame queue size", frameQueue->GetWidth());
    const CYuvImage* first = frameQueue->GetFrame(0);
    Require(first == nullptr || first->GetSubType() == kLayoutYuv420, "frame queue sub-type",
            first != nullptr ? first->GetSubType() : 0);
  }
  m_framesSubmitted = 0;
  m_sequenceOpen = false;
}

void CMpegEncoderCore::BeginVideoSequence() {
  if (m_kernels == nullptr) {
    throw std::logic_error("video encoder used before SetupVideo");
  }
  m_closedSequenceFrames = 0;
  OpenSequence(false);
}

void CMpegEncoderCore::BeginClosedSequence(int frames, double bitRate, bool continueRateControl) {
  if (m_kernels == nullptr) {
    throw std::logic_error("video encoder used before SetupVideo");
  }
  Require(frames >= 1 && frames <= 1023, "frames", frames);
  Require(bitRate >= 400 && bitRate <= m_settings.maxBitRate &&
              BitRateUnits(bitRate) <= (mpegVersion == 1 ? 0x3FFFEu : 0x3FFFFFFFu),
          "bitRate", bitRate);
  if (m_sequenceOpen) {
    EndVideoSequence();
  }
  m_settings.bitRate = bitRate;
  // GOP boundaries never fall inside the sequence (scene cuts still open
  // GOPs); N stays at least M, as the set-up requires.
  m_settings.gopSize = std::max(frames, m_settings.referenceDistance);
  m_closedSequenceFrames = frames;
  OpenSequence(continueRateControl && m_rateControlStarted && m_settings.rateControl);
}

void CMpegEncoderCore::SetFramePredFrameDct(const std::array<int, 3>& flags) {
  for (int flag : flags) Require(flag == 0 || flag == 1, "framePredFrameDct", flag);
  // Field pictures have no frame prediction; MPEG-1 has nothing else.
  if (!m_settings.fieldPictures && mpegVersion != 1) m_settings.framePredFrameDct = flags;
}

void CMpegEncoderCore::OpenSequence(bool carryRateControl) {
  framesInSequence = 0;
  m_videoWriter.AlignToByte();
  const double sequenceStartBits = m_videoWriter.GetBitCount();
  pictureStartPosition = static_cast<int>(std::ceil(sequenceStartBits / 8));
  sequenceHeaderWritten = true;
  WriteSequenceHeader();
  if (mpegVersion > 1) {
    WriteSequenceExtension();
    WriteSequenceDisplayExtension();
  }
  if (carryRateControl) {
    ContinueRateControl();
  } else {
    StartRateControl(sequenceStartBits);
    // A sequence that starts afresh searches as a new core does: the last
    // sequence's vectors are no seeds for other pictures (a closed
    // sequence that goes on from the last keeps them).
    m_foundVectors.clear();
    m_colocatedVectors.clear();
  }
  m_rateControlStarted = true;
  m_framesSubmitted = 0;
  m_gopFirstDisplay = 0;
  m_gopOrigin = 0;
  m_lastReferenceDisplay = -1;
  m_previousReferenceDisplay = -1;
  m_motionReady = false;
  m_sequenceOpen = true;
  m_status = 1;
}

namespace {

// Copies width x height samples into a destination of its own size,
// repeating the last column and row into the padding up to whole
// macroblocks.
void CopyPlane(const std::uint8_t* source, std::int64_t sourceStep, int width, int height, std::uint8_t* destination,
               int destinationWidth, int destinationHeight) {
  for (int y = 0; y < destinationHeight; ++y) {
    const std::uint8_t* row = source + static_cast<std::ptrdiff_t>(std::min(y, height - 1)) * sourceStep;
    std::uint8_t* out = destination + static_cast<std::ptrdiff_t>(y) * destinationWidth;
    std::memcpy(out, row, static_cast<std::size_t>(width));
    std::fill(out + width, out + destinationWidth, row[width - 1]);
  }
}

void CopyRows(const std::uint8_t* source, int sourceStep, int width, int height, std::uint8_t* destination,
              std::int64_t destinationStep) {
  for (int y = 0; y < height; ++y) {
    std::memcpy(destination + y * destinationStep, source + static_cast<std::ptrdiff_t>(y) * sourceStep,
                static_cast<std::size_t>(width));
  }
}

}  // namespace

bool CMpegEncoderCore::CodesBPicture(int i) const { return i > 0 && (i - 1) % m_settings.referenceDistance != 0; }

int CMpegEncoderCore::NextDisplayIndex(int i) const {
  if (i == 0) return 0;
  if (CodesBPicture(i)) return i - 1;        // B: the frame after the previous picture coded
  return i + m_settings.referenceDistance - 1;  // reference: M frames after the previous reference
}

int CMpegEncoderCore::CodedDisplayIndex(int i, int frames) const {
  // The last frames of a sequence: the reference M frames on is not among
  // them, so the last frame becomes the reference and the frames before it
  // B pictures.
  const int display = NextDisplayIndex(i);
  return CodesBPicture(i) ? display : std::min(display, frames - 1);
}

int CMpegEncoderCore::LowestUncodedDisplay() const {
  const int i = framesInSequence;
  if (i >= m_framesSubmitted) return m_framesSubmitted;
  const int d = NextDisplayIndex(i);
  // Before a reference every earlier frame is coded; before a B picture
  // the B picture itself is the oldest frame still waiting.
  return CodesBPicture(i) ? d : std::min(d, i);
}

bool CMpegEncoderCore::CanSubmitFrame() const {
  if (frameQueue == nullptr || m_kernels == nullptr) return false;
  // The new frame's slot must not hold a frame that is still to be coded.
  return m_framesSubmitted - LowestUncodedDisplay() < frameQueue->GetSlotCount();
}

int CMpegEncoderCore::SubmitFrame(const std::uint8_t* y, const std::uint8_t* cb, const std::uint8_t* cr, int lumaStep,
                                  int chromaStep, int tag) {
  // Without the video set-up there is nothing to code the frame with;
  // CanSubmitFrame refuses it.
  if (y == nullptr || cb == nullptr || cr == nullptr || !CanSubmitFrame()) return kRefused;
  const SVideoEncoderSettings& s = m_settings;
  const int chromaColumns = (s.horizontalSize + 1) / 2, chromaRows = (s.verticalSize + 1) / 2;
  if (lumaStep < s.horizontalSize || chromaStep < chromaColumns) return kRefused;
  EnsurePictureStores();
  CYuvImage* frame = frameQueue->GetFrame(m_framesSubmitted);
  if (frame == nullptr || frame->GetBlock() == nullptr) return kRefused;
  if (!m_sequenceOpen) BeginVideoSequence();
  const DWORD t0 = GetTickCount();
  CopyRows(y, lumaStep, s.horizontalSize, s.verticalSize, frame->GetYPlane(), frame->GetYPitch());
  CopyRows(cb, chromaStep, chromaColumns, chromaRows, frame->GetUPlane(), frame->GetUPitch());
  CopyRows(cr, chromaStep, chromaColumns, chromaRows, frame->GetVPlane(), frame->GetVPitch());
  frameQueue->SetTag(m_framesSubmitted, tag);
  ++m_framesSubmitted;
  videoEncoderUsed = 1;
  // Code every frame whose references are now in: a B picture waits for
  // the reference that follows it in display order.
  while (m_status && framesInSequence < m_framesSubmitted &&
         NextDisplayIndex(framesInSequence) < m_framesSubmitted) {
    EncodeNextFrame(false);
  }
  stageTimers[7] += static_cast<int>(GetTickCount() - t0);
  if (!m_status) return 0;
  multiplexerRunning = RunMultiplexer();
  return multiplexerRunning;
}

void CMpegEncoderCore::CodeSubmittedFrames() {
  while (m_status && framesInSequence < m_framesSubmitted) {
    EncodeNextFrame(true);
  }
}

int CMpegEncoderCore::EndVideoSequence() {
  if (!m_sequenceOpen) {
    return m_status;
  }
  CodeSubmittedFrames();
  WriteSequenceEnd();
  m_videoWriter.Flush();
  earlierFrames += framesInSequence;
  framesInSequence = 0;
  m_framesSubmitted = 0;
  m_sequenceOpen = false;
  return m_status;
}

void CMpegEncoderCore::EncodeNextFrame(bool ending) {
  EnsurePictureStores();
  const SVideoEncoderSettings& s = m_settings;
  const int i = framesInSequence;
  const int N = s.gopSize;
  const bool bPicture = CodesBPicture(i);
  // At the end the frames submitted are the sequence's.
  int displayIndex = ending ? CodedDisplayIndex(i, m_framesSubmitted) : NextDisplayIndex(i);
  int pictureType = 3;
  SFrameStore* currentSource;
  SFrameStore* currentRecon;
  if (bPicture) {
    SetupBPicture();
    currentSource = &m_bSource;
    currentRecon = &m_bRecon;
  } else {
    std::swap(m_forwardSource, m_backwardSource);
    std::swap(m_forwardRecon, m_backwardRecon);
    currentSource = &m_backwardSource;
    currentRecon = &m_backwardRecon;
    // A reference on or past a GOP boundary opens the GOP, which begins
    // with the B pictures displayed before it. (This also holds when N is
    // not a multiple of M, where no reference falls on the boundary.) The
    // boundaries fall every N frames from the last scene cut.
    m_previousReferenceDisplay = m_lastReferenceDisplay;
    if (i == 0 || (displayIndex - m_gopOrigin) / N > (m_previousReferenceDisplay - m_gopOrigin) / N) {
      pictureType = 1;
      OpenGop(m_previousReferenceDisplay, displayIndex);
    } else {
      pictureType = 2;
      SetupPPicture();
    }
    m_lastReferenceDisplay = displayIndex;
  }
  displayFrameNumber = displayIndex;
  // The frame enters its store padded to whole macroblocks; its queue slot
  // is free again once it is coded.
  int tag = 0;
  const CYuvImage* frame = frameQueue->GetFrame(displayIndex, &tag);
  const int chromaColumns = (s.horizontalSize + 1) / 2, chromaRows = (s.verticalSize + 1) / 2;
  CopyPlane(frame->GetYPlane(), frame->GetYPitch(), s.horizontalSize, s.verticalSize, currentSource->P(0), codedWidth,
            codedHeight);
  CopyPlane(frame->GetUPlane(), frame->GetUPitch(), chromaColumns, chromaRows, currentSource->P(1), chromaWidth,
            chromaHeight);
  CopyPlane(frame->GetVPlane(), frame->GetVPitch(), chromaColumns, chromaRows, currentSource->P(2), chromaWidth,
            chromaHeight);
  m_currentTag = tag;
  // This picture's unit starts at its own headers, not at a restart's.
  m_headerPending = false;
  for (int c = 0; c < 3; ++c) {
    m_refSrc[0][c] = m_forwardSource.P(c);
    m_refRec[0][c] = m_forwardRecon.P(c);
    m_refSrc[1][c] = m_backwardSource.P(c);
    m_refRec[1][c] = m_backwardRecon.P(c);
    m_curSrc[c] = currentSource->P(c);
    m_curRec[c] = currentRecon->P(c);
  }
  m_refLevel[0] = m_forwardRecon.level.data();
  m_refLevel[1] = m_backwardRecon.level.data();
  m_curLevel = currentRecon->level.data();
  top_field_first = s.topFieldFirst;
  repeat_first_field = s.repeatFirstField;
  progressive_frame = s.progressiveFrame;
  if (!s.fieldPictures) {
    picture_structure = 3;
    SetPulldownFlags();
  }
  const auto typeSwitches = [&] {
    const auto t = static_cast<std::size_t>(pictureType - 1);
    frame_pred_frame_dct = s.framePredFrameDct[t];
    q_scale_type = s.qScaleType[t];
    intra_vlc_format = s.intraVlcFormat[t];
    alternate_scan = s.alternateScan[t];
  };
  typeSwitches();
  if (pictureType == 2 && FindSceneCut()) {
    // A new scene: the reference is coded as an I picture that opens a GOP
    // of its own, with its bits planned afresh from the buffer, and the
    // next GOP boundary N frames on.
    pictureType = 1;
    m_gopOrigin = displayIndex;
    OpenGop(m_previousReferenceDisplay, displayIndex);
    picturesSinceReset = 0;
    typeSwitches();
  }
  temporal_reference = displayIndex - m_gopFirstDisplay;
  int size = 0;
  if (s.fieldPictures) {
    m_status = CodeFieldPictures(&size);
  } else {
    m_status = CodeFramePicture(&size);
  }
  QueueCodedPicture(size, pictureType);
  ++framesInSequence;
  NotifyReconstruction(displayIndex);
}

void CMpegEncoderCore::OpenGop(int previousReference, int display) {
  const SVideoEncoderSettings& s = m_settings;
  const int N = s.gopSize;
  const int M = s.referenceDistance;
  m_gopFirstDisplay = framesInSequence == 0 ? 0 : previousReference + 1;
  if (s.rateControl && m_closedSequenceFrames > 0) {
    // The GOP runs to the sequence's last frame, which is a reference; the
    // others are references every M frames from the I picture.
    const int last = m_closedSequenceFrames - 1;
    const int n = std::max(m_closedSequenceFrames - m_gopFirstDisplay, 1);
    const int np = std::clamp(last > display ? (last - display + M - 1) / M : 0, 0, n - 1);
    StartGopRateControl(np, n - np - 1);
  } else if (s.rateControl) {
    const bool firstGop = m_gopFirstDisplay == 0;
    const int n = firstGop ? N - M + 1 : N;
    const int np = std::max(firstGop ? (n + 2 * M - 2) / M - 1 : (n + M - 1) / M - 1, 0);
    StartGopRateControl(np, std::max(n - np - 1, 0));
  }
  StartIntraPicture();
}

bool CMpegEncoderCore::FindSceneCut() {
  // The motion search of the picture (the first field of field pictures),
  // kept for its coding unless the picture turns out to be a cut.
  const bool field = m_settings.fieldPictures != 0;
  const int half = (mbRows / 2) * mbColumns;
  if (field) {
    picture_structure = top_field_first ? 1 : 2;
    mbBase = picture_structure == 2 ? half : 0;
    mbCount = half;
  } else {
    mbBase = 0;
    mbCount = mbColumns * mbRows;
  }
  const DWORD t0 = GetTickCount();
  EstimateMotion(false, false);
  stageTimers[0] += static_cast<int>(GetTickCount() - t0);
  // Most macroblocks intra: nothing of the reference is worth predicting from.
  int intra = 0;
  for (int k = 0; k < mbCount; ++k) {
    intra += (macroblocks[static_cast<std::size_t>(mbBase + k)].mbType & kMbTypeIntra) != 0;
  }
  const bool cut = 2 * intra > mbCount;
  m_motionReady = !cut;
  return cut;
}

void CMpegEncoderCore::NotifyReconstruction(int displayIndex) {
  if (m_settings.reconstructionObserver) {
    m_settings.reconstructionObserver(displayIndex, m_curRec[0], m_curRec[1], m_curRec[2], codedWidth, codedHeight);
  }
}
