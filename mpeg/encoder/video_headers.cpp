// Sequence, GOP, picture and extension headers of the video stream.
#include <cmath>

#include "mpeg/encoder/mpeg_encoder_core.h"
#include "mpeg/video/vlc_tables.h"

// Writes the stream's headers bit by bit into m_videoWriter, from the settings and the state of
// the picture being coded. Every writer first aligns to a byte, since a decoder finds start codes
// only at byte boundaries. OpenSequence writes the sequence header and, for MPEG-2, then the
// sequence and display extensions. Values too wide for an MPEG-1 field are split: the low bits go
// in the sequence header, the high bits in the sequence extension. ValidateVideoSettings has
// already bounded the sizes, rate and buffer size to fit.
void CMpegEncoderCore::WriteSequenceHeader() {
  CMpegBitWriter& w = m_videoWriter;
  const SVideoEncoderSettings& s = m_settings;
  w.AlignToByte();
  w.PutBits(0x1B3, 32);
  w.PutBits(static_cast<std::uint32_t>(s.horizontalSize & 0xFFF), 12);
  w.PutBits(static_cast<std::uint32_t>(s.verticalSize & 0xFFF), 12);
  w.PutBits(static_cast<std::uint32_t>(s.aspectRatioInformation), 4);
  // Pulldown overrides the configured code: mode 1 announces 29.97 frames/s and mode 2 announces
  // 25, whatever frameRateCode holds.
  const int frameRateCode = s.pulldownMode == 1 ? 4 : (s.pulldownMode == 2 ? 3 : s.frameRateCode);
  w.PutBits(static_cast<std::uint32_t>(frameRateCode), 4);
  std::uint32_t rate;
  if (s.rateControl) {
    rate = BitRateUnits(s.variableRate ? s.maxBitRate : s.bitRate);
  } else {
    // All 18 bits set is MPEG-1's mark for a variable rate. ValidateVideoSettings holds real
    // MPEG-1 rates to 0x3FFFE, so none can be mistaken for it.
    rate = mpegVersion == 1 ? 0x3FFFF : BitRateUnits(s.maxBitRate);
  }
  w.PutBits(rate & 0x3FFFF, 18);
  // Marker bit: it breaks up runs of zeros that could imitate a start code.
  w.PutBits(1, 1);
  w.PutBits(static_cast<std::uint32_t>(s.vbvBufferSize & 0x3FF), 10);
  w.PutBits(static_cast<std::uint32_t>(s.constrainedParametersFlag), 1);
  w.PutBits(static_cast<std::uint32_t>(s.loadIntraQuantiserMatrix), 1);
  if (s.loadIntraQuantiserMatrix) {
    for (int i = 0; i < 64; ++i) {
      // The matrix is stored in natural order but sent in the order of scan table 0, whatever
      // alternateScan says for the pictures.
      w.PutBits(m_intraMatrix[kScanTables[0][i]], 8);
    }
  }
  w.PutBits(static_cast<std::uint32_t>(s.loadNonIntraQuantiserMatrix), 1);
  if (s.loadNonIntraQuantiserMatrix) {
    for (int i = 0; i < 64; ++i) {
      w.PutBits(m_nonIntraMatrix[kScanTables[0][i]], 8);
    }
  }
}

void CMpegEncoderCore::WriteSequenceExtension() {
  CMpegBitWriter& w = m_videoWriter;
  const SVideoEncoderSettings& s = m_settings;
  w.AlignToByte();
  w.PutBits(0x1B5, 32);
  w.PutBits(1, 4);
  w.PutBits(static_cast<std::uint32_t>(s.profileAndLevel), 8);
  w.PutBits(static_cast<std::uint32_t>(s.progressiveSequence), 1);
  w.PutBits(static_cast<std::uint32_t>(s.chromaFormat), 2);
  w.PutBits(static_cast<std::uint32_t>(s.horizontalSize >> 12), 2);
  w.PutBits(static_cast<std::uint32_t>(s.verticalSize >> 12), 2);
  // For MPEG-2 this must pick the same rate as WriteSequenceHeader, because the two fields are
  // halves of one number. At 120000000 bit/s the rate is 300000 units: the header carries 37856
  // and this extension 1 (262144 + 37856).
  const std::uint32_t rate = BitRateUnits(s.rateControl && !s.variableRate ? s.bitRate : s.maxBitRate);
  w.PutBits(rate >> 18, 12);
  w.PutBits(1, 1);
  w.PutBits(static_cast<std::uint32_t>(s.vbvBufferSize >> 10), 8);
  w.PutBits(0, 1);
  w.PutBits(0, 2);
  w.PutBits(0, 5);
}

void CMpegEncoderCore::WriteSequenceDisplayExtension() {
  const SVideoEncoderSettings& s = m_settings;
  if (s.suppressDisplayExtension) {
    return;
  }
  CMpegBitWriter& w = m_videoWriter;
  w.AlignToByte();
  w.PutBits(0x1B5, 32);
  w.PutBits(2, 4);
  w.PutBits(static_cast<std::uint32_t>(s.videoFormat), 3);
  // Announces that the three colour bytes follow; with 0 here they would have to be left out.
  w.PutBits(1, 1);
  w.PutBits(static_cast<std::uint32_t>(s.colourPrimaries), 8);
  w.PutBits(static_cast<std::uint32_t>(s.transferCharacteristics), 8);
  w.PutBits(static_cast<std::uint32_t>(s.matrixCoefficients), 8);
  w.PutBits(static_cast<std::uint32_t>(s.horizontalSize), 14);
  w.PutBits(1, 1);
  w.PutBits(static_cast<std::uint32_t>(s.verticalSize), 14);
}

std::uint32_t CMpegEncoderCore::MakeTimeCode(int frameNumber) const {
  // Rounding makes 29.97 count as 30 without dropping numbers, so the code drifts slowly from real
  // time. At 25 frames/s, frame 93784 gives second 3751 and picture 9, that is 01:02:31:09. Bit 12
  // is the marker, and the drop-frame flag above the hours stays 0.
  const int fps = static_cast<int>(m_settings.frameRate + 0.5);
  const int pictures = frameNumber % fps;
  const int s = frameNumber / fps;
  const int seconds = s % 60;
  const int minutes = (s / 60) % 60;
  const int hours = (s / 3600) % 24;
  return static_cast<std::uint32_t>(hours << 19 | minutes << 13 | 1 << 12 | seconds << 6 | pictures);
}

void CMpegEncoderCore::WriteGopHeader(int frameNumber, int closedGop, int brokenLink) {
  CMpegBitWriter& w = m_videoWriter;
  w.AlignToByte();
  w.PutBits(0x1B8, 32);
  w.PutBits(MakeTimeCode(frameNumber), 25);
  w.PutBits(static_cast<std::uint32_t>(closedGop), 1);
  w.PutBits(static_cast<std::uint32_t>(brokenLink), 1);
}

void CMpegEncoderCore::WritePictureHeader() {
  CMpegBitWriter& w = m_videoWriter;
  w.AlignToByte();
  w.PutBits(0x100, 32);
  const int vbvDelay = ComputeVbvDelay();
  w.PutBits(static_cast<std::uint32_t>(temporal_reference), 10);
  w.PutBits(static_cast<std::uint32_t>(picture_coding_type), 3);
  w.PutBits(m_settings.constantVbvDelay || m_settings.variableRate ? 0xFFFFu : static_cast<std::uint32_t>(vbvDelay), 16);
  if (picture_coding_type == 2 || picture_coding_type == 3) {
    w.PutBits(0, 1);
    // MPEG-2 puts the fixed value 7 here and the real codes in the picture coding extension.
    // MPEG-1 has one code for both components, so the horizontal one suffices: SetupVideo made the
    // two equal.
    w.PutBits(static_cast<std::uint32_t>(mpegVersion >= 2 ? 7 : f_code[0][0]), 3);
  }
  if (picture_coding_type == 3) {
    w.PutBits(0, 1);
    w.PutBits(static_cast<std::uint32_t>(mpegVersion >= 2 ? 7 : f_code[1][0]), 3);
  }
  w.PutBits(0, 1);
}

void CMpegEncoderCore::WritePictureCodingExtension() {
  CMpegBitWriter& w = m_videoWriter;
  w.AlignToByte();
  w.PutBits(0x1B5, 32);
  w.PutBits(8, 4);
  w.PutBits(static_cast<std::uint32_t>(f_code[0][0]), 4);
  w.PutBits(static_cast<std::uint32_t>(f_code[0][1]), 4);
  w.PutBits(static_cast<std::uint32_t>(f_code[1][0]), 4);
  w.PutBits(static_cast<std::uint32_t>(f_code[1][1]), 4);
  w.PutBits(static_cast<std::uint32_t>(intra_dc_precision), 2);
  w.PutBits(static_cast<std::uint32_t>(picture_structure), 2);
  // The flag describes the field order of a whole frame, so a single field picture must carry 0.
  w.PutBits(picture_structure == 3 ? static_cast<std::uint32_t>(top_field_first) : 0u, 1);
  w.PutBits(static_cast<std::uint32_t>(frame_pred_frame_dct), 1);
  w.PutBits(0, 1);
  w.PutBits(static_cast<std::uint32_t>(q_scale_type), 1);
  w.PutBits(static_cast<std::uint32_t>(intra_vlc_format), 1);
  w.PutBits(static_cast<std::uint32_t>(alternate_scan), 1);
  w.PutBits(static_cast<std::uint32_t>(repeat_first_field), 1);
  w.PutBits(m_settings.pulldownMode != 0 ? 0u : static_cast<std::uint32_t>(progressive_frame), 1);
  w.PutBits(static_cast<std::uint32_t>(progressive_frame), 1);
  w.PutBits(0, 1);
}

void CMpegEncoderCore::WriteSequenceEnd() {
  if (m_settings.suppressSequenceEnd) {
    return;
  }
  // The end code follows the last picture, so EndVideoSequence calls this after coding all
  // submitted frames and before flushing the writer.
  m_videoWriter.AlignToByte();
  m_videoWriter.PutBits(0x1B7, 32);
}
