// Variable-length codes of the macroblock layer.
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "mpeg/encoder/encoder_vlc_tables.h"
#include "mpeg/encoder/mpeg_encoder_core.h"
#include "mpeg/video/vlc_tables.h"

namespace {

void Put(CMpegBitWriter& w, const SVlcCode& code) {
  if (code.length == 0) {
    throw std::logic_error("value without a variable-length code");
  }
  w.PutBits(code.code, code.length);
}

}  // namespace

void CMpegEncoderCore::WriteAddressIncrement(int n) {
  const SEncoderVlcTables& t = EncoderVlcTables();
  if (n < 1) {
    throw std::invalid_argument("macroblock address increment below 1");
  }
  if (n > 33) {
    const int escapes = (n - 34) / 33 + 1;
    for (int i = 0; i < escapes; ++i) {
      Put(m_videoWriter, t.addressEscape);
    }
    n = (n - 34) % 33 + 1;
  }
  Put(m_videoWriter, t.addressIncrement[n]);
}

void CMpegEncoderCore::WriteMacroblockType(int pictureType, int flags) {
  const SEncoderVlcTables& t = EncoderVlcTables();
  const SVlcCode* table = pictureType == 1 ? t.macroblockTypeI : (pictureType == 2 ? t.macroblockTypeP : t.macroblockTypeB);
  Put(m_videoWriter, table[flags & 31]);
}

void CMpegEncoderCore::WriteCodedBlockPattern(int pattern) { Put(m_videoWriter, EncoderVlcTables().codedBlockPattern[pattern & 63]); }

void CMpegEncoderCore::WriteMotionCode(int code) {
  if (code < -16 || code > 16) {
    throw std::invalid_argument("motion_code out of range: " + std::to_string(code));
  }
  Put(m_videoWriter, EncoderVlcTables().motionCode[code + 16]);
}

void CMpegEncoderCore::WriteMotionDelta(int delta, int fCode) {
  const int r = fCode - 1;
  const int f = 1 << r;
  if (delta > 16 * f - 1) {
    delta -= 32 * f;
  } else if (delta < -16 * f) {
    delta += 32 * f;
  }
  // A difference that still does not fit the f_code would need a motion_code
  // beyond the table; set-up keeps the search ranges inside the f_codes, so
  // reaching this is a fault of the caller.
  if (delta > 16 * f - 1 || delta < -16 * f) {
    throw std::invalid_argument("motion vector difference " + std::to_string(delta) + " does not fit f_code " +
                                std::to_string(fCode));
  }
  const int t = std::abs(delta) + f - 1;
  const int motionCode = delta < 0 ? -(t >> r) : (t >> r);
  WriteMotionCode(motionCode);
  if (r > 0 && motionCode != 0) {
    m_videoWriter.PutBits(static_cast<std::uint32_t>(t & (f - 1)), r);
  }
}

void CMpegEncoderCore::WriteDualPrimeDelta(int d) {
  if (d == 0) {
    m_videoWriter.PutBits(0, 1);
  } else if (d == 1) {
    m_videoWriter.PutBits(2, 2);
  } else if (d == -1) {
    m_videoWriter.PutBits(3, 2);
  } else {
    throw std::invalid_argument("dual-prime differential out of range");
  }
}

void CMpegEncoderCore::WriteMotionVectors(const MacroblockInfo& record, int PMV[2][2][2], int s, int motionType,
                                          int hf, int vf) {
  CMpegBitWriter& w = m_videoWriter;
  const auto& MV = record.MV;
  if (picture_structure == 3) {
    if (motionType == kMotionFrame) {
      WriteMotionDelta(MV[0][s][0] - PMV[0][s][0], hf);
      WriteMotionDelta(MV[0][s][1] - PMV[0][s][1], vf);
      for (int r = 0; r < 2; ++r) {
        PMV[r][s][0] = MV[0][s][0];
        PMV[r][s][1] = MV[0][s][1];
      }
    } else if (motionType == kMotionField) {
      for (int r = 0; r < 2; ++r) {
        w.PutBits(static_cast<std::uint32_t>(record.motionVerticalFieldSelect[r][s]), 1);
        WriteMotionDelta(MV[r][s][0] - PMV[r][s][0], hf);
        WriteMotionDelta((MV[r][s][1] >> 1) - (PMV[r][s][1] >> 1), vf);
      }
      for (int r = 0; r < 2; ++r) {
        PMV[r][s][0] = MV[r][s][0];
        PMV[r][s][1] = MV[r][s][1];
      }
    } else {
      WriteMotionDelta(MV[0][s][0] - PMV[0][s][0], hf);
      WriteDualPrimeDelta(record.dualPrimeDelta[0]);
      WriteMotionDelta((MV[0][s][1] >> 1) - (PMV[0][s][1] >> 1), vf);
      WriteDualPrimeDelta(record.dualPrimeDelta[1]);
      for (int r = 0; r < 2; ++r) {
        PMV[r][s][0] = MV[0][s][0];
        PMV[r][s][1] = MV[0][s][1];
      }
    }
    return;
  }
  if (motionType == kMotionField) {
    w.PutBits(static_cast<std::uint32_t>(record.motionVerticalFieldSelect[0][s]), 1);
    WriteMotionDelta(MV[0][s][0] - PMV[0][s][0], hf);
    WriteMotionDelta(MV[0][s][1] - PMV[0][s][1], vf);
    for (int r = 0; r < 2; ++r) {
      PMV[r][s][0] = MV[0][s][0];
      PMV[r][s][1] = MV[0][s][1];
    }
  } else if (motionType == kMotion16x8) {
    for (int r = 0; r < 2; ++r) {
      w.PutBits(static_cast<std::uint32_t>(record.motionVerticalFieldSelect[r][s]), 1);
      WriteMotionDelta(MV[r][s][0] - PMV[r][s][0], hf);
      WriteMotionDelta(MV[r][s][1] - PMV[r][s][1], vf);
      PMV[r][s][0] = MV[r][s][0];
      PMV[r][s][1] = MV[r][s][1];
    }
  } else {
    WriteMotionDelta(MV[0][s][0] - PMV[0][s][0], hf);
    WriteDualPrimeDelta(record.dualPrimeDelta[0]);
    WriteMotionDelta(MV[0][s][1] - PMV[0][s][1], vf);
    WriteDualPrimeDelta(record.dualPrimeDelta[1]);
    for (int r = 0; r < 2; ++r) {
      PMV[r][s][0] = MV[0][s][0];
      PMV[r][s][1] = MV[0][s][1];
    }
  }
}

void CMpegEncoderCore::WriteDcDifference(int chroma, int difference) {
  const SEncoderVlcTables& t = EncoderVlcTables();
  int magnitude = std::abs(difference);
  int size = 0;
  while (magnitude != 0) {
    ++size;
    magnitude >>= 1;
  }
  Put(m_videoWriter, chroma ? t.dcSizeChroma[size] : t.dcSizeLuma[size]);
  if (size > 0) {
    const int bits = difference < 0 ? difference + (1 << size) - 1 : difference;
    m_videoWriter.PutBits(static_cast<std::uint32_t>(bits), size);
  }
}

int CMpegEncoderCore::WriteIntraBlock(const std::int16_t* block, int component) {
  const int difference = block[0] - dcPredictor[component];
  dcPredictor[component] = block[0];
  if (std::abs(difference) > 2047 || (mpegVersion == 1 && std::abs(difference) > 255)) {
    char text[64];
    std::snprintf(text, sizeof text, "DC value out of range (%d)\n", difference);
    m_errorText = text;
    return 0;
  }
  WriteDcDifference(component == 0 ? 0 : 1, difference);
  const std::uint8_t* scan = kScanTables[alternate_scan ? 1 : 0];
  int run = 0;
  for (int i = 1; i < 64; ++i) {
    const int level = block[scan[i]];
    if (level != 0) {
      WriteRunLevel(run, level, intra_vlc_format);
      run = 0;
    } else {
      ++run;
    }
  }
  if (intra_vlc_format) {
    m_videoWriter.PutBits(6, 4);
  } else {
    m_videoWriter.PutBits(2, 2);
  }
  return 1;
}

void CMpegEncoderCore::WriteInterBlock(const std::int16_t* block) {
  const std::uint8_t* scan = kScanTables[alternate_scan ? 1 : 0];
  int run = 0;
  bool first = true;
  for (int i = 0; i < 64; ++i) {
    const int level = block[scan[i]];
    if (level != 0) {
      if (first) {
        WriteFirstRunLevel(run, level);
        first = false;
      } else {
        WriteRunLevel(run, level, 0);
      }
      run = 0;
    } else {
      ++run;
    }
  }
  m_videoWriter.PutBits(2, 2);
}

void CMpegEncoderCore::WriteFirstRunLevel(int run, int signedLevel) {
  if (run == 0 && (signedLevel == 1 || signedLevel == -1)) {
    m_videoWriter.PutBits(signedLevel < 0 ? 3u : 2u, 2);
    return;
  }
  WriteRunLevel(run, signedLevel, 0);
}

int CMpegEncoderCore::WriteRunLevel(int run, int signedLevel, int table) {
  const int level = std::abs(signedLevel);
  if (run < 0 || run > 63 || signedLevel == 0 || level > 2047 || (mpegVersion == 1 && level > 255)) {
    char text[96];
    std::snprintf(text, sizeof text, "AC value out of range (run=%d, signed_level=%d)\n", run, signedLevel);
    m_errorText = text;
    return 0;
  }
  CMpegBitWriter& w = m_videoWriter;
  if (run < 32 && level <= 40) {
    const SVlcCode& code = EncoderVlcTables().dct[table ? 1 : 0][run][level];
    if (code.length != 0) {
      w.PutBits(code.code, code.length);
      w.PutBits(signedLevel < 0 ? 1u : 0u, 1);
      return 1;
    }
  }
  w.PutBits(1, 6);
  w.PutBits(static_cast<std::uint32_t>(run), 6);
  if (mpegVersion >= 2) {
    w.PutBits(static_cast<std::uint32_t>(signedLevel) & 0xFFFu, 12);
  } else if (signedLevel > 127) {
    w.PutBits(0, 8);
    w.PutBits(static_cast<std::uint32_t>(signedLevel) & 0xFFu, 8);
  } else if (signedLevel < -127) {
    w.PutBits(128, 8);
    w.PutBits(static_cast<std::uint32_t>(signedLevel) & 0xFFu, 8);
  } else {
    w.PutBits(static_cast<std::uint32_t>(signedLevel) & 0xFFu, 8);
  }
  return 1;
}
