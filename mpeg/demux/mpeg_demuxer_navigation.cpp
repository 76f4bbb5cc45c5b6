// The searches of CMpegDemuxer that the readers use to find their way
// through a stream without decoding it: start codes, pictures (field
// pictures in pairs), GOP time codes, the first and last time code of a
// file and the positioning on a time code. They read the video data through
// the packet-following readers, so they work the same on program streams
// and on elementary streams.

#include <algorithm>
#include <exception>

#include "imaging/core/my_error.h"
#include "imaging/core/stream.h"
#include "mpeg/demux/gop_time_code.h"
#include "mpeg/demux/mpeg_demuxer.h"

namespace {

constexpr int kPictureStartCode = 0x100;
constexpr int kSequenceEndCode = 0x1B7;
constexpr int kGroupStartCode = 0x1B8;
constexpr int kExtensionStartCode = 0x1B5;
constexpr std::uint32_t kPicturePattern = 0x00000100;  // 00 00 01 00
constexpr int kFramePicture = 3;

// The accept bit of a picture_coding_type (1 I, 2 P, 3 B); 0 for the rest.
int AcceptBit(int codingType) {
  switch (codingType) {
    case 1:
      return CMpegDemuxer::kAcceptI;
    case 2:
      return CMpegDemuxer::kAcceptP;
    case 3:
      return CMpegDemuxer::kAcceptB;
    default:
      return 0;
  }
}

// Below this size LastGopTimeCode starts looking at half the file.
constexpr std::int64_t kSmallFileSize = 583680;

}  // namespace

int CMpegDemuxer::NextStartCode(int flags) {
  std::uint32_t bytes = 0xFFFFFFFF;
  std::uint8_t b = 0;
  if (flags & kSearchBackward) {
    while ((bytes >> 8) != 1) {
      if (!ReadByteBackward(&b, true)) throw EMyFileFormatError();
      bytes = bytes >> 8 | static_cast<std::uint32_t>(b) << 24;
    }
  } else {
    while ((bytes >> 8) != 1) {
      ReadByte(&b, true);
      bytes = bytes << 8 | b;
    }
  }
  return static_cast<int>(bytes);
}

bool CMpegDemuxer::FindPicture(int& flags) {
  try {
    const bool backward = (flags & kSearchBackward) != 0;
    // A field picture waiting for the second field of its pair.
    bool fieldWaiting = false;
    std::int64_t waitingPosition = 0;
    int waitingReference = 0;
    int waitingType = 0;
    // A backward search must move back with every byte and every picture:
    // a damaged stream whose packets lead the reading in a circle ends it.
    std::int64_t lastBackwardStart = -1;

    for (;;) {
      // 1. The picture start code; startPosition is the file position of its
      // first byte (the four bytes may lie in two packets).
      std::int64_t startPosition = 0;
      std::uint8_t b = 0;
      if (backward) {
        std::uint32_t bytes = 0xFFFFFFFF;
        std::int64_t previous = Tell();
        while (bytes != kPicturePattern) {
          if (!ReadByteBackward(&b, true)) return false;
          const std::int64_t now = Tell();
          if (now >= previous) return false;
          previous = now;
          bytes = bytes >> 8 | static_cast<std::uint32_t>(b) << 24;
        }
        startPosition = Tell();
        if (lastBackwardStart >= 0 && startPosition >= lastBackwardStart) return false;
        lastBackwardStart = startPosition;
        for (int i = 0; i < 4; ++i) ReadByte(&b, true);
      } else {
        std::uint32_t bytes = 0xFFFFFFFF;
        std::int64_t positions[4] = {0, 0, 0, 0};
        int newest = 0;
        while (bytes != kPicturePattern) {
          ReadByte(&b, true);
          newest = (newest + 1) & 3;
          positions[newest] = Tell() - 1;
          bytes = bytes << 8 | b;
        }
        startPosition = positions[(newest + 1) & 3];
      }

      // 2. temporal_reference and picture_coding_type.
      std::uint8_t b0 = 0;
      std::uint8_t b1 = 0;
      ReadByte(&b0, true);
      ReadByte(&b1, true);
      int temporalReference = b0 << 2 | b1 >> 6;
      int codingType = (b1 >> 3) & 7;
      int counted = 6;

      // 3. Acceptance, with field pictures taken in pairs on request.
      bool accepted = false;
      bool answerWithWaiting = false;
      bool frame = true;
      bool notCodingExtension = false;
      int structure = kFramePicture;
      if (flags & kFieldPairs) {
        ReadByte(&b, true);
        ReadByte(&b, true);
        counted += 2;
        std::uint32_t bytes = 0xFFFFFFFF;
        while ((bytes >> 8) != 1) {
          ReadByte(&b, true);
          ++counted;
          bytes = bytes << 8 | b;
        }
        if ((bytes & 0xFF) == (kExtensionStartCode & 0xFF)) {
          ReadByte(&b, true);
          ++counted;
          if ((b >> 4) != 8) {
            notCodingExtension = true;
          } else {
            ReadByte(&b, true);
            ReadByte(&b, true);
            counted += 2;
            structure = b & 3;
            frame = structure == kFramePicture;
          }
        }
      }
      if (notCodingExtension) {
        // Not a picture coding extension: the search goes on from here.
      } else if (frame) {
        accepted = (AcceptBit(codingType) & flags) != 0;
      } else if (!fieldWaiting) {
        fieldWaiting = true;
        waitingPosition = startPosition;
        waitingReference = temporalReference;
        waitingType = codingType;
      } else {
        const int decider = temporalReference == waitingReference ? kFirstFieldOfPair : kSearchBackward;
        if (flags & decider) {
          answerWithWaiting = true;
          codingType = waitingType;
          temporalReference = waitingReference;
        }
        accepted = (AcceptBit(codingType) & flags) != 0;
        fieldWaiting = false;
      }

      // 4. The type of the picture found.
      if (accepted) flags = (flags & 0xFFFF) | codingType << 16;

      // 5. Stand at the first byte of its start code.
      if (accepted || backward) {
        if (answerWithWaiting) {
          SeekIntoVideo(waitingPosition);
        } else {
          for (int i = 0; i < counted; ++i) {
            if (!ReadByteBackward(&b, true)) return false;
          }
        }
        if (accepted) return true;
      }
    }
  } catch (const EMyError&) {
    return false;
  } catch (const std::exception&) {
    return false;
  }
}

int CMpegDemuxer::ReadGopTimeCode(int flags) {
  skipAudio = 1;
  while (NextStartCode(flags) != kGroupStartCode) {
  }
  std::uint8_t b = 0;
  if (flags & kSearchBackward) {
    for (int i = 0; i < 4; ++i) ReadByte(&b, true);
  }
  std::uint32_t value = 0;
  ReadDword(&value, true);
  return GopTimeCodeFromBits(value);
}

int CMpegDemuxer::FirstGopTimeCode() {
  try {
    m_stream->Seek(0, 0);
    FillBuffer();
    m_readPointer = 0;
    m_payloadLimit = kBlockSize;
    Repositioned();
    EnsureVideoPayload(kFollowForward);
    return ReadGopTimeCode(0);
  } catch (const EMyError&) {
    return 0;
  } catch (const std::exception&) {
    return 0;
  }
}

int CMpegDemuxer::LastGopTimeCode(int& picturesAfter) {
  int last = 0;
  int count = 0;
  try {
    // Start so that the last GOP surely lies after the start; any such
    // start gives the same time code plus pictures after it.
    const std::int64_t size = m_stream->GetSize();
    std::int64_t start = std::max<std::int64_t>(size - kBlockSize, 0);
    if (size <= kSmallFileSize) start = std::min(start, size / 2);
    m_stream->Seek(start, 0);
    FillBuffer();
    m_readPointer = kBlockSize;
    m_payloadLimit = kBlockSize;
    Repositioned();
    EnsureVideoPayload(kFollowBackward);

    for (;;) {
      // The previous GOP header backward, then its time code forward.
      skipAudio = 1;
      while (NextStartCode(kSearchBackward) != kGroupStartCode) {
      }
      const std::int64_t gopPosition = Tell();
      int value = 0;
      bool complete = false;
      try {
        std::uint8_t b = 0;
        for (int i = 0; i < 4; ++i) ReadByte(&b, true);
        std::uint32_t bits = 0;
        ReadDword(&bits, true);
        value = GopTimeCodeFromBits(bits);
        // Four real bytes: a time code cut off by the end of the file reads
        // the padding after it.
        complete = Tell() <= size;
      } catch (const EMyFileEnd&) {
      }
      int hours = 0;
      int minutes = 0;
      int seconds = 0;
      int pictures = 0;
      UnpackTimeCode(value, hours, minutes, seconds, pictures);
      if (complete && hours <= 23 && minutes <= 59 && seconds <= 59 && pictures <= 59) {
        last = value;
        break;
      }
      // A damaged GOP: search on before it.
      SeekIntoVideo(gopPosition);
    }
    for (;;) {
      if (NextStartCode(0) == kPictureStartCode) ++count;
    }
  } catch (const EMyFileEnd&) {
    picturesAfter = count;
    return last;
  } catch (const EMyError&) {
  } catch (const std::exception&) {
  }
  picturesAfter = 15;
  return last;
}

int CMpegDemuxer::SeekToTimeCode(std::int64_t position, int target) {
  try {
    skipAudio = 1;
    bool seenBefore = false;
    std::int64_t step = position;
    if (step <= 0) {
      step = 0;
      seenBefore = true;
    }
    m_stream->Seek(step, 0);
    // In a system stream the first video read enters the next video packet.
    m_payloadLimit = kBlockSize;
    FillBuffer();
    ResetAudioDecoder();
    Repositioned();

    // After a step back the data left in the block is scanned first; the
    // new position is reached when it is used up. seamBlock is the block
    // being finished; sinceSeam counts the video bytes read after the new
    // position was reached, so that a start code or time code with bytes on
    // both sides of the seam is not taken for real.
    std::int64_t seamBlock = -1;
    int sinceSeam = 1 << 20;
    const auto nextVideoByte = [&]() {
      const int b = ReadVideoByte();
      if (seamBlock >= 0 && m_blockPosition != seamBlock) {
        seamBlock = -1;
        sinceSeam = 0;
      }
      if (sinceSeam < (1 << 20)) ++sinceSeam;
      return static_cast<std::uint32_t>(b);
    };

    for (;;) {
      // Drop bytes until the start code prefix; take the start code.
      m_scanBits = 0xFFFFFFFF;
      m_scanBitCount = 32;
      while (((m_scanBits >> 8) & 0xFFFFFF) != 1) {
        m_scanBits = (m_scanBits << 8 | nextVideoByte()) & 0xFFFFFFFF;
      }
      const int code = static_cast<int>(m_scanBits);
      if (sinceSeam < 4) continue;
      if (code == kSequenceEndCode) {
        // The end of the data; but after a step back the data from the new
        // position is still to come.
        if (seamBlock < 0) return 0;
        continue;
      }
      if (code != kGroupStartCode) continue;

      // time_code, closed_gop, broken_link: 27 of the next 32 bits; the
      // read position then stands just after the GOP header.
      std::uint32_t bits = 0;
      for (int i = 0; i < 4; ++i) bits = bits << 8 | nextVideoByte();
      m_scanBits = 0;
      m_scanBitCount = 0;
      if (sinceSeam < 8) continue;
      const int timeCode = GopTimeCodeFromBits(bits);
      if (timeCode < target) {
        seenBefore = true;
        continue;
      }
      if (seenBefore) {
        // Landed in the data left in the block after a step back (time codes
        // out of order): reading goes on after this block, not at the step.
        if (seamBlock >= 0) m_stream->Seek(m_blockPosition + m_blockLoaded, 0);
        return 1;
      }
      if (step == 0) {
        // The target lies before the first GOP; but while the data from the
        // start of the file has not been reached yet, read on.
        if (seamBlock < 0) return 0;
        continue;
      }
      // Already past the target: step back 40,960 bytes.
      step = std::max<std::int64_t>(step - kBlockSize, 0);
      m_stream->Seek(step, 0);
      if (seamBlock < 0) seamBlock = m_blockPosition;
    }
  } catch (const EMyError&) {
    return 0;
  } catch (const std::exception&) {
    return 0;
  }
}
