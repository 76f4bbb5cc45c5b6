#include "mpeg/video/dc_picture_decoder.h"

#include <algorithm>
#include <cstring>

#include "mpeg/video/mpeg_video_decoder.h"
#include "mpeg/video/picture_decoder.h"
#include "mpeg/video/sequence_headers.h"
#include "mpeg/video/vlc_tables.h"

bool CMpegVideoDecoder::DecodeDcImage(std::int16_t* luma, std::int16_t* cb, std::int16_t* cr) {
  fault = 0;
  // Motion vectors of P and B pictures are not parsed here: only intra
  // pictures are read.
  if ((picture_coding_type != 1 && picture_coding_type != 4) || picture_structure == 0 ||
      blocks[0] == nullptr) {
    return false;
  }
  dcPlanes[0] = luma;
  dcPlanes[1] = cb;
  dcPlanes[2] = cr;
  CPictureDecoding parser(*this);
  CBitWindow& bw = bitWindow;
  const bool frame = picture_structure == 3;
  const int total = mbWidth * mbHeight;
  const int count = frame ? total : total / 2;
  bool result = false;
  for (;;) {
    bw.NextStartCode();
    const std::uint32_t code = bw.Peek32();
    if (!IsSliceStartCode(code)) {
      break;  // the picture ends before its last macroblock: a parse error
    }
    bw.Consume(32);
    const int extension = ReadSliceHeader();
    const int increment = parser.ReadMacroblockAddressIncrement();
    if (fault != 0) {
      break;
    }
    long long m = (static_cast<long long>(extension) * 128 + (code & 0xFF) - 1) * mbWidth + increment - 1;
    int accumulator[3] = {0, 0, 0};
    std::memset(parser.PMV, 0, sizeof(parser.PMV));
    bool coded = true;
    bool sliceDone = false;
    while (!sliceDone) {
      if (m >= count) {
        result = true;
        break;
      }
      if (!coded) {
        if (bw.Peek(23) == 0) {
          break;
        }
        const int next = parser.ReadMacroblockAddressIncrement();
        if (fault != 0) {
          fault = 0;
          break;
        }
        m += next - 1;  // skipped macroblocks only advance the address
        coded = true;
        if (m >= count) {
          result = true;
          break;
        }
      }
      // m is now a valid macroblock of this picture.
      const int type = parser.ReadMacroblockType();
      if (fault != 0) {
        fault = 0;
        break;
      }
      const bool intra = (type & kMbIntra) != 0;
      if (frame && !frame_pred_frame_dct && (type & (kMbIntra | kMbPattern))) {
        bw.Consume(1);  // dct_type
      }
      if (type & kMbQuant) {
        quantiser_scale = parser.ReadQuantiserScale();
      }
      if (intra && concealment_motion_vectors && isMpeg2) {
        // Concealment vectors are parsed (and dropped) so that the blocks
        // after them are read from the right place.
        int motionCount = 1;
        const bool fieldFormat = !frame;
        parser.ReadMotionVectors(0, motionCount, fieldFormat, false, false);
        bw.Consume(1);  // marker_bit
        if (fault != 0) {
          fault = 0;
          break;
        }
      }
      int cbp = intra ? 0x3F : 0;
      if (type & kMbPattern) {
        cbp = parser.ReadCodedBlockPattern();
        if (fault != 0) {
          fault = 0;
          break;
        }
      }
      bool blockError = false;
      for (int k = 0; k < 6 && !blockError; ++k) {
        if ((cbp & (32 >> k)) == 0) {
          continue;
        }
        std::int16_t* block = blocks[k];
        std::memset(block, 0, 128);
        bool ac = false;
        if (!intra) {
          blockError = !parser.DecodeBlock(block, false, 0, k >= 4, &ac);
          continue;
        }
        const int cc = k < 4 ? 0 : k - 3;
        accumulator[cc] += parser.ReadDcDifferential(cc == 0);
        int value;
        if (isMpeg2) {
          const int p = intra_dc_precision;
          value = ((accumulator[cc] + ((1 << p) >> 1)) >> p) + 128;
          value = std::clamp(value, 0, 255);
        } else {
          value = accumulator[cc] + 128;
        }
        if (picture_coding_type != 4) {
          // The AC coefficients are parsed and dropped. DecodeBlock reads
          // its own DC term, so it is given the stream after it: parse the
          // rest as the AC part of an intra block.
          parser.dcPredictor[cc] = 0;
          blockError = !parser.SkipIntraAc(block);
        }
        if (k < 4) {
          luma[4 * m + k] = static_cast<std::int16_t>(value);
        } else if (k == 4) {
          cb[m] = static_cast<std::int16_t>(value);
        } else {
          cr[m] = static_cast<std::int16_t>(value);
        }
      }
      if (blockError) {
        fault = 0;
        break;  // the rest of the slice is abandoned
      }
      if (picture_coding_type == 4) {
        bw.Consume(1);  // end_of_macroblock
      }
      ++m;
      coded = false;
    }
    if (result) {
      break;
    }
  }
  fault = 0;
  if (result && !frame) {
    std::copy(luma, luma + 4 * count, luma + 4 * count);
    std::copy(cb, cb + count, cb + count);
    std::copy(cr, cr + count, cr + count);
  }
  dcPlanes[0] = dcPlanes[1] = dcPlanes[2] = nullptr;
  return result;
}
